/*
 * Checks how a page of dialogue or narration is drawn: the box, name plate, portrait space,
 * centring and the blinking marker. A text flow holds the pages, the speaker, the size it was laid
 * out for and how many characters are revealed, and the draw call turns it and a time into panels
 * and texts. Most tests make such a flow by hand and compare recorded draw calls. The last two
 * build flows with the real page builders and compare golden images.
 */
#include "kestrel/game/ui/dialogue.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/game/gfx/draw.hpp"
#include "support/fake_pictures.hpp"
#include "support/golden.hpp"
#include "support/portrait.hpp"
#include "support/recording.hpp"
#include "support/widget_gfx.hpp"

namespace kestrel::game::ui {
namespace {
namespace KESTREL_UNITY_ID {

using gfx::rgb;
using test::TextDraw;
using test::Triangles;

// Text at 10 units a character; every call recorded.
struct Recording : test::RecordingGfx {
    Recording() : RecordingGfx({480, 270}, {480, 270}) {}
    // Made from this object's own gfx and pictures, so the recording has to outlive the context.
    gfx::PictureContext context() { return {gfx, pictures, nullptr}; }
    // The texts drawn in the body colour of the lines, without their shadows.
    std::vector<TextDraw> lines() const {
        std::vector<TextDraw> out;
        // The speaker's name has a colour of its own and the shadows are black, so neither is
        // picked up. Narration uses the same colour as speech and is included.
        for (const TextDraw& t : renderer.all<TextDraw>())
            if (t.color == rgb(244, 241, 228)) out.push_back(t);
        return out;
    }

