/*
 * Checks the runner that plays a compiled drama scene against a small campaign, one step or error
 * for each call of advance. The Runner fixture holds the pack and the campaign state; add_scenes
 * compiles script text into the pack, start places a DramaRunner at command 0, and play calls
 * advance until the scene ends or asks for a choice. Flags, jumps and other commands that yield no
 * step run inside a call until a step, an error or the command limit stops it. So tests compare
 * both the turns and the state left behind.
 */
#include "kestrel/drama/runner.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "campaign_fixture.hpp"
#include "kestrel/campaign/state.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/script/compile.hpp"

namespace kestrel::drama {

// Defined in drama_json_test.cpp.
void PrintTo(const Step& s, std::ostream* out);

namespace {
namespace KESTREL_UNITY_ID {

using campaign::CampaignState;
using campaign::CampError;
using campaign::Flags;
using script::compile_drama;
using script::CompiledScene;
using script::SetOp;
namespace cmd = script::cmd;
constexpr auto kI64Max = std::numeric_limits<std::int64_t>::max();
constexpr auto kI64Min = std::numeric_limits<std::int64_t>::min();

// What one call of advance gave: a step, or the error's text.
using Turn = std::variant<Step, std::string>;

Step line(std::string speaker, std::optional<std::string> portrait, std::string text) {
    return {Step::Line{std::move(speaker), std::move(portrait), std::move(text)}};
}
Step received(std::int64_t gold, std::optional<std::string> item = std::nullopt) {
    return {Step::Received{gold, std::move(item)}};
}
Step narration(std::string text) {
    return {Step::Narration{std::move(text)}};
}
const Step kEnd{Step::End{}};

// Built member by member: g++ 12 at -O2 warns falsely about a braced If{{...}, ...}.
cmd::If when_x(std::int64_t value, std::string label) {
    cmd::If out;
    out.cond.flag = "x";
    out.cond.cmp = variant::Comparison::Eq;
    out.cond.value = value;
    out.label = std::move(label);
    return out;
}

// Shared campaign for the scene tests: hero and friend are in the army, while kim and lee are
// known to the pack but have not joined. gtest builds a fresh fixture for each test, so changes do
// not leak between tests, but they do carry over between the rows of a table inside one test.
class Runner : public ::testing::Test {
  protected:
    Runner() {
        // kim's id, name and portrait differ from one another, so a test can tell which one the
        // runner used. lee is given no portrait here and shows the fallback to the id.
        auto kim = campaign::testing::officer_def("kim", "infantry", 5);
        kim.name = "Yusin";
        kim.portrait = "kim_face";
        campaign::testing::put(pack.officers, std::move(kim));
        auto lee = campaign::testing::officer_def("lee", "cavalry", 4);
        lee.name = "Lee";
        campaign::testing::put(pack.officers, std::move(lee));
        pack.rules.gold_cap = 1000;
        state.gold = 900;
    }

    // Compiles the scenes of `source` into the pack.
    void add_scenes(std::string_view source) {
        auto scenes = compile_drama("test.drama", source);
        ASSERT_TRUE(scenes) << "line " << scenes.error().line << ": " << scenes.error().message;
        for (auto& s : *scenes) {
            // The key is copied first because the scene is moved in the same call.
            // insert_or_assign replaces a scene of the same id, which lets the table tests
            // recompile `f` and `g` for each row.
            auto id = s.id;
            pack.scenes.insert_or_assign(std::move(id), std::move(s));
        }
    }

    // A failed start is reported but still returns a default runner, so the test goes on without
    // dereferencing an error.
    DramaRunner start(std::string_view scene) {
        auto r = DramaRunner::start(pack, scene);
        EXPECT_TRUE(r) << r.error().fmt();
        return r ? *r : DramaRunner{};
    }

    Turn advance(DramaRunner& runner) {
        auto r = runner.advance(pack, state);
        if (!r) return r.error().fmt();
        return *r;
    }

    // Every turn up to the first End or Choice (both included); at most 100.
    std::vector<Turn> play(DramaRunner& runner) {
        std::vector<Turn> turns;
        for (int i = 0; i < 100; ++i) {
            turns.push_back(advance(runner));
            const auto* s = std::get_if<Step>(&turns.back());
            // An error turn gives null here and the loop goes on, since an error does not end a
            // scene. The numbers are positions in the Step variant, 18 for End and 12 for Choice,
            // and must be changed with it if its alternatives are reordered.
            if (s != nullptr && (s->value.index() == 18 || s->value.index() == 12)) break;
        }
        return turns;
    }

