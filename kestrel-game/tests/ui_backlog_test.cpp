/*
 * Checks the backlog view, first as recorded draw calls and scroll numbers and then as one golden
 * image, along with two input helpers, a hit-region search and a key check. A view is built from
 * the entries once, which wraps them into lines and opens it scrolled to the bottom. After that,
 * update turns a frame's input into a new scroll or a request to close, and draw reads the scroll.
 * The tests set the public scroll field directly where they need a position, so update and draw
 * must cope with values they did not set themselves.
 */
#include "kestrel/game/ui/backlog.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/game/gfx/draw.hpp"
#include "kestrel/game/gfx/text.hpp"
#include "support/cues.hpp"
#include "support/golden.hpp"
#include "support/headless.hpp"
#include "support/recording.hpp"
#include "support/widget_gfx.hpp"

namespace kestrel::game::ui {
namespace {
namespace KESTREL_UNITY_ID {

using gfx::rgb;
using platform::Key;
using test::TextDraw;
using Kind = BacklogLine::Kind;

// A 480 x 270 screen with text 10 units a character: the list is 204 high and 44 from the top, a page 188.
struct Recording : test::RecordingGfx {
    Recording() : RecordingGfx({480, 270}, {480, 270}) {}
};

// Twenty spoken one-line entries: 40 lines of 16 and 19 gaps of 6, 754 high.
std::vector<BacklogEntry> twenty_entries() {
    std::vector<BacklogEntry> entries;
    // Entry i starts at 38 * i: its speaker line there, its text 16 lower, then the gap. The last
    // entry has no gap after it, hence 20 * 38 - 6 = 754.
    for (int i = 0; i < 20; ++i)
        entries.push_back({"line " + std::to_string(i), "speaker " + std::to_string(i)});
    return entries;
}

// An entry gives its speaker line, if it has one, and then its wrapped text. A gap stands between
// entries and not after the last. Fifty characters break after 39, so at 10 units each the wrap
// width is at least 390 and below 400.
TEST(BacklogView, LinesGapsAndSize) {
    Recording r;
    const std::vector<BacklogEntry> entries = {{"first", "기사"}, {std::string(50, 'x'), std::nullopt}};
    const BacklogView view = BacklogView::create(r.gfx, entries);
    EXPECT_EQ(view.lines, (std::vector<BacklogLine>{{Kind::Speaker, "기사"},
                                                    {Kind::Text, "first"},
                                                    {Kind::Gap, ""},
                                                    {Kind::Text, std::string(39, 'x')},
                                                    {Kind::Text, std::string(11, 'x')}}));
    // The panel is centred: (480 - 424) / 2 = 28 and (270 - 242) / 2 = 14.
    EXPECT_FLOAT_EQ(view.x, 28);
    EXPECT_FLOAT_EQ(view.y, 14);
    EXPECT_FLOAT_EQ(view.w, 424);
    EXPECT_FLOAT_EQ(view.h, 242);
    EXPECT_FLOAT_EQ(view.content_height, 16 * 4 + 6);
    EXPECT_FLOAT_EQ(view.view_height(), 204);
    // A page is the list height less one line, 204 - 16, so a line stays in sight from one page to
    // the next.
    EXPECT_FLOAT_EQ(view.page_step(), 188);
    // The content is 70 high and the list 204. The difference is negative, and the limit stops at
    // 0 instead of following it.
    EXPECT_FLOAT_EQ(view.max_scroll(), 0);
    EXPECT_FLOAT_EQ(view.scroll, 0);
}

TEST(BacklogView, AShortBacklogDoesNotScroll) {
    Recording r;
    BacklogView view = BacklogView::create(r.gfx, std::vector<BacklogEntry>{{"only", std::nullopt}});
    test::RecordingCues cues;
    platform::KeySet keys;
    // All four ways to scroll come in the same frame, so one that moved the list or took the input
    // would show up below.
    keys.down(Key::PageDown);
    Input input;
    input.dir = Direction::Down;
    input.wheel = 1;
    // The third pair is the step from the first point to the second: 50 - 100 = -50.
    input.drag = Drag{{100, 100}, {100, 50}, {0, -50}};
    EXPECT_FALSE(view.update(input, keys, cues));
    EXPECT_FLOAT_EQ(view.scroll, 0);
    EXPECT_TRUE(cues.played.empty());
    EXPECT_FALSE(input.input_consumed);
}

// The limit is 754 - 204 = 550. Arrow keys and wheel notches move 16, page keys 188, and a drag
// moves the list by its own distance with the sign reversed. The result is then held between 0 and
// 550.
TEST(BacklogView, OpensAtTheBottomAndScrollsByLinesPagesWheelAndDrag) {
    Recording r;
    BacklogView view = BacklogView::create(r.gfx, twenty_entries());
    EXPECT_FLOAT_EQ(view.content_height, 754);
    EXPECT_FLOAT_EQ(view.scroll, 550);
    test::RecordingCues cues;
    struct Step {
        const char* name;
        std::optional<Key> key;
        std::optional<Direction> dir;
        int wheel;
        float drag_dy;
        float scroll;
    };
    // One view runs through all the steps, so each expected scroll starts from the one before and
    // the order matters. For example 174 - 188 is held at 0, 188 + 16 = 204, and 386 + 188 = 574
    // is held at 550. In the step with both, the line up and the wheel down cancel: 198 - 16 + 16.
    const Step steps[] = {
        {"down at the bottom", std::nullopt, Direction::Down, 0, 0, 550},
        {"page up", Key::PageUp, std::nullopt, 0, 0, 362},
        {"page up", Key::PageUp, std::nullopt, 0, 0, 174},
        {"page up stops at the top", Key::PageUp, std::nullopt, 0, 0, 0},
        {"page down", Key::PageDown, std::nullopt, 0, 0, 188},
        {"a line down", std::nullopt, Direction::Down, 0, 0, 204},
        {"the wheel up", std::nullopt, std::nullopt, -1, 0, 188},
        {"dragging up scrolls down", std::nullopt, std::nullopt, 0, -10, 198},
        {"a line up and the wheel down", std::nullopt, Direction::Up, 1, 0, 198},
        {"page down stops at the bottom", Key::PageDown, std::nullopt, 0, 0, 386},
        {"page down", Key::PageDown, std::nullopt, 0, 0, 550},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // A new key set for each step makes the page key a fresh press; in a kept set it would
        // count as still held.
        platform::KeySet keys;
        if (s.key) keys.down(*s.key);
        Input input;
        input.dir = s.dir;
        input.wheel = s.wheel;
        if (s.drag_dy != 0) input.drag = Drag{{100, 100}, {100, 100 + s.drag_dy}, {0, s.drag_dy}};
        // False means that the view stays open. Scrolling does not close it, even when the limit
        // stops the move.
        EXPECT_FALSE(view.update(input, keys, cues));
        EXPECT_FLOAT_EQ(view.scroll, s.scroll);
    }
    EXPECT_TRUE(cues.played.empty());
}

TEST(BacklogView, AnyCloseActionClosesWithCancel) {
    struct Case {
        const char* name;
        // The lambdas capture nothing, so they convert to this plain function pointer.
        void (*press)(Input&);
    };
    const Case cases[] = {
        {"confirm", [](Input& i) { i.confirm = true; }},
        {"cancel", [](Input& i) { i.cancel = true; }},
        {"right button", [](Input& i) { i.right_pressed = true; }},
        {"a click inside the panel",
         [](Input& i) {
             // The panel spans 28 to 452 across and 14 to 256 down, so this point lies over the
             // list itself.
             i.click = platform::Point{200, 100};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recording r;
        BacklogView view = BacklogView::create(r.gfx, twenty_entries());
        test::RecordingCues cues;
        Input input;
        c.press(input);
        EXPECT_TRUE(view.update(input, {}, cues));
        // The cue is the same for confirm as for cancel, since closing is the one thing either can
        // do here.
        EXPECT_EQ(cues.played, (std::vector<std::string>{"cancel"}));
        // The closing input is marked as taken, so that code reading the same frame later does not
        // act on it as well.
        EXPECT_TRUE(input.input_consumed);
    }
}

TEST(BacklogView, TakenInputOnlyKeepsTheScrollInRange) {
    Recording r;
    BacklogView view = BacklogView::create(r.gfx, twenty_entries());
    // Beyond the limit of 550, as a stored scroll could be if the content were shorter than
    // before. The range is restored even though the page key and the confirm are ignored.
    view.scroll = 900;
    test::RecordingCues cues;
    platform::KeySet keys;
    keys.down(Key::PageUp);
    Input input;
    input.confirm = true;
    input.input_consumed = true;
    EXPECT_FALSE(view.update(input, keys, cues));
    EXPECT_FLOAT_EQ(view.scroll, 550);
    view.scroll = -3;
    EXPECT_FALSE(view.update(input, keys, cues));
    EXPECT_FLOAT_EQ(view.scroll, 0);
    EXPECT_TRUE(cues.played.empty());
}

// The texts of the list, in the colours of speaker and text lines, without their shadows.
std::vector<TextDraw> list_texts(const test::RecordingRenderer& renderer) {
    std::vector<TextDraw> out;
    // The colours are compared exactly, so changing either one in the view empties this list and
    // fails the tests that use it.
    for (const TextDraw& t : renderer.all<TextDraw>())
        if (t.color == rgb(255, 227, 154) || t.color == rgb(244, 241, 228)) out.push_back(t);
    return out;
}

// With the scroll at 8, content tops move to 44 - 8 = 36 and the list still spans 44 to 248.
// Speaker 0 at 36 crosses the top edge and is dropped whole; his text at 52 is the first line
// drawn.
TEST(BacklogView, LinesTheEdgesWouldCutAreLeftOut) {
    Recording r;
    BacklogView view = BacklogView::create(r.gfx, twenty_entries());
    view.scroll = 8;  // the first speaker line straddles the top edge
    view.draw(r.gfx);
    // Draws are recorded at the text baseline, so each expected y is the top of the line plus
    // this.
    const float baseline = r.gfx.baseline(gfx::FontKind::Main);
    const auto texts = list_texts(r.renderer);
    // Stops here if nothing was drawn, because front and back have no meaning on an empty vector.
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front().text, "line 0");
    EXPECT_FLOAT_EQ(texts.front().baseline.x, 46);
    EXPECT_FLOAT_EQ(texts.front().baseline.y, 44 + 8 + baseline);
    // Tops from 36 on, 38 an entry: the last whole line is speaker 5 at 226; his line at 242 would be cut.
    EXPECT_EQ(texts.back().text, "speaker 5");
    // Speaker lines start at 36 and text lines at 46, an indent of 10.
    EXPECT_FLOAT_EQ(texts.back().baseline.x, 36);
    EXPECT_FLOAT_EQ(texts.back().baseline.y, 36 + 5 * 38 + baseline);
    // Speakers 1 to 5 and texts 0 to 4.
    EXPECT_EQ(texts.size(), 10u);
    // The panel, then both scroll marks.
    const auto shapes = r.renderer.all<test::Triangles>();
    ASSERT_EQ(shapes.size(), 3u);
    // Each mark three rows of 2, 4 and 6 canvas pixels about the middle: narrow end outward.
    EXPECT_EQ(test::quads_of(shapes[1]),
              (std::vector<gfx::Rect>{{239, 40, 2, 1}, {238, 41, 4, 1}, {237, 42, 6, 1}}));
    // The marks stay clear of the list: the upper one ends at 43, above the top edge at 44, and
    // the lower one starts at 249, below the bottom edge at 248.
    EXPECT_EQ(test::quads_of(shapes[2]),
              (std::vector<gfx::Rect>{{237, 249, 6, 1}, {238, 250, 4, 1}, {239, 251, 2, 1}}));

    // At the bottom the newest line shows and the down mark does not.
    r.renderer.calls.clear();
    view.scroll = view.max_scroll();
    view.draw(r.gfx);
    // Its bottom is at 44 + 754 - 550 = 248, exactly the edge of the list. A line that touches the
    // edge still counts as whole.
    EXPECT_EQ(list_texts(r.renderer).back().text, "line 19");
    // The panel and the up mark.
    EXPECT_EQ(r.renderer.all<test::Triangles>().size(), 2u);
}

TEST(BacklogView, AnEmptyBacklogShowsItsTextAndCloses) {
    Recording r;
    BacklogView view = BacklogView::create(r.gfx, {});
    EXPECT_TRUE(view.lines.empty());
    view.draw(r.gfx);
    // The position is checked inside the loop, so without this flag a missing text would pass
    // unnoticed.
    bool found = false;
    for (const TextDraw& t : r.renderer.all<TextDraw>())
        if (t.text == "아직 대사가 없습니다.") {
            found = true;
            EXPECT_FLOAT_EQ(t.baseline.x, 36 + 144);  // round((408 - 120) / 2)
        }
    EXPECT_TRUE(found);
    // The panel alone: with nothing to scroll, neither mark is drawn.
    EXPECT_EQ(r.renderer.all<test::Triangles>().size(), 1u);
    test::RecordingCues cues;
    Input input;
    input.cancel = true;
    EXPECT_TRUE(view.update(input, {}, cues));
}

TEST(BacklogGolden, AtTheBottom) {
    test::PixelGfx p({1440, 810});
    test::Headless& h = p.h;
    gfx::Gfx& gfx = p.gfx;
    // Missing fonts would show up as an image mismatch, so stop here and name the cause.
    ASSERT_TRUE(gfx.font_errors().empty()) << gfx.font_errors().front();
    const std::vector<BacklogEntry> entries = {
        {"새벽안개가 걷히자 강 건너편에 적의 깃발이 보였다.", std::nullopt},
        {"척후가 돌아왔습니다. 적은 삼천, 기병이 절반입니다.", "기사"},
        {"다리를 끊으면 시간을 벌 수 있다. 궁병은 언덕 위로 올라가라.", "한서린"},
        {"명을 받들겠습니다!", "장군"},
        {"해가 중천에 오를 무렵, 첫 화살이 날았다. 강물은 불어나 있었고 적의 기병은 쉽게 건너지 못했다. "
         "그러나 상류 쪽 여울에서 또 다른 무리가 모습을 드러냈다.",
         std::nullopt},
        {"상류에 적이 있습니다! 이대로는 포위됩니다.", "기사"},
        {"물러서지 마라. 여기서 버티면 원군이 온다.", "한서린"},
    };
    BacklogView view = BacklogView::create(gfx, entries);
    // The golden image is meant to show a scrolled list, so the entries have to overflow the
    // panel.
    ASSERT_GT(view.max_scroll(), 0);

    // The canvas is bound before the clear so that the clear, the view and the read-back all
    // concern the same target.
    gfx.canvas().bind();
    h.renderer->clear(rgb(48, 62, 58));
    view.draw(gfx);
    const auto image = gfx.canvas().read_back();
    ASSERT_TRUE(image) << image.error();
    EXPECT_TRUE(test::matches_golden(*image, "ui_backlog_bottom"));
}

// The order of the regions is their precedence, and the cursor lets a caller go on to the next
// region under the same point. A hit leaves the cursor one past the region found; a miss leaves it
// at the end and returns a default region.
TEST(FindHitRegion, TheFirstHolderFromTheCursorSkippingNoRegion) {
    const std::vector<HitRegion> regions = {
        {HitRegion::kNoRegion, 0, 0, 100, 100},
        {0, 10, 10, 20, 20},
        {3, 30, 10, 20, 20},
        {1, 0, 0, 100, 100},
    };
    std::size_t cursor = 0;
    // Region 0 spans 10 to 30 both ways and region 3 starts at x 30. Far edges count as inside, so
    // both hold the point and the earlier one wins.
    EXPECT_EQ(find_hit_region(regions, cursor, {30, 30}).id, 0);  // on the shared edge of 0 and 3
    EXPECT_EQ(cursor, 2u);
    EXPECT_EQ(find_hit_region(regions, cursor, {30, 30}).id, 3);
    EXPECT_EQ(cursor, 3u);
    EXPECT_EQ(find_hit_region(regions, cursor, {30, 30}).id, 1);
    EXPECT_EQ(cursor, 4u);
    EXPECT_EQ(find_hit_region(regions, cursor, {30, 30}), HitRegion{});
    EXPECT_EQ(cursor, 4u);

    // Inside the id-255 region only: nothing, and the cursor at the end.
    const std::vector<HitRegion> hidden = {{HitRegion::kNoRegion, 0, 0, 100, 100}, {2, 200, 0, 10, 10}};
    cursor = 0;
    EXPECT_EQ(find_hit_region(hidden, cursor, {50, 50}).id, HitRegion::kNoRegion);
    EXPECT_EQ(cursor, 2u);
    // A cursor past the end is accepted and brought back to the size. The point lies in region 2,
    // but the search starts after it and finds nothing.
    cursor = 9;
    EXPECT_EQ(find_hit_region(hidden, cursor, {205, 5}).id, HitRegion::kNoRegion);
    EXPECT_EQ(cursor, 2u);
}

TEST(KeyPressedIfEnabled, APressThisFrameUnlessTheInputWasTaken) {
    platform::KeySet keys;
    Input input;
    EXPECT_FALSE(key_pressed_if_enabled(input, keys, Key::L));
    keys.down(Key::L);
    EXPECT_TRUE(key_pressed_if_enabled(input, keys, Key::L));
    input.input_consumed = true;
    EXPECT_FALSE(key_pressed_if_enabled(input, keys, Key::L));
    // Releases the input again, so that the last result can come only from the key being held.
    input.input_consumed = false;
    keys.next_frame();  // still held, no longer pressed
    EXPECT_FALSE(key_pressed_if_enabled(input, keys, Key::L));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game::ui
