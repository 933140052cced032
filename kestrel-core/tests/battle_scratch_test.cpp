// A battle's working memory belongs to its owner: battles played one after another in one thread, each
// pack loaded where the last one stood, play as each plays alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "ai_battle_gen.hpp"
#include "kestrel/battle/scratch.hpp"
#include "kestrel/battle/session.hpp"
#include "kestrel/json/record.hpp"

namespace kestrel::battle {
namespace {
namespace KESTREL_UNITY_ID {

using testing::GenShape;

constexpr std::uint64_t kSeed = 5;

GenShape shape() {
    GenShape g;
    g.width = 11;
    g.height = 9;
    g.players = 3;
    g.allies = 1;
    g.enemies = 4;
    g.turn_limit = 8;
    return g;
}

// The generated pack with its terrain list changed: in the other order, the forest as cheap to cross as
// the plain and the hill a fortress.
load::LoadedPack changed_terrain_pack() {
    auto pack = testing::generated_pack(false);
    std::reverse(pack.terrain.begin(), pack.terrain.end());
    for (auto& t : pack.terrain) {
        if (t.id == "forest") t.cost["foot"] = 1;
        if (t.id == "hill") t.defense = 60;
    }
    return pack;
}

struct Played {
    std::string log;  // every event, as text
    BattleState state;

    bool operator==(const Played&) const = default;
};

// The seed's battle played to its end by a session, the computer on both sides.
Played play_session(load::LoadedPack& pack) {
    Session session(testing::generated_battle(pack, kSeed, shape()));
    Events events = session.begin(pack);
    for (int step = 0; step < 20'000 && !session.decided(); ++step) {
        AiStep s = session.ai_step(pack);
        session.settle();
        if (auto* acted = std::get_if<AiStep::Acted>(&s.value))
            events.insert(events.end(), acted->events.begin(), acted->events.end());
        if (std::holds_alternative<AiStep::PhaseNotEnded>(s.value)) ADD_FAILURE() << "the phase cannot end";
    }
    EXPECT_TRUE(session.decided());
    return {json::to_text(events), session.state()};
}

// The seed's battle played to its end in `scratch`.
Played play_in(load::LoadedPack& pack, Scratch& scratch) {
    BattleState state = testing::generated_battle(pack, kSeed, shape());
    const auto run = testing::play_ai_battle(state, pack, 40, scratch);
    EXPECT_FALSE(run.refused) << *run.refused;
    return {json::to_text(run.events), std::move(state)};
}

TEST(BattleScratch, PacksLoadedWhereTheLastStoodPlayAsAlone) {
    // Each battle alone, by a session and by one scratch, with its pack where no pack stood before.
    Played alone[2];
    Played alone_in[2];
    {
        auto pack = testing::generated_pack(false);
        alone[0] = play_session(pack);
        Scratch fresh;
        alone_in[0] = play_in(pack, fresh);
    }
    {
        auto pack = changed_terrain_pack();
        alone[1] = play_session(pack);
        Scratch fresh;
        alone_in[1] = play_in(pack, fresh);
    }
    // The change of terrain shows in the battle, so memory of the first pack would too.
    ASSERT_NE(alone[0].log, alone[1].log);

    std::optional<load::LoadedPack> slot;
    slot.emplace(testing::generated_pack(false));
    const load::LoadedPack* at = &*slot;
    EXPECT_EQ(play_session(*slot), alone[0]);
    slot.emplace(changed_terrain_pack());
    ASSERT_EQ(&*slot, at);
    EXPECT_EQ(play_session(*slot), alone[1]);

    // One scratch carried from the first battle into the second, as a caller that keeps its own might.
    Scratch scratch;
    slot.emplace(testing::generated_pack(false));
    EXPECT_EQ(play_in(*slot, scratch), alone_in[0]);
    slot.emplace(changed_terrain_pack());
    EXPECT_EQ(play_in(*slot, scratch), alone_in[1]);
}

// A session whose pack is replaced halfway by an equal one loaded in its place plays on as if nothing
// happened: its memory of the first is dropped, not read.
TEST(BattleScratch, SessionDropsTheMemoryOfAReplacedPack) {
    std::optional<load::LoadedPack> slot;
    slot.emplace(testing::generated_pack(false));
    const Played whole = play_session(*slot);

    slot.emplace(testing::generated_pack(false));
    Session session(testing::generated_battle(*slot, kSeed, shape()));
    Events events = session.begin(*slot);
    for (int step = 0; step < 20'000 && !session.decided(); ++step) {
        if (step == 40) {
            load::LoadedPack same = *slot;
            slot.emplace(std::move(same));
        }
        AiStep s = session.ai_step(*slot);
        session.settle();
        if (auto* acted = std::get_if<AiStep::Acted>(&s.value))
            events.insert(events.end(), acted->events.begin(), acted->events.end());
    }
    EXPECT_EQ(json::to_text(events), whole.log);
    EXPECT_EQ(session.state(), whole.state);
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::battle
