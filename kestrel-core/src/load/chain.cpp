/*
 * Builds a chain of packs from their pack.toml files, starting at the top pack and following
 * `extends`, then works out which files the chain as a whole uses. A caller feeds manifests in one
 * at a time: start_pack_chain takes the top one, and while `pending_parent` is set,
 * provide_parent_manifest takes the next. read_pack_chain_sync runs that loop over a reader. Once
 * nothing is pending, read_rules_files picks the single files from the nearest pack that lists
 * them and joins the lists of all packs. Directories are kept relative to the top pack, whose own
 * directory is the empty string.
 */
#include "kestrel/load/chain.hpp"

#include <fmt/format.h>

#include <set>
#include <utility>

#include "kestrel/load/media_key.hpp"
#include "kestrel/text/utf8.hpp"

namespace kestrel::load {

namespace {

using pack::PackManifest;
using pack::PresentationKey;

constexpr std::string_view kManifestName = "pack.toml";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view without_bom(std::string_view text) {
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    return text;
}

// Calls `f` on the text between slashes, empty pieces included: `a//b` gives `a`, an empty piece
// and `b`, and an empty string gives one empty piece. Callers have to cope with empty pieces
// themselves.
template <class F>
void for_each_piece(std::string_view s, F&& f) {
    while (true) {
        auto slash = s.find('/');
        f(s.substr(0, slash));
        if (slash == std::string_view::npos) return;
        s.remove_prefix(slash + 1);
    }
}

// Empty or blank, absolute, or written with a Windows separator or a drive letter.
bool outside_form(std::string_view path) {
    // The blank test comes first because front() on an empty view is undefined.
    return text::trim(path).empty() || path.front() == '/' || path.find('\\') != std::string_view::npos ||
           path.find(':') != std::string_view::npos;
}

// A file a manifest lists must stay inside its pack.
bool listed_path_ok(std::string_view path) {
    if (outside_form(path)) return false;
    bool climbs = false;
    // Compares whole pieces, so a name such as `a..b` is accepted while `maps/../x` is refused.
    // `extends` is held to outside_form alone, since it has to be able to climb to a sibling
    // directory.
    for_each_piece(path, [&](std::string_view piece) { climbs = climbs || piece == ".."; });
    return !climbs;
}

// Every file path of a manifest, in the order the checks report them.
std::vector<std::string_view> manifest_file_paths(const PackManifest& m) {
    // The views point into the manifest's strings, so the manifest must outlive the result.
    std::vector<std::string_view> out;
    for (const auto* single : {&m.rules.game, &m.rules.terrain, &m.rules.classes, &m.rules.strategies,
                               &m.rules.items, &m.officers, &m.campaign})
        if (*single) out.push_back(**single);
    for (const auto* list : {&m.battles, &m.dramas, &m.maps})
        for (const auto& p : *list)
            out.push_back(p);
    return out;
}

std::string describe_pack_dir(std::string_view dir) {
    if (dir.empty()) return "the top pack's own directory";
    return fmt::format("`{}`", dir);
}

std::expected<void, std::string> check_file_paths(const PackManifest& m) {
    auto paths = manifest_file_paths(m);
    // Compares the paths as written. Two spellings of one file get past this and are caught by
    // read_rules_files, which compares resolved paths.
    std::set<std::string_view> seen;
    for (auto path : paths) {
        if (!listed_path_ok(path))
            return std::unexpected(fmt::format(
                "path `{}` must be relative to the pack directory, use `/` and not contain `..`", path));
        if (!seen.insert(path).second)
            return std::unexpected(fmt::format("file `{}` is listed more than once", path));
    }
    return {};
}

std::expected<void, std::string> check_presentation(const pack::Presentation& p) {
    // Both limits are inclusive and apply to width and height separately: 480 by 270 passes, 1281
    // by 800 does not.
    constexpr pack::SizePair lo{480, 270};
    constexpr pack::SizePair hi{1280, 800};
    auto [w, h] = p.canvas;
    if (w < lo[0] || w > hi[0] || h < lo[1] || h > hi[1])
        return std::unexpected(
            fmt::format("presentation.canvas [{}, {}] must be between [{}, {}] and [{}, {}]", w, h, lo[0],
                        lo[1], hi[0], hi[1]));
    // A frame that is absent passes; only a present one needs a valid image key.
    auto image = [](std::string_view key, const auto& frame) -> std::expected<void, std::string> {
        if (frame && !is_media_key(frame->image))
            return std::unexpected(
                fmt::format("presentation.{}.image `{}` is not a media key", key, frame->image));
        return {};
    };
    if (auto r = image("battle_frame", p.battle_frame); !r) return r;
    if (auto r = image("camp_frame", p.camp_frame); !r) return r;
    return image("status_frame", p.status_frame);
}

// The parent directory a manifest names, or the reason it cannot be part of this chain.
std::expected<std::optional<std::string>, std::string> parent_of(const PackChain& chain, std::string_view dir,
                                                                 const PackManifest& m) {
    if (!m.extends) return std::nullopt;
    std::string parent = resolve_pack_path(dir, *m.extends);
    // Both sides are resolved paths, so `extends = "."` is caught here as the pack's own
    // directory. A route back to the top pack by its folder name is not: that gives `../top`,
    // while the top pack's directory is empty. The id comparison in read_pack_manifest stops that
    // loop once the manifest is read.
    bool looped = parent == dir;
    for (const auto& p : chain.packs)
        looped = looped || p.dir == parent;
    if (looped)
        return std::unexpected(fmt::format(
            "extends {}, which is already part of this chain: a pack cannot extend itself, directly or "
            "through other packs",
            describe_pack_dir(parent)));
    // The manifest being checked is not in `chain.packs` yet, hence the plus one. With a limit of
    // 4 and 3 packs already in the chain, this pack is the fourth, so it may not name a parent.
    if (chain.packs.size() + 1 >= kMaxChainPacks)
        return std::unexpected(
            fmt::format("extends {}, but a chain holds at most {} packs (a pack and {} packs it extends)",
                        describe_pack_dir(parent), kMaxChainPacks, kMaxChainPacks - 1));
    return parent;
}

// The nearest pack that writes a presentation key supplies it; packs further down only fill keys no
// nearer pack wrote.
void take_presentation(PackChain& chain, std::string_view dir, const pack::Presentation& p) {
    if (!chain.canvas && p.writes(PresentationKey::canvas)) chain.canvas = p.canvas;
    auto take = [&](PresentationKey key, auto& slot, std::optional<std::string>& slot_dir,
                    const auto& frame) {
        // Packs arrive top first, so a filled slot already belongs to a nearer pack and stays. The
        // directory is stored with the frame to record which pack supplied it.
        if (!slot && p.writes(key) && frame) {
            slot = frame;
            slot_dir = std::string(dir);
        }
    };
    take(PresentationKey::battle_frame, chain.battle_frame, chain.battle_frame_dir, p.battle_frame);
    take(PresentationKey::camp_frame, chain.camp_frame, chain.camp_frame_dir, p.camp_frame);
    take(PresentationKey::status_frame, chain.status_frame, chain.status_frame_dir, p.status_frame);
}

// Reads one pack.toml of the pack in `dir` onto the chain; on failure the chain is unchanged.
std::expected<void, PackError> read_pack_manifest(PackChain& chain, std::string_view dir,
                                                  std::string_view text) {
    std::string path = resolve_pack_path(dir, kManifestName);
    auto fail = [&](std::string message) {
        return std::unexpected(PackError::file(path, std::move(message)));
    };
    // The mark is stripped here as well as in read_pack_file because manifest text can also be
    // handed in directly by a caller.
    auto manifest = PackManifest::from_toml_str(path, without_bom(text));
    if (!manifest) return fail(std::move(manifest.error().message));
    if (auto r = check_file_paths(*manifest); !r) return fail(std::move(r.error()));
    if (manifest->extends && outside_form(*manifest->extends))
        return fail(fmt::format(
            "extends `{}` must be a directory relative to this pack, using `/` (for example `../base`)",
            *manifest->extends));
    if (auto r = check_presentation(manifest->presentation); !r) return fail(std::move(r.error()));
    for (const auto& p : chain.packs)
        if (p.manifest.id == manifest->id)
            return fail(
                fmt::format("pack id `{}` is also the id of {}: the packs of a chain need distinct ids, and "
                            "a pack cannot extend itself, directly or through other packs",
                            manifest->id, resolve_pack_path(p.dir, kManifestName)));
    // The last check that can fail. Nothing above changes the chain, and everything from
    // take_presentation on does, so a new check belongs before that call to keep a failed read
    // free of side effects.
    auto parent = parent_of(chain, dir, *manifest);
    if (!parent) return fail(std::move(parent.error()));
    take_presentation(chain, dir, manifest->presentation);
    // Moves the manifest away, so its presentation has to be taken first.
    chain.packs.push_back({std::string(dir), std::move(*manifest)});
    // Becomes empty when the manifest has no `extends`, which marks the chain as complete.
    chain.pending_parent = std::move(*parent);
    return {};
}

// The first pack, top first, whose manifest lists the file `key`.
template <class Get>
std::expected<PackFileRef, PackError> find_chain_file(const PackChain& chain, std::string_view key, Get get) {
    // Packs are stored top first, so the first hit is the nearest pack and overrides the ones it
    // extends.
    for (const auto& p : chain.packs)
        if (const std::optional<std::string>& path = get(p.manifest)) return PackFileRef{p.dir, *path};
    // A lone pack has nothing to inherit from, so its message explains the full requirement
    // instead of mentioning extended packs.
    if (chain.packs.size() == 1)
        return std::unexpected(PackError::file(
            std::string(kManifestName),
            fmt::format(
                "`{}` is missing: a pack without `extends` must list all five rules files, `officers` and "
                "`campaign`",
                key)));
    return std::unexpected(
        PackError::file(std::string(kManifestName),
                        fmt::format("`{}` is listed neither here nor in any pack this one extends", key)));
}

// A list joined over the chain from the deepest pack up.
std::vector<PackFileRef> joined_list(const PackChain& chain, std::vector<std::string> PackManifest::*list) {
    std::vector<PackFileRef> out;
    // Walks the chain backwards: if the base lists `a` and `b` and the top pack lists `c`, the
    // result is `a`, `b`, `c`. Unlike the single files, entries of a nearer pack add to the list
    // and replace nothing.
    for (auto it = chain.packs.rbegin(); it != chain.packs.rend(); ++it)
        for (const auto& path : it->manifest.*list)
            out.push_back({it->dir, path});
    return out;
}

}  // namespace

// Joins the two paths and normalises them as text, without touching the disk. Empty pieces and `.`
// vanish, and `..` removes the name before it. A `..` with no name left to remove is kept, so
// paths can lead above the top pack: `../base` with `../core/pack.toml` gives `../core/pack.toml`,
// and an empty directory with `../base` gives `../base`.
std::string resolve_pack_path(std::string_view dir, std::string_view path) {
    std::vector<std::string_view> kept;
    auto walk = [&](std::string_view piece) {
        if (piece.empty() || piece == ".") return;
        // The test against a kept `..` stops a second `..` from cancelling the first: `../..` must
        // stay two levels up.
        if (piece == ".." && !kept.empty() && kept.back() != "..") {
            kept.pop_back();
            return;
        }
        kept.push_back(piece);
    };
    for_each_piece(dir, walk);
    for_each_piece(path, walk);
    std::string out;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) out += '/';
        out += kept[i];
    }
    return out;
}

