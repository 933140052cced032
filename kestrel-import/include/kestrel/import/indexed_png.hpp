#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "kestrel/import/palette.hpp"
#include "kestrel/import/planar.hpp"

namespace kestrel::import {

// An indexed-colour PNG (8 bits a pixel) with the 16 colours as its palette; with `transparent`, palette
// index 0 is fully transparent.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> encode_indexed_png(
    const IndexedImage& image, const Palette& palette, bool transparent);

}  // namespace kestrel::import
