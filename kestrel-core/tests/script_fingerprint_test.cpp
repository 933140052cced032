/*
 * Pins the canonical text of a compiled scene and the fingerprint string made for it, so that a
 * change in either fails against a literal. Scenes reach the checks by two paths: scene_of puts
 * commands and labels together by hand, and compiled runs script text through compile_drama. Both
 * must give the same fingerprint for the same commands and labels. Table tests go through command
 * forms and text escapes, and the last test checks what may and may not alter a fingerprint.
 */
#include "kestrel/script/fingerprint.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "kestrel/script/compile.hpp"

namespace kestrel::script {
namespace {
namespace KESTREL_UNITY_ID {

using namespace cmd;

// The id is built, not assigned: g++ 12 at -O2 warns falsely about assigning a literal to it.
CompiledScene scene_of(std::vector<SceneCommand> commands,
                       std::map<std::string, std::uint64_t, std::less<>> labels = {}) {
    // The id is the same in each scene built here, which does not matter to the comparisons
    // because the id is no part of the canonical text.
    return CompiledScene{std::string("s"), std::move(commands), std::move(labels)};
}

CompiledScene compiled(std::string_view source) {
    auto scenes = compile_drama("f.drama", source);
    EXPECT_TRUE(scenes) << scenes.error().message;
    // A function that returns a value cannot use the ASSERT macros, so it records the failure and
    // hands back an empty scene. Without this return, front() would be called on a failed result
    // or an empty list.
    if (!scenes || scenes->size() != 1) {
        ADD_FAILURE() << "expected one scene";
        return {};
    }
    return std::move(scenes->front());
}

// Built member by member: g++ 12 at -O2 warns falsely about a braced If{{...}, ...}.
If when(std::string flag, Comparison cmp, std::int64_t value, std::string label) {
    If out;
    out.cond.flag = std::move(flag);
    out.cond.cmp = cmp;
    out.cond.value = value;
    out.label = std::move(label);
    return out;
}

TEST(SceneFingerprint, WorkedExamples) {
    const auto empty = scene_of({End{}});
    // The text is an array of two parts, the command list and the label map. In the second scene
    // the label command is first in the list, so its map entry is "a":0.
    EXPECT_EQ(canonical_scene_text(empty), R"([["End"],{}])");
    EXPECT_EQ(serialize_scene_commands(empty), "v1:d2fbb1cdd9fadd22");

    const auto loop = scene_of({Label{"a"}, Goto{"a"}, End{}}, {{"a", 0}});
    EXPECT_EQ(canonical_scene_text(loop), R"([[{"Label":"a"},{"Goto":"a"},"End"],{"a":0}])");
    EXPECT_EQ(serialize_scene_commands(loop), "v1:14e45fab20b59226");

    // The same scenes from script text.
    EXPECT_EQ(serialize_scene_commands(compiled("== x\n")), "v1:d2fbb1cdd9fadd22");
    // Neither script writes an end, so the match with the hand-built scenes means the compiler
    // adds the closing End.
    EXPECT_EQ(serialize_scene_commands(compiled("== y\n@label a\n@goto a\n")), "v1:14e45fab20b59226");
}

TEST(SceneFingerprint, Fnv1a) {
    // Empty input gives the starting value unchanged. A byte is XORed in and the result multiplied
    // by the prime, wrapping at 64 bits; a signed 0xff would extend to all ones and flip the upper
    // bits too.
    EXPECT_EQ(fnv1a_64(""), 0xcbf29ce484222325u);
    EXPECT_EQ(fnv1a_64("a"), 0xaf63dc4c8601ec8cu);
    EXPECT_EQ(fnv1a_64("foobar"), 0x85944171f73967e8u);
    // Bytes are taken unsigned.
    EXPECT_EQ(fnv1a_64("\xff"), (0xcbf29ce484222325u ^ 0xffu) * 0x100000001b3u);
}

TEST(SceneFingerprint, FormOfEveryCommand) {
    constexpr auto i64_min = std::numeric_limits<std::int64_t>::min();
    // A command without fields is a bare string, one with a single field maps its name to that
    // value, and one with more maps it to an object with its members in a fixed order. An absent
    // optional is written as null, not left out.
    const std::vector<std::pair<SceneCommand, std::string>> cases = {
        {Bg{"hall"}, R"({"Bg":"hall"})"},
        {Bg{std::nullopt}, R"({"Bg":null})"},
        {Picture{"map"}, R"({"Picture":"map"})"},
        {Picture{std::nullopt}, R"({"Picture":null})"},
        {Bgm{"title theme"}, R"({"Bgm":"title theme"})"},
        {Bgm{std::nullopt}, R"({"Bgm":null})"},
        {Sfx{"door"}, R"({"Sfx":"door"})"},
        {Show{"kim", Slot::Center}, R"({"Show":{"who":"kim","slot":"Center"}})"},
        {Hide{Slot::Left}, R"({"Hide":"Left"})"},
        {Hide{Slot::Right}, R"({"Hide":"Right"})"},
        {Hide{std::nullopt}, R"({"Hide":null})"},
        {Wait{4294967295u}, R"({"Wait":4294967295})"},
        {FadeOut{}, R"("FadeOut")"},
        {FadeIn{}, R"("FadeIn")"},
        {Title{"Act I"}, R"({"Title":"Act I"})"},
        {Narr{"Rain."}, R"({"Narr":"Rain."})"},
        {Say{"Kim", "hi"}, R"({"Say":{"speaker":"Kim","text":"hi"}})"},
        {Choice{{{"Go", "l1"}, {"Stay", "l2"}}},
         R"({"Choice":[{"text":"Go","label":"l1"},{"text":"Stay","label":"l2"}]})"},
        {Choice{}, R"({"Choice":[]})"},
        {Label{"a b"}, R"({"Label":"a b"})"},
        {Goto{"a"}, R"({"Goto":"a"})"},
        {when("gold", Comparison::Ge, 500, "rich"),
         R"({"If":{"cond":{"flag":"gold","cmp":"Ge","value":500},"label":"rich"}})"},
        {when("x", Comparison::Lt, i64_min, "l"),
         R"({"If":{"cond":{"flag":"x","cmp":"Lt","value":-9223372036854775808},"label":"l"}})"},
        {Set{"met", SetOp::Assign, 1}, R"({"Set":{"flag":"met","op":"Assign","value":1}})"},
        {Set{"n", SetOp::Add, 0}, R"({"Set":{"flag":"n","op":"Add","value":0}})"},
        {Set{"n", SetOp::Sub, -2}, R"({"Set":{"flag":"n","op":"Sub","value":-2}})"},
        {Join{"kim"}, R"({"Join":"kim"})"},
        {Leave{"kim"}, R"({"Leave":"kim"})"},
        {Away{"kim"}, R"({"Away":"kim"})"},
        {Level{"kim", 3}, R"({"Level":{"officer":"kim","levels":3}})"},
        {Class{"kim", "guard"}, R"({"Class":{"officer":"kim","class":"guard"}})"},
        {Gold{-50}, R"({"Gold":-50})"},
        {Gold{100}, R"({"Gold":100})"},
        {Item{"herb"}, R"({"Item":"herb"})"},
        {Duel{"kim", "lee", "field"}, R"({"Duel":{"left":"kim","right":"lee","bg":"field"}})"},
        {Duel{"kim", "lee", std::nullopt}, R"({"Duel":{"left":"kim","right":"lee","bg":null}})"},
        {cmd::DuelAct{DuelSide::Left, variant::DuelAct::strike(8)},
         R"({"DuelAct":{"side":"Left","act":{"Strike":8}}})"},
        {cmd::DuelAct{DuelSide::Right, variant::DuelAct::charge()},
         R"({"DuelAct":{"side":"Right","act":"Charge"}})"},
        {cmd::DuelAct{DuelSide::Right, variant::DuelAct::fall()},
         R"({"DuelAct":{"side":"Right","act":"Fall"}})"},
        {cmd::DuelAct{DuelSide::Left, variant::DuelAct::flee()},
         R"({"DuelAct":{"side":"Left","act":"Flee"}})"},
        {cmd::DuelAct{DuelSide::Left, variant::DuelAct::back()},
         R"({"DuelAct":{"side":"Left","act":"Back"}})"},
        {DuelEnd{}, R"("DuelEnd")"},
        {End{}, R"("End")"},
    };
    for (const auto& [command, form] : cases) {
        SCOPED_TRACE(form);
        EXPECT_EQ(canonical_scene_text(scene_of({command})), "[[" + form + "],{}]");
    }
}

TEST(SceneFingerprint, TextEscapes) {
    // Text with a NUL inside needs its length given, 3 + 1 + 3 = 7 here, because construction from
    // a plain literal stops at the first NUL.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"line one\nline two", R"("line one\nline two")"},
        {R"(say "hi" \ bye)", R"("say \"hi\" \\ bye")"},
        {"\b\t\f\r", R"("\b\t\f\r")"},
        {std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
        {std::string("nul\0end", 7), R"("nul\u0000end")"},
        // Copied unchanged: the slash, DEL and non-ASCII text.
        {"a/b\x7f", "\"a/b\x7f\""},
        {"\xec\x95\x88\xeb\x85\x95 \xe2\x80\xa8", "\"\xec\x95\x88\xeb\x85\x95 \xe2\x80\xa8\""},
    };
    for (const auto& [text, quoted] : cases) {
        SCOPED_TRACE(quoted);
        EXPECT_EQ(canonical_scene_text(scene_of({Narr{text}})), R"([[{"Narr":)" + quoted + "}],{}]");
    }
    // A continuation line joined by the compiler puts a backslash and n in the text, never a raw LF.
    const auto joined = canonical_scene_text(compiled("== s\nKim: one\n  two\n"));
    EXPECT_EQ(joined, R"([[{"Say":{"speaker":"Kim","text":"one\ntwo"}},"End"],{}])");
}

TEST(SceneFingerprint, LabelsInByteOrder) {
    // Given as b, a, B, the labels come out as B, a, b, because B is byte 0x42 and a is 0x61. The
    // value of B is the largest 64-bit unsigned number and must keep all its digits.
    const auto s = scene_of({End{}}, {{"b", 3}, {"a", 5}, {"B", 18446744073709551615u}});
    EXPECT_EQ(canonical_scene_text(s), R"([["End"],{"B":18446744073709551615,"a":5,"b":3}])");
}

TEST(SceneFingerprint, ChangesWithCommandsNotWithId) {
    const auto base = compiled("== one\nKim: hi\n@gold +100\n@label x\n@goto x\n");
    auto renamed = base;
    renamed.id = "two";
    EXPECT_EQ(serialize_scene_commands(renamed), serialize_scene_commands(base));

    const std::string fingerprint = serialize_scene_commands(base);
    // 19 is the 3 characters of "v1:" plus 16 hexadecimal digits. The digit search below starts at
    // 3 because the v would stop it at once.
    ASSERT_EQ(fingerprint.size(), 19u);
    EXPECT_EQ(fingerprint.substr(0, 3), "v1:");
    EXPECT_EQ(fingerprint.find_first_not_of("0123456789abcdef", 3), std::string::npos);

    // Each source departs from base in one respect. The label row renames the goto as well, so the
    // jump still has its target.
    const std::vector<std::pair<std::string_view, std::string_view>> changed = {
        {"text", "== one\nKim: hi!\n@gold +100\n@label x\n@goto x\n"},
        {"number", "== one\nKim: hi\n@gold +101\n@label x\n@goto x\n"},
        {"order", "== one\n@gold +100\nKim: hi\n@label x\n@goto x\n"},
        {"label", "== one\nKim: hi\n@gold +100\n@label y\n@goto y\n"},
    };
    for (const auto& [name, source] : changed) {
        SCOPED_TRACE(name);
        EXPECT_NE(serialize_scene_commands(compiled(source)), fingerprint);
    }
    // Only the label map differs.
    auto moved = base;
    // The label x stands after two other commands, so 0 is not its compiled position. The command
    // list stays as it was.
    moved.labels["x"] = 0;
    EXPECT_NE(serialize_scene_commands(moved), fingerprint);
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::script
