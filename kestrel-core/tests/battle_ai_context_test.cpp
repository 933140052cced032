/*
 * Pins down what an AI plan gathers before it chooses a move: reachable tiles, castable
 * strategies, the designated target, goal and avoid zones, and the danger each tile and the lord
 * face from foes. Tests set up a small battle, gather a context for one unit and compare its
 * fields with hand-computed numbers. Foes that cannot matter to the unit's own end tiles may be
 * left out at first and added when a query needs them, so the order of queries matters in some
 * tests. The last test compares generated battles with a slow, direct reading of the threat rules.
 */
#include "kestrel/battle/ai/context.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ai_battle_gen.hpp"
#include "battle_fixture.hpp"
#include "kestrel/battle/combat.hpp"
#include "kestrel/battle/path.hpp"
#include "kestrel/battle/range.hpp"
#include "kestrel/battle/strategy.hpp"
#include "kestrel/load/rules.hpp"
#include "kestrel/pack/battle.hpp"
#include "kestrel/pack/class.hpp"
#include "kestrel/pack/strategy.hpp"
#include "kestrel/variant/action.hpp"
#include "kestrel/variant/condition.hpp"
#include "kestrel/variant/trigger.hpp"

namespace kestrel::battle::ai {
namespace {
namespace KESTREL_UNITY_ID {

using testing::event;
using testing::StateBuilder;
using variant::Condition;
using variant::EventAction;
using variant::Trigger;

// Level-1 infantry with no stats and no morale: attack power 580, defence power 470, so a hit on plain
// ground does 580 - 470 / 2 = 345.
constexpr std::int64_t kHit = 345;

// The pack is declared before the builder because the builder is constructed from it; swapping the
// two members would hand it a pack that does not exist yet. Tests edit the pack and state freely
// and gather afterwards.
struct Fixture {
    load::LoadedPack pack = testing::battle_pack();
    StateBuilder b;

    // Victory conditions can produce zones, so the battle's own are cleared; the zone test can
    // then compare whole lists holding just what it put in.
    explicit Fixture(std::string_view rows) : b(pack, rows) { pack.battles.at("b01").victory = {}; }

