/*
 * Checks the display copy of a battle that animations work on. It is created from the battle
 * state, moves away from it while texts, effects, flashes and hp bars run, and is brought back by
 * resync. The tests set fields directly, advance time with tick and look at what is left. Units
 * are addressed by their index in the state's list, and an index past its end adds no text or bar.
 */
#include "kestrel/game/screens/battle/visuals.hpp"

#include <gtest/gtest.h>

#include "support/battle_anim.hpp"

namespace kestrel::game::battle_screen {
namespace {
namespace KESTREL_UNITY_ID {

// resync takes the units, gold and phase from the state again and fits the unit list to its
// length, but it leaves running texts, the banner and the shake alone, so feedback already on
// screen is not cut off.
TEST(BattleVisuals, CreateAndResyncMirrorTheState) {
    auto state = test::anim_state();
    state.units[0].acted = true;  // acted in its own side's phase: dimmed
    state.units[1].acted = true;  // an enemy in the player's phase: not dimmed
    state.units[1].statuses.push_back({battle::StatusKind::Confused, 2});
    state.units[2].facing = battle::Dir::Right;
    state.weather = battle::Weather::Cloudy;

    auto visuals = BattleVisuals::create(state);
    ASSERT_EQ(visuals.units.size(), 4u);
    EXPECT_EQ(visuals.outcome, outcome::kNone);
    EXPECT_EQ(visuals.gold, 50);
    EXPECT_EQ(visuals.turn, 3u);
    EXPECT_EQ(visuals.weather, battle::Weather::Cloudy);
    const UnitVisual& first = visuals.units[0];
    EXPECT_EQ(first.class_, "spear");
    EXPECT_EQ(first.pos, (Point{2, 2}));
    EXPECT_FLOAT_EQ(first.hp, 1000);
    EXPECT_TRUE(first.visible);
    EXPECT_TRUE(first.acted);
    EXPECT_FALSE(visuals.units[1].acted);
    EXPECT_TRUE(visuals.units[1].confused);
    EXPECT_EQ(visuals.units[2].facing, facing::kRight);
    // The fourth unit is not active in the fixture's state, so it is hidden. It turns visible
    // further down once its state is set to Active.
    EXPECT_FALSE(visuals.units[3].visible);

    // Animation marks, texts and the banner; then the state moves on.
    visuals.units[0].offset = {0.3f, 0};
    visuals.units[0].falling = 1;
    visuals.units[0].flash = 0.2f;
    visuals.units[0].pose = pose::kHurt;
    visuals.units[0].alpha = 0.5f;
    visuals.add_text(0, "반격", text_style::kNote);
    visuals.banner = AnimBanner{"적군 페이즈", std::nullopt, std::nullopt, 0.2f, 1.4f, 2};
    visuals.shake = 0.1f;
    state.units[0].pos = {7, 1};
    state.units[0].hp = 640;
    // Makes the state's list shorter than the visuals', which resync has to follow, or later
    // indices would reach a unit that no longer exists.
    state.units.pop_back();
    state.gold_found = 80;
    state.phase = battle::Side::Enemy;
    visuals.resync(state);

    ASSERT_EQ(visuals.units.size(), 3u);
    const UnitVisual& moved = visuals.units[0];
    EXPECT_EQ(moved.pos, (Point{7, 1}));
    EXPECT_EQ(moved.offset, (Point{0, 0}));
    EXPECT_EQ(moved.falling, 0u);
    EXPECT_EQ(moved.flash, 0);
    EXPECT_EQ(moved.pose, pose::kStand);
    EXPECT_EQ(moved.alpha, 1);
    EXPECT_FLOAT_EQ(moved.hp, 640);
    EXPECT_FALSE(moved.acted);            // no longer its side's phase
    EXPECT_TRUE(visuals.units[1].acted);  // now it is
    EXPECT_EQ(visuals.gold, 80);
    EXPECT_EQ(visuals.phase, battle::Side::Enemy);
    EXPECT_EQ(visuals.texts.size(), 1u);
    EXPECT_TRUE(visuals.banner.has_value());
    EXPECT_FLOAT_EQ(visuals.shake, 0.1f);

    // A longer list gets fresh entries made from the state.
    state.units.push_back(test::anim_state().units[3]);
    state.units.back().state = battle::UnitState::Active;
    visuals.resync(state);
    ASSERT_EQ(visuals.units.size(), 4u);
    EXPECT_TRUE(visuals.units[3].visible);
    EXPECT_EQ(visuals.units[3].class_, "cavalry");
}

TEST(BattleVisuals, TextsStackAtMostThreeSlotsOverOnePosition) {
    auto visuals = BattleVisuals::create(test::anim_state());
    for (int i = 0; i < 5; ++i)
        visuals.add_text(0, "x", text_style::kNote);
    visuals.add_text(1, "y", text_style::kNote);
    ASSERT_EQ(visuals.texts.size(), 6u);
    // Five texts over unit 0 take the slots 0, 1, 2 and 3, and the fifth stays at 3 and shares it.
    // Unit 1 stands on another cell, so its text starts again at 0.
    const std::uint8_t stacks[] = {0, 1, 2, 3, 3, 0};
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(visuals.texts[i].stack, stacks[i]);
        EXPECT_FLOAT_EQ(visuals.texts[i].life, kTextLife);
    }
    EXPECT_EQ(visuals.texts[5].pos, (Point{3, 2}));

