#pragma once

// Test-side install folder: a fresh temporary folder that a test fills with files under any spelling,
// subfolders, links and sparse files, removed again when the builder goes out of scope.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace kestrel::import::testing {

class InstallBuilder {
  public:
    InstallBuilder();
    ~InstallBuilder();
    InstallBuilder(const InstallBuilder&) = delete;
    InstallBuilder& operator=(const InstallBuilder&) = delete;

    [[nodiscard]] const std::filesystem::path& root() const { return root_; }

    // Writes a file; `name` is relative to the root and may name subfolders ("GAME/PRIME.EXE"), which
    // are made as needed. Returns the file's path.
    std::filesystem::path file(std::string_view name, std::span<const std::uint8_t> bytes);
    std::filesystem::path file(std::string_view name, std::string_view text);
    // An empty folder.
    std::filesystem::path folder(std::string_view name);
    // A symbolic link `name` pointing at `target` (taken as written: relative to the link's folder).
    std::filesystem::path link(std::string_view name, std::string_view target);
    // A file of `size` bytes that takes no room on disk (all zero bytes).
    std::filesystem::path sparse_file(std::string_view name, std::uintmax_t size);

  private:
    std::filesystem::path place(std::string_view name);

    std::filesystem::path root_;
};

}  // namespace kestrel::import::testing
