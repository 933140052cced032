/*
 * Checks the TOML writer by exact text and by round trip. A value handed to written is put under
 * the key v, and written_root then writes it, reads the text back, compares the two, writes the
 * result again and returns the first text for the caller to compare. Separate cases cover values
 * that cannot be written at all. At the end a seeded generator fills pack records with awkward
 * values and sends them through the shared round-trip check. The same seed gives the same records,
 * so a reported seed can be run again.
 */
#include "kestrel/read/write.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "kestrel/pack/battle.hpp"
#include "kestrel/pack/campaign.hpp"
#include "kestrel/pack/class.hpp"
#include "kestrel/pack/game_rules.hpp"
#include "kestrel/pack/item.hpp"
#include "kestrel/pack/officer.hpp"
#include "kestrel/pack/strategy.hpp"
#include "kestrel/pack/terrain.hpp"
#include "pack_file_cases.hpp"
#include "read_cases.hpp"

namespace kestrel::read {
namespace {
namespace KESTREL_UNITY_ID {

using testing::Box;

// An ordered map, so entries are written in byte order of their keys whatever order they were
// inserted in. The expected texts below depend on that.
template <class T>
using TextMap = std::map<std::string, T, std::less<>>;

// The text of a document's root, which must read back equal and write the same text again.
template <class Root, class Same>
std::string written_root(const Root& root, Same same) {
    auto text = write(root);
    if (!text) {
        // A non-fatal failure followed by a return, since the fatal ASSERT macros work only in
        // functions returning void. The caller gets an empty text and goes on to its own
        // comparison.
        ADD_FAILURE() << "not written: " << text.error();
        return {};
    }
    auto back = read::from_toml_text<Root>(*text);
    if (!back) {
        ADD_FAILURE() << "written text does not read: " << back.error() << "\n--- text:\n" << *text;
        // The text is still returned, so the caller's comparison can show how it differs from the
        // expected one.
        return *text;
    }
    // The comparison is a parameter, so a caller can decide what counts as equal for its root.
    EXPECT_TRUE(same(*back, root)) << "read back differently\n--- text:\n" << *text;
    // Writing the value that was read has to give the same text, which catches differences that
    // equality does not see. The fallback is not valid TOML, so a failed second write cannot match
    // by chance.
    EXPECT_EQ(write(*back).value_or("(not written)"), *text);
    return *text;
}

// For roots that have an equality operator of their own.
template <class Root>
std::string written_root(const Root& root) {
    return written_root(root, std::equal_to<>{});
}

// The text of `value` under the key `v`.
template <class T>
std::string written(const T& value) {
    // Only the member v of the two boxes is compared, so T needs an equality operator and the box
    // does not. For example, the integer 255 gives the text "v = 255" and a line feed.
    return written_root(Box<T>{value}, [](const Box<T>& a, const Box<T>& b) { return a.v == b.v; });
}

// A text with a line feed takes the multi-line form, any other the one-line form. TOML drops a
// line feed directly after the opening quotation marks, so the writer always puts one there. A
// text that itself starts with a line feed therefore shows two.
TEST(TomlWrite, TextForms) {
    struct Case {
        const char* name;
        std::string text;
        std::string line;
    };
    const Case cases[] = {
        {"one line", "Battle at the Ford", "v = \"Battle at the Ford\"\n"},
        {"empty", "", "v = \"\"\n"},
        {"one line with escapes", "say \"hi\"\t\\", "v = \"say \\\"hi\\\"\\u0009\\\\\"\n"},
        {"lines", "..~\n.^.", "v = \"\"\"\n..~\n.^.\"\"\"\n"},
        {"ending in a line feed", "..~\n", "v = \"\"\"\n..~\n\"\"\"\n"},
        {"a line feed alone", "\n", "v = \"\"\"\n\n\"\"\"\n"},
        {"starting with a line feed", "\nx", "v = \"\"\"\n\nx\"\"\"\n"},
        {"quotation marks that would close the string", "a\n\"\"\"\"",
         "v = \"\"\"\na\n\\\"\\\"\\\"\\\"\"\"\"\n"},
        {"a backslash before a line feed", "a\\\nb", "v = \"\"\"\na\\\\\nb\"\"\"\n"},
        {"a carriage return stays escaped", "a\r\nb", "v = \"\"\"\na\\u000D\nb\"\"\"\n"},
        {"other controls stay escaped", "\t\n\u0085", "v = \"\"\"\n\\u0009\n\\u0085\"\"\"\n"},
        {"Hangul", "고개\n너머", "v = \"\"\"\n고개\n너머\"\"\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(written(c.text), c.line);
    }
}

// A glyph keeps the one-line form even when it is a line feed, unlike a string holding the same
// character. Characters beyond 16 bits are written as themselves and not as escapes.
TEST(TomlWrite, GlyphsAreOneCharacterTexts) {
    EXPECT_EQ(written(U'.'), "v = \".\"\n");
    EXPECT_EQ(written(U'\n'), "v = \"\\u000A\"\n");
    EXPECT_EQ(written(U'"'), "v = \"\\\"\"\n");
    EXPECT_EQ(written(char32_t{0x1F600}), "v = \"\U0001F600\"\n");
}

// The two 8-bit types are character types in C++, so they would come out as characters if streamed
// directly; here they have to be numbers. The largest u64 lies above the signed 64-bit range that
// TOML asks for, yet written also checks that this reader takes it back.
TEST(TomlWrite, IntegersOverTheirFullWidths) {
    EXPECT_EQ(written(std::numeric_limits<std::int8_t>::min()), "v = -128\n");
    EXPECT_EQ(written(std::numeric_limits<std::uint8_t>::max()), "v = 255\n");
    EXPECT_EQ(written(std::numeric_limits<std::int16_t>::min()), "v = -32768\n");
    EXPECT_EQ(written(std::numeric_limits<std::uint16_t>::max()), "v = 65535\n");
    EXPECT_EQ(written(std::numeric_limits<std::int32_t>::min()), "v = -2147483648\n");
    EXPECT_EQ(written(std::numeric_limits<std::uint32_t>::max()), "v = 4294967295\n");
    EXPECT_EQ(written(std::numeric_limits<std::int64_t>::min()), "v = -9223372036854775808\n");
    EXPECT_EQ(written(std::numeric_limits<std::int64_t>::max()), "v = 9223372036854775807\n");
    EXPECT_EQ(written(std::numeric_limits<std::uint64_t>::max()), "v = 18446744073709551615\n");
    EXPECT_EQ(written(std::uint32_t{0}), "v = 0\n");
    EXPECT_EQ(written(false), "v = false\n");
}

// Values that are not tables stay on the line of their key. A text with a line feed keeps its
// multi-line form even inside an array, which TOML allows because the line break is within the
// string.
TEST(TomlWrite, InlineValues) {
    EXPECT_EQ(written(std::vector<std::string>{}), "v = []\n");
    EXPECT_EQ(written(std::vector<std::string>{"a", "b\nc"}), "v = [\"a\", \"\"\"\nb\nc\"\"\"]\n");
    EXPECT_EQ(written(std::vector<map::Pos>{{-1, 2}, {0, 0}}), "v = [[-1, 2], [0, 0]]\n");
    EXPECT_EQ(written(std::array<std::int32_t, 3>{1, -2, 3}), "v = [1, -2, 3]\n");
    EXPECT_EQ(written(variant::Side::Enemy), "v = \"enemy\"\n");
    // A RangeSpec has no tag: a string is a shape name and an array is a list of offsets. The
    // empty array still reads back as offsets.
    EXPECT_EQ(written(variant::RangeSpec{variant::RangeSpec::Shape{"range12"}}), "v = \"range12\"\n");
    EXPECT_EQ(written(variant::RangeSpec{variant::RangeSpec::Offsets{{{1, 0}, {0, -1}}}}),
              "v = [[1, 0], [0, -1]]\n");
    EXPECT_EQ(written(variant::RangeSpec{variant::RangeSpec::Offsets{}}), "v = []\n");
}

TEST(TomlWrite, KeysAreQuotedUnlessBare) {
    // Only ASCII letters, digits, the underscore and the hyphen may stand in a bare key. Unquoted,
    // a.b would mean the key b in a table a. The keys come out in byte order: the empty key first,
    // "a b" before "a.b" because a space sorts below a dot, and the Hangul key last because its
    // bytes are above ASCII.
    const TextMap<std::int32_t> keys{{"bare_Key-09", 1}, {"a.b", 2}, {"", 3},  {"a b", 4},
                                     {"기병", 5},        {"\"", 6},  {"\n", 7}};
    EXPECT_EQ(written(keys), R"([v]
"" = 3
"\u000A" = 7
"\"" = 6
"a b" = 4
"a.b" = 2
bare_Key-09 = 1
"기병" = 5
)");
    // Each part of a header path is quoted on its own, so the space in a name does not affect the
    // dots between parts.
    EXPECT_EQ(written(TextMap<TextMap<std::int32_t>>{{"a b", {{"x", 1}}}, {"기병", {{"y", 2}}}}),
              "[v.\"a b\"]\nx = 1\n\n[v.\"기병\"]\ny = 2\n");
}

// A record of every kind of member, in an order that mixes plain keys and tables.
struct Mixed {
    // This table comes before the plain keys a and b on purpose. In TOML a key after a header
    // belongs to that header's table, so b written after [maybe] would be read as part of it. The
    // writer has to move plain keys ahead of tables.
    pack::Equipment first;
    std::int32_t a = 0;
    std::vector<pack::Equipment> list;
    std::optional<std::int32_t> absent;
    // Described without a default or the optional flag, so the empty list has to be written as
    // "none = []"; leaving it out would make the text unreadable. The absent optional above it is
    // just left out.
    std::vector<pack::Equipment> none;
    std::optional<pack::Equipment> maybe;
    std::int32_t b = 0;

    bool operator==(const Mixed&) const = default;
};

constexpr auto describe(read::Tag<Mixed>) {
    using read::defaulted;
    using read::field;
    return read::record("Mixed", read::lenient,  //
                        field("first", &Mixed::first), field("a", &Mixed::a), field("list", &Mixed::list),
                        field("absent", &Mixed::absent, read::optional), field("none", &Mixed::none),
                        field("maybe", &Mixed::maybe, read::optional), field("b", &Mixed::b));
}

// Puts an array of tables inside another when held in a vector, which gives headers such as
// [[v.items]].
struct Holder {
    std::vector<pack::Equipment> items;
    bool operator==(const Holder&) const = default;
};

constexpr auto describe(read::Tag<Holder>) {
    return read::record("Holder", read::lenient, read::field("items", &Holder::items));
}

// Both members may be absent, so this root can be written as an empty text.
struct Optionals {
    std::optional<std::int32_t> n;
    std::optional<pack::Equipment> e;
    bool operator==(const Optionals&) const = default;
};

constexpr auto describe(read::Tag<Optionals>) {
    return read::record("Optionals", read::lenient, read::field("n", &Optionals::n, read::optional),
                        read::field("e", &Optionals::e, read::optional));
}

TEST(TomlWrite, WhichTablesAreWritten) {
    using pack::Equipment;
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    // The texts are made while this array is initialised, so a round-trip failure inside
    // written_root is reported before the loop below sets a trace and does not carry the case
    // name. In the nested case each [[v.items]] belongs to the latest [[v]] above it, which is why
    // the path needs no index. A parent whose sub-tables have headers is implied by them, but an
    // empty one needs its own header or it would vanish on reading.
    const Case cases[] = {
        {"plain keys first in field order, then the tables in the order opened",
         written_root(Mixed{{}, 1, {{"w", {}, {}}, {}}, std::nullopt, {}, Equipment{}, 2}),
         "a = 1\nnone = []\nb = 2\n\n[first]\n\n[[list]]\nweapon = \"w\"\n\n[[list]]\n\n[maybe]\n"},
        {"a root without plain keys is not written", written(Equipment{"w", {}, {}}),
         "[v]\nweapon = \"w\"\n"},
        {"an empty sub-table is its header alone", written(Equipment{}), "[v]\n"},
        {"a sub-table holding only nested tables is left to them",
         written(TextMap<TextMap<std::int32_t>>{{"a", {{"x", 1}}}, {"b", {}}}), "[v.a]\nx = 1\n\n[v.b]\n"},
        {"an empty map of tables is its header alone", written(TextMap<TextMap<std::int32_t>>{}), "[v]\n"},
        {"an array of tables without entries is a plain key", written(std::vector<Equipment>{}), "v = []\n"},
        {"entries are written also when empty", written(std::vector<Equipment>{{}, {}}), "[[v]]\n\n[[v]]\n"},
        {"a key path holds no index", written(std::vector<Holder>{{{{"a", {}, {}}}}, {{{}, {"b", {}, {}}}}}),
         "[[v]]\n\n[[v.items]]\nweapon = \"a\"\n\n[[v]]\n\n[[v.items]]\n\n[[v.items]]\nweapon = \"b\"\n"},
        {"absent optionals leave their keys out", written_root(Optionals{}), ""},
        {"present optionals are their values", written_root(Optionals{-4, Equipment{}}), "n = -4\n\n[e]\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text, c.expected);
    }
}

// Each bad value breaks a different rule: a lead byte without its continuation, an overlong
// encoding, a surrogate, and 0x110000, one above the last code point. The overlong text also holds
// a line feed, so the multi-line form is checked too.
TEST(TomlWrite, FailsOnTextsThatNoReaderTakesBack) {
    const std::string bad = "a\xC3";  // a sequence cut short
    EXPECT_EQ(write(Box<std::string>{bad}), std::unexpected(std::string(kWriteError)));
    EXPECT_EQ(write(Box<std::string>{"\xC0\xAF\n"}), std::unexpected(std::string(kWriteError)));
    EXPECT_EQ(write(Box<char32_t>{0xD800}), std::unexpected(std::string(kWriteError)));
    EXPECT_EQ(write(Box<char32_t>{0x110000}), std::unexpected(std::string(kWriteError)));
    // Keys are checked like values, first as a plain key and then as part of a table header.
    EXPECT_EQ(write(Box<TextMap<std::int32_t>>{{{bad, 1}}}), std::unexpected(std::string(kWriteError)));
    EXPECT_EQ(write(Box<TextMap<TextMap<std::int32_t>>>{{{bad, {}}}}),
              std::unexpected(std::string(kWriteError)));

    // Deep inside a document: nothing of it comes back.
    pack::BattleDef b;
    // The broken text sits in a drama action inside a when action inside an event, so the failure
    // has to travel up through several levels of lists and variants.
    variant::EventAction deep{variant::EventAction::When{{}, {}, {{variant::EventAction::Drama{bad}}}}};
    b.events = {{variant::Trigger{variant::Trigger::TurnStart{}}, true, std::nullopt, {}, {}, {deep}}};
    EXPECT_EQ(b.to_toml_string(), std::unexpected(std::string(kWriteError)));
}

// ---- random records ------------------------------------------------------------------------------------

// Records of every pack file with values drawn from a seed: texts that need escapes or the multi-line
// form, integers at the ends of their widths, optional values present or absent, lists and maps empty
// or not, every variant.
class Gen {
  public:
    // The engine's sequence for a given seed is fixed by the C++ standard. The class draws from it
    // with plain arithmetic and not with the standard distributions, whose results may differ
    // between libraries.
    explicit Gen(std::uint64_t seed) : rng_(seed) {}

    // Gives 0 to n - 1. An n of zero would divide by zero, so callers pass at least 1.
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(rng_() % n); }
    bool coin() { return below(2) == 0; }

    template <class I>
    I integer() {
        // Each limit has one chance in five, and for an unsigned type the minimum is one more way
        // to get 0. The last case keeps the low bits of a 64-bit draw, so it can give any value of
        // the type.
        switch (below(5)) {
            case 0:
                return std::numeric_limits<I>::min();
            case 1:
                return std::numeric_limits<I>::max();
            case 2:
                return 0;
            case 3:
                return static_cast<I>(below(10));
            default:
                return static_cast<I>(rng_());
        }
    }

    std::string text() {
        static const char* const pieces[] = {
            "",  "a",   "plain", "기병", "\"",     "\\",         "\n", "\t",  "\r\n",   " ",   "#",
            "=", "[x]", "a.b",   "\x7F", "\u0085", "\U0001F600", "'",  "'''", "\"\"\"", "\\n", "\\u0041"};
        std::string out;
        for (std::size_t n = below(4); n > 0; --n)
            out += pieces[below(std::size(pieces))];
        return out;
    }

    char32_t glyph() {
        static constexpr char32_t glyphs[] = {U'.', U'"', U'\\', U'\n', U'\t', U'산', char32_t{0x1F600},
                                              U' ', 0x85};
        return glyphs[below(std::size(glyphs))];
    }

    template <class E, std::size_t N>
    E choice() {
        // N has to match the number of enumerators, counted from 0. Too small an N leaves the last
        // ones untested, and too large a one gives values that name nothing, so a new enumerator
        // means changing the calls as well.
        return static_cast<E>(below(N));
    }

    template <class F>
    auto maybe(F make) -> std::optional<decltype(make())> {
        // Half of the optionals are absent. The result type comes from what make returns, so a
        // lambda decides which optional it is.
        if (coin()) return std::nullopt;
        return make();
    }

    template <class F>
    auto list(F make, std::size_t max = 3) {
        std::vector<decltype(make())> out;
        // Draws the length first, from 0 to max, so empty lists are common.
        for (std::size_t n = below(max + 1); n > 0; --n)
            out.push_back(make());
        return out;
    }

    template <class F>
    auto text_map(F make) {
        TextMap<decltype(make())> out;
        // The map may end up smaller than the count drawn, since text can give the same key twice
        // and the later value then replaces the earlier. The value is drawn before its key,
        // because C++ evaluates the right side of an assignment first.
        for (std::size_t n = below(4); n > 0; --n)
            out[text()] = make();
        return out;
    }

    map::Pos pos() { return {integer<std::int32_t>(), integer<std::int32_t>()}; }
    std::vector<std::string> texts() {
        return list([&] { return text(); });
    }
    std::optional<std::string> maybe_text() {
        return maybe([&] { return text(); });
    }

    pack::GameRules rules() {
        pack::GameRules g;
        g.level_cap = integer<std::uint32_t>();
        g.exp_per_level = integer<std::uint32_t>();
        g.gold_cap = integer<std::int64_t>();
        g.mp_cap = integer<std::int32_t>();
        g.morale_start = integer<std::int32_t>();
        g.morale_loss_pct = integer<std::int32_t>();
        g.confuse_morale = integer<std::int32_t>();
        // Braced initialisers are evaluated from left to right, so the draws happen in a fixed
        // order. Arguments in a function call would have no such order, and a seed could then give
        // different records under different compilers.
        const auto pair = [&] { return pack::ExpPair{integer<std::int32_t>(), integer<std::int32_t>()}; };
        g.exp_attack = list(pair);
        g.exp_kill = list(pair);
        g.exp_commander = integer<std::uint32_t>();
        g.exp_support = integer<std::uint32_t>();
        // Both levels can be empty. An outer entry with an empty inner map has to survive as a
        // header alone.
        g.affinity = text_map([&] { return text_map([&] { return integer<std::int32_t>(); }); });
        g.counter_divisor = integer<std::int32_t>();
        g.counter_damage_pct = integer<std::int32_t>();
        g.weather = {integer<std::int32_t>(), integer<std::int32_t>(), integer<std::int32_t>()};
        g.strategy_formulas = choice<pack::StrategyFormulas, 2>();
        return g;
    }

    pack::TerrainDef terrain() {
        pack::TerrainDef t;
        // Names and ids are drawn freely, so they can be empty, repeat within a list or refer to
        // nothing. The round trip tests the form of the records, not whether they make sense
        // together.
        t.id = text();
        t.name = text();
        t.glyph = glyph();
        t.defense = integer<std::int32_t>();
        t.heal_hp = integer<std::int32_t>();
        t.heal_morale = integer<std::int32_t>();
        t.elements = texts();
        t.boost = texts();
        t.cost = text_map([&] { return integer<std::uint8_t>(); });
        t.tile = maybe_text();
        return t;
    }

    variant::RangeSpec range() {
        // The two forms stay distinguishable on reading whatever is drawn, because one is a string
        // and the other an array.
        if (coin()) return {variant::RangeSpec::Shape{text()}};
        return {variant::RangeSpec::Offsets{list([&] {
            return variant::Offset{integer<std::int32_t>(), integer<std::int32_t>()};
        })}};
    }

    pack::ClassDef class_def() {
        pack::ClassDef c;
        c.id = text();
        c.name = text();
        c.hanja = text();
        c.family = text();
        c.tier = integer<std::uint8_t>();
        c.move = integer<std::uint8_t>();
        c.move_type = text();
        c.range = range();
        c.atk = integer<std::int32_t>();
        c.def = integer<std::int32_t>();
        c.hp = integer<std::int32_t>();
        c.hp_growth = integer<std::int32_t>();
        c.generic = {integer<std::int32_t>(), integer<std::int32_t>(), integer<std::int32_t>()};
        c.strategies = list([&] { return pack::Learn{integer<std::uint32_t>(), text()}; });
        // The optional holds a whole record here, so absence has to be kept apart from a promotion
        // whose texts are empty and whose number is 0.
        c.promote = maybe([&] { return pack::Promotion{text(), integer<std::uint32_t>(), text()}; });
        c.sprite = text();
        c.can_counter = coin();
        c.provokes_counter = coin();
        c.strategy_guard = coin();
        c.mp_aura = coin();
        c.support_exp = maybe([&] { return integer<std::uint32_t>(); });
        c.desc = text();
        return c;
    }

    variant::Effect effect() {
        using E = variant::Effect;
        // The bound has to equal the number of branches, with default taking the last number, 5
        // here. A case added without raising the bound would never be drawn. The same holds for
        // the other switches over variants below.
        switch (below(6)) {
            case 0:
                return {E::Damage{integer<std::int32_t>()}};
            case 1:
                return {E::Heal{integer<std::int32_t>()}};
            case 2:
                return {E::Morale{integer<std::int32_t>()}};
            case 3:
                return {E::Status{variant::StatusKind::Confused, integer<std::uint8_t>()}};
            case 4:
                return {E::Promote{}};
            default:
                return {E::ChangeClass{text()}};
        }
    }

    pack::StrategyDef strategy() {
        pack::StrategyDef s;
        s.id = text();
        s.name = text();
        s.hanja = text();
        s.kind = choice<pack::StrategyKind, 3>();
        s.mp = integer<std::int32_t>();
        s.range = range();
        s.area = choice<pack::Area, 3>();
        s.target = choice<pack::TargetSide, 2>();
        s.element = maybe_text();
        s.effects = list([&] { return effect(); });
        s.fx = text();
        s.desc = text();
        return s;
    }

    pack::ItemDef item() {
        pack::ItemDef i;
        i.id = text();
        i.name = text();
        i.hanja = text();
        i.kind = choice<pack::ItemKind, 4>();
        i.price = integer<std::uint32_t>();
        i.desc = text();
        i.families = texts();
        i.atk_pct = integer<std::int32_t>();
        i.def_pct = integer<std::int32_t>();
        i.move_bonus = integer<std::int32_t>();
        i.regen_hp = integer<std::int32_t>();
        i.regen_morale = integer<std::int32_t>();
        i.effects = list([&] { return effect(); });
        i.strategy = maybe_text();
        i.battle_use = coin();
        i.icon = text();
        return i;
    }

    // All three slots are absent in one of eight draws on average, which gives an empty table
    // whose presence has to be kept all the same.
    pack::Equipment equipment() { return {maybe_text(), maybe_text(), maybe_text()}; }

    pack::OfficerDef officer() {
        pack::OfficerDef o;
        o.id = text();
        o.name = text();
        o.hanja = text();
        o.courtesy = text();
        o.class_ = text();
        o.level = integer<std::uint32_t>();
        o.str = integer<std::int32_t>();
        o.int_ = integer<std::int32_t>();
        o.lead = integer<std::int32_t>();
        o.portrait = maybe_text();
        o.equip = equipment();
        o.lord = coin();
        o.fixed_class = coin();
        o.bio = text();
        return o;
    }

    variant::Node node() {
        using N = variant::Node;
        // The members are given by position, so these lists follow the declaration order of each
        // alternative. Many neighbours are texts, and a changed order can still compile.
        switch (below(5)) {
            case 0:
                return {N::Drama{text(), text(), text()}};
            case 1:
                return {N::Camp{text(), text(), texts(), maybe_text(), text()}};
            case 2:
                return {N::Battle{text(), text(), text(), maybe_text()}};
            case 3:
                return {N::Branch{text(), text(), choice<variant::Comparison, 6>(), integer<std::int64_t>(),
                                  text(), text()}};
            default:
                return {N::Ending{text(), maybe_text(), text()}};
        }
    }

    pack::CampaignDef campaign() {
        return {text(),
                text(),
                texts(),
                integer<std::int64_t>(),
                text_map([&] { return integer<std::uint32_t>(); }),
                list([&] { return node(); }, 6)};
    }

    variant::Condition condition() {
        using C = variant::Condition;
        switch (below(6)) {
            case 0:
                // An alternative without members still has to write enough for its kind to be
                // recognised on reading.
                return {C::DefeatAll{}};
            case 1:
                return {C::DefeatUnit{text()}};
            case 2:
                return {C::DefeatCommander{}};
            case 3:
                return {C::Reach{maybe_text(), pos(), integer<std::int32_t>(), maybe([&] { return pos(); })}};
            case 4:
                return {C::SurviveTurns{integer<std::uint32_t>()}};
            default:
                return {C::UnitRetreated{text()}};
        }
    }

    variant::Trigger trigger() {
        using T = variant::Trigger;
        switch (below(5)) {
            case 0:
                return {T::TurnStart{integer<std::uint32_t>(), choice<variant::Side, 3>()}};
            case 1:
                return {T::UnitDefeated{text()}};
            case 2:
                return {T::Reach{maybe_text(), pos(), integer<std::int32_t>(), maybe([&] { return pos(); })}};
            case 3:
                return {T::Adjacent{maybe_text(), text()}};
            default:
                return {T::HpBelow{text(), integer<std::int32_t>()}};
        }
    }

    std::vector<variant::FlagCond> tests() {
        // An empty list here is as likely as each other length, so conditions that are absent
        // altogether get tested too.
        return list([&] {
            return variant::FlagCond{text(), choice<variant::Comparison, 6>(), integer<std::int64_t>()};
        });
    }

    // `when` actions nest at most `depth` more levels.
    variant::EventAction action(int depth) {
        using A = variant::EventAction;
        // The when action is the default branch, number 14, so the smaller bound at depth 0 keeps
        // it out of reach and ends the recursion. From action(3) the children have depth 2, then
        // 1, then 0, so at most three when actions lie inside each other. New actions have to
        // raise both bounds and stay before the default branch.
        switch (below(depth > 0 ? 15 : 14)) {
            case 0:
                return {A::Drama{text()}};
            case 1:
                return {A::Spawn{text()}};
            case 2:
                return {A::SetAi{text(), choice<variant::AiMode, 8>(), maybe_text(),
                                 maybe([&] { return pos(); })}};
            case 3:
                return {A::Retreat{text()}};
            case 4:
                return {A::LevelUp{text(), integer<std::uint32_t>()}};
            case 5:
                return {A::GiveItem{text()}};
            case 6:
                return {A::GiveGold{integer<std::int64_t>()}};
            case 7:
                return {A::SetFlag{text(), integer<std::int64_t>()}};
            case 8:
                return {A::SetStage{integer<std::uint32_t>()}};
            case 9:
                return {A::SetTerrain{pos(), text(), maybe_text()}};
            case 10:
                return {A::SetObjective{text()}};
            case 11:
                return {A::Halve{choice<variant::Side, 3>(), choice<variant::HalveStat, 2>()}};
            case 12:
                return {A::Victory{}};
            case 13:
                return {A::Defeat{}};
            default:
                return {A::When{tests(), tests(), list([&] { return action(depth - 1); })}};
        }
    }

    pack::UnitSpawn unit() {
        // Positional again, with several runs of equal types. Swapping two of them would compile
        // and still pass, since the round trip compares a record only with its own copy.
        return {choice<variant::Side, 3>(),
                maybe_text(),
                maybe_text(),
                maybe_text(),
                maybe([&] { return integer<std::uint32_t>(); }),
                maybe([&] {
                    // The array type is spelled out because it decides the type of the optional
                    // that maybe returns.
                    return std::array<std::int32_t, 3>{integer<std::int32_t>(), integer<std::int32_t>(),
                                                       integer<std::int32_t>()};
                }),
                pos(),
                choice<variant::AiMode, 8>(),
                maybe_text(),
                maybe([&] { return pos(); }),
                coin(),
                maybe_text(),
                maybe_text(),
                maybe([&] { return equipment(); }),
                maybe_text()};
    }

    pack::BattleDef battle() {
        pack::BattleDef b;
        b.id = text();
        b.name = text();
        b.location = text();
        b.objective = text();
        b.bgm = maybe_text();
        b.bgm_enemy = maybe_text();
        b.turn_limit = integer<std::uint32_t>();
        b.map = {maybe_text(), text(), text_map([&] { return text(); }), maybe_text(), maybe_text()};
        b.deploy = {integer<std::uint32_t>(), texts(), texts(), list([&] { return pos(); })};
        b.units = list([&] { return unit(); });
        b.victory = list([&] { return condition(); });
        b.defeat = list([&] { return condition(); });
        b.bonus = maybe([&] { return pack::BonusDef{condition(), integer<std::uint32_t>(), text()}; });
        // Each event gets up to four actions that may nest three levels deep, and two separate
        // condition lists, so a battle holds the deepest structures drawn here.
        b.events = list([&] {
            return pack::EventDef{trigger(), coin(),  maybe([&] { return integer<std::uint32_t>(); }),
                                  tests(),   tests(), list([&] { return action(3); }, 4)};
        });
        b.treasures = list([&] { return pack::TreasureDef{pos(), maybe_text(), integer<std::int64_t>()}; });
        b.reward_gold = integer<std::int64_t>();
        b.intro = maybe_text();
        b.outro = maybe_text();
        return b;
    }

  private:
    // Every draw advances this one engine. A draw added or removed anywhere changes all later
    // values of a seed, so a failing seed only repeats with the same generator code.
    std::mt19937_64 rng_;
};

TEST(TomlWrite, RandomRecordsReadBackEqualAndWriteTheSameText) {
    using pack::testing::expect_round_trip;
    // The seeds are fixed, so each run tests the same sixty sets of records and a failure is no
    // matter of chance.
    for (std::uint64_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // One generator serves all the records of a seed in turn, so each record depends on those
        // drawn before it. A call put in the middle changes the ones after it, while a call at the
        // end leaves the earlier ones as they were.
        Gen g(seed);
        expect_round_trip(g.rules());
        // The list records are wrapped in their file types, with 0 to 3 entries each, so files
        // without any record are covered too.
        expect_round_trip(pack::TerrainFile{g.list([&] { return g.terrain(); })});
        expect_round_trip(pack::ClassesFile{g.list([&] { return g.class_def(); })});
        expect_round_trip(pack::StrategiesFile{g.list([&] { return g.strategy(); })});
        expect_round_trip(pack::ItemsFile{g.list([&] { return g.item(); })});
        expect_round_trip(pack::OfficersFile{g.list([&] { return g.officer(); })});
        expect_round_trip(g.campaign());
        expect_round_trip(g.battle());
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::read
