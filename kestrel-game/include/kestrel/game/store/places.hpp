#pragma once

// Where this system keeps things the game looks for: environment variables, the executable's folder, the
// user's home folder and the drives. Each is one function with the Windows form beside the Linux one, so
// that nothing above asks the environment or tests which system it runs on.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::game::store {

// An environment variable as UTF-8 text; none when it is unset or empty. Names are ASCII.
[[nodiscard]] std::optional<std::string> env_text(std::string_view name);

// An environment variable as a path, in the system's own form (read wide on Windows, so that a user folder
// such as C:\Users\김민수 survives); none when it is unset or empty.
[[nodiscard]] std::optional<std::filesystem::path> env_path(std::string_view name);

// The folder that holds the running program, when the system says.
[[nodiscard]] std::optional<std::filesystem::path> executable_dir();

// The user's home folder as named by the environment: `USERPROFILE` on Windows; `USERPROFILE`, then `HOME`
// elsewhere. Only a value that is an existing folder counts.
[[nodiscard]] std::optional<std::filesystem::path> home_folder();

// The drive roots C:\ to Z:\ for which `is_folder` answers true, in letter order: the Windows list of drives.
[[nodiscard]] std::vector<std::filesystem::path> drive_letter_roots(
    const std::function<bool(const std::filesystem::path&)>& is_folder);

// A typed drive name, an ASCII letter and ":", as that drive's root ("d:" gives d:\) on Windows; none on
// Linux, where such a text is an ordinary file name.
[[nodiscard]] std::optional<std::filesystem::path> typed_drive_root(std::string_view text);

// The tops of the folder browser: the drive letters on Windows; on Linux "/" and then the folders under
// which removable and extra disks are mounted (/media/<user>, /run/media/<user>, /mnt), each sorted.
[[nodiscard]] std::vector<std::filesystem::path> drive_roots();

}  // namespace kestrel::game::store
