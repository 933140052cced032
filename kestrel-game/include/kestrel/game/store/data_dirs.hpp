#pragma once

// Where the data pack and the original-data overlay lie, and the places where a pack-relative file may be.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrel/platform/log.hpp"

namespace kestrel::game::store {

struct DataDirs {
    // The place in `chain_dirs` of the pack with id "original", once the pack chain is loaded.
    std::optional<std::size_t> original_index;
    std::string pack_prefix;            // the pack directory, ending in "/" (see `dir_prefix`)
    std::string pack_display;           // the pack directory as shown to the user
    std::vector<std::string> searched;  // the directories considered for the pack, as shown to the user
    // The directories of the packs this pack extends, relative to the pack directory, in chain order.
    std::vector<std::string> chain_dirs;
    std::optional<std::string> overlay_prefix;  // the original-data overlay directory, ending in "/"
    // The player named the data directory for this run (--data, or VARDENHOLM_DATA set and not empty)
    // rather than leaving it to the search: that pack is then played alone, without original mode.
    bool chosen_by_player = false;

    [[nodiscard]] static DataDirs create(const std::filesystem::path& pack_dir,
                                         const std::vector<std::filesystem::path>& searched);

    // The directory beside this pack for the converted original-mode pack, and the `extends` path by which
    // that pack reaches this one ("../base"); none when this pack lies at the top of a drive or a root. The
    // overlay and whether the player chose this pack carry over.
    [[nodiscard]] std::optional<std::pair<DataDirs, std::string>> for_original_pack(
        std::string_view name, std::string_view label) const;

    friend bool operator==(const DataDirs&, const DataDirs&) = default;
};

// A directory as text (invalid UTF-8 replaced) with a "/" appended unless it is empty or already ends in
// "/" or "\".
[[nodiscard]] std::string dir_prefix(const std::filesystem::path& dir);

// Where the base pack is looked for when none is chosen: <executable's directory>/data/base, then
// data/base.
[[nodiscard]] std::vector<std::filesystem::path> default_pack_dirs();

// Works out the pack and overlay directories from the chosen ones (`data`, `original`), `VARDENHOLM_DATA`,
// `VARDENHOLM_ORIGINAL` and, failing those, the first of <executable's directory>/data/base and data/base
// holding "pack.toml"; `chosen_by_player` says whether the first two named it. Whether the overlay is used,
// or why not, goes to the log.
[[nodiscard]] DataDirs find_data_dirs(const std::optional<std::string>& data,
                                      const std::optional<std::string>& original, platform::Log& log);

// The places of a pack-relative file, in the order they are tried: the overlay, the pack, then each pack
// of the chain. Leading "/" of the path are dropped; the places are not normalised.
[[nodiscard]] std::vector<std::string> candidate_data_paths(const DataDirs& dirs, std::string_view path);

// The same places with the chain from the original pack on tried first; none until that pack's place in
// the chain is known.
[[nodiscard]] std::optional<std::vector<std::string>> chain_paths_from(const DataDirs& dirs,
                                                                       std::string_view path);

// Shown when `for_original_pack` finds no place beside the base pack; fill it with `pack_display`.
inline constexpr std::string_view kNoPlaceForOriginalPack =
    "기본 팩 폴더 {} 옆에 원작 모드 팩을 둘 수 없습니다(드라이브 최상위 폴더). 기본 팩을 하위 폴더로 옮겨 "
    "주세요.";

}  // namespace kestrel::game::store