std::expected<PackChain, PackError> start_pack_chain(std::string_view top_manifest) {
    PackChain chain;
    // The empty directory makes paths in the top pack resolve to themselves.
    if (auto r = read_pack_manifest(chain, "", top_manifest); !r)
        return std::unexpected(std::move(r.error()));
    return chain;
}

std::expected<void, PackError> provide_parent_manifest(PackChain& chain, std::string_view text) {
    if (!chain.pending_parent)
        return std::unexpected(
            PackError::message("the pack chain is complete; no parent pack.toml was requested"));
    // Copied because read_pack_manifest overwrites `pending_parent` while it still holds a view of
    // the directory.
    std::string dir = *chain.pending_parent;
    return read_pack_manifest(chain, dir, text);
}

// Puts the blame on the manifest that wrote `extends`, which is the last one in the chain while a
// parent is pending, and quotes the path as written there next to the file it resolved to.
PackError parent_manifest_unreadable(const PackChain& chain, std::string_view reason) {
    if (chain.pending_parent && !chain.packs.empty() && chain.packs.back().manifest.extends) {
        const auto& last = chain.packs.back();
        return PackError::file(resolve_pack_path(last.dir, kManifestName),
                               fmt::format("extends `{}`, but {} cannot be read: {}", *last.manifest.extends,
                                           resolve_pack_path(*chain.pending_parent, kManifestName), reason));
    }
    return PackError::message(
        fmt::format("a parent pack.toml could not be read, but none was pending: {}", reason));
}

