/*
 * Converts between encoded image files and RGBA pixels, in memory, through the stb libraries.
 * Since stb counts in int, both directions check sizes before the call, and failures come back as
 * text.
 */
#include "kestrel/platform/image.hpp"

#include <climits>
#include <cstdlib>

#include <stb_image.h>
#include <stb_image_write.h>

namespace kestrel::platform {

std::expected<Image, std::string> decode_image(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > static_cast<std::size_t>(INT_MAX))
        return std::unexpected(std::string("file too large"));
    int width = 0;
    int height = 0;
    int channels = 0;
    // Asks for four channels whatever the file holds, so the size below is always width x height x
    // 4.
    stbi_uc* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height,
                                            &channels, STBI_rgb_alpha);
    if (pixels == nullptr) {
        const char* reason = stbi_failure_reason();
        return std::unexpected(std::string(reason != nullptr ? reason : "unknown decoding error"));
    }
    Image image;
    image.width = static_cast<std::uint32_t>(width);
    image.height = static_cast<std::uint32_t>(height);
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    // Copied out because stb's buffer has to go back through stbi_image_free.
    image.rgba.assign(pixels, pixels + size);
    stbi_image_free(pixels);
    return image;
}

namespace {

// stb may hand over the PNG in several pieces; appending them in order builds the file.
void append_bytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* begin = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), begin, begin + size);
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> encode_png(const Image& image) {
    if (image.width == 0 || image.height == 0) return std::unexpected(std::string("image is empty"));
    // The width limit keeps the stride within int: 536870911 x 4 is 2147483644, just below
    // INT_MAX.
    if (image.width > INT_MAX / 4 || image.height > static_cast<std::uint32_t>(INT_MAX))
        return std::unexpected(std::string("image too large"));
    // Counted in 64 bits, as 65536 x 65536 x 4 would wrap to 0 in 32. A shorter pixel buffer would
    // make stb read past its end.
    const std::uint64_t expected = std::uint64_t{image.width} * image.height * 4;
    if (image.rgba.size() != expected)
        return std::unexpected(std::string("image pixels do not match its size"));
    std::vector<std::uint8_t> out;
    const int stride = static_cast<int>(image.width) * 4;
    if (stbi_write_png_to_func(append_bytes, &out, static_cast<int>(image.width),
                               static_cast<int>(image.height), 4, image.rgba.data(), stride) == 0)
        return std::unexpected(std::string("cannot encode png"));
    return out;
}

}  // namespace kestrel::platform