    // Only live texts at exactly the same position count: a unit half a cell on starts again from 0, and
    // texts that have aged out no longer hold a slot.
    visuals.units[0].pos = {2.5f, 2};
    visuals.add_text(0, "z", text_style::kNote);
    EXPECT_EQ(visuals.texts.back().stack, 0);
    visuals.units[0].pos = {2, 2};
    // This ends the texts without a call to tick, so they are still in the list. The slot count
    // must therefore compare age with life and not just count entries.
    for (auto& t : visuals.texts)
        t.age = t.life;
    visuals.add_text(0, "w", text_style::kNote);
    EXPECT_EQ(visuals.texts.back().stack, 0);
    visuals.add_text(7, "nobody", text_style::kNote);  // no such unit: no text
    EXPECT_EQ(visuals.texts.back().text, "w");
}

// Only the enhanced style shakes, and only when the hit is at least a quarter of max_hp, 200 / 4 =
// 50: 50 shakes, 49 does not. It also puts a minus before a positive amount, while 0 and an
// already negative amount are printed as they are. The original style prints the bare number and
// never shakes in these rows.
TEST(BattleVisuals, DamageNumbersAndShake) {
    struct Row {
        const char* name;
        store::BattleFx fx;
        std::int32_t amount;
        const char* text;
        std::uint8_t style;
        bool shakes;
    };
    // 마초: max_hp 200, 150 shown.
    const Row rows[] = {
        {"original, quarter", store::BattleFx::Original, 50, "50", text_style::kDamage, false},
        {"original, last troops", store::BattleFx::Original, 150, "150", text_style::kDamage, false},
        {"enhanced, a quarter", store::BattleFx::Enhanced, 50, "-50", text_style::kDamageEnhanced, true},
        {"enhanced, below a quarter", store::BattleFx::Enhanced, 49, "-49", text_style::kDamageEnhanced,
         false},
        {"enhanced, the last troops", store::BattleFx::Enhanced, 150, "-150", text_style::kDamageEnhanced,
         true},
        {"enhanced, no damage", store::BattleFx::Enhanced, 0, "0", text_style::kDamageEnhanced, false},
        {"enhanced, negative", store::BattleFx::Enhanced, -3, "-3", text_style::kDamageEnhanced, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto visuals = BattleVisuals::create(test::anim_state());
        // The mode is set before the damage is added, because add_damage picks the text, the style
        // and the shake from it.
        visuals.use_battle_fx(row.fx);
        visuals.add_damage(1, row.amount);
        ASSERT_EQ(visuals.texts.size(), 1u);
        EXPECT_EQ(visuals.texts[0].text, row.text);
        EXPECT_EQ(visuals.texts[0].style, row.style);
        EXPECT_FLOAT_EQ(visuals.shake, row.shakes ? kHeavyHitShake : 0.0f);
    }
}

TEST(BattleVisuals, TickAgesAndRemovesInOrder) {
    auto visuals = BattleVisuals::create(test::anim_state());
    const auto fx = test::anim_fx();
    visuals.spawn_fx("slash", {3, 2}, fx);      // 0.2 s
    visuals.spawn_fx("heal", {1, 1}, fx);       // 0.5 s
    visuals.spawn_fx("undefined", {1, 1}, fx);  // no definition: nothing
    visuals.spawn_fx("still", {0, 0}, fx);      // fps 0: gone at the first tick
    ASSERT_EQ(visuals.effects.size(), 3u);
    // An effect is placed in the middle of its cell, so {3, 2} becomes {3.5, 2.5}.
    EXPECT_EQ(visuals.effects[0].pos, (Point{3.5f, 2.5f}));
    EXPECT_FLOAT_EQ(visuals.effects[0].life, 0.2f);
    EXPECT_FLOAT_EQ(visuals.effects[2].life, 0);

    // The ages are chosen so that one tick of 0.25 separates the texts: a goes from 0.9 to 1.15
    // and c from 1.0 to 1.25, both past their life, while b only reaches 0.25 and stays.
    visuals.add_text(0, "a", 0);
    visuals.texts.back().age = 0.9f;
    visuals.add_text(1, "b", 0);
    visuals.add_text(2, "c", 0);
    visuals.texts.back().age = 1.0f;
    visuals.caption = "황충 · 화계";
    visuals.caption_life = 0.3f;
    visuals.units[1].flash = 0.3f;
    visuals.shake = 0.25f;
    visuals.outcome = outcome::kVictory;

    EXPECT_FLOAT_EQ(visuals.tick(0.25f), 0);
    EXPECT_EQ(test::floating_texts(visuals), (std::vector<std::string>{"b"}));
    // slash with 0.2 s and still with 0 s are over after 0.25 s; heal has 0.5 s and remains.
    ASSERT_EQ(visuals.effects.size(), 1u);
    EXPECT_EQ(visuals.effects[0].name, "heal");
    EXPECT_FLOAT_EQ(visuals.caption_elapsed, 0.25f);
    EXPECT_TRUE(visuals.caption.has_value());
    EXPECT_FLOAT_EQ(visuals.units[1].flash, 0.05f);
    EXPECT_FLOAT_EQ(visuals.outcome_elapsed, 0.25f);

    // The caption reaches 0.25 + 0.1 = 0.35, past its life of 0.3, and is cleared. The flash had
    // 0.05 left and stops at 0 instead of going below it.
    visuals.tick(0.1f);
    EXPECT_FALSE(visuals.caption.has_value());
    EXPECT_EQ(visuals.units[1].flash, 0);
    // Without an outcome its clock stands still: it keeps 0.25 + 0.1 = 0.35 although another
    // second passes. That second also ends the last text and the last effect.
    visuals.outcome = outcome::kNone;
    visuals.tick(1);
    EXPECT_FLOAT_EQ(visuals.outcome_elapsed, 0.35f);
    EXPECT_TRUE(visuals.texts.empty());
    EXPECT_TRUE(visuals.effects.empty());
}

TEST(BattleVisuals, BarsClampToTheTroopRange) {
    auto visuals = BattleVisuals::create(test::anim_state());
    AnimStep step;
    // A bar starts from the hp shown now, not from the end of the bar added before it, so both
    // bars of unit 1 start at 150. Only the target is clamped, to 0 and max_hp: 150 - 400 gives 0,
    // and 150 + 80 = 230 gives 200.
    step.add_bar(visuals, 1, -400);  // 150 of 200 down to 0
    step.add_bar(visuals, 1, 80);    // up to 200 at most
    visuals.units[2].max_hp = 0;
    visuals.units[2].hp = 0;
    step.add_bar(visuals, 2, 5);  // an empty maximum still allows 1
    step.add_bar(visuals, 9, 5);  // no such unit: no bar
    ASSERT_EQ(step.bars.size(), 3u);
    EXPECT_EQ(step.bars[0], (HpBarLerp{1, 150, 0}));
    EXPECT_EQ(step.bars[1], (HpBarLerp{1, 150, 200}));
    EXPECT_EQ(step.bars[2], (HpBarLerp{2, 0, 1}));

    const std::vector<HpBarLerp> bars{{0, 1000, 500}, {7, 0, 1}};
    // Linear between the two ends: 1000 + (500 - 1000) * 0.25 = 875. Each call sets the value anew
    // from the bar and does not build on the last one. The fraction is held within 0 and 1, so 3
    // gives the end and -1 the start, and the bar of the missing unit 7 is skipped.
    apply_bars(bars, 0.25f, visuals);
    EXPECT_FLOAT_EQ(visuals.units[0].hp, 875);
    apply_bars(bars, 3, visuals);
    EXPECT_FLOAT_EQ(visuals.units[0].hp, 500);
    apply_bars(bars, -1, visuals);
    EXPECT_FLOAT_EQ(visuals.units[0].hp, 1000);
}

TEST(BattleVisuals, CellOfRoundsToTheNearestCell) {
    EXPECT_EQ(cell_of({2.4f, 2.6f}), (Pos{2, 3}));
    EXPECT_EQ(cell_of({-0.6f, 0.5f}), (Pos{-1, 1}));
    // Values out of range are clamped before the conversion, which would otherwise be undefined.
    // 2147483520 is the largest float below 2^31; INT32_MAX itself has no exact float, whereas
    // -2^31 does.
    EXPECT_EQ(cell_of({1e20f, -1e20f}), (Pos{2147483520, std::numeric_limits<std::int32_t>::min()}));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game::battle_screen