std::expected<std::string, PackError> read_pack_file(const PackFileReader& reader, std::string_view path) {
    auto text = reader(path);
    if (text && text->starts_with(kByteOrderMark)) text->erase(0, kByteOrderMark.size());
    return text;
}

std::expected<PackChain, PackError> read_pack_chain_sync(const PackFileReader& reader) {
    auto top = read_pack_file(reader, kManifestName);
    if (!top) return std::unexpected(std::move(top.error()));
    auto chain = start_pack_chain(*top);
    if (!chain) return chain;
    // Ends because each successful round adds a pack, and parent_of refuses a further parent at
    // the size limit.
    while (chain->pending_parent) {
        auto text = read_pack_file(reader, resolve_pack_path(*chain->pending_parent, kManifestName));
        if (!text) {
            // A missing parent is reported against the pack that asked for it; other read errors
            // are passed on as they came.
            if (std::holds_alternative<PackError::NotFound>(text.error().value))
                return std::unexpected(parent_manifest_unreadable(*chain, "file not found"));
            return std::unexpected(std::move(text.error()));
        }
        if (auto r = provide_parent_manifest(*chain, *text); !r) return std::unexpected(std::move(r.error()));
    }
    return chain;
}

std::expected<PackFiles, PackError> read_rules_files(const PackChain& chain) {
    // An unread parent could still supply single files or list entries, so an incomplete chain is
    // refused.
    if (chain.pending_parent)
        return std::unexpected(
            PackError::message(fmt::format("the pack chain is incomplete: {} has not been read",
                                           resolve_pack_path(*chain.pending_parent, kManifestName))));
    PackFiles files;
    using Field = const std::optional<std::string>& (*)(const PackManifest&);
    // Pairs a key for error messages with the slot to fill and a getter. Getters are needed
    // because five of the files sit inside `m.rules`, out of reach of a plain member pointer on
    // the manifest.
    struct Single {
        std::string_view key;
        PackFileRef PackFiles::*slot;
        Field get;
    };
    constexpr Field game = [](const PackManifest& m) -> const std::optional<std::string>& {
        return m.rules.game;
    };
    constexpr Field terrain = [](const PackManifest& m) -> const std::optional<std::string>& {
        return m.rules.terrain;
    };
    constexpr Field classes = [](const PackManifest& m) -> const std::optional<std::string>& {
        return m.rules.classes;
    };
    constexpr Field strategies = [](const PackManifest& m) -> const std::optional<std::string>& {
        return m.rules.strategies;
    };
    constexpr Field items = [](const PackManifest& m) -> const std::optional<std::string>& {
        return m.rules.items;
    };
    constexpr Field officers = [](const PackManifest& m) -> const std::optional<std::string>& {
        return m.officers;
    };
    constexpr Field campaign = [](const PackManifest& m) -> const std::optional<std::string>& {
        return m.campaign;
    };
    const Single singles[] = {
        {"rules.game", &PackFiles::game, game},
        {"rules.terrain", &PackFiles::terrain, terrain},
        {"rules.classes", &PackFiles::classes, classes},
        {"rules.strategies", &PackFiles::strategies, strategies},
        {"rules.items", &PackFiles::items, items},
        {"officers", &PackFiles::officers, officers},
        {"campaign", &PackFiles::campaign, campaign},
    };
    // Stops at the first file no pack lists, so the order of the table decides which one is
    // reported.
    for (const auto& s : singles) {
        auto ref = find_chain_file(chain, s.key, s.get);
        if (!ref) return std::unexpected(std::move(ref.error()));
        files.*s.slot = std::move(*ref);
    }
    files.battles = joined_list(chain, &PackManifest::battles);
    files.dramas = joined_list(chain, &PackManifest::dramas);
    files.maps = joined_list(chain, &PackManifest::maps);
    std::set<std::string, std::less<>> seen;
    // Checks the chosen files across all packs by resolved path, so `maps/a.toml` and
    // `./maps/a.toml` in one pack count as the same file. A single file that a nearer pack
    // overrides is not in this list and cannot clash.
    for (const auto& f : list_pack_files(files)) {
        auto resolved = resolve_pack_path(f.dir, f.path);
        if (seen.contains(resolved))
            return std::unexpected(PackError::file(
                std::string(kManifestName),
                fmt::format("file `{}` is listed more than once in the pack chain", resolved)));
        seen.insert(std::move(resolved));
    }
    return files;
}

