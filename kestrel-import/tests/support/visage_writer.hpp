#pragma once

// Test side: portrait pictures for a VISAGE.Q9 made here, each a TF-DCE entry of its own pixels, and a
// palette whose colours tell the indices apart.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "kestrel/import/palette/bank.hpp"
#include "support/planar_packer.hpp"
#include "support/tfdce_writer.hpp"

namespace kestrel::import::testing {

struct VisagePicture {
    std::size_t width = 16;
    std::size_t height = 4;
    std::vector<std::uint8_t> pixels;  // palette indices, row-major
    std::vector<std::uint8_t> entry;   // the TF-DCE bytes
};

// A small picture whose pixels depend on `seed`, so that one portrait written for another shows.
inline VisagePicture visage_picture(std::uint8_t seed) {
    VisagePicture p;
    p.pixels.resize(p.width * p.height);
    for (std::size_t i = 0; i < p.pixels.size(); ++i)
        p.pixels[i] = static_cast<std::uint8_t>((i * 7 + seed * 3 + i / 5) % 16);
    p.entry = encode_tfdce(pack_planes(p.pixels, p.width, p.height), static_cast<std::uint8_t>(p.width / 8),
                           static_cast<std::uint16_t>(p.height));
    return p;
}

inline palette::Palette test_palette() {
    palette::Palette out{};
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::uint8_t>(250 - 5 * i);
    return out;
}

}  // namespace kestrel::import::testing