    std::vector<Turn> play(std::string_view scene) {
        auto runner = start(scene);
        return play(runner);
    }

    // Must stay declared before state, whose initializer reads it. Both are built before the
    // constructor body runs, so kim and lee enter the pack after the army was made.
    load::LoadedPack pack = campaign::testing::camp_pack();
    CampaignState state = campaign::testing::with_officers(pack, {"hero", "friend"});
};

TEST_F(Runner, StartFindsTheSceneByExactId) {
    add_scenes("== intro\n@narr a\n");
    auto r = DramaRunner::start(pack, "intro");
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, (DramaRunner{"intro", 0, std::nullopt, false}));
    for (std::string_view id : {"nope", "Intro", "intro "}) {
        SCOPED_TRACE(id);
        auto missing = DramaRunner::start(pack, id);
        ASSERT_FALSE(missing);
        EXPECT_EQ(missing.error(), DramaError{DramaError::UnknownScene{std::string(id)}});
        EXPECT_EQ(missing.error().fmt(), fmt::format("unknown scene `{}`", id));
    }
}

TEST_F(Runner, PresentationSteps) {
    // Slots are given as a letter or a word. The indented `Thunder.` continues the narration above
    // it and is joined by a newline. A speaker may be an officer's id or name, so `Yusin:` and
    // `kim:` give lines with the same speaker and portrait.
    add_scenes(
        "== present\n@bg hall\n@bg none\n@picture map\n@bgm theme\n@bgm stop\n@sfx door\n"
        "@show kim L\n@show Lee right\n@show stranger c\n@hide\n@hide r\n@wait 250\n@fade out\n@fade in\n"
        "@title Act I\n@narr Rain falls.\n  Thunder.\n"
        "Yusin: Hello.\nkim: By id.\nLee: Hi.\nGuard: Halt!\n"
        "@duel kim lee field\n@duel_act left charge\n@duel_act right strike 8\n@duel_end\n");
    const auto before = state;
    const std::vector<Turn> want = {
        Step{Step::Background{"hall"}},
        Step{Step::Background{std::nullopt}},
        Step{Step::Picture{"map"}},
        Step{Step::Music{"theme"}},
        Step{Step::Music{std::nullopt}},
        Step{Step::Sound{"door"}},
        // A portrait from the officer found by id or by name; his id when he has none; else the text.
        Step{Step::Show{"kim_face", Slot::Left}},
        Step{Step::Show{"lee", Slot::Right}},
        Step{Step::Show{"stranger", Slot::Center}},
        Step{Step::Hide{std::nullopt}},
        Step{Step::Hide{Slot::Right}},
        Step{Step::Wait{250}},
        Step{Step::FadeOut{}},
        Step{Step::FadeIn{}},
        Step{Step::Title{"Act I"}},
        narration("Rain falls.\nThunder."),
        line("Yusin", "kim_face", "Hello."),
        line("Yusin", "kim_face", "By id."),
        line("Lee", "lee", "Hi."),
        line("Guard", std::nullopt, "Halt!"),
        Step{Step::Duel{"kim", "lee", "field"}},
        Step{Step::DuelAct{DuelSide::Left, variant::DuelAct::charge()}},
        Step{Step::DuelAct{DuelSide::Right, variant::DuelAct::strike(8)}},
        Step{Step::DuelEnd{}},
        kEnd,
    };
    EXPECT_EQ(play("present"), want);
    EXPECT_EQ(state, before);
}

TEST_F(Runner, CampaignCommands) {
    // Mixes commands that act with ones that find nothing to act on: sending away nobody,
    // dismissing lee who has not joined, a level and a class for ghost. Those pass without a step
    // or an error. lady is not in the army either, but her 4 levels are kept as pending growth.
    add_scenes(
        "== army\n@set met = 1\n@if met -> known\n@narr skipped\n@label known\n"
        "@join kim\n@join hero\n@away friend\n@away nobody\n@join friend\n"
        "@leave lee\n@leave hero\n@level kim 2\n@level ghost 3\n@level lady 4\n"
        "@class kim guard\n@class ghost guard\n@gold +300\n@item herb\n@gold -50\n");
    // friend stands here twice, so the test sees that being sent away clears each of his entries.
    // His return does not deploy him again, and hero's entry goes when he leaves.
    state.deployed = {"friend", "hero", "friend"};
    auto want = state;

    const std::vector<Turn> steps = {
        Step{Step::Joined{"kim", "Yusin", false}},
        // hero is there and not away: no step. friend was sent away first, so he comes back.
        Step{Step::Joined{"friend", "friend", true}},
        received(100),  // 900 + 300 within the cap of 1000
        received(0, "herb"),
        received(-50),
        kEnd,
    };
    EXPECT_EQ(play("army"), steps);

    want.flags = {{"met", 1}};
    want.roster.erase(want.roster.begin());  // hero left, his sword went back
    // kim joins from his definition at level 5, and `@level kim 2` adds to that, giving 7. He
    // stands behind friend, at the end of the roster.
    auto kim = campaign::OfficerState::from_def(pack.officers.at("kim"));
    kim.level = 7;
    kim.class_ = "guard";
    want.roster.push_back(kim);
    want.inventory = {{"herb", 1}, {"sword", 1}};
    want.deployed.clear();
    want.pending_growth["lady"] = campaign::Growth{4, std::nullopt};
    want.gold = 950;
    EXPECT_EQ(state, want);
}

TEST_F(Runner, Flags) {
    struct Case {
        std::string_view name;
        Flags before;
        std::string_view script;  // narrates "yes" or "no"
        Flags after;
        std::string_view said;
    };
    // A condition on an unset flag reads it as 0 and does not create it, while `+= 0` does create
    // it. A bare name holds for a nonzero value, -2 included. Sums stay inside i64: the maximum
    // plus 1 remains the maximum instead of wrapping to a negative.
    const std::vector<Case> cases = {
        {"unset flag equals 0", {}, "@if unset == 0 -> yes", {}, "yes"},
        {"unset flag is not above 0", {}, "@if unset > 0 -> yes", {}, "no"},
        {"bare flag at 0", {{"seen", 0}}, "@if seen -> yes", {{"seen", 0}}, "no"},
        {"bare flag set", {{"seen", -2}}, "@if seen -> yes", {{"seen", -2}}, "yes"},
        {"le holds", {{"a", -3}}, "@if a <= -3 -> yes", {{"a", -3}}, "yes"},
        {"ge fails", {{"gold", 499}}, "@if gold >= 500 -> yes", {{"gold", 499}}, "no"},
        {"assign", {{"n", 7}}, "@set n = -5\n@if n == -5 -> yes", {{"n", -5}}, "yes"},
        {"add 0 creates the flag", {}, "@set fresh += 0\n@if fresh != 0 -> yes", {{"fresh", 0}}, "no"},
        {"sub creates the flag", {}, "@set fresh -= 4\n@if fresh == -4 -> yes", {{"fresh", -4}}, "yes"},
        {"add saturates", {{"n", kI64Max}}, "@set n += 1\n@if n > 0 -> yes", {{"n", kI64Max}}, "yes"},
        {"sub saturates low", {{"n", kI64Min}}, "@set n -= 1\n@if n < 0 -> yes", {{"n", kI64Min}}, "yes"},
        {"sub of a negative saturates high",
         {{"n", kI64Max}},
         "@set n -= -1\n@if n > 0 -> yes",
         {{"n", kI64Max}},
         "yes"},
        {"names are exact", {{"Met", 1}}, "@if met -> yes", {{"Met", 1}}, "no"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A condition that holds jumps to the label `yes`. One that fails falls through to `no`,
        // and the `@end` there keeps it from running on into `yes`.
        add_scenes(fmt::format("== f\n{}\n@narr no\n@end\n@label yes\n@narr yes\n", c.script));
        state.flags = c.before;
        EXPECT_EQ(play("f"), (std::vector<Turn>{narration(std::string(c.said)), kEnd}));
        EXPECT_EQ(state.flags, c.after);
    }
}

TEST_F(Runner, GoldStaysWithinTheCap) {
    struct Case {
        std::int64_t gold;
        std::int64_t cap;
        std::int64_t amount;
        std::int64_t after;
        std::int64_t change;
    };
    // The new gold is the sum held between 0 and the cap, and the step reports the real change,
    // not the amount asked for: gold 30 with -50 gives 0 and a change of -30. A cap of 0 or below
    // takes everything, so 900 becomes 0 with a change of -900. Amounts at the i64 limits check
    // that the sum does not wrap. A change of 0 still gives a step.
    const std::vector<Case> cases = {
        {900, 1000, 300, 1000, 100},
        {900, 0, 300, 0, -900},
        {900, -5, 300, 0, -900},
        {30, 1000, -50, 0, -30},
        {0, 1000, 0, 0, 0},
        {1000, 100000, kI64Max, 100000, 99000},
        {5, kI64Max, kI64Min, 0, -5},
        // A loaded state may hold any gold at all; the change reported saturates.
        {kI64Min, kI64Max, 0, 0, kI64Max},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("gold {} cap {} amount {}", c.gold, c.cap, c.amount));
        add_scenes(fmt::format("== g\n@gold {}\n", c.amount));
        pack.rules.gold_cap = c.cap;
        state.gold = c.gold;
        EXPECT_EQ(play("g"), (std::vector<Turn>{received(c.change), kEnd}));
        EXPECT_EQ(state.gold, c.after);
    }
}

TEST_F(Runner, ChoiceWaitsForChoose) {
    add_scenes(
        "== pick\n@choice\n- Go north -> north\n- Go south -> south\n"
        "@label north\n@narr North.\n@end\n@label south\n@narr South.\n");
    auto runner = start("pick");
    EXPECT_EQ(advance(runner), (Turn{Step{Step::Choice{{"Go north", "Go south"}}}}));
    // The runner keeps the target labels and not the shown texts, so an index leads to a label and
    // from there to a pc.
    EXPECT_EQ(runner.pending_choice, (std::vector<std::string>{"north", "south"}));
    const auto waiting = runner;

    EXPECT_EQ(advance(runner), Turn{"a choice is pending; call choose() first"});
    EXPECT_EQ(runner, waiting);
    // Two options make 0 and 1 valid, so 2 is the first index out of range. The largest u64 below
    // would expose a check that wraps or narrows the index.
    auto wrong = runner.choose(pack, 2);
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error(), DramaError{DramaError::ChoiceOutOfRange{2}});
    EXPECT_EQ(wrong.error().fmt(), "choice index 2 out of range");
    EXPECT_FALSE(runner.choose(pack, std::numeric_limits<std::uint64_t>::max()));
    EXPECT_EQ(runner, waiting);

