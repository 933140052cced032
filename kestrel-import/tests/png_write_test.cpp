/*
 * Checks the PNG writer by looking at its bytes and by reading its files back with decode_png. The
 * deflate test first writes one indexed picture in stored form and uses it as the reference; the
 * other forms, and the stored file deflated again, must then be smaller yet decode alike.
 * first_block_type looks inside the first IDAT to tell a stored file from a compressed one. The
 * remaining tests pin the error texts for a chunk that would be lost and for impossible sizes.
 */
#include "kestrel/import/png/write.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kestrel/import/png/read.hpp"

namespace kestrel::import::png {
namespace {
namespace KESTREL_UNITY_ID {

using Bytes = std::vector<std::uint8_t>;

TEST(PngWrite, ChunkCarriesLengthTypeDataAndCrc) {
    Bytes out;
    // A PNG chunk's CRC covers its type and data but not its length, so for an empty chunk it
    // depends on the four letters alone.
    append_png_chunk(out, "IEND", {});
    // The CRC of "IEND" that every PNG file ends with.
    EXPECT_EQ(out, (Bytes{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82}));
}

TEST(PngWrite, WritesAnRgbaPictureTheReaderTakesBack) {
    const Bytes rows{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    // The rows go in without filter bytes: 12 bytes are 3 pixels of 4 channels, and two such rows
    // make up the 24 bytes.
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

// The first deflate block's type, from the first IDAT chunk of a PNG that `encode_png` wrote (IHDR first,
// then the extra chunks): 0 stored, 1 fixed, 2 dynamic Huffman codes.
int first_block_type(const Bytes& png) {
    std::size_t pos = 8;
    for (;;) {
        const std::size_t length = std::size_t{png[pos]} << 24 | std::size_t{png[pos + 1]} << 16 |
                                   std::size_t{png[pos + 2]} << 8 | png[pos + 3];
        // The block type sits 10 bytes into the chunk: 4 of length, 4 of type and the 2-byte zlib
        // header come first. Bit 0 of that byte marks the last block and bits 1 and 2 hold the
        // type, so 0x05 gives 2. The loop ends only at an IDAT, so the PNG passed in must hold
        // one.
        if (std::string(png.begin() + static_cast<std::ptrdiff_t>(pos + 4),
                        png.begin() + static_cast<std::ptrdiff_t>(pos + 8)) == "IDAT")
            return png[pos + 10] >> 1 & 3;
        pos += 12 + length;
    }
}

// An indexed picture with a palette and a transparent index, in every deflate form and deflated again:
// each is read back as the same picture, and only the stored form is stored.
TEST(PngWrite, EveryDeflateFormAndARedeflatedOneReadBackAlike) {
    const PngHeader header{.width = 40, .height = 30, .bit_depth = 8, .colour_type = 3};
    Bytes rows(40 * 30);
    // The values stay within 0 to 15, matching the 16 colours of the 48-byte palette, and repeat
    // every 16 pixels within a row, so the compressed forms have something to shorten.
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = static_cast<std::uint8_t>((i * 7 + i / 40) % 16);
    Bytes palette(48);
    for (std::size_t i = 0; i < palette.size(); ++i)
        palette[i] = static_cast<std::uint8_t>(i * 5);
    const Bytes transparent{0};
    const PngChunk chunks[] = {{"PLTE", palette}, {"tRNS", transparent}};

    auto stored = encode_png(header, chunks, rows, 40, Deflate::stored);
    ASSERT_TRUE(stored) << stored.error();
    EXPECT_EQ(first_block_type(*stored), 0);
    EXPECT_GT(stored->size(), rows.size());
    struct Case {
        const char* name;
        std::expected<Bytes, std::string> png;
    };
    Case cases[] = {
        {"fast", encode_png(header, chunks, rows, 40, Deflate::fast)},
        {"standard", encode_png(header, chunks, rows, 40, Deflate::standard)},
        {"stored deflated again", redeflate_png(*stored, Deflate::fast)},
        {"for the disk", deflated_for_disk(*stored)},
    };
    const auto reference = decode_png(*stored);
    ASSERT_TRUE(reference) << reference.error();
    EXPECT_EQ(reference->pixels, rows);
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.png) << c.png.error();
        EXPECT_NE(first_block_type(*c.png), 0);
        EXPECT_LT(c.png->size(), stored->size());
        const auto back = decode_png(*c.png);
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(back->chunks, reference->chunks);
        EXPECT_EQ(back->palette, palette);
        EXPECT_EQ(back->transparency, transparent);
        EXPECT_EQ(back->pixels, rows);
    }
    // What is deflated already, or no PNG, goes to the disk as it is.
    EXPECT_EQ(deflated_for_disk(*cases[0].png), *cases[0].png);
    EXPECT_EQ(deflated_for_disk(Bytes{1, 2, 3}), (Bytes{1, 2, 3}));
}

TEST(PngWrite, RedeflatingRefusesChunksItWouldLose) {
    // The same four bytes serve as the pixel and as the text chunk's data. PLTE and tRNS survive
    // redeflating in the test above, but `tEXt` has to end in an error instead of vanishing
    // unnoticed.
    const Bytes rows{1, 2, 3, 4};
    auto png = encode_png({.width = 1, .height = 1, .bit_depth = 8, .colour_type = 6},
                          std::array{PngChunk{"tEXt", rows}}, rows, 4, Deflate::stored);
    ASSERT_TRUE(png) << png.error();
    const auto again = redeflate_png(*png, Deflate::fast);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "PNG chunk `tEXt` would be lost");
}

TEST(PngWrite, RefusesWhatNoPngCanHold) {
    const Bytes six(6, 0);
    struct Case {
        PngHeader header;
        std::size_t row_bytes;
        std::string text;
    };
    // The six bytes agree with 1 row of 6, so 0x80000000, one above the largest PNG size, is the
    // sole fault of the second case. In the first case they disagree with 2 rows of 0 as well, yet
    // the dimensions must be what is reported. The last two cases have too many bytes (4 wanted)
    // and too few (8 wanted).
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

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::png
