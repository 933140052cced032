/*
 * Checks the saved JSON of battle states, single battle events and replays: the exact text
 * written, the forms accepted on reading, and the exact message of each refusal. Most reading
 * tests write a sample value to a tree, change a copy of the tree, turn it back into text and hand
 * that to the reader, so a case states only what differs from a good save. Records can also be
 * read as arrays of their values, and those arrays are built here from the records' own key lists.
 * The samples nest: the unit goes into the full state, and the full state into the replay.
 * Expected messages quote their sizes, so a change to a sample's map, units or events must be
 * carried into the messages.
 */
#include "kestrel/save/battle.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json_tree.hpp"
#include "kestrel/json/record.hpp"
#include "read_cases.hpp"

namespace kestrel::save {
namespace {
namespace KESTREL_UNITY_ID {

using json::testing::dump_tree;
using json::testing::Tree;
using json::testing::tree_from;

using battle::BattleState;
using battle::Outcome;
using battle::Unit;

// Gives a unit with every optional field unset, which the written form shows as nulls. The numbers
// from level to morale all differ, so two exchanged fields would break a comparison, and the
// negative int_ checks that the sign survives. The WrittenForm test spells this unit out in full,
// so a value changed here must change there too.
Unit sample_unit(std::uint64_t id) {
    Unit u;
    u.id = id;
    u.side = variant::Side::Enemy;
    u.name = "Bandit";
    u.class_ = "infantry";
    u.level = 3;
    u.exp = 40;
    u.str = 55;
    u.int_ = -2;
    u.lead = 30;
    u.hp = 20;
    u.max_hp = 31;
    u.mp = 0;
    u.max_mp = 4;
    u.morale = 77;
    // The position has to lie on the 3x2 map of full_state, where columns run from 0 to 2 and rows
    // from 0 to 1, or the reader would refuse the whole state.
    u.pos = {2, 1};
    u.facing = battle::Dir::Left;
    u.acted = true;
    u.ai = variant::AiMode::Guard;
    u.state = variant::UnitState::Active;
    return u;
}

// Every field away from its default, and a generator state above 2^63.
BattleState full_state() {
    BattleState s;
    s.battle_id = "b1";
    // The values are width, height, terrain ids and tiles. The reader wants exactly width times
    // height tiles, here 3 * 2 = 6, and each tile must be an index into the two terrain ids, so 0
    // or 1.
    s.map = {3, 2, {"plain", "forest"}, {0, 1, 0, 0, 0, 1}};
    // The id must equal the unit's index in the units list, hence 0 for the lord and 1 for the
    // second unit below. The lord then fills in the optional fields that sample_unit leaves unset,
    // so that both the set and the null form of each are covered.
    Unit lord = sample_unit(0);
    lord.side = variant::Side::Player;
    lord.officer = "kim";
    lord.name = "Kim";
    lord.pos = {0, 0};
    lord.facing = battle::Dir::Down;
    lord.moved = true;
    lord.equip.weapon = "spear";
    // The constant is written as 255, as the WrittenForm test shows.
    lord.statuses = {{variant::StatusKind::Confused, battle::kStatusUntilCured}};
    lord.ai_target = "lee";
    lord.ai_pos = map::Pos{2, 1};
    lord.commander = true;
    lord.lord = true;
    lord.tag = "hero";
    lord.group = "g1";
    lord.portrait = "kim_face";
    lord.drop = "herb";
    s.units = {lord, sample_unit(1)};
    s.turn = 4;
    s.turn_limit = 30;
    s.phase = variant::Side::Enemy;
    s.weather = variant::Weather::Rain;
    s.rng.state = 0xFEDCBA9876543210u;
    s.fired = {true, false, true};
    s.treasures_taken = {false};
    s.outcome = Outcome{Outcome::Defeat{battle::DefeatReason::TurnLimit}};
    s.bonus_done = true;
    s.inventory = {{"herb", 3}};
    s.items_used = {{"bean", 1}};
    s.gold_found = -9;
    // The repeated item is deliberate test data: this is a list and not a set, so both entries
    // must come back.
    s.items_found = {"herb", "herb"};
    s.flags = {{"met", 1}};
    s.stage = 2;
    s.objective = "Hold out";
    // The keys differ in case to fix the written order: capitals sort before small letters, so B
    // comes before a.
    s.start_flags = {{"B", -1}, {"a", 2}};
    s.map_images = {{{1, 1}, "bridge"}};
    s.extended_rules = true;
    return s;
}

// The written tree of a state, to be changed and read back.
Tree tree_of(const BattleState& s) {
    return tree_from(s);
}

// The array form of a written record: its values in declaration order, the first `n`.
template <class T>
Tree array_of(const Tree& object, std::size_t n) {
    // Keys are looked up by name because the written object is sorted alphabetically, while the
    // array form follows the order given by record_keys. For a map the object starts with height,
    // but the array must start with width.
    Tree out = Tree::array();
    const auto keys = read::testing::record_keys<T>();
    // The bound-checked at makes an n larger than the record's field count throw instead of
    // reading past the list.
    for (std::size_t i = 0; i < n; ++i) {
        const auto it = object.find(std::string(keys.at(i)));
        // A key missing from the object becomes a null and is not skipped, since skipping would
        // move each later value one place forward. This matters for an unset objective, which the
        // writer leaves out: its place must still be filled for start_flags to land in its own.
        out.push_back(it == object.end() ? Tree() : *it);
    }
    return out;
}

// Reads the tree through its text, the same way a save is read. A successful read gives a fixed
// marker in place of a message, so a case that should have failed shows up as a mismatch with
// "(read)" instead of asking a good result for its error.
std::string error_of(const Tree& v) {
    auto r = battle_from_json(dump_tree(v));
    return r ? std::string("(read)") : r.error();
}

// A change to the written tree of a state and the error that reading the changed tree ends with.
struct TreeError {
    std::string name;
    // Edits the tree in place and may replace the root itself, as the cases that turn the whole
    // state into an array or a number do.
    std::function<void(Tree&)> change;
    // A view that owns nothing; the cases fill it with string literals, which outlive the table. A
    // message built at run time would need its own storage.
    std::string_view error;
};

void expect_errors(const Tree& tree, const std::vector<TreeError>& cases) {
    for (const TreeError& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case works on a fresh copy, so its change cannot reach the next case and the order
        // of the cases does not matter.
        Tree v = tree;
        c.change(v);
        EXPECT_EQ(error_of(v), c.error);
    }
}

// Four states cover the outcome as a defeat, unset and as a victory, plus a state with only
// default values. The won state also carries 18446744073709551615, the largest unsigned 64-bit
// number, which would be lost if the generator state passed through a signed or floating-point
// number.
TEST(BattleStateJson, RoundTripsEqual) {
    BattleState undecided = full_state();
    undecided.outcome.reset();
    undecided.objective.reset();
    BattleState won = full_state();
    won.outcome = Outcome{Outcome::Victory{}};
    won.rng.state = 18446744073709551615u;
    BattleState empty;
    for (const BattleState& s : {full_state(), undecided, won, empty}) {
        const std::string text = battle_to_json(s);
        SCOPED_TRACE(text);
        auto back = battle_from_json(text);
        // An assertion that ends the test is needed here because the next check dereferences the
        // result, which holds a state only after a successful read.
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(*back, s);
        // The array form of every field reads the same.
        const Tree tree = tree_of(s);
        // 22 is the full number of fields of the state, so no default is used. It has to grow when
        // a field is added, or the new field would be left out of this check.
        auto from_array = battle_from_json(dump_tree(array_of<BattleState>(tree, 22)));
        ASSERT_TRUE(from_array) << from_array.error();
        EXPECT_EQ(*from_array, s);
    }
}

TEST(BattleStateJson, WrittenForm) {
    const BattleState s = full_state();
    const Tree tree = tree_of(s);
    std::vector<std::string> keys;
    for (const auto& [k, v] : tree.items())
        keys.push_back(k);
    // These are the 22 keys in alphabetical order, not in the order of declaration. All of them
    // appear because full_state sets both the objective and the outcome.
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "battle_id",  "bonus_done",  "extended_rules",  "fired",      "flags",
                        "gold_found", "inventory",   "items_found",     "items_used", "map",
                        "map_images", "objective",   "outcome",         "phase",      "rng",
                        "stage",      "start_flags", "treasures_taken", "turn",       "turn_limit",
                        "units",      "weather"}));
    const std::string text = battle_to_json(s);
    // The same number as 0xFEDCBA9876543210 in full_state, written as a plain unsigned integer:
    // not quoted, not negative and not rounded.
    EXPECT_NE(text.find(R"("rng":{"state":18364758544493064720})"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("outcome":{"defeat":"turn_limit"})"), std::string::npos) << text;
    EXPECT_NE(
        text.find(R"("map":{"height":2,"terrain_ids":["plain","forest"],"tiles":[0,1,0,0,0,1],"width":3})"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find(R"("map_images":[{"image":"bridge","pos":[1,1]}])"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("start_flags":{"B":-1,"a":2})"), std::string::npos) << text;
    EXPECT_EQ(
        json::to_text(s.units[1]),
        R"({"acted":true,"ai":"guard","ai_pos":null,"ai_target":null,"class":"infantry","commander":false,)"
        R"("drop":null,"equip":{"accessory":null,"armor":null,"weapon":null},"exp":40,"facing":"left",)"
        R"("group":null,"hp":20,"id":1,"int":-2,"lead":30,"level":3,"lord":false,"max_hp":31,"max_mp":4,)"
        R"("morale":77,"moved":false,"mp":0,"name":"Bandit","officer":null,"portrait":null,"pos":[2,1],)"
        R"("side":"enemy","state":"active","statuses":[],"str":55,"tag":null})");
    EXPECT_EQ(json::to_text(s.units[0].statuses), R"([{"status":"confused","turns":255}])");

    // The two optional fields are written differently when unset: the objective's key disappears,
    // while the outcome stays as a null. That leaves 22 - 1 = 21 keys.
    BattleState plain = s;
    plain.objective.reset();
    plain.outcome.reset();
    const Tree t = tree_of(plain);
    EXPECT_EQ(t.size(), 21u);
    EXPECT_FALSE(t.contains("objective"));
    EXPECT_TRUE(t.at("outcome").is_null());
    plain.outcome = Outcome{Outcome::Victory{}};
    EXPECT_EQ(tree_of(plain).at("outcome"), "victory");
}

// The reading rules as they fall on this record: absent keys, the outcome forms, the array lengths.
TEST(BattleStateJson, ReadsAbsentKeysAndOutcomeForms) {
    // Both optionals start unset, so that removing the outcome key or setting the objective to
    // null should give exactly this base state again. With them set, those two cases would need an
    // expectation of their own.
    BattleState base = full_state();
    base.outcome.reset();
    base.objective.reset();
    const Tree tree = tree_of(base);

    // Each case changes a copy of the written tree and applies to a copy of the base state what
    // the reader should make of that change. An empty expect function means the change must make
    // no difference at all.
    struct Case {
        std::string name;
        std::function<void(Tree&)> change;
        std::function<void(BattleState&)> expect;
    };
    const std::vector<Case> cases = {
        {"defaults of older saves",
         [](Tree& v) {
             // These five keys may be absent and then take their defaults, which is what keeps
             // saves without them readable. Other fields have no such default: a missing
             // bonus_done is an error in the ReadingErrors test.
             for (const char* k : {"items_used", "stage", "start_flags", "map_images", "extended_rules"})
                 v.erase(k);
         },
         [](BattleState& s) {
             s.items_used.clear();
             s.stage = 0;
             s.start_flags.clear();
             s.map_images.clear();
             s.extended_rules = false;
         }},
        {"no outcome key", [](Tree& v) { v.erase("outcome"); }, [](BattleState&) {}},
        {"objective null", [](Tree& v) { v["objective"] = nullptr; }, [](BattleState&) {}},
        {"victory as an object",
         [](Tree& v) {
             v["outcome"] = Tree::object({{"victory", nullptr}});
         },
         [](BattleState& s) { s.outcome = Outcome{Outcome::Victory{}}; }},
        {"defeat reason as an object",
         [](Tree& v) {
             v["outcome"] = {{"defeat", {{"event", nullptr}}}};
         },
         [](BattleState& s) { s.outcome = Outcome{Outcome::Defeat{battle::DefeatReason::Event}}; }},
        {"keys of a later version",
         [](Tree& v) {
             // Unknown keys are ignored at the top level and inside nested records alike, so a
             // save with additional fields still reads.
             v["later"] = {1, 2};
             v["units"][0]["later"] = nullptr;
             v["map"]["later"] = "x";
         },
         [](BattleState&) {}},
        {"unit optionals left out",
         [](Tree& v) {
             // The first unit is used because full_state sets all seven of these on it; on the
             // second unit they are already null and the case would prove nothing. An absent key
             // must read the same as a null.
             for (const char* k : {"officer", "ai_target", "ai_pos", "tag", "group", "portrait", "drop"})
                 v["units"][0].erase(k);
         },
         [](BattleState& s) {
             Unit& u = s.units[0];
             u.officer = u.ai_target = u.tag = u.group = u.portrait = u.drop = std::nullopt;
             u.ai_pos.reset();
         }},
        {"array of 17", [&](Tree& v) { v = array_of<BattleState>(tree, 17); },
         [](BattleState& s) {
             // The array ends after 17 of the 22 values, and the fields beyond it take their
             // defaults. The objective is cut off as well, but needs no line here because the base
             // state has none.
             s.stage = 0;
             s.start_flags.clear();
             s.map_images.clear();
             s.extended_rules = false;
         }},
        {"units in array form", [](Tree& v) { v["units"][1] = array_of<Unit>(v["units"][1], 31); },
         [](BattleState&) {}},
        {"map and rng in array form",
         [](Tree& v) {
             // The right side builds its new array completely before the assignment replaces the
             // object it was read from, so converting an entry in place is sound.
             v["map"] = array_of<map::BattleMap>(v["map"], 4);
             v["rng"] = Tree::array({v["rng"]["state"]});
         },
         [](BattleState&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tree v = tree;
        c.change(v);
        auto got = battle_from_json(dump_tree(v));
        ASSERT_TRUE(got) << got.error();
        BattleState want = base;
        c.expect(want);
        EXPECT_EQ(*got, want);
    }
}

TEST(BattleStateJson, ReadingErrors) {
    const Tree tree = tree_of(full_state());
    // Messages are compared in full, so their wording is part of what is tested. Tiles are
    // unsigned 16-bit numbers, which makes -1 and 65536 the first values outside the range 0 to
    // 65535. Short arrays name the record and its size. An array of 16 stops at the seventeenth
    // value, which has no default. An array of 13 reports length 14, because the fourteenth value
    // falls back to its default and only the fifteenth is found missing.
    const std::vector<TreeError> cases = {
        {"bonus_done missing", [](Tree& v) { v.erase("bonus_done"); }, "missing field `bonus_done`"},
        {"unit name missing", [](Tree& v) { v["units"][0].erase("name"); }, "missing field `name`"},
        {"bare defeat", [](Tree& v) { v["outcome"] = "defeat"; },
         "invalid type: unit variant, expected newtype variant"},
        {"victory with a value",
         [](Tree& v) {
             v["outcome"] = {{"victory", 1}};
         },
         "invalid type: integer `1`, expected unit"},
        {"capital victory", [](Tree& v) { v["outcome"] = "Victory"; },
         "unknown variant `Victory`, expected `victory` or `defeat`"},
        {"outcome number", [](Tree& v) { v["outcome"] = 1; },
         "invalid type: integer `1`, expected string or map"},
        {"outcome of two keys",
         [](Tree& v) {
             // Each key with its value would be a valid outcome alone; what fails is having two of
             // them, since the single key is what selects the variant.
             v["outcome"] = {{"victory", nullptr}, {"defeat", "event"}};
         },
         "invalid value: map, expected map with a single key"},
        {"negative tile", [](Tree& v) { v["map"]["tiles"][0] = -1; },
         "invalid value: integer `-1`, expected u16"},
        {"tile above u16", [](Tree& v) { v["map"]["tiles"][0] = 65536; },
         "invalid value: integer `65536`, expected u16"},
        {"map as text", [](Tree& v) { v["map"] = "big"; },
         R"(invalid type: string "big", expected struct BattleMap)"},
        {"units as object", [](Tree& v) { v["units"] = Tree::object(); },
         "invalid type: map, expected a sequence"},
        {"rng of two elements",
         [](Tree& v) {
             v["rng"] = {1, 2};
         },
         "invalid length 2, expected fewer elements in array"},
        {"rng of none", [](Tree& v) { v["rng"] = Tree::array(); },
         "invalid length 0, expected struct Rng with 1 element"},
        {"array of 16", [&](Tree& v) { v = array_of<BattleState>(tree, 16); },
         "invalid length 16, expected struct BattleState with 22 elements"},
        {"array of 13", [&](Tree& v) { v = array_of<BattleState>(tree, 13); },
         "invalid length 14, expected struct BattleState with 22 elements"},
        {"array of 23",
         [&](Tree& v) {
             // Starts from a complete array so that the one extra element is the only fault. An
             // array that is too long is reported by its real length, 23, and not by the record's
             // name.
             v = array_of<BattleState>(tree, 22);
             v.push_back(0);
         },
         "invalid length 23, expected fewer elements in array"},
        {"unit array of 30", [](Tree& v) { v["units"][0] = array_of<Unit>(v["units"][0], 30); },
         "invalid length 30, expected struct Unit with 31 elements"},
        {"map array of 3", [](Tree& v) { v["map"] = array_of<map::BattleMap>(v["map"], 3); },
         "invalid length 3, expected struct BattleMap with 4 elements"},
        {"status array of 1", [](Tree& v) { v["units"][0]["statuses"][0] = {"confused"}; },
         "invalid length 1, expected struct ActiveStatus with 2 elements"},
        {"map image of 1",
         [](Tree& v) {
             // The outer braces are the record in array form and the inner pair is its first
             // value, the position [1, 1]. The image is therefore missing and the length is 1, not
             // 2.
             v["map_images"][0] = {{1, 1}};
         },
         "invalid length 1, expected struct MapImage with 2 elements"},
        {"facing in capitals", [](Tree& v) { v["units"][0]["facing"] = "Left"; },
         "unknown variant `Left`, expected one of `up`, `down`, `left`, `right`"},
        {"state as a number", [](Tree& v) { v = 3; },
         "invalid type: integer `3`, expected struct BattleState"},
    };
    expect_errors(tree, cases);
}

// A state that reads but does not hold together is refused before anyone plays it.
TEST(BattleStateJson, RefusesStatesThatDoNotFit) {
    const Tree tree = tree_of(full_state());
    // Every change here still reads as well-formed data of the right types; it is the check of the
    // values against each other that refuses it. The limits follow from the sample: six tiles with
    // indexes 0 to 5, two terrain ids and two units, so tile value 2 and unit id 2 are the first
    // that no longer fit.
    const std::vector<TreeError> cases = {
        {"short tiles", [](Tree& v) { v["map"]["tiles"].erase(5); },
         "invalid battle state: the 3x2 map holds 5 tiles"},
        {"long tiles", [](Tree& v) { v["map"]["tiles"].push_back(0); },
         "invalid battle state: the 3x2 map holds 7 tiles"},
        {"negative width",
         [](Tree& v) {
             // Both sides are negative on purpose: -3 * -2 is 6, which equals the number of tiles,
             // so a check of the product alone would let this map through.
             v["map"]["width"] = -3;
             v["map"]["height"] = -2;
         },
         "invalid battle state: the map is -3x-2"},
        {"tile past the terrain ids", [](Tree& v) { v["map"]["tiles"][4] = 2; },
         "invalid battle state: tile 4 names terrain 2 of 2"},
        {"no terrain ids", [](Tree& v) { v["map"]["terrain_ids"] = Tree::array(); },
         "invalid battle state: tile 0 names terrain 0 of 0"},
        {"unit id past the units", [](Tree& v) { v["units"][1]["id"] = 2; },
         "invalid battle state: unit 1 has id 2 of 2 units"},
        {"huge unit id", [](Tree& v) { v["units"][0]["id"] = 18446744073709551615u; },
         "invalid battle state: unit 0 has id 18446744073709551615 of 2 units"},
        {"unit ids swapped",
         [](Tree& v) {
             // Both ids are unique and within range, yet the state is refused, because a unit's id
             // has to be its index in the list. The message names unit 0, the first that breaks
             // this.
             v["units"][0]["id"] = 1;
             v["units"][1]["id"] = 0;
         },
         "invalid battle state: unit 0 has id 1"},
        {"unit off the map",
         [](Tree& v) {
             // Column 3 is the first outside a map of width 3, so this catches a comparison that
             // is off by one.
             v["units"][1]["pos"] = {3, 0};
         },
         "invalid battle state: unit 1 stands at (3, 0), outside the 3x2 map"},
        {"unit at a negative row",
         [](Tree& v) {
             v["units"][0]["pos"] = {0, -1};
         },
         "invalid battle state: unit 0 stands at (0, -1), outside the 3x2 map"},
        {"AI goal off the map",
         [](Tree& v) {
             // Row 2 is the first below a map of height 2. The AI goal is held to the same bounds
             // as the unit's own position, with a message of its own.
             v["units"][0]["ai_pos"] = {0, 2};
         },
         "invalid battle state: unit 0 heads for (0, 2), outside the 3x2 map"},
        {"map picture off the map",
         [](Tree& v) {
             v["map_images"][0]["pos"] = {-1, 0};
         },
         "invalid battle state: map picture 0 stands at (-1, 0), outside the 3x2 map"},
    };
    expect_errors(tree, cases);
    // An empty map without units holds together.
    EXPECT_TRUE(check_battle_state(BattleState{}));
}

// ---- battle events and the replay

using battle::BattleEvent;
using battle::BattleReplay;
using battle::DefeatReason;

// Reading a single event gives an error object whose message comes from text(), unlike the state
// and replay readers, whose error is already a string. As in error_of, a successful read returns a
// marker that matches no expected message.
std::string event_error(std::string_view text) {
    auto r = json::from_text<BattleEvent>(text);
    return r ? std::string("(read)") : r.error().text();
}

TEST(BattleEventJson, EveryKindWritesAndReadsBack) {
    using E = BattleEvent;
    // Every text is checked in both directions, so it must be exactly what the writer produces,
    // with sorted keys. An unset item or status is written as null, but an empty terrain list in
    // Drama is left out. The negative tile in Moved is accepted, as a single event has no map to
    // be checked against. The lowest gold value is written as a subtraction because
    // 9223372036854775808 does not fit a signed 64-bit literal.
    const std::vector<std::pair<BattleEvent, std::string_view>> cases = {
        {{E::PhaseStart{variant::Side::Ally, 4294967295u}},
         R"({"PhaseStart":{"side":"ally","turn":4294967295}})"},
        {{E::Moved{3, {{0, 0}, {1, 0}, {1, -1}}}}, R"({"Moved":{"path":[[0,0],[1,0],[1,-1]],"unit":3}})"},
        {{E::Strike{1, 2, -5, 7, true}},
         R"({"Strike":{"attacker":1,"counter":true,"damage":-5,"defender":2,"morale_loss":7}})"},
        {{E::StrategyUsed{
             0,
             "fire",
             {2, 3},
             {{1, true, 12, 0, -4, variant::StatusKind::Confused}, {2, false, 0, 0, 0, std::nullopt}}}},
         R"({"StrategyUsed":{"caster":0,"hits":[{"damage":12,"healed":0,"morale":-4,"status":"confused","success":true,"unit":1},)"
         R"({"damage":0,"healed":0,"morale":0,"status":null,"success":false,"unit":2}],"strategy":"fire","target":[2,3]}})"},
        {{E::ItemUsed{0, 1, "herb", 30, -2}},
         R"({"ItemUsed":{"healed":30,"item":"herb","morale":-2,"target":1,"user":0}})"},
        {{E::Regenerated{1, 5, 2, 3}}, R"({"Regenerated":{"hp":5,"morale":3,"mp":2,"unit":1}})"},
        {{E::Confused{18446744073709551615u}}, R"({"Confused":{"unit":18446744073709551615}})"},
        {{E::StatusExpired{1, variant::StatusKind::Confused}},
         R"({"StatusExpired":{"status":"confused","unit":1}})"},
        {{E::WeatherChanged{variant::Weather::Cloudy}}, R"({"WeatherChanged":{"weather":"cloudy"}})"},
        {{E::ExpGained{1, 40}}, R"({"ExpGained":{"amount":40,"unit":1}})"},
        {{E::LevelUp{1, 5, 3, 1}}, R"({"LevelUp":{"hp_gain":3,"level":5,"mp_gain":1,"unit":1}})"},
        {{E::Promoted{1, "infantry", "guard"}}, R"({"Promoted":{"from":"infantry","to":"guard","unit":1}})"},
        {{E::Learned{1, "heal"}}, R"({"Learned":{"strategy":"heal","unit":1}})"},
        {{E::Retreated{1}}, R"({"Retreated":{"unit":1}})"},
        {{E::Spawned{{}}}, R"({"Spawned":{"units":[]}})"},
        {{E::Spawned{{1, 0}}}, R"({"Spawned":{"units":[1,0]}})"},
        {{E::TreasureFound{0, std::nullopt, -9223372036854775807 - 1}},
         R"({"TreasureFound":{"gold":-9223372036854775808,"item":null,"unit":0}})"},
        {{E::TreasureFound{0, "gem", 5}}, R"({"TreasureFound":{"gold":5,"item":"gem","unit":0}})"},
        {{E::ItemDropped{1, "herb"}}, R"({"ItemDropped":{"item":"herb","unit":1}})"},
        {{E::Drama{"duel", {}}}, R"({"Drama":{"scene":"duel"}})"},
        {{E::Drama{"duel", {{"kim", "plain"}, {"Lee", "hill"}}}},
         R"({"Drama":{"scene":"duel","terrain":{"Lee":"hill","kim":"plain"}}})"},
        {{E::BonusAchieved{200}}, R"({"BonusAchieved":{"exp":200}})"},
        {{E::TerrainChanged{{4, 0}}}, R"({"TerrainChanged":{"pos":[4,0]}})"},
        {{E::ObjectiveChanged{"Hold \"the\" gate"}}, R"({"ObjectiveChanged":{"text":"Hold \"the\" gate"}})"},
        {{E::Victory{}}, R"("Victory")"},
        {{E::Defeat{DefeatReason::TurnLimit}}, R"({"Defeat":"turn_limit"})"},
    };
    // One flag for each alternative of the event variant, set by its index as the cases run. A
    // kind added to the variant without a case keeps its flag false, and the count after the loop
    // then fails the test.
    std::vector<bool> seen(std::variant_size_v<decltype(BattleEvent::value)>);
    for (const auto& [event, text] : cases) {
        SCOPED_TRACE(text);
        seen[event.value.index()] = true;
        EXPECT_EQ(json::to_text(event), text);
        auto back = json::from_text<BattleEvent>(text);
        ASSERT_TRUE(back) << back.error().text();
        EXPECT_EQ(*back, event);
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), false), 0) << "a kind without a case";
}

TEST(BattleEventJson, ReadingLeniency) {
    using E = BattleEvent;
    // These texts are accepted on reading but differ from what the writer produces, so they are
    // checked in one direction only: a variant without a value given as an object with null, an
    // absent optional, an unknown key such as turns, and keys in another order.
    const std::vector<std::pair<std::string_view, BattleEvent>> cases = {
        {R"({"Victory":null})", {E::Victory{}}},
        {R"({"Defeat":"event"})", {E::Defeat{DefeatReason::Event}}},
        {R"({"Defeat":{"event":null}})", {E::Defeat{DefeatReason::Event}}},
        {R"({"TreasureFound":{"unit":2,"gold":0}})", {E::TreasureFound{2, std::nullopt, 0}}},
        {R"({"Drama":{"scene":"s"}})", {E::Drama{"s", {}}}},
        {R"({"Confused":{"unit":1,"turns":3}})", {E::Confused{1}}},
        {R"({"Strike":{"damage":-5,"attacker":0,"defender":1,"morale_loss":0,"counter":false}})",
         {E::Strike{0, 1, -5, 0, false}}},
    };
    for (const auto& [text, want] : cases) {
        SCOPED_TRACE(text);
        auto got = json::from_text<BattleEvent>(text);
        ASSERT_TRUE(got) << got.error().text();
        EXPECT_EQ(*got, want);
    }
}

TEST(BattleEventJson, ReadingErrors) {
    // An event's body has to be an object, so Moved with an array is refused, although records
    // inside an event, such as a hit, may be arrays. Event names are matched with their capitals,
    // unlike a state's outcome: "Victory" is an event and "victory" is not. Coordinates are arrays
    // of exactly two numbers, and both one and three are refused.
    const std::vector<std::pair<std::string_view, std::string_view>> cases = {
        {R"({"Moved":[3,[[0,0]]]})", "invalid type: sequence, expected struct variant"},
        {R"("Moved")", "invalid type: unit variant, expected struct variant"},
        {R"("Confused")", "invalid type: unit variant, expected struct variant"},
        {R"({"Strike":{"attacker":0,"defender":1,"morale_loss":0}})", "missing field `damage`"},
        {R"({"Drama":{"terrain":{}}})", "missing field `scene`"},
        {R"({"TreasureFound":{"unit":0,"item":null}})", "missing field `gold`"},
        {R"({"Victory":1})", "invalid type: integer `1`, expected unit"},
        {R"("Defeat")", "invalid type: unit variant, expected newtype variant"},
        {R"({"Defeat":"lost"})",
         "unknown variant `lost`, expected one of `lord_retreated`, `army_retreated`, `turn_limit`, "
         "`condition`, "
         "`event`"},
        {R"({"Defeat":{"event":1}})", "invalid type: integer `1`, expected unit"},
        {R"({"Victory":null,"Defeat":"event"})", "invalid value: map, expected map with a single key"},
        {"{}", "invalid value: map, expected map with a single key"},
        {"null", "invalid type: null, expected string or map"},
        {R"(["Victory"])", "invalid type: sequence, expected string or map"},
        {R"("victory")",
         "unknown variant `victory`, expected one of `PhaseStart`, `Moved`, `Strike`, `StrategyUsed`, "
         "`ItemUsed`, "
         "`Regenerated`, `Confused`, `StatusExpired`, `WeatherChanged`, `ExpGained`, `LevelUp`, `Promoted`, "
         "`Learned`, `Retreated`, `Spawned`, `TreasureFound`, `ItemDropped`, `Drama`, `BonusAchieved`, "
         "`TerrainChanged`, `ObjectiveChanged`, `Victory`, `Defeat`"},
        {R"({"Moved":{"unit":0,"path":[[0,0,1]]}})", "invalid length 3, expected fewer elements in array"},
        {R"({"Moved":{"unit":0,"path":[[0]]}})", "invalid length 1, expected an array of length 2"},
        {R"({"Retreated":{"unit":-1}})", "invalid value: integer `-1`, expected u64"},
        {R"({"Retreated":{"unit":2.5}})", "invalid type: floating point `2.5`, expected u64"},
        {R"({"StrategyUsed":{"caster":0,"strategy":"f","target":[0,0],"hits":null}})",
         "invalid type: null, expected a sequence"},
        {R"({"StrategyUsed":{"caster":0,"strategy":"f","target":[0,0],"hits":[[1,true,0,0,0]]}})",
         "invalid length 5, expected struct StrategyHit with 6 elements"},
        {R"({"StrategyUsed":{"caster":0,"strategy":"f","target":[0,0],"hits":[{"unit":1,"damage":0}]}})",
         "missing field `success`"},
        {R"({"StatusExpired":{"unit":0,"status":"Confused"}})",
         "unknown variant `Confused`, expected `confused`"},
    };
    for (const auto& [text, error] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(event_error(text), error);
    }
    // A hit without a status, by leaving it out or as null.
    for (std::string_view hit :
         {R"({"unit":1,"success":true,"damage":3,"healed":0,"morale":0})",
          R"({"unit":1,"success":true,"damage":3,"healed":0,"morale":0,"status":null})",
          R"([1,true,3,0,0,null])"}) {
        // Leaving out the status works only in the object form. In the array form its place must
        // be filled with null, as an array of five values is refused in the cases above.
        SCOPED_TRACE(hit);
        auto got = json::from_text<battle::StrategyHit>(hit);
        ASSERT_TRUE(got) << got.error().text();
        EXPECT_EQ(*got, (battle::StrategyHit{1, true, 3, 0, 0, std::nullopt}));
    }
}

// The six events take the indexes 0 to 5, so an event appended by a test is number 6 in the error
// messages. All the units and tiles they name exist in the state before, which has units 0 and 1
// on a 3x2 map; otherwise the sample itself would not read back.
BattleReplay sample_replay() {
    using E = BattleEvent;
    BattleReplay r;
    r.before = full_state();
    r.events = {{E::PhaseStart{variant::Side::Player, 5}},
                {E::Moved{1, {{2, 1}, {1, 1}}}},
                {E::StrategyUsed{0, "fire", {1, 1}, {{1, true, 12, 0, -4, std::nullopt}}}},
                {E::Spawned{{0, 1}}},
                {E::TerrainChanged{{2, 0}}},
                {E::Defeat{DefeatReason::Condition}}};
    return r;
}

TEST(BattleReplayJson, RoundTripsAndReadsBothForms) {
    for (const BattleReplay& r : {sample_replay(), BattleReplay{full_state(), {}}}) {
        const std::string text = replay_to_json(r);
        SCOPED_TRACE(text);
        // With a start position of 0, rfind can match only at the very beginning, so this is a
        // test for the prefix and not a search through the text.
        EXPECT_EQ(text.rfind(R"({"before":{)", 0), 0u);
        auto back = replay_from_json(text);
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(*back, r);
    }
    EXPECT_NE(replay_to_json({BattleState{}, {}}).find(R"("events":[]})"), std::string::npos);

    const Tree tree = tree_from(sample_replay());
    Tree extra = tree;
    extra["later"] = {{"x", 1}};
    // The array form of a replay is the state before followed by the events. It is written out by
    // hand here, so the test does not depend on the key list for this order.
    const Tree array = Tree::array({tree["before"], tree["events"]});
    for (const Tree& v : {extra, array}) {
        auto got = replay_from_json(dump_tree(v));
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(*got, sample_replay());
    }
}

TEST(BattleReplayJson, ReadingErrors) {
    const Tree tree = tree_from(BattleReplay{full_state(), {}});
    const Tree before = tree["before"];
    // The state before is valid wherever it is present, so each message comes from the replay
    // around it or from its events. When both fields are missing, the state before is the one
    // reported. In the list with "Victory" and "Win" the first event reads and the second gives
    // the error.
    const std::vector<std::pair<Tree, std::string_view>> cases = {
        {Tree::object(), "missing field `before`"},
        {Tree::object({{"events", Tree::array()}}), "missing field `before`"},
        {Tree::object({{"before", before}}), "missing field `events`"},
        {Tree::object({{"before", before}, {"events", nullptr}}), "invalid type: null, expected a sequence"},
        {Tree::array({before}), "invalid length 1, expected struct BattleReplay with 2 elements"},
        {Tree::array({before, Tree::array(), 0}), "invalid length 3, expected fewer elements in array"},
        {Tree::object({{"before", before}, {"events", {"Victory", "Win"}}}),
         "unknown variant `Win`, expected one of `PhaseStart`, `Moved`, `Strike`, `StrategyUsed`, "
         "`ItemUsed`, "
         "`Regenerated`, `Confused`, `StatusExpired`, `WeatherChanged`, `ExpGained`, `LevelUp`, `Promoted`, "
         "`Learned`, `Retreated`, `Spawned`, `TreasureFound`, `ItemDropped`, `Drama`, `BonusAchieved`, "
         "`TerrainChanged`, `ObjectiveChanged`, `Victory`, `Defeat`"},
        {"replay", R"(invalid type: string "replay", expected struct BattleReplay)"},
    };
    for (const auto& [v, error] : cases) {
        SCOPED_TRACE(dump_tree(v));
        auto r = replay_from_json(dump_tree(v));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), error);
    }
}

// Events that name a unit or a tile the state before does not have are refused.
TEST(BattleReplayJson, RefusesEventsThatDoNotFit) {
    using E = BattleEvent;
    struct Case {
        BattleEvent event;
        std::string_view error;
    };
    // Each event has a single fault and is otherwise valid, so the message shows which reference
    // was checked. The bad one often sits in a later place, such as the defender of a strike, the
    // second spawned unit, the second hit or the second step of a path, which a check of only the
    // first reference would miss. An empty hit list still leaves the target tile to be checked.
    const std::vector<Case> cases = {
        {{E::Retreated{2}}, "invalid battle replay: event 6 names unit 2 of 2 units"},
        {{E::Strike{0, 9, 1, 1, false}}, "invalid battle replay: event 6 names unit 9 of 2 units"},
        {{E::ItemUsed{0, 2, "herb", 0, 0}}, "invalid battle replay: event 6 names unit 2 of 2 units"},
        {{E::Spawned{{1, 18446744073709551615u}}},
         "invalid battle replay: event 6 names unit 18446744073709551615 of 2 units"},
        {{E::StrategyUsed{
             0, "fire", {1, 1}, {{0, true, 0, 0, 0, std::nullopt}, {5, true, 0, 0, 0, std::nullopt}}}},
         "invalid battle replay: event 6 names unit 5 of 2 units"},
        {{E::StrategyUsed{0, "fire", {3, 1}, {}}},
         "invalid battle replay: event 6 names (3, 1), outside the 3x2 map"},
        {{E::Moved{0, {{0, 0}, {0, -1}}}},
         "invalid battle replay: event 6 names (0, -1), outside the 3x2 map"},
        {{E::TerrainChanged{{0, 2}}}, "invalid battle replay: event 6 names (0, 2), outside the 3x2 map"},
    };
    for (const Case& c : cases) {
        BattleReplay r = sample_replay();
        r.events.push_back(c.event);
        // Writing does not check that the events fit the state, so the bad replay can be produced
        // through the normal writer and is refused only when read.
        const std::string text = replay_to_json(r);
        // The trace starts at the events because the state before is long and the same for every
        // case.
        SCOPED_TRACE(text.substr(text.find("\"events\"")));
        auto got = replay_from_json(text);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), c.error);
    }
    // The state inside a replay goes through the same fit check as a saved state. With one of six
    // tiles removed the message is the one for a short map, but it starts with the replay's prefix
    // and not the state's.
    BattleReplay broken = sample_replay();
    broken.before.map.tiles.pop_back();
    auto got = replay_from_json(replay_to_json(broken));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "invalid battle replay: the 3x2 map holds 5 tiles");
}

// The array form's order is part of the save format.
TEST(BattleStateJson, FieldOrderOfTheArrayForms) {
    using read::testing::record_keys;
    // The orders are spelled out because the other tests could not notice a change: array_of takes
    // its order from record_keys, so its arrays would move along with reordered fields and still
    // read back equal. An existing save would not move: with width and height exchanged, an array
    // starting with 3, 2 would be read as a map two wide and three high.
    read::testing::expect_orders({
        {"BattleMap", record_keys<map::BattleMap>(), {"width", "height", "terrain_ids", "tiles"}},
        {"Rng", record_keys<battle::Rng>(), {"state"}},
        {"ActiveStatus", record_keys<battle::ActiveStatus>(), {"status", "turns"}},
        {"MapImage", record_keys<battle::MapImage>(), {"pos", "image"}},
        {"StrategyHit",
         record_keys<battle::StrategyHit>(),
         {"unit", "success", "damage", "healed", "morale", "status"}},
    });
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::save
