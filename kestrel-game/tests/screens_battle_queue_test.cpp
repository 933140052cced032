/*
 * Checks how queued animation steps are played over frames, and the ring buffer that keeps its
 * elements in order. A small player owns the queue, the visuals it changes and the requests it
 * emits; each call to frame advances the queue once and returns that frame's requests as text. The
 * tests enqueue steps and then watch the current step, the queue's length, the pause flag and the
 * visuals. One test starts from battle events and so covers the conversion to steps as well.
 */
#include <gtest/gtest.h>

#include "kestrel/game/screens/battle/anim.hpp"
#include "kestrel/game/screens/battle/ring.hpp"
#include "support/battle_anim.hpp"

namespace kestrel::game::battle_screen {
namespace {

using test::anim_step;
using Strings = std::vector<std::string>;

// A path of one cell has nothing to walk: the step puts unit 0 there and finishes on its first
// tick, without a request. The unit's x then tells which jump was played last.
AnimStep jump(std::int32_t x) {
    return anim_step(AnimStep::Move{0, {{x, 0}}});
}

AnimStep notice(float duration) {
    return anim_step(
        AnimStep::Notice{AnimBanner{"보너스 달성!", std::nullopt, std::nullopt, 0, duration, 4}});
}

struct Player {
    BattleAnim anim;
    BattleVisuals visuals = BattleVisuals::create(test::anim_state());
    FxDefs fx = test::anim_fx();
    AnimRequests requests;

