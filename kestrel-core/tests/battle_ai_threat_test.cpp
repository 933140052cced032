// The foes' threat is kept between plans: whatever changed on the board between two plans, the danger
// map and the lord threat must be what a planner that never saw the battle before works out.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ai_battle_gen.hpp"
#include "kestrel/battle/ai/context.hpp"
#include "kestrel/battle/ai/plan.hpp"
#include "kestrel/pack/battle.hpp"

namespace kestrel::battle::ai {
namespace {
namespace KESTREL_UNITY_ID {

// Checks that the threat a thread keeps from one plan to the next equals the threat worked out
// from nothing. Each comparison first takes the result on the test's own thread, then the result
// for the same state and unit on a new thread, and compares the two by value. One test makes a
// chain of hand-written changes to a single battle; the other plays generated battles with the
// planner's own commands. The plans before and after a change must run on the same thread, or
// nothing kept would be put to the test.
struct Threat {
    std::vector<std::uint64_t> left_out;
    std::vector<std::int64_t> danger;
    std::vector<std::int64_t> lord_threat;

    bool operator==(const Threat&) const = default;
};

// As first worked out, and with the foes left out added.
Threat threat_here(const BattleState& state, const load::LoadedPack& pack, std::uint64_t unit) {
    const auto cx = ai_gather_options(state, pack, unit);
    Threat out{cx.threat_left_out, {}, {}};
    // The left-out list is copied before this call and the two maps are read after it, so a
    // comparison covers both stages: which foes were put off at first, and the totals once they
    // are in.
    cx.complete_threat();
    out.danger = cx.danger;
    out.lord_threat = cx.lord_threat;
    return out;
}

// The kept threat lives with the thread: a new thread starts from nothing.
Threat threat_fresh(const BattleState& state, const load::LoadedPack& pack, std::uint64_t unit) {
    Threat out;
    // Joining before the return makes the write to `out` visible here and keeps the captured
    // references valid for as long as the thread runs.
    std::thread([&] { out = threat_here(state, pack, unit); }).join();
    return out;
}

void expect_fresh_threat(const BattleState& state, const load::LoadedPack& pack) {
    for (const Unit& u : state.units) {
        if (!u.active()) continue;
        SCOPED_TRACE(::testing::Message() << "unit " << u.id);
        const Threat kept = threat_here(state, pack, u.id);
        EXPECT_EQ(kept, threat_fresh(state, pack, u.id));
    }
}

testing::GenShape crowded() {
    testing::GenShape g;
    g.width = 14;
    g.height = 12;
    g.players = 5;
    g.allies = 1;
    g.enemies = 6;
    g.mingled = true;
    return g;
}

// The first active unit of the side, and a free plain tile next to nobody in particular.
std::uint64_t first_of(const BattleState& s, Side side) {
    // Callers use the returned id as an index into `units`, so ids and positions must stay equal.
    for (const Unit& u : s.units)
        if (u.active() && u.side == side) return u.id;
    // 0 is also the first unit's id, so a caller must know that the side still has an active unit.
    return 0;
}

Pos free_tile(const BattleState& s, std::int32_t from_x) {
    for (std::int32_t y = 0; y < s.map.height; ++y) {
        for (std::int32_t x = from_x; x < s.map.width; ++x) {
            const bool taken = std::any_of(s.units.begin(), s.units.end(), [&](const Unit& u) {
                return u.active() && u.pos == Pos{x, y};
            });
            // Tiles are stored row by row: on a map 14 wide, (5, 1) is tile 5 + 1 * 14 = 19. With
            // `from_x` 5 the search tries (5, 0) to (13, 0), then goes on at (5, 1).
            if (!taken && s.map.tiles[static_cast<std::size_t>(x + y * s.map.width)] == 0) return {x, y};
        }
    }
    return {0, 0};
}

TEST(BattleAiThreat, KeptThreatFollowsEveryChange) {
    auto pack = testing::generated_pack(false);
    BattleState state = testing::generated_battle(pack, 11, crowded());
    pack.battles.at(state.battle_id).treasures = {{free_tile(state, 3), std::nullopt, 50}};
    state.phase = Side::Enemy;

    // The changes add up, since each is made to the same state. After "a foe retreats", for
    // example, first_of() passes over that unit, and the next change copies the following active
    // player unit.
    const std::pair<const char*, std::function<void(BattleState&)>> changes[] = {
        {"nothing", [](BattleState&) {}},
        {"a foe moves", [](BattleState& s) { s.units[first_of(s, Side::Player)].pos = free_tile(s, 5); }},
        {"an enemy moves", [](BattleState& s) { s.units[first_of(s, Side::Enemy)].pos = free_tile(s, 1); }},
        {"a foe retreats",
         [](BattleState& s) { s.units[first_of(s, Side::Player)].state = UnitState::Retreated; }},
        {"a unit appears",
         [](BattleState& s) {
             Unit u = s.units[first_of(s, Side::Player)];
             // The size before the push is the index the copy will get, which keeps id and
             // position equal.
             u.id = s.units.size();
             u.pos = free_tile(s, 6);
             s.units.push_back(u);
         }},
        {"terrain changes",
         [](BattleState& s) {
             const Pos p = s.units[first_of(s, Side::Player)].pos;
             // Changes the foe's whole row except the tile it stands on.
             for (std::int32_t x = 0; x < s.map.width; ++x)
                 if (x != p.x) s.map.tiles[static_cast<std::size_t>(x + p.y * s.map.width)] = 4;
         }},
        {"a treasure is taken", [](BattleState& s) { s.treasures_taken = {true}; }},
        {"a foe changes class",
         [](BattleState& s) { s.units[first_of(s, Side::Player)].class_ = "cavalry"; }},
        {"a foe holds", [](BattleState& s) { s.units[first_of(s, Side::Ally)].ai = AiMode::Hold; }},
        {"a unit changes side",
         [](BattleState& s) { s.units[first_of(s, Side::Enemy)].side = Side::Player; }},
        {"the player's phase", [](BattleState& s) { s.phase = Side::Player; }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        change(state);
        expect_fresh_threat(state, pack);
    }
}

// Through whole phases of play, every command applied between two plans.
TEST(BattleAiThreat, KeptThreatThroughPlay) {
    auto pack = testing::generated_pack(true);
    for (std::uint64_t seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        // The state is new for each seed but the thread is not, so the first plan of a seed meets
        // what the last battle left behind.
        BattleState state = testing::generated_battle(pack, seed, crowded());
        (void)begin_battle(state, pack);
        for (int phase = 0; phase < 6 && !state.outcome; ++phase) {
            for (std::uint64_t id = 0; id < state.units.size() && !state.outcome; ++id) {
                if (!state.units[id].active() || state.units[id].side != state.phase) continue;
                const Threat kept = threat_here(state, pack, id);
                // Stops at the first difference, because play goes on from this state and later
                // failures would say little more.
                ASSERT_EQ(kept, threat_fresh(state, pack, id)) << "unit " << id << " phase " << phase;
                // A command can decide the battle, so the outcome is looked at again before each
                // one and the rest of the plan is then dropped.
                for (const auto& c : ai_plan_unit(state, pack, id))
                    if (!state.outcome) (void)apply_action(state, pack, c);
            }
            if (!state.outcome) (void)apply_action(state, pack, Command{Command::EndPhase{}});
        }
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::battle::ai
