/*
 * Tests the search for a block of nine 16-colour palettes inside executable bytes and the
 * expansion of its 4-bit colour values to 8 bits. The fixtures build a valid bank, place copies at
 * chosen offsets in filler and then break one property at a time. A search succeeds with exactly
 * one bank; otherwise the error tells none from several and lists the offsets of the candidates.
 */
#include "kestrel/import/palette/bank.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kestrel::import::palette {
namespace {
namespace KESTREL_UNITY_ID {

using Bytes = std::vector<std::uint8_t>;

// A stored bank: 4-bit values in blue, red, green order, palette 8 a copy of palette 5, then the marker.
Bytes stored_bank() {
    Bytes bank(432);
    // 7 * i repeats after 16 bytes and a palette has 48, so without i / 48 the nine palettes would
    // be equal; the term shifts palette j by j, which makes a mixed-up palette number show.
    for (std::size_t i = 0; i < 432; ++i)
        bank[i] = static_cast<std::uint8_t>((i * 7 + i / 48) % 16);
    std::copy(bank.begin() + 5 * 48, bank.begin() + 6 * 48, bank.begin() + 8 * 48);
    bank.insert(bank.end(), {0x80, 0x40, 0x20, 0x10});
    return bank;
}

// An executable of `size` bytes of 0xEE (never a 4-bit value) with a bank stored at each offset.
Bytes executable(std::size_t size, std::initializer_list<std::size_t> offsets,
                 const Bytes& bank = stored_bank()) {
    // A bank with its marker takes 436 bytes, so an offset must leave at least that many before
    // the end.
    Bytes exe(size, 0xEE);
    for (std::size_t at : offsets)
        std::copy(bank.begin(), bank.end(), exe.begin() + static_cast<std::ptrdiff_t>(at));
    return exe;
}

TEST(PaletteBank, ExpandsFourBitValues) {
    // The expansion is 16 * v + 5 * (v / 4) with integer division: 8 gives 128 + 10 = 138 and 15
    // gives 255. Plain 17 * v would give 136 for 8.
    const std::uint8_t expected[16] = {0,   16,  32,  48,  69,  85,  101, 117,
                                       138, 154, 170, 186, 207, 223, 239, 255};
    for (std::uint8_t v = 0; v < 16; ++v)
        EXPECT_EQ(expand_colour(v), expected[v]) << int{v};
}

TEST(PaletteBank, FindsTheBankAndReordersItsColours) {
    Bytes bank = stored_bank();
    // Palette 2, colour 3 stored as blue 15, red 0, green 8.
    bank[2 * 48 + 9] = 0x0F;
    bank[2 * 48 + 10] = 0x00;
    bank[2 * 48 + 11] = 0x08;
    const Bytes exe = executable(0x800, {0x100}, bank);
    auto found = find_palette_bank(exe);
    ASSERT_TRUE(found.has_value()) << found.error().text();
    EXPECT_EQ(found->offset, 0x100u);
    // Stored 15, 0, 8 comes out as 0, 138, 255: the stored first byte moves to the end and the
    // other two move up.
    EXPECT_EQ(found->palettes[2][9], 0);
    EXPECT_EQ(found->palettes[2][10], 138);
    EXPECT_EQ(found->palettes[2][11], 255);
    for (std::size_t j = 0; j < 9; ++j) {
        for (std::size_t c = 0; c < 16; ++c) {
            const std::uint8_t* bgr = bank.data() + 48 * j + 3 * c;
            SCOPED_TRACE(::testing::Message() << "palette " << j << ", colour " << c);
            EXPECT_EQ(found->palettes[j][3 * c], expand_colour(bgr[1]));
            EXPECT_EQ(found->palettes[j][3 * c + 1], expand_colour(bgr[2]));
            EXPECT_EQ(found->palettes[j][3 * c + 2], expand_colour(bgr[0]));
        }
    }
}

TEST(PaletteBank, BankAtTheEdgesOfTheInput) {
    // The bank at offset 0 and the marker in the last four bytes: 436 bytes is the shortest input.
    auto whole = find_palette_bank(stored_bank());
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(whole->offset, 0u);
    const Bytes bank = stored_bank();
    // The lengths cut the input from the front, so the marker stays in the last three views, but
    // even 435 bytes leave just 431 before it where a bank needs 432.
    for (std::size_t length : {0u, 3u, 4u, 432u, 435u}) {
        SCOPED_TRACE(length);
        auto none = find_palette_bank(std::span(bank).last(length));
        ASSERT_FALSE(none.has_value());
        EXPECT_TRUE(none.error().candidates.empty());
    }
}

TEST(PaletteBank, RefusesLookalikesAndSeveralBanks) {
    Bytes high_value = stored_bank();
    high_value[100] = 16;
    Bytes palettes_differ = stored_bank();
    // Flipping the lowest bit keeps the value within 0 to 15, so just the equality of palettes 5
    // and 8 is broken.
    palettes_differ[8 * 48 + 47] ^= 1;
    struct Case {
        const char* what;
        Bytes exe;
        std::string text;
    };
    const std::string none =
        "no palette bank (9 \u00d7 48 bytes of 4-bit values followed by 80 40 20 10) found";
    const Case cases[] = {
        {"no marker", Bytes(2000, 3), none},
        {"a value of 16 in the bank", executable(0x800, {0x100}, high_value), none},
        {"palette 5 differs from palette 8", executable(0x800, {0x100}, palettes_differ), none},
        {"two banks", executable(0x800, {0x100, 0x400}), "several palette bank candidates at 0x100, 0x400"},
        {"three banks", executable(0x1000, {0x0, 0x400, 0xa00}),
         "several palette bank candidates at 0x0, 0x400, 0xa00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto found = find_palette_bank(c.exe);
        ASSERT_FALSE(found.has_value());
        EXPECT_EQ(found.error().text(), c.text);
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::palette
