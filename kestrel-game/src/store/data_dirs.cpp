/*
 * Decides which folders the game's data is read from and turns a relative data path into the
 * ordered list of places to try. The folder choice runs once in `find_data_dirs`; its result is a
 * `DataDirs` whose prefixes are text ending in a slash, so the lookup functions build places by
 * plain concatenation and touch no disk. The order of the returned places is the search priority.
 */
#include "kestrel/game/store/data_dirs.hpp"

#include <system_error>

#include <fmt/core.h>

#include "kestrel/game/store/memfs.hpp"
#include "kestrel/game/store/places.hpp"
#include "kestrel/text/path.hpp"
#include "kestrel/text/utf8.hpp"

namespace kestrel::game::store {
namespace {

std::string path_text(const std::filesystem::path& path) {
    return text::path_text(path);
}

// The `error_code` overload makes a missing or unreadable folder count as "no" instead of
// throwing.
bool holds_file(const std::filesystem::path& dir, std::string_view name) {
    std::error_code error;
    return std::filesystem::is_regular_file(dir / name, error);
}

std::string_view without_leading_slashes(std::string_view path) {
    while (path.starts_with('/'))
        path.remove_prefix(1);
    return path;
}

// An empty chain entry stands for the pack folder itself and must not add a slash. With prefix
// `data/base/` and path `a.png`, entry `../mod` gives `data/base/../mod/a.png` and an empty entry
// gives `data/base/a.png`.
std::string chain_place(const DataDirs& dirs, const std::string& chain_dir, std::string_view path) {
    if (chain_dir.empty()) return fmt::format("{}{}", dirs.pack_prefix, path);
    return fmt::format("{}{}/{}", dirs.pack_prefix, chain_dir, path);
}

}  // namespace

// An empty folder stays empty: adding a slash would turn a relative place into one at the file
// system root.
std::string dir_prefix(const std::filesystem::path& dir) {
    std::string out = path_text(dir);
    if (!out.empty() && !out.ends_with('/') && !out.ends_with('\\')) out += '/';
    return out;
}

DataDirs DataDirs::create(const std::filesystem::path& pack_dir,
                          const std::vector<std::filesystem::path>& searched) {
    DataDirs dirs;
    dirs.pack_prefix = dir_prefix(pack_dir);
    dirs.pack_display = path_text(pack_dir);
    for (const auto& dir : searched)
        dirs.searched.push_back(path_text(dir));
    return dirs;
}

// The order matters to `find_data_dirs`: earlier entries win, and the last one, relative to the
// working directory, is its fallback. The list is never empty.
std::vector<std::filesystem::path> default_pack_dirs() {
    std::vector<std::filesystem::path> dirs;
    if (auto exe_dir = executable_dir()) dirs.push_back(*exe_dir / "data" / "base");
    dirs.push_back(std::filesystem::path("data") / "base");
    return dirs;
}

// The `data` argument beats the environment variable, and both beat the default folders. A folder
// named either way is taken without looking for `pack.toml`.
DataDirs find_data_dirs(const std::optional<std::string>& data, const std::optional<std::string>& original,
                        platform::Log& log) {
    std::filesystem::path pack_dir;
    std::vector<std::filesystem::path> searched;
    bool chosen = true;
    if (data) {
        pack_dir = text::path_from_utf8(*data);
        searched = {pack_dir};
    } else if (auto env = env_path("VARDENHOLM_DATA")) {
        pack_dir = *env;
        searched = {pack_dir};
    } else {
        chosen = false;
        searched = default_pack_dirs();
        // Stays in force when no candidate holds `pack.toml`, so the result still names a folder.
        pack_dir = searched.back();
        for (const auto& candidate : searched) {
            if (holds_file(candidate, "pack.toml")) {
                pack_dir = candidate;
                break;
            }
        }
    }
    DataDirs dirs = DataDirs::create(pack_dir, searched);
    dirs.chosen_by_player = chosen;

    std::optional<std::filesystem::path> overlay;
    if (original) overlay = text::path_from_utf8(*original);
    // Read only when no argument was given; an argument that names an unusable folder does not
    // fall back to the variable.
    if (!overlay) overlay = env_path("VARDENHOLM_ORIGINAL");
    if (overlay) {
        const std::filesystem::path& dir = *overlay;
        if (holds_file(dir, "index.json")) {
            dirs.overlay_prefix = dir_prefix(dir);
            log.info(
                platform::log_target::kPlatform,
                fmt::format("media: original-data overlay {} (looked up before the pack)", path_text(dir)));
        } else {
            log.warning(
                platform::log_target::kPlatform,
                fmt::format("original-data overlay {} ignored: it has no {}. Create one from your own copy "
                            "with `kestrel-tools original extract <install> --out <dir>` (see "
                            "docs/ORIGINAL_DATA.md)",
                            path_text(dir), "index.json"));
        }
    }
    return dirs;
}

// Overlay first, then the pack, then the chain in its own order. `chain_paths_from` relies on the
// chain entries being the tail of this list.
std::vector<std::string> candidate_data_paths(const DataDirs& dirs, std::string_view path) {
    path = without_leading_slashes(path);
    std::vector<std::string> out;
    out.reserve(dirs.chain_dirs.size() + 2);
    if (dirs.overlay_prefix) out.push_back(fmt::format("{}{}", *dirs.overlay_prefix, path));
    out.push_back(fmt::format("{}{}", dirs.pack_prefix, path));
    for (const auto& chain_dir : dirs.chain_dirs)
        out.push_back(chain_place(dirs, chain_dir, path));
    return out;
}

// Moves the chain from `original_index` onwards to the front. With an overlay, chain A, B, C and
// index 1, the order is B, C, overlay, pack, A.
std::optional<std::vector<std::string>> chain_paths_from(const DataDirs& dirs, std::string_view path) {
    if (!dirs.original_index || *dirs.original_index >= dirs.chain_dirs.size()) return std::nullopt;
    const std::size_t from = *dirs.original_index;
    path = without_leading_slashes(path);
    std::vector<std::string> out;
    for (std::size_t i = from; i < dirs.chain_dirs.size(); ++i)
        out.push_back(chain_place(dirs, dirs.chain_dirs[i], path));
    std::vector<std::string> rest = candidate_data_paths(dirs, path);
    // Cuts off the chain entries already placed in front. In the example the five places lose 3 -
    // 1 = 2, leaving overlay, pack, A. The range check at the top keeps the subtraction from
    // wrapping.
    rest.resize(rest.size() - (dirs.chain_dirs.size() - from));
    for (auto& place : rest)
        out.push_back(std::move(place));
    return out;
}

// Describes a pack folder beside this one, plus the relative way back. For prefix
// `games/data/base/` and name `orig`, the new prefix is `games/data/orig/` and the text is
// `../base`. The chain is not copied.
std::optional<std::pair<DataDirs, std::string>> DataDirs::for_original_pack(std::string_view name,
                                                                            std::string_view label) const {
    const std::string normal = normalize_path(pack_prefix);
    const std::size_t slash = normal.rfind('/');
    const std::string parent = slash == std::string::npos ? std::string() : normal.substr(0, slash + 1);
    const std::string last = slash == std::string::npos ? normal : normal.substr(slash + 1);
    // A prefix that normalises to nothing, a root, `..` or a bare drive such as `C:` has no folder
    // name that `../` could lead back to.
    if (last.empty() || last == ".." || last.ends_with(':')) return std::nullopt;

    DataDirs dirs;
    dirs.pack_prefix = fmt::format("{}{}/", parent, name);
    dirs.pack_display = std::string(label);
    dirs.searched = {std::string(label)};
    dirs.overlay_prefix = overlay_prefix;
    dirs.chosen_by_player = chosen_by_player;
    return std::pair{std::move(dirs), fmt::format("../{}", last)};
}

}  // namespace kestrel::game::store
