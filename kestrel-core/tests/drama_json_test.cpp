/*
 * Pins the JSON text of drama steps, runners and unit facings: what the writers give, and what the
 * reader accepts or refuses. The tests are tables: values that write and read back go through
 * expect_round_trip, refused texts through error_of, and accepted texts that the writer would not
 * give straight through from_text. Error messages are compared in full, so a change of wording in
 * the reader fails here as surely as a change of behaviour.
 */
#include "kestrel/drama/json.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "kestrel/battle/state.hpp"

namespace kestrel::drama {

// A step as its saved text; the runner's tests print steps with it too.
void PrintTo(const Step& s, std::ostream* out) {
    *out << json::to_text(s);
}

namespace {
namespace KESTREL_UNITY_ID {

// Both writers give the same text; the reader takes it back to the same value.
template <class T>
void expect_round_trip(const T& value, std::string_view text) {
    // The direct writer and the one that goes through a Document are held to one literal text, so
    // they cannot drift apart even while both outputs still read back.
    EXPECT_EQ(json::to_text(value), text);
    EXPECT_EQ(json::write_compact(json::to_document(value)), text);
    auto back = json::from_text<T>(text);
    // ASSERT leaves this helper and not the calling test: a failed read skips the dereference
    // below, and the caller's loop goes on to its next row.
    ASSERT_TRUE(back) << back.error().text();
    EXPECT_EQ(*back, value);
}

// Returns the reader's message for a text that must fail. A text read by mistake gives "(read)",
// which no table expects, so the comparison fails instead of touching an absent error.
template <class T>
std::string error_of(std::string_view text) {
    auto r = json::from_text<T>(text);
    if (r) return "(read)";
    return r.error().text();
}

// Has at least one row for each kind of step, with more where a field has an edge: null against a
// name, an empty choice, the largest u32 wait, the smallest i64 gold. A kind without fields is
// written as a bare string, the others as an object whose one key is the kind.
TEST(StepJson, EveryKindWritesAndReadsBack) {
    using DA = variant::DuelAct;
    // Fields inside a step are written in byte order of their names, not in the order of the
    // initializers: Line takes speaker, portrait, text but writes portrait, speaker, text. An
    // absent optional is written as null rather than left out.
    const std::vector<std::pair<Step, std::string_view>> cases = {
        {{Step::Background{"hall"}}, R"({"Background":"hall"})"},
        {{Step::Background{std::nullopt}}, R"({"Background":null})"},
        {{Step::Picture{"map"}}, R"({"Picture":"map"})"},
        {{Step::Music{std::nullopt}}, R"({"Music":null})"},
        {{Step::Music{"theme"}}, R"({"Music":"theme"})"},
        {{Step::Sound{"door"}}, R"({"Sound":"door"})"},
        {{Step::Show{"kim_face", Slot::Center}}, R"({"Show":{"portrait":"kim_face","slot":"Center"}})"},
        {{Step::Hide{std::nullopt}}, R"({"Hide":null})"},
        {{Step::Hide{Slot::Right}}, R"({"Hide":"Right"})"},
        {{Step::Wait{4294967295u}}, R"({"Wait":{"ms":4294967295}})"},
        {{Step::FadeOut{}}, R"("FadeOut")"},
        {{Step::FadeIn{}}, R"("FadeIn")"},
        {{Step::Title{"Act I"}}, R"({"Title":"Act I"})"},
        {{Step::Narration{"one\ntwo"}}, R"({"Narration":"one\ntwo"})"},
        {{Step::Line{"Yusin", "kim_face", "Hi \"there\""}},
         R"({"Line":{"portrait":"kim_face","speaker":"Yusin","text":"Hi \"there\""}})"},
        {{Step::Line{"Guard", std::nullopt, ""}},
         R"({"Line":{"portrait":null,"speaker":"Guard","text":""}})"},
        {{Step::Choice{{"Go", "Stay"}}}, R"({"Choice":["Go","Stay"]})"},
        {{Step::Choice{}}, R"({"Choice":[]})"},
        {{Step::Joined{"kim", "Yusin", true}},
         R"({"Joined":{"name":"Yusin","officer":"kim","returned":true}})"},
        {{Step::Received{-50, std::nullopt}}, R"({"Received":{"gold":-50,"item":null}})"},
        {{Step::Received{0, "herb"}}, R"({"Received":{"gold":0,"item":"herb"}})"},
        {{Step::Received{std::numeric_limits<std::int64_t>::min(), std::nullopt}},
         R"({"Received":{"gold":-9223372036854775808,"item":null}})"},
        {{Step::Duel{"kim", "lee", std::nullopt}}, R"({"Duel":{"bg":null,"left":"kim","right":"lee"}})"},
        {{Step::Duel{"kim", "lee", "field"}}, R"({"Duel":{"bg":"field","left":"kim","right":"lee"}})"},
        {{Step::DuelAct{DuelSide::Right, DA::strike(8)}},
         R"({"DuelAct":{"act":{"Strike":8},"side":"Right"}})"},
        {{Step::DuelAct{DuelSide::Left, DA::charge()}}, R"({"DuelAct":{"act":"Charge","side":"Left"}})"},
        {{Step::DuelAct{DuelSide::Left, DA::fall()}}, R"({"DuelAct":{"act":"Fall","side":"Left"}})"},
        {{Step::DuelAct{DuelSide::Left, DA::flee()}}, R"({"DuelAct":{"act":"Flee","side":"Left"}})"},
        {{Step::DuelAct{DuelSide::Right, DA::back()}}, R"({"DuelAct":{"act":"Back","side":"Right"}})"},
        {{Step::DuelEnd{}}, R"("DuelEnd")"},
        {{Step::End{}}, R"("End")"},
    };
    for (const auto& [step, text] : cases) {
        SCOPED_TRACE(text);
        expect_round_trip(step, text);
    }
}

// Texts the writer does not give but the reader takes. A kind without fields may come as a map to
// null, so {"End":null} equals "End", and nested names such as a slot or a duel act may do the
// same. A missing optional field reads as absent, an unknown field such as skip is passed over,
// and the order of fields is free.
TEST(StepJson, ReadingLeniency) {
    const std::vector<std::pair<std::string_view, Step>> cases = {
        {R"({"End":null})", {Step::End{}}},
        {R"({"FadeIn":null})", {Step::FadeIn{}}},
        {R"({"Line":{"speaker":"a","text":"b"}})", {Step::Line{"a", std::nullopt, "b"}}},
        {R"({"Wait":{"ms":500,"skip":true}})", {Step::Wait{500}}},
        {R"({"Received":{"gold":7}})", {Step::Received{7, std::nullopt}}},
        {R"({"Duel":{"right":"b","left":"a"}})", {Step::Duel{"a", "b", std::nullopt}}},
        {R"({"Hide":{"Left":null}})", {Step::Hide{Slot::Left}}},
        {R"({"DuelAct":{"side":{"Right":null},"act":{"Fall":null}}})",
         {Step::DuelAct{DuelSide::Right, variant::DuelAct::fall()}}},
        // The last of a repeated key counts.
        {R"({"Wait":{"ms":1,"ms":2}})", {Step::Wait{2}}},
    };
    for (const auto& [text, want] : cases) {
        SCOPED_TRACE(text);
        auto got = json::from_text<Step>(text);
        ASSERT_TRUE(got) << got.error().text();
        EXPECT_EQ(*got, want);
    }
}

// Two families of message are kept apart: "invalid type" when the JSON kind is wrong, "invalid
// value" when the kind fits but the content does not. Gold given as the string "5" is an invalid
// type; ms -1 and Strike 256 are integers outside u32 and u8, so they are invalid values.
TEST(StepJson, ReadingErrors) {
    // Names are matched with their case, so `left`, `strike` and `end` are unknown variants. An
    // empty Line lacks both speaker and text, and the message names speaker, the first of them in
    // the struct; portrait is optional and is not reported. A step given as a map needs exactly
    // one key, so {} and a map of two steps are both refused.
    const std::vector<std::pair<std::string_view, std::string_view>> cases = {
        {R"({"End":0})", "invalid type: integer `0`, expected unit"},
        {R"("Sound")", "invalid type: unit variant, expected newtype variant"},
        {R"("Choice")", "invalid type: unit variant, expected newtype variant"},
        {R"("Wait")", "invalid type: unit variant, expected struct variant"},
        {R"({"Sound":null})", "invalid type: null, expected a string"},
        {R"({"Title":5})", "invalid type: integer `5`, expected a string"},
        {R"({"Background":true})", "invalid type: boolean `true`, expected a string"},
        {R"({"Hide":"Top"})", "unknown variant `Top`, expected one of `Left`, `Center`, `Right`"},
        {R"({"Hide":"left"})", "unknown variant `left`, expected one of `Left`, `Center`, `Right`"},
        {R"({"Choice":null})", "invalid type: null, expected a sequence"},
        {R"({"Choice":["a",1]})", "invalid type: integer `1`, expected a string"},
        {R"({"Line":{"speaker":"a"}})", "missing field `text`"},
        {R"({"Line":{}})", "missing field `speaker`"},
        {R"({"Wait":[500]})", "invalid type: sequence, expected struct variant"},
        {R"({"Wait":{"ms":-1}})", "invalid value: integer `-1`, expected u32"},
        {R"({"Joined":{"officer":"k","name":"K","returned":1}})",
         "invalid type: integer `1`, expected a boolean"},
        {R"({"Received":{"gold":"5"}})", R"(invalid type: string "5", expected i64)"},
        {R"({"DuelAct":{"side":"Right"}})", "missing field `act`"},
        {R"({"DuelAct":{"side":"Up","act":"Fall"}})", "unknown variant `Up`, expected `Left` or `Right`"},
        {R"({"DuelAct":{"side":"Left","act":"Strike"}})",
         "invalid type: unit variant, expected newtype variant"},
        {R"({"DuelAct":{"side":"Left","act":{"Strike":256}}})", "invalid value: integer `256`, expected u8"},
        {R"({"DuelAct":{"side":"Left","act":{"Charge":1}}})", "invalid type: integer `1`, expected unit"},
        {R"({"DuelAct":{"side":"Left","act":"strike"}})",
         "unknown variant `strike`, expected one of `Charge`, `Strike`, `Fall`, `Flee`, `Back`"},
        {R"({"DuelAct":{"side":"Left","act":5}})", "invalid type: integer `5`, expected string or map"},
        {R"("end")",
         "unknown variant `end`, expected one of `Background`, `Picture`, `Music`, `Sound`, `Show`, `Hide`, "
         "`Wait`, `FadeOut`, `FadeIn`, `Title`, `Narration`, `Line`, `Choice`, `Joined`, `Received`, `Duel`, "
         "`DuelAct`, `DuelEnd`, `End`"},
        {"null", "invalid type: null, expected string or map"},
        {"true", "invalid type: boolean `true`, expected string or map"},
        {"3", "invalid type: integer `3`, expected string or map"},
        {R"(["End"])", "invalid type: sequence, expected string or map"},
        {R"({"End":null,"FadeIn":null})", "invalid value: map, expected map with a single key"},
        {"{}", "invalid value: map, expected map with a single key"},
    };
    for (const auto& [text, error] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(error_of<Step>(text), error);
    }
}

// The keys come out as finished, pc, pending_choice, scene, while the struct's own order is scene,
// pc, pending_choice, finished.
TEST(RunnerJson, WritesEveryKeyInByteOrder) {
    expect_round_trip(DramaRunner{"intro", 3, std::nullopt, false},
                      R"({"finished":false,"pc":3,"pending_choice":null,"scene":"intro"})");
    // The largest u64 is far above 2^53, so this pc would come back changed if it passed through a
    // double on the way.
    expect_round_trip(
        DramaRunner{"s", 18446744073709551615u, std::vector<std::string>{"a", "b"}, true},
        R"({"finished":true,"pc":18446744073709551615,"pending_choice":["a","b"],"scene":"s"})");
    // An empty list and no pending choice are different states, [] against null, and must stay
    // apart.
    expect_round_trip(DramaRunner{"s", 0, std::vector<std::string>{}, false},
                      R"({"finished":false,"pc":0,"pending_choice":[],"scene":"s"})");
}

// A runner reads from an object or from an array. The array holds the values in struct order, not
// in the sorted order of the written keys. In the object, pending_choice may be left out and extra
// keys are ignored.
TEST(RunnerJson, ObjectAndArrayForms) {
    const std::vector<std::pair<std::string_view, DramaRunner>> cases = {
        {R"({"scene":"s","pc":3,"finished":false})", {"s", 3, std::nullopt, false}},
        {R"({"scene":"s","pc":3,"finished":true,"extra":[1,{}]})", {"s", 3, std::nullopt, true}},
        {R"(["s",3,null,false])", {"s", 3, std::nullopt, false}},
        {R"(["s",3,["x"],true])", {"s", 3, std::vector<std::string>{"x"}, true}},
    };
    for (const auto& [text, want] : cases) {
        SCOPED_TRACE(text);
        auto got = json::from_text<DramaRunner>(text);
        ASSERT_TRUE(got) << got.error().text();
        EXPECT_EQ(*got, want);
    }
}

TEST(RunnerJson, ReadingErrors) {
    // The array form needs exactly four elements, with one message for too few and another for too
    // many. A pc of 1.0 is refused as a floating point number although it is whole.
    const std::vector<std::pair<std::string_view, std::string_view>> cases = {
        {R"({"pc":1,"finished":false})", "missing field `scene`"},
        {R"({"finished":false,"scene":"s"})", "missing field `pc`"},
        {R"({"scene":"s","pc":1})", "missing field `finished`"},
        {"{}", "missing field `scene`"},
        {R"({"scene":"s","pc":-1,"finished":false})", "invalid value: integer `-1`, expected u64"},
        {R"({"scene":"s","pc":1.0,"finished":false})", "invalid type: floating point `1.0`, expected u64"},
        {R"({"scene":"s","pc":1,"finished":false,"pending_choice":"a"})",
         R"(invalid type: string "a", expected a sequence)"},
        {R"(["s",3,null])", "invalid length 3, expected struct DramaRunner with 4 elements"},
        {R"(["s",3])", "invalid length 2, expected struct DramaRunner with 4 elements"},
        {"[]", "invalid length 0, expected struct DramaRunner with 4 elements"},
        {R"(["s",3,null,false,0])", "invalid length 5, expected fewer elements in array"},
        {"5", "invalid type: integer `5`, expected struct DramaRunner"},
        {R"("s")", R"(invalid type: string "s", expected struct DramaRunner)"},
        {"null", "invalid type: null, expected struct DramaRunner"},
    };
    for (const auto& [text, error] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(error_of<DramaRunner>(text), error);
    }
}

// The facing of a saved unit is read and written beside the scene's values, by the same rules.
TEST(DirJson, PlainTextsOnly) {
    using battle::Dir;
    // Facings are written in lower case, unlike the names of steps and slots, so "Up" is refused
    // below where "up" is read.
    expect_round_trip(Dir::Up, R"("up")");
    expect_round_trip(Dir::Right, R"("right")");
    auto from_object = json::from_text<Dir>(R"({"left":null})");
    ASSERT_TRUE(from_object) << from_object.error().text();
    EXPECT_EQ(*from_object, Dir::Left);
    const std::vector<std::pair<std::string_view, std::string_view>> errors = {
        {R"("Up")", "unknown variant `Up`, expected one of `up`, `down`, `left`, `right`"},
        {R"({"down":1})", "invalid type: integer `1`, expected unit"},
        {"2", "invalid type: integer `2`, expected string or map"},
        {"null", "invalid type: null, expected string or map"},
    };
    for (const auto& [text, error] : errors) {
        SCOPED_TRACE(text);
        EXPECT_EQ(error_of<Dir>(text), error);
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::drama
