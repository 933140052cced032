#include "kestrel/pack/game_rules.hpp"

#include <gtest/gtest.h>

#include <string>

#include "kestrel/pack/decode.hpp"
#include "pack_file_cases.hpp"
#include "read_cases.hpp"

namespace kestrel::pack {
namespace {
namespace KESTREL_UNITY_ID {

// Thirteen root keys, one per line, none of them a table, so that `extra` can still add root keys
// after them. Adding or removing a line here shifts the line numbers expected in `Errors`.
// `weather` is not among them, so the documents below that must read bring their own.
constexpr std::string_view kRequired = R"(level_cap = 30
exp_per_level = 100
gold_cap = 9223372036854775807
mp_cap = 200
morale_start = 80
morale_loss_pct = 50
confuse_morale = 20
exp_attack = [[-5, 4], [0, 8], [5, 12]]
exp_kill = [[0, 30, 99]]
exp_commander = 20
exp_support = 6
counter_divisor = 120
counter_damage_pct = 50
)";

// The required keys (but `drop`), then `extra`.
std::string with(std::string_view extra, std::string_view drop = {}) {
    std::string out;
    std::string_view rest = kRequired;
    while (!rest.empty()) {
        // The newline is kept as part of the line. The loop relies on `kRequired` ending in one:
        // without it `find` gives npos, npos + 1 wraps to 0, and `rest` would never shrink.
        auto line = rest.substr(0, rest.find('\n') + 1);
        rest.remove_prefix(line.size());
        // Matching up to " =" compares the whole key: `exp_attack` drops that one line, while
        // `exp` would drop nothing.
        if (drop.empty() || !line.starts_with(std::string(drop) + " =")) out += line;
    }
    // Root keys in `extra` must come before its first table header, or TOML would read them as
    // keys of that table.
    return out + std::string(extra);
}

// The two ends of a rendered error: the position line and the message line, without the source
// excerpt that stands between them.
struct Lines {
    std::string first;
    std::string last;
};

Lines error_lines(std::string_view text) {
    auto r = GameRules::from_toml_str("rules/game.toml", text);
    // A document that reads gives a marker no case expects, so the comparison fails under the
    // case's name and the absent error is not touched.
    if (r) return {"(read)", "(read)"};
    EXPECT_EQ(r.error().path, "rules/game.toml");
    const std::string& m = r.error().message;
    // With a message of one line, `rfind` gives npos and npos + 1 is 0, so both parts are then the
    // whole message.
    return {m.substr(0, m.find('\n')), m.substr(m.rfind('\n') + 1)};
}

TEST(GameRules, ReadsAFullFile) {
    // `version` is not a key of the record and is skipped. It stands ahead of `[weather]` so that
    // it stays a root key.
    auto r = GameRules::from_toml_str("game.toml", with(R"(
version = 3
[weather]
clear = 60
cloudy = 30
rain = 10
[affinity.cavalry]
infantry = 150
archer = 80
[affinity.archer]
cavalry = 120
)"));
    ASSERT_TRUE(r) << r.error().message;
    const GameRules& g = *r;
    EXPECT_EQ(g.level_cap, 30u);
    EXPECT_EQ(g.gold_cap, INT64_MAX);
    EXPECT_EQ(g.exp_attack, (std::vector<ExpPair>{{-5, 4}, {0, 8}, {5, 12}}));
    EXPECT_EQ(g.exp_kill, (std::vector<ExpPair>{{0, 30}}));  // the third value is ignored
    EXPECT_EQ(g.weather, (WeatherChances{60, 30, 10}));
    EXPECT_EQ(g.affinity.at("cavalry").at("infantry"), 150);
    // The document names cavalry first, but the map iterates in key order, which is also the order
    // the writer follows.
    EXPECT_EQ(g.affinity.begin()->first, "archer");
    // The document has no `strategy_formulas`, so this is the default.
    EXPECT_EQ(g.strategy_formulas, StrategyFormulas::Engine);
}

TEST(GameRules, DefaultsAndArrayFormOfWeather) {
    // The array form fills clear, cloudy and rain by position, and the fourth value, 99, is
    // ignored.
    auto r = GameRules::from_toml_str("game.toml",
                                      with("weather = [60, 30, 10, 99]\nstrategy_formulas = \"original\"\n"));
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_TRUE(r->affinity.empty());
    EXPECT_EQ(r->weather, (WeatherChances{60, 30, 10}));
    EXPECT_EQ(r->strategy_formulas, StrategyFormulas::Original);

    // The fixed `exp_attack` line has to be dropped before the empty one is added, otherwise the
    // document fails with a duplicate key.
    auto empty_lists =
        GameRules::from_toml_str("game.toml", with("weather = [1, 2, 3]\nexp_attack = []\n", "exp_attack"));
    ASSERT_TRUE(empty_lists) << empty_lists.error().message;
    EXPECT_TRUE(empty_lists->exp_attack.empty());

    // An enum value may also be a table whose single key is the variant's name.
    EXPECT_EQ(GameRules::from_toml_str("game.toml",
                                       with("weather = [1, 2, 3]\nstrategy_formulas = { original = {} }\n"))
                  ->strategy_formulas,
              StrategyFormulas::Original);
}

TEST(GameRules, EmptyFile) {
    auto r = GameRules::from_toml_str("game.toml", "");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().path, "game.toml");
    // The whole rendering is pinned here: position, gutter, the empty source line, caret and
    // message. Of the many absent fields, the first in field order is named.
    EXPECT_EQ(r.error().message,
              "TOML parse error at line 1, column 1\n  |\n1 | \n  | ^\nmissing field `level_cap`");
}

TEST(GameRules, Errors) {
    struct Case {
        const char* name;
        std::string toml;
        const char* first;
        const char* message;
    };
    // A bad value is reported as soon as it is met, before absent fields are looked for; that is
    // why `level_cap = -1` alone gives the value error, and `weather = 5` wins over a missing
    // `level_cap`. Columns count from 1 and point at the value: `strategy_formulas = ` takes 20
    // characters, so its value is at column 21. Dropping `level_cap` moves the added line from 14
    // to 13.
    const Case cases[] = {
        {"Original with a capital", with("weather = [1, 2, 3]\nstrategy_formulas = \"Original\"\n"),
         "TOML parse error at line 15, column 21",
         "unknown variant `Original`, expected `engine` or `original`"},
        {"formulas neither text nor table", with("weather = [1, 2, 3]\nstrategy_formulas = 1\n"),
         "TOML parse error at line 15, column 21", "wanted string or table"},
        {"weather table lacks rain", with("[weather]\nclear = 1\ncloudy = 2\n"),
         "TOML parse error at line 14, column 1", "missing field `rain`"},
        {"weather array too short", with("weather = [60, 30]\n"), "TOML parse error at line 14, column 11",
         "invalid length 2, expected struct WeatherChances with 3 elements"},
        {"weather integer, level_cap missing", with("weather = 5\n", "level_cap"),
         "TOML parse error at line 13, column 11",
         "invalid type: integer `5`, expected struct WeatherChances"},
        {"level_cap -1", "level_cap = -1\n", "TOML parse error at line 1, column 13",
         "invalid value: integer `-1`, expected u32"},
        {"gold_cap beyond i64", "gold_cap = 9223372036854775808\n", "TOML parse error at line 1, column 12",
         "invalid value: integer `9223372036854775808`, expected i64"},
        {"short exp pair", "exp_kill = [[0, 30], [5]]\n", "TOML parse error at line 1, column 22",
         "invalid length 1, expected an array of length 2"},
        {"exp list not an array", "exp_kill = 5\n", "TOML parse error at line 1, column 12",
         "invalid type: integer `5`, expected a sequence"},
        {"affinity outer value not a table", "affinity = { cavalry = 5 }\n",
         "TOML parse error at line 1, column 24", "invalid type: integer `5`, expected a map"},
        {"affinity inner value not i32", "[affinity.cavalry]\ninfantry = 1.5\n",
         "TOML parse error at line 2, column 12", "invalid type: floating point `1.5`, expected i32"},
        {"required fields tested in order", "weather = [1, 2, 3]\nlevel_cap = 1\n",
         "TOML parse error at line 1, column 1", "missing field `exp_per_level`"},
        {"duplicate key", "level_cap = 1\nlevel_cap = 2\n", "TOML parse error at line 2, column 1",
         "duplicate key"},
    };
    for (const auto& c : cases) {
        auto lines = error_lines(c.toml);
        EXPECT_EQ(lines.first, c.first) << c.name;
        EXPECT_EQ(lines.last, c.message) << c.name;
    }
}

TEST(GameRules, ErrorKeyPath) {
    auto r = read::parse_as<GameRules>("level_cap = -1\n");
    ASSERT_FALSE(r);
    // This `path` holds the keys leading to the bad value, outermost first, unlike the file path
    // in the errors of `from_toml_str`.
    EXPECT_EQ(r.error().path, (std::vector<std::string>{"level_cap"}));
    auto inner = read::parse_as<GameRules>("[affinity.cavalry]\ninfantry = 'x'\n");
    ASSERT_FALSE(inner);
    EXPECT_EQ(inner.error().path, (std::vector<std::string>{"affinity", "cavalry", "infantry"}));
}

TEST(GameRules, MessageNeverEndsWithWhiteSpace) {
    // The spaces and blank line after the bad value must not leak into the end of the message.
    auto r = GameRules::from_toml_str("game.toml", "level_cap = 'x'   \n\n");
    ASSERT_FALSE(r);
    EXPECT_FALSE(r.error().message.ends_with('\n'));
    EXPECT_TRUE(r.error().message.ends_with("expected u32"));
}

// Values chosen to strain the writer: the largest u32, the smallest i64, negatives, zeros that
// must still be written, and affinity keys given out of order, one with an empty table and a name
// outside ASCII.
GameRules full_rules() {
    GameRules g;
    g.level_cap = 4294967295u;
    g.exp_per_level = 100;
    g.gold_cap = INT64_MIN;
    g.mp_cap = 200;
    g.morale_start = -80;
    g.morale_loss_pct = 0;
    g.confuse_morale = 20;
    g.exp_attack = {{-5, 4}, {0, 8}, {5, 12}};
    g.exp_kill = {{0, 30}};
    g.exp_commander = 20;
    g.exp_support = 0;
    g.affinity = {
        {"cavalry", {{"infantry", 150}, {"archer", -80}}}, {"기병", {}}, {"archer", {{"cavalry", 120}}}};
    g.counter_divisor = 120;
    g.counter_damage_pct = 50;
    g.weather = {60, 30, 10};
    g.strategy_formulas = StrategyFormulas::Original;
    return g;
}

TEST(GameRules, WritesTheRulesDocument) {
    // `affinity` comes before `counter_divisor` in field order but is written after the plain
    // keys, since a key below a table header would belong to that table. The Korean key needs
    // quotes because bare TOML keys are ASCII only, and its empty table is kept as a header alone.
    EXPECT_EQ(testing::expect_round_trip(full_rules()), R"(level_cap = 4294967295
exp_per_level = 100
gold_cap = -9223372036854775808
mp_cap = 200
morale_start = -80
morale_loss_pct = 0
confuse_morale = 20
exp_attack = [[-5, 4], [0, 8], [5, 12]]
exp_kill = [[0, 30]]
exp_commander = 20
exp_support = 0
counter_divisor = 120
counter_damage_pct = 50
strategy_formulas = "original"

[affinity.archer]
cavalry = 120

[affinity.cavalry]
archer = -80
infantry = 150

[affinity."기병"]

[weather]
clear = 60
cloudy = 30
rain = 10
)");
}

TEST(GameRules, EmptyListsAndAnEmptyAffinityAreWrittenToo) {
    GameRules g = full_rules();
    g.exp_attack.clear();
    g.exp_kill.clear();
    g.affinity.clear();
    g.strategy_formulas = StrategyFormulas::Engine;
    const std::string text = testing::expect_round_trip(g);
    // The newlines around the searched text make it match whole adjacent lines. The second search
    // shows that an empty affinity gets a header of its own and that a default enum value is still
    // written.
    EXPECT_NE(text.find("\nexp_attack = []\nexp_kill = []\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nstrategy_formulas = \"engine\"\n\n[affinity]\n\n[weather]\n"), std::string::npos)
        << text;
}

// The order of the array form, as the file format gives it.
TEST(GameRules, FieldOrderOfTheArrayForm) {
    // Array values are matched by position, so moving a field changes what existing array
    // documents mean. `affinity` is twelfth here although it is written near the end.
    read::testing::expect_orders({
        {"GameRules",
         read::testing::record_keys<GameRules>(),
         {"level_cap", "exp_per_level", "gold_cap", "mp_cap", "morale_start", "morale_loss_pct",
          "confuse_morale", "exp_attack", "exp_kill", "exp_commander", "exp_support", "affinity",
          "counter_divisor", "counter_damage_pct", "weather", "strategy_formulas"}},
        {"WeatherChances", read::testing::record_keys<WeatherChances>(), {"clear", "cloudy", "rain"}},
    });
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::pack
