/*
 * Checks compile_drama, which turns a whole script text into scenes, or into the first error with
 * its file and line. Each row names a source and either the scenes it must give or a message with
 * a line number, and check compares the two in full. The tables go from single lines through
 * continuations, choice blocks and jump targets to line ends and encoding. Failure output uses the
 * command printer from script_command_test.cpp, so both files must be linked into the same test
 * program.
 */
#include "kestrel/script/compile.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace kestrel::script {

namespace cmd {
// Defined in script_command_test.cpp.
void PrintTo(const SceneCommand& command, std::ostream* out);
}  // namespace cmd

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// CompiledScene and out of the unnamed one below.
void PrintTo(const CompiledScene& scene, std::ostream* out) {
    *out << "== " << scene.id << " {";
    for (const auto& c : scene.commands) {
        *out << "\n    ";
        cmd::PrintTo(c, out);
    }
    // The index counts from 0 over the commands just printed, so a wrong label position can be
    // read off the same output.
    for (const auto& [label, index] : scene.labels)
        *out << "\n    label " << label << " at " << index;
    *out << "\n}";
}

void PrintTo(const ScriptError& e, std::ostream* out) {
    *out << e.file << " line " << e.line << ": " << e.message;
}

namespace {
namespace KESTREL_UNITY_ID {

using namespace cmd;
using Scenes = std::vector<CompiledScene>;

// Built member by member: g++ 12 at -O2 warns falsely about a braced If{{...}, ...}.
If when(std::string flag, Comparison cmp, std::int64_t value, std::string label) {
    If out;
    out.cond = {std::move(flag), cmp, value};
    out.label = std::move(label);
    return out;
}

// The file name is missing because check compiles every row under one fixed name and adds it to
// the wanted error. Lines count from 1.
struct Failure {
    std::string_view message;
    std::uint64_t line;
};

struct Case {
    std::string_view name;
    std::string_view source;
    std::variant<Scenes, Failure> want;
};

void check(const Case& c) {
    // The values printed on a mismatch don't say which row they came from; the trace adds the
    // row's name to each failure in this scope.
    SCOPED_TRACE(c.name);
    auto got = compile_drama("story/intro.drama", c.source);
    if (auto* want = std::get_if<Scenes>(&c.want)) {
        ASSERT_TRUE(got) << ::testing::PrintToString(got.error());
        EXPECT_EQ(*got, *want);
    } else {
        ASSERT_FALSE(got) << ::testing::PrintToString(*got);
        const auto& f = std::get<Failure>(c.want);
        // The whole error is compared, so a right message on the wrong line fails as well.
        EXPECT_EQ(got.error(), (ScriptError{"story/intro.drama", std::string(f.message), f.line}));
    }
}

constexpr std::string_view kBadLine =
    "expected `@command`, `speaker: text`, `== scene` or an indented continuation";
constexpr std::string_view kOutside = "command outside of a scene (start one with `== id`)";
constexpr std::string_view kBadContinuation =
    "indented continuation line must follow dialogue, @narr or @title";

TEST(ScriptCompile, LinesAndDialogue) {
    // End is added unless the last command is one already: `@end` then `@wait 5` gives End, Wait,
    // End. Dialogue splits at its first colon, so `a: b: c` is speaker "a" saying "b: c". A
    // speaker is 1 to 24 characters with no white space inside; anything else makes the line a bad
    // line. A line's own form is judged before its place: ahead of any head, `hello` is a bad
    // line, while the well-formed `Kim: hi` is outside of a scene.
    const Case cases[] = {
        {"empty source", "", Scenes{}},
        {"blank and comment lines only", "\n  \n# note\n\t# indented note\n", Scenes{}},
        {"scene without @end gets End", "== s\nKim: hello", Scenes{{"s", {Say{"Kim", "hello"}, End{}}, {}}}},
        {"head name keeps inner text", "== intro ==", Scenes{{"intro ==", {End{}}, {}}}},
        {"indented head", "  ==  s  \n", Scenes{{"s", {End{}}, {}}}},
        {"only @end gives one End", "== s\n@end\n", Scenes{{"s", {End{}}, {}}}},
        {"End is appended after a middle @end", "== s\n@end\n@wait 5",
         Scenes{{"s", {End{}, Wait{5}, End{}}, {}}}},
        {"empty spoken text", "== s\nKim:", Scenes{{"s", {Say{"Kim", ""}, End{}}, {}}}},
        {"text keeps further colons", "== s\na: b: c", Scenes{{"s", {Say{"a", "b: c"}, End{}}, {}}}},
        {"speaker and text are trimmed", "== s\nKim :  hi  ", Scenes{{"s", {Say{"Kim", "hi"}, End{}}, {}}}},
        {"# inside text is text", "== s\nKim: #1 fan", Scenes{{"s", {Say{"Kim", "#1 fan"}, End{}}, {}}}},
        {"24-character speaker", "== s\nabcdefghijklmnopqrstuvwx: hi",
         Scenes{{"s", {Say{"abcdefghijklmnopqrstuvwx", "hi"}, End{}}, {}}}},
        // 24 Hangul syllables are 72 bytes: the limit counts characters.
        {"24 Hangul characters",
         "== "
         "s\n\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80"
         "\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80"
         "\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80: "
         "hi",
         Scenes{{"s",
                 {Say{"\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80"
                      "\xea\xb0"
                      "\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0"
                      "\x80\xea"
                      "\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea"
                      "\xb0\x80"
                      "\xea\xb0\x80",
                      "hi"},
                  End{}},
                 {}}}},
        {"25-character speaker", "== s\nabcdefghijklmnopqrstuvwxy: hi", Failure{kBadLine, 2}},
        {"whitespace in speaker", "== s\nKim Yu: hi", Failure{kBadLine, 2}},
        {"U+3000 in speaker", "== s\nKim\xe3\x80\x80Yu: hi", Failure{kBadLine, 2}},
        {"empty speaker", "== s\n: hi", Failure{kBadLine, 2}},
        {"no colon", "== s\nhello there", Failure{kBadLine, 2}},
        {"dialogue before any head", "Kim: hi", Failure{kOutside, 1}},
        {"bad dialogue before any head", "hello", Failure{kBadLine, 1}},
        {"command before any head", "\n@bg x\n== s", Failure{kOutside, 2}},
        {"unknown command wins over no scene", "@Bg x", Failure{"unknown command @Bg", 1}},
        {"lone @", "== s\n@", Failure{"unknown command @", 2}},
        {"argument error at its line", "== s\n\n@wait soon",
         Failure{"@wait needs milliseconds as a number", 3}},
        {"empty scene id", "== s\n==  \n", Failure{"scene id missing after `==`", 2}},
        {"indented option line outside a block", "== s\nKim: a\n  - a -> b", Failure{kBadLine, 3}},
        {"unindented option line outside a block", "== s\n- a -> b", Failure{kBadLine, 2}},
    };
    for (const auto& c : cases)
        check(c);
}

TEST(ScriptCompile, Continuations) {
    // A continuation is trimmed and joined with a line feed to the last command, which must be a
    // Say, Narr or Title. Blank and comment lines in between don't break the link. An indented
    // line is tried as a command first, but never as dialogue, so `Lee: no` becomes more of Kim's
    // text. A new head cuts the link: text can't run on from the scene before.
    const Case cases[] = {
        {"two lines join a Say", "== s\nKim: first\n  second\n\n# note\n\tthird",
         Scenes{{"s", {Say{"Kim", "first\nsecond\nthird"}, End{}}, {}}}},
        {"narration and title continue", "== s\n@narr One\n  two\n@title A\n  B",
         Scenes{{"s", {Narr{"One\ntwo"}, Title{"A\nB"}, End{}}, {}}}},
        {"indented command is a command", "== s\nKim: hi\n  @bgm x",
         Scenes{{"s", {Say{"Kim", "hi"}, Bgm{"x"}, End{}}, {}}}},
        {"indented dialogue-looking line continues", "== s\nKim: hi\n  Lee: no",
         Scenes{{"s", {Say{"Kim", "hi\nLee: no"}, End{}}, {}}}},
        {"after @wait", "== s\nKim: hi\n@wait 500\n  more", Failure{kBadContinuation, 4}},
        {"after a choice", "== s\n@choice\n- a -> x\n  more\n@label x", Failure{kBadContinuation, 4}},
        {"at the start of a scene", "== s\nKim: hi\n== t\n  more", Failure{kBadContinuation, 4}},
        {"before any head", "  more", Failure{kBadContinuation, 1}},
        // Only a space or a tab indents: a line led by U+3000 is dialogue.
        {"U+3000 does not indent", "== s\nKim: hi\n\xe3\x80\x80more", Failure{kBadLine, 3}},
    };
    for (const auto& c : cases)
        check(c);
}

TEST(ScriptCompile, ChoicesAndLabels) {
    // A label stays in the command list and its index points at itself. In the first row Choice is
    // 0, Goto 1, and so the labels are at 2 and 3. The dash is taken off before the arrow is
    // looked for: `->x` leaves ">x", which has no arrow, while `- -> x` has one with empty text
    // before it. An empty block is reported at the `@choice` line, a bad option at its own line.
    // The options are read before the scene check, so a bad one wins even when no scene is open.
    const Case cases[] = {
        {"block with blank and comment lines",
         "== s\n@choice\n\n# pick\n- Fight -> a\n  - Run -> b\n@goto a\n"
         "@label a\n@label b",
         Scenes{{"s",
                 {Choice{{{"Fight", "a"}, {"Run", "b"}}}, Goto{"a"}, Label{"a"}, Label{"b"}, End{}},
                 {{"a", 2}, {"b", 3}}}}},
        {"split at the last arrow", "== s\n@choice ignored words\n- Run left -> right -> l2\n@label l2",
         Scenes{{"s", {Choice{{{"Run left -> right", "l2"}}}, Label{"l2"}, End{}}, {{"l2", 1}}}}},
        {"block ends at the end of the text", "== s\n@label x\n@choice\n- a -> x",
         Scenes{{"s", {Label{"x"}, Choice{{{"a", "x"}}}, End{}}, {{"x", 0}}}}},
        {"line ending the block is read as usual", "== s\n@choice\n- a -> x\nKim: hi\n@label x",
         Scenes{{"s", {Choice{{{"a", "x"}}}, Say{"Kim", "hi"}, Label{"x"}, End{}}, {{"x", 2}}}}},
        {"labels may hold spaces", "== s\n@label the end\n@goto the end",
         Scenes{{"s", {Label{"the end"}, Goto{"the end"}, End{}}, {{"the end", 0}}}}},
        {"no options", "== s\n@choice\n\nKim: hi", Failure{"@choice has no options", 2}},
        {"no options at the end", "== s\n@choice", Failure{"@choice has no options", 2}},
        {"option without arrow", "== s\n@choice\n- a -> x\n- b",
         Failure{"choice option needs `- text -> label`", 4}},
        {"arrow right after the dash", "== s\n@choice\n->x",
         Failure{"choice option needs `- text -> label`", 3}},
        {"empty option text", "== s\n@choice\n- -> x",
         Failure{"choice option text and label must not be empty", 3}},
        {"empty option label", "== s\n@choice\n- a ->  ",
         Failure{"choice option text and label must not be empty", 3}},
        {"choice before any head", "@choice\n- a -> x\n== s", Failure{kOutside, 1}},
        {"option errors come before the missing scene", "@choice\n- a",
         Failure{"choice option needs `- text -> label`", 2}},
        {"duplicate label", "== s\n@label a\nKim: hi\n@label a", Failure{"duplicate label `a`", 4}},
        {"same label in two scenes", "== s\n@label a\n== t\n@label a",
         Scenes{{"s", {Label{"a"}, End{}}, {{"a", 0}}}, {"t", {Label{"a"}, End{}}, {{"a", 0}}}}},
    };
    for (const auto& c : cases)
        check(c);
}

TEST(ScriptCompile, JumpTargetsAreCheckedWhenTheSceneEnds) {
    const Case cases[] = {
        {"label after the jump", "== s\n@goto x\n@if f -> x\n@label x",
         Scenes{{"s", {Goto{"x"}, when("f", Comparison::Ne, 0, "x"), Label{"x"}, End{}}, {{"x", 2}}}}},
        {"label only in the next scene", "== s\nKim: hi\n@goto x\n\n== t\n@label x",
         Failure{"scene `s` jumps to unknown label `x`", 5}},
        {"at the end of the text: LF count + 1", "== s\n@goto x\n",
         Failure{"scene `s` jumps to unknown label `x`", 3}},
        {"at the end of a text without final LF", "== s\n@goto x",
         Failure{"scene `s` jumps to unknown label `x`", 2}},
        {"if target", "== s\n@label a\n@if g >= 2 -> b", Failure{"scene `s` jumps to unknown label `b`", 3}},
        {"first missing target in command order", "== s\n@if f -> b\n@choice\n- x -> c\n@goto a",
         Failure{"scene `s` jumps to unknown label `b`", 5}},
        {"option labels in order", "== s\n@choice\n- x -> a\n- y -> c\n- z -> d\n@label a",
         Failure{"scene `s` jumps to unknown label `c`", 6}},
        {"empty id is checked before the open scene",
         "== s\n@goto x\n==", Failure{"scene id missing after `==`", 3}},
        {"duplicate scene id", "== s\n== t\n\n== s", Failure{"duplicate scene id `s`", 4}},
        {"same id twice in a row", "== s\n== s", Failure{"duplicate scene id `s`", 2}},
        {"jump error wins over the duplicate id", "== s\n@goto x\n== s",
         Failure{"scene `s` jumps to unknown label `x`", 3}},
        {"ids are exact", "== s\n== S\n== s ", Failure{"duplicate scene id `s`", 3}},
    };
    for (const auto& c : cases)
        check(c);
}

TEST(ScriptCompile, ScenesComeInHeadOrder) {
    // The ids are neither in rising nor in falling order, so a result kept sorted by id would fail
    // here.
    auto got = compile_drama("a", "== b\n== a\n== c\n");
    ASSERT_TRUE(got);
    ASSERT_EQ(got->size(), 3u);
    EXPECT_EQ((*got)[0].id, "b");
    EXPECT_EQ((*got)[1].id, "a");
    EXPECT_EQ((*got)[2].id, "c");
}

TEST(ScriptCompile, CrLfReadsLikeLf) {
    constexpr std::string_view lf =
        "# intro\n== s\n@bg castle\nKim: hello\n  again\n@choice\n- Yes -> y\n- No -> n\n@label y\n"
        "@narr Done.\n@label n\n@if seen == 1 -> y\n\n== t\n@goto z\n";
    std::string crlf;
    for (char ch : lf) {
        if (ch == '\n') crlf += '\r';
        crlf += ch;
    }
    auto a = compile_drama("f", lf);
    auto b = compile_drama("f", crlf);
    // Without this the comparison below could pass on two equal successes and say nothing about
    // line numbers.
    ASSERT_FALSE(a);
    EXPECT_EQ(b, a);  // the same error on the same line
    // Cut before the broken scene, both forms must compile. The assertion after it makes sure that
    // the last comparison is between scenes and not between two equal errors.
    std::string_view ok = lf.substr(0, lf.find("== t"));
    std::string ok_crlf = crlf.substr(0, crlf.find("== t"));
    ASSERT_TRUE(compile_drama("f", ok));
    EXPECT_EQ(compile_drama("f", ok_crlf), compile_drama("f", ok));
    // Every CR at a line's end goes, not just one; other CRs are whitespace.
    EXPECT_EQ(compile_drama("f", "== s\r\r\nKim:\rhi\r\r"), compile_drama("f", "== s\nKim: hi"));
}

TEST(ScriptCompile, InvalidUtf8NamesTheLine) {
    const Case cases[] = {
        {"in dialogue", "== s\nKim: hi\nKim: \xff!",
         Failure{"text is not valid UTF-8 (byte 6 of the line)", 3}},
        {"in a comment", "# \xc3\n== s", Failure{"text is not valid UTF-8 (byte 3 of the line)", 1}},
        {"in an option", "== s\n@choice\n- a -> x\n- \xed\xa0\x80 -> x\n@label x",
         Failure{"text is not valid UTF-8 (byte 3 of the line)", 4}},
        {"after a choice block", "== s\n@choice\n- a -> x\n@label \xe0\x80\xaf",
         Failure{"text is not valid UTF-8 (byte 8 of the line)", 4}},
        {"an earlier error wins", "== s\n@fade\n\xff", Failure{"@fade takes `in` or `out`", 2}},
    };
    for (const auto& c : cases)
        check(c);
}

TEST(ScriptCompile, ErrorCarriesTheFileNameUnchanged) {
    auto got = compile_drama(" dramas/Ch 1.txt ", "== s\n@bg\n@oops");
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), (ScriptError{" dramas/Ch 1.txt ", "unknown command @oops", 3}));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::script