    test::FakePictures pictures;
};

// Skips the page builders, so the lines are taken as given and no wrapping is involved. At least
// one page is needed, because the first is read below.
TextFlow shown_flow(std::vector<Page> pages, std::optional<std::string> speaker, bool centred) {
    TextFlow flow;
    flow.pages = std::move(pages);
    flow.speaker = std::move(speaker);
    flow.area_w = 480;
    flow.area_h = 270;
    flow.centred = centred;
    // Counted from the flow, since the parameter has been moved from. Showing all characters makes
    // the first page fully revealed; a test lowers the number to stop midway.
    flow.shown = static_cast<float>(page_char_count(flow.pages[0]));
    return flow;
}

TEST(DialogueLayout, TheBoxEndsSixFromTheEdgesAndMakesRoomForThePortrait) {
    const DialogueLayout plain = dialogue_layout(480, 270, false);
    // The far edges are 6 + 468 = 474 and 202 + 62 = 264, each 6 short of the screen. Lines start
    // 7 below the top of the box and are 16 apart: 209 + 2 * 16 = 241.
    EXPECT_EQ(plain.box, (Rect{6, 202, 468, 62}));
    EXPECT_FLOAT_EQ(plain.text_x(), 16);
    EXPECT_FLOAT_EQ(plain.line_y(2), 241);
    // Pages are wrapped before the box is drawn, by a separate function. If the two widths drifted
    // apart, the lines would no longer fit the area they are drawn in.
    EXPECT_FLOAT_EQ(plain.text_width(), dialogue_wrap_width(480, false));
    const DialogueLayout beside = dialogue_layout(480, 270, true);
    // The portrait takes 6 to 70 and a gap of 4 follows. The box gives up 68 on the left and keeps
    // its right edge at 474.
    EXPECT_EQ(beside.box, (Rect{74, 202, 400, 62}));
    EXPECT_EQ(beside.portrait, (Rect{6, 184, 64, 80}));
    EXPECT_FLOAT_EQ(beside.text_width(), dialogue_wrap_width(480, true));
}

TEST(DialogueBox, SpokenLinesOnTheDimPanelUnderABrightNamePlate) {
    Recording r;
    gfx::PictureContext cx = r.context();
    const TextFlow flow = shown_flow({{"abc", "de"}}, "기사", false);
    draw_dialogue_box(cx, flow, 0, false);
    const auto panels = r.renderer.all<Triangles>();
    // The box comes first and the plate second, so the plate lies over the box where they overlap:
    // it ends at 186 + 19 = 205 and the box starts at 202.
    ASSERT_EQ(panels.size(), 2u);
    EXPECT_EQ(panels[0].vertices[0].color, rgb(19, 28, 74, 0.97f));
    EXPECT_EQ(panels[0].vertices[0].position, (gfx::Point{6, 202}));
    EXPECT_EQ(panels[1].vertices[0].color, rgb(36, 53, 127, 1));
    EXPECT_EQ(panels[1].vertices[0].position, (gfx::Point{12, 186}));
    // Vertex 0 is the top left corner and vertex 2 the bottom right. The plate is the name plus 7
    // on either side, which is why the name starts at 12 + 7 = 19.
    EXPECT_EQ(panels[1].vertices[2].position, (gfx::Point{12 + 20 + 14, 186 + 19}));  // the name is 20 wide

    const auto texts = r.renderer.all<TextDraw>();
    // Each shadow is recorded just before its text, so odd indices are the texts themselves.
    ASSERT_EQ(texts.size(), 6u);  // name and two lines, each after its shadow
    EXPECT_EQ(texts[1].text, "기사");
    EXPECT_EQ(texts[1].color, rgb(255, 227, 154));
    EXPECT_FLOAT_EQ(texts[1].baseline.x, 19);
    EXPECT_EQ(texts[0].color, (gfx::Color{0, 0, 0, 0.7f}));
    const float baseline = r.gfx.baseline(gfx::FontKind::Main);
    const auto lines = r.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_FLOAT_EQ(lines[0].baseline.x, 16);
    EXPECT_FLOAT_EQ(lines[0].baseline.y, 209 + baseline);
    EXPECT_FLOAT_EQ(lines[1].baseline.y, 225 + baseline);
}

// Narration centres each line in the text area and the block in the box: the 62-unit box has its middle
// 24 units under the first line's top, so one 16-unit line drops by 16, two by 8 and three stay.
TEST(DialogueBox, NarrationIsCentredOnTheBrightPanelWithoutAPlate) {
    struct Case {
        Page page;
        float drop;
    };
    const Case cases[] = {{{"abc"}, 16}, {{"abc", "abcdefgh"}, 8}, {{"abc", "d", "ef"}, 0}};
    // The baseline belongs to the font and not to a drawing, so one throwaway recording serves all
    // the cases.
    const float baseline = [] {
        Recording r;
        return r.gfx.baseline(gfx::FontKind::Main);
    }();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page.size());
        Recording r;
        gfx::PictureContext cx = r.context();
        draw_dialogue_box(cx, shown_flow({c.page}, std::nullopt, true), 0, false);
        const auto panels = r.renderer.all<Triangles>();
        // Without a speaker there is no plate, so the box is the one panel.
        ASSERT_EQ(panels.size(), 1u);
        EXPECT_EQ(panels[0].vertices[0].color, rgb(36, 53, 127, 0.97f));
        const auto lines = r.lines();
        ASSERT_EQ(lines.size(), c.page.size());
        EXPECT_FLOAT_EQ(lines[0].baseline.y, 209 + c.drop + baseline);
        // The first line is "abc" in all three cases. A longer line below it does not move it,
        // because each line is centred by its own width.
        EXPECT_FLOAT_EQ(lines[0].baseline.x, 16 + 205);  // round((440 - 30) / 2)
    }

    // A line being revealed stands where the whole line will.
    Recording r;
    gfx::PictureContext cx = r.context();
    TextFlow flow = shown_flow({{"abcdefgh"}}, std::nullopt, true);
    // Two of eight characters are out.
    flow.shown = 2;
    draw_dialogue_box(cx, flow, 0, true);
    const auto lines = r.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "ab");
    // This is (440 - 80) / 2 for the whole line. Centring just the "ab" would give 210, and the
    // text would slide left as it was revealed.
    EXPECT_FLOAT_EQ(lines[0].baseline.x, 16 + 180);
}

