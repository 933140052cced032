/*
 * Finds folders from the surroundings of the process: environment variables, the home folder, the
 * program's own folder and the roots a drive list can start from. The Windows and the other branch
 * define the same four functions, and the shared functions after them build on whichever was
 * compiled. Nothing is cached, so each call asks the system again, and an empty variable counts as
 * unset.
 */
#include "kestrel/game/store/places.hpp"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

#include "kestrel/text/path.hpp"

namespace kestrel::game::store {
namespace {

bool is_folder(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

}  // namespace

#ifdef _WIN32

std::optional<std::filesystem::path> env_path(std::string_view name) {
    // Widens byte by byte, which is right only for ASCII variable names. The value is read wide so
    // that folder names outside the ANSI code page survive.
    const std::wstring wide(name.begin(), name.end());
    const wchar_t* value = ::_wgetenv(wide.c_str());
    if (value == nullptr || *value == L'\0') return std::nullopt;
    return std::filesystem::path(value);
}

std::optional<std::filesystem::path> home_folder() {
    if (auto value = env_path("USERPROFILE"); value && is_folder(*value)) return value;
    return std::nullopt;
}

std::vector<std::filesystem::path> drive_roots() {
    return drive_letter_roots(is_folder);
}

// Accepts exactly a letter and a colon. The backslash is needed because `D:` alone means the
// current folder on that drive, while `D:\` is its root.
std::optional<std::filesystem::path> typed_drive_root(std::string_view text) {
    const bool letter = text.size() == 2 && text[1] == ':' &&
                        ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
    if (!letter) return std::nullopt;
    return std::filesystem::path(std::string(text) + "\\");
}

#else

std::optional<std::filesystem::path> env_path(std::string_view name) {
    // A `string_view` need not end in a null byte, so the name is copied for `getenv`.
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::filesystem::path(value);
}

std::optional<std::filesystem::path> home_folder() {
    // A variable that names no existing folder is passed over, so a stale USERPROFILE still lets
    // HOME answer.
    for (const std::string_view name : {"USERPROFILE", "HOME"})
        if (auto value = env_path(name); value && is_folder(*value)) return value;
    return std::nullopt;
}

// Puts `/` first, then the folders found under each mount root. Without USER only `/mnt` is
// searched.
std::vector<std::filesystem::path> drive_roots() {
    std::vector<std::filesystem::path> out{"/"};
    std::vector<std::filesystem::path> mount_roots;
    if (auto user = env_path("USER")) {
        mount_roots.push_back(std::filesystem::path("/media") / *user);
        mount_roots.push_back(std::filesystem::path("/run/media") / *user);
    }
    mount_roots.emplace_back("/mnt");
    for (const std::filesystem::path& root : mount_roots) {
        std::error_code error;
        std::filesystem::directory_iterator it(root, error);
        // A mount root that is absent or unreadable is skipped, not reported.
        if (error) continue;
        std::vector<std::filesystem::path> found;
        for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
            if (is_folder(it->path())) found.push_back(it->path());
            if (error) break;
        }
        // Directory order is unspecified. Sorting per root gives a stable list and keeps the
        // groups in mount-root order.
        std::ranges::sort(found);
        out.insert(out.end(), found.begin(), found.end());
    }
    return out;
}

std::optional<std::filesystem::path> typed_drive_root(std::string_view) {
    return std::nullopt;
}

#endif

std::optional<std::filesystem::path> executable_dir() {
    const auto exe = text::executable_path();
    if (!exe || !exe->has_parent_path()) return std::nullopt;
    return exe->parent_path();
}

// Goes through `env_path` so that Windows values are read wide before becoming text.
std::optional<std::string> env_text(std::string_view name) {
    auto path = env_path(name);
    if (!path) return std::nullopt;
    return text::path_text(*path);
}

// The parameter hides this file's own `is_folder`, so the caller decides which roots count. If it
// accepts only C and E, the result is `C:\`, `E:\`; A and B are never asked about.
std::vector<std::filesystem::path> drive_letter_roots(
    const std::function<bool(const std::filesystem::path&)>& is_folder) {
    std::vector<std::filesystem::path> out;
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        std::filesystem::path root(std::string{letter, ':', '\\'});
        if (is_folder(root)) out.push_back(std::move(root));
    }
    return out;
}

}  // namespace kestrel::game::store
