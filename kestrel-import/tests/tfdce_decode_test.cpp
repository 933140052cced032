/*
 * Tests the decoder of TF-DCE images, four bit planes that are built in four steps. The header
 * gives each step a method and a target plane; then come the steps' data, and a plane may copy
 * from planes decoded before it. The first tests build streams by hand with TfdceWriter and
 * compare exact error texts or plane bytes. The later ones let encode_tfdce choose the commands
 * for banded pictures and random planes and expect the decoder to restore the input, so there a
 * failure may come from either side.
 */
#include "kestrel/import/tfdce/decode.hpp"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kestrel/import/planar/pixels.hpp"
#include "support/planar_packer.hpp"
#include "support/tfdce_writer.hpp"

namespace kestrel::import::tfdce {
namespace {
namespace KESTREL_UNITY_ID {

using testing::MaskRotation;
using testing::TfdceHeader;
using testing::TfdceWriter;
using testing::Transform;
using Bytes = std::vector<std::uint8_t>;

// Entry i of `methods` says how step i is coded, and entry i of `targets` which plane it writes.
// By default all four steps are command streams (method 3) and write planes 0 to 3 in order.
TfdceHeader header(std::uint8_t bytes_per_row, std::uint16_t rows,
                   std::array<std::uint8_t, 4> methods = {3, 3, 3, 3},
                   std::array<std::uint8_t, 4> targets = {0, 1, 2, 3}) {
    return TfdceHeader{.bytes_per_row = bytes_per_row, .rows = rows, .methods = methods, .targets = targets};
}

// The header of `header()` is 8 bytes long: data starts at offset 8.
constexpr std::size_t data_start = 8;

// Shortens a stream to break it off inside a block. A length beyond the stream's own would add
// zero bytes instead.
Bytes cut(Bytes bytes, std::size_t length) {
    bytes.resize(length);
    return bytes;
}

// Method 1 fills a plane with one byte, method 2 copies the plane named by one byte, and method 3
// reads commands. Method 0 takes no data and leaves plane 3 zero; on plane 2 it is refused.
TEST(TfdceDecode, RefusesBrokenImagesWithTheirTexts) {
    // Just step 0 reads commands here, so a bad word is met at the very start of the data.
    const auto with_dictionary = [](std::vector<std::uint16_t> words) {
        TfdceHeader h = header(1, 4, {3, 1, 1, 1});
        h.dictionary = std::move(words);
        return h;
    };
    TfdceHeader with_palette = header(1, 4);
    with_palette.palette_block = true;
    struct Case {
        const char* what;
        Bytes bytes;
        std::string text;
    };
    // Where data is missing, the text names the input's length; in the other cases with an offset,
    // it names the byte at which the failing command or operand starts. A dictionary adds a count
    // byte and two bytes per word to the 8-byte header, so five words put the first command at 8 +
    // 1 + 10 = 19. Copies may read finished planes and nothing else, and back-references must stay
    // inside the plane being written. Bytes left over are an error too: three one-byte fills after
    // the header end at 11 of 12.
    const Case cases[] = {
        {"empty input", {}, "TF-DCE: data ends at byte 0"},
        {"label past the end", {5, 'a'}, "TF-DCE: data ends at byte 2"},
        {"rows cut in half", {0, 1, 4}, "TF-DCE: data ends at byte 3"},
        {"palette block cut", cut(TfdceWriter(with_palette).bytes(), 18), "TF-DCE: data ends at byte 18"},
        {"dictionary cut", cut(TfdceWriter(with_dictionary({1, 2, 3})).bytes(), 11),
         "TF-DCE: data ends at byte 11"},
        {"no bytes per row", TfdceWriter(header(0, 3)).bytes(),
         "TF-DCE: image of 0 bytes \u00d7 3 rows is empty"},
        {"no rows", TfdceWriter(header(2, 0)).bytes(), "TF-DCE: image of 2 bytes \u00d7 0 rows is empty"},
        {"method 0 on plane 2", TfdceWriter(header(1, 2, {1, 1, 1, 0}, {0, 1, 2, 2})).raw({1, 2, 3}).bytes(),
         "TF-DCE: plane 2 uses unknown method 0"},
        {"method 4", TfdceWriter(header(1, 2, {4, 1, 1, 1})).bytes(),
         "TF-DCE: plane 0 uses unknown method 4"},
        {"method 15", TfdceWriter(header(1, 2, {1, 15, 1, 1})).raw({1}).bytes(),
         "TF-DCE: plane 1 uses unknown method 15"},
        {"plane 3 never written",
         TfdceWriter(header(1, 2, {1, 1, 1, 1}, {0, 0, 1, 2})).raw({1, 2, 3, 4}).bytes(),
         "TF-DCE: plane 3 is never written"},
        {"method 2 copies its own plane", TfdceWriter(header(1, 2, {1, 2, 1, 1})).raw({9, 1}).bytes(),
         "TF-DCE: byte 9: reads plane 1 before it is decoded"},
        {"method 2 copies a later plane", TfdceWriter(header(1, 2, {2, 1, 1, 1})).raw({1}).bytes(),
         "TF-DCE: byte 8: reads plane 1 before it is decoded"},
        {"method 2 byte missing", TfdceWriter(header(1, 2, {1, 2, 1, 1})).raw({9}).bytes(),
         "TF-DCE: data ends at byte 9"},
        {"dictionary word past the dictionary",
         TfdceWriter(with_dictionary({0, 0, 0, 0, 0})).raw({0x05}).bytes(),
         "TF-DCE: byte 19: dictionary word 5 of a 5-word dictionary"},
        {"dictionary word without a dictionary", TfdceWriter(header(1, 4)).word(0).bytes(),
         "TF-DCE: byte 8: dictionary word 0 of a 0-word dictionary"},
        {"back-reference before any byte", TfdceWriter(header(1, 4)).back_reference(3, 1).bytes(),
         "TF-DCE: byte 8: back-reference of 1 reaches outside the plane"},
        {"back-reference of 0", TfdceWriter(header(1, 4)).fill(1, 2).back_reference(3, 0).bytes(),
         "TF-DCE: byte 10: back-reference of 0 reaches outside the plane"},
        {"back-reference too far", TfdceWriter(header(1, 4)).fill(1, 2).back_reference(3, 3).bytes(),
         "TF-DCE: byte 10: back-reference of 3 reaches outside the plane"},
        {"column copy in column 0", TfdceWriter(header(1, 4)).column_copy(1, 2).bytes(),
         "TF-DCE: byte 8: back-reference of 1 reaches outside the plane"},
        {"column copy two columns back from column 1",
         TfdceWriter(header(2, 2)).fill(1, 2).column_copy(2, 2).bytes(),
         "TF-DCE: byte 10: back-reference of 2 reaches outside the plane"},
        {"plane copy of its own plane", TfdceWriter(header(1, 4)).plane_copy(0, Transform::None, 4).bytes(),
         "TF-DCE: byte 8: reads plane 0 before it is decoded"},
        {"plane copy of a later plane", TfdceWriter(header(1, 4)).plane_copy(1, Transform::Not, 4).bytes(),
         "TF-DCE: byte 8: reads plane 1 before it is decoded"},
        {"masked copy of its own plane",
         TfdceWriter(header(1, 4)).masked_copy_with(MaskRotation::Fixed, 0xF0, 0, 4).bytes(),
         "TF-DCE: byte 8: reads plane 0 before it is decoded"},
        {"masked copy of a later plane",
         TfdceWriter(header(1, 4)).masked_copy(MaskRotation::Rotating, 1, 2, 4).bytes(),
         "TF-DCE: byte 8: reads plane 2 before it is decoded"},
        {"plane ends early", TfdceWriter(header(1, 4)).fill(1, 2).bytes(), "TF-DCE: data ends at byte 10"},
        {"literal cut", TfdceWriter(header(1, 4)).raw({0x73, 1}).bytes(), "TF-DCE: data ends at byte 10"},
        {"operand missing", TfdceWriter(header(1, 4)).raw({0xA2}).bytes(), "TF-DCE: data ends at byte 9"},
        {"spare byte", TfdceWriter(header(1, 2, {1, 1, 1, 0})).raw({1, 2, 3, 4}).bytes(),
         "TF-DCE: image complete after 11 of 12 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto image = tfdce_decode(c.bytes);
        ASSERT_FALSE(image.has_value());
        EXPECT_EQ(image.error().text(), c.text);
    }
}

TEST(TfdceDecode, DictionaryMaskedWordsTakeTheirMaskFromThePatternTable) {
    // As an input command 0x5C would read a mask byte and copy from step 0, which is decoded; as a word it
    // takes pattern entry 0 and copies from step 3, which is not.
    TfdceHeader h = header(1, 2, {1, 3, 1, 1});
    // The low two bits of 0x5C are the pattern entry, 0, and the two above them the source, 3. The
    // word stands at byte 12, after the 8-byte header, the count byte, the two dictionary bytes
    // and the fill of plane 0. The two bytes behind it would complete planes 2 and 3, so nothing
    // but the wrong source can make this stream fail.
    h.dictionary = std::vector<std::uint16_t>{0x005C};
    const Bytes bytes = TfdceWriter(h).raw({0xFF}).word(0).raw({1, 2}).bytes();
    auto image = tfdce_decode(bytes);
    ASSERT_FALSE(image.has_value());
    EXPECT_EQ(image.error().text(), "TF-DCE: byte 12: reads plane 3 before it is decoded");
}

// The expected bytes are the four planes one after another, each row by row, although commands
// write a plane in serpentine order. Most cases test one or two planes and fill up the rest with
// one-byte fills or the zero plane 3.
TEST(TfdceDecode, ProducesThePlanesEachCommandDescribes) {
    TfdceHeader labelled = header(1, 2, {1, 1, 1, 1});
    labelled.label = "abc";
    labelled.palette_block = true;
    TfdceHeader empty_label = header(1, 2, {1, 1, 1, 0});
    empty_label.no_label_byte = 1;
    TfdceHeader words = header(1, 8, {3, 1, 1, 0});
    // The low byte of a word is its command, the high byte the operand. The test calls them in the
    // order 0, 3, 1, 4, 5, 2: four 7s, nothing, one 9, nothing twice, then three bytes from
    // distance 1, which makes the plane's eight.
    words.dictionary = {0x07A2, 0x0972, 0x0120, 0x0005, 0x3360, 0x0017};
    TfdceHeader masked_words = header(1, 2, {1, 3, 3, 0});
    // Both words use the mask 0x55. The first takes it from entry 2, which moves it to entry 1,
    // where the second finds it. On a source of 0xF0 the fixed mask gives 0x50 twice, the rotating
    // one 0x50 and then 0xA0.
    masked_words.dictionary = std::vector<std::uint16_t>{0x0052, 0x0091};

    struct Case {
        const char* what;
        Bytes bytes;
        Bytes planes;
    };
    // A back-reference counts bytes in serpentine order and may overlap its own output: after 1,
    // 2, three bytes from distance 2 are 1, 2, 1. A column copy counts columns and stays in its
    // row, whichever way the column runs. A run too long for the plane is cut at its end, and the
    // next step reads on at the following input byte. An explicit mask pushes 0x55 from entry 2 to
    // 3; using entry 3 swaps the two, so the next use of entry 3 finds 0x3C.
    const Case cases[] = {
        {"fills and a zero plane 3",
         TfdceWriter(header(1, 2, {1, 1, 1, 0})).raw({0x11, 0x22, 0x33}).bytes(),
         {0x11, 0x11, 0x22, 0x22, 0x33, 0x33, 0, 0}},
        {"label and palette block are skipped",
         TfdceWriter(labelled).raw({1, 2, 3, 4}).bytes(),
         {1, 1, 2, 2, 3, 3, 4, 4}},
        {"a length byte of 1 is an empty label",
         TfdceWriter(empty_label).raw({1, 2, 3}).bytes(),
         {1, 1, 2, 2, 3, 3, 0, 0}},
        // Down column 0, then up column 1: row 0 holds 1, 4 and row 1 holds 2, 3.
        {"serpentine order",
         TfdceWriter(header(2, 2, {3, 1, 1, 0})).literal({1, 2, 3, 4}).raw({0, 0}).bytes(),
         {1, 4, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"fill",
         TfdceWriter(header(1, 4, {3, 1, 1, 0})).raw({0xA2, 7}).raw({0, 0}).bytes(),
         {7, 7, 7, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"a literal longer than the plane leaves its rest unread",
         TfdceWriter(header(1, 2, {3, 1, 1, 0})).raw({0x73, 5, 6}).raw({9, 8}).bytes(),
         {5, 6, 9, 9, 8, 8, 0, 0}},
        {"a fill longer than the plane ends the step",
         TfdceWriter(header(1, 2, {3, 1, 1, 0})).fill(4, 50).raw({9, 8}).bytes(),
         {4, 4, 9, 9, 8, 8, 0, 0}},
        {"back-reference repeats recent bytes",
         TfdceWriter(header(1, 5, {3, 1, 1, 0})).literal({1, 2}).back_reference(3, 2).raw({0, 0}).bytes(),
         {1, 2, 1, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"alternating pairs",
         TfdceWriter(header(1, 4, {3, 3, 1, 0})).pairs(1, 2, 4).nibble_pairs(0x3A, 4).raw({0}).bytes(),
         {1, 2, 1, 2, 0xAA, 0x33, 0xAA, 0x33, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"column copy from the same row",
         TfdceWriter(header(2, 2, {3, 1, 1, 0})).literal({1, 2}).column_copy(1, 2).raw({0, 0}).bytes(),
         {1, 1, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"plane copies, plain, inverted and rotated right",
         TfdceWriter(header(1, 2))
             .literal({0x81, 0x0F})
             .plane_copy(0, Transform::None, 2)
             .plane_copy(0, Transform::Not, 2)
             .plane_copy(1, Transform::RotateRight, 2)
             .bytes(),
         {0x81, 0x0F, 0x81, 0x0F, 0x7E, 0xF0, 0xC0, 0x87}},
        {"plane copy rotated left",
         TfdceWriter(header(1, 2, {3, 1, 1, 3}))
             .literal({0x81, 0x0F})
             .raw({0, 0})
             .plane_copy(0, Transform::RotateLeft, 2)
             .bytes(),
         {0x81, 0x0F, 0, 0, 0, 0, 0x03, 0x1E}},
        // Entry 2 (0x55) moves to the front one place per use; the table is not reset between planes.
        {"the pattern table lives for the whole image",
         TfdceWriter(header(1, 2, {1, 3, 3, 3}))
             .raw({0xFF})
             .masked_copy(MaskRotation::Fixed, 2, 0, 2)
             .masked_copy(MaskRotation::Fixed, 1, 0, 2)
             .masked_copy(MaskRotation::Fixed, 0, 0, 2)
             .bytes(),
         {0xFF, 0xFF, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}},
        {"an explicit mask enters the table at entry 2",
         TfdceWriter(header(1, 2, {1, 3, 3, 3}))
             .raw({0xFF})
             .masked_copy_with(MaskRotation::Fixed, 0x3C, 0, 2)
             .masked_copy(MaskRotation::Fixed, 3, 0, 2)
             .masked_copy(MaskRotation::Fixed, 3, 0, 2)
             .bytes(),
         {0xFF, 0xFF, 0x3C, 0x3C, 0x55, 0x55, 0x3C, 0x3C}},
        {"rotating masks turn by 1 bit for 0x55 and 0xAA, else by 2",
         TfdceWriter(header(1, 3, {1, 3, 3, 0}))
             .raw({0xFF})
             .masked_copy(MaskRotation::Rotating, 2, 0, 3)
             .masked_copy_with(MaskRotation::Rotating, 0x11, 0, 3)
             .bytes(),
         {0xFF, 0xFF, 0xFF, 0x55, 0xAA, 0x55, 0x11, 0x44, 0x11, 0, 0, 0}},
        {"method 2 copies an earlier plane",
         TfdceWriter(header(1, 2, {3, 2, 1, 0})).literal({1, 2}).raw({0}).raw({5}).bytes(),
         {1, 2, 1, 2, 5, 5, 0, 0}},
        // Words: a fill of four 7s, a no-op, one 9, a back-reference of three, a no-op 0x6X, a no-op 0x1X.
        {"dictionary words",
         TfdceWriter(words).raw({0, 3, 1, 4, 5, 2}).raw({0, 0}).bytes(),
         {7, 7, 7, 7, 9, 9, 9, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"masked dictionary words",
         TfdceWriter(masked_words).raw({0xF0}).word(0).word(1).bytes(),
         {0xF0, 0xF0, 0x50, 0x50, 0x50, 0xA0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto image = tfdce_decode(c.bytes);
        ASSERT_TRUE(image.has_value()) << image.error().text();
        EXPECT_EQ(image->planes, c.planes);
        // The width comes from the bytes per row, at eight pixels each, so it is a multiple of 8.
        EXPECT_EQ(image->width, 8 * image->bytes_per_row);
        EXPECT_EQ(image->height, image->rows);
    }
}

// A picture in bands that invite every kind of command: one colour (fills), rows repeating every three
// (back-references), columns repeating every 16 pixels (column copies), planes that are copies, inversions
// and masked copies of plane 0, and noise (literals).
Bytes banded_picture(std::size_t width, std::size_t height, std::uint32_t seed) {
    // The standard fixes the output of mt19937, so a seed gives the same picture on every
    // platform.
    std::mt19937 rng(seed);
    // Keeps the low `n` bits of a draw: 4 for a colour from 0 to 15, 1 for a single plane bit.
    const auto bits = [&](unsigned n) { return static_cast<std::uint8_t>(rng() & ((1u << n) - 1)); };
    Bytes pixels(width * height);
    // Three full rows, and a strip 16 pixels wide over the full height, which the bands below
    // repeat down and across.
    Bytes period_rows(3 * width), period_columns(16 * height);
    for (auto& v : period_rows)
        v = bits(4);
    for (auto& v : period_columns)
        v = bits(4);
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            std::uint8_t& p = pixels[y * width + x];
            // Splits the height into five bands numbered 0 to 4. At 100 rows each has 20: row 39
            // gives 195 / 100 = 1, row 40 gives 2.
            switch ((y * 5) / height) {
                case 0:
                    p = 6;
                    break;
                case 1:
                    p = period_rows[(y % 3) * width + x];
                    break;
                case 2:
                    // Sixteen pixels are two plane bytes, so the match lies two columns back in
                    // the same row.
                    p = period_columns[y * 16 + x % 16];
                    break;
                case 3: {
                    // One random bit decides the whole pixel: bit 1 repeats it, bit 2 inverts it,
                    // and bit 3 repeats it at odd x and is 0 at even x, which is plane 0 under an
                    // alternating mask. With b = 1 an odd x gives 11 and an even x 3; with b = 0
                    // both give 4.
                    const std::uint8_t b = bits(1);
                    p = static_cast<std::uint8_t>(b | b << 1 | (b ^ 1) << 2 | (x % 2 == 1 ? b << 3 : 0));
                    break;
                }
                default:
                    p = bits(4);
                    break;
            }
        }
    }
    return pixels;
}

TEST(TfdceDecode, DecodesAnEncodedPictureExactly) {
    // The width has to be a multiple of 8 for whole plane bytes; 64 makes 8 bytes per row. The
    // height of 100 gives each of the five bands 20 rows.
    constexpr std::size_t width = 64, height = 100;
    const std::vector<std::uint16_t> dictionary{0x66A3, 0x00A2, 0xFFA4, 0x0070, 0xFF70};
    struct Case {
        const char* what;
        std::vector<std::uint16_t> dictionary;
    };
    const Case cases[] = {{"without a dictionary", {}}, {"with fill and byte words", dictionary}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes pixels = banded_picture(width, height, 7);
        const Bytes planes = testing::pack_planes(pixels, width, height);
        testing::TfdceStats stats;
        const Bytes stream = testing::encode_tfdce(planes, width / 8, height, &stats, c.dictionary);
        // The round trip proves something about a command only if the encoder used it. These
        // counts fail the test when a change to the picture or the encoder stops producing one of
        // the kinds.
        for (const char* kind : {"fill", "literal", "back_reference", "column_copy", "plane_copy", "masked"})
            EXPECT_GT(stats[kind], 0u) << kind;
        if (!c.dictionary.empty()) {
            EXPECT_GT(stats["word"], 0u);
        }

        auto image = tfdce_decode(stream);
        ASSERT_TRUE(image.has_value()) << image.error().text();
        // Comparing the planes first tells a decoding error from one in the conversion to pixels
        // checked below.
        EXPECT_EQ(image->planes, planes);
        auto decoded = planar::planar_to_pixels(image->planes, static_cast<std::uint32_t>(image->width),
                                                static_cast<std::uint32_t>(image->height));
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->pixels, pixels);
    }
}

// Small planes of every shape, with runs, copies and masked copies of plane 0 mixed in: the encoder's
// choices land at the plane's edges and column turns.
TEST(TfdceDecode, DecodesRandomSmallPlanes) {
    // One generator with a fixed seed serves all rounds, so a failing round can be reached again
    // only by running those before it.
    std::mt19937 rng(11);
    for (int round = 0; round < 300; ++round) {
        // One to four columns of one to six rows: a plane has between 1 and 24 bytes, so runs soon
        // meet a column turn or the plane's end.
        const auto bytes_per_row = static_cast<std::uint8_t>(1 + rng() % 4);
        const auto rows = static_cast<std::uint16_t>(1 + rng() % 6);
        const std::size_t n = std::size_t{bytes_per_row} * rows;
        Bytes planes(4 * n);
        for (auto& b : planes) {
            // About half the bytes are 0 or 0xFF, which makes runs likely; the others are random.
            const unsigned r = rng() % 4;
            b = static_cast<std::uint8_t>(r == 0 ? 0 : r == 1 ? 0xFF : rng());
        }
        // About a third of plane 1 is copied from plane 0, and a third of plane 3 is plane 0 under
        // the mask 0x55. Plane 2 stays independent. The copies are scattered byte by byte, so
        // matches begin and break off at any position.
        for (std::size_t i = 0; i < n; ++i) {
            if (rng() % 3 == 0) planes[n + i] = planes[i];
            if (rng() % 3 == 0) planes[3 * n + i] = planes[i] & 0x55;
        }
        // The cast to int makes the stream print a number; a uint8_t would come out as a
        // character.
        SCOPED_TRACE(::testing::Message()
                     << "round " << round << ", " << int{bytes_per_row} << " x " << rows);
        auto image = tfdce_decode(testing::encode_tfdce(planes, bytes_per_row, rows));
        ASSERT_TRUE(image.has_value()) << image.error().text();
        // Ends the test at the first round that differs, so the trace names a single shape.
        ASSERT_EQ(image->planes, planes);
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::tfdce