// The marker needs four things at once: all characters of the page shown, the flow not finished,
// the switch on and the blink in its visible part.
TEST(DialogueBox, TheMarkerOnlyOnAFullPageOfAnOpenFlowWhileTheBlinkIsOn) {
    struct Case {
        const char* name;
        float shown;
        bool finished;
        bool show_marker;
        // The phase in the notes below is this times 2.5, so 0.63 and 0.65 fall on either side of
        // the moment when the marker goes out.
        double time;
        bool drawn;
    };
    const Case cases[] = {
        {"waiting", 3, false, true, 0, true},
        {"late in the blink", 3, false, true, 0.63, true},  // phase 1.575
        {"blink off", 3, false, true, 0.65, false},         // phase 1.625
        {"still revealing", 2, false, true, 0, false},
        {"finished", 3, true, true, 0, false},
        {"switched off", 3, false, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recording r;
        gfx::PictureContext cx = r.context();
        TextFlow flow = shown_flow({{"abc"}}, std::nullopt, false);
        flow.shown = c.shown;
        flow.finished = c.finished;
        draw_dialogue_box(cx, flow, c.time, c.show_marker);
        const auto shapes = r.renderer.all<Triangles>();
        // The box is always one shape and the marker adds the second.
        ASSERT_EQ(shapes.size(), c.drawn ? 2u : 1u);
        if (!c.drawn) continue;
        // Meaningful only once the marker is known to be drawn, since otherwise the last shape is
        // the box. The rows shrink by one pixel on each side, and the marker ends 8 short of the
        // right and bottom edges of the box.
        const auto& marker = shapes.back().vertices;
        // A small triangle pointing down in the bottom-right corner, in whole canvas pixels.
        EXPECT_EQ(test::quads_of(shapes.back()),
                  (std::vector<gfx::Rect>{{460, 253, 6, 1}, {461, 254, 4, 1}, {462, 255, 2, 1}}));
        EXPECT_EQ(marker[0].color, rgb(245, 208, 106));
    }
}

// The box stays in the size the flow was built in, whatever the canvas is now.
TEST(DialogueBox, LaidOutInTheAreaOfTheFlow) {
    Recording r;
    // The flow still says 480 x 270. Laid out for the canvas, the box would start at 360 - 6 - 62
    // = 292 instead of 202.
    r.gfx.canvas().set_size(640, 360);
    gfx::PictureContext cx = r.context();
    draw_dialogue_box(cx, shown_flow({{"abc"}}, std::nullopt, false), 0, false);
    EXPECT_EQ(r.renderer.all<Triangles>().at(0).vertices[0].position, (gfx::Point{6, 202}));
}

class DialogueGolden : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so missing fonts are not
        // reported as an image mismatch.
        ASSERT_TRUE(p.gfx.font_errors().empty()) << p.gfx.font_errors().front();
        p.gfx.canvas().bind();
        p.h.renderer->clear(rgb(48, 62, 58));
        // The flow names its portrait "seorin"; the picture is registered under that name with the
        // folder in front.
        pictures.ready("portraits/seorin", test::make_portrait(*p.h.renderer));
    }

    test::PixelGfx p{{1440, 810}};
    // Holds a picture made by p's renderer. Members are destroyed in reverse order, so declared
    // after p it goes first.
    test::FakePictures pictures;
};

TEST_F(DialogueGolden, SpokenWithPortraitAndNamePlate) {
    TextFlow flow =
        build_dialogue_pages(p.gfx, "한서린", std::string_view("seorin"),
                             "성문이 닫히기 전에 북쪽 고개를 넘어야 합니다. 서두르십시오, 날이 저물면 "
                             "산길은 아무도 지켜 주지 않습니다.");
    // Text that ran on to a second page would leave part of the sentence out of the image, so that
    // is checked before the comparison.
    ASSERT_EQ(flow.pages.size(), 1u);
    // Reveals the whole page; the image shows the finished text and not a moment of the reveal.
    flow.shown = static_cast<float>(page_char_count(flow.pages[0]));
    gfx::PictureContext cx{p.gfx, pictures, nullptr};
    draw_dialogue_box(cx, flow, 0, true);
    EXPECT_TRUE(test::matches_golden(p.image(), "ui_dialogue_spoken"));
}

TEST_F(DialogueGolden, OneLineNarrationCentred) {
    TextFlow flow = build_narration_pages(p.gfx, "그날 밤, 북쪽 하늘에 붉은 별이 떴다.");
    ASSERT_EQ(flow.pages.size(), 1u);
    // The image is for the single-line case, where the text drops furthest to reach the middle of
    // the box.
    ASSERT_EQ(flow.pages[0].size(), 1u);
    flow.shown = static_cast<float>(page_char_count(flow.pages[0]));
    gfx::PictureContext cx{p.gfx, pictures, nullptr};
    draw_dialogue_box(cx, flow, 0, true);
    EXPECT_TRUE(test::matches_golden(p.image(), "ui_dialogue_narration"));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game::ui
