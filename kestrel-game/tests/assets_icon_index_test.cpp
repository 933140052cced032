/*
 * Feeds small TOML texts to the icon index reader and compares the outcome. One table lists texts
 * that must give an exact index, the other texts that must be refused with a fitting message.
 * Together they mark the borders of the format, such as which parts may be left out and how large
 * a number may be.
 */
#include "kestrel/game/assets/icon_index.hpp"

#include <gtest/gtest.h>

namespace kestrel::game::assets {
namespace {
namespace KESTREL_UNITY_ID {

using Cell = std::array<std::uint32_t, 2>;

TEST(IconIndex, ReadsTheCellsByName) {
    struct Case {
        const char* name;
        const char* text;
        IconIndex expected;
    };
    // An expected index is written as cell size, then icons. A text without `tile_size` gives 16,
    // and 4294967295 is the largest value a 32-bit cell can hold.
    const std::vector<Case> cases = {
        {"the default cell size", "[icons]\ngold = [1, 2]\n", {16, {{"gold", Cell{1, 2}}}}},
        {"a cell size of 0", "tile_size = 0\n[icons]\n", {0, {}}},
        {"extra elements are ignored", "[icons]\nlord = [2, 5, 9]\n", {16, {{"lord", Cell{2, 5}}}}},
        {"dotted keys",
         "tile_size = 24\nicons.gold = [0, 0]\nicons.lord = [4294967295, 3]\n",
         {24, {{"gold", Cell{0, 0}}, {"lord", Cell{4294967295u, 3}}}}},
        {"an inline table", "icons = { a = [1, 1] }\n", {16, {{"a", Cell{1, 1}}}}},
        {"other keys are skipped", "version = 3\n[meta]\nauthor = 'x'\n[icons]\n", {16, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = IconIndex::from_toml_str(c.text);
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(*read, c.expected);
    }
}

TEST(IconIndex, AnyFaultFailsTheWholeFile) {
    struct Case {
        const char* name;
        const char* text;
        const char* mentions;  // a part of the reader's message
    };
    // 4294967296 is one past the 32-bit range. Too few elements are an error, although a surplus
    // one is ignored in the test above.
    const std::vector<Case> cases = {
        {"a negative cell size", "tile_size = -16\n[icons]\n", "tile_size = -16"},
        {"a float cell size", "tile_size = 16.0\n[icons]\n", "tile_size = 16.0"},
        {"a cell size past 32 bits", "tile_size = 4294967296\n[icons]\n", "4294967296"},
        {"one element", "[icons]\ngold = [2]\n", "invalid length 1, expected an array of length 2"},
        {"no element", "[icons]\ngold = []\n", "invalid length 0, expected an array of length 2"},
        {"a text cell", "[icons]\ngold = 'a'\n", "gold = 'a'"},
        {"icons not a table", "icons = 3\n", "expected a map"},
        {"no icons", "tile_size = 16\n", "missing field `icons`"},
        {"a key twice", "[icons]\ngold = [1, 1]\ngold = [2, 2]\n", "gold = [2, 2]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = IconIndex::from_toml_str(c.text);
        // Must stop the test here, since the next line reads the error, which exists only after a
        // failure.
        ASSERT_FALSE(read);
        // Looks for a part of the message, so the text around it may change.
        EXPECT_NE(read.error().find(c.mentions), std::string::npos) << read.error();
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game::assets
