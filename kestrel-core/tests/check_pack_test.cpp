#include "kestrel/check/pack.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <functional>
#include <string>

#include "check_fixture.hpp"

namespace kestrel::check {
namespace {

using namespace kestrel::check::testing;

TEST(CheckPack, CleanPackHasNoFindings) {
    auto pack = clean_pack();
    EXPECT_EQ(check_pack(pack), Findings{});
}

TEST(CheckPack, RunsAgainWithTheSameResult) {
    auto pack = clean_pack();
    pack.rules.level_cap = 0;
    pack.terrain.clear();
    auto first = check_pack(pack);
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(check_pack(pack), first);
}

struct Case {
    std::string name;
    std::function<void(load::LoadedPack&)> change;
    Findings expected;
};

void run_cases(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto pack = clean_pack();
        c.change(pack);
        EXPECT_EQ(check_pack(pack), c.expected);
    }
}

constexpr std::string_view kRules = "rules/game.toml";

Diagnostic rules_error(std::string message) {
    return error(std::string(kRules), std::move(message));
}

Diagnostic rules_warning(std::string message) {
    return warning(std::string(kRules), std::move(message));
}

TEST(CheckPack, GameRules) {
    using R = pack::GameRules;
    auto rules = [](std::function<void(R&)> f) { return [f](load::LoadedPack& p) { f(p.rules); }; };
    run_cases({
        {"exp_per_level, gold_cap, mp_cap in order",
         rules([](R& r) {
             r.mp_cap = -1;
             r.gold_cap = -1;
             r.exp_per_level = 0;
         }),
         {rules_error("exp_per_level must be at least 1"), rules_error("gold_cap must not be negative"),
          rules_error("mp_cap must not be negative"),
          warning("campaign", "starting_gold is outside 0..=gold_cap and will be clamped")}},
        {"morale bounds",
         rules([](R& r) {
             r.morale_start = 101;
             r.morale_loss_pct = -1;
             r.confuse_morale = -1;
         }),
         {rules_error("morale_start must be within 0..=100"),
          rules_error("morale_loss_pct must not be negative"),
          rules_error("confuse_morale must be within 0..=100")}},
        {"morale at the bounds passes",
         rules([](R& r) {
             r.morale_start = 100;
             r.confuse_morale = 0;
         }),
         {}},
        {"counters",
         rules([](R& r) {
             r.counter_divisor = 0;
             r.counter_damage_pct = -5;
         }),
         {rules_error("counter_divisor must be positive"),
          rules_error("counter_damage_pct must not be negative")}},
        {"empty EXP tables",
         rules([](R& r) {
             r.exp_attack.clear();
             r.exp_kill.clear();
         }),
         {rules_warning("exp_attack is empty, so it never awards EXP"),
          rules_warning("exp_kill is empty, so it never awards EXP")}},
        {"unsorted once, negative once",
         rules([](R& r) {
             r.exp_attack = {{0, -1}, {0, 2}, {-3, -4}};
         }),
         {rules_error("exp_attack must be sorted by strictly increasing level difference"),
          rules_error("exp_attack contains a negative EXP value")}},
        {"one pair is never unsorted",
         rules([](R& r) {
             r.exp_kill = {{9, 1}};
         }),
         {}},
        {"weather that sums to 100 with a negative chance",
         rules([](R& r) {
             r.weather = {60, 60, -20};
         }),
         {rules_error("weather chances must be non-negative and sum to 100 (they sum to 100)")}},
        {"weather 50/50/0 passes",
         rules([](R& r) {
             r.weather = {50, 50, 0};
         }),
         {}},
        {"weather sum wraps in 32 bits",
         rules([](R& r) {
             r.weather = {2147483647, 1, 0};
         }),
         {rules_error("weather chances must be non-negative and sum to 100 (they sum to -2147483648)")}},
        {"affinity: unknown outer family, then its value; unknown inner family, then its value",
         rules([](R& r) {
             r.affinity = {{"ghost", {{"foot", 0}}}, {"horse", {{"wisp", 0}}}};
         }),
         {rules_warning("affinity names unknown class family `ghost`"),
          rules_error("affinity ghost -> foot must be a positive percentage"),
          rules_warning("affinity names unknown class family `wisp`"),
          rules_error("affinity horse -> wisp must be a positive percentage")}},
    });
}

// level_cap 0 also empties every 1..=level_cap range of the later sections.
TEST(CheckPack, LevelCapZeroReachesTheLaterSections) {
    auto pack = clean_pack();
    pack.rules.level_cap = 0;
    auto found = check_pack(pack);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.front(), rules_error("level_cap must be at least 1"));
    auto has = [&](const Diagnostic& d) { return std::ranges::find(found, d) != found.end(); };
    EXPECT_TRUE(has(warning("class infantry", "learns `scorch` at level 1, outside 1..=0")));
    EXPECT_TRUE(has(warning("class infantry", "promotion level 10 is above level_cap 0")));
    EXPECT_TRUE(has(error("officer hero", "level 5 is outside 1..=0")));
}

