/*
 * Plays single animation steps with chosen time slices and checks what they change and request.
 * The helper play feeds the slices to BattleAnim::step until it reports the end, and returns the
 * requests of that call as text. A step keeps its own progress, such as elapsed time, stage and
 * bars, so playing the same step again with the same visuals continues where it stopped. The
 * slices fall just before or after a change, or cross several in one tick. The visuals are not
 * ticked here, so effects and floating texts pile up for the checks.
 */
#include <gtest/gtest.h>

#include "kestrel/game/screens/battle/anim.hpp"
#include "support/battle_anim.hpp"

namespace kestrel::game::battle_screen {
namespace {

using test::anim_step;
using Strings = std::vector<std::string>;

// Ticks the step once per dt until it finishes; `finished` is the index of the finishing tick, or -1.
struct Played {
    // What the step asked for during one call to play, in order; requests of an earlier call are
    // not included.
    Strings requests;
    int finished = -1;
};

Played play(AnimStep& step, BattleVisuals& visuals, const std::vector<float>& dts,
            const std::vector<bool>& hurry = {}) {
    static const FxDefs fx = test::anim_fx();
    AnimRequests out;
    Played played;
    for (std::size_t i = 0; i < dts.size(); ++i) {
        // A hurry list shorter than dts, or none at all, means no hurry for the remaining ticks.
        const bool h = i < hurry.size() && hurry[i];
        // The step is passed by reference and keeps its elapsed time, which is why a test can
        // check the middle of a timeline and then go on.
        if (BattleAnim::step(step, dts[i], h, visuals, fx, out)) {
            played.finished = static_cast<int>(i);
            break;
        }
    }
    played.requests = test::request_texts(out);
    return played;
}

BattleVisuals visuals() {
    return BattleVisuals::create(test::anim_state());
}

battle::StrategyHit hit(std::uint64_t unit, bool success, std::int32_t damage, std::int32_t healed,
                        std::int32_t morale, std::optional<battle::StatusKind> status = std::nullopt) {
    return {unit, success, damage, healed, morale, status};
}

std::vector<std::string> effect_names(const BattleVisuals& v) {
    std::vector<std::string> out;
    for (const auto& fx : v.effects)
        out.push_back(fx.name);
    return out;
}

TEST(BattleAnimSteps, MoveWalksTheCellsAndAnnouncesThem) {
    const std::vector<Pos> path{{2, 2}, {3, 2}, {3, 3}, {3, 4}, {2, 4}};
    {
        SCOPED_TRACE("one long frame reaches the end at once");
        auto v = visuals();
        auto step = anim_step(AnimStep::Move{0, path});
        // Four segments of 0.1 s end at 0.4 s, so this tick jumps over the cells in between, and
        // they are neither followed nor sounded.
        const auto played = play(step, v, {0.5f});
        EXPECT_EQ(played.finished, 0);
        EXPECT_EQ(played.requests, (Strings{"follow 2,4"}));  // the fourth segment: odd, no step sound
        EXPECT_EQ(v.units[0].pos, (Point{2, 4}));
        EXPECT_EQ(v.units[0].pose, pose::kStand);
    }
    {
        SCOPED_TRACE("frame by frame");
        auto v = visuals();
        auto step = anim_step(AnimStep::Move{0, path});
        // 0.05 s lies in segment 0, which follows (3, 2) and sounds. 0.15 s is half way through
        // segment 1, from (3, 2) to (3, 3), hence y 2.5; odd segments are silent.
        auto played = play(step, v, {0.05f, 0.1f});
        EXPECT_EQ(played.finished, -1);
        EXPECT_EQ(played.requests, (Strings{"follow 3,2", "cue step", "follow 3,3"}));
        EXPECT_NEAR(v.units[0].pos.x, 3, 1e-5);
        EXPECT_NEAR(v.units[0].pos.y, 2.5f, 1e-5);
        EXPECT_EQ(v.units[0].facing, facing::kDown);
        EXPECT_EQ(v.units[0].pose, pose::kWalk);
        // At 0.25 s segment 2 sounds again, at 0.35 s segment 3 turns left in silence, and 0.55 s
        // is past the end.
        played = play(step, v, {0.1f, 0.1f, 0.2f});
        EXPECT_EQ(played.finished, 2);
        EXPECT_EQ(played.requests, (Strings{"follow 3,4", "cue step", "follow 2,4"}));
        EXPECT_EQ(v.units[0].pos, (Point{2, 4}));
        EXPECT_EQ(v.units[0].facing, facing::kLeft);
        EXPECT_EQ(step.last_tile, 4u);
    }
    {
        SCOPED_TRACE("short paths end on the first tick and show a hidden unit");
        auto v = visuals();
        // An empty path gives no cell to go to, so the unit is shown where it already stands, at
        // (4, 6).
        auto none = anim_step(AnimStep::Move{3, {}});
        EXPECT_EQ(play(none, v, {0}).finished, 0);
        EXPECT_TRUE(v.units[3].visible);
        EXPECT_EQ(v.units[3].pos, (Point{4, 6}));
        // With one cell the unit is placed there directly. There is no segment, so there is
        // nothing to follow.
        auto one = anim_step(AnimStep::Move{3, {{1, 7}}});
        const auto played = play(one, v, {0});
        EXPECT_EQ(played.finished, 0);
        EXPECT_TRUE(played.requests.empty());
        EXPECT_EQ(v.units[3].pos, (Point{1, 7}));
    }
}

TEST(BattleAnimSteps, StrikeTimelines) {
    // One strike and what it should show. The push is measured in cells along the line from
    // attacker to defender.
    struct Row {
        const char* name;
        std::int32_t damage;
        float defender_hp;  // shown, of 1000
        bool ranged;
        bool counter;
        Strings requests;
        float push;  // the defender's offset at 0.4 s
        bool falling;
    };
    // Damage counts against the maximum of 1000: 300 is already heavy and 299 is still plain, with
    // pushes of 6/16 and 3/16 of a cell. Taking the last 120 troops is heavy as well, although 120
    // of 1000 is far below that limit, and gives a push of 10/16. The ranged row also covers the
    // counter's floating text.
    const Row rows[] = {
        {"300 of 1000: heavy, pushed 0.375",
         300,
         1000,
         false,
         false,
         {"follow 5,2", "cue hit_heavy"},
         0.375f,
         false},
        {"299 of 1000: a plain hit, pushed 0.1875",
         299,
         1000,
         false,
         false,
         {"follow 5,2", "cue hit"},
         0.1875f,
         false},
        {"99: no push", 99, 1000, false, false, {"follow 5,2", "cue hit"}, 0, false},
        {"960: the strongest push", 960, 1000, false, false, {"follow 5,2", "cue hit_heavy"}, 1.0f, false},
        {"the last troops: heavy, knocked away",
         120,
         120,
         false,
         false,
         {"follow 5,2", "cue hit_heavy"},
         0.625f,
         true},
        {"ranged counter", 50, 1000, true, true, {"follow 5,2", "cue arrow", "cue hit"}, 0, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto v = visuals();
        // One cell left of the defender at (5, 2), so both the lunge and the push run along
        // positive x and y stays zero.
        v.units[0].pos = {4, 2};
        v.units[2].hp = row.defender_hp;
        v.units[2].max_hp = 1000;
        auto step = anim_step(AnimStep::Strike{0, 2, row.damage, 30, row.ranged, row.counter});

        // 0.07 s is half of the 0.14 s the attacker needs to reach the full lunge of 0.3125. A
        // ranged attacker poses but stays in its cell.
        auto played = play(step, v, {0.07f});
        EXPECT_EQ(v.units[0].facing, facing::kRight);
        EXPECT_EQ(v.units[2].facing, facing::kLeft);
        EXPECT_EQ(v.units[0].pose, pose::kAct);
        EXPECT_NEAR(v.units[0].offset.x, row.ranged ? 0 : 0.15625f, 1e-5);  // half the lunge
        EXPECT_EQ(test::floating_texts(v), row.counter ? Strings{"반격"} : Strings{});

        const auto more = play(step, v, {0.13f, 0.2f});  // 0.2 s: the hit; 0.4 s: pushed fully
        // Each call to play returns only its own requests, so the two lists are joined before they
        // are compared with the whole timeline.
        played.requests.insert(played.requests.end(), more.requests.begin(), more.requests.end());
        EXPECT_EQ(played.requests, row.requests);
        EXPECT_EQ(v.units[2].pose, pose::kHurt);
        EXPECT_NEAR(v.units[2].offset.x, row.push, 1e-5);
        EXPECT_EQ(v.units[2].offset.y, 0);
        // The attacker is on its way back: 0.4 - 0.14 = 0.26 s of the 0.3 s return have passed.
        // The return has its own length and does not wait for the defender.
        EXPECT_NEAR(v.units[0].offset.x, row.ranged ? 0 : 0.3125f * (1 - 0.26f / 0.3f), 1e-5);
        // Morale drops by the full 30 with the hit, from 80, while the troops run down over time.
        EXPECT_EQ(v.units[2].morale, 50);
        EXPECT_EQ(effect_names(v), (Strings{row.ranged ? "arrow" : "slash"}));
        EXPECT_EQ(v.units[2].falling, row.falling ? 1u : 0u);

        // 0.89 s is just short of the end and the next slice reaches 0.91 s, which places the end
        // of a strike at about 0.9 s.
        EXPECT_EQ(play(step, v, {0.49f}).finished, -1);  // 0.89 s
        EXPECT_EQ(play(step, v, {0.02f}).finished, 0);
        // Troops stop at zero, as in the row that takes 120 from 120.
        const float left = std::max(0.0f, row.defender_hp - static_cast<float>(row.damage));
        EXPECT_FLOAT_EQ(v.units[2].hp, left);
        EXPECT_EQ(v.units[0].offset, (Point{0, 0}));
        EXPECT_EQ(v.units[0].pose, pose::kStand);
        // A beaten defender keeps its offset, its hurt pose and the direction away from the
        // attacker, because the retreat step starts from them. Resetting them here would make the
        // unit jump back into its cell before it flies off. A surviving defender returns to its
        // cell and stands.
        if (row.falling) {
            EXPECT_EQ(v.units[2].fall_dir, (Point{1, 0}));
            EXPECT_NEAR(v.units[2].offset.x, 0.625f, 1e-5);  // kept for the retreat
            EXPECT_EQ(v.units[2].pose, pose::kHurt);
        } else {
            EXPECT_EQ(v.units[2].offset, (Point{0, 0}));
            EXPECT_EQ(v.units[2].pose, pose::kStand);
        }
    }
}

TEST(BattleAnimSteps, StrikeInOneLongFrameHitsOnceAndBarsRun) {
    auto v = visuals();
    v.units[0].pos = {5, 1};  // straight above 조운
    // Less than the 25 the strike takes, so the result has to stop at 0 and not go negative.
    v.units[2].morale = 10;
    auto step = anim_step(AnimStep::Strike{0, 2, 60, 25, false, false});
    // 0.3 s crosses the hit at 0.14 s in a single tick, so the follow and the hit come together
    // and the bar is already 0.4 of its way: 400 - 24 = 376.
    auto played = play(step, v, {0.3f});
    EXPECT_EQ(played.requests, (Strings{"follow 5,2", "cue hit"}));
    EXPECT_FLOAT_EQ(v.units[2].hp, 400 - 60 * 0.4f);  // (0.3 - 0.14) / 0.4 of the way
    EXPECT_EQ(v.units[2].morale, 0);
    EXPECT_EQ(v.units[0].facing, facing::kDown);
    // The second tick goes far past the end. The bar stops at its target, 400 - 60 = 340, and one
    // text and one bar show that the hit was not applied again.
    played = play(step, v, {5});
    EXPECT_EQ(played.finished, 0);
    EXPECT_TRUE(played.requests.empty());
    EXPECT_FLOAT_EQ(v.units[2].hp, 340);
    EXPECT_EQ(v.texts.size(), 1u);
    EXPECT_EQ(step.bars.size(), 1u);
}

TEST(BattleAnimSteps, StrategyTimelines) {
    {
        SCOPED_TRACE("a two-second effect: impact at 1.3 s, end at 2.3 s");
        auto v = visuals();
        auto step = anim_step(AnimStep::Strategy{
            "황충 · 화계", {hit(1, true, 80, 0, 0), hit(2, false, 0, 0, 0)}, "fire", 0, 2.0f, 6, false});
        // The follow goes to (3, 2), the cell of the first unit hit, and not to the caster's. The
        // cost of 6 is taken from 20 at the start, long before the impact.
        auto played = play(step, v, {0.25f});
        EXPECT_EQ(played.requests, (Strings{"follow 3,2"}));
        EXPECT_EQ(v.units[0].mp, 14);
        EXPECT_EQ(v.units[0].pose, pose::kAct);
        EXPECT_EQ(v.caption, "황충 · 화계");
        EXPECT_FLOAT_EQ(v.caption_life, 2.5f);
        played = play(step, v, {0.25f, 0.75f});  // the effect at 0.5 s; 1.25 s is before the impact
        EXPECT_EQ(played.requests, (Strings{"cue fire"}));
        // One effect for each unit hit, the one the strategy fails on included, but a single cue
        // for both.
        EXPECT_EQ(effect_names(v), (Strings{"fire", "fire"}));
        EXPECT_TRUE(v.texts.empty());
        played = play(step, v, {0.15f});  // 1.4 s
        EXPECT_EQ(played.requests, (Strings{"cue hit"}));
        // A failed hit shows its word in place of a number, and it adds neither damage nor a
        // second hit sound.
        EXPECT_EQ(test::floating_texts(v), (Strings{"80", "실패"}));
        EXPECT_EQ(v.units[0].pose, pose::kStand);
        EXPECT_EQ(v.units[1].pose, pose::kHurt);
        EXPECT_FLOAT_EQ(v.units[1].flash, 0.3f);
        // The bar takes 0.4 s from the impact at 1.3 s, so at 1.4 s a quarter of the 80 is gone:
        // 150 - 20 = 130.
        EXPECT_NEAR(v.units[1].hp, 150 - 80 * 0.25f, 1e-3);
        EXPECT_EQ(play(step, v, {0.85f}).finished, -1);  // 2.25 s
        EXPECT_EQ(play(step, v, {0.1f}).finished, 0);
        EXPECT_FLOAT_EQ(v.units[1].hp, 70);
        EXPECT_EQ(v.units[1].pose, pose::kStand);
    }
    {
        SCOPED_TRACE("no effect: impact at 0.6 s, end at 1.2 s; heals, morale and no effect");
        auto v = visuals();
        // Fewer points than the cost of 6; the caster ends at 0 and not below.
        v.units[0].mp = 3;
        auto step = anim_step(
            AnimStep::Strategy{"마초 · 고무",
                               {hit(1, true, 0, 30, 0), hit(2, true, 0, 0, -10), hit(0, true, 0, 0, 0),
                                hit(3, true, 0, 0, 0, battle::StatusKind::Confused)},
                               std::nullopt,
                               0,
                               0.6f,
                               6,
                               true});
        auto played = play(step, v, {0.7f});
        EXPECT_EQ(played.requests, (Strings{"follow 3,2"}));
        EXPECT_EQ(v.units[0].mp, 0);
        // Four hits give three texts. The confusing hit changes no number, but its status keeps it
        // from being reported as having no effect.
        EXPECT_EQ(test::floating_texts(v), (Strings{"+30", "사기 -10", "효과 없음"}));
        EXPECT_EQ(v.texts[0].style, text_style::kTroops);
        EXPECT_EQ(v.texts[1].style, text_style::kMorale);
        EXPECT_EQ(v.texts[2].style, text_style::kFailure);
        // The loss of morale brings its own effect here, since the strategy names none. It comes
        // without a cue, so the follow stays the only request.
        EXPECT_EQ(effect_names(v), (Strings{"morale_down"}));
        EXPECT_EQ(v.units[2].morale, 70);
        // Only the healed unit gets a bar; hits that leave the troops alone add none. The bar
        // stores the start and the end value, 150 and 150 + 30.
        EXPECT_EQ(step.bars, (std::vector<HpBarLerp>{{1, 150, 180}}));
        EXPECT_EQ(play(step, v, {0.45f}).finished, -1);  // 1.15 s
        EXPECT_EQ(play(step, v, {0.1f}).finished, 0);
        EXPECT_FLOAT_EQ(v.units[1].hp, 180);
    }
    {
        SCOPED_TRACE("the strategy's own morale effect is not started twice; morale holds to 0..100");
        auto v = visuals();
        auto step =
            anim_step(AnimStep::Strategy{"x", {hit(1, true, 0, 0, 40)}, "morale_up", 0, 0.5f, 0, true});
        // One tick of 3 s crosses the effect's start, the impact and the end, and each of them
        // still happens once.
        const auto played = play(step, v, {3});
        EXPECT_EQ(played.finished, 0);
        EXPECT_EQ(played.requests, (Strings{"follow 3,2", "cue morale_up"}));
        EXPECT_EQ(effect_names(v), (Strings{"morale_up"}));
        // 80 + 40 is held to 100, while the text keeps the full +40 of the hit.
        EXPECT_EQ(v.units[1].morale, 100);
        EXPECT_EQ(test::floating_texts(v), (Strings{"사기 +40"}));
    }
    {
        SCOPED_TRACE("morale without a morale effect changes silently");
        auto v = visuals();
        auto step =
            anim_step(AnimStep::Strategy{"x", {hit(1, true, 20, 0, -90)}, "slash", 0, 0.6f, 0, false});
        const auto played = play(step, v, {3});
        // The first hit sound belongs to the slash effect and the second to the damage at the
        // impact.
        EXPECT_EQ(played.requests, (Strings{"follow 3,2", "cue hit", "cue hit"}));
        EXPECT_EQ(test::floating_texts(v), (Strings{"20"}));
        // 80 - 90 is held to 0 although no morale text or effect is shown for it.
        EXPECT_EQ(v.units[1].morale, 0);
    }
    {
        SCOPED_TRACE("no hits: the effect-less timeline to its end, no follow");
        auto v = visuals();
        auto step = anim_step(AnimStep::Strategy{"x", {}, "fire", 0, 2.0f, 0, false});
        // Effects are placed on the units hit, so an empty list plays the cue but leaves no effect
        // to see. The step still runs its length: it is unfinished at 2.2 s and done at 2.4 s.
        auto played = play(step, v, {2.2f});
        EXPECT_EQ(played.finished, -1);
        EXPECT_EQ(played.requests, (Strings{"cue fire"}));
        EXPECT_TRUE(v.effects.empty());
        EXPECT_EQ(play(step, v, {0.2f}).finished, 0);
    }
}

TEST(BattleAnimSteps, ItemUseTimelines) {
    // One item use on unit 1, which starts with 150 troops and a morale of 80. The last two fields
    // are its values once the step has ended.
    struct Row {
        const char* name;
        std::int32_t healed;
        std::int32_t morale;
        Strings requests;
        Strings effects;
        Strings texts;
        float hp;
        std::int32_t end_morale;
    };
    // Healing decides the effect when an item does both, so morale_up appears only for morale
    // alone. A loss has neither effect nor cue. Texts show the item's full amount even where the
    // unit's morale stops at its limit, as with 80 + 30 giving 100.
    const Row rows[] = {
        {"healing", 30, 0, {"follow 3,2", "cue heal"}, {"heal"}, {"+30"}, 180, 80},
        {"healing and morale", 30, 5, {"follow 3,2", "cue heal"}, {"heal"}, {"+30", "사기 +5"}, 180, 85},
        {"morale only", 0, 30, {"follow 3,2", "cue morale_up"}, {"morale_up"}, {"사기 +30"}, 150, 100},
        {"a loss of morale", 0, -100, {"follow 3,2"}, {}, {"사기 -100"}, 150, 0},
        {"nothing", 0, 0, {"follow 3,2"}, {}, {"효과 없음"}, 150, 80},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto v = visuals();
        auto step = anim_step(AnimStep::ItemUse{"황충 · 콩", 0, 1, row.healed, row.morale, false});
        // At 0.25 s the effect and its cue have started but nothing is applied yet, so there are
        // no texts.
        auto played = play(step, v, {0.25f});
        EXPECT_EQ(played.requests, row.requests);
        EXPECT_EQ(v.units[0].pose, pose::kAct);
        EXPECT_FLOAT_EQ(v.caption_life, 1.2f);
        EXPECT_EQ(effect_names(v), row.effects);
        EXPECT_TRUE(v.texts.empty());
        played = play(step, v, {0.25f, 0.2f});  // the impact at 0.5 s, the bar half way at 0.7 s
        EXPECT_EQ(v.units[0].pose, pose::kStand);
        EXPECT_EQ(test::floating_texts(v), row.texts);
        // At 0.7 s the bar has covered 0.625 of the change: 30 healed shows as 150 + 18.75 =
        // 168.75. Rows without healing stay at 150.
        EXPECT_NEAR(v.units[1].hp, 150 + (row.hp - 150) * 0.625f, 1e-3);
        EXPECT_EQ(play(step, v, {0.25f}).finished, -1);  // 0.95 s
        played = play(step, v, {0.1f});
        EXPECT_EQ(played.finished, 0);
        EXPECT_FLOAT_EQ(v.units[1].hp, row.hp);
        EXPECT_EQ(v.units[1].morale, row.end_morale);
    }
    {
        SCOPED_TRACE("one long frame: the effect and the impact once each");
        auto v = visuals();
        auto step = anim_step(AnimStep::ItemUse{"황충 · 콩", 0, 1, 30, 0, false});
        const auto played = play(step, v, {2});
        EXPECT_EQ(played.finished, 0);
        EXPECT_EQ(played.requests, (Strings{"follow 3,2", "cue heal"}));
        EXPECT_EQ(effect_names(v), (Strings{"heal"}));
        EXPECT_EQ(test::floating_texts(v), (Strings{"+30"}));
        EXPECT_FLOAT_EQ(v.units[1].hp, 180);
        // Both stages are behind the step after one tick, so neither the effect nor the impact can
        // start again.
        EXPECT_EQ(step.stage, 2);
    }
    {
        SCOPED_TRACE("an item that casts a strategy leaves the showing to it and ends at 0.5 s");
        auto v = visuals();
        auto step = anim_step(AnimStep::ItemUse{"황충 · 화계서", 0, 1, 0, 0, true});
        auto played = play(step, v, {0.45f});
        EXPECT_EQ(played.finished, -1);
        EXPECT_EQ(played.requests, (Strings{"follow 3,2"}));
        played = play(step, v, {0.1f});
        EXPECT_EQ(played.finished, 0);
        EXPECT_EQ(v.units[0].pose, pose::kStand);
        // Nothing healed and no morale would normally give the text for no effect. It has to be
        // left out here, because the strategy shows its own result.
        EXPECT_TRUE(v.texts.empty());
        EXPECT_TRUE(v.effects.empty());
    }
}

TEST(BattleAnimSteps, RegenShowsGainsAndRunsTheBars) {
    auto v = visuals();
    // Each entry is a unit followed by its gains in troops, mp and morale.
    auto step = anim_step(AnimStep::Regen{{{1, 30, 5, 10}, {2, 0, 0, 50}, {0, 0, 20, 0}}});
    auto played = play(step, v, {0.2f});
    EXPECT_EQ(played.requests, (Strings{"cue heal"}));
    // Texts go unit by unit, in the order troops, mp, morale, and gains of zero are skipped. Unit
    // 0 shows its full +20 although only 10 of it fits.
    EXPECT_EQ(test::floating_texts(v), (Strings{"+30", "MP +5", "사기 +10", "사기 +50", "MP +20"}));
    EXPECT_EQ(v.texts[1].style, text_style::kMp);
    EXPECT_EQ(v.units[1].mp, 25);
    EXPECT_EQ(v.units[1].morale, 90);
    // 80 + 50 is held to 100.
    EXPECT_EQ(v.units[2].morale, 100);
    EXPECT_EQ(v.units[0].mp, 30);  // held at the maximum
    // 0.2 s is half of the bar's 0.4 s, so 15 of the 30 troops are back. Mp and morale jump to
    // their new values on the first tick.
    EXPECT_FLOAT_EQ(v.units[1].hp, 165);
    EXPECT_EQ(play(step, v, {0.5f}).finished, -1);
    EXPECT_FLOAT_EQ(v.units[1].hp, 180);
    EXPECT_EQ(play(step, v, {0.2f}).finished, 0);

    // The heal cue belongs to regained troops; a gain in mp alone is silent.
    auto quiet = anim_step(AnimStep::Regen{{{1, 0, 4, 0}}});
    EXPECT_TRUE(play(quiet, v, {1}).requests.empty());
}

TEST(BattleAnimSteps, RetreatFliesOffAfterALethalHitOrSinks) {
    {
        SCOPED_TRACE("knocked away");
        auto v = visuals();
        // Set by hand to what a lethal strike leaves behind. The flag chooses flying over sinking,
        // and the direction says which way.
        v.units[2].falling = 1;
        v.units[2].fall_dir = {1, 0};
        auto step = anim_step(AnimStep::Retreat{2});
        // Half of the 0.7 s the retreat takes. The unit is already 75/16, about 4.7 cells, away
        // and still fully opaque; it fades only later.
        auto played = play(step, v, {0.35f});
        EXPECT_EQ(played.requests, (Strings{"cue retreat"}));
        EXPECT_EQ(test::floating_texts(v), (Strings{"퇴각"}));
        EXPECT_NEAR(v.units[2].offset.x, 75.0f / 16, 1e-4);
        EXPECT_FLOAT_EQ(v.units[2].alpha, 1);
        EXPECT_EQ(v.units[2].pose, pose::kHurt);
        // 0.35 + 0.28 = 0.63 s, which is 0.9 of 0.7 s.
        play(step, v, {0.28f});  // h = 0.9: fading
        EXPECT_NEAR(v.units[2].alpha, 0.25f, 1e-4);
        EXPECT_EQ(play(step, v, {0.06f}).finished, -1);
        EXPECT_EQ(play(step, v, {0.02f}).finished, 0);
        // The unit is hidden first of all, and its opacity, offset, flag and pose go back to their
        // defaults so that nothing of the flight shows if it appears again.
        EXPECT_FALSE(v.units[2].visible);
        EXPECT_EQ(v.units[2].alpha, 1);
        EXPECT_EQ(v.units[2].offset, (Point{0, 0}));
        EXPECT_EQ(v.units[2].falling, 0u);
        EXPECT_EQ(v.units[2].pose, pose::kStand);
    }
    {
        SCOPED_TRACE("sinks");
        auto v = visuals();
        auto step = anim_step(AnimStep::Retreat{1});
        // Without the falling flag the unit drops an eighth of a cell by half time and fades
        // evenly from the start, with no sideways movement.
        play(step, v, {0.35f});
        EXPECT_NEAR(v.units[1].offset.y, 0.125f, 1e-5);
        EXPECT_EQ(v.units[1].offset.x, 0);
        EXPECT_NEAR(v.units[1].alpha, 0.5f, 1e-5);
        EXPECT_EQ(play(step, v, {0.4f}).finished, 0);
        EXPECT_FALSE(v.units[1].visible);
    }
}

TEST(BattleAnimSteps, BannersAndTheirHurryRules) {
    const AnimBanner spawn_banner{"원군 출현!", std::nullopt, std::nullopt, 0, 1.6f, 1};
    {
        SCOPED_TRACE("spawn: centred on the mean cell, hurry only after 0.9 s");
        auto v = visuals();
        // Unit 3 is hidden at (4, 6) and unit 1 stands at (3, 2), so the cells add up to (7, 8).
        auto step = anim_step(AnimStep::Spawn{{3, 1}, spawn_banner});
        auto played = play(step, v, {0.6f}, {true});
        EXPECT_EQ(played.finished, -1);
        EXPECT_EQ(played.requests, (Strings{"center 3,4", "cue phase"}));  // (7, 8) / 2, truncated
        EXPECT_TRUE(v.units[3].visible);
        EXPECT_NEAR(v.units[3].alpha, 0.5f, 1e-5);
        ASSERT_TRUE(v.banner.has_value());
        EXPECT_EQ(v.banner->title, "원군 출현!");
        EXPECT_FLOAT_EQ(v.banner->elapsed, 0.6f);
        // Hurry is held on every tick, yet 0.85 s is still too early; 0.95 s ends the step well
        // before the banner's 1.6 s. Ending removes the banner and makes the units fully opaque,
        // even if the fade is cut short.
        EXPECT_EQ(play(step, v, {0.25f}, {true}).finished, -1);  // 0.85 s
        EXPECT_EQ(play(step, v, {0.1f}, {true}).finished, 0);
        EXPECT_FALSE(v.banner.has_value());
        EXPECT_EQ(v.units[3].alpha, 1);
    }
    {
        SCOPED_TRACE("spawn centre truncates toward zero; an empty list centres on (0, 0)");
        auto v = visuals();
        v.units[0].pos = {-3, 0};
        v.units[1].pos = {0, 1};
        auto step = anim_step(AnimStep::Spawn{{0, 1}, spawn_banner});
        // The cells add up to (-3, 1). Halved toward zero that gives (-1, 0), where rounding down
        // would give -2.
        EXPECT_EQ(play(step, v, {0}).requests, (Strings{"center -1,0", "cue phase"}));
        auto empty = anim_step(AnimStep::Spawn{{}, spawn_banner});
        // With no units there is nothing to divide by, so the mean needs a case of its own. The
        // banner still runs its 1.6 s.
        EXPECT_EQ(play(empty, v, {0}).requests, (Strings{"center 0,0", "cue phase"}));
        EXPECT_EQ(play(empty, v, {1.6f}).finished, 0);
    }
    {
        SCOPED_TRACE("a notice: hurry at 0.2 s does nothing, at 0.31 s ends it");
        auto v = visuals();
        auto step =
            anim_step(AnimStep::Notice{AnimBanner{"목표 변경", "성을 지켜라", std::nullopt, 0, 2.0f, 3}});
        auto played = play(step, v, {0.2f}, {true});
        EXPECT_EQ(played.finished, -1);
        EXPECT_TRUE(played.requests.empty());
        EXPECT_EQ(v.banner->subtitle, "성을 지켜라");
        // 0.31 s in total, far from the notice's own 2.0 s, so it is hurry that ends it. A notice
        // makes no request at all.
        EXPECT_EQ(play(step, v, {0.11f}, {true}).finished, 0);
        EXPECT_FALSE(v.banner.has_value());
    }
    {
        SCOPED_TRACE("phase banner: the HUD mirror and the acted marks, then its full length");
        auto v = visuals();
        // A mark from the phase before, which the new phase has to clear.
        v.units[0].acted = true;
        auto step = anim_step(AnimStep::PhaseBanner{
            4, 20, battle::Side::Enemy, AnimBanner{"적군 페이즈", "제 4턴 / 20", std::nullopt, 0, 1.4f, 2}});
        const auto played = play(step, v, {0.5f, 0.5f, 0.3f});
        EXPECT_EQ(played.finished, -1);
        // The phase and the turn change on the first tick, and the requests are not repeated on
        // the two ticks after it.
        EXPECT_EQ(played.requests, (Strings{"phase enemy", "cue phase"}));
        EXPECT_EQ(v.phase, battle::Side::Enemy);
        EXPECT_EQ(v.turn, 4u);
        EXPECT_FALSE(v.units[0].acted);
        EXPECT_FLOAT_EQ(v.banner->elapsed, 1.3f);
        EXPECT_EQ(play(step, v, {0.15f}).finished, 0);
    }
    {
        SCOPED_TRACE("weather and treasure");
        auto v = visuals();
        auto weather = anim_step(AnimStep::WeatherBanner{
            battle::Weather::Rain, AnimBanner{"날씨: 비", std::nullopt, "weather_rain", 0, 1.2f, 3}});
        // Weather changes at once and without a sound.
        EXPECT_TRUE(play(weather, v, {0.1f}).requests.empty());
        EXPECT_EQ(v.weather, battle::Weather::Rain);
        EXPECT_EQ(v.banner->icon, "weather_rain");
        auto treasure =
            anim_step(AnimStep::Treasure{AnimBanner{"금 300을 얻었다!", "x", std::nullopt, 0, 1.6f, 4}, 300});
        // The weather step has not finished, so its banner is still up when the treasure starts.
        EXPECT_EQ(play(treasure, v, {0.1f}).requests, (Strings{"cue treasure"}));
        EXPECT_EQ(v.banner->title, "금 300을 얻었다!");  // the next banner replaces the last one shown
        EXPECT_EQ(v.gold, 350);
        EXPECT_EQ(play(treasure, v, {2}).finished, 0);
        // The 300 are added to 50 on the first tick only; finishing the step does not pay them
        // again.
        EXPECT_EQ(v.gold, 350);
    }
}

TEST(BattleAnimSteps, CardsAndUnitMarks) {
    // The first three blocks share these visuals, so a unit keeps what an earlier block did to it.
    auto v = visuals();
    {
        SCOPED_TRACE("level-up");
        v.units[1].hp = 190;
        auto step = anim_step(AnimStep::LevelUp{AnimCard{1, "마초 레벨 업!", {"Lv 5 → 6"}, 0}, 1, 6, 20, 4});
        // 0.3 s is too short for hurry to count, so the card stays up.
        const auto played = play(step, v, {0.3f}, {true});
        EXPECT_EQ(played.finished, -1);
        EXPECT_EQ(played.requests, (Strings{"cue levelup", "follow 3,2"}));
        EXPECT_EQ(effect_names(v), (Strings{"levelup"}));
        EXPECT_EQ(v.units[1].level, 6u);
        EXPECT_EQ(v.units[1].max_hp, 220);
        // The gain raises the current troops along with the maximum: 190 + 20 = 210 and 200 + 20 =
        // 220. The unit is not filled up, and mp follows the same rule.
        EXPECT_FLOAT_EQ(v.units[1].hp, 210);
        EXPECT_EQ(v.units[1].max_mp, 34);
        EXPECT_EQ(v.units[1].mp, 24);
        ASSERT_TRUE(v.card.has_value());
        EXPECT_FLOAT_EQ(v.card->elapsed, 0.3f);
        EXPECT_EQ(play(step, v, {0.1f}, {true}).finished, 0);  // hurried after 0.35 s
        EXPECT_FALSE(v.card.has_value());
    }
    {
        SCOPED_TRACE("an mp loss on level-up holds mp to 0 .. max_mp");
        v.units[2].mp = 3;
        auto step = anim_step(AnimStep::LevelUp{AnimCard{2, "조운 레벨 업!", {}, 0}, 2, 6, 0, -10});
        play(step, v, {0});
        // The maximum falls from 30 to 20, while 3 - 10 would be negative and is held to 0.
        EXPECT_EQ(v.units[2].max_mp, 20);
        EXPECT_EQ(v.units[2].mp, 0);
    }
    {
        SCOPED_TRACE("promotion and learning run the card to 1.8 s");
        auto promoted =
            anim_step(AnimStep::Promoted{AnimCard{0, "황충 전직!", {"창병 → 극병"}, 0}, "halberd", 0});
        // The class changes on the first tick while the card is still up. 1.7 s is unfinished, and
        // 1.9 s is past the end.
        EXPECT_EQ(play(promoted, v, {1.7f}).requests, (Strings{"cue levelup"}));
        EXPECT_EQ(v.units[0].class_, "halberd");
        EXPECT_EQ(play(promoted, v, {0.2f}).finished, 0);
        auto learned = anim_step(AnimStep::Learned{AnimCard{0, "새 책략", {"황충 낙석을 익혔다!"}, 0}});
        // Unlike a promotion, learning a strategy has no cue.
        EXPECT_TRUE(play(learned, v, {0.2f}).requests.empty());
        EXPECT_EQ(v.card->lines, (Strings{"황충 낙석을 익혔다!"}));
    }
    {
        SCOPED_TRACE("confusion, recovery and experience");
        // Fresh visuals, because the texts are compared as a whole list and anything left from the
        // blocks above would be in it.
        auto fresh = visuals();
        auto confused = anim_step(AnimStep::Confused{1});
        auto c = play(confused, fresh, {0.7f});
        EXPECT_EQ(c.requests, (Strings{"cue confuse", "follow 3,2"}));
        EXPECT_TRUE(fresh.units[1].confused);
        EXPECT_EQ(effect_names(fresh), (Strings{"confuse"}));
        EXPECT_EQ(play(confused, fresh, {0.2f}).finished, 0);
        // Uses the visuals of the confusion step, so the mark it clears is really set.
        auto recovered = anim_step(AnimStep::StatusEnd{1});
        EXPECT_EQ(play(recovered, fresh, {0.6f}).finished, 0);
        EXPECT_FALSE(fresh.units[1].confused);
        // Three below the largest value: adding 10 has to stop at the maximum, as wrapping around
        // would leave almost no experience.
        fresh.units[0].exp = std::numeric_limits<std::uint32_t>::max() - 3;
        auto exp = anim_step(AnimStep::Exp{{{0, 10}, {1, 7}}});
        EXPECT_EQ(play(exp, fresh, {0.5f}).finished, -1);
        EXPECT_EQ(fresh.units[0].exp, std::numeric_limits<std::uint32_t>::max());
        EXPECT_EQ(fresh.units[1].exp, 47u);
        // The texts of the three steps stand in the order they were played, so index 2 is the
        // first one for experience.
        EXPECT_EQ(test::floating_texts(fresh), (Strings{"혼란", "혼란 회복", "+10 EXP", "+7 EXP"}));
        EXPECT_EQ(fresh.texts[2].style, text_style::kExp);
    }
}

TEST(BattleAnimSteps, TerrainDramaAndTheEnd) {
    auto v = visuals();
    auto terrain = anim_step(AnimStep::TerrainChange{{6, 1}});
    // Hurry ends the change on a tick of no length, yet both requests are still made.
    auto played = play(terrain, v, {0}, {true});
    EXPECT_EQ(played.finished, 0);
    EXPECT_EQ(played.requests, (Strings{"center 6,1", "terrain 6,1"}));
    auto slow = anim_step(AnimStep::TerrainChange{{6, 1}});
    // Without hurry the step takes longer than 0.5 s and is done by 0.65 s, the second tick.
    EXPECT_EQ(play(slow, v, {0.5f, 0.15f}).finished, 1);

    auto drama = anim_step(AnimStep::Drama{"duel", TerrainMap{{"hwang", "plain"}}});
    played = play(drama, v, {0});
    // Handing over the scene is all the step does, so it finishes at once even with no time.
    // Waiting for the scene is left to the queue's pause.
    EXPECT_EQ(played.finished, 0);
    EXPECT_EQ(played.requests, (Strings{"drama duel +terrain"}));

    auto victory = anim_step(AnimStep::BattleEnd{true});
    // Hurry is held from the start, but 0.7 s is still too early to end the result.
    played = play(victory, v, {0.5f, 0.2f}, {true, true});
    EXPECT_EQ(played.finished, -1);
    EXPECT_EQ(played.requests, (Strings{"ended victory"}));
    EXPECT_EQ(v.outcome, outcome::kVictory);
    EXPECT_EQ(play(victory, v, {0.2f}, {true}).finished, 0);  // 0.9 s
    // The outcome is visible only while its step runs and is cleared at the end.
    EXPECT_EQ(v.outcome, outcome::kNone);

    auto defeat = anim_step(AnimStep::BattleEnd{false});
    // Without hurry the result stays up past 2.5 s and ends by 2.7 s, three times as long as the
    // hurried one.
    played = play(defeat, v, {2.5f});
    EXPECT_EQ(played.requests, (Strings{"ended defeat"}));
    EXPECT_EQ(v.outcome, outcome::kDefeat);
    EXPECT_EQ(play(defeat, v, {0.2f}).finished, 0);
}

TEST(BattleAnimSteps, EffectCues) {
    // A cue mostly carries its effect's name, but slash uses the plain hit sound. The levelup
    // effect maps to no cue, although the level-up step does request one of that name.
    const std::pair<const char*, std::optional<std::string_view>> rows[] = {
        {"fire", "fire"},           {"water", "water"},
        {"rock", "rock"},           {"heal", "heal"},
        {"arrow", "arrow"},         {"confuse", "confuse"},
        {"morale_up", "morale_up"}, {"morale_down", "morale_down"},
        {"slash", "hit"},           {"levelup", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [id, cue] : rows) {
        SCOPED_TRACE(id);
        EXPECT_EQ(fx_cue(id), cue);
    }
}

}  // namespace
}  // namespace kestrel::game::battle_screen
