/*
 * Pairs a drawn picture with its PNG bytes, and lays such pictures out on one grey sheet for
 * looking over, passing by entries whose image has no width.
 */
#include <algorithm>

#include "media.hpp"

namespace kestrel::media {

MediaFile picture_file(std::string path, Image image) {
    // Encoded before the image is moved into the result.
    Bytes bytes = encode_indexed_png(image);
    return {std::move(path), std::move(bytes), std::move(image)};
}

Image contact_sheet(const std::vector<MediaFile>& files, int scale, int width) {
    constexpr int kGap = 6;
    // Lay the pictures out in rows, left to right, each row as tall as its tallest picture.
    struct Place {
        const Image* image;
        int x, y;
    };
    std::vector<Place> places;
    int x = kGap, y = kGap, row_height = 0;
    for (const MediaFile& f : files) {
        if (f.image.width() == 0) continue;
        const int w = f.image.width() * scale, h = f.image.height() * scale;
        // Without `x > kGap`, a picture too wide for the sheet would leave an empty row above
        // itself.
        if (x + w + kGap > width && x > kGap) {
            x = kGap;
            y += row_height + kGap;
            row_height = 0;
        }
        places.push_back({&f.image, x, y});
        x += w + kGap;
        row_height = std::max(row_height, h);
    }
    Image sheet(width, y + row_height + kGap, c::grey1);
    for (const Place& p : places)
        for (int yy = 0; yy < p.image->height() * scale; ++yy)
            for (int xx = 0; xx < p.image->width() * scale; ++xx) {
                // Integer division repeats each source pixel: at scale 3, columns 0 to 2 all read
                // source column 0.
                const std::uint8_t v = p.image->at(xx / scale, yy / scale);
                // A checker shows the transparent pixels.
                sheet.set(p.x + xx, p.y + yy,
                          v != c::clear ? v : (((xx / 8) + (yy / 8)) % 2 ? c::grey2 : c::grey3));
            }
    return sheet;
}

}  // namespace kestrel::media
