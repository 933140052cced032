/*
 * Checks that read_command turns a command word and its arguments into the right SceneCommand or
 * the exact error message. Each table row holds a whole script line; check passes it through
 * read_line, which splits it as the compiler does, and compares the outcome with the row. The
 * printer at the top makes failures readable and has external linkage, so another test file can
 * call it too. The last test pins the position of commands within the variant.
 */
#include "kestrel/script/command.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

#include "kestrel/script/args.hpp"

namespace kestrel::script {

namespace cmd {

// Readable failures for commands and command lists; script_compile_test uses it too.
void PrintTo(const SceneCommand& command, std::ostream* out) {
    // These tables are indexed by the enumerators' numeric values with no range check, so their
    // order must follow the enum declarations. A new enumerator needs its name here as well, or
    // the lookup runs past the end.
    static const char* const cmps[] = {"Eq", "Ne", "Lt", "Le", "Gt", "Ge"};
    static const char* const ops[] = {"Assign", "Add", "Sub"};
    static const char* const acts[] = {"Charge", "Strike", "Fall", "Flee", "Back"};
    std::ostream& os = *out;
    auto q = [&](const std::string& s) { os << '"' << s << '"'; };
    auto name = [](Slot s) {
        static const char* const names[] = {"Left", "Center", "Right"};
        return names[static_cast<int>(s)];
    };
    // Quotes keep a real key apart from an unset one: a background called none would print as
    // "none" in quotes, an empty optional as the bare word.
    auto print = [](std::ostream& to, const std::optional<std::string>& s) {
        if (s)
            to << '"' << *s << '"';
        else
            to << "none";
    };
    // The generic lambda is instantiated once for each alternative, and if constexpr drops the
    // branches that don't match. Plain ifs wouldn't compile, since c.key, for one, doesn't exist
    // in every command. There is no final else, so a command added to the variant without a branch
    // here still builds but prints nothing.
    std::visit(
        [&](const auto& c) {
            using T = std::decay_t<decltype(c)>;
            // The comma operator binds more loosely than << and runs its left side first, so the
            // name goes out before the key and both stay under one if without braces.
            if constexpr (std::is_same_v<T, Bg>) os << "Bg ", print(os, c.key);
            if constexpr (std::is_same_v<T, Picture>) os << "Picture ", print(os, c.key);
            if constexpr (std::is_same_v<T, Bgm>) os << "Bgm ", print(os, c.key);
            if constexpr (std::is_same_v<T, Sfx>) os << "Sfx ", q(c.key);
            if constexpr (std::is_same_v<T, Show>) os << "Show ", q(c.who), os << ' ' << name(c.slot);
            // Both `@hide` and `@hide all` leave the slot unset, so "Hide none" in a failure means
            // that no single slot was named.
            if constexpr (std::is_same_v<T, Hide>) os << "Hide " << (c.slot ? name(*c.slot) : "none");
            if constexpr (std::is_same_v<T, Wait>) os << "Wait " << c.ms;
            if constexpr (std::is_same_v<T, FadeOut>) os << "FadeOut";
            if constexpr (std::is_same_v<T, FadeIn>) os << "FadeIn";
            if constexpr (std::is_same_v<T, Title>) os << "Title ", q(c.text);
            if constexpr (std::is_same_v<T, Narr>) os << "Narr ", q(c.text);
            if constexpr (std::is_same_v<T, Say>) os << "Say ", q(c.speaker), os << ' ', q(c.text);
            if constexpr (std::is_same_v<T, Choice>) {
                os << "Choice";
                for (const auto& o : c.options)
                    os << " [", q(o.text), os << " -> ", q(o.label), os << ']';
            }
            if constexpr (std::is_same_v<T, Label>) os << "Label ", q(c.name);
            if constexpr (std::is_same_v<T, Goto>) os << "Goto ", q(c.label);
            // A condition prints with the enumerator's name in place of the operator: `@if gold >=
            // 500 -> rich` comes out as If "gold" Ge 500 -> "rich".
            if constexpr (std::is_same_v<T, If>) {
                os << "If ", q(c.cond.flag);
                os << ' ' << cmps[static_cast<int>(c.cond.cmp)] << ' ' << c.cond.value << " -> ", q(c.label);
            }
            if constexpr (std::is_same_v<T, Set>)
                os << "Set ", q(c.flag), os << ' ' << ops[static_cast<int>(c.op)] << ' ' << c.value;
            if constexpr (std::is_same_v<T, Join>) os << "Join ", q(c.officer);
            if constexpr (std::is_same_v<T, Leave>) os << "Leave ", q(c.officer);
            if constexpr (std::is_same_v<T, Away>) os << "Away ", q(c.officer);
            if constexpr (std::is_same_v<T, Level>) os << "Level ", q(c.officer), os << ' ' << c.levels;
            if constexpr (std::is_same_v<T, Class>) os << "Class ", q(c.officer), os << ' ', q(c.class_);
            if constexpr (std::is_same_v<T, Gold>) os << "Gold " << c.amount;
            if constexpr (std::is_same_v<T, Item>) os << "Item ", q(c.item);
            if constexpr (std::is_same_v<T, Duel>) {
                os << "Duel ", q(c.left), os << ' ', q(c.right), os << ' ';
                print(os, c.bg);
            }
            // In this namespace the plain name DuelAct is the command, which holds a side and an
            // act. The act's own type has the same name one namespace up, hence script::DuelAct
            // below.
            if constexpr (std::is_same_v<T, DuelAct>) {
                os << "DuelAct " << (c.side == DuelSide::Left ? "Left " : "Right ")
                   << acts[static_cast<int>(c.act.kind)];
                // Only a strike has a frame worth printing. The conversion to int makes it print
                // as a number, where a byte-sized type would go out as a character.
                if (c.act.kind == script::DuelAct::Kind::Strike) os << ' ' << int{c.act.frame};
            }
            if constexpr (std::is_same_v<T, DuelEnd>) os << "DuelEnd";
            if constexpr (std::is_same_v<T, End>) os << "End";
        },
        command);
}

}  // namespace cmd

namespace {
namespace KESTREL_UNITY_ID {

using namespace cmd;

// Built member by member: g++ 12 at -O2 warns falsely about a braced If{{...}, ...}.
If when(std::string flag, Comparison cmp, std::int64_t value, std::string label) {
    If out;
    out.cond = {std::move(flag), cmp, value};
    out.label = std::move(label);
    return out;
}

// Reads a whole "@word args" line the way the compiler hands it over.
std::expected<SceneCommand, std::string> read_line(std::string_view line) {
    // The first character is dropped without a look at it, so a line must have at least one;
    // substr throws on an empty line. For "@bg  castle gate " the word is "bg" and the arguments
    // are "castle gate", already trimmed.
    auto [word, args] = split_command(line.substr(1));
    return read_command(word, args);
}

// The outer variant says whether the line should succeed. A string literal in a row becomes the
// string_view alternative and so stands for an expected error, while a command becomes the
// SceneCommand.
struct Case {
    std::string_view line;
    std::variant<SceneCommand, std::string_view> want;  // the command, or the error message
};

// ASSERT returns from this function only, so the caller's loop goes on to the next row after a
// failure. It also guards the line after it, which must not read a value or an error that isn't
// there.
void check(const Case& c) {
    auto got = read_line(c.line);
    if (auto* want = std::get_if<SceneCommand>(&c.want)) {
        ASSERT_TRUE(got) << c.line << " failed: " << got.error();
        EXPECT_EQ(*got, *want) << c.line;
    } else {
        ASSERT_FALSE(got) << c.line << " read as " << ::testing::PrintToString(*got);
        EXPECT_EQ(got.error(), std::get<std::string_view>(c.want)) << c.line;
    }
}

TEST(ScriptCommand, PresentationCommands) {
    // Bare `@bg` clears the background, while bare `@sfx` is an error, because a sound has no
    // cleared state. Keys and texts run to the end of the line and may hold spaces. `@show` takes
    // everything after the name as the slot, so "left right" fails as one bad slot; the usage
    // message comes only when there are no arguments at all. `@ bg x` works because the split
    // skips white space before the word.
    const Case cases[] = {
        {"@bg", Bg{}},
        {"@bg none", Bg{}},
        {"@bg stop", Bg{}},
        {"@bg Stop", Bg{"Stop"}},  // only the lowercase words clear
        {"@bg  castle gate ", Bg{"castle gate"}},
        {"@ bg x", Bg{"x"}},
        {"@picture none", Picture{}},
        {"@picture map/north", Picture{"map/north"}},
        {"@bgm title theme", Bgm{"title theme"}},
        {"@bgm stop", Bgm{}},
        {"@sfx door", Sfx{"door"}},
        {"@sfx", "@sfx needs a sound key"},
        {"@show kim L", Show{"kim", Slot::Left}},
        {"@show kim center", Show{"kim", Slot::Center}},
        {"@show \xea\xb9\x80\xe3\x80\x80r", Show{"\xea\xb9\x80", Slot::Right}},  // split at U+3000
        {"@show kim", "@show slot must be left, center or right"},
        {"@show kim top", "@show slot must be left, center or right"},
        {"@show kim left right", "@show slot must be left, center or right"},
        {"@show", "@show needs `<who> <left|center|right>`"},
        {"@hide", Hide{}},
        {"@hide all", Hide{}},
        {"@hide c", Hide{Slot::Center}},
        {"@hide top", "@hide takes left, center, right or all"},
        {"@hide All", "@hide takes left, center, right or all"},
        {"@wait 500", Wait{500}},
        {"@wait +250", Wait{250}},
        {"@wait 4294967295", Wait{4294967295u}},
        {"@wait -1", "@wait needs milliseconds as a number"},
        {"@wait 1.5", "@wait needs milliseconds as a number"},
        {"@wait 4294967296", "@wait needs milliseconds as a number"},
        {"@wait", "@wait needs milliseconds as a number"},
        {"@wait 1 2", "@wait needs milliseconds as a number"},
        {"@fade in", FadeIn{}},
        {"@fade out", FadeOut{}},
        {"@fade", "@fade takes `in` or `out`"},
        {"@fade IN", "@fade takes `in` or `out`"},
        {"@title Chapter 1", Title{"Chapter 1"}},
        {"@title", "@title needs text"},
        {"@narr The night falls.", Narr{"The night falls."}},
        {"@narr", "@narr needs text"},
    };
    for (const auto& c : cases)
        check(c);
}

// The label comes after the last arrow. In `a -> b -> c` the label is "c" and "a -> b" is left,
// where the ">" counts as an operator and "b" is no integer; splitting at the first arrow would
// have accepted the line. Two-character operators must be tried before their one-character
// beginnings: in `a<=-3->x` a plain "<" would leave "=-3" as the value. A flag with no comparison
// is stored as Ne 0, that is, as set to anything but zero.
TEST(ScriptCommand, FlowCommands) {
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    // A flag may hold spaces when an operator marks its end, as in `met the king == 1`. In `@set`
    // the signs of += and -= must not stick to the flag: `x-=+3` is flag "x", Sub, 3, and not flag
    // "x-". `@set x == 1` splits at its first "=", so the value is "= 1" and fails as a number.
    // `@end` ignores whatever follows it.
    const Case cases[] = {
        {"@label after the battle", Label{"after the battle"}},
        {"@label", "@label needs a label name"},
        {"@goto end", Goto{"end"}},
        {"@goto", "@goto needs a label name"},
        {"@if seen -> met", when("seen", Comparison::Ne, 0, "met")},
        {"@if gold >= 500 -> rich", when("gold", Comparison::Ge, 500, "rich")},
        {"@if a<=-3->x", when("a", Comparison::Le, -3, "x")},
        {"@if a == 1 -> x", when("a", Comparison::Eq, 1, "x")},
        {"@if a != 0 -> x", when("a", Comparison::Ne, 0, "x")},
        {"@if a < 2 -> x", when("a", Comparison::Lt, 2, "x")},
        {"@if a > +2 -> x", when("a", Comparison::Gt, 2, "x")},
        {"@if a >= -9223372036854775808 -> x", when("a", Comparison::Ge, kMin, "x")},
        {"@if met the king == 1 -> royal court", when("met the king", Comparison::Eq, 1, "royal court")},
        {"@if a -> b -> c", "@if comparison value must be an integer"},  // the ">" of the first arrow
        {"@if a>1 -> b->c", "@if comparison value must be an integer"},
        {"@if a = 1 -> x", "@if needs a flag name"},
        {"@if -> x", "@if needs a flag name"},
        {"@if a == x -> y", "@if comparison value must be an integer"},
        {"@if a == -> y", "@if comparison value must be an integer"},
        {"@if == 1 -> y", "@if flag name missing"},
        {"@if == x -> y", "@if comparison value must be an integer"},  // the value is read first
        {"@if a -> ", "@if label missing"},
        {"@if a", "@if needs `<flag> [op value] -> label`"},
        {"@if", "@if needs `<flag> [op value] -> label`"},
        {"@set met = 1", Set{"met", SetOp::Assign, 1}},
        {"@set count += 2", Set{"count", SetOp::Add, 2}},
        {"@set count -= 2", Set{"count", SetOp::Sub, 2}},
        {"@set x = -5", Set{"x", SetOp::Assign, -5}},
        {"@set x-=+3", Set{"x", SetOp::Sub, 3}},
        {"@set big flag = 9", Set{"big flag", SetOp::Assign, 9}},
        {"@set = 1", "@set flag name missing"},
        {"@set += 1", "@set flag name missing"},
        {"@set x 1", "@set needs `flag = n`, `flag += n` or `flag -= n`"},
        {"@set x == 1", "@set value must be an integer"},
        {"@set x =", "@set value must be an integer"},
        {"@end", End{}},
        {"@end of it all", End{}},
    };
    for (const auto& c : cases)
        check(c);
}

TEST(ScriptCommand, CampaignCommands) {
    // Ids here are single tokens where a second argument follows, so `@class kim dark knight` is
    // rejected and not read as a class with a space in it. `@level` needs at least 1 and allows
    // one "+". `@gold` goes either way, and 9223372036854775808 is one above the largest signed
    // 64-bit value.
    const Case cases[] = {
        {"@join kim", Join{"kim"}},
        {"@join", "@join needs an officer id"},
        {"@leave lee", Leave{"lee"}},
        {"@leave", "@leave needs an officer id"},
        {"@away park", Away{"park"}},
        {"@away", "@away needs an officer id"},
        {"@level kim 2", Level{"kim", 2}},
        {"@level kim +2", Level{"kim", 2}},
        {"@level kim 0", "@level needs `<officer> <levels>` (levels at least 1)"},
        {"@level kim 2 3", "@level needs `<officer> <levels>` (levels at least 1)"},
        {"@level kim", "@level needs `<officer> <levels>` (levels at least 1)"},
        {"@level kim two", "@level needs `<officer> <levels>` (levels at least 1)"},
        {"@class kim knight", Class{"kim", "knight"}},
        {"@class kim", "@class needs `<officer> <class>`"},
        {"@class kim dark knight", "@class needs `<officer> <class>`"},
        {"@gold +100", Gold{100}},
        {"@gold 100", Gold{100}},
        {"@gold -30", Gold{-30}},
        {"@gold", "@gold needs an integer like +100"},
        {"@gold ten", "@gold needs an integer like +100"},
        {"@gold 9223372036854775808", "@gold needs an integer like +100"},
        {"@item potion", Item{"potion"}},
        {"@item", "@item needs an item id"},
    };
    for (const auto& c : cases)
        check(c);
}

TEST(ScriptCommand, DuelCommands) {
    constexpr std::string_view usage = "@duel_act needs `<left|right> <charge|strike N|fall|flee|back>`";
    constexpr std::string_view frames = "@duel_act strike takes the frame 4, 6, 8 or 10";
    // The frame is judged before surplus words are: `strike 7 extra` gets the frame message,
    // `strike 8 extra` the usage one. A strike with no frame at all is a usage error too. DuelAct
    // is qualified in these rows because both script and cmd declare that name, and under the
    // using directive the plain one would be ambiguous.
    const Case cases[] = {
        {"@duel kim lee", Duel{"kim", "lee", std::nullopt}},
        {"@duel kim lee field", Duel{"kim", "lee", "field"}},
        {"@duel kim", "@duel needs `<left> <right> [background]`"},
        {"@duel", "@duel needs `<left> <right> [background]`"},
        {"@duel a b c d", "@duel takes `<left> <right> [background]`"},
        {"@duel_act left strike 8", cmd::DuelAct{DuelSide::Left, script::DuelAct::strike(8)}},
        {"@duel_act right strike +10", cmd::DuelAct{DuelSide::Right, script::DuelAct::strike(10)}},
        {"@duel_act left charge", cmd::DuelAct{DuelSide::Left, script::DuelAct::charge()}},
        {"@duel_act right fall", cmd::DuelAct{DuelSide::Right, script::DuelAct::fall()}},
        {"@duel_act left flee", cmd::DuelAct{DuelSide::Left, script::DuelAct::flee()}},
        {"@duel_act left back", cmd::DuelAct{DuelSide::Left, script::DuelAct::back()}},
        {"@duel_act right strike 7", frames},
        {"@duel_act right strike 5", frames},
        {"@duel_act right strike 12", frames},
        {"@duel_act right strike 264", frames},  // 264 would be 8 if it wrapped to a byte
        {"@duel_act right strike x", frames},
        {"@duel_act right strike 7 extra", frames},
        {"@duel_act right strike", usage},
        {"@duel_act right strike 8 extra", usage},
        {"@duel_act up charge", usage},
        {"@duel_act Left charge", usage},
        {"@duel_act left", usage},
        {"@duel_act", usage},
        {"@duel_act left charge 4", usage},
        {"@duel_act left jump", usage},
        {"@duel_end", DuelEnd{}},
        {"@duel_end now", DuelEnd{}},
    };
    for (const auto& c : cases)
        check(c);
}

TEST(ScriptCommand, UnknownWordsAreNamedAsWritten) {
    // The word is quoted back exactly as typed, with its case kept, since command names are
    // matched in lowercase only. A lone "@" gives an empty word and so a message that ends in "@".
    const Case cases[] = {
        {"@Bg x", "unknown command @Bg"},
        {"@", "unknown command @"},
        {"@background x", "unknown command @background"},
        {"@duel-act left back", "unknown command @duel-act"},
        {"@choice", "unknown command @choice"},  // the compiler reads option blocks itself
    };
    for (const auto& c : cases)
        check(c);
}

TEST(ScriptCommand, VariantOrderIsTheCommandNumber) {
    // The numbers are positions in the variant's type list, counted from 0. A command inserted
    // anywhere before End moves End away from 27, so new ones can't slip into the middle
    // unnoticed.
    EXPECT_EQ(SceneCommand(Bg{}).index(), 0u);
    EXPECT_EQ(SceneCommand(Show{}).index(), 4u);
    EXPECT_EQ(SceneCommand(Say{}).index(), 11u);
    EXPECT_EQ(SceneCommand(If{}).index(), 15u);
    EXPECT_EQ(SceneCommand(Gold{}).index(), 22u);
    EXPECT_EQ(SceneCommand(cmd::DuelAct{}).index(), 25u);
    EXPECT_EQ(SceneCommand(End{}).index(), 27u);
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::script