pack::TerrainDef& terrain(load::LoadedPack& p, std::string_view id) {
    return *std::ranges::find(p.terrain, id, &pack::TerrainDef::id);
}

TEST(CheckPack, Terrain) {
    run_cases({
        {"glyphs that cannot be seen; a plain blank is written as it is",
         [](load::LoadedPack& p) {
             for (char32_t glyph : {U'\t', U'\u3000', U'\u0085', U'\u007f', U' '}) {
                 auto t = terrain(p, "water");
                 t.id = fmt::format("t{:x}", static_cast<std::uint32_t>(glyph));
                 t.glyph = glyph;
                 p.terrain.push_back(t);
             }
         },
         {error("terrain t9", "glyph '\\t' must be a visible character"),
          error("terrain t3000", "glyph '\\u{3000}' must be a visible character"),
          error("terrain t85", "glyph '\\u{85}' must be a visible character"),
          error("terrain t7f", "glyph '\\u{7f}' must be a visible character"),
          error("terrain t20", "glyph ' ' must be a visible character")}},
        {"percentages",
         [](load::LoadedPack& p) {
             auto& t = terrain(p, "water");
             t.defense = -1;
             t.heal_hp = 101;
             t.heal_morale = 200;
         },
         {error("terrain water", "defense must be within 0..=100"),
          error("terrain water", "heal_hp must be within 0..=100"),
          error("terrain water", "heal_morale must be within 0..=100")}},
        {"both cost checks of one entry before the next",
         [](load::LoadedPack& p) {
             terrain(p, "water").cost = {{"boat", 0}, {"foot", 0}, {"wing", 2}};
         },
         {error("terrain water", "movement cost for `boat` must be at least 1"),
          warning("terrain water", "cost for move type `boat`, which no class uses"),
          error("terrain water", "movement cost for `foot` must be at least 1"),
          warning("terrain water", "cost for move type `wing`, which no class uses")}},
        {"elements and boosts",
         [](load::LoadedPack& p) {
             auto& t = terrain(p, "water");
             t.elements = {"ice", "fire"};
             t.boost = {"storm", "fire"};
         },
         {warning("terrain water", "element `ice` is not used by any strategy"),
          warning("terrain water",
                  "boosted element `storm` is not listed in `elements`, so it can never apply")}},
    });
}

TEST(CheckPack, NoTerrainIsOneFindingOnTheTerrainFile) {
    auto pack = clean_pack();
    pack.terrain.clear();
    pack.rules.affinity.clear();
    pack.classes.clear();
    pack.strategies.clear();
    pack.items.clear();
    pack.officers.clear();
    pack.maps.clear();
    pack.battles.clear();
    pack.scenes.clear();
    pack.campaign = {};
    pack.campaign.title = "T";
    auto found = check_pack(pack);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.front(), error("rules/terrain.toml", "no terrain is defined"));
    EXPECT_EQ(std::ranges::count(found, "rules/terrain.toml", &Diagnostic::subject), 1);
}

}  // namespace
}  // namespace kestrel::check
