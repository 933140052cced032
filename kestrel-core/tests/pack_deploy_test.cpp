/*
 * Checks reading of UnitSpawn and DeployDef from small TOML documents that hold one value under
 * the key v. Both records are tried as a table with named keys and as an array filled by position.
 * Successful reads are compared with records built in C++, and failures with an exact position and
 * message. Nothing is written back here; closing checks pin the field order that the array form
 * depends on.
 */
#include "kestrel/pack/deploy.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "read_cases.hpp"

namespace kestrel::pack {
namespace {
namespace KESTREL_UNITY_ID {

using namespace kestrel::read::testing;
using variant::AiMode;
using variant::Side;

// Reads a document and returns what its v key holds, so the tests below can call unit() on text
// directly.
constexpr auto unit = read_v<UnitSpawn>;

TEST(UnitSpawn, SideAndPosAloneTakeTheDefaults) {
    // side and pos are the two required keys. The rest stays as UnitSpawn initialises it, which is
    // what the reader must leave for absent keys.
    UnitSpawn expected;
    expected.side = Side::Enemy;
    expected.pos = {3, 4};
    EXPECT_EQ(unit(R"(v = { side = "enemy", pos = [3, 4] })"), expected);
    // Elements past the second of a position are not looked at.
    EXPECT_EQ(unit(R"(v = { side = "enemy", pos = [3, 4, 9], note = { deep = { x = [1] } } })"), expected);
    // Text would be refused as a coordinate, so this passes just because the third element is
    // never converted.
    EXPECT_EQ(unit(R"(v = { side = "enemy", pos = [3, 4, "x"] })"), expected);
}

TEST(UnitSpawn, EveryKey) {
    // Several values sit on an edge: level 0 must count as given, and 2147483647 is the largest
    // i32. stats has four numbers of which three are kept, and equip holds a key that Equipment
    // does not know.
    auto u = unit(R"([v]
side = "ally"
officer = "hero"
name = "Hero"
class = "lord"
level = 0
stats = [1, 2, 3, 4]
pos = [-1, 2147483647]
ai = "march"
ai_target = "chief"
ai_pos = [5, 6]
commander = true
tag = "h"
group = "wave"
equip = { weapon = "sword", extra = 1 }
drop = "herb"
)");
    // The values are listed in member order, the same order as the array form, so a reordered
    // struct needs this list changed too.
    UnitSpawn expected{Side::Ally,
                       "hero",
                       "Hero",
                       "lord",
                       0u,
                       std::array<std::int32_t, 3>{1, 2, 3},
                       {-1, 2147483647},
                       AiMode::March,
                       "chief",
                       map::Pos{5, 6},
                       true,
                       "h",
                       "wave",
                       Equipment{"sword", std::nullopt, std::nullopt},
                       "herb"};
    EXPECT_EQ(u, expected);
}

TEST(UnitSpawn, EnumerationForms) {
    // An enumeration may be plain text or a table with the name as its single key. The value under
    // that key carries nothing and must be an empty table or empty array; { enemy = 1 } is an
    // error.
    EXPECT_EQ(unit(R"(v = { side = { enemy = {} }, pos = [0, 0] })").side, Side::Enemy);
    EXPECT_EQ(unit(R"(v = { side = { enemy = [] }, pos = [0, 0] })").side, Side::Enemy);
    EXPECT_EQ(unit(R"(v = { side = "player", pos = [0, 0], ai = { guard = {} } })").ai, AiMode::Guard);
}

TEST(UnitSpawn, ArrayForm) {
    // pos is the seventh field and the last required one, so seven elements are the shortest array
    // that can be read.
    UnitSpawn expected;
    expected.side = Side::Enemy;
    expected.officer = "o";
    expected.name = "n";
    expected.class_ = "c";
    expected.level = 5;
    expected.stats = {{1, 2, 3}};
    expected.pos = {4, 5};
    EXPECT_EQ(unit(R"(v = ["enemy", "o", "n", "c", 5, [1, 2, 3], [4, 5]])"), expected);
    // Elements after the fifteenth are ignored.
    auto u = unit(R"(v = ["enemy", "o", "n", "c", 5, [1, 2, 3], [4, 5], "hold", "t", [1, 1], true, "tag",
                           "g", {}, "drop", "extra", 99])");
    // "drop" is the fifteenth element, so finding it here shows that no earlier element was
    // skipped or counted twice. The empty table in position fourteen gives an Equipment with
    // nothing set.
    EXPECT_EQ(u.drop, "drop");
    EXPECT_EQ(u.equip, Equipment{});
    EXPECT_EQ(u.ai, AiMode::Hold);
}

TEST(UnitSpawn, Errors) {
    constexpr std::string_view kSides = "expected one of `player`, `ally`, `enemy`";
    // A missing key or a short outer array is reported at column 5, where the value of v starts. A
    // fault further in is reported at its own start: the 2147483648 in pos is at column 33, but a
    // pos with too few elements is reported at its bracket, column 29. For ["enemy"] the length is
    // given as 6 because, counting from 0, fields 1 to 5 are optional and pos at 6 is the first
    // one missed. Enumeration names are case-sensitive.
    const std::vector<ErrorCase> cases{
        {"neither side nor pos", "v = { tag = \"x\" }", "TOML parse error at line 1, column 5",
         "missing field `side`"},
        {"no pos", R"(v = { side = "enemy" })", "TOML parse error at line 1, column 5",
         "missing field `pos`"},
        {"pos of one", R"(v = { side = "enemy", pos = [3] })", "TOML parse error at line 1, column 29",
         "invalid length 1, expected an array of length 2"},
        {"pos as table", R"(v = { side = "enemy", pos = { x = 3, y = 4 } })",
         "TOML parse error at line 1, column 29", "invalid type: map, expected an array of length 2"},
        {"pos out of range", R"(v = { side = "enemy", pos = [0, 2147483648] })",
         "TOML parse error at line 1, column 33", "invalid value: integer `2147483648`, expected i32"},
        {"stats of two", R"(v = { side = "enemy", pos = [0, 0], stats = [1, 2] })",
         "TOML parse error at line 1, column 45", "invalid length 2, expected an array of length 3"},
        {"level -1", R"(v = { side = "enemy", pos = [0, 0], level = -1 })",
         "TOML parse error at line 1, column 45", "invalid value: integer `-1`, expected u32"},
        {"level 2^32", R"(v = { side = "enemy", pos = [0, 0], level = 4294967296 })",
         "TOML parse error at line 1, column 45", "invalid value: integer `4294967296`, expected u32"},
        {"side in capitals", R"(v = { side = "Player", pos = [0, 0] })",
         "TOML parse error at line 1, column 14", "unknown variant `Player`, " + std::string(kSides)},
        {"ai in capitals", R"(v = { side = "enemy", pos = [0, 0], ai = "Aggressive" })",
         "TOML parse error at line 1, column 42",
         "unknown variant `Aggressive`, expected one of `aggressive`, `defensive`, `hold`, `guard`, "
         "`target`, "
         "`advance`, `flee`, `march`"},
        {"side table with a value", R"(v = { side = { enemy = 1 }, pos = [0, 0] })",
         "TOML parse error at line 1, column 24", "expected table, found integer"},
        {"side empty table", R"(v = { side = {}, pos = [0, 0] })", "TOML parse error at line 1, column 14",
         "wanted exactly 1 element, found 0 elements"},
        {"side integer", R"(v = { side = 2, pos = [0, 0] })", "TOML parse error at line 1, column 14",
         "wanted string or table"},
        {"commander text", R"(v = { side = "enemy", pos = [0, 0], commander = "yes" })",
         "TOML parse error at line 1, column 49", R"(invalid type: string "yes", expected a boolean)"},
        {"equip as text", R"(v = { side = "enemy", pos = [0, 0], equip = "axe" })",
         "TOML parse error at line 1, column 45", R"(invalid type: string "axe", expected struct Equipment)"},
        {"array of the side alone", R"(v = ["enemy"])", "TOML parse error at line 1, column 5",
         "invalid length 6, expected struct UnitSpawn with 15 elements"},
        {"empty array", "v = []", "TOML parse error at line 1, column 5",
         "invalid length 0, expected struct UnitSpawn with 15 elements"},
        {"text", R"(v = "enemy")", "TOML parse error at line 1, column 5",
         R"(invalid type: string "enemy", expected struct UnitSpawn)"},
    };
    for (const auto& c : cases)
        expect_error<Box<UnitSpawn>>(c);
}

TEST(DeployDef, ReadsListsAsWritten) {
    // Repeated and empty names are kept as written, and max = 0 is accepted although two slots are
    // listed. The slot [3, 4, 5] keeps its first two numbers, and the unknown key x is skipped.
    auto d =
        expect_read<Box<DeployDef>>(
            R"(v = { max = 0, required = ["a", "a"], forbidden = [""], slots = [[1, 2], [3, 4, 5]], x = {} })")
            .v;
    EXPECT_EQ(d, (DeployDef{0, {"a", "a"}, {""}, {{1, 2}, {3, 4}}}));
    // 4294967295 is the largest u32. An empty slots list is enough, while required and forbidden
    // may be left out and read as empty.
    EXPECT_EQ(expect_read<Box<DeployDef>>("v = { max = 4294967295, slots = [] }").v,
              (DeployDef{4294967295u, {}, {}, {}}));
    // By position these are max, required, forbidden and slots; the fifth element is ignored.
    EXPECT_EQ(expect_read<Box<DeployDef>>(R"(v = [2, [], ["b"], [[0, 0]], "ignored"])").v,
              (DeployDef{2, {}, {"b"}, {{0, 0}}}));
}

TEST(DeployDef, Errors) {
    // Just max and slots are required, and max is named when both are missing. The array [4, [],
    // []] stops before slots, which is field 3 counting from 0, so the error says length 3.
    const std::vector<ErrorCase> cases{
        {"no slots", "v = { max = 1 }", "TOML parse error at line 1, column 5", "missing field `slots`"},
        {"no max nor slots", "v = { required = [] }", "TOML parse error at line 1, column 5",
         "missing field `max`"},
        {"max 2^32", "v = { max = 4294967296, slots = [] }", "TOML parse error at line 1, column 13",
         "invalid value: integer `4294967296`, expected u32"},
        {"short slot", "v = { max = 1, slots = [[0, 0], [1]] }", "TOML parse error at line 1, column 33",
         "invalid length 1, expected an array of length 2"},
        {"array without slots", "v = [4, [], []]", "TOML parse error at line 1, column 5",
         "invalid length 3, expected struct DeployDef with 4 elements"},
        {"text", R"(v = "four")", "TOML parse error at line 1, column 5",
         R"(invalid type: string "four", expected struct DeployDef)"},
    };
    for (const auto& c : cases)
        expect_error<Box<DeployDef>>(c);
}

// The order of the array form, as the file format gives it.
TEST(DeployDef, FieldOrderOfTheArrayForm) {
    // In array form nothing but position identifies a field, so these lists must change together
    // with the files that use it. Moving a required field such as pos would also change the
    // shortest readable array.
    read::testing::expect_orders({
        {"DeployDef", read::testing::record_keys<DeployDef>(), {"max", "required", "forbidden", "slots"}},
        {"UnitSpawn",
         read::testing::record_keys<UnitSpawn>(),
         {"side", "officer", "name", "class", "level", "stats", "pos", "ai", "ai_target", "ai_pos",
          "commander", "tag", "group", "equip", "drop"}},
    });
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::pack
