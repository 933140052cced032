/*
 * Checks the conversion of an original battle, given as slots, rosters and records, into a battle
 * definition that borrows from a base battle. base_of parses the base from TOML, small builders
 * fill the original, and convert runs both through convert_original_battle with the fixed
 * person_tables. Most tests compare the complete list of notes as well as the battle, so the
 * wording and order of the notes are part of what is pinned. Tests in between call the condition,
 * event, trigger and objective helpers directly.
 */
#include "kestrel/import/scenario/battle_conversion.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/scene_assembler.hpp"

namespace kestrel::import::scenario {
namespace {
namespace KESTREL_UNITY_ID {

using kestrel::pack::BattleDef;
using kestrel::pack::EventDef;
using kestrel::pack::UnitSpawn;
using testing::op;
using variant::AiMode;
using variant::Condition;
using variant::EventAction;
using variant::Side;
using variant::Trigger;
using Notes = std::vector<std::string>;

// The record kinds that the tests pass to record(). Kind 3 appears below as a bare number because
// it serves as a kind the conversion does not handle.
constexpr std::uint8_t kRun = 0, kAtCell = 6, kBattleWon = 7, kBattleLost = 8, kTurn = 9, kInArea = 11,
                       kDefeated = 12;

// The head every base battle shares; `top` adds keys before the tables, `tables` the units and events.
BattleDef base_of(std::string_view top = "victory = [{ type = \"defeat_all\" }]",
                  std::string_view tables = "") {
    // In TOML a key written after a table header belongs to that table, so `top` has to go in
    // before `[map]`, and the unit and event tables come last.
    std::string text = "id = \"b1\"\nname = \"Battle\"\nobjective = \"Win\"\nturn_limit = 30\n";
    text += top;
    text += "\n";
    // The empty list is written only when `tables` brings no units, because TOML does not let
    // `units = []` be extended by `[[units]]`.
    if (std::string_view(tables).find("[[units]]") == std::string_view::npos) text += "units = []\n";
    text +=
        "[map]\nrows = \"..\\n..\"\nlegend = { \".\" = \"plain\" }\n[deploy]\nmax = 8\nslots = [[0, 0]]\n";
    text += tables;
    // A mistake in a test's TOML throws with the full text attached; an ASSERT could not be used
    // in a function that returns a value.
    auto battle = BattleDef::from_toml_str("battles/b1.toml", text);
    if (!battle) throw std::runtime_error(battle.error().message + "\n" + text);
    return *battle;
}

// The gaps in these tables matter as much as the entries. Person 9 has a name and stats but no
// officer, person 20 is a villager, persons 2 and 5 are officers without a name, and 30, 31, 77
// and 99 appear nowhere, so they exercise the fallbacks. Adding an entry can change what several
// tests expect.
pack::ClassLookup person_tables() {
    pack::ClassLookup t;
    t.officers = {{1, "hero"}, {2, "friend"}, {3, "rival"}, {4, "boss"}, {5, "scout"}};
    t.names = {{1, "Hero"}, {3, "Rival"}, {4, "Boss"}, {9, "Bandit"}, {20, "Farmer"}};
    t.stats = {{9, {50, 40, 30}}};
    t.classes = {{10, "infantry"}, {11, "archer"}};
    t.items = {{5, "sword"}};
    t.joiners = {"hero", "friend"};
    t.civilians = {{20, {"villager", 3}}};
    return t;
}

// For a player slot the third extra byte keeps the unit off the map at the start; in enemy() below
// it is the second. No class or level is set here.
RosterSlot player(std::uint16_t person, std::uint8_t x, std::uint8_t y, bool kept_off = false) {
    RosterSlot s;
    s.person = person;
    s.byte2 = x;
    s.byte3 = y;
    s.extra = {0, 0, static_cast<std::uint8_t>(kept_off ? 1 : 0)};
    return s;
}

// `cls` is the class number, and the 7 in opt_c comes out as the unit's level in the expected
// results. `word` depends on `mode`: it is a person number for modes 3 and 5 and a packed cell for
// modes 4 and 6. Without a mode the unit turns out defensive.
RosterSlot enemy(std::uint16_t person, std::optional<std::uint8_t> cls, std::uint8_t x, std::uint8_t y,
                 std::optional<std::uint8_t> mode = {}, std::optional<std::uint16_t> word = {},
                 bool kept_off = false) {
    RosterSlot s;
    s.person = person;
    s.byte2 = x;
    s.byte3 = y;
    s.opt_b = cls;
    s.opt_c = 7;
    s.opt_d = mode;
    s.word = word;
    s.extra = {0, static_cast<std::uint8_t>(kept_off ? 1 : 0)};
    return s;
}

// What value_a means depends on the kind: the turn for kTurn, the person for kDefeated, the cell
// and person for kAtCell. In the tests below group 1 or 2 is the setup and the stages begin at
// group 3. flag0 inverts the trigger, and the tests that expect no added victory set flag1 on the
// first record of the phase.
SceneRecord record(std::uint8_t kind, std::uint8_t group, std::vector<ScenarioCommand> script,
                   std::uint32_t value_a = 0, std::uint16_t value_b = 0, bool flag0 = false,
                   bool flag1 = false) {
    SceneRecord r;
    r.kind = kind;
    r.kind_name = record_kind_name(kind);
    r.group = group;
    r.commands = CommandList(std::move(script));
    r.value_a = value_a;
    r.value_b = value_b;
    r.flag0 = flag0;
    r.flag1 = flag1;
    return r;
}

// A record of the lord reaching cell (x, y), or the area from it to (x2, y2), that the battle names as
// its objective.
SceneRecord objective(std::uint8_t x, std::uint8_t y, std::uint8_t group,
                      std::optional<std::pair<std::uint8_t, std::uint8_t>> to = {}) {
    // Cell (12, 5) becomes 0x0C050000: x in the top byte, y in the next, and the person in the low
    // half, where 0 is the lord. The far corner is packed alike into value_b, so (9, 10) is
    // 0x090A. The `data` command with 4 is needed for the record to count as an objective.
    return record(to ? kInArea : kAtCell, group, {op("data", {4, 0})},
                  static_cast<std::uint32_t>(x) << 24 | static_cast<std::uint32_t>(y) << 16,
                  to ? static_cast<std::uint16_t>(to->first << 8 | to->second) : std::uint16_t{0});
}

// The second header byte is the turn limit. With a single player slot against the base's deploy
// max of 8, each conversion that starts from this battle unchanged notes that the max was lowered
// to 1.
OriginalBattle one_slot_battle(std::uint8_t turn_limit = 20) {
    OriginalBattle o;
    o.player_slots = {player(0, 1, 1)};
    o.header_bytes = {0, turn_limit, 0, 0, 0};
    return o;
}

// By default the battle is re-staged as "b1", the id that base_of gives. Tests of a chapter battle
// pass an empty id instead, and the second member lists the campaign flags that are set.
std::expected<ConvertedBattle, std::string> convert(const BattleDef& base, const OriginalBattle& original,
                                                    const RestagedBattle& restaged = {"b1", {}, {}}) {
    return convert_original_battle(base, original, person_tables(), restaged, "orig_map", nullptr, {});
}

UnitSpawn unit(Side side, std::optional<std::string> officer, map::Pos pos) {
    UnitSpawn u;
    u.side = side;
    u.officer = std::move(officer);
    u.pos = pos;
    return u;
}

// The original's turn limit, or, where its header gives none (0), the base battle's with a note: a limit
// of 0 would end the battle before it starts.
TEST(ConvertOriginalBattle, TakesTheMapAndTurnLimitOfTheOriginal) {
    const std::string lowered = "deploy max 8 lowered to the original's 1 slots";
    struct Case {
        const char* name;
        std::uint32_t base_limit;
        std::uint8_t original;
        std::uint32_t limit;
        Notes notes;
    };
    // The original's limit goes first, then the base's, then 255: 45 beats 30, 0 falls back to 30,
    // and 0 in both gives 255. The two fallbacks leave a note, which comes before the deploy note.
    const Case cases[] = {
        {"the original's", 30, 45, 45, {lowered}},
        {"none: the base's",
         30,
         0,
         30,
         {"the original's battle header gives no turn limit; the base battle's 30 kept", lowered}},
        {"none in either",
         0,
         0,
         255,
         {"the original's battle header gives no turn limit; 255 turns instead", lowered}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BattleDef base = base_of();
        base.turn_limit = c.base_limit;
        const auto converted = convert(base, one_slot_battle(c.original));
        ASSERT_TRUE(converted) << converted.error();
        // Comparing with a MapDef that has nothing but `use` set also proves that the rows and
        // legend of the base map are gone.
        kestrel::pack::MapDef map;
        map.use = "orig_map";
        EXPECT_EQ(converted->battle.map, map);
        EXPECT_EQ(converted->battle.turn_limit, c.limit);
        EXPECT_EQ(converted->battle.id, "b1");
        EXPECT_EQ(converted->battle.name, "Battle");
        EXPECT_EQ(converted->battle.deploy.slots, (std::vector<map::Pos>{{1, 1}}));
        EXPECT_EQ(converted->notes, c.notes);
    }
}

TEST(ConvertOriginalBattle, RebuildsTheTreasuresFromTheOriginal) {
    const BattleDef base =
        base_of("victory = [{ type = \"defeat_all\" }]\ntreasures = [{ pos = [0, 0], gold = 5 }]");
    OriginalBattle o = one_slot_battle();
    auto candidate = [](std::optional<std::uint8_t> item, std::uint16_t gold, std::uint8_t x, std::uint8_t y,
                        std::uint16_t who = kAnyUnit) {
        return TreasureCandidate{item, who, gold, false, x, y};
    };
    // In order: item 5 becomes the sword; the gold on the same cell is refused with a note;
    // unknown item 77 is noted but its 50 gold stays; at (2, 2) it has no gold, so nothing
    // remains; the empty one at (3, 3) and the one tied to person 3 go without a note. The base's
    // own treasure at (0, 0) must not survive either.
    o.treasures = {candidate(5, 0, 4, 9),  candidate({}, 100, 4, 9), candidate(77, 50, 1, 1),
                   candidate(77, 0, 2, 2), candidate({}, 0, 3, 3),   candidate(5, 10, 6, 6, 3)};
    const auto converted = convert(base, o);
    ASSERT_TRUE(converted) << converted.error();
    const std::vector<kestrel::pack::TreasureDef> expected = {{{4, 9}, "sword", 0},
                                                              {{1, 1}, std::nullopt, 50}};
    EXPECT_EQ(converted->battle.treasures, expected);
    EXPECT_EQ(converted->notes, (Notes{"deploy max 8 lowered to the original's 1 slots",
                                       "a second treasure at (4, 9) left out: the first one stays",
                                       "treasure item 77 at (1, 1) has no base-pack item",
                                       "treasure item 77 at (2, 2) has no base-pack item"}));
}

TEST(ConvertOriginalBattle, FailsWithoutAFreePlayerSlot) {
    const BattleDef base = base_of("victory = [{ type = \"defeat_all\" }]",
                                   "[[units]]\nside = \"ally\"\nofficer = \"hero\"\npos = [0, 0]\n");
    OriginalBattle o = one_slot_battle();
    // Both slots turn into units on the map, so none is left to deploy into, and that is an error
    // rather than a battle without deploy cells.
    o.player_slots = {player(1, 2, 2), player(20, 3, 3)};  // a fixed base unit and a villager
    const auto converted = convert(base, o);
    ASSERT_FALSE(converted);
    EXPECT_EQ(converted.error(), "the original battle has no player slot");
}

TEST(ConvertOriginalBattle, OrdersTheDeploySlots) {
    struct Case {
        const char* what;
        std::vector<RosterSlot> slots;
        std::vector<map::Pos> deploy;
        std::uint32_t max;
        Notes notes;
    };
    std::vector<RosterSlot> twelve;
    // Twelve slots against a max of 8: the conversion lowers the max but does not raise it, and it
    // keeps all twelve cells.
    for (std::uint8_t i = 0; i < 12; ++i)
        twelve.push_back(player(0x400, i, 0));
    std::vector<map::Pos> twelve_cells;
    for (std::int32_t i = 0; i < 12; ++i)
        twelve_cells.push_back({i, 0});
    // Hero is person 1 at x = 4 and friend is person 2 at x = 1, so (4, 0) and (1, 0) come first,
    // in the order of `required`. The other slots keep their own order: 2, 3, 5.
    const Case cases[] = {
        {"required first, then the free slot",
         {player(2, 1, 0), player(0, 2, 0), player(5, 3, 0), player(1, 4, 0), player(0x400, 5, 0)},
         {{4, 0}, {1, 0}, {2, 0}, {3, 0}, {5, 0}},
         5,
         {"deploy max 8 lowered to the original's 5 slots"}},
        {"more slots than max", twelve, twelve_cells, 8, {}},
    };
    BattleDef base = base_of();
    base.deploy.required = {"hero", "friend"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OriginalBattle o = one_slot_battle();
        o.player_slots = c.slots;
        const auto converted = convert(base, o);
        ASSERT_TRUE(converted) << converted.error();
        EXPECT_EQ(converted->battle.deploy.slots, c.deploy);
        EXPECT_EQ(converted->battle.deploy.max, c.max);
        EXPECT_EQ(converted->battle.deploy.required, base.deploy.required);
        EXPECT_EQ(converted->notes, c.notes);
        EXPECT_TRUE(converted->battle.units.empty());
    }
}

TEST(ConvertOriginalBattle, TurnsPlayerSlotsIntoUnits) {
    const BattleDef base = base_of(
        "victory = [{ type = \"defeat_all\" }]",
        "[[units]]\nside = \"ally\"\nofficer = \"friend\"\npos = [0, 0]\ntag = \"pal\"\nai = \"hold\"\n");
    OriginalBattle o = one_slot_battle();
    // The first entry brings in persons 5 and 7, the second person 3, whose 6 returns in the group
    // name `original_6`. Person 5 becomes the scout on the map, person 7 has no officer and gets a
    // note, and person 3 is counted as brought in by a record that is not converted. Person 8 is
    // kept off the map but named by neither entry, so it falls under the note about other events.
    o.joins = {{{5, 7}, 2, 0, 0, false, 2, 0}, {{3}, 6, 0, 0, false, 4, 0}};
    o.player_slots = {player(0, 1, 1),       player(2, 2, 2),       player(20, 3, 3),
                      player(5, 4, 4, true), player(3, 5, 5, true), player(7, 6, 6, true),
                      player(8, 7, 7, true)};
    o.flagged_out_player_slots = 2;
    const auto converted = convert(base, o);
    ASSERT_TRUE(converted) << converted.error();
    // Starts from the base unit because only its position may change; tag and AI mode have to
    // carry over.
    UnitSpawn pal = base.units[0];
    pal.pos = {2, 2};
    UnitSpawn farmer = unit(Side::Ally, std::nullopt, {3, 3});
    farmer.name = "Farmer";
    farmer.class_ = "villager";
    farmer.level = 3;
    farmer.ai = AiMode::Hold;
    UnitSpawn scout = unit(Side::Ally, "scout", {4, 4});
    UnitSpawn rival = unit(Side::Ally, "rival", {5, 5});
    rival.group = "original_6";
    // The rival's group is spawned by no event, so the unit goes at the end.
    EXPECT_EQ(converted->battle.units, (std::vector<UnitSpawn>{pal, farmer, scout}));
    EXPECT_EQ(
        converted->notes,
        (Notes{"person 7: an officer who joins during the battle without a base-pack officer; left out",
               "2 player slot(s) that need a campaign flag (officers who join for this battle only) are "
               "left out",
               "deploy max 8 lowered to the original's 1 slots",
               "1 unit(s) the original keeps off the map and brings in only from other events are left out",
               "1 unit(s) brought in only by records that are not converted are left out"}));
}

TEST(ConvertOriginalBattle, TurnsRosterSlotsIntoUnits) {
    const BattleDef base = base_of("victory = [{ type = \"defeat_all\" }]",
                                   "[[units]]\nside = \"enemy\"\nofficer = \"boss\"\npos = [0, 0]\n"
                                   "tag = \"big\"\ndrop = \"sword\"\ncommander = true\n");
    struct Case {
        const char* what;
        std::vector<RosterSlot> slots;
        std::vector<UnitSpawn> units;
        Notes notes;
    };
    // Class, level, cell and AI mode come from the original slot, while tag, drop and the
    // commander mark come from the base unit of the same officer.
    UnitSpawn boss = unit(Side::Enemy, "boss", {2, 3});
    boss.class_ = "infantry";
    boss.level = 7;
    boss.ai = AiMode::Defensive;
    boss.tag = "big";
    boss.drop = "sword";
    boss.commander = true;
    // An officer can stand on the map once, so the second slot becomes a plain unit that has the
    // name but no officer, tag, drop or commander mark.
    UnitSpawn boss_again = unit(Side::Enemy, std::nullopt, {4, 5});
    boss_again.name = "Boss";
    boss_again.class_ = "infantry";
    boss_again.level = 7;
    boss_again.ai = AiMode::Defensive;
    UnitSpawn bandit = unit(Side::Enemy, std::nullopt, {1, 1});
    bandit.name = "Bandit";
    bandit.class_ = "archer";
    bandit.level = 7;
    bandit.stats = std::array<std::int32_t, 3>{50, 40, 30};
    bandit.ai = AiMode::Defensive;
    auto with = [](UnitSpawn u, AiMode ai, std::optional<std::string> target,
                   std::optional<map::Pos> pos = {}) {
        u.ai = ai;
        u.ai_target = std::move(target);
        u.ai_pos = pos;
        return u;
    };
    // Person 30 is in none of the tables, so the unit gets this default name and no stats.
    UnitSpawn soldier = unit(Side::Enemy, std::nullopt, {8, 8});
    soldier.name = "병사";
    soldier.class_ = "infantry";
    soldier.level = 7;
    UnitSpawn tagged_bandit = bandit;
    tagged_bandit.tag = "person_9";
    // A cell in `word` has x in the low byte and y in the high one: 0x0C07 is (7, 12) and 0x0203
    // is (3, 2). Modes 3 and 5 follow a person. If nobody matches, mode 3 turns into a plain
    // attack and mode 5 into holding, both with a note. If the person is a unit without an
    // officer, that unit gets the tag `person_9` so that the other one can name it. Mode 9 defends
    // and ignores its word.
    const Case cases[] = {
        {"the same officer twice", {enemy(4, 10, 2, 3), enemy(4, 10, 4, 5)}, {boss, boss_again}, {}},
        {"a class the pack lacks",
         {enemy(9, 23, 1, 1), enemy(9, {}, 1, 1)},
         {},
         {"Bandit (9): class Some(23) has no base-pack class; left out",
          "Bandit (9): class None has no base-pack class; left out"}},
        {"a march toward nobody holds",
         {enemy(30, 10, 8, 8, 5, 99)},
         {with(soldier, AiMode::Hold, {})},
         {"person 30: AI target person 99 has no base-pack officer; holds its ground instead"}},
        {"a target of nobody attacks",
         {enemy(30, 10, 8, 8, 3, 99)},
         {with(soldier, AiMode::Aggressive, {})},
         {"person 30: AI target person 99 has no base-pack officer; attacks instead"}},
        {"an advance to a cell",
         {enemy(30, 10, 8, 8, 4, 0x0C07)},
         {with(soldier, AiMode::Advance, {}, map::Pos{7, 12})},
         {}},
        {"a march to a cell",
         {enemy(30, 10, 8, 8, 6, 0x0203)},
         {with(soldier, AiMode::March, {}, map::Pos{3, 2})},
         {}},
        {"mode 7 and more defend",
         {enemy(30, 10, 8, 8, 9, 0x0203)},
         {with(soldier, AiMode::Defensive, {})},
         {}},
        {"a target officer", {enemy(30, 10, 8, 8, 3, 1)}, {with(soldier, AiMode::Target, "hero")}, {}},
        {"a target unit without an officer gets a tag",
         {enemy(9, 11, 1, 1), enemy(30, 10, 8, 8, 5, 9)},
         {tagged_bandit, with(soldier, AiMode::March, "person_9")},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OriginalBattle o = one_slot_battle();
        o.rosters = {{false, c.slots}};
        o.victory_officer = 77;
        const auto converted = convert(base, o);
        ASSERT_TRUE(converted) << converted.error();
        EXPECT_EQ(converted->battle.units, c.units);
        // The deploy note comes first in each case and the one about the base's boss last, so the
        // table lists just the notes in between. The boss note is due unless an expected unit is
        // that officer.
        Notes notes = {"deploy max 8 lowered to the original's 1 slots"};
        notes.insert(notes.end(), c.notes.begin(), c.notes.end());
        if (std::ranges::none_of(c.units, [](const UnitSpawn& u) { return u.officer == "boss"; }))
            notes.push_back("base unit `boss` is not in the original battle");
        EXPECT_EQ(converted->notes, notes);
    }
}

TEST(ConvertOriginalBattle, NotesWhatTheRostersLeaveOut) {
    OriginalBattle o = one_slot_battle();
    // Both enemies start off the map. Person 3 is named by a join whose record yields no event,
    // person 9 by no join, and the two are counted in different notes with one unit each.
    o.rosters = {{true, {enemy(3, 10, 1, 2, {}, {}, true), enemy(9, 10, 3, 3, {}, {}, true)}}};
    o.joins = {{{3}, 5, 0, 0, false, 4, 0}};
    // Person 4 has a name in the tables and is written as "Boss (4)"; 31 has none and is written
    // by number.
    o.flagged_out_roster_persons = {4, 31};
    o.other_route_rosters = 2;
    o.later_rosters = 1;
    o.victory_officer = 3;
    const auto converted = convert(base_of(), o);
    ASSERT_TRUE(converted) << converted.error();
    EXPECT_TRUE(converted->battle.units.empty());
    EXPECT_EQ(
        converted->notes,
        (Notes{"deploy max 8 lowered to the original's 1 slots",
               "1 unit(s) the original keeps off the map and brings in only from other events are left out",
               "Boss (4) needs a campaign flag in the original and is left out",
               "person 31 needs a campaign flag in the original and is left out",
               "2 roster(s) for another route of the original are not used",
               "1 roster(s) loaded later in the original battle are not converted yet",
               "1 unit(s) brought in only by records that are not converted are left out"}));
}

TEST(ConvertOriginalBattle, AppliesTheSetupRecordsAi) {
    OriginalBattle o = one_slot_battle();
    o.rosters = {{false, {enemy(4, 10, 1, 1), enemy(30, 10, 2, 2), enemy(31, 10, 3, 3)}}};
    // The commands in group 1 overwrite the modes from the roster slots. Mode 6 takes its cell as
    // two arguments in the order x, y, not packed as in a slot. Mode 5 toward the absent person 99
    // falls back to holding, as for a slot, but silently. The group 3 command belongs to a stage,
    // so unit 31 keeps the default mode.
    o.records = {record(kRun, 1, {testing::set_ai(4, 6, {5, 9}), testing::set_ai(30, 5, {99})}),
                 record(kRun, 3, {testing::set_ai(31, 1, {0})})};
    const auto converted = convert(base_of(), o);
    ASSERT_TRUE(converted) << converted.error();
    const auto& units = converted->battle.units;
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(units[0].ai, AiMode::March);
    EXPECT_EQ(units[0].ai_pos, (map::Pos{5, 9}));
    EXPECT_EQ(units[1].ai, AiMode::Hold);  // the target is not in the battle, and no note is written
    EXPECT_EQ(units[1].ai_target, std::nullopt);
    EXPECT_EQ(units[2].ai, AiMode::Defensive);  // a record of a stage, not of the setup
}

TEST(ConvertCondition, CarriesBaseConditionsOver) {
    using R = Condition::Reach;
    const MissingRefs missing = {"gone"};
    const ObjectiveArea cell{12, 5, false, 0, 0}, rect{2, 3, true, 9, 10};
    struct Case {
        const char* what;
        Condition condition;
        std::optional<ObjectiveArea> area;
        std::optional<Condition> result;
        Notes notes;
    };
    // A reach is moved from the base tile (3, 4) onto the objective and its radius drops from 2 to
    // 0, since the original's cell or rectangle is exact. That works for nobody in particular or
    // for "hero", the unit named in the call; other units lose the condition. The check for
    // missing units goes first, so a reach of `gone` gets the note about the roster and not the
    // one about another unit.
    const Case cases[] = {
        {"a missing unit",
         {Condition::DefeatUnit{"gone"}},
         cell,
         std::nullopt,
         {"victory condition naming `gone` dropped (not in the original battle)"}},
        {"a retreat of a missing unit",
         {Condition::UnitRetreated{"gone"}},
         cell,
         std::nullopt,
         {"victory condition naming `gone` dropped (not in the original battle)"}},
        {"a unit that stays",
         {Condition::DefeatUnit{"boss"}},
         cell,
         Condition{Condition::DefeatUnit{"boss"}},
         {}},
        {"reach onto the objective cell",
         {R{std::nullopt, {3, 4}, 2, std::nullopt}},
         cell,
         Condition{R{std::nullopt, {12, 5}, 0, std::nullopt}},
         {}},
        {"reach onto the objective rectangle",
         {R{"hero", {3, 4}, 2, std::nullopt}},
         rect,
         Condition{R{"hero", {2, 3}, 0, map::Pos{9, 10}}},
         {}},
        {"reach without an area",
         {R{"hero", {3, 4}, 2, std::nullopt}},
         std::nullopt,
         std::nullopt,
         {"victory condition `reach` dropped: the original has no single objective area for it"}},
        {"reach of another unit",
         {R{"friend", {3, 4}, 2, std::nullopt}},
         cell,
         std::nullopt,
         {"victory condition `reach` of another unit dropped (base-map tile)"}},
        {"reach of a missing unit",
         {R{"gone", {3, 4}, 2, std::nullopt}},
         cell,
         std::nullopt,
         {"victory condition naming `gone` dropped (not in the original battle)"}},
        {"survival is copied",
         {Condition::SurviveTurns{10}},
         std::nullopt,
         Condition{Condition::SurviveTurns{10}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Notes notes;
        EXPECT_EQ(
            convert_condition(missing, std::string("hero"), c.condition, notes, "victory condition", c.area),
            c.result);
        EXPECT_EQ(notes, c.notes);
    }
    Notes notes;
    // With no such unit given to the call, even a reach of "hero" counts as one of another unit.
    // The text argument changes only how the note begins.
    const Condition reach{R{"hero", {3, 4}, 2, std::nullopt}};
    EXPECT_EQ(convert_condition(missing, std::nullopt, reach, notes, "bonus condition", cell), std::nullopt);
    EXPECT_EQ(notes, (Notes{"bonus condition `reach` of another unit dropped (base-map tile)"}));
    const std::vector<Condition> list = {{Condition::DefeatUnit{"gone"}}, {Condition::DefeatAll{}}};
    notes.clear();
    EXPECT_EQ(convert_defeat_conditions(list, missing, std::nullopt, notes, cell),
              (std::vector<Condition>{{Condition::DefeatAll{}}}));
    EXPECT_EQ(notes, (Notes{"defeat condition naming `gone` dropped (not in the original battle)"}));
}

TEST(BaseEventFits, DropsEventsOfTheBaseMap) {
    const MissingRefs missing = {"gone"};
    auto event = [](Trigger trigger, std::vector<EventAction> actions) {
        EventDef e;
        e.trigger = std::move(trigger);
        e.actions = std::move(actions);
        return e;
    };
    const Trigger turn3{Trigger::TurnStart{3, Side::Player}};
    struct Case {
        const char* what;
        EventDef event;
        std::optional<std::string> note;
    };
    // The spawn sits inside a `when` action, so it is found only if the check descends into nested
    // actions.
    const EventAction::When nested_spawn{{}, {}, {{EventAction::Spawn{"wave"}}}};
    // Each note names the trigger in full and then one reason. The trigger is checked before the
    // actions and the actions in their order, so the terrain change is reported and the missing
    // unit after it is not. An AI command can fail through its cell, its unit or its target.
    const Case cases[] = {
        {"a reach trigger", event({Trigger::Reach{std::nullopt, {1, 2}, 0, std::nullopt}}, {}),
         "event on Reach { who: None, pos: Pos { x: 1, y: 2 }, radius: 0, to: None } dropped: it fires on a "
         "tile of the base map"},
        {"a nested spawn", event(turn3, {{EventAction::SetObjective{"x"}}, {nested_spawn}}),
         "event on TurnStart { turn: 3, side: Player } dropped: it brings in reinforcement group `wave` of "
         "the "
         "base map"},
        {"the first reason wins",
         event(turn3, {{EventAction::SetTerrain{{1, 1}, "plain", std::nullopt}},
                       {EventAction::SetAi{"gone", AiMode::Hold, std::nullopt, std::nullopt}}}),
         "event on TurnStart { turn: 3, side: Player } dropped: it changes a tile of the base map"},
        {"an AI cell",
         event(turn3, {{EventAction::SetAi{"boss", AiMode::Advance, std::nullopt, map::Pos{1, 1}}}}),
         "event on TurnStart { turn: 3, side: Player } dropped: it sends a unit to a tile of the base map"},
        {"an AI target that is missing",
         event(turn3, {{EventAction::SetAi{"boss", AiMode::Target, "gone", std::nullopt}}}),
         "event on TurnStart { turn: 3, side: Player } dropped: it names `gone`, who is not in the original "
         "roster"},
        {"a missing trigger unit before a missing retreat",
         event({Trigger::Adjacent{"gone", "boss"}}, {{EventAction::Retreat{"gone"}}}),
         "event on Adjacent { a: \"gone\", b: \"boss\" } dropped: it names `gone`, who is not in the "
         "original roster"},
        {"a level-up of a missing unit",
         event({Trigger::UnitDefeated{"boss"}}, {{EventAction::LevelUp{"gone", 1}}}),
         "event on UnitDefeated { target: \"boss\" } dropped: it names `gone`, who is not in the original "
         "roster"},
        {"an event that fits", event({Trigger::HpBelow{"boss", 50}}, {{EventAction::Retreat{"boss"}}}),
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Notes notes;
        EXPECT_EQ(base_event_fits(missing, notes, c.event), !c.note);
        EXPECT_EQ(notes, c.note ? Notes{*c.note} : Notes{});
    }
}

TEST(TriggerNormalForm, NamesUnitsByTheirPosition) {
    UnitSpawn a = unit(Side::Enemy, "boss", {0, 0});
    UnitSpawn b = unit(Side::Enemy, "rival", {0, 0});
    b.tag = "second";
    const std::vector<UnitSpawn> units = {a, b};
    struct Case {
        const char* what;
        Trigger trigger;
        Trigger normal;
    };
    // Unit 1 has an officer and a tag, and both names must lead to "#1"; two triggers that mean
    // the same unit in different words then compare equal. A name that matches no unit stays as it
    // is, and cells, turns and thresholds are left alone.
    const Case cases[] = {
        {"by officer", {Trigger::UnitDefeated{"rival"}}, {Trigger::UnitDefeated{"#1"}}},
        {"by tag", {Trigger::UnitDefeated{"second"}}, {Trigger::UnitDefeated{"#1"}}},
        {"an unknown name", {Trigger::HpBelow{"nobody", 30}}, {Trigger::HpBelow{"nobody", 30}}},
        {"both sides of a contact", {Trigger::Adjacent{"second", "boss"}}, {Trigger::Adjacent{"#1", "#0"}}},
        {"who of a reach",
         {Trigger::Reach{"boss", {1, 1}, 0, std::nullopt}},
         {Trigger::Reach{"#0", {1, 1}, 0, std::nullopt}}},
        {"a turn", {Trigger::TurnStart{2, Side::Enemy}}, {Trigger::TurnStart{2, Side::Enemy}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(trigger_normal_form(units, c.trigger), c.normal);
    }
}

TEST(ObjectiveAreas, FindTheLordsObjective) {
    struct Case {
        const char* what;
        SceneRecord record;
        bool objective;
    };
    SceneRecord treasure_like = objective(12, 5, 3);
    // The person is in the low half of value_a, so setting those bits makes the trigger fire for
    // any unit while the cell stays (12, 5).
    treasure_like.value_a |= kAnyUnit;
    SceneRecord flagged = objective(12, 5, 3);
    flagged.flag0 = true;
    // The rejected records each break one condition: the person, the inversion flag, the `data`
    // command, which has 2 in place of 4, and the record kind.
    const Case cases[] = {
        {"a cell", objective(12, 5, 3), true},
        {"an area", objective(2, 3, 3, std::pair<std::uint8_t, std::uint8_t>{9, 10}), true},
        {"any unit", treasure_like, false},
        {"inverted", flagged, false},
        {"without the battle routine", record(kAtCell, 3, {op("data", {2, 0})}, 12u << 24 | 5u << 16), false},
        {"another kind", record(kTurn, 3, {op("data", {4, 0})}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(is_objective_record(c.record), c.objective);
    }
    const std::vector<SceneRecord> records = {
        objective(12, 5, 3), objective(12, 5, 3),
        objective(2, 3, 3, std::pair<std::uint8_t, std::uint8_t>{9, 10}), record(kTurn, 3, {})};
    // Records 0 and 1 are the same cell and collapse into one entry, which still counts as a
    // single objective. Record 3 is a turn trigger, and 40 lies past the end of the four records;
    // both must be skipped.
    const std::size_t first[] = {0, 1, 3, 40};
    EXPECT_EQ(objective_areas_of_group(records, first), (std::set<ObjectiveArea>{{12, 5, false, 0, 0}}));
    const std::size_t all[] = {2, 0};
    EXPECT_EQ(objective_areas_of_group(records, all),
              (std::set<ObjectiveArea>{{2, 3, true, 9, 10}, {12, 5, false, 0, 0}}));
}

TEST(ConvertOriginalBattle, AimsConditionsAtTheObjectiveAreas) {
    const BattleDef base = base_of(
        "victory = [{ type = \"reach\", pos = [0, 0], radius = 1 }]\n"
        "defeat = [{ type = \"reach\", pos = [1, 1] }]\n"
        "bonus = { condition = { type = \"reach\", pos = [1, 0] }, exp = 40, desc = \"fast\" }");
    struct Case {
        const char* what;
        std::vector<SceneRecord> records;
        std::vector<Condition> victory;
        std::optional<Condition> bonus;
        Notes notes;
    };
    const Condition::Reach at_cell{std::nullopt, {12, 5}, 0, std::nullopt};
    const Condition::Reach later{std::nullopt, {7, 7}, 0, std::nullopt};
    // In the first case group 3 has one objective, so victory, defeat and bonus all move to (12,
    // 5). In the second it has two, which is ambiguous: the victory and defeat conditions are
    // dropped, and the victory is then taken from the header, which without an officer means
    // defeating all. The bonus may look at later stages and finds the single cell (7, 7) of group
    // 4.
    const Case cases[] = {
        {"one objective of the first stage",
         {objective(12, 5, 3), record(kTurn, 3, {}, 2)},
         {{at_cell}},
         Condition{at_cell},
         {}},
        {"two objectives of the first stage; a later one serves the bonus",
         {objective(12, 5, 3), objective(3, 3, 3), objective(7, 7, 4)},
         {{Condition::DefeatAll{}}},
         Condition{later},
         {"victory condition `reach` dropped: the original has no single objective area for it",
          "defeat condition `reach` dropped: the original has no single objective area for it",
          "record 2 is not converted: person 0 is not on the map",
          "victory taken from the original's battle header"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OriginalBattle o = one_slot_battle();
        o.records = c.records;
        const auto converted = convert(base, o);
        ASSERT_TRUE(converted) << converted.error();
        EXPECT_EQ(converted->battle.victory, c.victory);
        ASSERT_EQ(converted->battle.bonus.has_value(), c.bonus.has_value());
        if (c.bonus) {
            EXPECT_EQ(converted->battle.bonus->condition, *c.bonus);
            EXPECT_EQ(converted->battle.bonus->exp, 40u);
            EXPECT_EQ(converted->battle.bonus->desc, "fast");
        }
        Notes notes = {"deploy max 8 lowered to the original's 1 slots"};
        notes.insert(notes.end(), c.notes.begin(), c.notes.end());
        EXPECT_EQ(converted->notes, notes);
    }
}

TEST(ConvertOriginalBattle, TakesTheVictoryFromTheHeaderWhenNoneIsLeft) {
    const BattleDef base = base_of("victory = [{ type = \"defeat_unit\", target = \"gone\" }]",
                                   "[[units]]\nside = \"enemy\"\nofficer = \"rival\"\npos = [0, 0]\n"
                                   "[[units]]\nside = \"enemy\"\ntag = \"gone\"\npos = [0, 0]\n");
    struct Case {
        const char* what;
        std::optional<std::uint16_t> victory_officer;
        std::vector<SceneRecord> records;
        std::vector<Condition> victory;
    };
    // A stage whose turn-3 event wins inside a flag test when flag 9 is set.
    const std::vector<ScenarioCommand> guarded_win = {testing::if_flags(1, {9}), op("battle_end", {0x3001})};
    // The base victory names `gone`, a unit that no person of the original matches, so it drops
    // out in each case and a replacement is needed. The header's officer is used if on the map;
    // person 4 is not, so the commander stands in; without an officer all enemies count. If an
    // event of the first stage wins, the list stays empty and no header note is written.
    const Case cases[] = {
        {"the header's officer is on the map", 3, {}, {{Condition::DefeatUnit{"rival"}}}},
        {"the header's officer is not", 4, {}, {{Condition::DefeatCommander{}}}},
        {"no header officer", std::nullopt, {}, {{Condition::DefeatAll{}}}},
        {"an event of the first stage wins", 3, {record(kTurn, 3, guarded_win, 3)}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OriginalBattle o = one_slot_battle();
        o.rosters = {{false, {enemy(3, 10, 5, 5)}}};
        o.victory_officer = c.victory_officer;
        o.records = c.records;
        // Flag 9 is passed as set, which decides the test around the win in the last case; the
        // other cases have no script that asks for it.
        const auto converted = convert(base, o, {"", {9}, {}});
        ASSERT_TRUE(converted) << converted.error();
        EXPECT_EQ(converted->battle.victory, c.victory);
        const bool header = !c.victory.empty();
        // Counts single notes instead of comparing the whole list, since the other notes differ
        // from case to case.
        EXPECT_EQ(std::ranges::count(converted->notes, "victory taken from the original's battle header"),
                  header ? 1 : 0);
        EXPECT_EQ(std::ranges::count(converted->notes,
                                     "victory condition naming `gone` dropped (not in the original battle)"),
                  1);
    }
}

// Records of the setup that come before the battle's stages, so that the stage records get the indices a
// test names.
std::vector<SceneRecord> setup_records(std::size_t count) {
    return std::vector<SceneRecord>(count, record(kRun, 1, {op("nop")}));
}

// A missing event gives an empty list, so the comparison in the test fails instead of reading past
// the end of the events.
std::vector<EventAction> actions_of(const ConvertedBattle& c, std::size_t event) {
    return event < c.battle.events.size() ? c.battle.events[event].actions : std::vector<EventAction>{};
}

const std::string kBaseTurn3 =
    "[[events]]\ntrigger = { type = \"turn_start\", turn = 3 }\nactions = [{ type = \"set_flag\", flag = "
    "\"orig_f9\", value = 1 }, { type = \"halve\", side = \"enemy\", stat = \"morale\" }, { type = "
    "\"victory\" }]\n";

TEST(ConvertOriginalBattle, MergesARecordIntoTheBaseEventOfItsTrigger) {
    const BattleDef base = base_of("victory = [{ type = \"defeat_all\" }]", kBaseTurn3);
    OriginalBattle o = one_slot_battle();
    o.records = setup_records(7);
    o.records.push_back(
        record(kTurn, 3, {op("set_flag", {9, 0}), op("set_flag", {10, 0}), op("halve", {1, 0})}, 3));
    const auto converted = convert(base, o, {"", {}, {}});
    ASSERT_TRUE(converted) << converted.error();
    ASSERT_EQ(converted->battle.events.size(), 1u);
    // Flag 9 is already set by the base event and is not set twice, while flag 10 is new and is
    // added. The halving is added although the base has the same one, because halving twice is not
    // the same as halving once. The base's victory stays at the end, after everything that was
    // merged in.
    const std::vector<EventAction> expected = {{EventAction::SetFlag{"orig_f9", 1}},
                                               {EventAction::Halve{Side::Enemy, variant::HalveStat::Morale}},
                                               {EventAction::SetFlag{"orig_f10", 1}},
                                               {EventAction::Halve{Side::Enemy, variant::HalveStat::Morale}},
                                               {EventAction::Victory{}}};
    EXPECT_EQ(actions_of(*converted, 0), expected);
    EXPECT_EQ(converted->battle.events[0].trigger, base.events[0].trigger);
    EXPECT_EQ(converted->battle.events[0].stage, std::nullopt);
    EXPECT_EQ(
        converted->notes,
        (Notes{"deploy max 8 lowered to the original's 1 slots",
               "record 7: the base battle's event on TurnStart { turn: 3, side: Player } is kept instead"}));
}

TEST(ConvertOriginalBattle, KeepsFlagGuardedPartsOutOfBaseEvents) {
    const BattleDef base = base_of("victory = [{ type = \"defeat_all\" }]",
                                   "[[events]]\ntrigger = { type = \"turn_start\", turn = 3 }\n"
                                   "actions = [{ type = \"set_objective\", text = \"Hold\" }]\n");
    // Flag 9 is set by record 2 and tested by records 0 and 1, so the tests stay in the battle.
    const std::vector<ScenarioCommand> guarded = {op("halve", {0, 0}), testing::if_flags(1, {9}),
                                                  op("halve", {1, 1})};
    OriginalBattle o = one_slot_battle();
    // Record 0 meets the base event of turn 3: its plain halving is added there, and its guarded
    // part is left out with a note. Record 1 has no base event on turn 4 and becomes two events,
    // one with a condition. Record 2 adds the fourth. In `halve` the first number is the side (0
    // player, 1 enemy), the second the stat (0 morale, 1 HP).
    o.records = {record(kTurn, 3, guarded, 3, 0, false, true), record(kTurn, 3, guarded, 4),
                 record(kTurn, 3, {op("set_flag", {9, 0})}, 5)};
    const auto converted = convert(base, o);
    ASSERT_TRUE(converted) << converted.error();
    const auto& events = converted->battle.events;
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].actions,
              (std::vector<EventAction>{{EventAction::SetObjective{"Hold"}},
                                        {EventAction::Halve{Side::Player, variant::HalveStat::Morale}}}));
    // The unmatched record becomes its plain part and its guarded part, each an event of its own.
    EXPECT_EQ(events[1].trigger, (Trigger{Trigger::TurnStart{4, Side::Player}}));
    EXPECT_TRUE(events[1].when.empty());
    EXPECT_EQ(events[1].actions.front(),
              (EventAction{EventAction::Halve{Side::Player, variant::HalveStat::Morale}}));
    EXPECT_EQ(events[2].trigger, events[1].trigger);
    EXPECT_EQ(events[2].when.size(), 1u);
    EXPECT_EQ(events[2].actions.front(),
              (EventAction{EventAction::Halve{Side::Enemy, variant::HalveStat::Hp}}));
    EXPECT_EQ(
        converted->notes,
        (Notes{"deploy max 8 lowered to the original's 1 slots",
               "record 0: the base battle's event on TurnStart { turn: 3, side: Player } is kept instead",
               "record 0: its flag-guarded parts are not added to the base event"}));
}

TEST(ConvertOriginalBattle, AddsOneVictoryWhenAMergedScriptEndsTheBattle) {
    const BattleDef base = base_of("victory = [{ type = \"defeat_all\" }]",
                                   "[[events]]\ntrigger = { type = \"turn_start\", turn = 3 }\n"
                                   "actions = [{ type = \"set_objective\", text = \"Hold\" }]\n");
    OriginalBattle o = one_slot_battle();
    // The script ends the battle itself and flag1 is clear, so there are two reasons for a
    // victory, yet a single one may be appended.
    o.records = {record(kTurn, 3, {op("battle_end", {0x3001})}, 3)};
    const auto converted = convert(base, o);
    ASSERT_TRUE(converted) << converted.error();
    EXPECT_EQ(actions_of(*converted, 0),
              (std::vector<EventAction>{{EventAction::SetObjective{"Hold"}}, {EventAction::Victory{}}}));
    EXPECT_EQ(converted->battle.events.size(), 1u);
}

TEST(ConvertOriginalBattle, GivesChangedBaseEventsTheRecordsStage) {
    const BattleDef base = base_of("victory = [{ type = \"defeat_all\" }]",
                                   "[[events]]\ntrigger = { type = \"turn_start\", turn = 3 }\n"
                                   "actions = [{ type = \"victory\" }]\n"
                                   "[[events]]\ntrigger = { type = \"turn_start\", turn = 5 }\n"
                                   "actions = [{ type = \"set_objective\", text = \"Hold\" }]\n");
    OriginalBattle o = one_slot_battle();
    // Record 0 has nothing to add to an event that already wins, so that event stays without a
    // stage. Record 1 changes the turn 5 event, which from then on belongs to stage 1, group 4
    // being the second stage when counted from 0. Record 2 finds no base event and makes a new one
    // with the same stage. Record 3 would run when that stage starts, which gives a note and no
    // event.
    o.records = {record(kTurn, 3, {}, 3), record(kTurn, 4, {op("halve", {0, 1})}, 5, 0, false, true),
                 record(kTurn, 4, {op("halve", {1, 1})}, 6, 0, false, true),
                 record(kRun, 4, {op("halve", {1, 1})})};
    const auto converted = convert(base, o);
    ASSERT_TRUE(converted) << converted.error();
    ASSERT_EQ(converted->battle.events.size(), 3u);
    EXPECT_EQ(converted->battle.events[0].stage, std::nullopt);
    EXPECT_EQ(converted->battle.events[1].stage, 1u);
    EXPECT_EQ(actions_of(*converted, 1),
              (std::vector<EventAction>{{EventAction::SetObjective{"Hold"}},
                                        {EventAction::Halve{Side::Player, variant::HalveStat::Hp}}}));
    EventDef added;
    added.trigger = {Trigger::TurnStart{6, Side::Player}};
    added.stage = 1;
    added.actions = {{EventAction::Halve{Side::Enemy, variant::HalveStat::Hp}}};
    EXPECT_EQ(converted->battle.events[2], added);
    EXPECT_EQ(
        converted->notes,
        (Notes{"deploy max 8 lowered to the original's 1 slots",
               "record 0: the base battle's event on TurnStart { turn: 3, side: Player } is kept instead",
               "record 1: the base battle's event on TurnStart { turn: 5, side: Player } is kept instead",
               "record 3: a script at the start of a later phase is not converted"}));
}

TEST(ConvertOriginalBattle, ConvertsTheRecordsOfTheStages) {
    OriginalBattle o = one_slot_battle();
    o.rosters = {{false, {enemy(4, 10, 5, 5)}}};
    // The kRun script of the first stage becomes an event at the start of turn 1. The won and lost
    // scripts share one note, and kind 3 gets its own, by index. The kAtCell record for any unit,
    // which hands out item 5, makes neither an event nor a note. Defeating person 4 becomes a
    // trigger on `boss`; its flag1 does not count, because it is not the first record of its
    // group.
    o.records = {
        record(kRun, 3, {op("halve", {1, 0})}),
        record(kBattleWon, 3, {op("nop")}),
        record(kBattleLost, 3, {op("nop")}),
        record(3, 3, {op("halve", {1, 0})}),
        record(kAtCell, 3, {op("add_item", {5}), op("data", {2, 30})}, 2u << 24 | 2u << 16 | kAnyUnit),
        record(kDefeated, 3, {op("halve", {0, 0})}, 4, 0, false, true)};
    o.victory_officer = 4;
    const auto converted = convert(base_of(), o);
    ASSERT_TRUE(converted) << converted.error();
    EventDef opening;
    opening.trigger = {Trigger::TurnStart{1, Side::Player}};
    opening.actions = {{EventAction::Halve{Side::Enemy, variant::HalveStat::Morale}},
                       {EventAction::Victory{}}};
    EventDef defeated;
    defeated.trigger = {Trigger::UnitDefeated{"boss"}};
    // The phase's flag is that of its first record, so this event too goes on to the victory.
    defeated.actions = {{EventAction::Halve{Side::Player, variant::HalveStat::Morale}},
                        {EventAction::Victory{}}};
    EXPECT_EQ(converted->battle.events, (std::vector<EventDef>{opening, defeated}));
    EXPECT_EQ(converted->battle.victory, (std::vector<Condition>{{Condition::DefeatAll{}}}));
    EXPECT_EQ(converted->notes, (Notes{"deploy max 8 lowered to the original's 1 slots",
                                       "record 3 is not converted: trigger kind 3 is not converted",
                                       "not converted: the original's victory and defeat scripts"}));
}

TEST(ConvertOriginalBattle, OpensAChapterBattleWithItsSetupScripts) {
    struct Case {
        const char* what;
        std::string id;
        std::vector<EventDef> events;
    };
    EventDef opening;
    opening.trigger = {Trigger::TurnStart{1, Side::Player}};
    opening.actions = {{EventAction::Halve{Side::Enemy, variant::HalveStat::Morale}},
                       {EventAction::SetFlag{"orig_b1_ended", 1}},
                       {EventAction::Victory{}}};
    // An empty id makes this a chapter battle, whose setup scripts are played as an opening. With
    // the id of a re-staged battle the same records must give no opening event.
    const Case cases[] = {{"a chapter battle", "", {opening}}, {"a re-staged battle", "b1", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OriginalBattle o = one_slot_battle();
        // The first setup script halves the enemy's morale and then ends the battle, which sets
        // the flag `orig_b1_ended` before the victory. The two halvings after it, one in the setup
        // and one in group 3, must not show up in the opening.
        o.records = {record(kRun, 2, {op("halve", {1, 0}), op("battle_end", {0x3001})}),
                     record(kRun, 2, {op("halve", {1, 1})}), record(kRun, 3, {op("halve", {0, 1})}),
                     record(kTurn, 4, {op("battle_end", {0x3001})}, 9, 0, false, true),
                     record(kBattleWon, 4, {op("nop")})};
        const auto converted = convert(base_of(), o, {c.id, {}, {}});
        ASSERT_TRUE(converted) << converted.error();
        ASSERT_FALSE(converted->battle.events.empty());
        // The last event is left out of the comparison, so the re-staged case expects exactly one
        // event in total. The check for an empty list above has to come first, as end() - 1 would
        // be invalid without it.
        std::vector<EventDef> opening_events(converted->battle.events.begin(),
                                             converted->battle.events.end() - 1);
        EXPECT_EQ(opening_events, c.events);
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::scenario
