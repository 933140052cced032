#pragma once

// Test side: spreads 4-bit pixels over four bit planes, the inverse of planar_to_pixels and
// interleaved_planar_to_pixels, so tests can start from a picture and pack it.

#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

namespace kestrel::import::testing {

// Four planes one after another, each row-major, most significant bit leftmost.
inline std::vector<std::uint8_t> pack_planes(std::span<const std::uint8_t> pixels, std::size_t width,
                                             std::size_t height) {
    const std::size_t plane = width / 8 * height;
    std::vector<std::uint8_t> out(4 * plane);
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint8_t v = pixels[y * width + x];
            const std::size_t at = y * (width / 8) + x / 8;
            for (std::size_t p = 0; p < 4; ++p) {
                if (v & (1u << p)) out[p * plane + at] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
            }
        }
    }
    return out;
}

// Groups of four bytes (planes 0 to 3), one group per eight pixels in row-major order.
inline std::vector<std::uint8_t> pack_interleaved(std::span<const std::uint8_t> pixels, std::size_t width,
                                                  std::size_t height) {
    std::vector<std::uint8_t> out(width * height / 2);
    for (std::size_t i = 0; i < width * height; ++i) {
        for (std::size_t p = 0; p < 4; ++p) {
            if (pixels[i] & (1u << p)) out[(i / 8) * 4 + p] |= static_cast<std::uint8_t>(0x80u >> (i % 8));
        }
    }
    return out;
}

// A 16 x 16 cell (128 bytes) of one colour index.
inline std::vector<std::uint8_t> solid_cell(std::uint8_t index) {
    const std::vector<std::uint8_t> pixels(256, index);
    return pack_planes(pixels, 16, 16);
}

// Cells of noise one after another, so a cell drawn in the wrong place or from the wrong bank shows;
// `pixels`, when given, gets each cell's 256 indices in order.
inline std::vector<std::uint8_t> noise_cells(std::size_t count, std::uint32_t seed,
                                             std::vector<std::vector<std::uint8_t>>* pixels = nullptr) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < count; ++i) {
        std::vector<std::uint8_t> cell(256);
        for (auto& p : cell)
            p = static_cast<std::uint8_t>(rng() & 15);
        const std::vector<std::uint8_t> planes = pack_planes(cell, 16, 16);
        out.insert(out.end(), planes.begin(), planes.end());
        if (pixels) pixels->push_back(std::move(cell));
    }
    return out;
}

}  // namespace kestrel::import::testing
