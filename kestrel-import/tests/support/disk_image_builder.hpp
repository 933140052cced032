#pragma once

// Headers of PC-98 disk images, written field by field so a test can break one field at a time.

#include <cstdint>
#include <vector>

namespace kestrel::import::testing {

inline void put_u32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    if (bytes.size() < at + 4) bytes.resize(at + 4);
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

struct D88Header {
    std::uint8_t write_protect = 0x00;
    std::uint8_t media = 0x20;  // 2HD
    std::uint32_t disk_size = 1'261'568;
    std::uint32_t first_track = 0x2B0;

    // The 688-byte header (name, flags, sizes, track table).
    std::vector<std::uint8_t> bytes() const {
        std::vector<std::uint8_t> b(688, 0);
        b[26] = write_protect;
        b[27] = media;
        put_u32(b, 28, disk_size);
        put_u32(b, 32, first_track);
        return b;
    }
};

struct FdiHeader {
    std::uint32_t reserved = 0;
    std::uint32_t kind_word = 0x90;  // not looked at
    std::uint32_t header_size = 4096;
    std::uint32_t sector_size = 1024;
    std::uint32_t sectors = 8;
    std::uint32_t heads = 2;
    std::uint32_t cylinders = 77;
    // Unset: the product of the geometry.
    std::uint64_t data_size_override = ~std::uint64_t{0};

    std::uint32_t data_size() const {
        if (data_size_override != ~std::uint64_t{0}) return static_cast<std::uint32_t>(data_size_override);
        return sector_size * sectors * heads * cylinders;
    }
    std::uint64_t file_size() const { return std::uint64_t{header_size} + data_size(); }

    std::vector<std::uint8_t> bytes() const {
        std::vector<std::uint8_t> b(32, 0);
        put_u32(b, 0, reserved);
        put_u32(b, 4, kind_word);
        put_u32(b, 8, header_size);
        put_u32(b, 12, data_size());
        put_u32(b, 16, sector_size);
        put_u32(b, 20, sectors);
        put_u32(b, 24, heads);
        put_u32(b, 28, cylinders);
        return b;
    }
};

}  // namespace kestrel::import::testing
