#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/import/install/source_file.hpp"

namespace kestrel::import::install {

// Largest file that is ever read from an install: 64 MiB.
inline constexpr std::uint64_t file_size_limit = 67'108'864;

// Why a folder could not be opened or a file could not be read.
struct FileError {
    std::filesystem::path path;
    std::string message;  // the system's error text or one of the fixed texts

    // "{path}: {message}"
    [[nodiscard]] std::string text() const;

    friend bool operator==(const FileError&, const FileError&) = default;
};

using Bytes = std::vector<std::uint8_t>;

// The player's install folder, listed once. Files are found by name in any letter case: names are
// folded with the full Unicode upper-case mapping, so "ß" is found as "SS".
class InstallFolder {
  public:
    // Lists the regular files directly inside `path`; subfolders, links and names that are not UTF-8
    // are left out. Of two names that fold alike, the one listed later wins.
    [[nodiscard]] static std::expected<InstallFolder, FileError> open(const std::filesystem::path& path);

    [[nodiscard]] const std::filesystem::path& root() const { return root_; }
    // Upper-cased name to the file's real path, in byte order of the upper-cased names.
    [[nodiscard]] const std::map<std::string, std::filesystem::path>& files() const { return files_; }

    [[nodiscard]] bool has_file(std::string_view name) const;
    [[nodiscard]] std::optional<std::filesystem::path> file_path(std::string_view name) const;
    // None when the listing has no such name; otherwise the whole file through read_file_limited.
    [[nodiscard]] std::expected<std::optional<Bytes>, FileError> read_file(std::string_view name) const;
    // read_file, and on success one SourceFile {name as given, its SHA-256} appended to `sources`.
    [[nodiscard]] std::expected<std::optional<Bytes>, FileError> read_source(
        std::string_view name, std::vector<SourceFile>& sources) const;

  private:
    std::filesystem::path root_;
    std::map<std::string, std::filesystem::path> files_;
};

// Reads one whole file of at most file_size_limit bytes. Never reads more than one byte past the limit,
// so a file that grows while it is read is refused as well.
[[nodiscard]] std::expected<Bytes, FileError> read_file_limited(const std::filesystem::path& path);

// SHA-256 of the bytes as 64 lower-case hexadecimal digits.
[[nodiscard]] std::string sha256_hex(std::span<const std::uint8_t> bytes);

}  // namespace kestrel::import::install
