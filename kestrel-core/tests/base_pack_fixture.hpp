#pragma once

// The repository's base pack (data/base), read from disk and loaded once per test program: the pack
// tests look at its records, the campaign test plays it.

#include <gtest/gtest.h>

#include <expected>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/load/loader.hpp"
#include "kestrel/load/memory_reader.hpp"

namespace kestrel::load {

// Every file of the pack by its path relative to the pack directory; the fonts are binary, installed by the
// setup script and read by the game shell, not by the loader.
inline MemoryFiles read_pack_directory(const std::filesystem::path& dir) {
    MemoryFiles files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        auto relative = std::filesystem::relative(entry.path(), dir).generic_string();
        if (relative.starts_with("fonts/")) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files[relative] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

// The loaded base pack, or the loader's message.
inline const std::expected<LoadedPack, std::string>& base_pack() {
    static const MemoryFiles files = read_pack_directory(KESTREL_BASE_PACK);
    static const auto pack = []() -> std::expected<LoadedPack, std::string> {
        auto loaded = load_pack(memory_reader(files));
        if (!loaded) return std::unexpected(loaded.error().display());
        return std::move(*loaded);
    }();
    return pack;
}

// A fixture whose every test needs the base pack loaded.
class BasePack : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(base_pack().has_value()) << base_pack().error(); }

    static const LoadedPack& pack() { return *base_pack(); }
};

}  // namespace kestrel::load
