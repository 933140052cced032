/*
 * Checks how a file of [[class]] entries is read into ClassesFile and written back as TOML. The
 * tests share one minimal entry in two matching forms: kBase as text and base_class() as a record.
 * class_entry() varies the text, changed_from() varies the record, and class_array() builds the
 * positional form from kArrayElements. Reading cases compare records, error cases compare exact
 * positions and messages, and writing cases compare the full text. A change to the base entry
 * therefore has to be made in both forms, and its line count also feeds the positions in the error
 * cases.
 */
#include "kestrel/pack/class.hpp"

#include <gtest/gtest.h>

#include <string>

#include "pack_file_cases.hpp"
#include "read_cases.hpp"

namespace kestrel::pack {
namespace {
namespace KESTREL_UNITY_ID {

using namespace kestrel::pack::testing;
using variant::RangeSpec;

// These 13 keys are the ones a class cannot do without. Optional ones such as hanja, strategies,
// promote and support_exp are left out, so an unchanged entry also shows what their defaults are.
constexpr std::string_view kBase = R"(id = "infantry"
name = "Infantry"
family = "foot"
tier = 1
move = 4
move_type = "foot"
range = "adjacent4"
atk = 50
def = 40
hp = 100
hp_growth = 10
generic = [50, 40, 45]
sprite = "infantry"
)";

// One class entry whose `changed` lines come first, on line 2 onward; the required keys fill lines 2-14.
std::string class_entry(std::string_view changed, std::initializer_list<std::string_view> drop = {}) {
    return entry_doc("[[class]]", kBase, changed, drop);
}

// The class of kBase as a record.
ClassDef base_class() {
    // This must agree with kBase value by value, since the case with only the required keys
    // compares the two. Fields not set here keep the defaults of ClassDef, which is what the
    // reader has to produce for absent keys.
    ClassDef c;
    c.id = "infantry";
    c.name = "Infantry";
    c.family = "foot";
    c.tier = 1;
    c.move = 4;
    c.move_type = "foot";
    c.range = RangeSpec{RangeSpec::Shape{"adjacent4"}};
    c.atk = 50;
    c.def = 40;
    c.hp = 100;
    c.hp_growth = 10;
    c.generic = {50, 40, 45};
    c.sprite = "infantry";
    return c;
}

// The 22 fields of a class in array form, and one element more.
constexpr std::string_view kArrayElements[] = {
    R"("inf")",
    R"("Infantry")",
    R"("步兵")",
    R"("foot")",
    "1",
    "4",
    R"("foot")",
    R"("adjacent4")",
    "50",
    "40",
    "100",
    "10",
    "[50, 40, 45]",
    R"([[1, "rally"]])",
    R"(["guard", 10, "seal"])",
    R"("inf_sprite")",
    "true",
    "true",
    "false",
    "true",
    "12",
    R"("Foot soldiers.")",
    R"("ignored")",
};

// `class = [[...]]` holding the first `n` array-form elements; the class array starts at column 10.
std::string class_array(std::size_t n) {
    // A small n leaves the later fields without elements. Counting from 0, fields 0 and 1 are id
    // and name, 2 is the optional hanja and 3 is family. With n = 2 the reader can skip hanja but
    // not family, so the error says length 3, not 2. With n = 13 the next fields, strategies at 13
    // and promote at 14, are optional, and sprite at 15 is the first one missed. So 16 elements
    // are the fewest that can be read.
    return array_form("class", kArrayElements, n);
}

// This function shares its name with the namespace used in read::testing further down. That still
// compiles because lookup of a name before :: ignores functions.
ClassesFile read(std::string_view toml) {
    return expect_file<ClassesFile>(toml);
}

TEST(ClassesFile, ReadsARealisticFile) {
    // The two classes say similar things in different TOML notations. The lord uses
    // [[class.strategies]] and [class.promote] headers, which attach to the latest [[class]] above
    // them. The archer uses inline values and even mixes a table and an array within one
    // strategies list. Both notations must lead to the same kinds of record.
    auto file = read(R"(
[[class]]
id = "lord"
name = "군주"
hanja = "君主"
family = "cavalry"
tier = 1
move = 6
move_type = "horse"
range = "adjacent4"
atk = 90
def = 70
hp = 1200
hp_growth = 40
generic = [80, 70, 90]
sprite = "lord"
can_counter = true
provokes_counter = true
desc = "The army's leader."

[[class.strategies]]
level = 5
id = "rally"

[[class.strategies]]
level = 12
id = "inspire"

[class.promote]
to = "high_lord"
level = 20
item = "imperial_seal"

[[class]]
id = "archer"
name = "궁병"
family = "archer"
tier = 1
move = 4
move_type = "foot"
range = [[0, -2], [2, 0], [0, 2], [-2, 0]]
atk = 70
def = 40
hp = 800
hp_growth = -5
generic = [60, 50, 40]
strategies = [{ level = 1, id = "volley" }, [9, "rain_of_arrows"]]
promote = { to = "marksman", level = 15, item = "bow_manual" }
sprite = "archer"
strategy_guard = true
mp_aura = true
support_exp = 12
)");
    // ASSERT stops the test here when the count is wrong, because the indexing below would
    // otherwise run past the end of the vector.
    ASSERT_EQ(file.class_.size(), 2u);

    // The member is called class_ because class is a C++ keyword; the key in the file is plain
    // class.
    const ClassDef& lord = file.class_[0];
    EXPECT_EQ(lord.id, "lord");
    EXPECT_EQ(lord.name, "군주");
    EXPECT_EQ(lord.hanja, "君主");
    EXPECT_EQ(lord.family, "cavalry");
    EXPECT_EQ(lord.tier, 1);
    EXPECT_EQ(lord.move, 6);
    EXPECT_EQ(lord.move_type, "horse");
    // Text in range becomes a Shape holding that text, while a list of pairs becomes Offsets, as
    // the archer shows.
    EXPECT_EQ(lord.range, (RangeSpec{RangeSpec::Shape{"adjacent4"}}));
    EXPECT_EQ(lord.atk, 90);
    EXPECT_EQ(lord.def, 70);
    EXPECT_EQ(lord.hp, 1200);
    EXPECT_EQ(lord.hp_growth, 40);
    EXPECT_EQ(lord.generic, (std::array<std::int32_t, 3>{80, 70, 90}));
    EXPECT_EQ(lord.strategies, (std::vector<Learn>{{5, "rally"}, {12, "inspire"}}));
    EXPECT_EQ(lord.promote, (Promotion{"high_lord", 20, "imperial_seal"}));
    EXPECT_EQ(lord.sprite, "lord");
    EXPECT_TRUE(lord.can_counter);
    EXPECT_TRUE(lord.provokes_counter);
    EXPECT_FALSE(lord.strategy_guard);
    EXPECT_FALSE(lord.mp_aura);
    // support_exp is optional, so this checks that no value is present. A written 0 would count as
    // present and fail here.
    EXPECT_FALSE(lord.support_exp);
    EXPECT_EQ(lord.desc, "The army's leader.");

    const ClassDef& archer = file.class_[1];
    EXPECT_EQ(archer.id, "archer");
    EXPECT_EQ(archer.hanja, "");
    // The offsets keep their order and signs from the file.
    EXPECT_EQ(archer.range, (RangeSpec{RangeSpec::Offsets{{{0, -2}, {2, 0}, {0, 2}, {-2, 0}}}}));
    EXPECT_EQ(archer.hp_growth, -5);
    // The first entry was written as a table with level and id, the second as the array [9,
    // "rain_of_arrows"], where position alone says which is which.
    EXPECT_EQ(archer.strategies, (std::vector<Learn>{{1, "volley"}, {9, "rain_of_arrows"}}));
    EXPECT_EQ(archer.promote, (Promotion{"marksman", 15, "bow_manual"}));
    EXPECT_FALSE(archer.can_counter);
    EXPECT_FALSE(archer.provokes_counter);
    EXPECT_TRUE(archer.strategy_guard);
    EXPECT_TRUE(archer.mp_aura);
    // Comparing the optional with 12u checks presence and value together, so an absent value fails
    // too.
    EXPECT_EQ(archer.support_exp, 12u);
    EXPECT_EQ(archer.desc, "");
}

TEST(ClassesFile, EmptyFilesDeclareNoClasses) {
    // The class key itself may be missing, so an empty document, a lone comment and an explicit
    // empty list give the same result.
    EXPECT_TRUE(read("").class_.empty());
    EXPECT_TRUE(read("# classes come later\n").class_.empty());
    EXPECT_TRUE(read("class = []\n").class_.empty());
}

TEST(ClassesFile, ValuesReadAsWritten) {
    // def takes an edit, applies it to the base class and hands back the result, so an expected
    // record lists just what differs from kBase.
    auto def = changed_from(base_class());
    // strategy_guard is not set here because its array element is false, which is also the
    // default.
    ClassDef full;  // the 22 array-form elements
    full.id = "inf";
    full.name = "Infantry";
    full.hanja = "步兵";
    full.family = "foot";
    full.tier = 1;
    full.move = 4;
    full.move_type = "foot";
    full.range = RangeSpec{RangeSpec::Shape{"adjacent4"}};
    full.atk = 50;
    full.def = 40;
    full.hp = 100;
    full.hp_growth = 10;
    full.generic = {50, 40, 45};
    full.strategies = {{1, "rally"}};
    full.promote = Promotion{"guard", 10, "seal"};
    full.sprite = "inf_sprite";
    full.can_counter = true;
    full.provokes_counter = true;
    full.mp_aura = true;
    full.support_exp = 12;
    full.desc = "Foot soldiers.";
    // Element 16 is sprite, the last required field. Cutting the array there leaves the six fields
    // after it at their defaults, so those set in full are undone below; strategy_guard is already
    // false.
    ClassDef first16 = full;
    first16.can_counter = first16.provokes_counter = first16.mp_aura = false;
    first16.support_exp.reset();
    first16.desc.clear();

    // Besides plain values, the cases settle where the reader is lenient. A range text is taken as
    // it stands, even "nowhere", and support_exp = 0 counts as present rather than absent. Extra
    // array elements are dropped, both in nested arrays and in the class array itself.
    const EntryCase<ClassDef> cases[] = {
        {"only the required keys", class_entry(""), base_class()},
        {"tier 0 and 9", class_entry("tier = 0"), def([](ClassDef& c) { c.tier = 0; })},
        {"tier 9, move 255", class_entry("tier = 9\nmove = 255"), def([](ClassDef& c) {
             c.tier = 9;
             c.move = 255;
         })},
        {"negative troops", class_entry("hp = -1\nhp_growth = -2147483648"), def([](ClassDef& c) {
             // Troop numbers are signed and negative ones are accepted. The growth value is the
             // smallest i32, so one less would be out of range.
             c.hp = -1;
             c.hp_growth = INT32_MIN;
         })},
        {"generic of four ignores the fourth", class_entry("generic = [1, 2, 3, 4]"), def([](ClassDef& c) {
             // Three elements are read and the fourth is ignored. Too few is different: [1, 2] is
             // an error.
             c.generic = {1, 2, 3};
         })},
        {"any range text", class_entry("range = \"nowhere\""),
         def([](ClassDef& c) { c.range = RangeSpec{RangeSpec::Shape{"nowhere"}}; })},
        {"learned strategy as an array", class_entry("strategies = [[3, \"fire\"]]"), def([](ClassDef& c) {
             c.strategies = {{3, "fire"}};
         })},
        {"learned strategy and promotion arrays ignore extras",
         class_entry("strategies = [[3, \"fire\", 9]]\npromote = [\"guard\", 10, \"seal\", 1]"),
         def([](ClassDef& c) {
             // Position fills the fields, so [3, "fire", 9] gives level 3 and id "fire", and the 9
             // has no field to go to.
             c.strategies = {{3, "fire"}};
             c.promote = Promotion{"guard", 10, "seal"};
         })},
        {"unknown keys in class, learned strategy and promotion",
         class_entry("icon = { x = 1 }\nstrategies = [{ level = 2, id = \"a\", note = [] }]\n"
                     "promote = { to = \"b\", level = 3, item = \"c\", when = 1979-05-27 }"),
         def([](ClassDef& c) {
             // Unknown keys are skipped inside a class, a learned strategy and a promotion,
             // whatever type their values have. The root of the file is stricter and rejects any
             // key but class.
             c.strategies = {{2, "a"}};
             c.promote = Promotion{"b", 3, "c"};
         })},
        {"support_exp 0 is present", class_entry("support_exp = 0"),
         def([](ClassDef& c) { c.support_exp = 0; })},
        {"array form of 16", class_array(16), first16},
        {"array form of 22", class_array(22), full},
        {"array form of 23 ignores the last", class_array(23), full},
    };
    // The member pointer tells the helper which list of the file record holds the entries to
    // compare.
    expect_entries(cases, &ClassesFile::class_);
}

TEST(ClassesFile, KeepsFileOrderAndRepeats) {
    // Each piece begins with its own [[class]] header, so joining them makes one file with three
    // entries. Reading does not sort them or merge the two with id "b", so code that looks classes
    // up by id has to expect repeats.
    auto file = read(class_entry("id = \"b\"") + class_entry("id = \"a\"") +
                     class_entry("id = \"b\"\nname = \"B2\""));
    ASSERT_EQ(file.class_.size(), 3u);
    EXPECT_EQ(file.class_[0].id, "b");
    EXPECT_EQ(file.class_[1].id, "a");
    EXPECT_EQ(file.class_[2].id, "b");
    EXPECT_EQ(file.class_[2].name, "B2");
}

TEST(ClassesFile, Errors) {
    const FileErrorCase cases[] = {
        // the file
        {"classes instead of class", "[[classes]]\n" + std::string(kBase),
         "TOML parse error at line 1, column 3", "unknown field `classes`, expected `class`"},
        {"second root key", class_entry("") + "[meta]\n", "TOML parse error at line 15, column 2",
         "unknown field `meta`, expected `class`"},
        {"class an integer", "class = 5\n", "TOML parse error at line 1, column 9",
         "invalid type: integer `5`, expected a sequence"},
        {"class a single table", "[class]\n" + std::string(kBase), "TOML parse error at line 1, column 1",
         "invalid type: map, expected a sequence"},
        {"class element a string", "class = [\"infantry\"]\n", "TOML parse error at line 1, column 10",
         "invalid type: string \"infantry\", expected struct ClassDef"},
        {"class element a date-time", "class = [1979-05-27T07:32:00Z]\n",
         "TOML parse error at line 1, column 10", "missing field `id`"},
        // required keys
        {"no range", class_entry("", {"range"}), "TOML parse error at line 1, column 1",
         "missing field `range`"},
        {"no name and no sprite", class_entry("", {"name", "sprite"}), "TOML parse error at line 1, column 1",
         "missing field `name`"},
        {"no generic", class_entry("", {"generic"}), "TOML parse error at line 1, column 1",
         "missing field `generic`"},
        {"no sprite", class_entry("", {"sprite"}), "TOML parse error at line 1, column 1",
         "missing field `sprite`"},
        {"bad value wins over a missing key", class_entry("tier = 300", {"id"}),
         "TOML parse error at line 2, column 8", "invalid value: integer `300`, expected u8"},
        // values
        {"tier 256", class_entry("tier = 256"), "TOML parse error at line 2, column 8",
         "invalid value: integer `256`, expected u8"},
        {"move 256", class_entry("move = 256"), "TOML parse error at line 2, column 8",
         "invalid value: integer `256`, expected u8"},
        {"move -1", class_entry("move = -1"), "TOML parse error at line 2, column 8",
         "invalid value: integer `-1`, expected u8"},
        {"atk below i32", class_entry("atk = -2147483649"), "TOML parse error at line 2, column 7",
         "invalid value: integer `-2147483649`, expected i32"},
        {"def a float", class_entry("def = 40.0"), "TOML parse error at line 2, column 7",
         "invalid type: floating point `40.0`, expected i32"},
        {"name a number", class_entry("name = 1"), "TOML parse error at line 2, column 8",
         "invalid type: integer `1`, expected a string"},
        {"mp_aura the integer 1", class_entry("mp_aura = 1"), "TOML parse error at line 2, column 11",
         "invalid type: integer `1`, expected a boolean"},
        {"can_counter a string", class_entry("can_counter = \"true\""),
         "TOML parse error at line 2, column 15", "invalid type: string \"true\", expected a boolean"},
        {"support_exp -1", class_entry("support_exp = -1"), "TOML parse error at line 2, column 15",
         "invalid value: integer `-1`, expected u32"},
        {"generic of two", class_entry("generic = [1, 2]"), "TOML parse error at line 2, column 11",
         "invalid length 2, expected an array of length 3"},
        {"generic with a float", class_entry("generic = [1, 2.5, 3]"),
         "TOML parse error at line 2, column 15", "invalid type: floating point `2.5`, expected i32"},
        {"generic an integer", class_entry("generic = 5"), "TOML parse error at line 2, column 11",
         "invalid type: integer `5`, expected an array of length 3"},
        {"range a number", class_entry("range = 5"), "TOML parse error at line 2, column 9",
         "data did not match any variant of untagged enum RangeSpec"},
        {"range offset of three", class_entry("range = [[1, 2, 3]]"), "TOML parse error at line 2, column 9",
         "data did not match any variant of untagged enum RangeSpec"},
        {"range a table", class_entry("range = { shape = \"adjacent4\" }"),
         "TOML parse error at line 2, column 9", "data did not match any variant of untagged enum RangeSpec"},
        // learned strategies
        {"strategies a string", class_entry("strategies = \"fire\""), "TOML parse error at line 2, column 14",
         "invalid type: string \"fire\", expected a sequence"},
        {"learned strategy without level or id", class_entry("strategies = [{}]"),
         "TOML parse error at line 2, column 15", "missing field `level`"},
        {"learned strategy without id", class_entry("") + "[[class.strategies]]\nlevel = 3\n",
         "TOML parse error at line 15, column 1", "missing field `id`"},
        {"learned strategy array swapped", class_entry("strategies = [[\"fire\", 3]]"),
         "TOML parse error at line 2, column 16", "invalid type: string \"fire\", expected u32"},
        {"learned strategy array of one", class_entry("strategies = [[3]]"),
         "TOML parse error at line 2, column 15", "invalid length 1, expected struct Learn with 2 elements"},
        {"learned strategy an integer", class_entry("strategies = [3]"),
         "TOML parse error at line 2, column 15", "invalid type: integer `3`, expected struct Learn"},
        {"learned level negative", class_entry("strategies = [{ level = -1, id = \"a\" }]"),
         "TOML parse error at line 2, column 25", "invalid value: integer `-1`, expected u32"},
        // promotion
        {"promotion without item", class_entry("promote = { to = \"guard\", level = 10 }"),
         "TOML parse error at line 2, column 11", "missing field `item`"},
        {"promotion empty", class_entry("promote = {}"), "TOML parse error at line 2, column 11",
         "missing field `to`"},
        {"promotion sub-table without level",
         class_entry("") + "[class.promote]\nto = \"guard\"\nitem = \"seal\"\n",
         "TOML parse error at line 15, column 1", "missing field `level`"},
        {"promotion a date-time", class_entry("promote = 1979-05-27"),
         "TOML parse error at line 2, column 11", "missing field `to`"},
        {"promotion a string", class_entry("promote = \"guard\""), "TOML parse error at line 2, column 11",
         "invalid type: string \"guard\", expected struct Promotion"},
        {"promotion array of two", class_entry("promote = [\"guard\", 10]"),
         "TOML parse error at line 2, column 11",
         "invalid length 2, expected struct Promotion with 3 elements"},
        {"promotion array empty", class_entry("promote = []"), "TOML parse error at line 2, column 11",
         "invalid length 0, expected struct Promotion with 3 elements"},
        // array form: the number is the first required field without an element
        {"array form of 0", class_array(0), "TOML parse error at line 1, column 10",
         "invalid length 0, expected struct ClassDef with 22 elements"},
        {"array form of 2: family", class_array(2), "TOML parse error at line 1, column 10",
         "invalid length 3, expected struct ClassDef with 22 elements"},
        {"array form of 3: family", class_array(3), "TOML parse error at line 1, column 10",
         "invalid length 3, expected struct ClassDef with 22 elements"},
        {"array form of 5: move", class_array(5), "TOML parse error at line 1, column 10",
         "invalid length 5, expected struct ClassDef with 22 elements"},
        {"array form of 12: generic", class_array(12), "TOML parse error at line 1, column 10",
         "invalid length 12, expected struct ClassDef with 22 elements"},
        {"array form of 13: sprite", class_array(13), "TOML parse error at line 1, column 10",
         "invalid length 15, expected struct ClassDef with 22 elements"},
        {"array form of 14: sprite", class_array(14), "TOML parse error at line 1, column 10",
         "invalid length 15, expected struct ClassDef with 22 elements"},
        {"array form of 15: sprite", class_array(15), "TOML parse error at line 1, column 10",
         "invalid length 15, expected struct ClassDef with 22 elements"},
        {"key twice", class_entry("tier = 1\ntier = 2"), "TOML parse error at line 3, column 1",
         "duplicate key"},
    };
    for (const auto& c : cases)
        expect_file_error<ClassesFile>(c);
}

// Unlike the base class, this one fills the optional parts, so their keys must show up in the
// written text. tier is at the u8 maximum of 255, and support_exp is 0 to show that a present zero
// is written and not mistaken for an absent value.
ClassDef lancer() {
    ClassDef c = base_class();
    c.id = "lancer";
    c.name = "창병";
    c.hanja = "槍兵";
    c.tier = 255;
    c.range = RangeSpec{RangeSpec::Offsets{{{0, -1}, {1, 0}, {0, 2}, {-1, 0}}}};
    c.hp_growth = -3;
    c.strategies = {{1, "rally"}, {12, "charge"}};
    c.promote = Promotion{"knight", 20, "seal"};
    c.can_counter = true;
    c.mp_aura = true;
    c.support_exp = 0;
    c.desc = "Holds the line.";
    return c;
}

TEST(ClassesFile, WritesOneEntryWithEveryKey) {
    // strategies and promote stand before sprite in field order, but here they come last. As
    // tables they must follow the plain keys of the class: a desc line below [class.promote] would
    // be read as part of the promotion. The false booleans are written out as well.
    EXPECT_EQ(expect_round_trip(ClassesFile{{lancer()}}), R"([[class]]
id = "lancer"
name = "창병"
hanja = "槍兵"
family = "foot"
tier = 255
move = 4
move_type = "foot"
range = [[0, -1], [1, 0], [0, 2], [-1, 0]]
atk = 50
def = 40
hp = 100
hp_growth = -3
generic = [50, 40, 45]
sprite = "infantry"
can_counter = true
provokes_counter = false
strategy_guard = false
mp_aura = true
support_exp = 0
desc = "Holds the line."

[[class.strategies]]
level = 1
id = "rally"

[[class.strategies]]
level = 12
id = "charge"

[class.promote]
to = "knight"
level = 20
item = "seal"
)");
}

TEST(ClassesFile, WritingEdgeCases) {
    // The base class: no strategies, no promotion, no support_exp, an empty hanja, a range shape.
    const std::string base_text = R"([[class]]
id = "infantry"
name = "Infantry"
hanja = ""
family = "foot"
tier = 1
move = 4
move_type = "foot"
range = "adjacent4"
atk = 50
def = 40
hp = 100
hp_growth = 10
generic = [50, 40, 45]
strategies = []
sprite = "infantry"
can_counter = false
provokes_counter = false
strategy_guard = false
mp_aura = false
desc = ""
)";
    auto def = changed_from(base_class());
    // The offsets case edits a copy of base_text. Its 11 replaced characters are the nine of
    // adjacent4 plus two quotes, so the count must change if the shape name does. In the last case
    // the lancer's tables must be finished before the next [[class]] header, since a later
    // [class.promote] would attach to the second class.
    const WriteCase<ClassesFile> cases[] = {
        {"no classes", {}, "class = []\n"},
        {"blank optional parts", {{base_class()}}, base_text},
        {"an empty offsets range",
         {{def([](ClassDef& c) { c.range = RangeSpec{RangeSpec::Offsets{}}; })}},
         std::string(base_text).replace(base_text.find("\"adjacent4\""), 11, "[]")},
        {"a promotion only",
         {{def([](ClassDef& c) {
             // Presence decides whether the table is written, not its content, so a promotion made
             // of blank values still gets its header and three keys.
             c.promote = Promotion{"", 0, ""};
         })}},
         base_text + "\n[class.promote]\nto = \"\"\nlevel = 0\nitem = \"\"\n"},
        {"each class followed by its own tables",
         {{lancer(), base_class()}},
         expect_round_trip(ClassesFile{{lancer()}}) + "\n" + base_text},
    };
    expect_written(cases);
}

// The order of the array form, as the file format gives it.
TEST(ClassesFile, FieldOrderOfTheArrayForm) {
    // Reordering these members would silently give existing arrays another meaning, and would
    // shift the lengths named in the array-form errors. Learn and Promotion are listed too because
    // their arrays are read by position in the same way.
    read::testing::expect_orders({
        {"ClassDef",
         read::testing::record_keys<ClassDef>(),
         {"id",
          "name",
          "hanja",
          "family",
          "tier",
          "move",
          "move_type",
          "range",
          "atk",
          "def",
          "hp",
          "hp_growth",
          "generic",
          "strategies",
          "promote",
          "sprite",
          "can_counter",
          "provokes_counter",
          "strategy_guard",
          "mp_aura",
          "support_exp",
          "desc"}},
        {"Learn", read::testing::record_keys<Learn>(), {"level", "id"}},
        {"Promotion", read::testing::record_keys<Promotion>(), {"to", "level", "item"}},
    });
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::pack
