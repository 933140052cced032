/*
 * Exercises text that is split into pages and revealed character by character. A flow is either
 * built from a text, which wraps it to the box, or assembled directly from pages; update then
 * advances it once per frame and answers Revealing, Waiting or Finished. The flow carries the
 * state between frames: the page, the count of characters shown, the idle time and the finished
 * flag. A confirm first completes the page, then turns it, and finishes on the last one.
 */
#include "kestrel/game/ui/textflow.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "kestrel/game/gfx/text.hpp"
#include "support/recording.hpp"
#include "support/widget_gfx.hpp"

namespace kestrel::game::ui {
namespace {
namespace KESTREL_UNITY_ID {

using platform::Key;

// A flow of the given pages, as the drama screen holds it.
TextFlow flow_of(std::vector<Page> pages) {
    TextFlow flow;
    flow.pages = std::move(pages);
    flow.area_w = 480;
    flow.area_h = 270;
    return flow;
}

// A page of a single line, so that the count of characters shown can be compared directly with n.
Page line_of(std::size_t n, char c = 'a') {
    return Page{std::string(n, c)};
}

// One frame's input: nothing pressed unless the test says so.
struct Frame {
    Input input;
    platform::KeySet keys;
    // The record is not reset between steps: a test that steps the same Frame twice keeps its
    // confirm and its consumed flag, so a new press needs a new Frame.
    FlowStep step(TextFlow& flow, float dt = 1.0f / 60, store::TextSpeed speed = store::TextSpeed::Normal,
                  bool skip = false) {
        return flow.update(input, keys, dt, speed, skip);
    }
};

// Each frame starts from a fresh record, like Input::poll: a confirm of this frame only.
FlowStep confirm(TextFlow& flow, store::TextSpeed speed = store::TextSpeed::Normal) {
    Frame f;
    f.input.confirm = true;
    const FlowStep s = f.step(flow, 1.0f / 60, speed);
    // Callers use this only where the flow should react, so the press must have been taken and not
    // left for another handler.
    EXPECT_TRUE(f.input.input_consumed);
    return s;
}

struct FontFixture : test::RecordingGfx {
    FontFixture() : RecordingGfx({480, 270}, {480, 270}) {}
};

// Seven lines in threes give 3, 3 and 1. No lines at all still give one page with an empty line,
// so a flow always has a current page.
TEST(PaginateLines, RunsOfNTheLastHoldingTheRest) {
    std::vector<std::string> seven;
    for (char c = 'a'; c < 'h'; ++c)
        seven.emplace_back(1, c);
    const auto pages = paginate_lines(seven, 3);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0], (Page{"a", "b", "c"}));
    EXPECT_EQ(pages[1], (Page{"d", "e", "f"}));
    EXPECT_EQ(pages[2], (Page{"g"}));
    EXPECT_EQ(paginate_lines(seven, 0).size(), 7u);  // zero lines per page counts as one
    EXPECT_EQ(paginate_lines({}, 3), (std::vector<Page>{Page{""}}));
}

TEST(TextFlow, AnEmptyTextWaitsAtOnceAndTheNextConfirmFinishes) {
    FontFixture f;
    // An empty speaker name counts as no speaker. The single page has 0 characters, so it is fully
    // shown from the start and the first confirm ends the flow without a reveal.
    TextFlow flow = build_dialogue_pages(f.gfx, "", std::nullopt, "");
    EXPECT_EQ(flow.pages, (std::vector<Page>{Page{""}}));
    EXPECT_FALSE(flow.speaker);
    EXPECT_FALSE(textflow_is_revealing(flow));
    Frame idle;
    EXPECT_EQ(idle.step(flow), FlowStep::Waiting);
    EXPECT_EQ(confirm(flow), FlowStep::Finished);
    EXPECT_TRUE(flow.finished);
    EXPECT_EQ(flow.page, 0u);

    // Finished: the answer stays, and the input is left to others.
    Frame later;
    later.input.confirm = true;
    EXPECT_EQ(later.step(flow), FlowStep::Finished);
    EXPECT_FALSE(later.input.input_consumed);
}

TEST(TextFlow, BuiltInTheAreaOfTheMomentAndWrappedToTheBox) {
    FontFixture f;
    // Characters are 10 units wide: 372 units beside a portrait, 440 without.
    const std::string text(80, 'a');
    TextFlow spoken = build_dialogue_pages(f.gfx, "기사", std::string_view(""), text);
    EXPECT_EQ(spoken.speaker, "기사");
    EXPECT_EQ(spoken.portrait, "");  // an empty key still takes the portrait's place
    EXPECT_FLOAT_EQ(spoken.area_w, 480);
    EXPECT_FLOAT_EQ(spoken.area_h, 270);
    ASSERT_EQ(spoken.pages.size(), 1u);
    // At 10 units each, 37 characters fit in 372, and 80 = 37 + 37 + 6. Narration fits 44 in 440,
    // hence 44 + 36 below.
    EXPECT_EQ(spoken.pages[0], (Page{std::string(37, 'a'), std::string(37, 'a'), std::string(6, 'a')}));
    EXPECT_FALSE(spoken.centred);

    TextFlow narration = build_narration_pages(f.gfx, text);
    EXPECT_TRUE(narration.centred);
    EXPECT_FALSE(narration.speaker);
    EXPECT_FALSE(narration.portrait);
    EXPECT_EQ(narration.pages[0], (Page{std::string(44, 'a'), std::string(36, 'a')}));
    EXPECT_FLOAT_EQ(dialogue_wrap_width(480, true), 372);
    EXPECT_FLOAT_EQ(dialogue_wrap_width(480, false), 440);
}

// The press is spent on showing the page. If it also turned it, a confirm arriving on the first
// frame would skip a page nobody had seen.
TEST(TextFlow, InstantSpeedShowsThePageAndUsesUpThatFramesConfirm) {
    TextFlow flow = flow_of({line_of(6), line_of(4)});
    Frame f;
    f.input.confirm = true;
    EXPECT_EQ(f.step(flow, 1.0f / 60, store::TextSpeed::Instant), FlowStep::Waiting);
    EXPECT_TRUE(f.input.input_consumed);
    EXPECT_EQ(flow.page, 0u);
    EXPECT_FLOAT_EQ(flow.shown, 6);
    // The next press turns; the new page starts revealing on the following update, even at this speed.
    EXPECT_EQ(confirm(flow, store::TextSpeed::Instant), FlowStep::Revealing);
    EXPECT_EQ(flow.page, 1u);
    EXPECT_FLOAT_EQ(flow.shown, 0);
    Frame next;
    EXPECT_EQ(next.step(flow, 1.0f / 60, store::TextSpeed::Instant), FlowStep::Waiting);
}

// Revealed characters of a 100-character page after one update.
TEST(TextFlow, RevealRateBySpeedAndHeldKeys) {
    struct Case {
        const char* name;
        store::TextSpeed speed;
        float dt;
        std::optional<Key> held;
        bool pointer_held;
        float shown;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // The rates are 18, 36 and 80 characters a second for slow, normal and fast, and a held key or
    // pointer multiplies them by 4: 36 * 4 * 0.5 = 72. Fast with Space would reach 160 and is cut
    // to the page's 100. A time step that is zero, negative or not finite reveals nothing.
    const Case cases[] = {
        {"normal", store::TextSpeed::Normal, 0.5f, std::nullopt, false, 18},
        {"slow", store::TextSpeed::Slow, 0.5f, std::nullopt, false, 9},
        {"fast", store::TextSpeed::Fast, 0.5f, std::nullopt, false, 40},
        {"space held", store::TextSpeed::Normal, 0.5f, Key::Space, false, 72},
        {"z held", store::TextSpeed::Normal, 0.5f, Key::Z, false, 72},
        {"return held", store::TextSpeed::Normal, 0.5f, Key::Enter, false, 72},
        {"pointer held", store::TextSpeed::Normal, 0.5f, std::nullopt, true, 72},
        {"at most the page", store::TextSpeed::Fast, 0.5f, Key::Space, false, 100},
        {"keypad enter does not count", store::TextSpeed::Normal, 0.5f, Key::KeypadEnter, false, 18},
        {"left control does not count", store::TextSpeed::Normal, 0.5f, Key::LeftCtrl, false, 18},
        {"no time", store::TextSpeed::Normal, 0, Key::Space, false, 0},
        {"negative time", store::TextSpeed::Normal, -0.5f, std::nullopt, false, 0},
        {"infinite time", store::TextSpeed::Normal, inf, std::nullopt, false, 0},
        {"not a number", store::TextSpeed::Normal, std::nanf(""), std::nullopt, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextFlow flow = flow_of({line_of(100)});
        Frame f;
        if (c.held) f.keys.down(*c.held);
        f.input.left_down = c.pointer_held;
        const FlowStep step = f.step(flow, c.dt, c.speed);
        EXPECT_NEAR(flow.shown, c.shown, 1e-4f);
        // The update that reaches the end of the page already answers Waiting.
        EXPECT_EQ(step, c.shown < 100 ? FlowStep::Revealing : FlowStep::Waiting);
        // Holding only speeds up the reveal; it leaves the input to others.
        EXPECT_FALSE(f.input.input_consumed);
    }
}

TEST(TextFlow, FractionsCarryOverBetweenFrames) {
    TextFlow flow = flow_of({line_of(100)});
    for (int i = 0; i < 10; ++i) {
        Frame f;
        // Rounding each frame down would never reveal anything at this rate. The counter keeps the
        // fraction, 10 * 0.36 = 3.6, and only the drawing cuts it to 3 characters.
        f.step(flow, 0.01f);  // 0.36 characters a frame
    }
    EXPECT_NEAR(flow.shown, 3.6f, 1e-4f);
    EXPECT_EQ(textflow_visible_lines(flow), (std::vector<std::string_view>{"aaa"}));
}

TEST(TextFlow, AConfirmWhileRevealingShowsThePageThenTurnsThenFinishes) {
    TextFlow flow = flow_of({line_of(50), line_of(50)});
    Frame first;
    // One frame at normal speed reveals 0.6 of a character, so the next confirm arrives in the
    // middle of the reveal.
    EXPECT_EQ(first.step(flow), FlowStep::Revealing);
    EXPECT_EQ(confirm(flow), FlowStep::Waiting);
    EXPECT_FLOAT_EQ(flow.shown, 50);
    EXPECT_EQ(flow.page, 0u);
    EXPECT_EQ(confirm(flow), FlowStep::Revealing);
    EXPECT_EQ(flow.page, 1u);
    EXPECT_EQ(confirm(flow), FlowStep::Waiting);

    // A tap is a confirm too.
    Frame tap;
    tap.input.click = platform::Point{10, 10};
    EXPECT_EQ(tap.step(flow), FlowStep::Finished);
    EXPECT_TRUE(tap.input.input_consumed);
    EXPECT_EQ(flow.page, 1u);  // the last page stays for drawing
}

TEST(TextFlow, InputTakenByAnotherHandlerNeitherShowsNorTurns) {
    TextFlow flow = flow_of({line_of(50), line_of(50)});
    Frame f;
    f.input.confirm = true;
    f.input.input_consumed = true;
    EXPECT_EQ(f.step(flow), FlowStep::Revealing);
    EXPECT_LT(flow.shown, 50);
    // Even on a fully shown page, the consumed confirm in the same Frame must not turn it.
    flow.shown = 50;
    EXPECT_EQ(f.step(flow), FlowStep::Waiting);
    EXPECT_EQ(flow.page, 0u);
}

TEST(TextFlow, SkipShowsEachPageAndTurnsAfterItsWait) {
    TextFlow flow = flow_of({line_of(30), line_of(30), line_of(30)});
    std::vector<FlowStep> steps;
    // The limit of 12 is above the 9 steps expected, so a flow that never finishes fails the
    // comparison instead of hanging the test.
    for (int i = 0; i < 12 && !flow.finished; ++i) {
        Frame f;
        steps.push_back(f.step(flow, 0.05f, store::TextSpeed::Slow, true));
        EXPECT_FALSE(f.input.input_consumed);
    }
    // Per page: the reveal frame, one wait of 0.05 s, the turn at 0.1 s.
    using S = FlowStep;
    // Skipping ignores the slow speed and shows all 30 characters at once. That frame does not
    // count towards the wait; idle then goes to 0.05 and 0.1, and passing the limit turns the
    // page. The turn answers Revealing because the new page starts with nothing shown.
    EXPECT_EQ(steps, (std::vector<S>{S::Waiting, S::Waiting, S::Revealing, S::Waiting, S::Waiting,
                                     S::Revealing, S::Waiting, S::Waiting, S::Finished}));

    // The wait is 0.08 s, counted from the first frame the page is fully shown, also when another handler
    // took the input.
    for (const auto& [dt, turns] : {std::pair{0.07f, false}, std::pair{0.08f, true}}) {
        SCOPED_TRACE(dt);
        TextFlow two = flow_of({line_of(3), line_of(3)});
        // The page starts fully shown, so this update's whole dt counts as waiting. A wait of
        // exactly 0.08 is enough to turn.
        two.shown = 3;
        Frame f;
        f.input.input_consumed = true;
        EXPECT_EQ(f.step(two, dt, store::TextSpeed::Normal, true),
                  turns ? FlowStep::Revealing : FlowStep::Waiting);
        EXPECT_FLOAT_EQ(two.idle, turns ? 0 : dt);
    }
}

TEST(TextFlow, IdleCountsOnlyWhileThePageIsFullyShown) {
    TextFlow flow = flow_of({line_of(3), line_of(3)});
    // A leftover value that the revealing update must reset, or the wait would appear to have
    // passed already.
    flow.idle = 5;
    Frame f;
    f.step(flow, 0.01f);
    EXPECT_FLOAT_EQ(flow.idle, 0);  // still revealing
    flow.shown = 3;
    f.step(flow, 0.25f);
    f.step(flow, 0.25f);
    EXPECT_FLOAT_EQ(flow.idle, 0.5f);
    EXPECT_EQ(confirm(flow), FlowStep::Revealing);
    EXPECT_FLOAT_EQ(flow.idle, 0);
}

TEST(TextFlow, VisibleLinesEndOnCharacterBoundaries) {
    struct Case {
        const char* name;
        Page page;
        float shown;
        std::vector<std::string_view> visible;
    };
    // The counter is spent line by line: of 5 characters "abc" takes 3 and leaves 2 for "de". It
    // counts characters, not bytes, so a Hangul syllable costs 1. An empty line costs nothing but
    // appears only once something after it is revealed: at 2 the counter is used up by "ab", at 3
    // the one left over reaches "c".
    const Case cases[] = {
        {"a whole line and two more", {"abc", "defgh"}, 5, {"abc", "de"}},
        {"hangul cut after its third byte", {"가나다", "라마"}, 4, {"가나다", "라"}},
        {"the fraction does not count", {"가나다", "라마"}, 3.9f, {"가나다"}},
        {"an unrevealed empty line is left out", {"ab", "", "c"}, 2, {"ab"}},
        {"a revealed empty line is kept", {"ab", "", "c"}, 3, {"ab", "", "c"}},
        {"past the page", {"ab", "c"}, 99, {"ab", "c"}},
        {"a negative counter counts as 0", {"ab"}, -2, {}},
        {"not a number counts as 0", {"ab"}, std::nanf(""), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextFlow flow = flow_of({c.page});
        flow.shown = c.shown;
        EXPECT_EQ(textflow_visible_lines(flow), c.visible);
    }
}

TEST(TextFlow, APageIndexOutsideThePagesIsRefused) {
    TextFlow flow = flow_of({line_of(3)});
    // The flow has one page, so 1 is the first index outside it. The state is public and can be
    // set wrongly, and the result is an exception rather than a read past the pages.
    flow.page = 1;
    EXPECT_THROW(static_cast<void>(textflow_is_revealing(flow)), std::out_of_range);
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game::ui
