/*
 * Feeds decode_png with PNG files assembled in memory and compares the pixels or the exact error
 * text that comes back. Raw pixels pass through filter_rows and deflate, then png_file frames them
 * as chunks; simple_png chains these steps for an 8-bit picture. The round-trip test takes its
 * files from the two picture encoders instead. The refusal test varies a small grey picture one
 * aspect at a time and depends on the byte layout the helpers produce, so a change to them moves
 * its offsets.
 */
#include "kestrel/import/png/read.hpp"

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "kestrel/import/art/picture.hpp"
#include "kestrel/import/palette/indexed_png.hpp"
#include "kestrel/import/png/write.hpp"

namespace kestrel::import::png {
namespace {
namespace KESTREL_UNITY_ID {

using Bytes = std::vector<std::uint8_t>;

void put_u32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

Bytes ihdr(std::uint32_t width, std::uint32_t height, std::uint8_t depth, std::uint8_t type,
           std::uint8_t interlace = 0) {
    Bytes data;
    put_u32(data, width);
    put_u32(data, height);
    // The data comes to 13 bytes, 4 + 4 + 5, and the offsets in the refusal test count on that.
    // The two fixed zeros are PNG's compression and filter methods.
    data.insert(data.end(), {depth, type, 0, 0, interlace});
    return data;
}

// Filters each row with `filter` the way an encoder would, so the reader has to undo it.
Bytes filter_rows(const Bytes& pixels, std::size_t row_bytes, std::size_t bpp, std::uint8_t filter) {
    Bytes out;
    const std::size_t rows = pixels.size() / row_bytes;
    for (std::size_t y = 0; y < rows; ++y) {
        out.push_back(filter);
        for (std::size_t x = 0; x < row_bytes; ++x) {
            // The neighbours are read from the unfiltered pixels, a whole pixel back rather than
            // one byte, and count as 0 beyond the left and top edges. With three channels, byte 4
            // of a row is predicted from byte 1.
            const int a = x >= bpp ? pixels[y * row_bytes + x - bpp] : 0;
            const int b = y > 0 ? pixels[(y - 1) * row_bytes + x] : 0;
            const int c = x >= bpp && y > 0 ? pixels[(y - 1) * row_bytes + x - bpp] : 0;
            int predicted = 0;
            if (filter == 1) predicted = a;
            if (filter == 2) predicted = b;
            if (filter == 3) predicted = (a + b) / 2;
            if (filter == 4) {
                // The Paeth predictor takes the neighbour nearest to a + b - c, and a tie goes to
                // a, then b, then c. With a = 8, b = 11 and c = 10 the estimate is 9 and the
                // distances are 1, 2 and 1, so a is taken; another tie order would decode to other
                // pixels.
                const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                predicted = pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
            }
            // The cast wraps modulo 256: pixel 3 with prediction 10 is stored as 249, and 249 + 10
            // wraps back to 3 when the filter is undone.
            out.push_back(static_cast<std::uint8_t>(pixels[y * row_bytes + x] - predicted));
        }
    }
    return out;
}

Bytes deflate(const Bytes& raw) {
    // compress reads the buffer's capacity from `size` and leaves the real length there.
    // compressBound allows for input that does not shrink, and the resize below removes the unused
    // tail, which would otherwise become part of the IDAT data.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(size);
    EXPECT_EQ(compress(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
    packed.resize(size);
    return packed;
}

struct Chunk {
    std::string type;
    Bytes data;
};

// Writes the chunks as given, in their order and unchecked, so a test can leave out IEND or put
// IDAT before IHDR. append_png_chunk supplies matching lengths and CRCs, so a wrong one has to be
// patched into the finished bytes.
Bytes png_file(const std::vector<Chunk>& chunks) {
    Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (const Chunk& c : chunks)
        append_png_chunk(out, c.type, c.data);
    return out;
}

Bytes simple_png(std::uint32_t w, std::uint32_t h, std::uint8_t type, const Bytes& pixels,
                 std::uint8_t filter) {
    // At 8 bits a channel is one byte, so the channel count is both the filter's bytes per pixel
    // and the factor of the row length.
    const std::size_t channels = png_channels(type);
    return png_file({{"IHDR", ihdr(w, h, 8, type)},
                     {"IDAT", deflate(filter_rows(pixels, w * channels, channels, filter))},
                     {"IEND", {}}});
}

Bytes pattern(std::size_t n, std::uint32_t seed) {
    std::mt19937 random(seed);
    Bytes out(n);
    for (auto& b : out)
        b = static_cast<std::uint8_t>(random());
    return out;
}

TEST(PngRead, UndoesEveryRowFilterOfEveryColourType) {
    constexpr std::uint32_t w = 5, h = 4;
    for (std::uint8_t type : {0, 2, 4, 6}) {
        for (std::uint8_t filter = 0; filter <= 4; ++filter) {
            SCOPED_TRACE(::testing::Message() << "colour type " << int{type} << ", filter " << int{filter});
            const std::size_t channels = png_channels(type);
            // The seed differs for each pair, so no two cases share their pixels by design: type 2
            // with filter 3 uses seed 23.
            const Bytes pixels = pattern(w * h * channels, type * 10u + filter);
            auto image = decode_png(simple_png(w, h, type, pixels, filter));
            ASSERT_TRUE(image.has_value()) << image.error();
            EXPECT_EQ(image->width, w);
            EXPECT_EQ(image->height, h);
            EXPECT_EQ(image->pixels, pixels);

            const art::RgbaPicture rgba = art::pixels_to_rgba(*image);
            ASSERT_EQ(rgba.pixels.size(), std::size_t{w * h});
            for (std::size_t k = 0; k < rgba.pixels.size(); ++k) {
                const std::uint8_t* p = pixels.data() + k * channels;
                std::uint32_t expected = 0;
                if (type == 0) expected = art::rgba(p[0], p[0], p[0], 255);
                if (type == 2) expected = art::rgba(p[0], p[1], p[2], 255);
                if (type == 4) expected = art::rgba(p[0], p[0], p[0], p[1]);
                if (type == 6) expected = art::rgba(p[0], p[1], p[2], p[3]);
                ASSERT_EQ(rgba.pixels[k], expected) << "pixel " << k;
            }
        }
    }
}

TEST(PngRead, RandomPicturesRoundTripThroughBothWriters) {
    std::mt19937 random(56);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const std::size_t w = 1 + random() % 40, h = 1 + random() % 30;

        art::RgbaPicture picture(w, h);
        for (auto& p : picture.pixels)
            p = static_cast<std::uint32_t>(random());
        auto rgba_png = art::encode_rgba_png(picture);
        ASSERT_TRUE(rgba_png.has_value()) << rgba_png.error();
        auto rgba_back = decode_png(*rgba_png);
        ASSERT_TRUE(rgba_back.has_value()) << rgba_back.error();
        EXPECT_EQ(rgba_back->colour_type, 6);
        EXPECT_EQ(art::pixels_to_rgba(*rgba_back), picture);

        planar::IndexedImage indexed{
            .pixels = pattern(w * h, static_cast<std::uint32_t>(round)), .width = w, .height = h};
        for (auto& p : indexed.pixels)
            p &= 15;
        palette::Palette colours{};
        for (std::size_t k = 0; k < colours.size(); ++k)
            colours[k] = static_cast<std::uint8_t>(k * 5);
        auto indexed_png = palette::encode_indexed_png(indexed, colours, true);
        ASSERT_TRUE(indexed_png.has_value()) << indexed_png.error();
        auto indexed_back = decode_png(*indexed_png);
        ASSERT_TRUE(indexed_back.has_value()) << indexed_back.error();
        EXPECT_EQ(indexed_back->pixels, indexed.pixels);
        EXPECT_EQ(indexed_back->palette, Bytes(colours.begin(), colours.end()));
        // An indexed picture reads as grey: the index in every colour channel.
        const art::RgbaPicture grey = art::pixels_to_rgba(*indexed_back);
        EXPECT_EQ(grey.pixels[0], art::rgba(indexed.pixels[0], indexed.pixels[0], indexed.pixels[0]));
    }
}

TEST(PngRead, RefusesBrokenAndUnsupportedFiles) {
    const Bytes grey = {1, 2, 3, 4};
    const Bytes good = simple_png(2, 2, 0, grey, 0);
    // Two rows of one filter byte and two grey bytes make six bytes, the figure behind the length
    // cases below.
    const Bytes rows = filter_rows(grey, 2, 1, 0);
    const Bytes idat = deflate(rows);

    Bytes bad_crc = good;
    // IDAT starts at byte 33, after 8 bytes of signature and 25 of IHDR, and its data 8 bytes
    // later. The stored CRC stays as it was, so it no longer matches.
    bad_crc[33 + 8 + 2] ^= 0x40;  // a byte of IDAT's data
    Bytes truncated = good;
    // IEND takes 12 of the 20 bytes, so 8 more come off the end of IDAT: its CRC and 4 bytes of
    // data. The error therefore names byte 33, where IDAT starts.
    truncated.resize(truncated.size() - 20);
    const Bytes huge_rows = png_file({{"IHDR", ihdr(100000, 100000, 8, 6)}, {"IDAT", idat}, {"IEND", {}}});
    const Bytes huge_chunk = [&] {
        Bytes file = good;
        file[8 + 8 + 13 + 4] = 0xFF;  // the IDAT's length field
        return file;
    }();

    struct Case {
        const char* name;
        Bytes file;
        std::string text;
    };
    // A 2 by 2 picture inflates to 6 bytes, while 2 by 3 needs 9 and 2 by 1 needs 3, which gives
    // the "too few" and "more data" cases. Cutting 6 bytes off the zlib stream removes its 4-byte
    // checksum and the last 2 bytes of deflate data, so 5 of the 6 bytes still come out. Code -3
    // is zlib's Z_DATA_ERROR.
    const Case cases[] = {
        {"no signature", Bytes{'P', 'N', 'G'}, "PNG: no PNG signature"},
        {"bad CRC", bad_crc, "PNG: bad CRC in IDAT"},
        {"truncated file", truncated, "PNG: truncated chunk at byte 33"},
        {"chunk longer than the file", huge_chunk, "PNG: truncated chunk at byte 33"},
        {"short image data",
         png_file({{"IHDR", ihdr(2, 2, 8, 0)}, {"IDAT", Bytes(idat.begin(), idat.end() - 6)}, {"IEND", {}}}),
         "PNG: the image data ends after 5 of 6 bytes"},
        {"too few rows", png_file({{"IHDR", ihdr(2, 3, 8, 0)}, {"IDAT", idat}, {"IEND", {}}}),
         "PNG: the image data ends after 6 of 9 bytes"},
        {"more data than rows", png_file({{"IHDR", ihdr(2, 1, 8, 0)}, {"IDAT", idat}, {"IEND", {}}}),
         "PNG: the image data holds more than its rows"},
        {"not zlib", png_file({{"IHDR", ihdr(2, 2, 8, 0)}, {"IDAT", Bytes{1, 2, 3, 4}}, {"IEND", {}}}),
         "PNG: the image data does not inflate (zlib code -3)"},
        {"huge size", huge_rows, "PNG: 100000\u00d7100000 pixels are more than the reader takes"},
        {"zero width", png_file({{"IHDR", ihdr(0, 2, 8, 0)}, {"IDAT", idat}, {"IEND", {}}}),
         "PNG: a picture of 0\u00d72 pixels"},
        {"16 bits", png_file({{"IHDR", ihdr(2, 2, 16, 0)}, {"IDAT", idat}, {"IEND", {}}}),
         "PNG: bit depth 16 of colour type 0 is not read"},
        {"colour type 5", png_file({{"IHDR", ihdr(2, 2, 8, 5)}, {"IDAT", idat}, {"IEND", {}}}),
         "PNG: bit depth 8 of colour type 5 is not read"},
        {"interlaced", png_file({{"IHDR", ihdr(2, 2, 8, 0, 1)}, {"IDAT", idat}, {"IEND", {}}}),
         "PNG: interlaced pictures are not read"},
        {"unknown filter",
         png_file({{"IHDR", ihdr(2, 2, 8, 0)}, {"IDAT", deflate(Bytes{0, 1, 2, 5, 3, 4})}, {"IEND", {}}}),
         "PNG: row 1 has the unknown filter 5"},
        {"no IEND", png_file({{"IHDR", ihdr(2, 2, 8, 0)}, {"IDAT", idat}}), "PNG: no IEND chunk"},
        {"no IDAT", png_file({{"IHDR", ihdr(2, 2, 8, 0)}, {"IEND", {}}}), "PNG: no image data"},
        {"IHDR not first", png_file({{"IDAT", idat}, {"IHDR", ihdr(2, 2, 8, 0)}, {"IEND", {}}}),
         "PNG: IHDR is not the first chunk"},
        {"indexed without palette", png_file({{"IHDR", ihdr(2, 2, 8, 3)}, {"IDAT", idat}, {"IEND", {}}}),
         "PNG: an indexed picture without PLTE"},
        {"unknown critical chunk",
         png_file({{"IHDR", ihdr(2, 2, 8, 0)}, {"ZZZZ", {}}, {"IDAT", idat}, {"IEND", {}}}),
         "PNG: unknown critical chunk ZZZZ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = decode_png(c.file);
        ASSERT_FALSE(image.has_value());
        EXPECT_EQ(image.error(), c.text);
    }
    // Ancillary chunks the reader does not know are passed over.
    auto image = decode_png(
        png_file({{"IHDR", ihdr(2, 2, 8, 0)}, {"tEXt", {'a', 0, 'b'}}, {"IDAT", idat}, {"IEND", {}}}));
    // The case of a chunk type's first letter decides: `tEXt` begins in lower case and is
    // ancillary, while the capital of `ZZZZ` marks it as critical and makes the file fail above.
    ASSERT_TRUE(image.has_value()) << image.error();
    EXPECT_EQ(image->pixels, grey);
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::png
