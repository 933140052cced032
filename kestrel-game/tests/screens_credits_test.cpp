/*
 * Checks the path of credits text from raw file bytes to a rolling screen: cleaning, splitting
 * into typed lines, wrapping, and then scrolling, skipping and leaving. The first tests call the
 * text functions directly with a recording renderer of fixed character width. The fixture runs the
 * credits screen inside a whole test app, so its tests add their files first, open the screen, and
 * let steps of the app finish the reads and the transitions. Only then are the screen's lines,
 * scroll position, log records, cues and flow events compared.
 */
#include "kestrel/game/screens/credits.hpp"
#include "kestrel/game/ui/panel.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "kestrel/game/app.hpp"
#include "kestrel/game/audio.hpp"
#include "kestrel/game/flow_event.hpp"
#include "kestrel/game/gfx/text.hpp"
#include "kestrel/game/store/data_dirs.hpp"
#include "kestrel/platform/log.hpp"
#include "kestrel/platform/platform.hpp"
#include "kestrel/platform/window.hpp"
#include "support/golden.hpp"
#include "support/test_app.hpp"
#include "support/widget_gfx.hpp"

namespace kestrel::game {
namespace {
namespace KESTREL_UNITY_ID {

using platform::Key;
using Line = CreditLine;

using test::bytes;

// The three builders and kBlank make expected lines by hand, with the text just as layout should
// leave it. No trimming or wrapping happens here, so a wrong space in a case fails its comparison.
Line heading(std::string s) {
    return {Line::Heading{std::move(s)}};
}
Line sub(std::string s) {
    return {Line::Subheading{std::move(s)}};
}
Line text(std::string s) {
    return {Line::Text{std::move(s)}};
}
const Line kBlank{Line::Blank{}};

TEST(LayoutCredits, MarkUpLines) {
    test::RecordingGfx r;  // 10 units a character
    struct Case {
        const char* what;
        std::string_view source;
        std::vector<Line> lines;
    };
    // A mark counts only at the very start of a line and with a space after it. Trailing white
    // space goes before the mark is judged, so "# " ends up as the text "#", while leading spaces
    // stay. The line feed that ends the last line adds no blank line. At width 100 and 10 units a
    // character a line holds 10, so 15 characters without a space are cut into 10 and 5.
    const std::vector<Case> cases = {
        {"heading, trimmed", "#  제목  \n", {heading("제목")}},
        {"subheading", "## 글꼴", {sub("글꼴")}},
        {"a number sign before a word is text", "#단어", {text("#단어")}},
        {"a lone heading mark loses its space", "# ", {text("#")}},
        {"three marks are text", "### 셋", {text("### 셋")}},
        {"a heading mark after spaces stays text with its spaces", "   # 제목", {text("   # 제목")}},
        {"blank and white-space lines are gaps", "a\n\n \t\nb", {text("a"), kBlank, kBlank, text("b")}},
        {"carriage returns are dropped", "a\r\n## b\r\n", {text("a"), sub("b")}},
        {"a long paragraph wraps to the width",
         std::string_view("xxxxxxxxxxxxxxx"),
         {text("xxxxxxxxxx"), text("xxxxx")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(layout_credits(r.gfx, c.source, 100), c.lines);
    }
    // The heights include the spacing of each kind of line. The screen's total height is their
    // plain sum, so a change here moves the end of the roll.
    EXPECT_FLOAT_EQ(heading("a").height(), 34);
    EXPECT_FLOAT_EQ(sub("a").height(), 20);
    EXPECT_FLOAT_EQ(text("a").height(), 16);
    EXPECT_FLOAT_EQ(kBlank.height(), 10);
}

TEST(CleanCreditsText, ByteOrderMarkLineEndsAndWhiteSpace) {
    // The three bytes of the mark at the front go, each CR LF becomes one LF, and all white space
    // at the end is cut, including the blank line. Indentation at the front stays, as the next
    // check shows.
    EXPECT_EQ(clean_credits_text("\xEF\xBB\xBF# 팩\r\n내용\r\n\r\n  "), "# 팩\n내용");
    EXPECT_EQ(clean_credits_text("  들여쓰기  "), "  들여쓰기");
    // Text with nothing but white space gives no value rather than an empty string, so a caller
    // can treat it like a file that isn't there.
    EXPECT_EQ(clean_credits_text(" \r\n\t\xE3\x80\x80"), std::nullopt)
        << "an ideographic space is white space too";
    EXPECT_EQ(clean_credits_text(""), std::nullopt);
}

TEST(EngineCredits, TheStructureOfTheBuiltInText) {
    test::RecordingGfx r;
    const std::vector<Line> lines = layout_credits(r.gfx, engine_credits_text(), 400);
    // Must stop the test when it fails, since the lines below index the first two entries
    // directly.
    ASSERT_GE(lines.size(), 12u);
    EXPECT_TRUE(std::holds_alternative<Line::Heading>(lines[0].value));
    EXPECT_TRUE(std::holds_alternative<Line::Text>(lines[1].value));
    EXPECT_NE(std::get<Line::Text>(lines[1].value).text.find("0.8.1"), std::string::npos);
    std::vector<std::string> subheadings;
    for (const Line& line : lines)
        if (const auto* s = std::get_if<Line::Subheading>(&line.value)) subheadings.push_back(s->text);
    EXPECT_EQ(subheadings, (std::vector<std::string>{"엔진", "글꼴", "알림"}));
    EXPECT_TRUE(std::holds_alternative<Line::Text>(lines.back().value));
    // Searched in the source and not in the laid-out lines, because wrapping could split the name
    // between two of them.
    EXPECT_NE(engine_credits_text().find("credits.txt"), std::string::npos);
}

// The credits screen over a title stand-in, or alone in ending mode.
class CreditsTest : public ::testing::Test {
  protected:
    // With this prefix the screen reads "over/credits.txt" as well as "pack/credits.txt", which is
    // how a test supplies two sources.
    CreditsTest() { t.app().data_dirs().overlay_prefix = "over/"; }

    // Opens the screen and returns once it rests on top with its reads done. Files must be added
    // before the call. With an ending title the screen is the only one; without, a fake title
    // screen pushes it, so there is something to return to. A failed ASSERT here leaves only this
    // helper, not the test that called it.
    void open(std::optional<std::string> ending = std::nullopt) {
        auto made = std::make_unique<CreditsScreen>(std::move(ending));
        // Taken before the pointer is moved away; from then on the app owns the screen.
        screen = made.get();
        if (screen->ending_title()) {
            t.start(std::move(made));
        } else {
            t.start(t.screen("title", false, false, &title));
            t.steps(2, 0.1f);
            // The shared holder keeps the lambda copyable although the screen can only be moved.
            // The answer works once, since the first call empties the holder.
            auto held = std::make_shared<ScreenPtr>(std::move(made));
            title->answers.push_back([held] { return push_request(std::move(*held)); });
            t.step(0.1f);
        }
        // The push transition needs some time; idle() below confirms that it is over before any
        // input is sent.
        t.steps(4, 0.1f);
        ASSERT_EQ(t.top_name(), "credits");
        ASSERT_TRUE(t.app().idle());
        t.step(0.1f);  // the reads finish in the first update
        ASSERT_FALSE(screen->reading());
    }
    // Keeps the order of the roll, so front() tells which source comes first: an ending title,
    // then the pack, then the engine.
    std::vector<std::string> headings() const {
        std::vector<std::string> out;
        for (const Line& line : screen->lines())
            if (const auto* h = std::get_if<Line::Heading>(&line.value)) out.push_back(h->text);
        return out;
    }
    // Matches the whole message and the credits target, so the same words logged by another part
    // don't count.
    std::size_t log_count(std::string_view text) const {
        const auto log = t.log();
        return static_cast<std::size_t>(std::ranges::count_if(log, [&](const platform::LogRecord& r) {
            return r.text == text && r.target == platform::log_target::kCredits;
        }));
    }
    // The tap alone does nothing until the step that follows it runs an update.
    void press(Key key, float dt = 0.1f) {
        t.tap(key);
        t.step(dt);
    }

    test::TestApp t;
    // Filled in by t.screen() while a test sets up the title; stays null in ending mode.
    test::FakeScreen* title = nullptr;
    // Not owned: usable only while the credits are on the app's stack.
    CreditsScreen* screen = nullptr;
};

TEST_F(CreditsTest, WithoutPackCreditsOnlyTheEngineCreditsShow) {
    open();
    EXPECT_FALSE(screen->reading());
    EXPECT_EQ(headings(), std::vector<std::string>{"바르덴홀름 어센던트"});
    EXPECT_EQ(log_count("no pack credits; showing engine credits"), 1u);
    t.steps(5);
    // Five more updates add no second record, so the message belongs to the end of reading and not
    // to each frame.
    EXPECT_EQ(log_count("no pack credits; showing engine credits"), 1u);
}

TEST_F(CreditsTest, EqualTextsShowOnceAndTheBadOnesAreSkipped) {
    // This file differs from the next in its byte order mark, its line ends and its trailing blank
    // line only. Both clean to the same text, which is why one pack heading is expected and not
    // two.
    t.platform().files.add("over/credits.txt", bytes("\xEF\xBB\xBF# 팩 크레디트\r\n만든 사람\r\n"));
    t.platform().files.add("pack/credits.txt", bytes("# 팩 크레디트\n만든 사람\n\n"));
    open();
    EXPECT_EQ(headings(), (std::vector<std::string>{"팩 크레디트", "바르덴홀름 어센던트"}));
    EXPECT_EQ(log_count("no pack credits; showing engine credits"), 0u);
    // The pack's credits, three blank lines, the engine's.
    ASSERT_GE(screen->lines().size(), 6u);
    EXPECT_EQ(screen->lines()[1], text("만든 사람"));
    EXPECT_EQ(screen->lines()[2], kBlank);
    EXPECT_EQ(screen->lines()[3], kBlank);
    EXPECT_EQ(screen->lines()[4], heading("바르덴홀름 어센던트"));
    // The first five lines alone give 34 + 16 + 10 + 10 + 34 = 104.
    float total = 0;
    for (const Line& line : screen->lines())
        total += line.height();
    EXPECT_FLOAT_EQ(screen->total_height(), total);
}

TEST_F(CreditsTest, WhiteSpaceAndInvalidFilesCountAsNoCredits) {
    t.platform().files.add("over/credits.txt", bytes(" \r\n\t\n"));
    // 0xFF never occurs in UTF-8. The space after the second escape is needed: the letters of
    // "bad" are hex digits and would be read as part of it.
    t.platform().files.add("pack/credits.txt", bytes("\xFF\xFE bad"));
    open();
    EXPECT_EQ(headings(), std::vector<std::string>{"바르덴홀름 어센던트"});
    EXPECT_EQ(log_count("pack/credits.txt is not valid UTF-8; skipped"), 1u);
    // A skipped file and an empty one both count as no credits, so this message comes on top of
    // the one about the invalid file.
    EXPECT_EQ(log_count("no pack credits; showing engine credits"), 1u);
}

TEST_F(CreditsTest, NothingMovesUntilEveryReadHasFinished) {
    // The last argument delays the read, so that the screen is on top for a while with its text
    // still missing.
    t.platform().files.add("pack/credits.txt", bytes("# 늦은 파일"), 12);
    // Sets up the push by hand because open() demands that the reads are finished when it returns.
    auto made = std::make_unique<CreditsScreen>();
    screen = made.get();
    t.start(t.screen("title", false, false, &title));
    t.steps(2, 0.1f);
    auto held = std::make_shared<ScreenPtr>(std::move(made));
    title->answers.push_back([held] { return push_request(std::move(*held)); });
    t.steps(5, 0.1f);
    ASSERT_EQ(t.top_name(), "credits");
    EXPECT_TRUE(screen->reading());
    // X would pop the screen if it were handled, as a later test shows.
    press(Key::X);
    EXPECT_EQ(t.top_name(), "credits") << "no input is handled while reading";
    EXPECT_FLOAT_EQ(screen->scroll(), 0);
    t.steps(15, 0.1f);
    EXPECT_FALSE(screen->reading());
    EXPECT_EQ(headings().front(), "늦은 파일");
}

TEST_F(CreditsTest, ScrollsByItselfAndByHandWithAPause) {
    open();
    const float start = screen->scroll();
    t.steps(10, 0.1f);
    // Ten steps of 0.1 s make one second.
    EXPECT_NEAR(screen->scroll() - start, 18, 1e-3) << "18 units a second";

    const float before = screen->scroll();
    t.hold(Key::Down);
    t.step(0.1f);
    // Exactly 16: a step moved by hand replaces the automatic 1.8 units instead of adding to them.
    EXPECT_NEAR(screen->scroll(), before + 16, 1e-3);
    // With 1.9 s left, the 0.5 s of the next five steps pass without movement. The twenty after
    // them bring the total to 2.5 s, so the roll has started again by then.
    EXPECT_NEAR(screen->pause(), 1.9f, 1e-5);
    t.release(Key::Down);
    t.steps(5, 0.1f);
    EXPECT_NEAR(screen->scroll(), before + 16, 1e-3) << "held back after a manual step";
    t.steps(20, 0.1f);
    EXPECT_GT(screen->scroll(), before + 16);

    // Far more presses than the roll has moved, so the position has to stop at 0 and not go
    // negative.
    for (int i = 0; i < 30; ++i)
        press(Key::Up);
    EXPECT_FLOAT_EQ(screen->scroll(), 0);
    t.scroll(1);  // the wheel turned away: up
    t.step(0.1f);
    EXPECT_FLOAT_EQ(screen->scroll(), 0);
}

TEST_F(CreditsTest, OpenedFromTheTitleConfirmAndCancelPopAtAnyTime) {
    t.load_cues();
    for (const Key key : {Key::Z, Key::X}) {
        SCOPED_TRACE(static_cast<int>(key));
        // Each pass starts afresh with a new title and a new credits screen, and both pointers are
        // set again.
        open();
        press(key);
        // Read right after the press, since later steps bring new frames with their own cues.
        EXPECT_EQ(t.app().audio().cues_this_frame(), std::vector<std::string>{"sfx/cancel"});
        t.steps(4, 0.1f);
        EXPECT_EQ(t.top_name(), "title");
        // Leaving here is a plain pop; only ending mode reports an event to the flow.
        EXPECT_TRUE(t.flow_events.empty());
    }
}

TEST_F(CreditsTest, EndingModeLeavesForTheTitle) {
    open("끝");
    EXPECT_EQ(t.app().audio().requested(), "ending");
    EXPECT_TRUE(t.app().audio().requested_loop());
    EXPECT_EQ(headings().front(), "끝");
    press(Key::Z);
    t.steps(3, 0.1f);
    EXPECT_TRUE(t.flow_events.empty()) << "confirm waits for the end";
    EXPECT_FALSE(screen->hint_shown(t.app().context()));

    // Rest at the end.
    for (int i = 0; i < 200 && screen->scroll() < screen->max_scroll(t.app().context()); ++i) {
        // Holding Down outruns the automatic roll. The loop's limit of 200 steps ends the test
        // with a failure below instead of hanging if the end is never reached.
        t.hold(Key::Down);
        t.step(0.1f);
    }
    t.release(Key::Down);
    t.step(0.1f);
    ASSERT_FLOAT_EQ(screen->scroll(), screen->max_scroll(t.app().context()));
    bool shown = false;
    bool hidden = false;
    // Half a second in steps of 0.05 s has to show the hint both on and off; each step sets one of
    // the two flags.
    for (int i = 0; i < 10; ++i) {
        t.step(0.05f);
        (screen->hint_shown(t.app().context()) ? shown : hidden) = true;
    }
    EXPECT_TRUE(shown && hidden) << "the hint blinks";
    press(Key::Enter);
    t.steps(3, 0.1f);
    // One event and no more, although three further steps ran after the key.
    ASSERT_EQ(t.flow_events.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<FlowEvent::ToTitle>(t.flow_events[0].value));
}

TEST_F(CreditsTest, EndingModeCancelLeavesAtOnce) {
    t.load_cues();
    open("끝");
    // Sent at the top of the roll: unlike confirm, cancel doesn't wait for the end.
    press(Key::Escape);
    EXPECT_EQ(t.app().audio().cues_this_frame(), std::vector<std::string>{"sfx/cancel"});
    t.steps(3, 0.1f);
    ASSERT_EQ(t.flow_events.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<FlowEvent::ToTitle>(t.flow_events[0].value));
}

TEST_F(CreditsTest, AnEmptyEndingTitleAddsNoHeading) {
    open("");
    EXPECT_EQ(headings(), std::vector<std::string>{"바르덴홀름 어센던트"});
}

// The base pack's own credits say, under their own heading, that its pictures, sound and music come from
// the project's media generator.
TEST_F(CreditsTest, TheBasePackNamesTheMakerOfItsMedia) {
    // Reads the pack's real file from disk, in binary mode so that its line ends arrive unchanged.
    std::ifstream in(std::filesystem::path(KESTREL_PACK_DIR) / "credits.txt", std::ios::binary);
    const std::string source{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A file that can't be opened reads as an empty string, so this also catches a wrong path.
    ASSERT_FALSE(source.empty());
    t.platform().files.add("pack/credits.txt", bytes(source));
    open();
    const std::vector<Line>& lines = screen->lines();
    const auto media = std::ranges::find(lines, sub("그림, 소리, 음악"));
    // Must stop the test, because std::next on the end iterator below would be undefined.
    ASSERT_NE(media, lines.end());
    // Joins the text lines under the heading up to the first blank or heading, so that a name is
    // found on whichever wrapped line it stands.
    std::string body;
    for (auto it = std::next(media); it != lines.end() && std::holds_alternative<Line::Text>(it->value); ++it)
        body += std::get<Line::Text>(it->value).text + " ";
    for (const char* named : {"그림", "효과음", "음악", "tools/media-gen"}) {
        SCOPED_TRACE(named);
        EXPECT_NE(body.find(named), std::string::npos) << body;
    }
}

// Every wrapped line, centred, ends short of the backdrop's moon, which the end of the roll stops beside.
TEST_F(CreditsTest, LinesKeepClearOfTheMoon) {
    t.platform().files.add(
        "pack/credits.txt",
        bytes("## 함께한 사람들\n에이런, 브람, 세레나, 토린, 리아나, 고드윈, 마르타, 엘바, 레녹, "
              "오스윈, 마리엘, 페르디, 다리엔, 힐데, 그리고 은빛 매의 깃발 아래 모인 모든 사람들\n"));
    open();
    gfx::Gfx& gfx = t.app().gfx();
    const Size size = gfx.canvas().screen_size();
    const ui::BackdropMoon moon = ui::backdrop_moon(size.w, size.h);
    std::size_t texts = 0;
    for (const Line& line : screen->lines()) {
        const auto* text = std::get_if<Line::Text>(&line.value);
        if (text == nullptr) continue;
        ++texts;
        SCOPED_TRACE(text->text);
        const float w = gfx.measure_text(text->text, gfx::FontKind::Main, 1);
        // A centred line of width w runs from (size.w - w) / 2 to (size.w + w) / 2. On a width of
        // 480, for example, a line of 300 spans 90 to 390. The right end may touch the moon's edge
        // but not pass it, and the left keeps a margin of 40.
        EXPECT_LE((size.w + w) / 2, moon.centre.x - moon.radius);
        EXPECT_GE((size.w - w) / 2, 40);
    }
    EXPECT_GT(texts, 3u) << "the long paragraph is wrapped";
}

TEST_F(CreditsTest, GoldenMidScroll) {
    t.platform().files.add(
        "pack/credits.txt",
        bytes("# 팩 크레디트\n\n## 이야기\n시험 팩의 이야기와 인물: 시험하는 사람들\n\n"
              "## 함께한 사람들\n이 줄은 화면의 너비보다 길어서 여러 줄로 나뉘어야 하는 아주 긴 "
              "문단입니다. 끝까지 읽어 주셔서 고맙습니다.\n"));
    open();
    for (int i = 0; i < 14; ++i)
        press(Key::Down);
    // The last press has just renewed the pause, so these 0.2 s don't roll the text and the
    // picture stays repeatable.
    t.steps(2, 0.1f);
    EXPECT_TRUE(test::matches_golden(t.screenshot(), "credits_mid_scroll"));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game
