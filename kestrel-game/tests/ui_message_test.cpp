/*
 * Checks the message box from wrapping text into pages, through revealing and turning them, to the
 * finished picture, along with the helpers that cut text to a width and compare the ends of lists.
 * The box is a plain state of pages, page number and characters shown, which several tests set by
 * hand to reach one moment directly. Each update moves that state by the frame's time and input
 * and tells whether the box is revealing, waiting or finished. Fixed character widths in the
 * recorder make the line breaks predictable.
 */
#include "kestrel/game/ui/message.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/game/gfx/draw.hpp"
#include "kestrel/game/gfx/text.hpp"
#include "support/fake_pictures.hpp"
#include "support/golden.hpp"
#include "support/headless.hpp"
#include "support/portrait.hpp"
#include "support/recording.hpp"
#include "support/widget_gfx.hpp"

namespace kestrel::game::ui {
namespace {
namespace KESTREL_UNITY_ID {

using gfx::rgb;
using platform::Key;

// Body text 10 units a character, small text 25 / 3.
struct Recording : test::RecordingGfx {
    Recording() : RecordingGfx({480, 270}, {480, 270}) {}

    test::FakePictures pictures;
};

TEST(MessageBox, BuiltWithThePlainWrapInTheAreaOfTheMoment) {
    Recording r;
    // Beside a portrait the text is 37 characters wide. The plain wrap keeps the line break; the
    // fewest-lines wrap would join the paragraphs into two lines.
    const std::string text = "aaaa\n" + std::string(30, 'b') + " " + std::string(9, 'c');
    const MessageBox box = MessageBox::create(r.gfx, std::string_view(""), std::string_view("kim"), text);
    EXPECT_FALSE(box.speaker);
    EXPECT_EQ(box.portrait, "kim");
    EXPECT_FLOAT_EQ(box.area_w, 480);
    EXPECT_FLOAT_EQ(box.area_h, 270);
    ASSERT_EQ(box.pages.size(), 1u);
    EXPECT_EQ(box.pages[0], (Page{"aaaa", std::string(30, 'b'), std::string(9, 'c')}));
    EXPECT_EQ(gfx::wrap_text_fewest_lines(r.gfx, text, 372).size(), 2u);
    EXPECT_EQ(box.page, 0u);
    EXPECT_FLOAT_EQ(box.shown, 0);
    EXPECT_FALSE(box.finished);

    const MessageBox empty = MessageBox::create(r.gfx, std::nullopt, std::nullopt, "");
    EXPECT_EQ(empty.pages, (std::vector<Page>{Page{""}}));
    EXPECT_FALSE(empty.revealing());
}

TEST(MessageBox, RevealsTurnsAndFinishes) {
    MessageBox box;
    box.pages = {Page{std::string(100, 'a')}, Page{"b"}};
    Input input;
    platform::KeySet keys;
    EXPECT_EQ(box.update(input, keys, 0.5f, store::TextSpeed::Normal), FlowStep::Revealing);
    // Half a second shows 18 characters, so the normal speed is 36 a second. With the key held,
    // the same time adds 72, four times as many.
    EXPECT_FLOAT_EQ(box.shown, 18);
    // Left Control speeds the box up too.
    keys.down(Key::LeftCtrl);
    EXPECT_EQ(box.update(input, keys, 0.5f, store::TextSpeed::Normal), FlowStep::Revealing);
    EXPECT_FLOAT_EQ(box.shown, 90);
    EXPECT_FALSE(input.input_consumed);

    // Fully shown: waiting until a confirm, which is used up by the turn.
    box.shown = 100;
    EXPECT_EQ(box.update(input, keys, 0.5f, store::TextSpeed::Normal), FlowStep::Waiting);
    input.confirm = true;
    EXPECT_EQ(box.update(input, keys, 0.1f, store::TextSpeed::Normal), FlowStep::Revealing);
    EXPECT_TRUE(input.input_consumed);
    EXPECT_EQ(box.page, 1u);
    // The 0.1 s of the turning frame is not spent on the new page, which starts from nothing.
    EXPECT_FLOAT_EQ(box.shown, 0);

    // A consumed confirm does nothing; a fresh one shows the page; the next finishes.
    EXPECT_EQ(box.update(input, keys, 0, store::TextSpeed::Normal), FlowStep::Revealing);
    input = Input{};
    input.confirm = true;
    EXPECT_EQ(box.update(input, keys, 0, store::TextSpeed::Normal), FlowStep::Waiting);
    input = Input{};
    input.click = platform::Point{1, 1};
    // A click anywhere counts as a confirm. On the last page, fully shown, it finishes the box
    // instead of turning.
    EXPECT_EQ(box.update(input, keys, 0, store::TextSpeed::Normal), FlowStep::Finished);
    EXPECT_TRUE(box.finished);
    input = Input{};
    input.confirm = true;
    EXPECT_EQ(box.update(input, keys, 0, store::TextSpeed::Normal), FlowStep::Finished);
    // A finished box leaves the confirm unused, so whatever handles input after it can still
    // react. The page number stays on the last page.
    EXPECT_FALSE(input.input_consumed);
    EXPECT_EQ(box.page, 1u);

    MessageBox instant;
    instant.pages = {Page{"abc"}};
    input = Input{};
    // Instant speed shows the whole page even in a frame of zero length.
    EXPECT_EQ(instant.update(input, keys, 0, store::TextSpeed::Instant), FlowStep::Waiting);
}

TEST(MessageBox, DrawsTheDimBoxAndTheMarkerOnlyWhileWaiting) {
    for (const bool finished : {false, true}) {
        SCOPED_TRACE(finished);
        Recording r;
        MessageBox box;
        box.pages = {Page{"abc"}};
        box.area_w = 480;
        box.area_h = 270;
        // All three characters are shown, so only the finished flag decides whether the marker is
        // drawn.
        box.shown = 3;
        box.finished = finished;
        gfx::PictureContext cx{r.gfx, r.pictures, nullptr};
        box.draw(cx, 0);
        const auto shapes = r.renderer.all<test::Triangles>();
        // The box itself is the first set of triangles and the marker the second. Finishing
        // removes the marker and keeps the box.
        ASSERT_EQ(shapes.size(), finished ? 1u : 2u);
        EXPECT_EQ(shapes[0].vertices[0].color, rgb(19, 28, 74, 1));
    }
}

TEST(TruncateTextToWidth, WholeCharactersInTheSmallFont) {
    Recording r;
    struct Case {
        const char* text;
        float width;
        const char* cut;
    };
    // At 25 / 3 a character, three take 25 and fit in 26, while two take about 16.7 and a third
    // would pass 20. Each of these letters is three bytes in UTF-8, so cutting by bytes could
    // split one. A width of zero or less leaves nothing.
    const Case cases[] = {
        {"가나다라", 100, "가나다라"},
        {"가나다라", 26, "가나다"},
        {"가나다라", 20, "가나"},
        {"가나다라", 0, ""},
        {"ab", -5, ""},
        {"", 10, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(truncate_text_to_width(r.gfx, c.text, c.width), c.cut);
    }
}

TEST(StringsEndWith, TheLastEntriesInOrder) {
    using V = std::vector<std::string>;
    struct Case {
        V list;
        V suffix;
        bool result;
    };
    // Entries are compared whole, so \"bc\" does not end with \"b\". A list shorter than the
    // suffix fails, and an empty suffix matches any list, even an empty one.
    const Case cases[] = {
        {{"a", "b", "c"}, {"b", "c"}, true}, {{"c"}, {"b", "c"}, false},
        {{"a", "b", "c"}, {}, true},         {{}, {}, true},
        {{"a", "b"}, {"a"}, false},          {{"a", "b"}, {"a", "b"}, true},
        {{"a", "bc"}, {"b"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.list) + " / " + ::testing::PrintToString(c.suffix));
        EXPECT_EQ(strings_end_with(c.list, c.suffix), c.result);
    }
}

TEST(MessageBoxGolden, WaitingWithItsMarker) {
    test::PixelGfx p({1440, 810});
    test::Headless& h = p.h;
    gfx::Gfx& gfx = p.gfx;
    // The text after << is evaluated only when the check fails, so front() is reached only if
    // there is an error to read.
    ASSERT_TRUE(gfx.font_errors().empty()) << gfx.font_errors().front();
    test::FakePictures pictures;
    pictures.portraits["seorin"] = test::make_portrait(*h.renderer);
    MessageBox box =
        MessageBox::create(gfx, std::string_view("기사"), std::string_view("seorin"),
                           "동쪽 성채에서 전령이 도착했습니다.\n적의 선봉이 강을 건넜다고 합니다.");
    Input input;
    const platform::KeySet keys;
    // Instant speed brings the box to its waiting state in one update, without stepping a clock.
    // The marker depends on that state.
    ASSERT_EQ(box.update(input, keys, 0, store::TextSpeed::Instant), FlowStep::Waiting);

    gfx.canvas().bind();
    h.renderer->clear(rgb(48, 62, 58));
    gfx::PictureContext cx{gfx, pictures, nullptr};
    box.draw(cx, 0.1);
    const auto image = gfx.canvas().read_back();
    ASSERT_TRUE(image) << image.error();
    EXPECT_TRUE(test::matches_golden(*image, "ui_message_waiting"));
}

// In the fake fonts a body character is 10 units wide and a small one 25 / 3.
class TruncatedText : public ::testing::Test {
  protected:
    // Returns the texts of this one call, since the recorder is emptied first. The style asks for
    // the body font and a 2 in its last place, so the tests can show that the separate font
    // argument and a scale of 1 win over it.
    std::vector<test::TextDraw> draw(gfx::Rect rect, std::string_view text, gfx::FontKind font,
                                     float margin) {
        r.renderer.calls.clear();
        draw_text_truncated(gfx, rect, text, {std::nullopt, platform::kWhite, gfx::FontKind::Main, 2}, font,
                            margin);
        return r.renderer.all<test::TextDraw>();
    }

    Recording r;
    // Refers into r, so r has to be declared first: members are initialised in the order of their
    // declaration. Names before :: are looked up only among namespaces and types, so gfx:: still
    // means the namespace.
    gfx::Gfx& gfx = r.gfx;
};

TEST_F(TruncatedText, CutsWholeCharactersFromTheEndUntilTheTextFits) {
    struct Case {
        const char* text;
        float width;
        const char* drawn;
    };
    // The margin of 6 is taken off both sides, so a width of 42 leaves 30, room for three
    // characters. No ellipsis is added to what remains.
    const Case cases[] = {
        {"abcd", 52, "abcd"},          // 40 within 52 - 12
        {"abcdef", 52, "abcd"},        // cut to 40
        {"가나다라마", 42, "가나다"},  // a multi-byte character goes whole
        {"ab", 11, nullptr},           // narrower than twice the margin: nothing
        {"", 100, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto drawn = draw({10, 20, c.width, 30}, c.text, gfx::FontKind::Main, 6);
        // A null entry means that nothing may be drawn. It is handled before the comparison,
        // because comparing a string with a null pointer is undefined.
        if (c.drawn == nullptr) {
            EXPECT_TRUE(drawn.empty());
            continue;
        }
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0].text, c.drawn);
    }
}

// Left at x + margin and centred on the font's line: (30 - 16) / 2 below the top for the body font,
// (30 - 12) / 2 for the small one; never above the rectangle's top, and always at scale 1.
TEST_F(TruncatedText, DrawnAtTheMarginCentredOnTheLine) {
    const auto body = draw({10, 20, 100, 30}, "ab", gfx::FontKind::Main, 6);
    ASSERT_EQ(body.size(), 1u);
    EXPECT_FLOAT_EQ(body[0].baseline.x, 16);
    EXPECT_FLOAT_EQ(body[0].baseline.y, 27 + gfx.baseline(gfx::FontKind::Main));
    EXPECT_EQ(body[0].pixel_size, 12);
    EXPECT_EQ(body[0].scale, 1);

    const auto small = draw({10, 20, 100, 30}, "ab", gfx::FontKind::Small, 2);
    ASSERT_EQ(small.size(), 1u);
    EXPECT_FLOAT_EQ(small[0].baseline.x, 12);
    EXPECT_FLOAT_EQ(small[0].baseline.y, 29 + gfx.baseline(gfx::FontKind::Small));
    EXPECT_EQ(small[0].pixel_size, 10);

    // Here the line is taller than the rectangle: (8 - 12) / 2 = -2 would lift the text to 18, so
    // the offset is held at 0.
    const auto low = draw({10, 20, 100, 8}, "ab", gfx::FontKind::Small, 2);
    ASSERT_EQ(low.size(), 1u);
    EXPECT_FLOAT_EQ(low[0].baseline.y, 20 + gfx.baseline(gfx::FontKind::Small));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game::ui
