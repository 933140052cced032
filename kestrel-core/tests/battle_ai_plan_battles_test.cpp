// The AI playing every side of made-up battles: each battle ends, every planned command is accepted,
// every plan has the promised shape, and a seed always plays the same battle.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>

#include "ai_battle_gen.hpp"
#include "kestrel/battle/ai/plan.hpp"
#include "kestrel/json/record.hpp"
#include "kestrel/script/fingerprint.hpp"

namespace kestrel::battle {
namespace {
namespace KESTREL_UNITY_ID {

using testing::GenShape;

// The shape depends on the seed alone: width 8 to 12, height 7 to 9, 2 to 4 players, 2 to 5
// enemies and a limit of 6 to 9 turns. Seed 8 gives 11 by 9 tiles, 4 players, 1 ally, 2 enemies
// and 6 turns. Ally, enemies and limit all follow seed % 4, so a battle with an ally has 2 enemies
// and 6 turns. The recorded hashes below rest on these formulas, and a change here means filling
// that table again.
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

// What the run reported, such as its events, phases and any refusal, together with the battle as
// it stood when play stopped.
struct Played {
    testing::AiRun run;
    BattleState state;
};

// Builds the battle from the seed and lets the AI play it to its end or to the cap. Seed and pack
// are the only inputs, which is what makes a second run comparable with the first.
Played play(load::LoadedPack& pack, std::uint64_t seed) {
    BattleState state = testing::generated_battle(pack, seed, shape_for(seed));
    // A turn is at most three phases; one more turn's worth stands for "never ends".
    const std::uint32_t cap = 3 * (state.turn_limit + 1);
    // Plays on `state` in place, so the state returned is the final position and not the generated
    // one. A limit of 6 turns gives a cap of 3 * 7 = 21 phases.
    auto run = testing::play_ai_battle(state, pack, cap);
    return {std::move(run), std::move(state)};
}

// The event log of every seed's battle, as the planner played it before its searches were made cheaper:
// any change of choice, command or order shows here. Filled by running with KESTREL_PRINT_AI_HASHES set.
constexpr std::uint64_t kEventLogHashes[200] = {
    0x341f966dd28d7a6bull, 0xbb5b40a62605897dull, 0x10609766e68e5d4aull, 0x87dfb407d50665a7ull,
    0x88d0d6595bb151a8ull, 0x7e9a2f8c03583c24ull, 0x7621b4e1ebe8cb84ull, 0x2d5a8ae6a14e498eull,
    0xd4b6d07546c1f5e6ull, 0x9b531134c4251beaull, 0xf8ed2f0b42581402ull, 0x37c5b202d0a97ea1ull,
    0xaf506a902e14860aull, 0xef058412f7070a33ull, 0x15474addbf25dad6ull, 0xd7b06c482c6336baull,
    0xbba736c52f0d11f6ull, 0xab457d28af882004ull, 0xf75becfe98ab45e1ull, 0x445fd99d7fce9e7dull,
    0x48416ce50b7bdf7bull, 0x8e5902fe01228178ull, 0xf732bf07f79b5c61ull, 0x3fc4f6169e9d4283ull,
    0x05bf7b8b47ca8528ull, 0x985239383feaf0dbull, 0x84c5df5480b60ea4ull, 0x565f7e147da25d3bull,
    0x7652754f609bdef5ull, 0xa7a5e918ae62ab8cull, 0xe6b73d07af7ca95aull, 0xaa46b7c7cd18f6efull,
    0xcd91ad5d01a5a0ffull, 0x41862e524c504e4aull, 0x88d0d6595bb151a8ull, 0x3d9979b6e20cb482ull,
    0x13c7418c53633ae5ull, 0x1965c9cab203b55bull, 0x17282892da8dc7bcull, 0x233f14861bf840d9ull,
    0xf89a99f514069ddcull, 0x7c7818d910941635ull, 0x427ebdf31d969f0full, 0x1c084e14c0328bd3ull,
    0x04823ad1c4d27928ull, 0x96e9536617d296a7ull, 0x4e2c8d97116845caull, 0xa2bde3c73a49fc8cull,
    0x65f1877de90bfab3ull, 0x38337b6de4ca0944ull, 0x95677ae7250e8824ull, 0x2f331c1723bd3dd9ull,
    0xf764c278e2b50318ull, 0x9b45b2825f841f41ull, 0x233f14861bf840d9ull, 0x270b841789f19021ull,
    0x0f23654879e55979ull, 0xcb7cbb9c3b8faa64ull, 0x1a599849a29eee22ull, 0x1de2441546da6713ull,
    0x0cdeb2c09f0a7a81ull, 0xebfb06d6c640378cull, 0xfb0206aa805018c1ull, 0xc1edf9a4e6cdcb74ull,
    0xfde3e5dca3eff74eull, 0x88d0d6595bb151a8ull, 0xc39ac7c83b3c185eull, 0x02c777cc9613f23aull,
    0x7d26394bbb75df89ull, 0x839780a1d8527e50ull, 0x9d78b418d7f6a23aull, 0x48588aae030f1b9bull,
    0x1e6cedf5feceb5f8ull, 0x47488f27f9038b8dull, 0x6411ed048a0ec0c5ull, 0xb5fd4e076de82251ull,
    0x5ada12a8ba36c6dcull, 0xc4d226c92bf24c1bull, 0xbca89cd6114e9bf3ull, 0xbd3cebe175f86122ull,
    0x346b08b0f82711d4ull, 0x7dce7edb4a8415bdull, 0x0bfc5784a8f846f6ull, 0x74614814ff84d8cdull,
    0x4b4dbee753cea658ull, 0x1a15ba687f61907dull, 0x70b673d605b8ea74ull, 0x3499e5199e638106ull,
    0x98382875e083a2d0ull, 0xb9e6ac1a9f7d88e3ull, 0x618cb885cd51447eull, 0x567ee4fc586f95e2ull,
    0x17b5e3a6b76d5e14ull, 0x8205fc85121454fbull, 0x96e9536617d296a7ull, 0x4519aba11ab399beull,
    0x52f7b226f7a224edull, 0xc2b4887e2d40a91full, 0x8f7d1a86e0fc043eull, 0xe81a33da81dbfc2dull,
    0x26de702b421e6922ull, 0x650dbd23d03fadf5ull, 0x762df740f6dfcdbdull, 0x99de143079467c38ull,
    0xc2ffd46dfcad2256ull, 0x597a0e6e78b3acfcull, 0x997ec5268bf57151ull, 0x763c74643cbdb75full,
    0x9bc0d40bfc94cb5cull, 0xcca70a18b6b1456cull, 0x6e63b35e47eba597ull, 0x5170149ef9eb4c6bull,
    0xf63619634c48ebf1ull, 0x201cdbff5ea1d339ull, 0x48edd60cbcfce601ull, 0xb62f7482d09d3b4cull,
    0xda06242fe866cf98ull, 0xf0f22a76b61ff692ull, 0xeb49eb157c308921ull, 0x9471e1970f60395dull,
    0x8fa94ae72c3145e4ull, 0x90eaa1cba357102eull, 0x35a55f2e3793d26bull, 0xa73c1ef9e51df22full,
    0xb62110f8c028f139ull, 0xf5d5486c39a275e2ull, 0x233f14861bf840d9ull, 0x3d094ffbec158834ull,
    0xfffc7bf122197254ull, 0xafbf9df1742f2999ull, 0xb00c0cdccbcfb38bull, 0x794c526b5abcf352ull,
    0x34852ff8402bfcc7ull, 0x6e0cc4d853c1eb6dull, 0xaacc471a8372762eull, 0x6f82a66504719633ull,
    0x4f0bf2ec3be95b8cull, 0xe38cdc23b83ac9c0ull, 0x6132628efb354689ull, 0xb1f65eb7fca483a0ull,
    0xac0979493d4b5385ull, 0x143797c0982e3530ull, 0xeed5082875bb6738ull, 0xcc58b3fc4d9d28bdull,
    0x65f2f233e9176acbull, 0x2e4652c24fd2338cull, 0xbb684e7f214f8aa9ull, 0x9866c99070d1e81dull,
    0xbcdb4734d2822168ull, 0x7c2b1708241d767dull, 0xb00294521ff6bcadull, 0xb0fa050737974fc7ull,
    0x43a03cb2de4f34d9ull, 0x796db87120ec3bc5ull, 0xb078c74e9608ff88ull, 0xd8678fb224bc5761ull,
    0xe1007acdbf73a6e8ull, 0xe0b67c2c00316889ull, 0x54b994c57f1aa716ull, 0x00ab16bb28f102fdull,
    0x50dfbbd1695b9519ull, 0x233f14861bf840d9ull, 0x45eee0b0fc505a64ull, 0x96e9536617d296a7ull,
    0xd66d0e6254b3efe3ull, 0x3245acfe96b62324ull, 0x5cb6224fb2e10e9full, 0x389713c9e87ca81dull,
    0xde9a48b9601a493eull, 0x306467b52f0cbfa3ull, 0x87beb977fd8bdcdaull, 0x4f7a51fd3672a7c2ull,
    0x0326df942344c272ull, 0x96b242000d908c36ull, 0x57524f111e091f61ull, 0xcd29911ebc2a55e3ull,
    0x233f14861bf840d9ull, 0x5460b09bb0639e8eull, 0x5dcc445c745ce73bull, 0x04cebd6994180b12ull,
    0x5fdb3a4f9d69f2abull, 0xf85862453d8a06feull, 0x23e035be5248f0eeull, 0x52fb4fa1c25ac5f7ull,
    0x8bc28fd9e81da3ffull, 0xe664e6445c9e7a5aull, 0x8b7e2c580f9e87ecull, 0x36d4a621fae87ce5ull,
    0x9f9fc27b3244c4b1ull, 0x2abc0932d00af33full, 0x17c7131e4f7b0a17ull, 0xcf05f855bf9c5cc3ull,
    0x4ccdccfc9dcfaa65ull, 0xa977dede49b23067ull, 0x5fb261dccb17d8b8ull, 0x2d778c09ed19f951ull,
    0xf2c26b38ad5dcd71ull, 0xf9c15925ce257089ull, 0x96e9536617d296a7ull, 0xb81a565ab858f821ull,
};

TEST(BattleAiPlanBattles, EndAcceptedAndRepeatable) {
    // Both packs outlive the loop, so later seeds play on a pack that earlier battles have already
    // used.
    load::LoadedPack packs[2] = {testing::generated_pack(false), testing::generated_pack(true)};
    std::size_t commands = 0;
    std::size_t victories = 0;
    for (std::uint64_t seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        // Odd seeds play on the pack generated with true, even seeds on the other. The replays
        // below fall on multiples of ten, so they use the even one.
        auto& pack = packs[seed % 2];
        const Played first = play(pack, seed);
        // The message dereferences the refusal, which is fine because gtest evaluates it only when
        // the assertion fails, that is, when there is one.
        ASSERT_FALSE(first.run.refused) << *first.run.refused;
        // No outcome means that the cap stopped the battle. The test ends here then, because the
        // victory count below reads the outcome's value.
        ASSERT_TRUE(first.state.outcome.has_value()) << "no end after " << first.run.phases << " phases";
        // Hashes the events as JSON text, so a change in how events are written shows just as a
        // change in the AI's choices does.
        const auto log_hash = script::fnv1a_64(json::to_text(first.run.events));
        // Any value of the variable, even an empty one, prints one table line for each seed in
        // order. The comparison still runs, so with an outdated table the test fails while it
        // prints; as an EXPECT it lets the loop go on to the next seed.
        if (std::getenv("KESTREL_PRINT_AI_HASHES") != nullptr)
            std::printf("0x%016llxull,\n", static_cast<unsigned long long>(log_hash));
        // Seeds start at 1 and the table at 0. It has 200 entries, so the loop's upper bound and
        // the table must change together.
        EXPECT_EQ(log_hash, kEventLogHashes[seed - 1]);
        commands += first.run.commands;
        victories += std::holds_alternative<Outcome::Victory>(first.state.outcome->value);
        // Twenty of the seeds are played twice. The second run comes in the same process and on
        // the same pack, so anything left over from the first that sways a choice would show.
        if (seed % 10 == 0) {
            const Played again = play(pack, seed);
            EXPECT_EQ(script::fnv1a_64(json::to_text(again.run.events)),
                      script::fnv1a_64(json::to_text(first.run.events)));
            // Two logs could match while the positions differ, so the final states are compared as
            // well.
            EXPECT_EQ(again.state, first.state);
        }
    }
    // Both ways of ending occur, and the battles are not all over at once.
    EXPECT_GT(victories, 0u);
    EXPECT_LT(victories, 200u);
    // More than 2000 commands over 200 battles, which is above ten a battle on average.
    EXPECT_GT(commands, 200u * 10);
}

// Every plan is an optional Move to another tile followed by exactly one other command of that unit.
TEST(BattleAiPlanBattles, PlansHaveTheirShape) {
    auto pack = testing::generated_pack(false);
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        BattleState state = testing::generated_battle(pack, seed, shape_for(seed));
        (void)begin_battle(state, pack);
        // Up to six phases, which is two full turns when all three sides have a phase. An outcome
        // ends the loop early.
        for (int phase = 0; phase < 6 && !state.outcome; ++phase) {
            // Unit ids are positions in state.units. Units of all sides are asked in each phase,
            // so the empty plan of those that may not act is checked too. An outcome can come in
            // the middle of a phase, hence the test in both loops.
            for (std::uint64_t id = 0; id < state.units.size() && !state.outcome; ++id) {
                const auto plan = ai_plan_unit(state, pack, id);
                // Read before the plan is carried out, so `pos` is still the tile the unit starts
                // from. The reference is not used once the commands below change the state.
                const Unit& u = state.units[id];
                // A unit of another side, one that is not active, one that has acted and one under
                // a status all get an empty plan. For the others an empty plan is a failure, since
                // a unit with nothing better to do is given a wait.
                if (u.side != state.phase || !u.active() || u.acted || u.has_status()) {
                    EXPECT_TRUE(plan.empty());
                    continue;
                }
                ASSERT_FALSE(plan.empty());
                ASSERT_LE(plan.size(), 2u);
                if (plan.size() == 2) {
                    // Staying put is expressed by leaving the Move out, so a plan of two must open
                    // with a Move to a different tile.
                    const auto* move = std::get_if<Command::Move>(&plan[0].value);
                    ASSERT_NE(move, nullptr) << debug_text(plan[0]);
                    EXPECT_EQ(move->unit, id);
                    EXPECT_NE(move->to, u.pos);
                }
                // The phase is not a unit's to end: the test does that itself once all units have
                // been asked.
                const auto& last = plan.back().value;
                EXPECT_FALSE(std::holds_alternative<Command::Move>(last) ||
                             std::holds_alternative<Command::EndPhase>(last))
                    << debug_text(plan.back());
                std::visit(
                    [&](const auto& c) {
                        // The lambda is compiled for each kind of command; a kind without a unit
                        // member skips the check instead of breaking the build.
                        if constexpr (requires { c.unit; }) {
                            EXPECT_EQ(c.unit, id);
                        }
                    },
                    last);
                // Carrying the plan out matters for the next unit as well, which plans on the
                // board that this one leaves behind.
                for (const auto& c : plan) {
                    if (state.outcome) break;  // the move reached a goal
                    ASSERT_TRUE(apply_action(state, pack, c).has_value()) << debug_text(c);
                }
            }
            if (!state.outcome) {
                // Without this the phase would stay with the same side, and the next round would
                // ask units that have already acted.
                ASSERT_TRUE(apply_action(state, pack, Command{Command::EndPhase{}}).has_value());
            }
        }
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::battle
