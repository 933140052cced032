/*
 * Builds small MZ executables with tables and the code that reads them, then checks what each
 * locator returns or which error text it gives. A locator first derives the data segment from the
 * header and the start-up code, then searches for byte patterns of the reading code, takes table
 * addresses from them and checks range and content of the tables. ExeLayout is both the recipe for
 * the file and the source of the expected values. Failure cases change one thing in the good
 * layout and, where they run all locators, expect the unaffected ones to succeed.
 */
#include "kestrel/import/exe/tables.hpp"

#include <functional>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/mz_builder.hpp"

namespace kestrel::import::exe {
namespace {
namespace KESTREL_UNITY_ID {

using testing::build_exe;
using testing::BuiltExe;
using testing::ExeLayout;

// The error text of a locator's result, or "ok".
template <class T>
std::string outcome(const std::expected<T, ExeTableError>& r) {
    return r ? std::string("ok") : r.error().text();
}

// The position is the number that the `locator` fields below refer to: 0 terrain and scenes, 1
// movement, 2 combat, 3 map cells, 4 strategies. A new order here would break those tables.
// Turning each result into text lets locators with different result types share one array.
const std::function<std::string(ByteView)> locators[] = {
    [](ByteView b) { return outcome(find_terrain_scene_tables(b)); },
    [](ByteView b) { return outcome(find_move_tables(b)); },
    [](ByteView b) { return outcome(find_combat_tables(b)); },
    [](ByteView b) { return outcome(find_map_cell_tables(b)); },
    [](ByteView b) { return outcome(find_strategy_tables(b)); },
};

TEST(ExeTables, EveryLocatorReturnsThePlantedTables) {
    const ExeLayout layout;
    const BuiltExe exe = build_exe(layout);
    EXPECT_EQ(find_data_segment(exe.bytes), exe.data_segment);
    EXPECT_EQ(find_terrain_scene_tables(exe.bytes), layout.terrain_tables(exe.data_segment));
    EXPECT_EQ(find_move_tables(exe.bytes), layout.move_tables());
    EXPECT_EQ(find_combat_tables(exe.bytes), layout.combat_tables());
    EXPECT_EQ(find_map_cell_tables(exe.bytes), layout.map_cell_tables());
    EXPECT_EQ(find_strategy_tables(exe.bytes), layout.strategy_tables());
}

TEST(ExeTables, FindsTheDataSegmentFromHeaderAndStartupCode) {
    ExeLayout moved;
    // The entry point moves to (4 + 3) * 16 + 5 = 117 in the file, so header size, CS and IP all
    // have to be taken into account.
    moved.header_paragraphs = 4;
    moved.entry_cs = 3;
    moved.entry_ip = 5;
    const BuiltExe exe = build_exe(moved);
    EXPECT_EQ(find_data_segment(exe.bytes), exe.data_segment);
    EXPECT_EQ(find_move_tables(exe.bytes), moved.move_tables());

    // Start-up code that ends exactly at the end of the file still counts.
    Bytes tight(0x30, 0);
    tight[0] = 'M';
    tight[1] = 'Z';
    tight[8] = 2;  // two paragraphs of header: the entry point is at 0x20
    const Bytes start = testing::startup_code(0x0100);
    std::copy(start.begin(), start.end(), tight.begin() + 0x20);
    // The result is a file offset: header and segment paragraphs together, (2 + 256) * 16 = 4128.
    // That lies far behind the 48-byte file, so finding the segment does not check that its data
    // is there; the table reads do that later.
    EXPECT_EQ(find_data_segment(tight), std::optional<std::uint64_t>((2 + 0x100) * 16));
    tight.pop_back();
    EXPECT_EQ(find_data_segment(tight), std::nullopt);
}

TEST(ExeTables, WithoutStartupCodeEveryLocatorSaysSo) {
    const Bytes good = build_exe(ExeLayout{}).bytes;
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // Works on a fresh copy each time, so a row carries only its own damage.
    auto changed = [&](auto change) {
        Bytes b = good;
        change(b);
        return b;
    };
    // Each row stops the search for the data segment at another step. The 23 bytes end in the
    // middle of the CS field at 0x16. The start-up code is 16 bytes long, so 15 bytes after the
    // entry point at 0x20 are one too few. In the last row header size and CS are both 65535,
    // which puts the entry point at least 131070 * 16 = 2097120 bytes into the file.
    const Case cases[] = {
        {"empty file", {}},
        {"not MZ", changed([](Bytes& b) { b[1] = 'Y'; })},
        {"23 bytes", Bytes(good.begin(), good.begin() + 23)},
        {"entry point 15 bytes before the end", Bytes(good.begin(), good.begin() + 0x20 + 15)},
        {"start-up code with another version test", changed([](Bytes& b) { b[0x20 + 5] = 0x03; })},
        {"entry point far past the end", changed([](Bytes& b) { b[0x16] = b[0x17] = b[8] = b[9] = 0xFF; })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(find_data_segment(c.bytes), std::nullopt);
        for (const auto& locate : locators)
            EXPECT_EQ(locate(c.bytes), "no MZ header with the C start-up code that sets the data segment");
    }
}

TEST(ExeTables, CodeFoundOtherThanTheRequiredNumberOfTimes) {
    struct Case {
        Bytes extra;
        std::size_t locator;
        std::string text;
    };
    const Case cases[] = {
        {testing::map_list_code(0, 1), 0,
         "the code that reads the second chip-set map list was found 2 times (expected once)"},
        {testing::scene_table_code(0x0200), 0,
         "the code that reads the terrain \u2192 battle-scene tables was found 3 times (expected once)"},
        {testing::map_size_code(0x0228), 0,
         "the code that reads the campaign-map sizes was found 2 times (expected once)"},
        {testing::move_code(0, 0), 1,
         "the code that reads the move-type and movement-cost tables was found 2 times (expected once)"},
        {testing::terrain_effect_code(0, 0), 1,
         "the code that reads the terrain effect table was found 2 times (expected once)"},
        {testing::coefficient_code(0x1234), 2,
         "the code that reads the attack and defence coefficient tables was found 3 times (expected once)"},
        {testing::movement_point_code(0), 2,
         "the code that reads the movement points was found 2 times (expected once)"},
        {testing::attack_range_code(0), 2,
         "the code that reads the attack ranges was found 2 times (expected once)"},
        {testing::troops_code(0, 0), 2, "the code that reads the troops was found 2 times (expected once)"},
        {testing::swap_code(0, 0, 1, 0), 3,
         "the code that reads the map-cell drawbridge swap was found 2 times (expected once)"},
        {testing::cell_terrain_code(0), 3,
         "the code that reads the map-cell terrain table was found 2 times (expected once)"},
        {testing::chip_offset_code(0), 3,
         "the code that reads the map-cell chip offsets was found 2 times (expected once)"},
        {testing::fixed_chip_code({}), 3,
         "the code that reads the map-cell fixed chips was found 2 times (expected once)"},
        {testing::strategy_code(0, 0), 4,
         "the code that reads the strategy reach and MP tables was found 2 times (expected once)"},
        {testing::learn_level_code(0), 4,
         "the code that reads the strategy learn levels was found 2 times (expected once)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ExeLayout layout;
        layout.extra_code.push_back(c.extra);
        const Bytes exe = build_exe(layout).bytes;
        // The locators that do not use the repeated code must still succeed, which shows that the
        // snippet matches none of their patterns.
        for (std::size_t i = 0; i < std::size(locators); ++i)
            EXPECT_EQ(locators[i](exe), i == c.locator ? c.text : "ok") << "locator " << i;
    }
}

TEST(ExeTables, PatternSearchStaysInsideTheFile) {
    constexpr auto pattern = code_pattern("8A ?? 87");
    // The wildcard accepts any byte, so the pattern matches at 0 and 3; the 8A at 6 begins a match
    // that the file is too short to finish.
    const Bytes bytes = {0x8A, 0x00, 0x87, 0x8A, 0x01, 0x87, 0x8A, 0x02};
    EXPECT_EQ(find_code_pattern(pattern, bytes, 0, 5), (std::vector<std::size_t>{0, 3}));
    // Both limits are start positions and the last one is included, as the match at 3 shows. A
    // first position behind the last gives an empty list.
    EXPECT_EQ(find_code_pattern(pattern, bytes, 1, 3), (std::vector<std::size_t>{3}));
    // A last position past the end cannot match a pattern that would run off the file.
    EXPECT_EQ(find_code_pattern(pattern, bytes, 0, 100), (std::vector<std::size_t>{0, 3}));
    EXPECT_EQ(find_code_pattern(pattern, bytes, 4, 2), std::vector<std::size_t>{});

    // The file is shorter than the pattern. An unsigned 2 - 3 would wrap to a huge last position,
    // so this has to count as zero matches.
    const Bytes shorter = {0x8A, 0x00};
    EXPECT_EQ(find_unique_pattern(shorter, pattern, "thing"),
              std::unexpected(ExeTableError::code_count("thing", 0)));
    EXPECT_EQ(find_unique_pattern(bytes, pattern, "thing"),
              std::unexpected(ExeTableError::code_count("thing", 2)));
}

TEST(ExeTables, TableBoundsAreCheckedWithoutWrapping) {
    // Ends exactly where the table does: 0x5000 + 0x0100 + 20 = 0x5114. The next buffer is four
    // bytes shorter and must be refused.
    const Bytes whole(0x5114, 0x11);
    const auto found = table_at(whole, 0x5000, 0x0100, 20, "backdrop table");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->size(), 20u);

    const Bytes cut(0x5110, 0x11);
    EXPECT_EQ(outcome(table_at(cut, 0x5000, 0x0100, 20, "backdrop table")),
              "backdrop table: address 0x0100 (0x5100) outside the file");
    // A base near the top of 64 bits must not wrap into the file.
    EXPECT_EQ(outcome(table_at(cut, ~std::uint64_t{0} - 0x0F, 0x0100, 4, "ground table")),
              "ground table: address 0x0100 (0x100000000000000f0) outside the file");
    // Start plus size would wrap to 0xFFFE here, but the start at 0xFFFF is already behind the
    // 0x5110 bytes. In the check before, a 64-bit sum would wrap to 0xF0 and land inside the file,
    // so the message has to show the full sum.
    EXPECT_EQ(outcome(table_at(cut, 0, 0xFFFF, ~std::size_t{0}, "ground table")),
              "ground table: address 0xffff (0xffff) outside the file");
    // A table of no bytes may start exactly at the end of the file.
    EXPECT_EQ(table_at(cut, 0x5110, 0, 0, "empty"), Bytes{});
}

TEST(ExeTables, ChecksOfEachTable) {
    struct Case {
        const char* what;
        std::function<void(ExeLayout&)> change;
        std::size_t locator;
        std::string text;
    };
    // The messages print whole tables with the default values of ExeLayout, so a change of those
    // defaults has to be repeated here. The distance between paired tables has a direction: 0x0200
    // and 0x0214 are 20 apart, but only the backdrops may come first. The terrain effect table is
    // read at two places in the code, and both have to name the same address; 688 and 690 are
    // 0x02B0 and 0x02B2 in decimal.
    const Case cases[] = {
        {"repeated map number",
         [](ExeLayout& l) {
             l.map_list = {3, 3};
         },
         0, "second chip-set map list: [3, 3] is not an ascending list of map numbers"},
        {"descending map numbers",
         [](ExeLayout& l) {
             l.map_list = {9, 12, 5};
         },
         0, "second chip-set map list: [9, 12, 5] is not an ascending list of map numbers"},
        {"no map numbers", [](ExeLayout& l) { l.map_list = {}; }, 0,
         "second chip-set map list: [] is not an ascending list of map numbers"},
        {"scene tables 22 apart",
         [](ExeLayout& l) {
             l.backdrops_at = 0x1000;
             l.grounds_at = 0x1016;
         },
         0, "terrain \u2192 battle-scene tables: tables at 0x1000 and 0x1016 are not 20 entries apart"},
        {"scene tables in reverse order",
         [](ExeLayout& l) {
             l.backdrops_at = 0x0214;
             l.grounds_at = 0x0200;
         },
         0, "terrain \u2192 battle-scene tables: tables at 0x0214 and 0x0200 are not 20 entries apart"},
        {"campaign map without a height", [](ExeLayout& l) { l.map_sizes[1].second = 0; }, 0,
         "campaign-map sizes: [(40, 30), (48, 0), (64, 40), (32, 32), (50, 36)] has an empty size"},
        {"move type 4", [](ExeLayout& l) { l.move_types[18] = 4; }, 1,
         "class move types: [0, 0, 1, 1, 2, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 0, 1, 4] has a move type of 4 "
         "or more"},
        {"terrain effects read at two addresses", [](ExeLayout& l) { l.effects_second_read = 0x02B2; }, 1,
         "terrain effect table: the code reads Some(688) and Some(690)"},
        {"coefficient tables 19 apart", [](ExeLayout& l) { l.defence_at = 0x02E3; }, 2,
         "attack and defence coefficient tables: tables at 0x02d0 and 0x02e3 are not 20 bytes apart"},
        {"attack range 5", [](ExeLayout& l) { l.ranges[3] = 5; }, 2,
         "attack ranges: [1, 1, 2, 5, 4, 0, 255, 1, 2, 2, 3, 1, 1, 255, 4, 1, 2, 0, 1] has a range other "
         "than 0-4 "
         "and 255"},
        {"no swapped chips", [](ExeLayout& l) { l.swap_count = 0; }, 3,
         "map-cell change tables: 0 swapped chips, terrain codes [6, 7, 8, 19]"},
        {"terrain code 20", [](ExeLayout& l) { l.cell_codes[3] = 20; }, 3,
         "map-cell change tables: 3 swapped chips, terrain codes [6, 7, 8, 20]"},
        {"reach code 4", [](ExeLayout& l) { l.reach[0] = 4; }, 4,
         "strategy reach: [4, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, "
         "3, 0, 1, "
         "2, 3, 0, 1, 2, 3] has a reach code above 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExeLayout layout;
        c.change(layout);
        const Bytes exe = build_exe(layout).bytes;
        for (std::size_t i = 0; i < std::size(locators); ++i)
            EXPECT_EQ(locators[i](exe), i == c.locator ? c.text : "ok") << "locator " << i;
    }
}

TEST(ExeTables, AcceptsTheEdgesOfEachCheck) {
    ExeLayout layout;
    // Attack ranges may be 0 to 4 or 255, so filling with 255 and setting single entries to 0 and
    // 4 covers both ends and the special value.
    layout.ranges.fill(255);
    layout.ranges[0] = 0;
    layout.ranges[1] = 4;
    layout.move_types.fill(3);
    layout.reach.fill(3);
    // 255 is the largest swap count that fits in one byte. The second list starts directly behind
    // the first, 255 bytes on.
    layout.swap_from.assign(255, 0x30);
    layout.swap_to.assign(255, 0x31);
    layout.swap_to_at = static_cast<std::uint16_t>(layout.swap_from_at + 255);
    // Everything else moves above the two swap tables.
    layout.cell_codes_at = 0x0600;
    // The tables must not overlap, or a later one would overwrite planted values: the 36 reach
    // codes from 0x0620 end at 0x0644, before the next table at 0x0650.
    layout.chip_offsets_at = 0x0610;
    layout.reach_at = 0x0620;
    layout.mp_at = 0x0650;
    layout.learn_at = 0x0680;
    layout.cell_codes = {0, 0, 0, 19};
    // The smallest and largest 16-bit map numbers, which are still in ascending order.
    layout.map_list = {0, 65535};
    layout.map_list_at = 0x0100;
    // Scene tables whose distance of 20 wraps around the 64 KiB segment.
    layout.backdrops_at = 0xFFF0;
    // 0xFFF0 + 20 = 0x10004, which is 0x0004 in 16 bits, so the distance has to be taken modulo 64
    // KiB.
    layout.grounds_at = 0x0004;
    const BuiltExe exe = build_exe(layout);
    EXPECT_EQ(find_terrain_scene_tables(exe.bytes), layout.terrain_tables(exe.data_segment));
    EXPECT_EQ(find_move_tables(exe.bytes), layout.move_tables());
    EXPECT_EQ(find_combat_tables(exe.bytes), layout.combat_tables());
    EXPECT_EQ(find_map_cell_tables(exe.bytes), layout.map_cell_tables());
    EXPECT_EQ(find_strategy_tables(exe.bytes), layout.strategy_tables());
}

TEST(ExeTables, ATablePastTheEndNamesItsAddress) {
    const ExeLayout layout;
    BuiltExe exe = build_exe(layout);
    // The learn levels are the last table of the file.
    exe.bytes.pop_back();
    // The message gives both the address within the data segment and the offset in the file.
    // 0x0420 is the default place of the learn levels.
    EXPECT_EQ(outcome(find_strategy_tables(exe.bytes)),
              fmt::format("strategy learn levels: address 0x0420 ({:#x}) outside the file",
                          exe.data_segment + 0x420));
    // The movement tables lie before the cut, so one table that is out of reach does not spoil the
    // other locators.
    EXPECT_EQ(outcome(find_move_tables(exe.bytes)), "ok");

    exe = build_exe(layout);
    // Leaves 19 of the 20 bytes of the ground table.
    exe.bytes.resize(exe.data_segment + layout.grounds_at + 19);
    EXPECT_EQ(outcome(find_terrain_scene_tables(exe.bytes)),
              fmt::format("ground table: address 0x0214 ({:#x}) outside the file", exe.data_segment + 0x214));
}

TEST(ExeTables, TerrainNamesAreOptional) {
    struct Case {
        const char* what;
        std::function<void(ExeLayout&)> change;
    };
    // Names are taken only as a complete, unbroken run: each has to start directly behind the
    // terminator of the one before. When that fails, the locator still succeeds and only leaves
    // the names out.
    const Case cases[] = {
        {"no name table", [](ExeLayout& l) { l.terrain_names.clear(); }},
        {"an empty name", [](ExeLayout& l) { l.terrain_names[7].clear(); }},
        {"a gap between two names",
         [](ExeLayout& l) {
             // The third address points one byte into the third name.
             const std::uint16_t third = static_cast<std::uint16_t>(l.names_at() + l.terrain_names[0].size() +
                                                                    1 + l.terrain_names[1].size() + 1 + 1);
             // Overwrites the third two-byte address, at offset 2 * 2 = 4 of the name table, with
             // the low byte first.
             l.extra_data.push_back(
                 {static_cast<std::uint16_t>(l.name_table_at() + 4),
                  {static_cast<std::uint8_t>(third), static_cast<std::uint8_t>(third >> 8)}});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExeLayout layout;
        c.change(layout);
        const BuiltExe exe = build_exe(layout);
        auto expected = layout.terrain_tables(exe.data_segment);
        // The layout may still hold names, as in the last two rows, so they are taken out of the
        // expected value by hand.
        expected.terrain_names.reset();
        EXPECT_EQ(find_terrain_scene_tables(exe.bytes), expected);
    }
}

TEST(ExeTables, EveryTruncationGivesAResult) {
    const Bytes exe = build_exe(ExeLayout{}).bytes;
    for (std::size_t size = 0; size <= exe.size(); ++size) {
        // A view of the first `size` bytes, so no copy is made for each length.
        const ByteView cut(exe.data(), size);
        for (const auto& locate : locators) {
            const std::string text = locate(cut);
            ASSERT_FALSE(text.empty()) << size;
            // Only the whole file has to satisfy all locators. A shorter cut may still give ok
            // when the tables of a locator lie before it, so for those sizes the test asks only
            // for some result.
            if (size == exe.size()) {
                EXPECT_EQ(text, "ok");
            }
        }
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::exe
