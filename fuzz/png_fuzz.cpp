// Feeds arbitrary bytes to the PNG reader: it either refuses them with a text or gives whole rows of the
// size its header declares, and what it gives survives the RGBA writer and a second reading unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "kestrel/import/art/picture.hpp"
#include "kestrel/import/png/read.hpp"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestrel::import;
    auto image = png::decode_png(std::span(data, size));
    if (!image) {
        check(!image.error().empty());
        return 0;
    }
    check(image->pixels.size() ==
          std::size_t{image->width} * image->height * png::png_channels(image->colour_type));
    const art::RgbaPicture picture = art::pixels_to_rgba(*image);
    auto again = art::encode_rgba_png(picture);
    check(again.has_value());
    auto back = png::decode_png(*again);
    check(back.has_value() && art::pixels_to_rgba(*back) == picture);
    return 0;
}
