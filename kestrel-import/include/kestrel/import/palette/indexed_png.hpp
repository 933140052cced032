#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "kestrel/import/palette/bank.hpp"
#include "kestrel/import/planar/pixels.hpp"
#include "kestrel/import/png/write.hpp"

namespace kestrel::import::palette {

// An indexed-colour PNG (8 bits a pixel) with the 16 colours as its palette; with `transparent`, palette
// index 0 is fully transparent.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> encode_indexed_png(
    const planar::IndexedImage& image, const Palette& palette, bool transparent,
    png::Deflate deflate = png::Deflate::standard);

}  // namespace kestrel::import::palette
