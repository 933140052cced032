#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace kestrel::platform {

// 8-bit RGBA pixels, rows top to bottom, 4 bytes a pixel.
struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;

    bool operator==(const Image&) const = default;
};

// Decodes a picture (the format is recognised from the data; PNG among others) into RGBA. The error is the
// decoder's own reason.
[[nodiscard]] std::expected<Image, std::string> decode_image(std::span<const std::uint8_t> bytes);

// Encodes an image as PNG. Fails when the pixel buffer does not match the size.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> encode_png(const Image& image);

}  // namespace kestrel::platform
