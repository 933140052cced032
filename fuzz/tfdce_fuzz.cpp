// Feeds arbitrary bytes to the TF-DCE decoder: it either refuses them with a text or gives four whole
// planes of the geometry its header declares, which the planar conversion then takes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "kestrel/import/planar/pixels.hpp"
#include "kestrel/import/tfdce/decode.hpp"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto image = kestrel::import::tfdce::tfdce_decode(std::span(data, size));
    if (!image) {
        check(!image.error().text().empty());
        return 0;
    }
    check(image->bytes_per_row > 0 && image->rows > 0);
    check(image->planes.size() == 4 * image->bytes_per_row * image->rows);
    check(image->width == 8 * image->bytes_per_row && image->height == image->rows);
    auto pixels = kestrel::import::planar::planar_to_pixels(
        image->planes, static_cast<std::uint32_t>(image->width), static_cast<std::uint32_t>(image->height));
    check(pixels.has_value() && pixels->pixels.size() == image->width * image->height);
    return 0;
}
