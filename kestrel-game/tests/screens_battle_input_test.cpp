/*
 * Plays a battle through simulated mouse, touch and keyboard input and checks what the selection,
 * cursor, menus, sound cues, camera and battle state make of it. The first fixture runs the whole
 * test app with the battle screen on its stack: a helper sends one input, steps one frame, and the
 * test reads the result through raw pointers. The second works on the selection alone, as a set of
 * steps with a given start, outcome and end. Cues are those of the last frame stepped, so they
 * must be read before the next step.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kestrel/battle/phase.hpp"
#include "kestrel/game/app.hpp"
#include "kestrel/game/audio.hpp"
#include "kestrel/game/flow_event.hpp"
#include "kestrel/game/screens/battle/battle.hpp"
#include "kestrel/game/store/settings.hpp"
#include "kestrel/game/ui/toast.hpp"
#include "support/battle_play.hpp"
#include "support/player_battle.hpp"
#include "support/test_app.hpp"

namespace kestrel::game {
namespace {

using battle_screen::battle_context;
using battle_screen::BattleScreen;
using battle_screen::Pushed;

using battle_screen::Selection;
using map::Pos;
using platform::Key;
using platform::MouseButton;
using platform::Point;

// The variants of the selection, by name, for the traces.
constexpr std::array<std::string_view, 10> kVariants{
    "Idle",         "Selected",     "Inspect",        "Moving",   "UnitMenu",
    "AttackTarget", "StrategyList", "StrategyTarget", "ItemList", "ItemTarget"};

// The app owns the screens; `play_` and `b` merely point into it. A new `start()` or `resume()`
// sets both anew, so references taken from the old screen must not be used after it. Settings live
// in the app and outlast such a restart.
class PlayerInputTest : public ::testing::Test {
  public:
    // The fixture battle, begun and shown up to the player's first input.
    void start(const std::function<void(pack::BattleDef&)>& edit = {}, std::size_t width = 12,
               std::size_t height = 10, const std::function<void(load::LoadedPack&)>& edit_pack = {}) {
        auto pack = test::player_battle_pack(width, height);
        // Both edits run before the screen is made, which reads the pack from the app.
        if (edit) edit(pack->battles.at("b1"));
        if (edit_pack) edit_pack(*pack);
        t.app().game() = pack;
        t.app().campaign() = test::player_battle_campaign();
        t.load_cues();
        ScreenPtr made =
            BattleScreen::start_from_campaign(battle_context(t.app().context()), "b1", [] { return 7; });
        auto* screen = dynamic_cast<BattleScreen*>(made.get());
        if (screen == nullptr) throw std::runtime_error("no battle screen");
        // Released after the cast has succeeded. On failure the exception leaves while `made`
        // still owns the screen and frees it.
        static_cast<void>(made.release());
        std::unique_ptr<BattleScreen> owned(screen);
        // Jumps over the opening card and the briefing. Since leaving the briefing is what
        // normally begins the battle, `begin()` has to be called by hand on the next line.
        owned->pacing().set_flow({battle_screen::BattleFlow::Play{}});
        static_cast<void>(owned->begin());
        auto play = std::make_unique<test::BattlePlay>(std::move(owned));
        // Taken before the wrapper is moved into the app, as the screen pointer was before its own
        // move.
        play_ = play.get();
        b = screen;
        t.start(std::move(play));
        settle();
    }

    // The fixture battle begun, changed by `change` and resumed as a save would resume it.
    void resume(const std::function<void(battle::BattleState&)>& change) {
        auto pack = test::player_battle_pack();
        t.app().game() = pack;
        t.app().campaign() = test::player_battle_campaign();
        t.load_cues();
        battle::BattleState state = test::player_battle_state(*pack);
        // Begins the battle on the bare state, with no screen to show it. The events it returns
        // are dropped, so nothing is left to animate.
        static_cast<void>(battle::begin_battle(state, *pack));
        // After the battle has begun, so that the opening cannot overwrite what the test sets.
        change(state);
        ScreenPtr made = BattleScreen::resume_saved(battle_context(t.app().context()), std::move(state),
                                                    std::nullopt, {}, std::nullopt);
        auto* screen = dynamic_cast<BattleScreen*>(made.get());
        if (screen == nullptr) throw std::runtime_error("no battle screen");
        static_cast<void>(made.release());
        std::unique_ptr<BattleScreen> owned(screen);
        owned->pacing().set_flow({battle_screen::BattleFlow::Play{}});
        auto play = std::make_unique<test::BattlePlay>(std::move(owned));
        play_ = play.get();
        b = screen;
        t.start(std::move(play));
        // Nothing is animated: a few frames for the art files, which may change the cell size.
        for (int i = 0; i < 30; ++i)
            step(0.05f);
    }

    // Frames until the animation is idle, then one more.
    void settle() {
        // Bounded at 2000 frames, so an animation that does not end makes a later check fail
        // instead of hanging the test.
        for (int i = 0; i < 2000 && !b->show().anim().idle(); ++i)
            t.step(0.05f);
        // The control takes up its next step on a frame that finds the animation idle. After a
        // move, for example, this is the frame that opens the command menu.
        t.step();
    }
    void step(float dt = 1.0f / 60.0f) { t.step(dt); }

    // The middle of a 16-pixel cell in window coordinates. The origin comes from the camera, so it
    // follows the scroll: a cell drawn at (32, 48) is hit at (40, 56).
    Point at(Pos cell) const {
        const Point o = b->camera().cell_origin(cell);
        return {o.x + 8, o.y + 8};
    }
    void click(Pos cell) {
        t.click(at(cell));
        step();
    }
    // Kept apart from `click` because touch follows other rules: on a target it first moves the
    // cursor and confirms with a second tap.
    void tap(Pos cell) {
        t.touch_tap(at(cell));
        step();
    }
    void key(Key k) {
        t.tap(k);
        step();
    }
    // Aims inside the row, 20 pixels from the menu's left and 8 below the row's top. The menu is
    // passed in, since a click may close the one on the screen.
    void click_row(const ui::Menu& menu, std::uint64_t row) {
        t.click({menu.x + 20, menu.row_top(row) + 8});
        step();
    }

    // The cues of the last frame, without their folder.
    std::vector<std::string> cues() {
        std::vector<std::string> out;
        // Drops the four characters of "sfx/", so "sfx/confirm" is compared as "confirm".
        for (const std::string& key : t.app().audio().cues_this_frame())
            out.push_back(key.substr(4));
        // Sorted because several cues may start in one frame. Expected lists must therefore be in
        // alphabetical order, such as "confirm" before "error".
        std::ranges::sort(out);
        return out;
    }
    // Looks the name up by the variant's index, so the table of names must keep the order of the
    // selection's alternatives.
    std::string_view variant() const { return kVariants[b->control().selection().value.index()]; }
    const battle::BattleState& state() const { return b->state(); }

    test::TestApp t;
    test::BattlePlay* play_ = nullptr;
    BattleScreen* b = nullptr;
};

using Cues = std::vector<std::string>;

TEST_F(PlayerInputTest, AMoveIsTakenBackWithXToTheStateBeforeIt) {
    start();
    // A full copy of the battle; taking the move back must restore every part of it, not just the
    // unit's cell.
    const battle::BattleState before = state();
    const Point scroll = b->camera().scroll();

    click({2, 3});
    EXPECT_EQ(variant(), "Selected");
    EXPECT_EQ(b->control().cursor(), (Pos{2, 3}));
    EXPECT_EQ(cues(), (Cues{"confirm"}));

    // The battle takes the move in the same frame, while the picture still walks. The menu waits
    // for the walk to end.
    click({1, 2});
    EXPECT_EQ(variant(), "Moving");
    EXPECT_EQ(b->control().cursor(), (Pos{1, 2}));
    EXPECT_EQ(cues(), (Cues{"confirm"}));
    EXPECT_EQ(state().units[0].pos, (Pos{1, 2}));
    EXPECT_FALSE(b->control().command_menu().has_value()) << "no menu while the move is shown";

    settle();
    ASSERT_EQ(variant(), "UnitMenu");
    EXPECT_NE(b->control().selection().undo(), nullptr);
    // The undo is a complete state from before the move, compared here by content and not by
    // pointer.
    EXPECT_EQ(*b->control().selection().undo(), before);
    ASSERT_TRUE(b->control().command_menu().has_value());
    EXPECT_EQ(b->control().command_menu_kind(), battle_screen::CommandMenuKind::Commands);
    EXPECT_FALSE(b->control().undo_allowed()) << "handed to the menu and cleared";

    // X swaps the old state back in and returns to the selected unit. The camera and the drawn
    // unit go back too, and no replay is kept, as there is nothing left to show.
    key(Key::X);
    EXPECT_EQ(variant(), "Selected");
    EXPECT_EQ(b->control().selection().unit(), 0u);
    EXPECT_EQ(b->control().cursor(), (Pos{2, 3}));
    EXPECT_EQ(cues(), (Cues{"cancel"}));
    EXPECT_EQ(state(), before) << "exactly the battle before the move";
    EXPECT_FALSE(b->session().replay().has_value());
    EXPECT_FALSE(b->control().command_menu().has_value());
    EXPECT_EQ(b->camera().scroll(), scroll);
    EXPECT_EQ(b->show().visuals().units.at(0).pos, (Point{2, 3})) << "the unit is drawn back on its cell";

    // Selected again at its old cell, it can move anew.
    click({1, 3});
    EXPECT_EQ(variant(), "Moving");
}

TEST_F(PlayerInputTest, AMoveOntoATreasureCannotBeTakenBack) {
    start();
    click({3, 3});
    // The cell holds a treasure of 100 gold. Finding it reveals something to the player, so the
    // move gets no undo.
    click({4, 3});
    settle();
    ASSERT_EQ(variant(), "UnitMenu");
    EXPECT_EQ(b->control().selection().undo(), nullptr);
    EXPECT_EQ(state().gold_found, 100);

    key(Key::X);
    EXPECT_EQ(variant(), "UnitMenu") << "the menu stays";
    EXPECT_TRUE(b->control().command_menu().has_value());
    // Checked for containing the error and not for equality, since other cues may sound in the
    // same frame.
    const Cues heard = cues();
    EXPECT_NE(std::ranges::find(heard, "error"), heard.end());
    EXPECT_EQ(state().units[1].pos, (Pos{4, 3}));

    // Its own cell without a move opens the menu with nothing to take back; X then just goes back.
    key(Key::Down);
    key(Key::Z);  // wait
    EXPECT_EQ(variant(), "Idle");
    EXPECT_TRUE(state().units[1].acted);
    // Clicking a unit selects it and clicking it again opens its menu on the spot. No move was
    // made, so there is no undo and none is needed: X leads back to the selection.
    click({2, 3});
    click({2, 3});
    ASSERT_EQ(variant(), "UnitMenu");
    EXPECT_EQ(b->control().selection().undo(), nullptr);
    key(Key::X);
    EXPECT_EQ(variant(), "Selected");
}

// Enemies on both sides of 갑: 병 above it at (2, 2), 정 to its left at (1, 3).
void enemies_beside(pack::BattleDef& def) {
    // Unit 3 comes before unit 4 in the list of targets, so the cursor starts on (2, 2).
    def.units[3].pos = {2, 2};
    def.units[4].pos = {1, 3};
}

TEST_F(PlayerInputTest, AttackByCyclingTargetsWithTheKeys) {
    start(enemies_beside);
    click({2, 3});
    click({2, 3});
    ASSERT_EQ(variant(), "UnitMenu");
    EXPECT_EQ(b->control().selection().undo(), nullptr);
    ASSERT_TRUE(b->control().command_menu().has_value());
    EXPECT_EQ(b->control().command_menu()->cursor, 0u) << "attack is open";

    // One key per frame, with the selection, the cursor and the cues that must be among those
    // heard after it.
    struct Frame {
        Key key;
        std::string_view variant;
        Pos cursor;
        Cues cues;
    };
    // Down and Right go to the next target, Up and Left to the one before. With two targets each
    // key lands on the other one and wraps: from (2, 2) to (1, 3) and back. The last Z attacks
    // whichever target is under the cursor, here (2, 2).
    const std::vector<Frame> frames{
        {Key::Z, "AttackTarget", {2, 2}, {"confirm"}},    {Key::Down, "AttackTarget", {1, 3}, {"cursor"}},
        {Key::Right, "AttackTarget", {2, 2}, {"cursor"}}, {Key::Up, "AttackTarget", {1, 3}, {"cursor"}},
        {Key::Left, "AttackTarget", {2, 2}, {"cursor"}},  {Key::Z, "Idle", {2, 2}, {"confirm"}},
    };
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "frame " << i);
        key(frames[i].key);
        EXPECT_EQ(variant(), frames[i].variant);
        EXPECT_EQ(b->control().cursor(), frames[i].cursor);
        const Cues heard = cues();
        for (const std::string& cue : frames[i].cues)
            EXPECT_NE(std::ranges::find(heard, cue), heard.end()) << cue;
    }
    // The attack uses up the unit's turn and hits unit 3 alone. Unit 4, which the cursor had
    // passed over, keeps full troops.
    EXPECT_TRUE(state().units[0].acted);
    EXPECT_LT(state().units[3].hp, state().units[3].max_hp);
    EXPECT_EQ(state().units[4].hp, state().units[4].max_hp);
}

TEST_F(PlayerInputTest, TouchTapsMoveTheCursorFirstAndConfirmSecond) {
    start(enemies_beside);
    tap({2, 3});
    // The first touch is remembered, which also switches off scrolling at the window's edge.
    EXPECT_TRUE(b->control().touch_seen());
    EXPECT_EQ(variant(), "Selected");
    tap({2, 3});
    ASSERT_EQ(variant(), "UnitMenu");
    ASSERT_TRUE(b->control().command_menu().has_value());
    // A menu row answers to the first tap. The rule of two taps is for cells on the map, where a
    // finger hides what it points at.
    t.touch_tap({b->control().command_menu()->x + 20, b->control().command_menu()->row_top(0) + 8});
    step();
    ASSERT_EQ(variant(), "AttackTarget");
    EXPECT_EQ(b->control().cursor(), (Pos{2, 2}));

    // A wrong cell: the first tap only moves the cursor, the second cancels back to the menu.
    tap({5, 5});
    EXPECT_EQ(variant(), "AttackTarget");
    EXPECT_EQ(b->control().cursor(), (Pos{5, 5}));
    EXPECT_EQ(cues(), (Cues{"cursor"}));
    tap({5, 5});
    EXPECT_EQ(variant(), "UnitMenu");
    EXPECT_EQ(b->control().cursor(), (Pos{2, 3})) << "back on the unit";
    EXPECT_EQ(cues(), (Cues{"cancel"}));

    t.touch_tap({b->control().command_menu()->x + 20, b->control().command_menu()->row_top(0) + 8});
    step();
    ASSERT_EQ(variant(), "AttackTarget");
    // The first tap moves the cursor from (2, 2) to (1, 3) without attacking. The second, on the
    // cell already under the cursor, confirms.
    tap({1, 3});
    EXPECT_EQ(variant(), "AttackTarget");
    EXPECT_EQ(b->control().cursor(), (Pos{1, 3}));
    tap({1, 3});
    EXPECT_EQ(variant(), "Idle");
    EXPECT_TRUE(state().units[0].acted);
    EXPECT_LT(state().units[4].hp, state().units[4].max_hp);
}

TEST_F(PlayerInputTest, AMouseClickOnANonTargetIsRefused) {
    start(enemies_beside);
    click({2, 3});
    click({2, 3});
    key(Key::Z);
    ASSERT_EQ(variant(), "AttackTarget");
    // The pointer is moved first and given a frame of its own, so the click that follows is judged
    // as a click and not mixed up with the cursor's move.
    t.move_to(at({5, 5}));
    step();
    click({5, 5});
    // With the mouse a wrong cell is refused and the choice of target stays open, unlike the
    // second touch tap, which goes back to the menu.
    EXPECT_EQ(variant(), "AttackTarget");
    EXPECT_EQ(cues(), (Cues{"error"}));
    // X goes back one step, to the menu.
    key(Key::X);
    EXPECT_EQ(variant(), "UnitMenu");
}

TEST_F(PlayerInputTest, CastAStrategyOnACell) {
    // Two cells from the caster at (2, 4): too far to attack, near enough for the strategy. The
    // menu therefore opens on its second row.
    start([](pack::BattleDef& def) { def.units[3].pos = {4, 4}; });
    const std::int32_t mp = state().units[2].mp;
    ASSERT_GE(mp, 6);
    click({2, 4});
    click({2, 4});
    ASSERT_EQ(variant(), "UnitMenu");
    EXPECT_EQ(b->control().command_menu()->cursor, 1u) << "attack is closed";
    key(Key::Z);
    ASSERT_EQ(variant(), "StrategyList");
    ASSERT_TRUE(b->control().command_menu().has_value());
    EXPECT_EQ(b->control().command_menu_kind(), battle_screen::CommandMenuKind::Strategies);
    EXPECT_EQ(b->control().command_menu()->items.size(), 3u);
    EXPECT_EQ(b->control().command_menu()->cursor, 0u);
    key(Key::Z);
    ASSERT_EQ(variant(), "StrategyTarget");
    // The cursor starts on a cell that can be targeted, so a single confirm is enough to cast.
    EXPECT_EQ(b->control().cursor(), (Pos{4, 4}));
    EXPECT_FALSE(b->control().command_menu().has_value());
    key(Key::Z);
    EXPECT_EQ(variant(), "Idle");
    EXPECT_EQ(cues(), (Cues{"confirm"}));
    // The first strategy costs 6 MP, which are taken when the command is carried out.
    EXPECT_EQ(state().units[2].mp, mp - 6);
    EXPECT_TRUE(state().units[2].acted);
}

TEST_F(PlayerInputTest, UseAnItemOnAUnit) {
    start();
    click({2, 3});
    click({2, 3});
    ASSERT_EQ(variant(), "UnitMenu");
    EXPECT_EQ(b->control().command_menu()->cursor, 2u) << "attack and strategy are closed";
    // The cursor opens on the first command that can be used. Attack and strategy are closed for
    // this unit, so Z goes straight to the items.
    key(Key::Z);
    ASSERT_EQ(variant(), "ItemList");
    EXPECT_EQ(b->control().command_menu_kind(), battle_screen::CommandMenuKind::Items);
    ASSERT_EQ(b->control().command_menu()->items.size(), 2u);
    EXPECT_EQ(b->control().command_menu()->items[0].label, "약초");
    key(Key::Z);
    ASSERT_EQ(variant(), "ItemTarget");
    EXPECT_EQ(b->control().cursor(), (Pos{2, 3})) << "the first target is the unit itself";
    key(Key::Down);
    EXPECT_EQ(b->control().cursor(), (Pos{3, 3}));
    key(Key::Z);
    // The herb would mend nothing, so the use is held back until the player agrees.
    ASSERT_TRUE(b->control().confirm().has_value()) << "을 lacks no troops: asked first";
    // The answer starts on no. Left moves it to yes, and the next Z then uses the herb, one of
    // two.
    key(Key::Left);
    key(Key::Z);
    EXPECT_EQ(variant(), "Idle");
    EXPECT_EQ(state().inventory.at("herb"), 1u);
    EXPECT_TRUE(state().units[0].acted);
}

// A mending item's target starts on the unit of its targets that lacks the most troops, the user when
// none lacks more; a use that would mend nothing asks first, and the answer starts on no.
TEST_F(PlayerInputTest, AMendingItemStartsOnTheMostWoundedAndAsksBeforeAWastedUse) {
    struct Case {
        std::string name;
        std::int32_t user_hp;
        std::int32_t neighbour_hp;
        Pos first;
        bool asks;
    };
    // Full troops are 100. In the last case the user lacks 60 and the neighbour 30, so the target
    // starts on the user; in the second the neighbour lacks 50 and the user nothing. With nobody
    // wounded the start falls back to the user, and using the herb there asks first.
    const std::vector<Case> cases{
        {"nobody wounded: the user", 100, 100, {2, 3}, true},
        {"the neighbour wounded: the neighbour", 100, 50, {3, 3}, false},
        {"the user lacks the most: the user", 40, 70, {2, 3}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh battle, since the one before may have spent a herb.
        resume([&](battle::BattleState& s) {
            s.units[0].hp = c.user_hp;
            s.units[1].hp = c.neighbour_hp;
        });
        click({2, 3});
        click({2, 3});
        ASSERT_EQ(variant(), "UnitMenu");
        // The first Z opens the list of items, the second takes its first entry, the herb.
        key(Key::Z);
        key(Key::Z);
        ASSERT_EQ(variant(), "ItemTarget");
        EXPECT_EQ(b->control().cursor(), c.first);
        key(Key::Z);
        EXPECT_EQ(b->control().confirm().has_value(), c.asks);
        if (!c.asks) {
            EXPECT_EQ(state().inventory.at("herb"), 1u);
            continue;
        }
        // Confirming without moving the answer means no. The question closes, the herb and the
        // unit's turn are kept, and the choice of target goes on.
        key(Key::Z);
        EXPECT_FALSE(b->control().confirm().has_value());
        EXPECT_EQ(variant(), "ItemTarget") << "no: the unit still chooses";
        EXPECT_EQ(state().inventory.at("herb"), 2u);
        EXPECT_FALSE(state().units[0].acted);
    }
}

TEST_F(PlayerInputTest, WaitAndReopeningTheMenuAfterACancelledList) {
    start();
    click({2, 4});
    click({2, 4});
    ASSERT_EQ(variant(), "UnitMenu");
    // From strategy, row 1, to items, row 2. Attack is closed, so the menu had opened on row 1.
    key(Key::Down);
    EXPECT_EQ(b->control().command_menu()->cursor, 2u);
    key(Key::Z);
    ASSERT_EQ(variant(), "ItemList");
    key(Key::X);
    ASSERT_EQ(variant(), "UnitMenu");
    ASSERT_TRUE(b->control().command_menu().has_value());
    EXPECT_EQ(b->control().command_menu_kind(), battle_screen::CommandMenuKind::Commands);
    // The menu is built anew after the list is left, so it does not remember that row 2 had been
    // chosen.
    EXPECT_EQ(b->control().command_menu()->cursor, 1u) << "back on the first open command";

    // Row 1 to 2 to 3, which is the wait command. It ends the unit's turn and closes the menu.
    key(Key::Down);
    key(Key::Down);
    key(Key::Z);
    EXPECT_EQ(variant(), "Idle");
    EXPECT_TRUE(state().units[2].acted);
    EXPECT_FALSE(b->control().command_menu().has_value());
}

TEST_F(PlayerInputTest, EndTurnAsksWhileUnitsCanAct) {
    start();
    key(Key::X);
    ASSERT_TRUE(b->control().overlay().is<battle_screen::BattleOverlay::BattleMenu>());
    EXPECT_EQ(cues(), (Cues{"confirm"}));
    // Ending the turn is the first row of the battle menu, so Z takes it without moving.
    key(Key::Z);
    ASSERT_TRUE(b->control().confirm().has_value());
    // The same question box also serves the return to the title; this flag tells what a yes will
    // do.
    EXPECT_FALSE(b->control().confirm()->to_title);
    // The box breaks its text into lines by width. Joining them with spaces lets the test compare
    // the sentence, however it was broken.
    std::string text;
    for (const std::string& line : b->control().confirm()->dialog.lines)
        text += (text.empty() ? "" : " ") + line;
    EXPECT_EQ(text, "아직 행동하지 않은 부대가 있습니다. 턴을 종료할까요?");
    EXPECT_TRUE(b->control().overlay().is<battle_screen::BattleOverlay::None>());
    // Here the answer starts on yes, unlike the question before a wasted item.
    key(Key::Z);
    EXPECT_FALSE(b->control().confirm().has_value());
    EXPECT_EQ(state().phase, battle::Side::Enemy);
}

TEST_F(PlayerInputTest, TheNextPlayerPhaseStartsWithNothingSelected) {
    start();
    click({2, 3});
    click({2, 3});
    key(Key::Down);
    key(Key::Z);  // 갑 waits
    click({3, 3});
    ASSERT_EQ(variant(), "Selected");
    // The first X drops the selection; with nothing selected, the next X opens the battle menu.
    key(Key::X);
    EXPECT_EQ(variant(), "Idle");
    key(Key::X);
    key(Key::Z);
    ASSERT_TRUE(b->control().confirm().has_value());
    key(Key::Z);
    ASSERT_NE(state().phase, battle::Side::Player);
    // Waits for both the phase and the animation: the phase changes in the state before the player
    // has seen the enemy's last steps.
    for (int f = 0; f < 3000 && (state().phase != battle::Side::Player || !b->show().anim().idle()); ++f)
        step(0.05f);
    ASSERT_EQ(state().phase, battle::Side::Player);
    step();
    EXPECT_EQ(variant(), "Idle");
    // Unit 0 waited in the turn before. That the cursor finds it shows that its turn has been
    // given back.
    EXPECT_EQ(b->control().cursor(), state().units[0].pos) << "on the first unit that can act";
    EXPECT_FALSE(b->control().command_menu().has_value());
    EXPECT_EQ(state().turn, 2u);
}

TEST_F(PlayerInputTest, TheTurnEndsByItselfOnceNoUnitCanAct) {
    struct Case {
        std::string name;
        bool setting;
        bool select_enemy;
        bool ends;
    };
    // The third case has the setting on but an enemy under inspection. An open selection means
    // that the player is still looking, so the turn stays.
    const std::vector<Case> cases{
        {"setting on", true, false, true},
        {"setting off", false, false, false},
        {"something selected", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        // Set after `start()`, and for each case, because the app and its settings are shared by
        // all of them.
        t.app().settings().auto_end_turn = c.setting;
        const battle_screen::BattleContext ctx = battle_context(t.app().context());
        // Units 0, 1 and 2 are the player's whole side. The commands go straight to the screen,
        // without input, so nothing is left selected.
        for (std::uint64_t u = 0; u < 3; ++u)
            ASSERT_TRUE(b->execute(ctx, {battle::Command::Wait{u}}).has_value());
        settle();
        if (c.select_enemy) click({9, 7});
        // The turn is held for a short while before it ends. Three frames of 0.125 s make 0.375 s
        // and must change nothing; the fourth brings it to 0.5 s and ends the turn when it is due.
        for (int f = 0; f < 3; ++f) {
            step(0.125f);
            EXPECT_EQ(state().phase, battle::Side::Player) << "frame " << f;
        }
        step(0.125f);
        EXPECT_EQ(state().phase != battle::Side::Player, c.ends);
        t.app().settings().auto_end_turn = true;
    }
}

// Each row of the battle menu, clicked.
TEST_F(PlayerInputTest, BattleMenuRows) {
    start();
    // Clears a leftover overlay or question first, so that X finds nothing to close and opens the
    // menu. The menu is returned as a copy, which stays usable after the click has closed the real
    // one.
    const auto open_menu = [&] {
        b->control().show_overlay({});
        b->control().ask(std::nullopt);
        key(Key::X);
        EXPECT_TRUE(b->control().overlay().is<battle_screen::BattleOverlay::BattleMenu>());
        return std::get<battle_screen::BattleOverlay::BattleMenu>(b->control().overlay().value).menu;
    };
    using Action = battle_screen::BattleMenuAction;
    // The menu's rows are in the order of the action's values, so the value serves as the row
    // number.
    const auto row = [](Action a) { return static_cast<std::uint64_t>(a); };

    click_row(open_menu(), row(Action::UnitList));
    ASSERT_TRUE(b->control().overlay().is<battle_screen::BattleOverlay::UnitList>());
    // Looks the list up again on each call, because switching sides may replace it. It throws if
    // another overlay is open, so the type is checked beforehand.
    const auto list = [&]() -> const battle_screen::BattleOverlay::UnitList& {
        return std::get<battle_screen::BattleOverlay::UnitList>(b->control().overlay().value);
    };
    EXPECT_EQ(list().side, 0);
    EXPECT_EQ(list().units, (std::vector<std::uint64_t>{0, 1, 2}));
    key(Key::Right);
    ASSERT_TRUE(b->control().overlay().is<battle_screen::BattleOverlay::UnitList>());
    EXPECT_EQ(list().side, 1);
    // Side 1 has no units in this battle, and the list then shows a single row saying so instead
    // of an empty menu.
    EXPECT_EQ(list().menu.items[0].label, "— 없음 —");
    EXPECT_EQ(cues(), (Cues{"cursor"}));
    // From side 1 the first Left goes to 0 and the second wraps round to 2.
    key(Key::Left);
    key(Key::Left);
    EXPECT_EQ(list().side, 2) << "wrapping";
    const platform::Rect tab = battle_screen::unit_list_tab(b->camera().view(), 0);
    t.click({tab.x + 1, tab.y + 1});
    step();
    EXPECT_EQ(list().side, 0);
    // Two taps with no frame between them count as one press: the list goes from side 0 to 1, and
    // the Right below takes it to 2, the enemies.
    t.tap(Key::Right);
    t.tap(Key::Right);
    step();
    key(Key::Right);
    key(Key::Z);
    EXPECT_TRUE(b->control().overlay().is<battle_screen::BattleOverlay::None>());
    EXPECT_EQ(b->control().cursor(), (Pos{9, 7})) << "on the first enemy";

    // The list's panel reaches over its tabs; a click beyond it closes the list.
    click_row(open_menu(), row(Action::UnitList));
    const ui::Menu shown = list().menu;
    // The panel is wider than its rows by 4 pixels on the left and reaches 26 above them to hold
    // the tabs. This point is its outermost corner, and one pixel further left is already outside.
    t.click({shown.x - 4, shown.y - 26});
    step();
    EXPECT_TRUE(b->control().overlay().is<battle_screen::BattleOverlay::UnitList>())
        << "on the panel's corner";
    t.click({shown.x - 5, shown.y});
    step();
    EXPECT_TRUE(b->control().overlay().is<battle_screen::BattleOverlay::None>());
    EXPECT_EQ(cues(), (Cues{"cancel"}));

    click_row(open_menu(), row(Action::Objectives));
    ASSERT_TRUE(b->control().overlay().is<battle_screen::BattleOverlay::Objectives>());
    // A frame without input leaves the panel open, so it closes by the player's doing and not by
    // itself.
    step();
    EXPECT_TRUE(b->control().overlay().is<battle_screen::BattleOverlay::Objectives>());
    key(Key::X);
    EXPECT_TRUE(b->control().overlay().is<battle_screen::BattleOverlay::None>());
    EXPECT_EQ(cues(), (Cues{"cancel"}));

    // A click beside the menu closes it.
    const ui::Menu menu = open_menu();
    t.click({menu.x - 10, menu.y});
    step();
    EXPECT_TRUE(b->control().overlay().is<battle_screen::BattleOverlay::None>());
    EXPECT_EQ(cues(), (Cues{"cancel"}));

    // Suspend save without a campaign is refused.
    auto kept = std::move(t.app().campaign());
    // Makes sure that nothing remains of the campaign after the move, as the refusal depends on
    // its being absent.
    t.app().campaign().reset();
    click_row(open_menu(), row(Action::SuspendSave));
    EXPECT_EQ(cues(), (Cues{"confirm", "error"})) << "the row, then the refusal";
    EXPECT_EQ(t.toasts().back(), "기록할 게임이 없습니다.");
    EXPECT_EQ(t.top_name(), "battle");
    EXPECT_EQ(b->pacing().pushed(), Pushed::Nothing);
    // Put back because the rows that follow use the same app.
    t.app().campaign() = std::move(kept);

    click_row(open_menu(), row(Action::ToTitle));
    ASSERT_TRUE(b->control().confirm().has_value());
    EXPECT_TRUE(b->control().confirm()->to_title);
    key(Key::X);
    EXPECT_FALSE(b->control().confirm().has_value()) << "no";
    EXPECT_TRUE(t.flow_events.empty());

    // Last, as the quick load replaces the battle.
    click_row(open_menu(), row(Action::QuickSave));
    // The wrapper notes each request by the index of its variant, so the expected request is built
    // here just to read its index.
    EXPECT_EQ(play_->requests.back(), ScreenRequest{ScreenRequest::QuickSave{}}.value.index());
    click_row(open_menu(), row(Action::QuickLoad));
    EXPECT_EQ(play_->requests.back(), ScreenRequest{ScreenRequest::QuickLoad{}}.value.index());
}

TEST_F(PlayerInputTest, BattleMenuPushesScreensAndLeavesForTheTitle) {
    struct Case {
        battle_screen::BattleMenuAction action;
        std::string top;
    };
    // Both rows push a screen over the battle. The overlay must be closed and the push noted, so
    // that the battle is back in order when that screen closes.
    for (const Case& c : {Case{battle_screen::BattleMenuAction::SuspendSave, "saveload"},
                          Case{battle_screen::BattleMenuAction::OpenSettings, "settings"}}) {
        SCOPED_TRACE(c.top);
        start();
        key(Key::X);
        click_row(std::get<battle_screen::BattleOverlay::BattleMenu>(b->control().overlay().value).menu,
                  static_cast<std::uint64_t>(c.action));
        // Enough frames for the request to be carried out and the new screen to reach the top of
        // the stack.
        t.steps(20);
        EXPECT_EQ(t.top_name(), c.top);
        EXPECT_EQ(b->pacing().pushed(), Pushed::Menu);
        EXPECT_TRUE(b->control().overlay().is<battle_screen::BattleOverlay::None>());
    }

    start();
    key(Key::X);
    click_row(std::get<battle_screen::BattleOverlay::BattleMenu>(b->control().overlay().value).menu,
              static_cast<std::uint64_t>(battle_screen::BattleMenuAction::ToTitle));
    ASSERT_TRUE(b->control().confirm().has_value());
    std::string text;
    for (const std::string& line : b->control().confirm()->dialog.lines)
        text += (text.empty() ? "" : " ") + line;
    EXPECT_EQ(text, "전투를 중단하고 타이틀로 돌아갈까요? 기록하지 않은 진행은 사라집니다.");
    key(Key::Z);
    t.steps(30);
    // Exactly one event: the question, once answered, is not acted on again in the frames that
    // follow.
    ASSERT_EQ(t.flow_events.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<FlowEvent::ToTitle>(t.flow_events[0].value));
}

TEST_F(PlayerInputTest, InIdleAClickOnAnEmptyCellOpensTheBattleMenu) {
    start();
    click({6, 1});
    EXPECT_TRUE(b->control().overlay().is<battle_screen::BattleOverlay::BattleMenu>());
    EXPECT_EQ(cues(), (Cues{"confirm"}));
    key(Key::X);
    EXPECT_TRUE(b->control().overlay().is<battle_screen::BattleOverlay::None>());
    // Tab picks the first unit that can act, Q from it wraps to the last.
    key(Key::Tab);
    EXPECT_EQ(variant(), "Selected");
    EXPECT_EQ(b->control().selection().unit(), 0u);
    EXPECT_EQ(b->control().cursor(), (Pos{2, 3}));
    // Q goes to the unit before. From unit 0 it wraps to unit 2, the last one that can act.
    key(Key::Q);
    EXPECT_EQ(b->control().selection().unit(), 2u);
    EXPECT_EQ(b->control().cursor(), (Pos{2, 4}));
    EXPECT_EQ(cues(), (Cues{"cursor"}));
    // An enemy is inspected, not selected.
    click({9, 7});
    EXPECT_EQ(variant(), "Inspect");
    // While something is inspected, a click on an empty cell just ends the inspection. The battle
    // menu needs a second click, made with nothing selected.
    click({6, 1});
    EXPECT_EQ(variant(), "Idle");
}

TEST_F(PlayerInputTest, AClickBesideTheCommandMenuCancelsIt) {
    start();
    click({2, 3});
    click({2, 3});
    ASSERT_EQ(variant(), "UnitMenu");
    // The click is far from the menu and on an empty cell. Had the map seen it as well, the cursor
    // would stand on (8, 8).
    click({8, 8});
    EXPECT_EQ(variant(), "Selected") << "the unit had not moved";
    EXPECT_EQ(cues(), (Cues{"cancel"}));
    EXPECT_FALSE(b->control().command_menu().has_value());
    EXPECT_EQ(b->control().cursor(), (Pos{2, 3})) << "the menu took the click; the map below saw none of it";
}

// The pack's frame shows the map in its own area and has hot areas for the battle menu and the two unit
// lists; they answer only while nothing is selected.
TEST_F(PlayerInputTest, TheFramesHotAreas) {
    pack::BattleFrame frame;
    frame.image = "frame";
    frame.map = {0, 16, 480, 200};
    frame.menu = pack::FrameArea{400, 230, 60, 20};
    frame.allies = pack::FrameArea{10, 230, 60, 20};
    frame.enemies = pack::FrameArea{80, 230, 60, 20};
    // The frame is set in the pack before the screen is made, so the camera starts with the framed
    // area as its view.
    start({}, 12, 10, [&](load::LoadedPack& p) { p.manifest.presentation.battle_frame = frame; });
    ASSERT_EQ(b->camera().view(), (platform::Rect{0, 16, 480, 200}));

    struct Case {
        Point click;
        std::optional<std::size_t> overlay;  // the overlay's variant, none when the map took the click
        std::uint8_t side = 0;
    };
    // The second click, (460, 250), lies exactly at 400 + 60 and 230 + 20: the far edges belong to
    // the area. Overlay 1 is the battle menu and 2 the unit list, which opens on side 0 from the
    // allies' area and on side 2 from the enemies'. The last click falls between the areas and
    // opens nothing.
    const std::vector<Case> cases{
        {{410, 235}, 1}, {{460, 250}, 1}, {{15, 235}, 2, 0}, {{100, 240}, 2, 2}, {{300, 240}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.click.x << ", " << c.click.y);
        // Closes what the case before has opened; an open overlay would take the click itself.
        b->control().show_overlay({});
        t.click(c.click);
        step();
        if (!c.overlay) {
            EXPECT_TRUE(b->control().overlay().is<battle_screen::BattleOverlay::None>());
            continue;
        }
        EXPECT_EQ(b->control().overlay().value.index(), *c.overlay);
        EXPECT_EQ(cues(), (Cues{"confirm"}));
        if (const auto* list =
                std::get_if<battle_screen::BattleOverlay::UnitList>(&b->control().overlay().value)) {
            EXPECT_EQ(list->side, c.side);
        }
    }
    b->control().show_overlay({});
    // With a unit selected the same click on the menu's area opens nothing, and the selection is
    // kept as well.
    click({2, 3});
    ASSERT_EQ(variant(), "Selected");
    t.click({410, 235});
    step();
    EXPECT_TRUE(b->control().overlay().is<battle_screen::BattleOverlay::None>())
        << "not while a unit is selected";
    EXPECT_EQ(variant(), "Selected");
}

TEST_F(PlayerInputTest, CyclingWithNoUnitLeftIsAnError) {
    start();

    const battle_screen::BattleContext ctx = battle_context(t.app().context());
    // Off, or the turn would end by itself once the third unit has waited, and the key would meet
    // the enemy's phase.
    t.app().settings().auto_end_turn = false;
    for (std::uint64_t u = 0; u < 3; ++u)
        ASSERT_TRUE(b->execute(ctx, {battle::Command::Wait{u}}).has_value());
    settle();
    key(Key::E);
    EXPECT_EQ(variant(), "Idle");
    EXPECT_EQ(cues(), (Cues{"error"}));
}

// The selection's own steps, without the screen.
class SelectionTest : public ::testing::Test {
  public:
    // The order of these members matters: the state is built from the pack and the undo is copied
    // from the state. The undo keeps the starting state even when a test changes `state` later.
    std::shared_ptr<load::LoadedPack> pack = test::player_battle_pack();
    battle::BattleState state = test::player_battle_state(*pack);
    battle_screen::UndoCopy undo = std::make_shared<const battle::BattleState>(state);

    // Depends on `state` as it is at the call, so a test that edits the state gets a selection for
    // the edited battle.
    Selection selected(std::uint64_t unit) {
        Selection s;
        s.select_unit(state, *pack, unit);
        return s;
    }
};

TEST_F(SelectionTest, CancelGoesBackOneStep) {
    using Out = battle_screen::InputOutcome;
    const auto strategies = battle_screen::strategy_choices(state, *pack, 2);
    const auto items = battle_screen::item_choices(state, *pack, 0);
    // The battle as it stands after unit 0 has moved, next to the untouched one. The cases pick
    // whichever of the two `cancel` is to see.
    battle::BattleState moved = state;
    moved.units[0].pos = {1, 2};
    moved.units[0].moved = true;
    struct Case {
        std::string name;
        Selection from;
        const battle::BattleState* in;
        Selection to;
        Out outcome;
    };
    // A menu without an undo means one of two things, and the unit's `moved` mark decides: after a
    // move the cancel is refused, without one it goes back to the selection. With an undo, the
    // range offered afterwards is worked out from the state before the move, so it equals
    // `selected(0)`. The other steps go back one level and carry the undo along, so that it is
    // still there when the menu is reached again.
    const std::vector<Case> cases{
        {"idle", {}, &state, {}, {Out::OpenBattleMenu{}}},
        {"selected", selected(0), &state, {}, {Out::Nothing{}}},
        {"inspect", selected(3), &state, {}, {Out::Nothing{}}},
        {"moving", {Selection::Moving{0, undo}}, &moved, {Selection::Moving{0, undo}}, {Out::Nothing{}}},
        {"the menu after a move that may be taken back",
         {Selection::UnitMenu{0, undo}},
         &moved,
         selected(0),
         {Out::UndoMove{undo}}},
        {"the menu after a move that may not",
         {Selection::UnitMenu{0, nullptr}},
         &moved,
         {Selection::UnitMenu{0, nullptr}},
         {Out::Invalid{}}},
        {"the menu without a move", {Selection::UnitMenu{0, nullptr}}, &state, selected(0), {Out::Nothing{}}},
        {"attack target",
         {Selection::AttackTarget{0, undo, {3}}},
         &moved,
         {Selection::UnitMenu{0, undo}},
         {Out::Nothing{}}},
        {"strategy list",
         {Selection::StrategyList{2, undo, strategies}},
         &state,
         {Selection::UnitMenu{2, undo}},
         {Out::Nothing{}}},
        {"item list",
         {Selection::ItemList{0, nullptr, items}},
         &state,
         {Selection::UnitMenu{0, nullptr}},
         {Out::Nothing{}}},
        {"strategy target",
         {Selection::StrategyTarget{2, undo, 1, strategies}},
         &state,
         {Selection::StrategyList{2, undo, strategies}},
         {Out::Nothing{}}},
        {"item target",
         {Selection::ItemTarget{0, undo, 0, items}},
         &state,
         {Selection::ItemList{0, undo, items}},
         {Out::Nothing{}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // `cancel` changes the selection in place and returns what the screen still has to do, so
        // both are compared.
        Selection s = c.from;
        EXPECT_EQ(s.cancel(*c.in, *pack), c.outcome);
        EXPECT_EQ(s, c.to);
    }
}

TEST_F(SelectionTest, MenuRowsLeadToTheirStates) {
    using Out = battle_screen::InputOutcome;
    // Set before the lists below are made, because they record what can be cast and on whom. With
    // 20 MP the third strategy is out of reach, and the enemy at (4, 4) gives the others a target
    // without being close enough to attack.
    state.units[2].mp = 20;
    state.units[3].pos = {4, 4};
    const auto strategies = battle_screen::strategy_choices(state, *pack, 2);
    // The table depends on these sizes: row 2 is the last strategy, and rows 3 and 2 are the first
    // ones past the two lists.
    ASSERT_EQ(strategies.size(), 3u);
    const auto items = battle_screen::item_choices(state, *pack, 2);
    ASSERT_EQ(items.size(), 2u);
    struct Case {
        std::string name;
        Selection from;
        std::uint64_t row;
        Selection to;
        Out outcome;
    };
    // A refused row leaves the selection untouched and reports it as invalid. A row past the four
    // commands is ignored without a refusal, while one past a list is refused. Waiting gives up
    // the undo, as the turn is then spent.
    const std::vector<Case> cases{
        {"attack with nobody in reach",
         {Selection::UnitMenu{2, undo}},
         0,
         {Selection::UnitMenu{2, undo}},
         {Out::Invalid{}}},
        {"strategy",
         {Selection::UnitMenu{2, undo}},
         1,
         {Selection::StrategyList{2, undo, strategies}},
         {Out::Nothing{}}},
        {"item", {Selection::UnitMenu{2, undo}}, 2, {Selection::ItemList{2, undo, items}}, {Out::Nothing{}}},
        {"wait drops the undo",
         {Selection::UnitMenu{2, undo}},
         3,
         {},
         {Out::Execute{{battle::Command::Wait{2}}}}},
        {"a row past the commands",
         {Selection::UnitMenu{2, undo}},
         4,
         {Selection::UnitMenu{2, undo}},
         {Out::Nothing{}}},
        {"a castable strategy",
         {Selection::StrategyList{2, undo, strategies}},
         0,
         {Selection::StrategyTarget{2, undo, 0, strategies}},
         {Out::Nothing{}}},
        {"a strategy short of MP",
         {Selection::StrategyList{2, undo, strategies}},
         2,
         {Selection::StrategyList{2, undo, strategies}},
         {Out::Invalid{}}},
        {"a strategy row past the list",
         {Selection::StrategyList{2, undo, strategies}},
         3,
         {Selection::StrategyList{2, undo, strategies}},
         {Out::Invalid{}}},
        {"an item with targets",
         {Selection::ItemList{2, undo, items}},
         0,
         {Selection::ItemTarget{2, undo, 0, items}},
         {Out::Nothing{}}},
        {"an item row past the list",
         {Selection::ItemList{2, undo, items}},
         2,
         {Selection::ItemList{2, undo, items}},
         {Out::Invalid{}}},
        {"no menu open", selected(2), 0, selected(2), {Out::Nothing{}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Selection s = c.from;
        EXPECT_EQ(s.confirm_menu_row(state, *pack, c.row), c.outcome);
        EXPECT_EQ(s, c.to);
    }
}

TEST_F(SelectionTest, SelectingAUnitThatCannotActShowsItsWholeRange) {
    // The range before anything has happened, kept for comparison with the one shown after the
    // unit's turn.
    const Selection fresh = selected(0);
    ASSERT_TRUE(fresh.is<Selection::Selected>());
    const auto& range = std::get<Selection::Selected>(fresh.value).range;
    EXPECT_GT(range.stops.size(), 1u);

    // Marked as moved and acted, the unit can be looked at but not ordered. Its range is still
    // worked out as if the turn were fresh, not as the single cell it could reach now.
    state.units[0].acted = true;
    state.units[0].moved = true;
    const Selection done = selected(0);
    ASSERT_TRUE(done.is<Selection::Inspect>());
    EXPECT_EQ(std::get<Selection::Inspect>(done.value).range, range) << "as at the phase's start";
    EXPECT_EQ(std::get<Selection::Inspect>(done.value).reach,
              std::get<Selection::Selected>(fresh.value).reach);

    const Selection enemy = selected(3);
    ASSERT_TRUE(enemy.is<Selection::Inspect>());
    EXPECT_GT(std::get<Selection::Inspect>(enemy.value).range.stops.size(), 1u);
    // An index beyond the unit list selects nothing instead of reading past its end.
    EXPECT_TRUE(selected(99).is<Selection::Idle>());
}

// On a 60 x 24 map (960 x 384 pixels) the view scrolls within 0 .. 480 across and 0 .. 130 down.
TEST_F(PlayerInputTest, PanningTheMap) {
    start({}, 60, 24);
    struct Case {
        std::string name;
        std::function<void(PlayerInputTest&)> script;
        Point scroll;
        // Whether the battle menu is open afterwards, which tells a right click from a right drag.
        bool menu = false;
    };
    // Each case starts at scroll (100, 60) with the pointer at (200, 150). The map follows the
    // pointer, so the scroll moves the other way: 20 left and 10 up give (120, 70). One notch of
    // the wheel is 32 pixels, downwards from 60 to 92, or sideways with Shift from 100 to 68. At
    // an edge the view moves 22 pixels in a frame of 0.1 s, so two frames lead from 100 to 56.
    const std::vector<Case> cases{
        {"a left drag",
         [](PlayerInputTest& p) {
             p.t.press(MouseButton::Left, {200, 150});
             p.step();
             p.t.move_to({180, 140});
             p.step();
             p.t.release(MouseButton::Left);
             p.step();
         },
         {120, 70}},
        {"a right drag",
         [](PlayerInputTest& p) {
             // The way is counted from the press: 15 to the right and 5 up in two steps turn (100,
             // 60) into (85, 65). Having been a drag, the release opens no menu.
             p.t.press(MouseButton::Right, {200, 150});
             p.step();
             p.t.move_to({210, 150});
             p.step();
             p.t.move_to({215, 145});
             p.step();
             p.t.release(MouseButton::Right);
             p.step();
         },
         {85, 65}},
        {"a right click",
         [](PlayerInputTest& p) {
             p.t.press(MouseButton::Right, {200, 150});
             p.step();
             p.t.release(MouseButton::Right);
             p.step();
         },
         {100, 60},
         true},
        {"a right press that moved 4 pixels",
         [](PlayerInputTest& p) {
             // Four pixels still count as an unsteady click: the map stays put and the release
             // opens the menu.
             p.t.press(MouseButton::Right, {200, 150});
             p.step();
             p.t.move_to({204, 150});
             p.step();
             p.t.release(MouseButton::Right);
             p.step();
         },
         {100, 60},
         true},
        {"the wheel turned down",
         [](PlayerInputTest& p) {
             p.t.scroll(-1);
             p.step();
         },
         {100, 92}},
        {"the wheel turned up with Shift",
         [](PlayerInputTest& p) {
             p.t.hold(Key::LeftShift);
             p.t.scroll(1);
             p.step();
             p.t.release(Key::LeftShift);
             p.step();
         },
         {68, 60}},
        {"the wheel over the status bar",
         [](PlayerInputTest& p) {
             // The pointer is over the bar above the map, so the wheel does not reach the map.
             p.t.move_to({200, 8});
             p.t.scroll(-1);
             p.step();
         },
         {100, 60}},
        {"at the left edge",
         [](PlayerInputTest& p) {
             p.t.move_to({2, 150});
             p.step(0.1f);
             p.step(0.1f);
         },
         {56, 60}},
        {"at the bottom right corner",
         [](PlayerInputTest& p) {
             // In the corner both directions scroll at once, each by the full 22 pixels of the
             // frame.
             p.t.move_to({477, 267});
             p.step(0.1f);
         },
         {122, 82}},
        {"at the edge with the left button held",
         [](PlayerInputTest& p) {
             // A held button may be the start of a drag, so the edge does not scroll meanwhile.
             // The pointer does not move either, so no drag begins.
             p.t.press(MouseButton::Left, {2, 150});
             p.step(0.1f);
             p.step(0.1f);
             p.t.release(MouseButton::Left);
         },
         {100, 60}},
        {"at the edge after a touch",
         [](PlayerInputTest& p) {
             // After a touch the pointer merely marks where the finger last was, so resting near
             // the edge must not scroll.
             p.b->control().set_touch_seen(true);
             p.t.move_to({2, 150});
             p.step(0.1f);
         },
         {100, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        b->control().show_overlay({});
        b->control().select({});
        b->control().set_touch_seen(false);
        // The order matters: leftover motion is stopped, the pointer leaves the edge, a frame lets
        // that take effect, and the scroll is set last so that no earlier movement alters the
        // start.
        b->camera().stop();
        t.move_to({200, 150});
        step();
        b->camera().set_scroll({100, 60});
        c.script(*this);
        EXPECT_EQ(b->camera().scroll(), c.scroll);
        EXPECT_EQ(b->control().overlay().is<battle_screen::BattleOverlay::BattleMenu>(), c.menu);
    }
}

TEST_F(PlayerInputTest, EdgeScrollingStopsOnceThePointerHasRested) {
    start({}, 60, 24);
    b->camera().set_scroll({0, 60});
    t.move_to({478, 150});
    std::vector<float> xs;
    for (int f = 0; f < 30; ++f) {
        step(0.1f);
        xs.push_back(b->camera().scroll().x);
    }
    // 22 pixels per frame of 0.1 s, so the tenth frame stands at 220.
    EXPECT_EQ(xs[0], 22);
    EXPECT_EQ(xs[9], 220) << "ten frames within the first second";
    // By the twelfth frame the view has come to rest, at 264 pixels at the most. The map would
    // allow 480, so the resting pointer stops it and not the end of the map.
    EXPECT_EQ(xs[29], xs[11]) << "then it stops";
    // Moving the pointer starts it again.
    t.move_to({477, 150});
    step(0.1f);
    EXPECT_GT(b->camera().scroll().x, xs[29]);
}

}  // namespace
}  // namespace kestrel::game