    ASSERT_TRUE(runner.choose(pack, 1));
    EXPECT_EQ(runner.pending_choice, std::nullopt);
    EXPECT_EQ(runner.pc, pack.scenes.at("pick").labels.at("south"));
    EXPECT_EQ(play(runner), (std::vector<Turn>{narration("South."), kEnd}));

    auto again = runner.choose(pack, 0);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().fmt(), "no choice is pending");
}

TEST_F(Runner, ChooseFailuresChangeNothing) {
    add_scenes("== pick\n@choice\n- A -> a\n@label a\n@narr A.\n");
    auto runner = start("pick");
    ASSERT_EQ(advance(runner), Turn{Step{Step::Choice{{"A"}}}});
    const auto waiting = runner;

    // With the labels gone, choose finds the option but no place to jump to. It must not clear
    // pending_choice before the lookup has succeeded, or the failed call would lose the open
    // choice.
    pack.scenes.at("pick").labels.clear();
    auto no_label = runner.choose(pack, 0);
    ASSERT_FALSE(no_label);
    EXPECT_EQ(no_label.error().fmt(), "scene `pick` has no label `a`");
    EXPECT_EQ(runner, waiting);

    pack.scenes.clear();
    auto no_scene = runner.choose(pack, 0);
    ASSERT_FALSE(no_scene);
    EXPECT_EQ(no_scene.error().fmt(), "unknown scene `pick`");
    EXPECT_EQ(runner, waiting);
}

