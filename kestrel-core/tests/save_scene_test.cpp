/*
 * Fixes the JSON form of a paused scene in both directions. Exact texts show what the writer
 * produces, round trips show that nothing is lost, and hand-written texts show which shorter forms
 * the reader accepts and which error each wrong one gives. The writer puts out objects with sorted
 * keys, while the reader also takes arrays, where the position decides the field. The kind of
 * scene and the effect being played are tagged unions whose tag sits among their own fields, under
 * "kind" and "type".
 */
#include "kestrel/save/scene.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "read_cases.hpp"

namespace kestrel::save {
namespace {
namespace KESTREL_UNITY_ID {

using drama::DramaRunner;
using drama::Step;

// A text that reads by mistake turns into "(read)", which matches none of the expected errors and
// so fails the comparison.
std::string error_of(std::string_view text) {
    auto r = scene_from_json(text);
    return r ? std::string("(read)") : r.error();
}

// Saved while the line waits for the player: nothing timed, no pack scene of that id.
SceneResume waiting_on_a_line() {
    SceneResume s;
    s.kind = {SceneKind::Node{}};
    s.runner = {"intro", 4, std::nullopt, false};
    s.stage = {{Step::Background{"hall"}}, {Step::Show{"kim_face", script::Slot::Left}}};
    s.shown = Step{Step::Line{"Yusin", "kim_face", "Hold the gate."}};
    // This copies the line set just above, so the two assignments must stay in this order.
    s.last_text = s.shown;
    s.backlog = {{std::nullopt, "Dawn."}, {"Yusin", "Hold the gate."}};
    return s;
}

TEST(SceneResumeJson, WritesKeysInByteOrderAndLeavesOutWhatIsNone) {
    // Absence is written in two ways: bgm, choice and pending_choice appear as null, while
    // fingerprint and playing have no key. A backlog entry is a pair whose speaker may be null.
    EXPECT_EQ(
        scene_to_json(waiting_on_a_line()),
        R"({"backlog":[[null,"Dawn."],["Yusin","Hold the gate."]],"bgm":null,"choice":null,"kind":{"kind":"node"},)"
        R"("last_text":{"Line":{"portrait":"kim_face","speaker":"Yusin","text":"Hold the gate."}},)"
        R"("runner":{"finished":false,"pc":4,"pending_choice":null,"scene":"intro"},)"
        R"("shown":{"Line":{"portrait":"kim_face","speaker":"Yusin","text":"Hold the gate."}},)"
        R"("stage":[{"Background":"hall"},{"Show":{"portrait":"kim_face","slot":"Left"}}],"terrain":{}})");

    SceneResume s;
    s.kind = {SceneKind::Ending{"The end"}};
    s.runner = {"fin", 0, std::vector<std::string>{"a"}, false};
    s.choice = std::vector<std::string>{"Yes"};
    s.bgm = "theme";
    // The entries are given with "lee" first, yet the text must list "kim" first. Sorting applies
    // inside the effect too, where "ms" comes before the tag "type".
    s.terrain = {{"lee", "hill"}, {"kim", "plain"}};
    s.fingerprint = "v1:00000000000000ff";
    s.playing = Playing{Playing::Wait{250}};
    EXPECT_EQ(
        scene_to_json(s),
        R"({"backlog":[],"bgm":"theme","choice":["Yes"],"fingerprint":"v1:00000000000000ff",)"
        R"("kind":{"kind":"ending","title":"The end"},"last_text":null,"playing":{"ms":250,"type":"wait"},)"
        R"("runner":{"finished":false,"pc":0,"pending_choice":["a"],"scene":"fin"},"shown":null,"stage":[],)"
        R"("terrain":{"kim":"plain","lee":"hill"}})");
}

TEST(SceneResumeJson, EveryKindAndEffectRoundTrips) {
    const std::vector<SceneKind> kinds = {
        {SceneKind::Node{}}, {SceneKind::Ending{"T"}}, {SceneKind::Overlay{}}};
    // These values sit at the edges: no effect at all, a wait of 0, the largest u32 as a wait, a
    // fade above 1000, and an effect that has no value of its own.
    const std::vector<std::optional<Playing>> effects = {
        std::nullopt, Playing{Playing::Wait{0}}, Playing{Playing::Wait{4294967295u}},
        Playing{Playing::Fade{1500}}, Playing{Playing::DuelAct{}}};
    // Three kinds times five effects make 15 round trips, so a kind and an effect that disturb
    // each other would show up.
    for (const auto& kind : kinds) {
        for (const auto& playing : effects) {
            SceneResume s = waiting_on_a_line();
            s.kind = kind;
            s.playing = playing;
            const std::string text = scene_to_json(s);
            SCOPED_TRACE(text);
            auto back = scene_from_json(text);
            ASSERT_TRUE(back) << back.error();
            EXPECT_EQ(*back, s);
        }
    }
    // A round trip would also pass if writer and reader agreed on a wrong tag, so the overlay's
    // text is checked literally. The braces fill the 11 members by position, with the kind first
    // and the playing effect last.
    EXPECT_NE(
        scene_to_json({{SceneKind::Overlay{}}, {}, {}, {}, {}, {}, {}, {}, {}, {}, Playing{Playing::Fade{7}}})
            .find(R"("kind":{"kind":"overlay"})"),
        std::string::npos);
}

TEST(SceneResumeJson, ReadsShortFormsWithDefaults) {
    const std::string runner = R"({"scene":"s","pc":1,"finished":false})";
    // The kind is left at its default here, and the record still equals what {"kind":"node"} reads
    // as.
    SceneResume bare;
    bare.runner = {"s", 1, std::nullopt, false};
    SceneResume ending = bare;
    ending.kind = {SceneKind::Ending{"x"}};
    SceneResume fading = bare;
    fading.playing = Playing{Playing::Fade{1500}};
    SceneResume paused = bare;
    paused.playing = Playing{Playing::Wait{0}};
    SceneResume backlog = bare;
    backlog.backlog = {{std::nullopt, "t"}};

    // Only kind and runner are required, and the runner itself may lack pending_choice. Unknown
    // keys are skipped, even a title on a node scene. The tag may come after the value it
    // describes, and a tagged value may be an array with the tag first. An outer array may end
    // early: the last case stops at the ninth element, the backlog.
    const std::vector<std::pair<std::string, SceneResume>> cases = {
        {R"({"kind":{"kind":"node"},"runner":)" + runner + "}", bare},
        {R"({"kind":{"kind":"node","title":"x"},"runner":)" + runner + "}", bare},
        {R"({"kind":["ending","x"],"runner":)" + runner + "}", ending},
        {R"({"kind":{"kind":"node"},"runner":)" + runner +
             R"(,"shown":null,"choice":null,"bgm":null,"fingerprint":null,"playing":null,"later":{}})",
         bare},
        {R"({"kind":{"kind":"node"},"runner":)" + runner + R"(,"playing":{"permille":1500,"type":"fade"}})",
         fading},
        {R"({"kind":{"kind":"node"},"runner":)" + runner + R"(,"playing":{"type":"wait","ms":0,"x":1}})",
         paused},
        {R"({"kind":{"kind":"node"},"runner":)" + runner + R"(,"backlog":[[null,"t"]]})", backlog},
        {R"([{"kind":"node"},)" + runner + "]", bare},
        {R"([{"kind":"node"},)" + runner + R"(,[],null,null,null,null,{},[[null,"t"]]])", backlog},
    };
    for (const auto& [text, want] : cases) {
        SCOPED_TRACE(text);
        auto got = scene_from_json(text);
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(*got, want);
    }
}

TEST(SceneResumeJson, ReadingErrors) {
    const std::string runner = R"({"scene":"s","pc":1,"finished":false})";
    // Puts a kind and any further keys around a valid runner, so the part under test is the only
    // thing wrong. The rest has to start with its own comma because it is appended right after the
    // runner.
    const auto with = [&](std::string_view kind, std::string_view rest = "") {
        return R"({"kind":)" + std::string(kind) + R"(,"runner":)" + runner + std::string(rest) + "}";
    };
    // Numbers are tried one step outside their type: 4294967296 for u32, 65536 and -1 for u16.
    // Lengths inside a tagged array do not count the tag, so ["ending"] has length 0 and
    // ["ending","a","b"] has length 2. A key may be absent where null is refused: a missing stage
    // reads as empty, but a null one is an error.
    const std::vector<std::pair<std::string, std::string_view>> cases = {
        {R"({"runner":)" + runner + "}", "missing field `kind`"},
        {R"({"kind":{"kind":"node"}})", "missing field `runner`"},
        {with(R"({"kind":"ending"})"), "missing field `title`"},
        {with(R"({"kind":"battle"})"),
         "unknown variant `battle`, expected one of `node`, `ending`, `overlay`"},
        {with(R"({"title":"x"})"), "missing field `kind`"},
        {with(R"({"kind":1})"), "invalid type: integer `1`, expected variant identifier"},
        {with(R"("node")"), R"(invalid type: string "node", expected internally tagged enum SceneKind)"},
        {with(R"(["ending"])"), "invalid length 0, expected struct variant SceneKind::Ending with 1 element"},
        {with(R"(["ending","a","b"])"), "invalid length 2, expected 1 element in sequence"},
        {with(R"({"kind":"node"})", R"(,"playing":{"type":"wait"})"), "missing field `ms`"},
        {with(R"({"kind":"node"})", R"(,"playing":{"ms":1})"), "missing field `type`"},
        {with(R"({"kind":"node"})", R"(,"playing":{"ms":4294967296,"type":"wait"})"),
         "invalid value: integer `4294967296`, expected u32"},
        {with(R"({"kind":"node"})", R"(,"playing":{"permille":65536,"type":"fade"})"),
         "invalid value: integer `65536`, expected u16"},
        {with(R"({"kind":"node"})", R"(,"playing":{"permille":-1,"type":"fade"})"),
         "invalid value: integer `-1`, expected u16"},
        {with(R"({"kind":"node"})", R"(,"playing":"wait")"),
         R"(invalid type: string "wait", expected internally tagged enum Playing)"},
        {with(R"({"kind":"node"})", R"(,"playing":{"type":"pause"})"),
         "unknown variant `pause`, expected one of `wait`, `fade`, `duel_act`"},
        {with(R"({"kind":"node"})", R"(,"backlog":[["a"]])"), "invalid length 1, expected a tuple of size 2"},
        {with(R"({"kind":"node"})", R"(,"backlog":[["a","b","c"]])"),
         "invalid length 3, expected fewer elements in array"},
        {with(R"({"kind":"node"})", R"(,"stage":null)"), "invalid type: null, expected a sequence"},
        {with(R"({"kind":"node"})", R"(,"terrain":{"kim":1})"),
         "invalid type: integer `1`, expected a string"},
        {R"([{"kind":"node"}])", "invalid length 1, expected struct SceneResume with 11 elements"},
        {R"([{"kind":"node"},)" + runner + R"(,[],null,null,null,null,{},[],null,null,0])",
         "invalid length 12, expected fewer elements in array"},
        {"7", "invalid type: integer `7`, expected struct SceneResume"},
    };
    for (const auto& [text, error] : cases) {
        SCOPED_TRACE(text);
        // The whole message is compared, so a change in wording shows up here as well as a change
        // in behaviour.
        EXPECT_EQ(error_of(text), error);
    }
}

// The array form's order is part of the save format.
TEST(SceneResumeJson, FieldOrderOfTheArrayForm) {
    // Appending a field at the end keeps older arrays readable as long as it has a default; moving
    // one would shift the meaning of the elements after it.
    read::testing::expect_orders({
        {"SceneResume",
         read::testing::record_keys<SceneResume>(),
         {"kind", "runner", "stage", "shown", "last_text", "choice", "bgm", "terrain", "backlog",
          "fingerprint", "playing"}},
    });
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::save