    Strings frame(float dt, bool hurry = false) {
        // Cleared first so that the result holds this frame's requests and not those of earlier
        // frames.
        requests.clear();
        anim.update(dt, hurry, visuals, fx, requests);
        return test::request_texts(requests);
    }
};

TEST(BattleAnimQueue, AtMostSixteenStepsFinishInOneFrame) {
    Player p;
    std::vector<AnimStep> steps;
    for (std::int32_t x = 0; x < 20; ++x)
        steps.push_back(jump(x));
    p.anim.enqueue(std::move(steps));
    EXPECT_TRUE(p.anim.resync);
    EXPECT_FALSE(p.anim.idle());

    // The frame's limit is reached after the jumps to x 0 to 15. The other four wait in the queue
    // although each would take no time.
    p.frame(0.016f);
    EXPECT_EQ(p.visuals.units[0].pos, (Point{15, 0}));
    EXPECT_EQ(p.anim.queue.size(), 4u);
    EXPECT_FALSE(p.anim.current.has_value());
    p.frame(0.016f);
    EXPECT_EQ(p.visuals.units[0].pos, (Point{19, 0}));
    EXPECT_TRUE(p.anim.idle());
    p.frame(0.016f);  // idle: nothing to play
    EXPECT_TRUE(p.anim.idle());
}

TEST(BattleAnimQueue, AStepThatGoesOnStaysCurrentAndTheNextStartsWithNoTime) {
    Player p;
    p.anim.enqueue({notice(1.6f), anim_step(AnimStep::Strike{0, 1, 10, 0, false, false}), jump(4)});
    p.frame(1.0f);
    ASSERT_TRUE(p.anim.current.has_value());
    EXPECT_FLOAT_EQ(p.anim.current->elapsed, 1.0f);
    EXPECT_EQ(p.anim.queue.size(), 2u);

    // The notice ends; the strike gets its first tick with dt 0 and waits for the next frame.
    EXPECT_EQ(p.frame(1.0f), (Strings{"follow 3,2"}));
    ASSERT_TRUE(p.anim.current.has_value());
    EXPECT_TRUE(std::holds_alternative<AnimStep::Strike>(p.anim.current->kind));
    EXPECT_EQ(p.anim.current->elapsed, 0);
    EXPECT_FALSE(p.visuals.banner.has_value());

    // The full second is enough for the strike to hit and end, and the jump behind it still plays
    // in the same frame.
    EXPECT_EQ(p.frame(1.0f), (Strings{"cue hit"}));
    EXPECT_TRUE(p.anim.idle());
    EXPECT_EQ(p.visuals.units[0].pos, (Point{4, 0}));
}

TEST(BattleAnimQueue, HurryReachesEveryStepOfTheFrame) {
    Player p;
    p.anim.enqueue({notice(1.6f), anim_step(AnimStep::TerrainChange{{1, 1}}), notice(1.6f)});
    EXPECT_TRUE(p.frame(0.2f, true).empty());  // too early to hurry the notice
    // At 0.4 s the hurried notice may end. The terrain change then starts with no time at all and
    // ends at once only because hurry reaches it too.
    EXPECT_EQ(p.frame(0.2f, true), (Strings{"center 1,1", "terrain 1,1"}));
    ASSERT_TRUE(p.anim.current.has_value());  // the second notice has only just begun
    EXPECT_TRUE(p.visuals.banner.has_value());
    p.frame(0.4f, true);
    EXPECT_TRUE(p.anim.idle());
    EXPECT_FALSE(p.visuals.banner.has_value());
}

TEST(BattleAnimQueue, ASceneStepPausesTheQueueUntilCleared) {
    Player p;
    p.anim.enqueue({jump(1), anim_step(AnimStep::Drama{"talk", std::nullopt}), jump(2)});
    EXPECT_EQ(p.frame(0.016f), (Strings{"drama talk"}));
    EXPECT_TRUE(p.anim.paused);
    EXPECT_FALSE(p.anim.idle());
    EXPECT_EQ(p.visuals.units[0].pos, (Point{1, 0}));
    EXPECT_EQ(p.anim.queue.size(), 1u);

    // A paused queue ignores time, so even half a second leaves the jump waiting. The scene step
    // itself is already used up; once the caller clears the flag, play goes on with the step after
    // it.
    EXPECT_TRUE(p.frame(0.5f).empty());
    EXPECT_EQ(p.visuals.units[0].pos, (Point{1, 0}));

    p.anim.paused = false;
    p.frame(0.016f);
    EXPECT_EQ(p.visuals.units[0].pos, (Point{2, 0}));
    EXPECT_TRUE(p.anim.idle());

    // A scene step that starts the frame pauses as well.
    p.anim.enqueue({anim_step(AnimStep::Drama{"duel", TerrainMap{{"a", "b"}}}), jump(3)});
    EXPECT_EQ(p.frame(0.016f), (Strings{"drama duel +terrain"}));
    EXPECT_TRUE(p.anim.paused);
    EXPECT_EQ(p.anim.queue.size(), 1u);
}

TEST(BattleAnimQueue, EnqueueingNothingStillAsksForAResync) {
    Player p;
    p.anim.enqueue({});
    EXPECT_TRUE(p.anim.resync);
    EXPECT_TRUE(p.anim.idle());
}

TEST(BattleAnimQueue, ConvertedEventsPlayToIdle) {
    namespace E = battle::event;
    Player p;
    const battle::Events events{
        {E::PhaseStart{battle::Side::Enemy, 4}},
        {E::Moved{1, {{3, 2}, {3, 3}, {3, 4}}}},
        {E::Strike{1, 0, 120, 5, false}},
        {E::ExpGained{1, 12}},
        {E::Victory{}},
    };
    p.anim.enqueue(BattleAnim::from_events(events, test::anim_state(), test::anim_pack(), p.fx));
    Strings all;
    // The limit of 400 frames, about 6.7 s, keeps a queue that never becomes idle from hanging the
    // test; the check after the loop then fails instead.
    for (int frame = 0; frame < 400 && !p.anim.idle(); ++frame) {
        p.visuals.tick(1.0f / 60);
        const auto got = p.frame(1.0f / 60);
        all.insert(all.end(), got.begin(), got.end());
    }
    EXPECT_TRUE(p.anim.idle());
    // The move sounds on its first segment and not on its second. The strike comes from (3, 4)
    // against a unit at (2, 2), which is not adjacent, so an arrow is heard before the hit.
    EXPECT_EQ(all, (Strings{"phase enemy", "cue phase", "follow 3,3", "cue step", "follow 3,4", "follow 2,2",
                            "cue arrow", "cue hit", "ended victory"}));
    EXPECT_EQ(p.visuals.phase, battle::Side::Enemy);
    EXPECT_EQ(p.visuals.units[1].pos, (Point{3, 4}));
    EXPECT_FLOAT_EQ(p.visuals.units[0].hp, 880);
    EXPECT_EQ(p.visuals.units[1].exp, 52u);
    // The outcome is shown while the last step runs and is cleared when that step ends.
    EXPECT_EQ(p.visuals.outcome, outcome::kNone);
}

TEST(RingQueue, KeepsOrderAcrossWrapAndGrowth) {
    RingQueue<std::string> ring;
    int next_in = 0;
    int next_out = 0;
    // Interleaved pushes and pops walk the head around the ring while it grows past its first size.
    for (int round = 0; round < 6; ++round) {
        // Five in and three out leave two more each round, so six rounds end with 12 elements,
        // numbers 18 to 29.
        for (int i = 0; i < 5; ++i)
            ring.push_back(std::to_string(next_in++));
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(next_out);
            ASSERT_EQ(ring.front(), std::to_string(next_out));
            EXPECT_EQ(ring.pop_front(), std::to_string(next_out++));
        }
    }
    EXPECT_EQ(ring.size(), 12u);
    // The index counts from the front, wherever the head lies in storage, so 11 is the newest
    // element.
    EXPECT_EQ(ring[11], std::to_string(next_in - 1));
    while (!ring.empty())
        EXPECT_EQ(ring.pop_front(), std::to_string(next_out++));
    EXPECT_EQ(next_out, next_in);
    // A drained ring has to take new elements again, with the head left where the pops moved it.
    ring.push_back("again");
    EXPECT_EQ(ring.front(), "again");
    ring.clear();
    EXPECT_TRUE(ring.empty());
}

}  // namespace
}  // namespace kestrel::game::battle_screen
