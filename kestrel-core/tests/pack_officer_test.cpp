/*
 * Checks officers files in both directions, from TOML text to structs and from structs back to
 * text. Reading cases are made by changing, adding or dropping lines of one small valid officer,
 * or by taking the first so many elements of an array form, and are compared with a struct changed
 * in the same way. Error cases use the same builders, so the expected lines and columns follow
 * from where those put the text. Writing cases compare the exact text, including which empty or
 * default values are still written.
 */
#include "kestrel/pack/officer.hpp"

#include <gtest/gtest.h>

#include <string>

#include "pack_file_cases.hpp"
#include "read_cases.hpp"

namespace kestrel::pack {
namespace {
namespace KESTREL_UNITY_ID {

using namespace kestrel::pack::testing;

// The keys an officer can't do without. base_officer holds the same values as a struct, so the two
// must be changed together or nearly every case built on them fails.
constexpr std::string_view kBase = R"(id = "liu"
name = "Liu"
class = "lord"
level = 1
str = 75
int = 60
lead = 80
)";

// One officer entry whose `changed` lines come first, on line 2 onward; the required keys fill lines 2-8.
std::string officer(std::string_view changed, std::initializer_list<std::string_view> drop = {}) {
    // A key in the changed text takes the place of its line in kBase: a document with level twice
    // would fail as a duplicate key, yet the level 0 case reads. The names in drop leave out
    // required lines to provoke missing fields.
    return entry_doc("[[officer]]", kBase, changed, drop);
}

// The struct twin of kBase, with everything else left at its default. The fields class_ and int_
// end in an underscore because the plain words are C++ keywords; the file's keys have none.
OfficerDef base_officer() {
    OfficerDef o;
    o.id = "liu";
    o.name = "Liu";
    o.class_ = "lord";
    o.level = 1;
    o.str = 75;
    o.int_ = 60;
    o.lead = 80;
    return o;
}

// The 14 fields in array form and one more; `officer = [[` puts the officer array at column 12.
constexpr std::string_view kArrayElements[] = {
    R"("liu")",
    R"("Liu")",
    R"("劉")",
    R"("Xuande")",
    R"("lord")",
    "1",
    "75",
    "60",
    "80",
    R"("liu_old")",
    R"(["twin_swords"])",
    "true",
    "true",
    R"("A lord of humble birth.")",
    R"("ignored")",
};

// Writes the first n elements, so n may be at most 15. Nine reach lead, the last required field,
// fourteen fill the record, and fifteen add one that must be ignored.
std::string officer_array(std::size_t n) {
    return array_form("officer", kArrayElements, n);
}

OfficersFile read(std::string_view toml) {
    return expect_file<OfficersFile>(toml);
}

// The first two officers write their equipment in different ways, as an inline table and as a
// section. In TOML, [officer.equip] belongs to the latest [[officer]] above it, so it has to
// follow that officer's own keys.
TEST(OfficersFile, ReadsARealisticFile) {
    auto file = read(R"(
[[officer]]
id = "liu"
name = "유비"
hanja = "劉備"
courtesy = "현덕"
class = "lord"
level = 1
str = 75
int = 60
lead = 80
lord = true
equip = { weapon = "twin_swords", accessory = "jade_charm" }
bio = "A lord of humble birth."

[[officer]]
id = "guan"
name = "관우"
class = "cavalry"
level = 5
str = 97
int = 75
lead = 95
portrait = "guan_young"
fixed_class = true

[officer.equip]
weapon = "crescent_blade"
armor = "iron_mail"
helmet = "ignored"

[[officer]]
id = "yellow_scarf"
name = "황건적"
class = "bandit"
level = 3
str = 40
int = 20
lead = 30
)");
    // The references below index the list, so a wrong size has to end the test at this point.
    ASSERT_EQ(file.officer.size(), 3u);

    const OfficerDef& liu = file.officer[0];
    EXPECT_EQ(liu.id, "liu");
    EXPECT_EQ(liu.name, "유비");
    EXPECT_EQ(liu.hanja, "劉備");
    EXPECT_EQ(liu.courtesy, "현덕");
    EXPECT_EQ(liu.class_, "lord");
    EXPECT_EQ(liu.level, 1u);
    EXPECT_EQ(liu.str, 75);
    EXPECT_EQ(liu.int_, 60);
    EXPECT_EQ(liu.lead, 80);
    // A portrait left out stays unset, unlike hanja and bio, which become empty texts when left
    // out, as the second officer shows.
    EXPECT_FALSE(liu.portrait);
    EXPECT_EQ(liu.equip, (Equipment{"twin_swords", std::nullopt, "jade_charm"}));
    EXPECT_TRUE(liu.lord);
    EXPECT_FALSE(liu.fixed_class);
    EXPECT_EQ(liu.bio, "A lord of humble birth.");

    const OfficerDef& guan = file.officer[1];
    EXPECT_EQ(guan.class_, "cavalry");
    EXPECT_EQ(guan.level, 5u);
    EXPECT_EQ(guan.portrait, "guan_young");
    // The unknown helmet key is skipped and the accessory slot stays unset.
    EXPECT_EQ(guan.equip, (Equipment{"crescent_blade", "iron_mail", std::nullopt}));
    EXPECT_FALSE(guan.lord);
    EXPECT_TRUE(guan.fixed_class);
    EXPECT_EQ(guan.hanja, "");
    EXPECT_EQ(guan.bio, "");

    // No equipment was written for this officer, and nothing may carry over from the section of
    // the one before.
    EXPECT_EQ(file.officer[2].equip, Equipment{});
}

// The officer list may be left out altogether, so an empty text, a lone comment and an explicit
// empty list all read to no officers.
TEST(OfficersFile, EmptyFilesDeclareNoOfficers) {
    EXPECT_TRUE(read("").officer.empty());
    EXPECT_TRUE(read("# none\n").officer.empty());
    EXPECT_TRUE(read("officer = []\n").officer.empty());
}

// Pairs single entries with the struct they must give. Each def call describes its expectation as
// a change to the base officer, so a case shows just the fields it is about.
TEST(OfficersFile, ValuesReadAsWritten) {
    auto def = changed_from(base_officer());
    OfficerDef full;
    full.id = "liu";
    full.name = "Liu";
    full.hanja = "劉";
    full.courtesy = "Xuande";
    full.class_ = "lord";
    full.level = 1;
    full.str = 75;
    full.int_ = 60;
    full.lead = 80;
    full.portrait = "liu_old";
    full.equip.weapon = "twin_swords";
    full.lord = true;
    full.fixed_class = true;
    full.bio = "A lord of humble birth.";
    // What nine elements give: the values up to lead are kept, and the five fields after it go
    // back to their defaults. Hanja and courtesy stay filled, since they come third and fourth.
    OfficerDef first9 = full;
    first9.portrait.reset();
    first9.equip = {};
    first9.lord = first9.fixed_class = false;
    first9.bio.clear();

    // Numbers are held to the range of their type and not to the rules of the game, so -5 and 150
    // are read as written. Equipment has no required slot and skips unknown keys, so an empty
    // array, an empty table and even a date-time, which reads as a table with one unknown key, all
    // give empty slots.
    const EntryCase<OfficerDef> cases[] = {
        {"only the required keys", officer(""), base_officer()},
        {"level 0", officer("level = 0"), def([](OfficerDef& o) { o.level = 0; })},
        {"stats beyond 100 and negative", officer("str = -5\nint = 150\nlead = 2147483647"),
         def([](OfficerDef& o) {
             o.str = -5;
             o.int_ = 150;
             // The largest value an i32 can hold; one more, 2147483648, is refused in the error
             // cases.
             o.lead = INT32_MAX;
         })},
        {"lord true", officer("lord = true"), def([](OfficerDef& o) { o.lord = true; })},
        {"unknown keys of officer and equipment skipped",
         officer("age = 28\nequip = { helmet = \"cap\", weapon = \"spear\" }"),
         def([](OfficerDef& o) { o.equip.weapon = "spear"; })},
        {"equipment an empty array", officer("equip = []"), def([](OfficerDef&) {})},
        {"equipment an array of one", officer("equip = [\"spear\"]"),
         def([](OfficerDef& o) { o.equip.weapon = "spear"; })},
        {"equipment an array of four keeps three",
         officer("equip = [\"spear\", \"mail\", \"charm\", \"extra\"]"), def([](OfficerDef& o) {
             o.equip = Equipment{"spear", "mail", "charm"};
         })},
        {"equipment an empty table", officer("equip = {}"), def([](OfficerDef&) {})},
        {"equipment a date-time reads with empty slots", officer("equip = 1979-05-27"),
         def([](OfficerDef&) {})},
        {"array form of nine", officer_array(9), first9},
        {"array form of fourteen", officer_array(14), full},
        {"array form of fifteen ignores the last", officer_array(15), full},
    };
    // The member pointer tells the helper which list of the file holds the entry to compare.
    expect_entries(cases, &OfficersFile::officer);
}

// Reading neither sorts nor merges entries. The id z comes twice, and level 9 shows that the third
// place holds the later one and not a copy of the first.
TEST(OfficersFile, KeepsFileOrderAndRepeats) {
    auto file = read(officer("id = \"z\"") + officer("id = \"a\"") + officer("id = \"z\"\nlevel = 9"));
    ASSERT_EQ(file.officer.size(), 3u);
    EXPECT_EQ(file.officer[0].id, "z");
    EXPECT_EQ(file.officer[1].id, "a");
    EXPECT_EQ(file.officer[2].id, "z");
    EXPECT_EQ(file.officer[2].level, 9u);
}

// For the array forms, the number in "invalid length" is the index of the first required field
// without an element, not the length given. Fields 0 and 1 are required, 2 and 3 are not, and 4 to
// 8 are again; so two elements and four elements both report 4, while eight elements report 8, the
// index of lead.
TEST(OfficersFile, Errors) {
    const FileErrorCase cases[] = {
        // the file
        {"officers instead of officer", "[[officers]]\n" + std::string(kBase),
         "TOML parse error at line 1, column 3", "unknown field `officers`, expected `officer`"},
        {"officer a single table", "[officer]\n" + std::string(kBase), "TOML parse error at line 1, column 1",
         "invalid type: map, expected a sequence"},
        {"officer element a number", "officer = [1.5]\n", "TOML parse error at line 1, column 12",
         "invalid type: floating point `1.5`, expected struct OfficerDef"},
        {"officer element a date-time", "officer = [1979-05-27]\n", "TOML parse error at line 1, column 12",
         "missing field `id`"},
        // required keys
        {"no class and no lead", officer("", {"class", "lead"}), "TOML parse error at line 1, column 1",
         "missing field `class`"},
        {"no id", officer("", {"id"}), "TOML parse error at line 1, column 1", "missing field `id`"},
        {"no int", officer("", {"int"}), "TOML parse error at line 1, column 1", "missing field `int`"},
        {"no lead", officer("", {"lead"}), "TOML parse error at line 1, column 1", "missing field `lead`"},
        // values
        {"level -1", officer("level = -1"), "TOML parse error at line 2, column 9",
         "invalid value: integer `-1`, expected u32"},
        {"level a string", officer("level = \"1\""), "TOML parse error at line 2, column 9",
         "invalid type: string \"1\", expected u32"},
        {"str beyond i32", officer("str = 2147483648"), "TOML parse error at line 2, column 7",
         "invalid value: integer `2147483648`, expected i32"},
        {"int below i32", officer("int = -2147483649"), "TOML parse error at line 2, column 7",
         "invalid value: integer `-2147483649`, expected i32"},
        {"lord the integer 1", officer("lord = 1"), "TOML parse error at line 2, column 8",
         "invalid type: integer `1`, expected a boolean"},
        {"name a number", officer("name = 1"), "TOML parse error at line 2, column 8",
         "invalid type: integer `1`, expected a string"},
        {"portrait a boolean", officer("portrait = false"), "TOML parse error at line 2, column 12",
         "invalid type: boolean `false`, expected a string"},
        {"equipment a string", officer("equip = \"spear\""), "TOML parse error at line 2, column 9",
         "invalid type: string \"spear\", expected struct Equipment"},
        {"equipment a number", officer("equip = 3"), "TOML parse error at line 2, column 9",
         "invalid type: integer `3`, expected struct Equipment"},
        {"equipment slot a number", officer("equip = { armor = 5 }"), "TOML parse error at line 2, column 19",
         "invalid type: integer `5`, expected a string"},
        {"equipment array with a number", officer("equip = [\"spear\", 5]"),
         "TOML parse error at line 2, column 19", "invalid type: integer `5`, expected a string"},
        {"equipment slot twice", officer("equip = { weapon = \"a\", weapon = \"b\" }"),
         "TOML parse error at line 2, column 25", "duplicate key"},
        {"key twice", officer("lord = true\nlord = false"), "TOML parse error at line 3, column 1",
         "duplicate key"},
        // array form: the number is the first required field without an element
        {"array form of two", officer_array(2), "TOML parse error at line 1, column 12",
         "invalid length 4, expected struct OfficerDef with 14 elements"},
        {"array form of four", officer_array(4), "TOML parse error at line 1, column 12",
         "invalid length 4, expected struct OfficerDef with 14 elements"},
        {"array form of eight", officer_array(8), "TOML parse error at line 1, column 12",
         "invalid length 8, expected struct OfficerDef with 14 elements"},
    };
    for (const auto& c : cases)
        expect_file_error<OfficersFile>(c);
}

// Holds values that a writer might be tempted to drop or alter: an empty hanja, a zero, a false
// flag, a negative number, the largest i32 and a name outside ASCII.
OfficerDef full_officer() {
    OfficerDef o;
    o.id = "brannoc";
    o.name = "브란녹";
    o.hanja = "";
    o.courtesy = "Old Oak";
    o.class_ = "lord";
    o.level = 99;
    o.str = -5;
    o.int_ = 0;
    o.lead = 2147483647;
    o.portrait = "brannoc_old";
    o.equip = {"twin_swords", "mail", "ring"};
    o.lord = true;
    o.fixed_class = false;
    o.bio = "A lord of the river marches.";
    return o;
}

// Equip comes before lord in the field order but is written last. A TOML header takes over the
// plain keys that follow it, so lord, fixed_class and bio would end up inside the equipment if the
// section came earlier.
TEST(OfficersFile, WritesOneEntryWithEveryKey) {
    EXPECT_EQ(expect_round_trip(OfficersFile{{full_officer()}}), R"([[officer]]
id = "brannoc"
name = "브란녹"
hanja = ""
courtesy = "Old Oak"
class = "lord"
level = 99
str = -5
int = 0
lead = 2147483647
portrait = "brannoc_old"
lord = true
fixed_class = false
bio = "A lord of the river marches."

[officer.equip]
weapon = "twin_swords"
armor = "mail"
accessory = "ring"
)");
}

// Fixes what is written for fields without a value. Empty texts and false flags get their lines,
// an unset portrait or slot gets none, and the equipment header appears even with no slot below
// it.
TEST(OfficersFile, WritingEdgeCases) {
    // Ends right after the equipment header, so a case can append its slot line and have it land
    // in that section.
    const std::string base_text =
        "[[officer]]\nid = \"liu\"\nname = \"Liu\"\nhanja = \"\"\ncourtesy = \"\"\nclass = \"lord\"\nlevel = "
        "1\n"
        "str = 75\nint = 60\nlead = 80\nlord = false\nfixed_class = false\nbio = \"\"\n\n[officer.equip]\n";
    auto def = changed_from(base_officer());
    // An empty list is written as "officer = []" rather than as an empty text, though both read
    // back to no officers.
    const WriteCase<OfficersFile> cases[] = {
        {"no officers", {}, "officer = []\n"},
        {"no portrait and no equipment: the equip header alone", {{base_officer()}}, base_text},
        {"a weapon only",
         {{def([](OfficerDef& o) { o.equip.weapon = "spear"; })}},
         base_text + "weapon = \"spear\"\n"},
        {"an accessory only",
         {{def([](OfficerDef& o) { o.equip.accessory = "ring"; })}},
         base_text + "accessory = \"ring\"\n"},
    };
    expect_written(cases);
}

// The order of the array form, as the file format gives it.
TEST(OfficersFile, FieldOrderOfTheArrayForm) {
    // The element list and the array cases above follow this order. Moving a required field would
    // also change the lengths 4 and 8 that the error cases expect.
    read::testing::expect_orders({
        {"OfficerDef",
         read::testing::record_keys<OfficerDef>(),
         {"id", "name", "hanja", "courtesy", "class", "level", "str", "int", "lead", "portrait", "equip",
          "lord", "fixed_class", "bio"}},
        {"Equipment", read::testing::record_keys<Equipment>(), {"weapon", "armor", "accessory"}},
    });
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::pack
