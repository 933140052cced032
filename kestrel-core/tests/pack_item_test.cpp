/*
 * Reads item files from TOML, compares entries, defaults and errors with exact expectations, and
 * checks the text written for them. `item` builds one entry in table form and `item_array` one in
 * array form, both with known line and column positions that the error cases depend on. Expected
 * records grow out of `base_item`, which has to agree with `kBase`. The tables of cases are run by
 * the shared helpers, and the written texts are also read back and written again.
 */
#include "kestrel/pack/item.hpp"

#include <gtest/gtest.h>

#include <string>

#include "pack_file_cases.hpp"
#include "read_cases.hpp"

namespace kestrel::pack {
namespace {
namespace KESTREL_UNITY_ID {

using namespace kestrel::pack::testing;
using variant::Effect;

constexpr std::string_view kBase = R"(id = "sword"
name = "Sword"
kind = "weapon"
)";

// One item entry whose `changed` lines come first, on line 2 onward.
std::string item(std::string_view changed, std::initializer_list<std::string_view> drop = {}) {
    // A changed key replaces its base line instead of repeating it, which TOML would reject: `kind
    // = "armor"` gives the header, that line, then `id` and `name`. The result ends in a newline,
    // so entries can be joined with `+`.
    return entry_doc("[[item]]", kBase, changed, drop);
}

// The record `kBase` reads as, with the other fields left at their defaults. Change the two
// together.
ItemDef base_item() {
    ItemDef i;
    i.id = "sword";
    i.name = "Sword";
    i.kind = ItemKind::Weapon;
    return i;
}

// The 16 fields in array form and one more; `item = [[` puts the item array at column 9.
constexpr std::string_view kArrayElements[] = {
    R"("elixir")",
    R"("Elixir")",
    R"("靈藥")",
    R"("consumable")",
    "500",
    R"("Restores troops.")",
    R"(["foot"])",
    "1",
    "2",
    "3",
    "4",
    "5",
    R"([{ type = "heal", power = 40 }])",
    R"("mend")",
    "true",
    R"("potion")",
    R"("ignored")",
};

// `n` must not exceed the 17 elements above, because `array_form` indexes without a check. For 4
// the text is `item = [["elixir", "Elixir", "靈藥", "consumable"]]`.
std::string item_array(std::size_t n) {
    return array_form("item", kArrayElements, n);
}

// A document that fails to read is reported as a test failure and gives an empty file, so callers
// check the size before they index.
ItemsFile read(std::string_view toml) {
    return expect_file<ItemsFile>(toml);
}

TEST(ItemsFile, ReadsARealisticFile) {
    auto file = read(R"(
[[item]]
id = "iron_sword"
name = "철검"
hanja = "鐵劍"
kind = "weapon"
price = 1200
desc = "A plain iron blade."
families = ["foot", "cavalry"]
atk_pct = 110

[[item]]
id = "horse_charm"
name = "마부적"
kind = "accessory"
price = 3000
move_bonus = 1
regen_hp = 5
regen_morale = 3
icon = "charm"

[[item]]
id = "bean_paste"
name = "콩떡"
kind = "consumable"
price = 101
battle_use = true
effects = [{ type = "heal", power = 30 }, { type = "morale", amount = 5 }]

[[item]]
id = "imperial_seal"
name = "옥새"
kind = "consumable"

[[item.effects]]
type = "promote"

[[item]]
id = "fire_book"
name = "화계서"
kind = "consumable"
strategy = "scorch"
battle_use = true
def_pct = 95
)");
    // Must be an ASSERT: the lines below index up to 4, and an empty list would be read out of
    // bounds.
    ASSERT_EQ(file.item.size(), 5u);

    const ItemDef& sword = file.item[0];
    EXPECT_EQ(sword.id, "iron_sword");
    EXPECT_EQ(sword.name, "철검");
    EXPECT_EQ(sword.hanja, "鐵劍");
    EXPECT_EQ(sword.kind, ItemKind::Weapon);
    EXPECT_EQ(sword.price, 1200u);
    EXPECT_EQ(sword.desc, "A plain iron blade.");
    EXPECT_EQ(sword.families, (std::vector<std::string>{"foot", "cavalry"}));
    EXPECT_EQ(sword.atk_pct, 110);
    // From here on the sword checks fields its entry leaves out: numbers are 0, lists and text
    // empty, flags false.
    EXPECT_EQ(sword.def_pct, 0);
    EXPECT_TRUE(sword.effects.empty());
    // `strategy` is optional, so an absent one differs from an empty string, whereas an absent
    // `icon` is simply empty.
    EXPECT_FALSE(sword.strategy);
    EXPECT_FALSE(sword.battle_use);
    EXPECT_EQ(sword.icon, "");

    const ItemDef& charm = file.item[1];
    EXPECT_EQ(charm.kind, ItemKind::Accessory);
    EXPECT_EQ(charm.move_bonus, 1);
    EXPECT_EQ(charm.regen_hp, 5);
    EXPECT_EQ(charm.regen_morale, 3);
    EXPECT_EQ(charm.icon, "charm");
    EXPECT_TRUE(charm.families.empty());

    const ItemDef& paste = file.item[2];
    EXPECT_EQ(paste.kind, ItemKind::Consumable);
    EXPECT_EQ(paste.price, 101u);
    EXPECT_TRUE(paste.battle_use);
    // Effects keep the order of the inline array, and the `type` tag picks the alternative whose
    // fields are then read.
    EXPECT_EQ(paste.effects, (std::vector<Effect>{Effect{Effect::Heal{30}}, Effect{Effect::Morale{5}}}));

    const ItemDef& seal = file.item[3];
    // A `[[item.effects]]` header attaches to the latest `[[item]]`, here the seal. The effect
    // consists of its tag alone.
    EXPECT_EQ(seal.effects, (std::vector<Effect>{Effect{Effect::Promote{}}}));
    EXPECT_EQ(seal.price, 0u);

    const ItemDef& book = file.item[4];
    EXPECT_EQ(book.strategy, "scorch");
    EXPECT_TRUE(book.battle_use);
    EXPECT_EQ(book.def_pct, 95);
}

// The `item` key may be absent altogether, so an empty text, a lone comment and an empty array all
// give an empty list.
TEST(ItemsFile, EmptyFilesDeclareNoItems) {
    EXPECT_TRUE(read("").item.empty());
    EXPECT_TRUE(read("# none\n").item.empty());
    EXPECT_TRUE(read("item = []\n").item.empty());
}

TEST(ItemsFile, ValuesReadAsWritten) {
    // `def` changes a fresh copy of the base on each call, so one case's change cannot reach
    // another.
    auto def = changed_from(base_item());
    // What the first four array elements give. Four are enough because `kind`, the last required
    // field, is fourth; the remaining fields take their defaults.
    ItemDef first4;
    first4.id = "elixir";
    first4.name = "Elixir";
    first4.hanja = "靈藥";
    first4.kind = ItemKind::Consumable;
    // All sixteen elements. The distinct numbers 1 to 5 show up any mix-up among the five
    // neighbouring integer fields.
    ItemDef full = first4;
    full.price = 500;
    full.desc = "Restores troops.";
    full.families = {"foot"};
    full.atk_pct = 1;
    full.def_pct = 2;
    full.move_bonus = 3;
    full.regen_hp = 4;
    full.regen_morale = 5;
    full.effects = {Effect{Effect::Heal{40}}};
    full.strategy = "mend";
    full.battle_use = true;
    full.icon = "potion";

    // Unknown keys inside an entry are skipped, unlike at the top of the file, where `items` is an
    // error. The price case sits exactly on the u32 limit, 4294967295; one more is among the
    // errors below.
    const EntryCase<ItemDef> cases[] = {
        {"only the required keys", item(""), base_item()},
        {"each kind", item("kind = \"armor\""), def([](ItemDef& i) { i.kind = ItemKind::Armor; })},
        {"kind as a one-key table", item("kind = { consumable = {} }"),
         def([](ItemDef& i) { i.kind = ItemKind::Consumable; })},
        {"largest price", item("price = 4294967295"), def([](ItemDef& i) { i.price = 4294967295u; })},
        {"negative bonuses",
         item("atk_pct = -10\ndef_pct = -20\nmove_bonus = -2\nregen_hp = -5\nregen_morale = -1"),
         def([](ItemDef& i) {
             i.atk_pct = -10;
             i.def_pct = -20;
             i.move_bonus = -2;
             i.regen_hp = -5;
             i.regen_morale = -1;
         })},
        {"battle_use true", item("battle_use = true"), def([](ItemDef& i) { i.battle_use = true; })},
        {"empty families", item("families = []"), def([](ItemDef&) {})},
        {"empty effects", item("effects = []"), def([](ItemDef&) {})},
        {"damage and status effects read without complaint",
         item("effects = [{ type = \"damage\", power = 5 }, { type = \"status\", status = \"confused\", "
              "turns = 3 }]"),
         def([](ItemDef& i) {
             i.effects = {Effect{Effect::Damage{5}},
                          Effect{Effect::Status{variant::StatusKind::Confused, 3}}};
         })},
        {"unknown key skipped", item("mp = 5\nweight = 1.5"), def([](ItemDef&) {})},
        {"array form of four", item_array(4), first4},
        {"array form of sixteen", item_array(16), full},
        {"array form of seventeen ignores the last", item_array(17), full},
    };
    expect_entries(cases, &ItemsFile::item);
}

TEST(ItemsFile, KeepsFileOrderAndRepeats) {
    // The three texts join into one document with three `[[item]]` headers. Reading neither sorts
    // nor merges by id, so both entries named z survive, and the price tells the second from the
    // first.
    auto file = read(item("id = \"z\"") + item("id = \"a\"") + item("id = \"z\"\nprice = 7"));
    ASSERT_EQ(file.item.size(), 3u);
    EXPECT_EQ(file.item[0].id, "z");
    EXPECT_EQ(file.item[1].id, "a");
    EXPECT_EQ(file.item[2].id, "z");
    EXPECT_EQ(file.item[2].price, 7u);
}

TEST(ItemsFile, Errors) {
    const FileErrorCase cases[] = {
        // the file
        {"items instead of item", "[[items]]\nid = \"sword\"\n", "TOML parse error at line 1, column 3",
         "unknown field `items`, expected `item`"},
        {"item a single table", "[item]\n" + std::string(kBase), "TOML parse error at line 1, column 1",
         "invalid type: map, expected a sequence"},
        {"item element a string", "item = [\"sword\"]\n", "TOML parse error at line 1, column 9",
         "invalid type: string \"sword\", expected struct ItemDef"},
        {"item element a date-time", "item = [1979-05-27 07:32:00]\n", "TOML parse error at line 1, column 9",
         "missing field `id`"},
        // required keys
        {"no name and no kind", item("", {"name", "kind"}), "TOML parse error at line 1, column 1",
         "missing field `name`"},
        {"no kind", item("", {"kind"}), "TOML parse error at line 1, column 1", "missing field `kind`"},
        // values
        {"kind capitalised", item("kind = \"Weapon\""), "TOML parse error at line 2, column 8",
         "unknown variant `Weapon`, expected one of `weapon`, `armor`, `accessory`, `consumable`"},
        {"kind a boolean", item("kind = true"), "TOML parse error at line 2, column 8",
         "wanted string or table"},
        {"price -1", item("price = -1"), "TOML parse error at line 2, column 9",
         "invalid value: integer `-1`, expected u32"},
        {"price beyond u32", item("price = 4294967296"), "TOML parse error at line 2, column 9",
         "invalid value: integer `4294967296`, expected u32"},
        {"price a float", item("price = 10.0"), "TOML parse error at line 2, column 9",
         "invalid type: floating point `10.0`, expected u32"},
        {"atk_pct beyond i32", item("atk_pct = 2147483648"), "TOML parse error at line 2, column 11",
         "invalid value: integer `2147483648`, expected i32"},
        {"regen_morale a string", item("regen_morale = \"5\""), "TOML parse error at line 2, column 16",
         "invalid type: string \"5\", expected i32"},
        {"battle_use 1", item("battle_use = 1"), "TOML parse error at line 2, column 14",
         "invalid type: integer `1`, expected a boolean"},
        {"battle_use the string true", item("battle_use = \"true\""), "TOML parse error at line 2, column 14",
         "invalid type: string \"true\", expected a boolean"},
        {"families a single string", item("families = \"foot\""), "TOML parse error at line 2, column 12",
         "invalid type: string \"foot\", expected a sequence"},
        {"families element a number", item("families = [\"foot\", 2]"),
         "TOML parse error at line 2, column 21", "invalid type: integer `2`, expected a string"},
        {"strategy a number", item("strategy = 1"), "TOML parse error at line 2, column 12",
         "invalid type: integer `1`, expected a string"},
        {"name a number", item("name = 1"), "TOML parse error at line 2, column 8",
         "invalid type: integer `1`, expected a string"},
        {"effects a string", item("effects = \"heal\""), "TOML parse error at line 2, column 11",
         "invalid type: string \"heal\", expected a sequence"},
        {"effect without tag", item("") + "[[item.effects]]\npower = 3\n",
         "TOML parse error at line 5, column 1", "missing field `type`"},
        {"effect change_class without to", item("effects = [{ type = \"change_class\" }]"),
         "TOML parse error at line 2, column 12", "missing field `to`"},
        // array form
        {"array form of two", item_array(2), "TOML parse error at line 1, column 9",
         "invalid length 3, expected struct ItemDef with 16 elements"},
        {"array form of three", item_array(3), "TOML parse error at line 1, column 9",
         "invalid length 3, expected struct ItemDef with 16 elements"},
        {"array form of one", item_array(1), "TOML parse error at line 1, column 9",
         "invalid length 1, expected struct ItemDef with 16 elements"},
        {"key twice", item("price = 1\nprice = 2"), "TOML parse error at line 3, column 1", "duplicate key"},
    };
    for (const auto& c : cases)
        expect_file_error<ItemsFile>(c);
}

// An entry with no field at its default, so that every key has to appear in the written text with
// a value that can be told from a blank.
ItemDef elixir() {
    ItemDef i;
    i.id = "elixir";
    i.name = "영약";
    i.hanja = "靈藥";
    i.kind = ItemKind::Consumable;
    i.price = 4294967295u;
    // Holds a line break, quotes and a closing backslash, the characters that make the writer
    // choose a multi-line string and escape inside it.
    i.desc = "Line one\nline \"two\"\\";
    i.families = {"foot", "horse"};
    i.atk_pct = -1;
    i.def_pct = 2;
    i.move_bonus = 3;
    i.regen_hp = 4;
    i.regen_morale = 5;
    // Two effects with different payloads, a number and a text, so that the order and both kinds
    // of value are checked.
    i.effects = {Effect{Effect::Heal{40}}, Effect{Effect::ChangeClass{"monk"}}};
    i.strategy = "mend";
    i.battle_use = true;
    i.icon = "potion";
    return i;
}

TEST(ItemsFile, WritesOneEntryWithEveryKey) {
    // The line break right after the opening `"""` is not part of the value, since TOML drops it;
    // the one after `Line one` is. `effects` is thirteenth in field order but comes last here:
    // written as `[[item.effects]]` tables, it would otherwise take `strategy`, `battle_use` and
    // `icon` as keys of its last effect.
    EXPECT_EQ(expect_round_trip(ItemsFile{{elixir()}}), R"([[item]]
id = "elixir"
name = "영약"
hanja = "靈藥"
kind = "consumable"
price = 4294967295
desc = """
Line one
line \"two\"\\"""
families = ["foot", "horse"]
atk_pct = -1
def_pct = 2
move_bonus = 3
regen_hp = 4
regen_morale = 5
strategy = "mend"
battle_use = true
icon = "potion"

[[item.effects]]
type = "heal"
power = 40

[[item.effects]]
type = "change_class"
to = "monk"
)");
}

TEST(ItemsFile, WritingEdgeCases) {
    // Blank values are written out, not left out, and only the absent `strategy` has no line, as
    // TOML has no null. An empty `effects` is a plain `[]` and so keeps its place before
    // `battle_use`, unlike the tables above. A file without items still writes its key.
    const WriteCase<ItemsFile> cases[] = {
        {"no items", {}, "item = []\n"},
        {"blank values",
         {{base_item()}},
         "[[item]]\nid = \"sword\"\nname = \"Sword\"\nhanja = \"\"\nkind = \"weapon\"\nprice = 0\ndesc = "
         "\"\"\n"
         "families = []\natk_pct = 0\ndef_pct = 0\nmove_bonus = 0\nregen_hp = 0\nregen_morale = 0\neffects = "
         "[]\n"
         "battle_use = false\nicon = \"\"\n"},
    };
    expect_written(cases);
}

// The order of the array form, as the file format gives it.
TEST(ItemsFile, FieldOrderOfTheArrayForm) {
    // A name before `::` is looked up among namespaces and types only, so this reaches the
    // namespace `read` despite the function of that name above. The order matters most for the
    // eighth to twelfth fields, all integers: swapping two of them would still read without error
    // but give the bonuses to the wrong fields.
    read::testing::expect_orders({
        {"ItemDef",
         read::testing::record_keys<ItemDef>(),
         {"id", "name", "hanja", "kind", "price", "desc", "families", "atk_pct", "def_pct", "move_bonus",
          "regen_hp", "regen_morale", "effects", "strategy", "battle_use", "icon"}},
    });
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::pack