TEST_F(Runner, AfterAnErrorTheNextAdvanceGoesOn) {
    // A failing command is passed over: its turn gives the error, and the next advance starts with
    // the command after it. `@set done = 1` yields no step, so it runs in the same call as the
    // last narration.
    add_scenes(
        "== faults\n@gold +10\n@item nothing\n@narr after item\n@join ghost\n@class kim wizard\n"
        "@set done = 1\n@narr end\n");
    const std::vector<Turn> want = {
        received(10),
        "unknown item `nothing`",
        narration("after item"),
        "unknown officer `ghost`",
        "unknown class `wizard`",
        narration("end"),
        kEnd,
    };
    EXPECT_EQ(play("faults"), want);
    EXPECT_EQ(state.gold, 910);
    EXPECT_EQ(state.flags, (Flags{{"done", 1}}));
    EXPECT_EQ(state.inventory, campaign::ItemCounts{});
}

TEST_F(Runner, JumpsToLabelsTheSceneLacks) {
    // Scenes built by hand: the compiler refuses unknown labels, and this one has no End either.
    CompiledScene hand;
    hand.id = "hand";
    // The fourth turn runs Set, skips the If on x == 0 and fails at the If on x == 1. The fifth
    // takes the Goto to `far`, index 99, which is past the eight commands, and ends there with pc
    // still 99.
    hand.commands = {
        cmd::Narr{"a"},       cmd::Goto{"missing"}, cmd::Narr{"b"},   cmd::Set{"x", SetOp::Assign, 1},
        when_x(0, "missing"), when_x(1, "missing"), cmd::Goto{"far"}, cmd::Narr{"never"}};
    hand.labels = {{"far", 99}};
    pack.scenes.insert_or_assign("hand", hand);
    auto runner = start("hand");
    const std::vector<Turn> want = {
        narration("a"),
        "scene `hand` has no label `missing`",
        narration("b"),
        // The If that does not hold does not look for its label.
        "scene `hand` has no label `missing`",
        // A label index past the commands ends the scene.
        kEnd,
    };
    EXPECT_EQ(play(runner), want);
    EXPECT_TRUE(runner.finished);
    EXPECT_EQ(runner.pc, 99u);
}

