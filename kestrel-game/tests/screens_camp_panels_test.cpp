/*
 * Checks the drawing and text-fitting helpers that the camp screens share, without an app or a
 * screen. The tests set up a recording renderer, call a helper and compare the texts it drew or
 * the strings it returned. Because the recorder's characters have fixed widths, positions and
 * cutting points can be worked out by hand and compared exactly. Where drawn texts are compared,
 * the shadow copies are dropped first and the drawing order is part of the expectation.
 */
#include "kestrel/game/screens/camp/panels.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/widget_gfx.hpp"

namespace kestrel::game::camp {
namespace {
namespace KESTREL_UNITY_ID {

using test::TextDraw;

// A text as drawn, without its shadow: where it starts and in which colour.
struct Shown {
    std::string text;
    float x = 0;
    Color color;
    // Lets whole vectors be compared at once. The exact comparison of x works because the
    // positions in these cases are whole numbers.
    bool operator==(const Shown&) const = default;
};

std::vector<Shown> shown_texts(const test::RecordingRenderer& renderer) {
    std::vector<Shown> out;
    for (const TextDraw& t : renderer.all<TextDraw>())
        if (t.color != palette::kShadow) out.push_back({t.text, t.baseline.x, t.color});
    return out;
}

// Body characters are 10 wide at a canvas factor of 1.
TEST(StatRow, TheValueAloneOrTheOldValueAnArrowAndTheColouredNewOne) {
    using namespace palette;
    struct Case {
        const char* name;
        std::int64_t value;
        std::optional<std::int64_t> next;
        std::vector<Shown> texts;
    };
    // The row is laid out from its right edge, 20 + 180 = 200. The new value 150 is 30 wide and
    // starts at 170, the arrow 10 wide with a gap of 4 at 156, and the old value at 156 - 4 - 30 =
    // 122. Grouping counts too: "-1,500" has six characters and starts at 140.
    const Case cases[] = {
        {"no new value", 120, std::nullopt, {{"병력", 20, kPale}, {"120", 170, kWhite}}},
        {"an equal new value shows no arrow", 120, 120, {{"병력", 20, kPale}, {"120", 170, kWhite}}},
        {"larger",
         120,
         150,
         {{"병력", 20, kPale}, {"150", 170, kGreen}, {"→", 156, kPale}, {"120", 122, kWhite}}},
        {"smaller, grouped",
         1234,
         -1500,
         {{"병력", 20, kPale}, {"-1,500", 140, kRed}, {"→", 126, kPale}, {"1,234", 72, kWhite}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RecordingGfx f({480, 270}, {480, 270});
        draw_stat_row(f.gfx, "병력", c.value, c.next, 20, 30, 180);
        EXPECT_EQ(shown_texts(f.renderer), c.texts);
    }
}

TEST(StatCompare, FiveRowsFifteenApartWithTheAfterFiguresAsNewValues) {
    test::RecordingGfx f({480, 270}, {480, 270});
    const BattleStats before{100, 10, 200, 150, 4};
    // Only the third and fifth figures differ from before, so just those two rows get an arrow and
    // an old value.
    const BattleStats after{100, 10, 240, 150, 5};
    draw_stat_compare(f.gfx, before, after, 0, 40, 100);
    std::vector<std::string> texts;
    std::vector<float> tops;
    for (const TextDraw& t : f.renderer.all<TextDraw>()) {
        if (t.color == palette::kShadow) continue;
        texts.push_back(t.text);
        tops.push_back(t.baseline.y);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"병력", "100", "책략치", "10", "공격력", "240", "→", "200",
                                               "방어력", "150", "이동력", "5", "→", "4"}));
    // Five labels, five values and two pairs of arrow and old value. The count must hold before
    // the indices below are used: 0, 2 and 10 are the labels of the first, second and fifth rows.
    ASSERT_EQ(tops.size(), 14u);
    EXPECT_FLOAT_EQ(tops[2] - tops[0], 15);
    EXPECT_FLOAT_EQ(tops[10] - tops[0], 60);

    // Drops the first drawing's records, so that the count below covers the second one alone.
    f.renderer.calls.clear();
    draw_stat_compare(f.gfx, before, std::nullopt, 0, 40, 100);
    EXPECT_EQ(shown_texts(f.renderer).size(), 10u) << "five labels and five values, no arrows";
}

TEST(HelpLine, CutToLeaveTheBackButtonFree) {
    test::RecordingGfx f({200, 100}, {200, 100});
    draw_help_line(f.gfx, std::string(40, 'a'), palette::kPale);
    const std::vector<Shown> texts = shown_texts(f.renderer);
    ASSERT_EQ(texts.size(), 1u);
    // 114 units are left for the text; the small characters are about 8.3 wide.
    EXPECT_LE(f.gfx.measure_text(texts[0].text, gfx::FontKind::Small, 1), 114);
    EXPECT_TRUE(texts[0].text.ends_with("…"));
    // The button keeps 8 from the right edge (130 + 62 = 192) and 3 from the bottom (81 + 16 =
    // 97).
    EXPECT_EQ(back_button_rect({200, 100}), (platform::Rect{130, 81, 62, 16}));
}

// Body characters 10 wide, the ellipsis one character.
TEST(FittingName, WholeThenTheFirstWordThenCut) {
    test::RecordingGfx r({480, 270}, {480, 270});
    struct Case {
        const char* name;
        float width;
        const char* shown;
    };
    // The full name is seven characters with its space, so 70 just holds it and 69 falls back to
    // the first word, 30 wide. At 25 even that is too wide, and one character with the ellipsis,
    // 20, is what fits. A name without a space goes straight to the cut.
    const Case cases[] = {
        {"세레나 아르델", 70, "세레나 아르델"},
        {"세레나 아르델", 69, "세레나"},
        {"세레나 아르델", 25, "세…"},
        {"바르덴홀름", 40, "바르덴…"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(c.width));
        EXPECT_EQ(fitting_name(r.gfx, c.name, gfx::FontKind::Main, c.width), c.shown);
    }
}

// Names side by side take one form: all whole when they fit, else all as first words, never a mix.
TEST(FittingNames, OneFormForEveryNameOfTheRow) {
    test::RecordingGfx r({480, 270}, {480, 270});
    using Names = std::vector<std::string>;
    struct Case {
        const char* what;
        Names names;
        Names shown;
    };
    // The width is 44. In the second case 세레나 아르델 needs 70, so both names are shortened. In the
    // last, the first word 바르덴홀름 is still 50 wide and is cut to 40, while its neighbour keeps its
    // first word whole.
    const Case cases[] = {
        {"all fit", {"유겐", "세레나"}, {"유겐", "세레나"}},
        {"one too wide shortens all", {"세레나 아르델", "유겐 하르트"}, {"세레나", "유겐"}},
        {"a one-word name stays as it is", {"세레나 아르델", "유겐"}, {"세레나", "유겐"}},
        {"a first word too wide is cut", {"바르덴홀름 공작", "유겐 하르트"}, {"바르덴…", "유겐"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fitting_names(r.gfx, c.names, gfx::FontKind::Main, 44), c.shown);
    }
}

// Body characters 10 wide: " · " is 30, "외 3명" 40.
TEST(NameLines, WholeNamesAndTheCountOfThoseLeftOut) {
    test::RecordingGfx r({480, 270}, {480, 270});
    using Lines = std::vector<std::string>;
    struct Case {
        const char* what;
        Lines names;
        float width;
        Lines shown;
    };
    const Lines six = {"가나", "다라", "마바", "사아", "자차", "카타"};
    // At 100 a line takes two names (20 + 30 + 20 = 70), as a third would make 120. The last line
    // must also hold the count: 마바 with 외 3명 is 90 and fits in 100 but not in 70, so there 마바
    // joins those left out and the count rises to 4.
    const std::vector<Case> cases = {
        {"all fit", {"가나", "다라", "마바"}, 100, {"가나 · 다라", "마바"}},
        {"the rest counted", six, 100, {"가나 · 다라", "마바 · 외 3명"}},
        {"only the count fits", six, 70, {"가나 · 다라", "외 4명"}},
        {"a name wider than the line", {"가나다라마바사아자차카"}, 100, {"가나다라마바사아자…"}},
        {"none", {}, 100, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The last argument is the largest number of lines; names beyond it go into the count.
        EXPECT_EQ(name_lines(r.gfx, c.names, gfx::FontKind::Main, c.width, 2), c.shown);
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game::camp