// The order is fixed: the seven single files, then battles, dramas and maps, each list keeping its
// order from the deepest pack up.
std::vector<PackFileRef> list_pack_files(const PackFiles& files) {
    std::vector<PackFileRef> out{files.game,  files.terrain,  files.classes, files.strategies,
                                 files.items, files.officers, files.campaign};
    out.reserve(out.size() + files.battles.size() + files.dramas.size() + files.maps.size());
    for (const auto* list : {&files.battles, &files.dramas, &files.maps})
        out.insert(out.end(), list->begin(), list->end());
    return out;
}

pack::Presentation merged_presentation(const PackChain& chain) {
    pack::Presentation p;
    // Marks a key as written, so that `writes` can tell a supplied value from a default. Keys no
    // pack supplied stay unmarked, and the canvas then keeps its default size.
    auto mark = [&](PresentationKey key) { p.written.add(static_cast<std::size_t>(key)); };
    if (chain.canvas) {
        p.canvas = *chain.canvas;
        mark(PresentationKey::canvas);
    }
    p.battle_frame = chain.battle_frame;
    if (p.battle_frame) mark(PresentationKey::battle_frame);
    p.camp_frame = chain.camp_frame;
    if (p.camp_frame) mark(PresentationKey::camp_frame);
    p.status_frame = chain.status_frame;
    if (p.status_frame) mark(PresentationKey::status_frame);
    return p;
}

}  // namespace kestrel::load