TEST_F(Runner, PastTheLastCommandTheSceneEnds) {
    CompiledScene open;
    open.id = "open";
    open.commands = {cmd::Narr{"only"}};
    pack.scenes.insert_or_assign("open", open);
    auto runner = start("open");
    EXPECT_EQ(play(runner), (std::vector<Turn>{narration("only"), kEnd}));
    EXPECT_TRUE(runner.finished);
}

TEST_F(Runner, AfterEndNothingChanges) {
    add_scenes("== done\n@narr a\n@end\n@gold +5\n@narr b\n");
    auto runner = start("done");
    ASSERT_EQ(play(runner), (std::vector<Turn>{narration("a"), kEnd}));
    const auto ended = runner;
    const auto before = state;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(advance(runner), Turn{kEnd});
    EXPECT_EQ(runner, ended);
    EXPECT_EQ(state, before);
    EXPECT_TRUE(runner.finished);

    // Even with the scene gone from the pack.
    pack.scenes.clear();
    // A finished runner answers End without needing its scene, so no unknown scene error comes
    // here.
    EXPECT_EQ(advance(runner), Turn{kEnd});
}

TEST_F(Runner, TheSceneMustStillBeInThePack) {
    add_scenes("== s\n@narr a\n");
    auto runner = start("s");
    pack.scenes.clear();
    EXPECT_EQ(advance(runner), Turn{"unknown scene `s`"});
    EXPECT_EQ(runner.pc, 0u);
}

TEST_F(Runner, EndlessLoopsEndAtTheCommandLimit) {
    // `spin` leaves no trace of its rounds, while `count` keeps their number in n, which makes the
    // limit measurable.
    add_scenes("== spin\n@label a\n@goto a\n\n== count\n@label a\n@set n += 1\n@goto a\n");
    auto spin = start("spin");
    EXPECT_EQ(advance(spin), Turn{kEnd});
    EXPECT_TRUE(spin.finished);

    // 10,000 commands: 3,333 rounds of Label, Set, Goto, then one Label.
    auto count = start("count");
    EXPECT_EQ(advance(count), Turn{kEnd});
    EXPECT_TRUE(count.finished);
    EXPECT_EQ(state.flags.at("n"), 3333);
    EXPECT_EQ(count.pc, 1u);
}

TEST_F(Runner, TheCommandLimitCountsOneCall) {
    // About 8,000 commands without a step before each Wait: under the limit in every call.
    add_scenes(
        "== busy\n@label a\n@set n += 1\n@if n == 2000 -> w\n@goto a\n@label w\n@wait 1\n@set n = 0\n"
        "@goto a\n");
    auto runner = start("busy");
    // A round is Label, Set, If, Goto, so reaching n == 2000 takes 1999 * 4 + 3 = 7999 commands,
    // and the label and Wait after it make 8001. Two calls together would pass 10,000, so the
    // second Wait comes only if the count starts afresh with the call.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(advance(runner), Turn{Step{Step::Wait{1}}});
    }
    EXPECT_FALSE(runner.finished);
}

TEST(DramaError, Texts) {
    // A campaign error wrapped in a DramaError gives its own text, without a prefix.
    const std::vector<std::pair<DramaError, std::string_view>> cases = {
        {DramaError{DramaError::Camp{CampError{CampError::NotInArmy{"kim"}}}},
         "officer `kim` is not in the army"},
        {DramaError{DramaError::UnknownScene{"s"}}, "unknown scene `s`"},
        {DramaError{DramaError::ChoicePending{}}, "a choice is pending; call choose() first"},
        {DramaError{DramaError::NoChoicePending{}}, "no choice is pending"},
        {DramaError{DramaError::ChoiceOutOfRange{18446744073709551615u}},
         "choice index 18446744073709551615 out of range"},
        {DramaError{DramaError::UnknownLabel{"s", "l"}}, "scene `s` has no label `l`"},
    };
    for (const auto& [error, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(error.fmt(), text);
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::drama
