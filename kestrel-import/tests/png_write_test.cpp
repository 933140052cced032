#include "kestrel/import/png/write.hpp"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "kestrel/import/png/read.hpp"

namespace kestrel::import::png {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(PngWrite, ChunkCarriesLengthTypeDataAndCrc) {
    Bytes out;
    append_png_chunk(out, "IEND", {});
    // The CRC of "IEND" that every PNG file ends with.
    EXPECT_EQ(out, (Bytes{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82}));
}

TEST(PngWrite, WritesAnRgbaPictureTheReaderTakesBack) {
    const Bytes rows{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    auto png = encode_png({.width = 3, .height = 2, .bit_depth = 8, .colour_type = 6}, {}, rows, 12);
    ASSERT_TRUE(png.has_value()) << png.error();
    auto back = decode_png(*png);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(back->chunks, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    EXPECT_EQ(back->width, 3u);
    EXPECT_EQ(back->height, 2u);
    EXPECT_EQ(back->colour_type, 6);
    EXPECT_EQ(back->interlace, 0);
    EXPECT_EQ(back->pixels, rows);
}

TEST(PngWrite, RefusesWhatNoPngCanHold) {
    const Bytes six(6, 0);
    struct Case {
        PngHeader header;
        std::size_t row_bytes;
        std::string text;
    };
    const Case cases[] = {
        {{.width = 0, .height = 2, .colour_type = 3},
         0,
         "PNG dimensions 0\u00d72 are outside 1 to 2147483647"},
        {{.width = 0x80000000, .height = 1, .colour_type = 3},
         6,
         "PNG dimensions 2147483648\u00d71 are outside 1 to 2147483647"},
        {{.width = 2, .height = 2, .colour_type = 3}, 2, "6 bytes of image data for 2 rows of 2 bytes"},
        {{.width = 4, .height = 2, .colour_type = 3}, 4, "6 bytes of image data for 2 rows of 4 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto png = encode_png(c.header, {}, six, c.row_bytes);
        ASSERT_FALSE(png.has_value());
        EXPECT_EQ(png.error(), c.text);
    }
}

}  // namespace
}  // namespace kestrel::import::png