    BattleState& state() { return b.state; }
    pack::BattleDef& battle() { return pack.battles.at("b01"); }
    // Teaches the class these strategies at level 1.
    void teach(const std::string& class_id, std::vector<std::string> ids) {
        auto& c = pack.classes.at(class_id);
        for (auto& id : ids)
            c.strategies.push_back({1, std::move(id)});
        // The class lines are built from the classes, so they have to be rebuilt after the
        // strategy lists change.
        pack.class_lines = load::build_class_lines(pack.classes);
    }
    // Gathers anew at every call, so a change made to the state or the pack between two calls
    // shows in the second result.
    AiContext gather(std::uint64_t unit) { return ai_gather_options(b.state, pack, unit); }
};

// The danger map as rows of values, for readable failures.
std::vector<std::vector<std::int64_t>> danger_rows(const AiContext& cx) {
    // The outer index is y and the inner one x, so a value is read as rows[y][x], the reverse of a
    // Pos. Asking danger_at for every tile also brings in any foe that was left out at first.
    std::vector<std::vector<std::int64_t>> rows;
    for (std::int32_t y = 0; y < cx.board.height; ++y) {
        rows.emplace_back();
        for (std::int32_t x = 0; x < cx.board.width; ++x)
            rows.back().push_back(cx.danger_at({x, y}));
    }
    return rows;
}

// Checks the two powers on which kHit rests. If the fixture's class numbers change, this fails
// first and explains the failures in the danger tests.
TEST(BattleAiContext, PowerOfTheFixtureUnits) {
    Fixture f("..");
    const auto a = f.b.add(Side::Player, {0, 0});
    const auto e = f.b.add(Side::Enemy, {1, 0});
    EXPECT_EQ(attack_power(f.state(), f.pack, e, 0), 580);
    EXPECT_EQ(defense_power(f.state(), f.pack, a, 0), 470);
    const auto cx = f.gather(a);
    EXPECT_EQ(cx.attack_power, 580);
    EXPECT_EQ(cx.defense_power, 470);
}

// With move 1 the unit at (1, 0) reaches its own tile, both side neighbours and the tile below.
// The offsets are given with repeats and a centre on purpose: an attack drops the centre, while a
// strategy keeps it because it may be aimed at the caster's own tile.
TEST(BattleAiContext, ReachableTilesAndOffsets) {
    Fixture f("....\n....");
    const auto a = f.b.add(Side::Player, {1, 0});
    f.pack.classes.at("infantry").range =
        variant::RangeSpec{variant::RangeSpec::Offsets{{{0, 0}, {1, 0}, {0, 1}, {1, 0}, {-1, 0}}}};
    f.pack.strategies.at("mend").range =
        variant::RangeSpec{variant::RangeSpec::Offsets{{{0, 0}, {1, 0}, {0, 0}}}};
    f.teach("infantry", {"mend", "scorch"});
    f.b.unit(a).mp = 5;  // mend costs 4, scorch 6
    f.pack.classes.at("infantry").move = 1;

    auto cx = f.gather(a);
    EXPECT_EQ(cx.reachable, (std::vector<Pos>{{0, 0}, {1, 0}, {1, 1}, {2, 0}})) << "x, then y";
    EXPECT_EQ(cx.attack_offsets, (std::vector<Offset>{{1, 0}, {0, 1}, {-1, 0}})) << "no centre, no repeat";
    ASSERT_EQ(cx.castable.size(), 1u);
    EXPECT_EQ(cx.castable[0]->id, "mend");
    EXPECT_EQ(cx.strategy_offsets[0], (std::vector<Offset>{{0, 0}, {1, 0}})) << "centre kept, repeat not";
    // The estimates have one slot per unit and the evaluations one per castable strategy, so they
    // can be indexed by unit id and by position in castable.
    EXPECT_EQ(cx.estimates.size(), f.state().units.size());
    EXPECT_EQ(cx.strategy_evals.size(), 1u);

    // A unit that has already moved keeps its current tile as the one place it can act from.
    f.b.unit(a).moved = true;
    EXPECT_EQ(f.gather(a).reachable, (std::vector<Pos>{{1, 0}})) << "a second plan starts where it stands";
}

// A strategy is listed when the unit can pay for it: 6 points cover scorch (6) and mend (4), 5
// points cover mend alone. An inactive unit and an id past the end of the unit list both give an
// empty list.
TEST(BattleAiContext, CastableStrategies) {
    Fixture f("..");
    const auto a = f.b.add(Side::Player, {0, 0});
    f.teach("infantry", {"scorch", "ghost", "mend"});
    f.b.unit(a).mp = 6;
    EXPECT_EQ(castable_strategies(f.state(), f.pack, a), (std::vector<std::string>{"scorch", "mend"}))
        << "learning order; an id the pack lacks is skipped";
    f.b.unit(a).mp = 5;
    EXPECT_EQ(castable_strategies(f.state(), f.pack, a), (std::vector<std::string>{"mend"}));
    f.b.unit(a).statuses = {{StatusKind::Confused, 1}};
    EXPECT_TRUE(castable_strategies(f.state(), f.pack, a).empty()) << "a status forbids casting";
    f.b.unit(a).statuses.clear();
    f.b.unit(a).state = UnitState::Retreated;
    EXPECT_TRUE(castable_strategies(f.state(), f.pack, a).empty());
    EXPECT_TRUE(castable_strategies(f.state(), f.pack, 9).empty());
}

// The name is compared with both tag and officer. The first match by id has retreated and is
// passed over, so the next one wins although it is on the acting unit's own side and matches by
// officer; the later player unit is never reached.
TEST(BattleAiContext, DesignatedTarget) {
    Fixture f("....");
    const auto a = f.b.add(Side::Enemy, {0, 0});
    const auto gone = f.b.add(Side::Player, {1, 0});
    const auto friendly = f.b.add(Side::Enemy, {2, 0});
    const auto later = f.b.add(Side::Player, {3, 0});
    f.b.unit(gone).tag = "x";
    f.b.unit(gone).state = UnitState::Retreated;
    f.b.unit(friendly).officer = "x";
    f.b.unit(later).tag = "x";
    f.b.unit(a).ai_target = "x";

    struct Case {
        AiMode mode;
        std::optional<std::uint64_t> expected;
    };
    for (const Case& c : {Case{AiMode::Target, friendly}, Case{AiMode::March, friendly},
                          Case{AiMode::Aggressive, std::nullopt}, Case{AiMode::Advance, std::nullopt}}) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        f.b.unit(a).ai = c.mode;
        EXPECT_EQ(f.gather(a).designated_target, c.expected) << "first active unit of either camp";
    }
    f.b.unit(a).ai = AiMode::Target;
    // A name that matches no unit leaves the target empty.
    f.b.unit(a).ai_target = "nobody";
    EXPECT_EQ(f.gather(a).designated_target, std::nullopt);
}

// Builds a trigger for a unit reaching a tile. An empty `who` stands for player-side units in
// general, and radius 0 means the tile itself.
Trigger reach(std::optional<std::string> who, Pos pos, std::int32_t radius = 0) {
    return {Trigger::Reach{std::move(who), pos, radius, std::nullopt}};
}

TEST(BattleAiContext, ZonesFromEventsAndConditions) {
    Fixture f("......\n......");
    const auto hero = f.b.add(Side::Player, {0, 0});
    const auto friend_ = f.b.add(Side::Ally, {1, 0});
    const auto foe = f.b.add(Side::Enemy, {5, 1});
    const auto guard = f.b.add(Side::Enemy, {4, 1});
    f.b.unit(friend_).tag = "friend";
    f.b.unit(foe).tag = "boss";
    f.b.unit(guard).tag = "boss";
    const EventAction win{EventAction::Victory{}};
    const EventAction lose{EventAction::Defeat{}};
    const EventAction flag{EventAction::SetFlag{"f", 1}};
    // The flag is never set in this test and reads as 0, so the block comparing it with 1 is
    // skipped and the one comparing it with 0 runs. Only the second gives its event a zone.
    const EventAction blocked_win{EventAction::When{{{"f", variant::Comparison::Eq, 1}}, {}, {win}}};
    const EventAction open_win{EventAction::When{{{"f", variant::Comparison::Eq, 0}}, {}, {flag, win}}};

    auto& events = f.battle().events;
    events = {
        event(reach(std::nullopt, {3, 0}, 1), {win}),             // 0: goal for player-side units
        event(reach("friend", {5, 0}), {flag, lose}),             // 1: avoid for the ally
        event(reach(std::nullopt, {2, 1}), {win, lose}),          // 2: both: avoid
        event(reach(std::nullopt, {4, 0}), {blocked_win}),        // 3: the block does not run now
        event(reach(std::nullopt, {0, 1}), {open_win}),           // 4: the block runs: goal
        event(reach(std::nullopt, {1, 1}), {flag}),               // 5: decides nothing
        event({Trigger::Adjacent{std::nullopt, "boss"}}, {win}),  // 6: next to the bosses
        event({Trigger::Adjacent{"boss", "friend"}}, {lose}),     // 7: the ally is `b`
        event({Trigger::TurnStart{3, Side::Player}}, {win}),      // 8: no zone
    };
    events.push_back(event(reach(std::nullopt, {5, 1}), {win}));  // 9: fired once already
    // The list runs parallel to the events by index, so its tenth entry marks event 9 as fired.
    // Event 10 lies past the end of the list and is kept out by its stage instead.
    f.state().fired = {false, false, false, false, false, false, false, false, false, true};
    events.push_back(event(reach(std::nullopt, {5, 0}), {win}));  // 10: another stage
    events.back().stage = 2;
    f.battle().victory = {Condition{Condition::Reach{std::nullopt, {0, 0}, 2, Pos{1, 1}}},
                          Condition{Condition::DefeatAll{}}};
    f.battle().defeat = {Condition{Condition::Reach{"friend", {2, 0}, 0, std::nullopt}}};

    // Leaving `to` empty makes the zone a diamond around pos; setting it makes a rectangle between
    // the two corners.
    const auto area = [](Pos p, std::int32_t r, std::optional<Pos> to, bool goal) {
        AiZone z;
        z.pos = p;
        z.radius = r;
        z.to = to;
        z.goal = goal;
        return z;
    };
    const auto adjacency = [](std::vector<Pos> ps, bool goal) {
        AiZone z;
        z.kind = AiZone::Kind::Adjacency;
        z.positions = std::move(ps);
        z.goal = goal;
        return z;
    };

    // Zones come in event order, followed by those of the victory and defeat conditions. Event 6
    // yields one zone holding the positions of both units tagged boss, in id order, and DefeatAll
    // yields none.
    EXPECT_EQ(f.gather(hero).zones,
              (std::vector<AiZone>{area({3, 0}, 1, std::nullopt, true), area({2, 1}, 0, std::nullopt, false),
                                   area({0, 1}, 0, std::nullopt, true), adjacency({{5, 1}, {4, 1}}, true),
                                   area({0, 0}, 2, Pos{1, 1}, true)}));
    // The name matches events 1 and 7 and the defeat condition. All three lead to a loss, so each
    // zone is one to avoid.
    EXPECT_EQ(f.gather(friend_).zones,
              (std::vector<AiZone>{area({5, 0}, 0, std::nullopt, false), adjacency({{5, 1}, {4, 1}}, false),
                                   area({2, 0}, 0, std::nullopt, false)}))
        << "an ally unit needs its name in `who`";

    f.b.unit(hero).ai = AiMode::Hold;
    EXPECT_TRUE(f.gather(hero).zones.empty()) << "hold mode ignores zones";
    // The foe now carries a name that several triggers ask for, so the empty result comes from its
    // side and not from a failed match.
    f.b.unit(foe).tag = "friend";
    EXPECT_TRUE(f.gather(foe).zones.empty()) << "the enemy side never has zones";
}

// A diamond counts steps along x and y: (4, 4) is two from (3, 3) and falls outside radius 1. The
// rectangle spans x 1 to 3 and y 3 to 4 with its corners given in mixed order, and its radius adds
// nothing, so (0, 3) is outside. Adjacency takes the four direct neighbours of a position, but
// neither the position itself nor a diagonal.
TEST(BattleAiContext, ZoneMembership) {
    AiZone diamond;
    diamond.pos = {3, 3};
    diamond.radius = 1;
    AiZone rect = diamond;
    rect.to = Pos{1, 4};
    AiZone adj;
    adj.kind = AiZone::Kind::Adjacency;
    adj.positions = {{0, 0}, {5, 5}};
    struct Case {
        const AiZone* zone;
        Pos tile;
        bool in;
    };
    for (const Case& c : {Case{&diamond, {3, 3}, true}, Case{&diamond, {4, 3}, true},
                          Case{&diamond, {4, 4}, false}, Case{&rect, {1, 3}, true}, Case{&rect, {3, 4}, true},
                          Case{&rect, {0, 3}, false}, Case{&rect, {2, 5}, false}, Case{&adj, {1, 0}, true},
                          Case{&adj, {0, 0}, false}, Case{&adj, {1, 1}, false}, Case{&adj, {5, 4}, true}}) {
        SCOPED_TRACE(::testing::Message() << c.tile.x << "," << c.tile.y);
        EXPECT_EQ(c.zone->contains(c.tile), c.in);
    }
}

TEST(BattleAiContext, DangerOfOneMeleeFoe) {
    // The foe walks 4 tiles and strikes a neighbour: everything within 5 of it is in danger.
    Fixture f("......\n......\n......");
    const auto a = f.b.add(Side::Player, {0, 1});
    f.b.add(Side::Enemy, {5, 1});
    const auto cx = f.gather(a);
    const std::int64_t h = kHit;
    EXPECT_EQ(danger_rows(cx), (std::vector<std::vector<std::int64_t>>{
                                   {0, h, h, h, h, h}, {h, h, h, h, h, h}, {0, h, h, h, h, h}}));
}

TEST(BattleAiContext, DangerSumsFoesAndKeepsEachFoesBest) {
    // Forest takes 30 % off a hit; the caster's blast (power 30, no intellect on either side, so every
    // cast lands) reaches further than its walk and strike.
    Fixture f("..........\n.....T....");
    f.pack.terrain.at(1).defense = 30;
    f.teach("infantry", {"blast"});
    // A range of only its own tile leaves the caster no melee target, because the centre offset is
    // not an attack. Everything it adds to the map therefore comes from the blast.
    f.pack.classes.at("cavalry").range = variant::RangeSpec{variant::RangeSpec::Shape{"self"}};
    f.pack.classes.at("cavalry").strategies.push_back({1, "blast"});
    f.pack.class_lines = load::build_class_lines(f.pack.classes);
    const auto a = f.b.add(Side::Player, {0, 0});
    const auto brawler = f.b.add(Side::Enemy, {9, 0});
    const auto caster = f.b.add(Side::Enemy, {5, 0}, "cavalry");
    f.b.unit(brawler).mp = 0;  // cannot afford its blast
    f.b.unit(caster).mp = 6;
    f.pack.classes.at("cavalry").move = 0;
    const auto cx = f.gather(a);

    // The caster stands still: its blast from (5, 0) aims at range12 around it (x 3..7 on row 0, 4..6 on
    // row 1, and tiles off the map) and strikes a cross around each aim: x 2..8 on row 0, 3..7 on row 1.
    // The brawler passes its friend on (5, 0) and ends its move at x >= 6 on both rows (forest costs 2),
    // so it strikes x >= 5.
    const auto rows = danger_rows(cx);
    const std::int64_t h = kHit;
    // The terrain cut is applied to the finished hit with integer division: 345 * 70 / 100 gives
    // 241. The blast's 30 is not reduced by the forest.
    const std::int64_t forest = (580 - 235) * 70 / 100;
    EXPECT_EQ(rows[0][9], h) << "only the brawler";
    EXPECT_EQ(rows[0][8], h + 30) << "both foes";
    EXPECT_EQ(rows[0][5], h + 30);
    EXPECT_EQ(rows[1][5], forest + 30) << "terrain factor";
    EXPECT_EQ(rows[0][4], 30) << "only the blast";
    EXPECT_EQ(rows[0][2], 30) << "a neighbour of an aim";
    EXPECT_EQ(rows[1][3], 30);
    EXPECT_EQ(rows[1][2], 0);
    EXPECT_EQ(rows[0][1], 0);
    // The caster's own attack range gives nothing; a tile struck from several aims counts once.
}

// With move 0 the foe at (2, 1) strikes only its neighbours, so the single tile (1, 1) tells
// whether it is counted at all.
TEST(BattleAiContext, FoesThatAddNoDanger) {
    Fixture f("...\n...");
    const auto a = f.b.add(Side::Ally, {0, 0});
    const auto foe = f.b.add(Side::Enemy, {2, 1});
    f.pack.classes.at("infantry").move = 0;
    const auto danger_next_to_foe = [&] { return f.gather(a).danger_at({1, 1}); };

    EXPECT_EQ(danger_next_to_foe(), kHit);
    f.b.unit(foe).ai = AiMode::March;
    EXPECT_EQ(danger_next_to_foe(), 0) << "marching units do not fight";
    f.b.unit(foe).ai = AiMode::Aggressive;
    // The values sit on both edges of the skipped span: 1 still counts and 2 does not, 254 does
    // not and 255 counts again.
    for (const auto& [turns, counts] : std::vector<std::pair<int, bool>>{
             {0, true}, {1, true}, {2, false}, {5, false}, {254, false}, {255, true}}) {
        SCOPED_TRACE(turns);
        f.b.unit(foe).statuses = {{StatusKind::Confused, static_cast<std::uint8_t>(turns)}};
        EXPECT_EQ(danger_next_to_foe(), counts ? kHit : 0);
    }
    f.b.unit(foe).statuses.clear();

    // A player-side unit in march mode still fights: the player controls it.
    f.b.unit(a).side = Side::Enemy;
    // Both sides are swapped so that the two units stay hostile to each other while the marching
    // one now belongs to the player.
    f.b.unit(foe).side = Side::Player;
    f.b.unit(foe).ai = AiMode::March;
    EXPECT_EQ(danger_next_to_foe(), kHit);
}

TEST(BattleAiContext, FoeModesLimitTheirTiles) {
    Fixture f("........");
    const auto a = f.b.add(Side::Player, {0, 0});
    const auto foe = f.b.add(Side::Enemy, {4, 0});
    // Finds the leftmost tile in danger, or -1 if there is none. As the foe comes from the right,
    // a smaller number means a longer reach.
    const auto reach_of = [&] {
        const auto cx = f.gather(a);
        std::int32_t lo = -1;
        for (std::int32_t x = 0; x < 8 && lo < 0; ++x)
            if (cx.danger_at({x, 0}) > 0) lo = x;
        return lo;
    };
    EXPECT_EQ(reach_of(), 0) << "walks 4, strikes 1";
    f.b.unit(foe).ai = AiMode::Hold;
    EXPECT_EQ(reach_of(), 3) << "hold: strikes from its tile only";
    f.b.unit(foe).ai = AiMode::Guard;
    // The foe at x 4 is two tiles from its point at x 6, so it may stop no further left than x 3
    // and strikes x 2.
    f.b.unit(foe).ai_pos = Pos{6, 0};
    EXPECT_EQ(reach_of(), 2) << "guard: stays within 3 of its point";
    f.b.unit(foe).ai = AiMode::Advance;
    EXPECT_EQ(reach_of(), 2);
    // The point is now four tiles from the foe, past the limit of 3, so the foe walks as freely as
    // an aggressive one.
    f.b.unit(foe).ai_pos = Pos{8, 0};
    EXPECT_EQ(reach_of(), 0) << "a point more than 3 away does not hold it back";
}

// Tile (2, 0) is open to the strike for 345 and to the blast for 30, and must show 345 rather than
// 375. Tile (0, 0) is three away: the blast is aimed at (1, 0) and its cross covers the neighbour.
TEST(BattleAiContext, OneFoeCountsItsBestOnly) {
    Fixture f("....");
    f.teach("infantry", {"blast"});
    const auto a = f.b.add(Side::Player, {0, 0});
    const auto foe = f.b.add(Side::Enemy, {3, 0});
    f.pack.classes.at("infantry").move = 0;
    f.b.unit(foe).mp = 6;
    const auto cx = f.gather(a);
    EXPECT_EQ(cx.danger_at({2, 0}), kHit) << "strike and blast both reach: the larger";
    EXPECT_EQ(cx.danger_at({0, 0}), 30) << "only the blast";
}

// Under the extended rules the hit is scaled after it has been worked out: 345 * 130 / 100 gives
// 448 in integers.
TEST(BattleAiContext, ExtendedRulesAssumeFullFlanking) {
    Fixture f("...");
    const auto a = f.b.add(Side::Player, {0, 0});
    f.b.add(Side::Enemy, {2, 0});
    f.pack.classes.at("infantry").move = 0;
    f.state().extended_rules = true;
    EXPECT_EQ(f.gather(a).danger_at({1, 0}), kHit * 130 / 100);
}

TEST(BattleAiContext, ThreatBoardFreesUnitsThatMayStillMove) {
    // The acting unit's own tile is always free; its side's units that may still move this phase only
    // for a player-side unit or a lord.
    Fixture f("....");
    const auto a = f.b.add(Side::Ally, {0, 0});
    const auto waiting = f.b.add(Side::Ally, {1, 0});
    const auto done = f.b.add(Side::Ally, {2, 0});
    const auto player = f.b.add(Side::Player, {3, 0});
    f.state().phase = Side::Ally;
    f.b.unit(done).acted = true;
    const auto occupied = [&] {
        const Board board = ai_threat_board(f.state(), f.pack, a);
        std::vector<bool> out;
        for (std::int32_t x = 0; x < 4; ++x)
            out.push_back(board.occupant_at(x, 0).has_value());
        return out;
    };
    EXPECT_EQ(occupied(), (std::vector<bool>{false, true, true, true}));
    f.b.unit(a).lord = true;
    EXPECT_EQ(occupied(), (std::vector<bool>{false, false, true, true})) << "only its own side's, unmoved";
    f.state().outcome = Outcome{Outcome::Victory{}};
    EXPECT_EQ(occupied(), (std::vector<bool>{false, true, true, true})) << "a decided battle moves no one";
    (void)player;
    (void)waiting;
}

TEST(BattleAiContext, LordThreat) {
    // The lord stands on forest at (3, 1); the brawler can reach it, the caster's blast too.
    Fixture f("......\n...T..");
    f.pack.terrain.at(1).defense = 30;
    f.pack.classes.at("cavalry").range = variant::RangeSpec{variant::RangeSpec::Shape{"self"}};
    f.pack.classes.at("cavalry").strategies.push_back({1, "blast"});
    f.pack.classes.at("cavalry").move = 0;
    f.pack.class_lines = load::build_class_lines(f.pack.classes);
    const auto a = f.b.add(Side::Player, {0, 0});
    const auto lord = f.b.add(Side::Ally, {3, 1});
    const auto brawler = f.b.add(Side::Enemy, {5, 1});
    const auto caster = f.b.add(Side::Enemy, {5, 0}, "cavalry");
    const auto far = f.b.add(Side::Enemy, {5, 1});
    f.b.unit(lord).lord = true;
    f.b.unit(lord).lead = 100;  // a stronger defence than the acting unit's
    f.b.unit(caster).mp = 6;
    // The hidden unit shares the brawler's tile. Being inactive, it neither blocks that tile nor
    // counts as a foe.
    f.b.unit(far).state = UnitState::Hidden;

    const auto cx = f.gather(a);
    const std::int64_t lord_defence = defense_power(f.state(), f.pack, lord, 0);
    // The lord's own defence and the terrain under the lord decide this value, not those of the
    // acting unit. The forest leaves 70 percent of the hit.
    EXPECT_EQ(cx.lord_threat_of(brawler), (580 - lord_defence / 2) * 70 / 100);
    EXPECT_EQ(cx.lord_threat_of(caster), 30) << "the blast reaches the lord's tile";
    EXPECT_EQ(cx.lord_threat_of(a), 0);
    EXPECT_EQ(cx.lord_threat_of(lord), 0);

    // The lord itself has no lord to look after.
    const auto own = f.gather(lord);
    // The field is read directly below, which would not add foes that were left out, so they are
    // brought in first.
    own.complete_threat();
    EXPECT_EQ(own.lord_threat, (std::vector<std::int64_t>(f.state().units.size(), 0)));
}

TEST(BattleAiContext, AFoeThatCannotStrikeWhereTheUnitMayEndIsAddedWhenAskedAbout) {
    // Each walks 4 and strikes 1: from x 19 the foe reaches x 14, the unit ends its move at x 4 at most.
    Fixture f("....................\n....................");
    const auto a = f.b.add(Side::Player, {0, 0});
    const auto foe = f.b.add(Side::Enemy, {19, 0});

    const auto cx = f.gather(a);
    // The order of the checks matters from here on. Asking about (4, 0), where the unit may end,
    // must leave the list as it is; asking about (15, 0), which it cannot reach, adds the foe and
    // empties the list.
    EXPECT_EQ(cx.threat_left_out, (std::vector<std::uint64_t>{foe}));
    EXPECT_EQ(cx.danger_at({4, 0}), 0);
    EXPECT_EQ(cx.threat_left_out.size(), 1u) << "a tile the unit may end on is whole already";
    EXPECT_EQ(cx.danger_at({15, 0}), kHit);
    EXPECT_TRUE(cx.threat_left_out.empty());
    EXPECT_EQ(cx.danger_at({14, 0}), kHit);
    EXPECT_EQ(cx.danger_at({13, 0}), 0);
    EXPECT_EQ(cx.board.occupants, occupancy_grid(f.state(), f.pack).occupants) << "the board is untouched";

    // The first context was sized for two units, so a new one is gathered after the lord joins.
    // Asking for a foe's lord threat must also bring in whatever was left out.
    const auto lord = f.b.add(Side::Ally, {17, 1});
    f.b.unit(lord).lord = true;
    const auto again = f.gather(a);
    EXPECT_GT(again.lord_threat_of(foe), 0) << "the foe reaches the lord";
    EXPECT_TRUE(again.threat_left_out.empty());
    EXPECT_EQ(again.danger_at({16, 0}), kHit) << "the foe stops next to the lord";
}

// The danger map and lord threats by the plainest reading of their rules, one foe, tile and strategy
// at a time with the engine's own movement search and formulas.
struct Threat {
    // Danger is indexed by board tile, lord threat by the foe's unit id.
    std::vector<std::int64_t> danger;
    std::vector<std::int64_t> lord_threat;
};

// For each hostile unit this collects the tiles it may act from, takes the best blow it can land
// on each tile, and adds these bests up over the foes. It favours plainness over speed so that it
// can serve as the yardstick for the real map; keep it free of shortcuts shared with the code
// under test.
Threat reference_threat(const BattleState& s, const load::LoadedPack& pack, std::uint64_t self) {
    const Unit& me = s.units[self];
    const Board board = ai_threat_board(s, pack, self);
    const std::int64_t max32 = std::numeric_limits<std::int32_t>::max();
    const Unit* lord = nullptr;
    // The first active lord of the same camp by id is the one to protect. The acting unit is
    // passed over, so a lord planning for itself has no lord unless its camp has another.
    for (const Unit& u : s.units) {
        if (!lord && u.active() && u.lord && u.id != self && same_camp(u.side, me.side) &&
            board.inside(u.pos.x, u.pos.y))
            lord = &u;
    }
    Threat out{std::vector<std::int64_t>(board.occupants.size(), 0),
               std::vector<std::int64_t>(s.units.size(), 0)};
    const auto dist = [](Pos a, Pos b) { return std::abs(a.x - b.x) + std::abs(a.y - b.y); };
    for (const Unit& foe : s.units) {
        if (!foe.active() || same_camp(foe.side, me.side)) continue;
        if (foe.side != Side::Player && foe.ai == AiMode::March) continue;
        // Only the first status is looked at, and a foe is skipped when that status has 2 to 254
        // turns.
        if (!foe.statuses.empty() && foe.statuses[0].turns >= 2 && foe.statuses[0].turns <= 254) continue;
        const AiMode mode = foe.side == Side::Player ? AiMode::Aggressive : foe.ai;
        std::vector<Pos> ends;
        if (mode == AiMode::Hold) {
            ends.push_back(foe.pos);
        } else {
            const auto range =
                reachable_tiles(s, pack, board, foe.id, foe.pos.x, foe.pos.y, move_points(s, pack, foe.id));
            // The limit holds only if the foe already stands within 3 of its point; otherwise it
            // would have no reason to stay near. Distance is counted in plain steps, not in
            // movement cost.
            const bool tethered = (mode == AiMode::Guard || mode == AiMode::Advance) && foe.ai_pos &&
                                  dist(*foe.ai_pos, foe.pos) <= 3;
            for (const auto& [p, step] : range.stops)
                if (!tethered || dist(p, *foe.ai_pos) <= 3) ends.push_back(p);
        }
        // Holds this foe's best value per tile. It has to be a separate map for each foe, since
        // bests are taken within one foe and sums across foes.
        std::map<std::size_t, std::int64_t> value;
        const auto offer = [&](Pos p, std::int64_t v) {
            auto [it, fresh] = value.emplace(board.index(p.x, p.y), v);
            if (!fresh) it->second = std::max(it->second, v);
        };
        std::int64_t lord_value = 0;
        // The affinity is a percentage and half the defence counts, hence the division by 200: at
        // 100 this is 580 - 100 * 470 / 200 = 345. The result is at least 1 and is capped both
        // before and after the 130 percent step, which also keeps that multiplication far from
        // overflowing 64 bits.
        const auto hit = [&](const Unit& target, std::int64_t defence, Pos at) {
            const std::int64_t atk = attack_power(s, pack, foe.id, foe.morale);
            const std::int64_t f = class_affinity(s, pack, foe.id, target.id);
            const auto* t = board.terrain_at(at.x, at.y);
            std::int64_t v =
                std::max<std::int64_t>(1, (atk - f * defence / 200) * (t ? 100 - t->defense : 100) / 100);
            v = std::min(v, max32);
            return s.extended_rules ? std::min(v * 130 / 100, max32) : v;
        };
        for (const Pos t : ends) {
            for (const Offset o :
                 parse_range_spec(class_of(pack, foe).range).value_or(std::vector<Offset>{})) {
                const Pos p{t.x + o[0], t.y + o[1]};
                if ((o[0] == 0 && o[1] == 0) || !board.inside(p.x, p.y)) continue;
                offer(p, hit(me, defense_power(s, pack, self, me.morale), p));
                // A plain assignment is enough here: the foe, the lord and the lord's tile are
                // fixed, so the hit is the same from every stop. Strategies come later and take
                // the larger value.
                if (lord && p == lord->pos)
                    lord_value = hit(*lord, defense_power(s, pack, lord->id, lord->morale), p);
            }
        }
        for (const auto& id : load::strategies_known_at_level(pack, foe.class_, foe.level)) {
            const auto& st = pack.strategies.at(id);
            bool damages = false;
            for (const auto& e : st.effects)
                damages = damages || std::holds_alternative<variant::Effect::Damage>(e.value);
            // Only strategies that aim at enemies, deal damage and can be paid for with the foe's
            // current points add to the threat.
            if (st.target != pack::TargetSide::Enemy || !damages || foe.mp < st.mp) continue;
            // Gives the expected damage: the damage effects are summed first and then scaled by
            // the chance of success in percent, so rounding down happens once.
            const auto cast = [&](const Unit& target, const pack::TerrainDef* terrain) {
                std::int64_t amount = 0;
                for (const auto& e : st.effects)
                    if (const auto* d = std::get_if<variant::Effect::Damage>(&e.value))
                        amount += strategy_amount(s, pack, foe.id, st, d->power, target.id, terrain);
                return amount * strategy_success_chance(s, pack, foe.id, st, target.id) / 100;
            };
            for (const Pos t : ends) {
                for (const Pos c : strategy_range_cells(st, 0, 0)) {
                    const Pos aim{t.x + c.x, t.y + c.y};
                    // The aim may lie off the map while its cross still reaches a tile on it, so
                    // the bounds are checked for each struck tile and not for the aim.
                    std::vector<Pos> struck{aim};
                    if (st.area == pack::Area::Cross)
                        struck.insert(
                            struck.end(),
                            {{aim.x, aim.y - 1}, {aim.x, aim.y + 1}, {aim.x - 1, aim.y}, {aim.x + 1, aim.y}});
                    for (const Pos p : struck) {
                        if (!board.inside(p.x, p.y)) continue;
                        const auto* terrain = board.terrain_at(p.x, p.y);
                        // The element is checked against the terrain of the struck tile, so one
                        // cast can count on some tiles of its cross and not on others.
                        if (element_allows(s, st, terrain)) offer(p, cast(me, terrain));
                        if (lord && p == lord->pos && element_allows(s, st, terrain))
                            lord_value = std::max(lord_value, cast(*lord, terrain));
                    }
                }
            }
        }
        for (const auto& [i, v] : value)
            out.danger[i] += v;
        out.lord_threat[foe.id] = lord_value;
    }
    return out;
}

// Made-up battles of every size, wider than one word of tiles too, with confused units, treasures,
// both camps planning, against the plain reading above.
TEST(BattleAiContext, ThreatMatchesItsPlainReading) {
    load::LoadedPack packs[2] = {testing::generated_pack(false), testing::generated_pack(true)};
    std::size_t left_out = 0;
    for (std::uint64_t seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        auto& pack = packs[seed % 2];
        testing::GenShape shape;
        // Every fourth seed is 70 tiles wide, more than a 64-bit word holds; the others run from 9
        // to 15.
        shape.width = seed % 4 == 0 ? 70 : 9 + static_cast<std::int32_t>(seed % 7);
        shape.height = 6 + static_cast<std::int32_t>(seed % 5);
        shape.players = 3;
        shape.allies = seed % 3 == 0 ? 2 : 0;
        shape.enemies = 4;
        BattleState s = testing::generated_battle(pack, seed, shape);
        pack.battles.at(testing::kGeneratedBattle).treasures = {{{shape.width / 2, 1}, std::nullopt, 5}};
        for (auto& u : s.units) {
            // Among the ids divisible by 3, odd ones get 255 turns and still count as threats,
            // while even ones get 3 and are skipped, so both branches are met.
            if (u.id % 3 == 0)
                u.statuses = {{StatusKind::Confused, static_cast<std::uint8_t>(u.id % 2 ? 255 : 3)}};
            if (u.id % 4 == 1) u.lord = true;
        }
        s.phase = seed % 2 ? Side::Player : Side::Enemy;
        // Each unit takes a turn as the planner, enemies included, whatever phase the battle is
        // in.
        for (std::uint64_t id = 0; id < s.units.size(); ++id) {
            SCOPED_TRACE(::testing::Message() << "unit " << id);
            const auto cx = ai_gather_options(s, pack, id);
            const auto want = reference_threat(s, pack, id);
            // Before the foes left out are added, the tiles the unit may end on and the other foes'
            // lord threats are whole already.
            for (const Pos p : cx.reachable) {
                const auto i = cx.board.index(p.x, p.y);
                EXPECT_EQ(cx.danger[i], want.danger[i]) << p.x << "," << p.y;
            }
            for (std::uint64_t foe = 0; foe < s.units.size(); ++foe) {
                // The binary search relies on threat_left_out being sorted by unit id. The loops
                // here read the fields directly, because the query methods could add the missing
                // foes and hide what the first pass produced.
                if (std::binary_search(cx.threat_left_out.begin(), cx.threat_left_out.end(), foe)) continue;
                EXPECT_EQ(cx.lord_threat[foe], want.lord_threat[foe]) << "foe " << foe;
            }
            // This has to be counted before complete_threat, which empties the list.
            left_out += cx.threat_left_out.size();
            cx.complete_threat();
            EXPECT_EQ(cx.danger, want.danger);
            EXPECT_EQ(cx.lord_threat, want.lord_threat);
            // The tiles freed for the foes' moves are put back on the plan's own board.
            EXPECT_EQ(cx.board.occupants, occupancy_grid(s, pack).occupants);
        }
    }
    // Without this check the test could pass with no foe ever left out, and the two-step path
    // would go unexercised.
    EXPECT_GT(left_out, 0u) << "the wide battles leave some foes out at first";
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::battle::ai
