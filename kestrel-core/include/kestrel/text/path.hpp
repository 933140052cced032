#pragma once

// Paths and the UTF-8 text the program keeps and shows. A path is the system's own form from the system
// call to its use (bytes on Linux, UTF-16 on Windows, so that a Hangul folder name survives both); these are
// the only places where one becomes the other.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::text {

// The path that UTF-8 text names (on Linux the bytes as they are).
[[nodiscard]] std::filesystem::path path_from_utf8(std::string_view text);

// The path's text, or none when it is not Unicode (bytes that are not UTF-8, or a lone UTF-16 surrogate).
[[nodiscard]] std::optional<std::string> path_utf8(const std::filesystem::path& path);

// The path as the program keeps it in text, so that `path_from_utf8` gives the same path back: on Linux
// its bytes as they are, on Windows UTF-8 (a lone surrogate as U+FFFD).
[[nodiscard]] std::string path_string(const std::filesystem::path& path);

// The path's text for the player: whatever is not Unicode shows as U+FFFD, one per byte or lone surrogate.
[[nodiscard]] std::string path_text(const std::filesystem::path& path);

// The program's arguments after its own name as the program keeps text: on Windows read wide from the
// system (argv holds them in the ANSI code page, which loses Hangul), elsewhere argv as it is.
[[nodiscard]] std::vector<std::string> program_arguments(int argc, char** argv);

// The running program's own file, when the system says (GetModuleFileNameW on Windows, /proc/self/exe on
// Linux).
[[nodiscard]] std::optional<std::filesystem::path> executable_path();

}  // namespace kestrel::text
