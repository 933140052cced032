#pragma once

// The pack chain: a pack, the pack it `extends`, and so on, read one pack.toml at a time so that the host
// can fetch each text however it likes. Paths are relative to the top pack's directory and use "/".

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/load/error.hpp"
#include "kestrel/pack/manifest.hpp"
#include "kestrel/pack/presentation.hpp"

namespace kestrel::load {

// A chain holds the top pack and at most this many packs below it.
inline constexpr std::size_t kMaxChainPacks = 4;

struct PackChainEntry {
    std::string dir;  // relative to the top pack's directory; empty for the top pack
    pack::PackManifest manifest;

    bool operator==(const PackChainEntry&) const = default;
};

// The state of reading a chain. Each presentation value comes from the nearest pack whose
// `[presentation]` table writes its key; the frame's `*_dir` names that pack.
struct PackChain {
    std::vector<PackChainEntry> packs;          // top pack first, each parent after the pack extending it
    std::optional<std::string> pending_parent;  // directory whose pack.toml is needed next
    std::optional<pack::SizePair> canvas;
    std::optional<pack::BattleFrame> battle_frame;
    std::optional<pack::CampFrame> camp_frame;
    std::optional<pack::StatusFrame> status_frame;
    std::optional<std::string> battle_frame_dir;
    std::optional<std::string> camp_frame_dir;
    std::optional<std::string> status_frame_dir;

    bool complete() const { return !pending_parent.has_value(); }

    bool operator==(const PackChain&) const = default;
};

// One file listed by a pack of the chain; it is found at resolve_pack_path(dir, path).
struct PackFileRef {
    std::string dir;   // the listing pack's directory
    std::string path;  // as written in that pack's pack.toml

    bool operator==(const PackFileRef&) const = default;
};

// Which pack supplies each single file (the nearest that lists it), and the lists of every pack joined
// from the deepest pack up.
struct PackFiles {
    PackFileRef game;
    PackFileRef terrain;
    PackFileRef classes;
    PackFileRef strategies;
    PackFileRef items;
    PackFileRef officers;
    PackFileRef campaign;
    std::vector<PackFileRef> battles;
    std::vector<PackFileRef> dramas;
    std::vector<PackFileRef> maps;

    bool operator==(const PackFiles&) const = default;
};

// Joins `path` onto `dir`, dropping empty and "." pieces and folding each ".." into the piece before it
// (a ".." with nothing to fold stays). Never starts with "/"; empty only when everything folds away.
std::string resolve_pack_path(std::string_view dir, std::string_view path);

// Reads `top_manifest` as the top pack's pack.toml into a new chain.
[[nodiscard]] std::expected<PackChain, PackError> start_pack_chain(std::string_view top_manifest);

// Reads `text` as the pack.toml of the pending parent. On failure the chain is unchanged.
[[nodiscard]] std::expected<void, PackError> provide_parent_manifest(PackChain& chain, std::string_view text);

// The error to report when the host could not read the pending parent's pack.toml; `reason` is the
// host's description of the failure.
[[nodiscard]] PackError parent_manifest_unreadable(const PackChain& chain, std::string_view reason);

// The reader's text for `path`, without a leading byte-order mark.
[[nodiscard]] std::expected<std::string, PackError> read_pack_file(const PackFileReader& reader,
                                                                   std::string_view path);

// Drives the chain through `reader` from the top pack.toml until no parent is pending.
[[nodiscard]] std::expected<PackChain, PackError> read_pack_chain_sync(const PackFileReader& reader);

// The file listing of a complete chain.
[[nodiscard]] std::expected<PackFiles, PackError> read_rules_files(const PackChain& chain);

// The seven single files in the order game, terrain, classes, strategies, items, officers, campaign,
// then the battles, dramas and maps lists.
std::vector<PackFileRef> list_pack_files(const PackFiles& files);

// The presentation the game uses: the chain's values, the default canvas where no pack set one.
pack::Presentation merged_presentation(const PackChain& chain);

}  // namespace kestrel::load
