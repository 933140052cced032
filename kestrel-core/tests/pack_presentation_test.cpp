/*
 * Checks the screen layout part of a pack manifest: the canvas size and the optional battle, camp
 * and status frames. Each reading or error case is a fragment placed after three identity lines
 * and parsed as a whole manifest, from which the presentation is taken. Beside the values, the
 * tests follow which keys the text wrote, because a canvas written with its default value must
 * stay distinct from one left out. The presentation table skips unknown keys while the frames
 * inside it refuse them, and several cases turn on that difference.
 */
#include "kestrel/pack/presentation.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "kestrel/pack/manifest.hpp"
#include "kestrel/read/reader.hpp"
#include "read_cases.hpp"

namespace kestrel::pack {
namespace {
namespace KESTREL_UNITY_ID {

// Presentation tables live in pack.toml; every document below starts with these three lines, so the
// first line of a case is line 4 of its document.
constexpr std::string_view kHead = "id = \"p\"\nname = \"P\"\nversion = \"1\"\n";

std::string doc(std::string_view body) {
    return std::string(kHead) + std::string(body);
}

// On failure the text and the message are reported and a default presentation is returned. Its
// frames are unset, so tests must assert that a frame is there before they look inside it.
Presentation read_ok(std::string_view body) {
    auto text = doc(body);
    auto r = PackManifest::from_toml_str("pack.toml", text);
    EXPECT_TRUE(r.has_value()) << text << "\n" << (r ? std::string() : r.error().message);
    return r ? r->presentation : Presentation{};
}

// The keys the text wrote, as a list to compare.
std::vector<PresentationKey> written(const Presentation& p) {
    // Asks about the keys in a fixed order, so the list follows canvas, battle, camp, status
    // whatever the order in the text. Expected lists have to be given in that order too.
    std::vector<PresentationKey> keys;
    for (auto k : {PresentationKey::canvas, PresentationKey::battle_frame, PresentationKey::camp_frame,
                   PresentationKey::status_frame}) {
        if (p.writes(k)) keys.push_back(k);
    }
    return keys;
}

using Keys = std::vector<PresentationKey>;

// The five keys a battle frame can't do without; menu, allies, enemies and weather may be left
// out. It holds no header and ends in a newline, so a case puts the header before it and can
// append further keys after it.
constexpr std::string_view kBattleRequired =
    "image = \"ui/f\"\nmap = [16, 32, 416, 352]\ninfo = [448, 74, 176, 196]\ntitle = [224, 8, 174, 16]\n"
    "status = [448, 34, 78, 28]\n";

// Leaving the table out and writing it empty in any of these ways must give equal results.
TEST(Presentation, DefaultIsTheBareCanvasWithNothingWritten) {
    for (std::string_view body : {"", "presentation = {}\n", "presentation = []\n", "[presentation]\n",
                                  // A date-time stands for a table of one unknown key.
                                  "presentation = 1979-05-27\n"}) {
        auto p = read_ok(body);
        EXPECT_EQ(p, Presentation{}) << body;
        // The canvas has a usable size even when nothing was written, so the size alone can't tell
        // whether the text gave one. That is what the list of written keys is for.
        EXPECT_EQ(p.canvas, (SizePair{480, 270})) << body;
        EXPECT_EQ(written(p), Keys{}) << body;
    }
}

// Checks that the value of the canvas and the fact that it was written are kept apart.
TEST(Presentation, CanvasAloneIsWrittenAlone) {
    auto p = read_ok("[presentation]\ncanvas = [640, 400]\n");
    EXPECT_EQ(p.canvas, (SizePair{640, 400}));
    EXPECT_FALSE(p.battle_frame || p.camp_frame || p.status_frame);
    EXPECT_EQ(written(p), Keys{PresentationKey::canvas});

    // Written with the default's own value still counts as written: chaining goes by the text.
    auto same_as_default = read_ok("[presentation]\ncanvas = [480, 270]\n");
    EXPECT_EQ(same_as_default.canvas, Presentation{}.canvas);
    EXPECT_EQ(written(same_as_default), Keys{PresentationKey::canvas});
    // Both canvases are 480 by 270, so the difference has to come from the written keys: equality
    // of two presentations takes them into account.
    EXPECT_NE(same_as_default, Presentation{});

    // A size takes its first two numbers and ignores a third. With a single number it is an error.
    EXPECT_EQ(read_ok("[presentation]\ncanvas = [640, 400, 1]\n").canvas, (SizePair{640, 400}));
}

// A frame on its own must not mark the canvas as written, even though the canvas gets its default
// size.
TEST(Presentation, FrameWithoutCanvasLeavesCanvasUnwritten) {
    auto p = read_ok(std::string("[presentation.battle_frame]\n") + std::string(kBattleRequired));
    EXPECT_EQ(p.canvas, (SizePair{480, 270}));
    EXPECT_EQ(written(p), Keys{PresentationKey::battle_frame});
    // Ends the test if the frame is missing, since the lines below look inside it.
    ASSERT_TRUE(p.battle_frame);
    EXPECT_EQ(p.battle_frame->image, "ui/f");
    // The optional areas stay unset rather than becoming areas of four zeros, which would be a
    // valid value.
    EXPECT_FALSE(p.battle_frame->menu || p.battle_frame->allies || p.battle_frame->enemies ||
                 p.battle_frame->weather);
}

// Elements given by position count as written just like named keys, and those beyond the end of
// the array don't.
TEST(Presentation, ArrayFormWritesTheElementsGiven) {
    auto p = read_ok("presentation = [[640, 400]]\n");
    EXPECT_EQ(p.canvas, (SizePair{640, 400}));
    EXPECT_EQ(written(p), Keys{PresentationKey::canvas});

    // The inner array has five elements, the image and the four required areas. That is the
    // shortest battle frame that reads; menu and the rest stay unset.
    auto frame = read_ok(
        "presentation = [[640, 400], [\"ui/f\", [0, 0, 1, 1], [0, 0, 1, 1], [0, 0, 1, 1], [0, 0, 1, 1]]]\n");
    EXPECT_EQ(written(frame), (Keys{PresentationKey::canvas, PresentationKey::battle_frame}));
    ASSERT_TRUE(frame.battle_frame);
    EXPECT_FALSE(frame.battle_frame->menu);
}

// The clock key belongs to the camp frame and is unknown at this level, so it is skipped, whatever
// its value would mean there. It must not show up among the written keys either.
TEST(Presentation, UnknownKeysUnderPresentationAreSkipped) {
    auto p = read_ok("[presentation]\nclock = [270, 352, 100, 32]\ncanvas = [640, 400]\ntheme = { a = 1 }\n");
    EXPECT_EQ(p.canvas, (SizePair{640, 400}));
    EXPECT_EQ(written(p), Keys{PresentationKey::canvas});
}

// An area needs four numbers and drops a fifth. The values aren't checked against the canvas: an
// area of zeros is kept, and so is 4294967295, the largest u32.
TEST(Presentation, AreasTakeTheirFirstFourNumbers) {
    auto p = read_ok(std::string("[presentation.battle_frame]\n") +
                     "image = \"f\"\nmap = [16, 32, 416, 352, 9]\ninfo = [0, 0, 0, 0]\n"
                     "title = [1, 2, 3, 4]\nstatus = [4294967295, 0, 1, 1]\n");
    ASSERT_TRUE(p.battle_frame);
    EXPECT_EQ(p.battle_frame->map, (FrameArea{16, 32, 416, 352}));
    EXPECT_EQ(p.battle_frame->info, (FrameArea{0, 0, 0, 0}));
    EXPECT_EQ(p.battle_frame->status, (FrameArea{4294967295u, 0, 1, 1}));
}

// Compares a slot given as an array with the same slot given as a table, inside an otherwise
// complete status frame.
TEST(Presentation, SlotArrayFormReadsLikeTheTable) {
    // Gives the fifteen keys besides slots and puts the slots text last. The order matters for the
    // table spelling: a [[...slots]] header takes over the keys after it, so frame keys written
    // below it would become slot keys.
    auto status = [](std::string_view slots) {
        return std::string(
                   "[presentation.status_frame]\nimage = \"s\"\nsize = [512, 320]\n"
                   "title = [0, 0, 1, 1]\nportrait = [0, 0, 1, 1]\nname = [0, 0, 1, 1]\n"
                   "level = [0, 0, 1, 1]\nlead = [0, 0, 1, 1]\nstrength = [0, 0, 1, 1]\n"
                   "intellect = [0, 0, 1, 1]\nclass = [0, 0, 1, 1]\ninfo = [0, 0, 1, 1]\n"
                   "page = [0, 0, 1, 1]\npager = [0, 0, 1, 1]\nrest = [0, 0, 1, 1]\n"
                   "close = [0, 0, 1, 1]\n") +
               std::string(slots);
    };
    // The fourth element, 7, isn't an area, yet the slot reads. Elements past the three fields are
    // dropped without a look at their type.
    auto as_array = read_ok(status("slots = [[[16, 64, 32, 32], [16, 96, 32, 16], [104, 72, 40, 16], 7]]\n"));
    auto as_tables = read_ok(
        status("[[presentation.status_frame.slots]]\nicon = [16, 64, 32, 32]\nlevel = [16, 96, 32, 16]\n"
               "troops = [104, 72, 40, 16]\n"));
    ASSERT_TRUE(as_array.status_frame);
    // The size is asserted because the next check indexes the first slot.
    ASSERT_EQ(as_array.status_frame->slots.size(), 1u);
    EXPECT_EQ(as_array.status_frame->slots[0],
              (StatusSlot{{16, 64, 32, 32}, {16, 96, 32, 16}, {104, 72, 40, 16}}));
    // Comparing whole presentations also covers the rest of the frame and the written keys.
    EXPECT_EQ(as_array, as_tables);

    // An empty list is accepted and leaves the frame in place with no slots.
    auto empty = read_ok(status("slots = []\n"));
    ASSERT_TRUE(empty.status_frame);
    EXPECT_TRUE(empty.status_frame->slots.empty());
}

// The presentation the original-mode pack writer produces, written as sections.
constexpr std::string_view kOriginal = R"([presentation]
canvas = [640, 400]

[presentation.battle_frame]
image = "ui/orig_battle_frame"
map = [16, 32, 416, 352]
info = [448, 74, 176, 196]
title = [224, 8, 174, 16]
status = [448, 34, 78, 28]
menu = [15, 7, 66, 18]
allies = [528, 31, 32, 34]
enemies = [560, 31, 33, 34]
weather = [594, 33, 28, 30]

[presentation.camp_frame]
image = "ui/orig_camp_frame"
view = [17, 15, 511, 322]
portrait = [552, 24, 64, 80]
gold = [568, 136, 52, 15]
level = [584, 160, 36, 15]
place = [568, 200, 52, 15]
caption = [12, 352, 244, 32]
clock = [270, 352, 100, 32]

[presentation.status_frame]
image = "ui/orig_status"
size = [512, 320]
title = [8, 8, 288, 32]
portrait = [320, 16, 64, 80]
name = [400, 8, 80, 16]
level = [464, 32, 16, 16]
lead = [456, 64, 24, 16]
strength = [456, 96, 24, 16]
intellect = [456, 128, 24, 16]
class = [320, 112, 64, 32]
info = [314, 170, 188, 140]
page = [48, 272, 48, 32]
pager = [96, 272, 32, 32]
rest = [176, 272, 48, 32]
close = [240, 272, 48, 32]

[[presentation.status_frame.slots]]
icon = [16, 64, 32, 32]
level = [16, 96, 32, 16]
troops = [104, 72, 40, 16]

[[presentation.status_frame.slots]]
icon = [160, 64, 32, 32]
level = [160, 96, 32, 16]
troops = [248, 72, 40, 16]

[[presentation.status_frame.slots]]
icon = [16, 128, 32, 32]
level = [16, 160, 32, 16]
troops = [104, 136, 40, 16]

[[presentation.status_frame.slots]]
icon = [160, 128, 32, 32]
level = [160, 160, 32, 16]
troops = [248, 136, 40, 16]

[[presentation.status_frame.slots]]
icon = [16, 192, 32, 32]
level = [16, 224, 32, 16]
troops = [104, 200, 40, 16]

[[presentation.status_frame.slots]]
icon = [160, 192, 32, 32]
level = [160, 224, 32, 16]
troops = [248, 200, 40, 16]
)";

// Reads a complete layout and checks every area by value, so two areas swapped by a wrong field
// order or key name would be seen.
TEST(Presentation, OriginalModeExampleReadsToItsAreas) {
    auto p = read_ok(kOriginal);
    EXPECT_EQ(p.canvas, (SizePair{640, 400}));
    EXPECT_EQ(written(p), (Keys{PresentationKey::canvas, PresentationKey::battle_frame,
                                PresentationKey::camp_frame, PresentationKey::status_frame}));

    // Each frame is asserted before a reference is taken to it, since a reference into an unset
    // optional can't be used.
    ASSERT_TRUE(p.battle_frame);
    const BattleFrame& b = *p.battle_frame;
    EXPECT_EQ(b.image, "ui/orig_battle_frame");
    EXPECT_EQ(b.map, (FrameArea{16, 32, 416, 352}));
    EXPECT_EQ(b.info, (FrameArea{448, 74, 176, 196}));
    EXPECT_EQ(b.title, (FrameArea{224, 8, 174, 16}));
    EXPECT_EQ(b.status, (FrameArea{448, 34, 78, 28}));
    // Menu and the three areas after it are optional, so these comparisons also show that they
    // were set.
    EXPECT_EQ(b.menu, (FrameArea{15, 7, 66, 18}));
    EXPECT_EQ(b.allies, (FrameArea{528, 31, 32, 34}));
    EXPECT_EQ(b.enemies, (FrameArea{560, 31, 33, 34}));
    EXPECT_EQ(b.weather, (FrameArea{594, 33, 28, 30}));

    ASSERT_TRUE(p.camp_frame);
    const CampFrame& c = *p.camp_frame;
    EXPECT_EQ(c.image, "ui/orig_camp_frame");
    EXPECT_EQ(c.view, (FrameArea{17, 15, 511, 322}));
    EXPECT_EQ(c.portrait, (FrameArea{552, 24, 64, 80}));
    EXPECT_EQ(c.gold, (FrameArea{568, 136, 52, 15}));
    EXPECT_EQ(c.level, (FrameArea{584, 160, 36, 15}));
    EXPECT_EQ(c.place, (FrameArea{568, 200, 52, 15}));
    EXPECT_EQ(c.caption, (FrameArea{12, 352, 244, 32}));
    EXPECT_EQ(c.clock, (FrameArea{270, 352, 100, 32}));

    ASSERT_TRUE(p.status_frame);
    const StatusFrame& s = *p.status_frame;
    EXPECT_EQ(s.image, "ui/orig_status");
    // The status picture has a size of its own, smaller than the 640 by 400 canvas.
    EXPECT_EQ(s.size, (SizePair{512, 320}));
    EXPECT_EQ(s.title, (FrameArea{8, 8, 288, 32}));
    EXPECT_EQ(s.portrait, (FrameArea{320, 16, 64, 80}));
    EXPECT_EQ(s.name, (FrameArea{400, 8, 80, 16}));
    EXPECT_EQ(s.level, (FrameArea{464, 32, 16, 16}));
    EXPECT_EQ(s.lead, (FrameArea{456, 64, 24, 16}));
    EXPECT_EQ(s.strength, (FrameArea{456, 96, 24, 16}));
    EXPECT_EQ(s.intellect, (FrameArea{456, 128, 24, 16}));
    EXPECT_EQ(s.class_, (FrameArea{320, 112, 64, 32}));
    EXPECT_EQ(s.info, (FrameArea{314, 170, 188, 140}));
    EXPECT_EQ(s.page, (FrameArea{48, 272, 48, 32}));
    EXPECT_EQ(s.pager, (FrameArea{96, 272, 32, 32}));
    EXPECT_EQ(s.rest, (FrameArea{176, 272, 48, 32}));
    EXPECT_EQ(s.close, (FrameArea{240, 272, 48, 32}));

    // The icon corners of the six slots, left to right and then down, in steps of 144 across and
    // 64 down. They are unsigned 32-bit like the numbers of an area, so the sums below can stand
    // in braces without a narrowing conversion.
    const std::uint32_t corners[6][2] = {{16, 64}, {160, 64}, {16, 128}, {160, 128}, {16, 192}, {160, 192}};
    ASSERT_EQ(s.slots.size(), 6u);
    // Derives the other two areas from the icon's corner: the level sits 32 below it, the troops
    // 88 to the right and 8 down. For the last slot, (160, 192) gives a level at (160, 224) and
    // troops at (248, 200), as in the text.
    for (std::size_t i = 0; i < 6; ++i) {
        auto [x, y] = corners[i];
        EXPECT_EQ(s.slots[i], (StatusSlot{{x, y, 32, 32}, {x, y + 32, 32, 16}, {x + 88, y + 8, 40, 16}}))
            << "slot " << i;
    }
}

// Dotted keys at the root and an inline table must give the same values and the same written keys
// as two sections. The battle frame includes an optional area, so the comparison covers one of
// those as well.
TEST(Presentation, InlineTablesAndDottedKeysReadLikeSections) {
    auto sections =
        read_ok(std::string("[presentation]\ncanvas = [640, 400]\n[presentation.battle_frame]\n") +
                std::string(kBattleRequired) + "menu = [15, 7, 66, 18]\n");
    auto dotted = read_ok(
        "presentation.canvas = [640, 400]\n"
        "presentation.battle_frame = { image = \"ui/f\", map = [16, 32, 416, 352], info = [448, 74, 176, "
        "196], "
        "title = [224, 8, 174, 16], status = [448, 34, 78, 28], menu = [15, 7, 66, 18] }\n");
    EXPECT_EQ(sections, dotted);
    EXPECT_EQ(written(dotted), (Keys{PresentationKey::canvas, PresentationKey::battle_frame}));
}

// One fragment that must fail, with the position and the fault expected in its message.
struct ErrorCase {
    std::string_view name;
    std::string_view body;  // after the three identity lines
    std::string_view first_line;
    // Owns its text because some messages are joined from parts when the table is built. For the
    // same reason the table is const and not constexpr.
    std::string message;
};

// The tail of the message for an unknown key in a battle frame. The keys are listed in field
// order, not in the byte order in which they are read, so it has to change with the record.
constexpr std::string_view kBattleKeys =
    "one of `image`, `map`, `info`, `title`, `status`, `menu`, `allies`, `enemies`, `weather`";

const ErrorCase kErrors[] = {
    {"canvas of one number", "[presentation]\ncanvas = [640]\n", "TOML parse error at line 5, column 10",
     "invalid length 1, expected an array of length 2"},
    {"canvas as text", "[presentation]\ncanvas = \"640x400\"\n", "TOML parse error at line 5, column 10",
     "invalid type: string \"640x400\", expected an array of length 2"},
    {"canvas beyond u32", "[presentation]\ncanvas = [4294967296, 1]\n",
     "TOML parse error at line 5, column 11", "invalid value: integer `4294967296`, expected u32"},
    {"camp key in a battle frame", "[presentation.battle_frame]\nclock = [0, 0, 1, 1]\nimage = \"f\"\n",
     "TOML parse error at line 5, column 1", "unknown field `clock`, expected " + std::string(kBattleKeys)},
    // `allies` sorts before `map`, so it is reported although written last.
    {"first fault in byte order", "[presentation.battle_frame]\nmap = [-1, 0, 1, 1]\nallies = 3\n",
     "TOML parse error at line 6, column 10", "invalid type: integer `3`, expected an array of length 4"},
    {"unknown key before a bad value", "[presentation.battle_frame]\nmap = [-1, 0, 1, 1]\nalpha = 1\n",
     "TOML parse error at line 6, column 1", "unknown field `alpha`, expected " + std::string(kBattleKeys)},
    {"battle frame without map and info",
     "[presentation.battle_frame]\nimage = \"f\"\ntitle = [0, 0, 1, 1]\nstatus = [0, 0, 1, 1]\n",
     "TOML parse error at line 4, column 1", "missing field `map`"},
    {"battle frame of areas only",
     "[presentation.battle_frame]\nmap = [0, 0, 1, 1]\ninfo = [0, 0, 1, 1]\ntitle = [0, 0, 1, 1]\n"
     "status = [0, 0, 1, 1]\n",
     "TOML parse error at line 4, column 1", "missing field `image`"},
    {"camp frame without clock",
     "[presentation.camp_frame]\nimage = \"c\"\nview = [0, 0, 1, 1]\nportrait = [0, 0, 1, 1]\n"
     "gold = [0, 0, 1, 1]\nlevel = [0, 0, 1, 1]\nplace = [0, 0, 1, 1]\ncaption = [0, 0, 1, 1]\n",
     "TOML parse error at line 4, column 1", "missing field `clock`"},
    {"area of three numbers", "[presentation.battle_frame]\nmap = [16, 32, 416]\n",
     "TOML parse error at line 5, column 7", "invalid length 3, expected an array of length 4"},
    {"negative area corner", "[presentation.battle_frame]\nmap = [-1, 0, 10, 10]\n",
     "TOML parse error at line 5, column 8", "invalid value: integer `-1`, expected u32"},
    {"area number as float", "[presentation.battle_frame]\nmap = [1.5, 0, 10, 10]\n",
     "TOML parse error at line 5, column 8", "invalid type: floating point `1.5`, expected u32"},
    {"picture key as integer", "[presentation.camp_frame]\nimage = 5\n",
     "TOML parse error at line 5, column 9", "invalid type: integer `5`, expected a string"},
    {"battle frame as integer", "[presentation]\nbattle_frame = 5\n", "TOML parse error at line 5, column 16",
     "invalid type: integer `5`, expected struct BattleFrame"},
    {"camp frame as text", "[presentation]\ncamp_frame = \"x\"\n", "TOML parse error at line 5, column 14",
     "invalid type: string \"x\", expected struct CampFrame"},
    {"status frame as boolean", "[presentation]\nstatus_frame = true\n",
     "TOML parse error at line 5, column 16", "invalid type: boolean `true`, expected struct StatusFrame"},
    {"battle frame array of four",
     "[presentation]\nbattle_frame = [\"f\", [0, 0, 1, 1], [0, 0, 1, 1], [0, 0, 1, 1]]\n",
     "TOML parse error at line 5, column 16",
     "invalid length 4, expected struct BattleFrame with 9 elements"},
    {"camp frame array of seven",
     "[presentation]\ncamp_frame = [\"c\", [0, 0, 1, 1], [0, 0, 1, 1], [0, 0, 1, 1], [0, 0, 1, 1], "
     "[0, 0, 1, 1], [0, 0, 1, 1]]\n",
     "TOML parse error at line 5, column 14", "invalid length 7, expected struct CampFrame with 8 elements"},
    {"presentation array with a bad frame", "presentation = [[640, 400], 5]\n",
     "TOML parse error at line 4, column 29", "invalid type: integer `5`, expected struct BattleFrame"},
    {"slots as integer", "[presentation.status_frame]\nslots = 5\n", "TOML parse error at line 5, column 9",
     "invalid type: integer `5`, expected a sequence"},
    {"slot array of two", "[presentation.status_frame]\nslots = [[[16, 64, 32, 32], [16, 96, 32, 16]]]\n",
     "TOML parse error at line 5, column 10", "invalid length 2, expected struct StatusSlot with 3 elements"},
    {"slot with a name", "[[presentation.status_frame.slots]]\nname = [0, 0, 1, 1]\n",
     "TOML parse error at line 5, column 1",
     "unknown field `name`, expected one of `icon`, `level`, `troops`"},
    {"slot missing troops",
     "[[presentation.status_frame.slots]]\nicon = [0, 0, 1, 1]\nlevel = [0, 0, 1, 1]\n",
     "TOML parse error at line 4, column 1", "missing field `troops`"},
    {"status frame of slots only",
     "[[presentation.status_frame.slots]]\nicon = [0, 0, 1, 1]\nlevel = [0, 0, 1, 1]\ntroops = [0, 0, 1, "
     "1]\n",
     "TOML parse error at line 4, column 1", "missing field `image`"},
    // A strict frame has no key for the date-time's stand-in table.
    {"date-time as battle frame", "[presentation]\nbattle_frame = 1979-05-27\n",
     "TOML parse error at line 5, column 16",
     "unknown field `" + std::string(read::datetime_key) + "`, expected " + std::string(kBattleKeys)},
};

TEST(Presentation, ErrorsNameTheFirstFaultAndWhereItIs) {
    // Runs the whole table even after a mismatch, with the case name in each failure to tell the
    // entries apart.
    for (const auto& c : kErrors) {
        auto text = doc(c.body);
        auto r = PackManifest::from_toml_str("pack.toml", text);
        if (r) {
            ADD_FAILURE() << c.name << ": read without error";
            continue;
        }
        // Taken by reference from the result, which lives to the end of this pass. It must come
        // after the success check, since a text that reads has no error.
        const std::string& m = r.error().message;
        auto first = m.substr(0, m.find('\n'));
        // With no newline in the message, rfind gives npos, and npos + 1 wraps around to 0, so the
        // whole message is taken as the last line, just as find takes it whole as the first.
        auto last = m.substr(m.rfind('\n') + 1);
        EXPECT_EQ(first, c.first_line) << c.name << "\n" << m;
        EXPECT_EQ(last, c.message) << c.name << "\n" << m;
    }
}

// The order of the array form, as the file format gives it.
TEST(Presentation, FieldOrderOfTheArrayForm) {
    // These orders give array elements their meaning, and the number of keys appears in the
    // messages for short arrays: 9 for a battle frame, 8 for a camp frame, 3 for a slot. In the
    // status frame, slots stands fourth, among the areas, though sections have to write it last.
    // Adding or moving a key therefore means changing the array cases and error texts above.
    read::testing::expect_orders({
        {"Presentation",
         read::testing::record_keys<Presentation>(),
         {"canvas", "battle_frame", "camp_frame", "status_frame"}},
        {"BattleFrame",
         read::testing::record_keys<BattleFrame>(),
         {"image", "map", "info", "title", "status", "menu", "allies", "enemies", "weather"}},
        {"CampFrame",
         read::testing::record_keys<CampFrame>(),
         {"image", "view", "portrait", "gold", "level", "place", "caption", "clock"}},
        {"StatusFrame",
         read::testing::record_keys<StatusFrame>(),
         {"image", "size", "title", "slots", "portrait", "name", "level", "lead", "strength", "intellect",
          "class", "info", "page", "pager", "rest", "close"}},
        {"StatusSlot", read::testing::record_keys<StatusSlot>(), {"icon", "level", "troops"}},
    });
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::pack
