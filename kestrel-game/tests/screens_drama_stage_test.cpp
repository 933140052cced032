/*
 * Checks the state behind a drama scene's pictures and the record that can rebuild it. A step goes
 * through apply(), which either sets a target for a fade or, when instant, jumps to its end;
 * update() then moves the values with time, and finish_transitions() completes what is still
 * running. StageRecord follows the played steps beside this and keeps those whose effect still
 * shows. The last test covers the choice of a duel's background from the terrain. Most cases are
 * tables that start from a prepared stage and describe only what should differ.
 */
#include "kestrel/game/screens/drama/stage.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kestrel::game::drama {
namespace {
namespace KESTREL_UNITY_ID {

using kestrel::drama::Step;
using script::Slot;

// No name stands for black, just as no name for a picture takes the picture away.
Step bg(std::optional<std::string> name) {
    return {Step::Background{std::move(name)}};
}
Step picture(std::optional<std::string> name) {
    return {Step::Picture{std::move(name)}};
}
Step show(std::string key, Slot slot) {
    return {Step::Show{std::move(key), slot}};
}
// No slot means all three.
Step hide(std::optional<Slot> slot) {
    return {Step::Hide{slot}};
}
Step line(std::string text) {
    return {Step::Line{"레온", "hero", std::move(text)}};
}

// The alpha says how far the portrait has faded in, the brightness whether it is lit as the
// speaker. They change separately, so cases set them separately.
PortraitSlot slot(std::string key, float alpha, float brightness = 1) {
    return {std::move(key), alpha, brightness};
}

// A black stage with "hall" shown and the portrait "hero" standing left at full strength, dimmed.
Stage lit_stage() {
    Stage s = Stage::create(false);
    s.background = {Backdrop::Image{"hall"}};
    // Dimmed on purpose: a case can then tell whether an old portrait keeps its 0.45 while a new
    // one starts at 1.
    s.slots[0] = slot("hero", 1, 0.45f);
    return s;
}

TEST(DramaStage, ApplyChangesWhatTheStepNames) {
    struct Case {
        const char* name;
        std::function<Stage()> before;
        Step step;
        bool instant;
        // Gets a second stage from `before`, so a case lists its changes only and the rest has to
        // stay equal.
        std::function<void(Stage&)> expect;  // turns `before` into the expected stage
    };
    const Case cases[] = {
        {"a new background cross-fades", lit_stage, bg("yard"), false,
         [](Stage& s) {
             // The old background has to be saved before it is replaced, since a cross-fade needs
             // both.
             s.previous_background = s.background;
             s.background = {Backdrop::Image{"yard"}};
             s.crossfade = 0;
         }},
        {"an instant one shows at once", lit_stage, bg("yard"), true,
         [](Stage& s) {
             // The old one is remembered here too; the finished crossfade of 1 is what makes the
             // change instant.
             s.previous_background = s.background;
             s.background = {Backdrop::Image{"yard"}};
             s.crossfade = 1;
         }},
        {"no name turns the stage black", lit_stage, bg(std::nullopt), false,
         [](Stage& s) {
             s.previous_background = s.background;
             s.background = {Backdrop::Black{}};
             s.crossfade = 0;
         }},
        {"the current background again does nothing", lit_stage, bg("hall"), false, [](Stage&) {}},
        {"a new picture fades in", lit_stage, picture("map"), false,
         [](Stage& s) {
             // The alpha isn't touched: apply() only sets the target and update() raises the alpha
             // towards it.
             s.picture = "map";
             s.picture_target = 1;
         }},
        {"another picture replaces the old one at once",
         [] {
             Stage s = lit_stage();
             s.picture = "map";
             s.picture_alpha = 0.5f;
             s.picture_target = 1;
             return s;
         },
         picture("seal"), true,
         [](Stage& s) {
             // Takes the alpha to 1 at once, whatever the old picture had reached; here it was at
             // 0.5.
             s.picture = "seal";
             s.picture_alpha = 1;
         }},
        {"no picture name fades it out",
         [] {
             // Fully shown before the step. The expected stage still has the picture's name,
             // because only the target drops to 0 and the name has to last until the fade is over.
             Stage s = lit_stage();
             s.picture = "map";
             s.picture_alpha = 1;
             s.picture_target = 1;
             return s;
         },
         picture(std::nullopt), false, [](Stage& s) { s.picture_target = 0; }},
        {"the same portrait changes nothing, not even its brightness", lit_stage, show("hero", Slot::Left),
         false, [](Stage&) {}},
        {"a portrait into an empty slot fades in", lit_stage, show("aide", Slot::Right), false,
         [](Stage& s) { s.slots[2] = slot("aide", 0); }},
        {"another portrait cross-fades with the old one", lit_stage, show("aide", Slot::Left), false,
         [](Stage& s) {
             // The old portrait moves to the fading list with its slot number, alpha and
             // brightness, so it fades from where it was. The slot itself is free at once for the
             // new one, which starts unseen and fully lit.
             s.fading.push_back({0, "hero", 1, 0.45f});
             s.slots[0] = slot("aide", 0, 1);
         }},
        {"instantly the old one is dropped", lit_stage, show("aide", Slot::Left), true,
         [](Stage& s) { s.slots[0] = slot("aide", 1, 1); }},
        {"hiding a slot fades its portrait out", lit_stage, hide(Slot::Left), false,
         [](Stage& s) {
             s.fading.push_back({0, "hero", 1, 0.45f});
             s.slots[0] = {};
         }},
        {"hiding all goes left, centre, right",
         [] {
             Stage s = lit_stage();
             // Slot 2 is filled before slot 1, so the expected order can only come from the slot
             // numbers.
             s.slots[2] = slot("aide", 0.5f);
             s.slots[1] = slot("guard", 1);
             return s;
         },
         hide(std::nullopt), false,
         [](Stage& s) {
             // A portrait that was only half faded in keeps its 0.5 and leaves from there.
             s.fading = {{0, "hero", 1, 0.45f}, {1, "guard", 1, 1}, {2, "aide", 0.5f, 1}};
             s.slots = {};
         }},
        {"hiding instantly leaves nothing fading", lit_stage, hide(std::nullopt), true,
         [](Stage& s) { s.slots = {}; }},
        {"fade out", lit_stage, Step{Step::FadeOut{}}, false, [](Stage& s) { s.fade_target = 1; }},
        {"fade out at once", lit_stage, Step{Step::FadeOut{}}, true,
         [](Stage& s) {
             // Instant sets the value along with the target, so the next update has nothing left
             // to do.
             s.fade_target = 1;
             s.fade = 1;
         }},
        {"a line changes nothing", lit_stage, line("hi"), false, [](Stage&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stage got = c.before();
        // Made by a second call, so that changing one stage can't affect the other.
        Stage want = c.before();
        c.expect(want);
        got.apply(c.step, c.instant);
        // Compares the whole stage, which also catches a change that the step shouldn't make.
        EXPECT_EQ(got, want);
    }
}

TEST(DramaStage, UpdateRunsTheTransitionsTowardsTheirTargets) {
    const Highlight lit_hero{Highlight::Portrait{"hero"}};
    struct Case {
        const char* name;
        float dt;
        float speed;
        // Whether the background has loaded; while it is false the crossfade stands still.
        bool ready;
        Highlight highlight;
        std::function<void(Stage&)> before;
        std::function<void(Stage&)> expect;
    };
    // Each value moves by dt * speed / duration and stops at its target. For a crossfade 0.3 / 0.6
    // = 0.5, and fast-forward gets the same from 0.05 * 6 = 0.3 s. A portrait's alpha gains 0.1 /
    // 0.25 = 0.4. Brightness drops by 0.5 in 0.09 s, so 0.1 s would take a lit portrait to about
    // 0.444; the result of 0.45 shows the limit at work.
    const Case cases[] = {
        {"a crossfade takes 0.6 s",
         0.3f,
         1,
         true,
         {Highlight::Everyone{}},
         [](Stage& s) { s.crossfade = 0; },
         [](Stage& s) { s.crossfade = 0.5f; }},
        {"it waits while the background loads",
         0.3f,
         1,
         false,
         {Highlight::Everyone{}},
         [](Stage& s) { s.crossfade = 0; },
         [](Stage& s) { s.crossfade = 0; }},
        {"fast-forward runs six times faster",
         0.05f,
         6,
         true,
         {Highlight::Everyone{}},
         [](Stage& s) { s.crossfade = 0; },
         [](Stage& s) { s.crossfade = 0.5f; }},
        {"a portrait fades in over 0.25 s and the speaker lights", 0.1f, 1, true, lit_hero,
         [](Stage& s) { s.slots[0] = slot("hero", 0, 0.45f); },
         [](Stage& s) { s.slots[0] = slot("hero", 0.4f, 1); }},
        {"the others dim to 0.45, never past it", 0.1f, 1, true, lit_hero,
         [](Stage& s) { s.slots[2] = slot("aide", 1, 1); },
         [](Stage& s) { s.slots[2] = slot("aide", 1, 0.45f); }},
        {"nobody dims everyone",
         0.09f,
         1,
         true,
         {Highlight::Nobody{}},
         [](Stage& s) { s.slots[1] = slot("hero", 1, 1); },
         [](Stage& s) { s.slots[1] = slot("hero", 1, 0.5f); }},
        {"a fading portrait goes once its alpha reaches 0",
         0.3f,
         1,
         true,
         {Highlight::Everyone{}},
         [](Stage& s) {
             // 0.3 s is longer than a full fade of 0.25 s, so both entries reach 0 and leave the
             // list in the same update.
             s.fading = {{0, "hero", 1, 1}, {2, "aide", 0.5f, 1}};
         },
         [](Stage& s) { s.fading.clear(); }},
        {"a fading portrait keeps fading",
         0.1f,
         1,
         true,
         {Highlight::Everyone{}},
         [](Stage& s) {
             s.fading = {{0, "hero", 1, 1}};
         },
         [](Stage& s) {
             // 1 - 0.1 / 0.25 = 0.6, so the entry has to stay in the list.
             s.fading = {{0, "hero", 0.6f, 1}};
         }},
        {"a fade to black takes 0.6 s",
         0.3f,
         1,
         true,
         {Highlight::Everyone{}},
         [](Stage& s) { s.fade_target = 1; },
         [](Stage& s) {
             s.fade_target = 1;
             s.fade = 0.5f;
         }},
        {"a faded-out picture is dropped",
         0.5f,
         1,
         true,
         {Highlight::Everyone{}},
         [](Stage& s) {
             // The target is still 0 here, so the picture fades out; at alpha 0 its name is
             // cleared as well.
             s.picture = "map";
             s.picture_alpha = 1;
         },
         [](Stage& s) { s.picture.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stage got = Stage::create(false);
        c.before(got);
        // Copied after `before` has run and ahead of update(), so `expect` starts from the same
        // state as the stage under test.
        Stage want = got;
        c.expect(want);
        got.update(c.dt, c.speed, c.ready, c.highlight);
        EXPECT_EQ(got.crossfade, want.crossfade);
        EXPECT_EQ(got.fading.size(), want.fading.size());
        // The smaller size bounds the loop because a failed EXPECT above doesn't stop the test,
        // and the lists may then differ in length.
        for (std::size_t i = 0; i < std::min(got.fading.size(), want.fading.size()); ++i)
            EXPECT_NEAR(got.fading[i].alpha, want.fading[i].alpha, 1e-5f);
        for (std::size_t i = 0; i < 3; ++i) {
            // Compared with a tolerance, since steps such as 0.1 / 0.25 aren't exact in floating
            // point.
            EXPECT_NEAR(got.slots[i].alpha, want.slots[i].alpha, 1e-5f) << "slot " << i;
            EXPECT_NEAR(got.slots[i].brightness, want.slots[i].brightness, 1e-5f) << "slot " << i;
        }
        EXPECT_NEAR(got.fade, want.fade, 1e-5f);
        EXPECT_EQ(got.picture, want.picture);
    }
}

TEST(DramaStage, FinishTransitionsEndsEveryOneButKeepsBrightness) {
    Stage s = Stage::create(false);
    s.crossfade = 0.2f;
    s.fade = 0.3f;
    s.fade_target = 1;
    s.picture = "map";
    s.picture_target = 1;
    s.fading = {{0, "old", 0.5f, 1}};
    s.slots[1] = slot("hero", 0.1f, 0.45f);
    // No time passes in this call, so values left part of the way must be set straight to their
    // targets.
    s.finish_transitions();
    EXPECT_EQ(s.crossfade, 1);
    EXPECT_EQ(s.fade, 1);
    EXPECT_EQ(s.picture_alpha, 1);
    EXPECT_TRUE(s.fading.empty());
    // Only the alpha goes to 1. Brightness depends on who is speaking, which this call isn't told,
    // so it stays at 0.45.
    EXPECT_EQ(s.slots[1], slot("hero", 1, 0.45f));
    // An empty slot stays as it was and doesn't gain an alpha of 1.
    EXPECT_EQ(s.slots[0], PortraitSlot{});
}

TEST(DramaStageRecord, KeepsOnlyTheStepsThatStillShow) {
    const Step duel{Step::Duel{"hero", "foe", "field"}};
    const Step act{Step::DuelAct{script::DuelSide::Left, script::DuelAct::charge()}};
    const Step narration{Step::Narration{"비가 온다."}};
    struct Case {
        const char* name;
        std::vector<Step> played;
        // The steps that are kept, in an order that rebuilds the stage when they are applied
        // again.
        std::vector<Step> steps;
        // The step whose text, title or banner is on screen now; a step of another kind empties
        // it.
        std::optional<Step> shown;
        // Outlives `shown` in some cases: a background or a choice leaves it, while a wait, a
        // title or a banner clears it.
        std::optional<Step> last_text;
    };
    // A replaced step is removed from its old place and the new one goes to the end, so a, hero, b
    // becomes hero, b. Showing and hiding portraits isn't merged, even when a hide cancels a show.
    // A duel is kept together with its acts, and a new duel or the end of one drops the whole
    // group but leaves the other steps alone.
    const Case cases[] = {
        {"a later background replaces the earlier one, in the order kept",
         {bg("a"), show("hero", Slot::Left), bg("b")},
         {show("hero", Slot::Left), bg("b")},
         std::nullopt,
         std::nullopt},
        {"pictures likewise",
         {picture("a"), picture(std::nullopt)},
         {picture(std::nullopt)},
         std::nullopt,
         std::nullopt},
        {"a fade in replaces a fade out",
         {Step{Step::FadeOut{}}, Step{Step::FadeIn{}}},
         {Step{Step::FadeIn{}}},
         std::nullopt,
         std::nullopt},
        {"portraits and hides pile up",
         {show("hero", Slot::Left), hide(Slot::Left), show("aide", Slot::Right)},
         {show("hero", Slot::Left), hide(Slot::Left), show("aide", Slot::Right)},
         std::nullopt,
         std::nullopt},
        {"a duel keeps its acts", {duel, act, act}, {duel, act, act}, std::nullopt, std::nullopt},
        {"a new duel starts afresh", {duel, act, duel}, {duel}, std::nullopt, std::nullopt},
        {"the end of a duel removes it",
         {bg("a"), duel, act, Step{Step::DuelEnd{}}},
         {bg("a")},
         std::nullopt,
         std::nullopt},
        {"a line is the text on screen and the last text", {line("hi")}, {}, line("hi"), line("hi")},
        {"a title shows and clears the last text",
         {narration, Step{Step::Title{"1장"}}},
         {},
         Step{Step::Title{"1장"}},
         std::nullopt},
        {"a background keeps the last text but not the shown one",
         {narration, bg("a")},
         {bg("a")},
         std::nullopt,
         narration},
        {"a wait clears both", {narration, Step{Step::Wait{100}}}, {}, std::nullopt, std::nullopt},
        {"a choice keeps the last text",
         {narration, Step{Step::Choice{{"a", "b"}}}},
         {},
         std::nullopt,
         narration},
        {"a banner shows and clears the last text",
         {narration, Step{Step::Received{100, std::nullopt}}},
         {},
         Step{Step::Received{100, std::nullopt}},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh record for each case, as the result depends on all the steps recorded before.
        StageRecord record;
        for (const Step& step : c.played)
            record.record(step);
        EXPECT_EQ(record.steps, c.steps);
        EXPECT_EQ(record.shown, c.shown);
        EXPECT_EQ(record.last_text, c.last_text);
    }
}

TEST(DramaStage, DuelBackgroundKey) {
    const Terrain battle{{"hero", "forest"}, {"foe", "river"}};
    struct Case {
        std::optional<std::string> bg;
        std::string left;
        Terrain terrain;
        std::optional<std::string> want;
    };
    // Only the word "terrain" is looked up; another name is passed on unchanged. The left
    // fighter's terrain is preferred, so "hero" gives "terrain_forest". A left fighter without an
    // entry falls back to the right one, "foe", and gives "terrain_river". With neither in the
    // table there is no background.
    const Case cases[] = {
        {std::nullopt, "hero", battle, std::nullopt},
        {"", "hero", battle, ""},
        {"castle", "hero", battle, "castle"},
        {"terrain", "hero", battle, "terrain_forest"},
        {"terrain", "stranger", battle, "terrain_river"},
        {"terrain", "hero", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bg.value_or("(none)") + " " + c.left);
        EXPECT_EQ(scene_background_key(c.bg, c.left, "foe", c.terrain), c.want);
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game::drama
