/*
 * Copies a directory of real files into a FakeFiles, so that tests read the actual pack through
 * the fake file interface.
 */
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "support/fake_platform.hpp"

namespace kestrel::test {

// Every file of the base pack under the fake files' "pack/".
inline void add_base_pack(FakeFiles& files) {
    const std::filesystem::path root = KESTREL_PACK_DIR;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // A file maps/a.txt under the root is added as pack/maps/a.txt, with forward slashes on
        // each platform.
        files.add("pack/" + entry.path().lexically_relative(root).generic_string(), std::move(bytes));
    }
}

}  // namespace kestrel::test
