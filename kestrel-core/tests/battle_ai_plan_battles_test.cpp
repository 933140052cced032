// The AI playing every side of made-up battles: each battle ends, every planned command is accepted,
// every plan has the promised shape, and a seed always plays the same battle.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <variant>

#include "ai_battle_gen.hpp"
#include "kestrel/battle/ai/plan.hpp"
#include "kestrel/json/record.hpp"
#include "kestrel/script/fingerprint.hpp"

namespace kestrel::battle {
namespace {

using testing::GenShape;

GenShape shape_for(std::uint64_t seed) {
    GenShape g;
    g.width = 8 + static_cast<std::int32_t>(seed % 5);
    g.height = 7 + static_cast<std::int32_t>(seed % 3);
    g.players = 2 + static_cast<std::uint32_t>(seed % 3);
    g.allies = static_cast<std::uint32_t>(seed % 4 == 0);
    g.enemies = 2 + static_cast<std::uint32_t>(seed % 4);
    g.turn_limit = 6 + static_cast<std::uint32_t>(seed % 4);
    return g;
}

struct Played {
    testing::AiRun run;
    BattleState state;
};

Played play(load::LoadedPack& pack, std::uint64_t seed) {
    BattleState state = testing::generated_battle(pack, seed, shape_for(seed));
    // A turn is at most three phases; one more turn's worth stands for "never ends".
    const std::uint32_t cap = 3 * (state.turn_limit + 1);
    auto run = testing::play_ai_battle(state, pack, cap);
    return {std::move(run), std::move(state)};
}

TEST(BattleAiPlanBattles, EndAcceptedAndRepeatable) {
    load::LoadedPack packs[2] = {testing::generated_pack(false), testing::generated_pack(true)};
    std::size_t commands = 0;
    std::size_t victories = 0;
    for (std::uint64_t seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        auto& pack = packs[seed % 2];
        const Played first = play(pack, seed);
        ASSERT_FALSE(first.run.refused) << *first.run.refused;
        ASSERT_TRUE(first.state.outcome.has_value()) << "no end after " << first.run.phases << " phases";
        commands += first.run.commands;
        victories += std::holds_alternative<Outcome::Victory>(first.state.outcome->value);
        if (seed % 10 == 0) {
            const Played again = play(pack, seed);
            EXPECT_EQ(script::fnv1a_64(json::to_text(again.run.events)),
                      script::fnv1a_64(json::to_text(first.run.events)));
            EXPECT_EQ(again.state, first.state);
        }
    }
    // Both ways of ending occur, and the battles are not all over at once.
    EXPECT_GT(victories, 0u);
    EXPECT_LT(victories, 200u);
    EXPECT_GT(commands, 200u * 10);
}

// Every plan is an optional Move to another tile followed by exactly one other command of that unit.
TEST(BattleAiPlanBattles, PlansHaveTheirShape) {
    auto pack = testing::generated_pack(false);
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        BattleState state = testing::generated_battle(pack, seed, shape_for(seed));
        (void)begin_battle(state, pack);
        for (int phase = 0; phase < 6 && !state.outcome; ++phase) {
            for (std::uint64_t id = 0; id < state.units.size() && !state.outcome; ++id) {
                const auto plan = ai_plan_unit(state, pack, id);
                const Unit& u = state.units[id];
                if (u.side != state.phase || !u.active() || u.acted || u.has_status()) {
                    EXPECT_TRUE(plan.empty());
                    continue;
                }
                ASSERT_FALSE(plan.empty());
                ASSERT_LE(plan.size(), 2u);
                if (plan.size() == 2) {
                    const auto* move = std::get_if<Command::Move>(&plan[0].value);
                    ASSERT_NE(move, nullptr) << debug_text(plan[0]);
                    EXPECT_EQ(move->unit, id);
                    EXPECT_NE(move->to, u.pos);
                }
                const auto& last = plan.back().value;
                EXPECT_FALSE(std::holds_alternative<Command::Move>(last) ||
                             std::holds_alternative<Command::EndPhase>(last))
                    << debug_text(plan.back());
                std::visit(
                    [&](const auto& c) {
                        if constexpr (requires { c.unit; }) {
                            EXPECT_EQ(c.unit, id);
                        }
                    },
                    last);
                for (const auto& c : plan) {
                    if (state.outcome) break;  // the move reached a goal
                    ASSERT_TRUE(apply_action(state, pack, c).has_value()) << debug_text(c);
                }
            }
            if (!state.outcome) {
                ASSERT_TRUE(apply_action(state, pack, Command{Command::EndPhase{}}).has_value());
            }
        }
    }
}

}  // namespace
}  // namespace kestrel::battle
