#include "kestrel/import/convert/rules.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kestrel/import/convert/terrain_rules.hpp"
#include "kestrel/import/text/legacy.hpp"
#include "support/install_builder.hpp"
#include "support/roster_builder.hpp"
#include "support/rules_records.hpp"

namespace kestrel::import::convert {

using pack::ImportError;
using pack::ImportReport;
using pack::ImportStatus;
using pack::OutputSink;

namespace {
namespace KESTREL_UNITY_ID {

using edition::EditionId;
using kestrel::pack::ItemDef;
using variant::Effect;
using Effects = std::vector<Effect>;
using Notes = std::vector<std::string>;
using Texts = std::vector<std::string>;

Effect heal(std::int32_t p) {
    return {Effect::Heal{p}};
}
Effect morale(std::int32_t a) {
    return {Effect::Morale{a}};
}

TEST(HealingItemEffects, ByRosterItemNumber) {
    struct Case {
        std::uint32_t number;
        std::optional<Effects> effects;
    };
    const Case cases[] = {
        {26, std::nullopt},
        {27, Effects{morale(30)}},
        {29, Effects{morale(50)}},
        {30, Effects{heal(600)}},
        {32, Effects{heal(1800)}},
        {33, std::nullopt},
        {51, std::nullopt},
        {52, Effects{heal(600), morale(30)}},
        {54, Effects{heal(1800), morale(50)}},
        {55, std::nullopt},
        {286, std::nullopt},  // not 30 when cut to a byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(healing_item_effects(c.number), c.effects);
    }
}

ItemDef item(std::string id, std::string name, Effects effects, std::string desc = "",
             std::string hanja = "") {
    ItemDef i;
    i.id = std::move(id);
    i.name = std::move(name);
    i.hanja = std::move(hanja);
    i.kind = kestrel::pack::ItemKind::Consumable;
    i.effects = std::move(effects);
    i.desc = std::move(desc);
    return i;
}

rostr::RosterItem roster_item(std::uint8_t number, std::string name) {
    rostr::RosterItem r;
    r.index = number;
    r.name = std::move(name);
    return r;
}

TEST(ConvertItemRules, HealingItemsTakeTheOriginalsEffects) {
    const std::string nul_marker(
        "x\0"
        "0"
        "\0 ",
        5);
    struct Case {
        std::string name;
        std::vector<rostr::RosterItem> roster;
        EditionId edition;
        std::vector<ItemDef> chain;
        std::vector<ItemDef> converted;
        Notes notes;
    };
    const Case cases[] = {
        {"the effects and the quoted amount change",
         {roster_item(30, "salve")},
         EditionId::tinderbox,
         {item("salve", "salve", {heal(300)}, "Heals (300) troops."), item("other", "other", {heal(300)})},
         {item("salve", "salve", {heal(600)}, "Heals (600) troops."), item("other", "other", {heal(300)})},
         {"salve: [Heal { power: 300 }] -> [Heal { power: 600 }]"}},
        {"a description without the old amounts stays",
         {roster_item(52, "elixir")},
         EditionId::tinderbox,
         {item("elixir", "elixir", {heal(2000), morale(30)}, "Heals 2000 (and 30).")},
         {item("elixir", "elixir", {heal(600), morale(30)}, "Heals 2000 (and 30).")},
         {"elixir: [Heal { power: 2000 }, Morale { amount: 30 }] -> [Heal { power: 600 }, Morale { amount: "
          "30 }]"}},
        {"effects already the original's give no note",
         {roster_item(31, "salve")},
         EditionId::tinderbox,
         {item("salve", "salve", {heal(1200)}, "(1200)")},
         {item("salve", "salve", {heal(1200)}, "(1200)")},
         {}},
        {"an amount quoted twice leaves the description",
         {roster_item(30, "salve")},
         EditionId::tinderbox,
         {item("salve", "salve", {heal(300)}, "(300) now, (300) later")},
         {item("salve", "salve", {heal(600)}, "(300) now, (300) later")},
         {"salve: [Heal { power: 300 }] -> [Heal { power: 600 }]",
          "salve: description left as it is ((300) is not there exactly once)"}},
        {"two changing amounts quoted alike leave the description",
         {roster_item(53, "elixir")},
         EditionId::tinderbox,
         {item("elixir", "elixir", {heal(30), morale(30)}, "Heals (30), cheers (30)")},
         {item("elixir", "elixir", {heal(1200), morale(40)}, "Heals (30), cheers (30)")},
         {"elixir: [Heal { power: 30 }, Morale { amount: 30 }] -> [Heal { power: 1200 }, Morale { amount: 40 "
          "}]",
          "elixir: description left as it is (two amounts are (30))"}},
        {"a new amount equal to a later old one is not replaced again",
         {roster_item(54, "elixir")},
         EditionId::tinderbox,
         {item("elixir", "elixir", {heal(50), morale(1800)}, "Heals (50), cheers (1800)")},
         {item("elixir", "elixir", {heal(1800), morale(50)}, "Heals (1800), cheers (50)")},
         {"elixir: [Heal { power: 50 }, Morale { amount: 1800 }] -> [Heal { power: 1800 }, Morale { amount: "
          "50 }]"}},
        {"what a description holds besides the amounts is kept, NUL and digits included",
         {roster_item(30, "salve")},
         EditionId::tinderbox,
         {item("salve", "salve", {heal(300)}, nul_marker + "(300)")},
         {item("salve", "salve", {heal(600)}, nul_marker + "(600)")},
         {"salve: [Heal { power: 300 }] -> [Heal { power: 600 }]"}},
        {"morale first in the list, heal first in the description",
         {roster_item(27, "wine")},
         EditionId::tinderbox,
         {item("wine", "wine", {morale(20), heal(5)}, "(5) and (20)")},
         {item("wine", "wine", {morale(30)}, "(5) and (30)")},
         {"wine: [Morale { amount: 20 }, Heal { power: 5 }] -> [Morale { amount: 30 }]"}},
        {"two chain items of the name: neither changes",
         {roster_item(30, "salve"), roster_item(27, "")},
         EditionId::tinderbox,
         {item("salve", "salve", {heal(300)}), item("salve_b", "salve", {heal(300)}),
          item("nameless", "", {})},
         {item("salve", "salve", {heal(300)}), item("salve_b", "salve", {heal(300)}),
          item("nameless", "", {})},
         {"healing item 30 (salve): no single item of the chain by that name",
          "healing item 27 (): no single item of the chain by that name"}},
        {"in the saltmarsh edition the hanja is compared, so an item without one is never found",
         {roster_item(30, "藥"), roster_item(31, "salve")},
         EditionId::saltmarsh,
         {item("salve", "salve", {heal(300)}, "", "藥"), item("strong", "salve", {heal(300)})},
         {item("salve", "salve", {heal(600)}, "", "藥"), item("strong", "salve", {heal(300)})},
         {"salve: [Heal { power: 300 }] -> [Heal { power: 600 }]",
          "healing item 31 (salve): no single item of the chain by that name"}},
        {"an item that does not heal in the original is left alone",
         {roster_item(5, "salve"), roster_item(33, "salve")},
         EditionId::tinderbox,
         {item("salve", "salve", {heal(300)})},
         {item("salve", "salve", {heal(300)})},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = convert_item_rules(c.roster, c.edition, c.chain);
        EXPECT_EQ(result.records, c.converted);
        EXPECT_EQ(result.notes, c.notes);
    }
}

// --- The rules step ---

kestrel::pack::TerrainDef plain_terrain() {
    kestrel::pack::TerrainDef t;
    t.id = "plain";
    t.name = "Plain";
    t.glyph = U'.';
    t.cost = {{"foot", 1}};
    return t;
}

kestrel::pack::ClassDef archer_class() {
    kestrel::pack::ClassDef c;
    c.id = c.sprite = c.family = "archer";
    c.name = "Archer";
    c.tier = 1;
    c.move_type = "foot";
    c.range = {variant::RangeSpec::Shape{"archer"}};
    c.hp = 100;
    return c;
}

kestrel::pack::StrategyDef scorch_strategy() {
    kestrel::pack::StrategyDef s;
    s.id = "scorch";
    s.name = "Scorch";
    s.range = {variant::RangeSpec::Shape{"range8"}};
    s.effects = {{Effect::Damage{1}}};
    return s;
}

// One record of each kind, each differing from the plain tables somewhere.
load::BaseGameData small_chain() {
    load::BaseGameData d;
    kestrel::pack::TerrainDef gate;
    gate.id = "gate";
    gate.name = "Gate";
    gate.glyph = U'G';
    d.terrain = {plain_terrain(), gate};
    d.classes = {archer_class()};
    d.sprite_move_types = load::sprite_move_types(d.classes);
    d.strategies = {scorch_strategy()};
    d.items = {item("salve", "상처약", {heal(300)}, "(300)")};
    d.rules.level_cap = 30;
    d.has_game_rules = true;
    return d;
}

RulesTables plain_tables() {
    exe::MoveTables move;
    for (auto& row : move.movement_costs)
        row.fill(2);
    move.terrain_effects.fill(5);
    ClassRuleTables classes = ClassRuleTables::of(exe::CombatTables{});
    StrategyRuleTables strategies = StrategyRuleTables::of(exe::StrategyTables{});
    return {move, classes, strategies};
}

testing::RosterBytes roster_bytes() {
    testing::RosterBuilder roster;
    roster.items[30].name = *text::encode_euc_kr("상처약");
    return roster.bytes();
}

enum class Roster { good, absent, wrong_size };

struct RulesCase {
    std::string name;
    std::function<void(load::BaseGameData&, RulesTables&)> change;
    Roster roster;
    ImportStatus status;
    std::string summary;
    Texts errors;
    Texts keys;  // of the rules index
    bool read_roster;
};

TEST(ConvertRules, WritesTheFilesItCanAndReportsTheOthers) {
    const Texts all = {"terrain", "classes", "strategies", "game", "items"};
    const std::string all_summary =
        "3 terrain (5 notes), 1 classes (3 notes), 1 strategies (1 notes), the original strategy formulas, "
        "1 items (9 notes)";
    const std::string missing = "PRIME.EXE missing";
    auto no_prime_exe = [&](load::BaseGameData&, RulesTables& t) {
        t.movement = std::unexpected(missing);
        t.classes = std::unexpected(missing);
        t.strategies = std::unexpected(missing);
    };
    auto empty = [](load::BaseGameData& d, RulesTables&) { d = load::BaseGameData{}; };
    const RulesCase cases[] = {
        {"all five files", {}, Roster::good, ImportStatus::Extracted, all_summary, {}, all, true},
        {"a chain without rules reads no roster",
         empty,
         Roster::good,
         ImportStatus::MissingSource,
         "the pack chain has no rules to start from",
         {},
         {},
         false},
        {"a chain without terrain converts the rest",
         [](load::BaseGameData& d, RulesTables&) { d.terrain.clear(); },
         Roster::good,
         ImportStatus::Extracted,
         "1 classes (3 notes), 1 strategies (1 notes), the original strategy formulas, 1 items (9 notes)",
         {},
         {"classes", "strategies", "game", "items"},
         true},
        {"no PRIME.EXE leaves the items",
         no_prime_exe,
         Roster::good,
         ImportStatus::Partial,
         "1 items (9 notes)",
         {"terrain rules: PRIME.EXE missing", "class rules: PRIME.EXE missing",
          "strategy rules: PRIME.EXE missing"},
         {"items"},
         true},
        {"no PRIME.EXE and no roster",
         no_prime_exe,
         Roster::absent,
         ImportStatus::Failed,
         "no rules converted",
         {"terrain rules: PRIME.EXE missing", "class rules: PRIME.EXE missing",
          "strategy rules: PRIME.EXE missing", "item rules: ROSTR.Q9 missing"},
         {},
         false},
        {"learn levels of the wrong shape cost the strategies and the game rules",
         [](load::BaseGameData&, RulesTables& t) { t.strategies->learn_levels.resize(35); },
         Roster::good,
         ImportStatus::Partial,
         "3 terrain (5 notes), 1 classes (2 notes), 1 items (9 notes)",
         {"strategy rules: the strategy tables do not have 36 strategies × 19 classes"},
         {"terrain", "classes", "items"},
         true},
        {"a chain without game rules",
         [](load::BaseGameData& d, RulesTables&) { d.has_game_rules = false; },
         Roster::good,
         ImportStatus::Extracted,
         "3 terrain (5 notes), 1 classes (3 notes), 1 strategies (1 notes), 1 items (9 notes)",
         {},
         {"terrain", "classes", "strategies", "items"},
         true},
        {"game rules but no strategies",
         [](load::BaseGameData& d, RulesTables&) {
             d.strategies.clear();
             d.classes[0].strategies = {{3, "scorch"}};
         },
         Roster::good,
         ImportStatus::Extracted,
         "3 terrain (5 notes), 1 classes (3 notes), 1 items (9 notes)",
         {},
         {"terrain", "classes", "items"},
         true},
        {"a converter's error costs only its file",
         [](load::BaseGameData&, RulesTables& t) {
             t.movement->class_move_types[0] = 9;
             t.classes->attack_coefficients[3] = 1;
         },
         Roster::good,
         ImportStatus::Partial,
         "1 strategies (1 notes), the original strategy formulas, 1 items (9 notes)",
         {"terrain rules: the original's move type 9 of class 0 is not 0-3",
          "class rules: the original's attack coefficient 1 of class 3 is not a multiple of 5"},
         {"strategies", "game", "items"},
         true},
        {"no roster",
         {},
         Roster::absent,
         ImportStatus::Partial,
         "3 terrain (5 notes), 1 classes (3 notes), 1 strategies (1 notes), the original strategy formulas",
         {"item rules: ROSTR.Q9 missing"},
         {"terrain", "classes", "strategies", "game"},
         false},
        {"a roster of the wrong size",
         {},
         Roster::wrong_size,
         ImportStatus::Partial,
         "3 terrain (5 notes), 1 classes (3 notes), 1 strategies (1 notes), the original strategy formulas",
         {"item rules: ROSTR.Q9: ROSTR.Q9 is 10 bytes; the verified layout is 19328 bytes"},
         {"terrain", "classes", "strategies", "game"},
         true},
    };
    for (const RulesCase& c : cases) {
        SCOPED_TRACE(c.name);
        testing::InstallBuilder install;
        if (c.roster == Roster::good) install.file("rostr.q9", roster_bytes());
        if (c.roster == Roster::wrong_size) install.file("ROSTR.Q9", "0123456789");
        auto folder = install::InstallFolder::open(install.root());
        ASSERT_TRUE(folder);
        load::BaseGameData chain = small_chain();
        RulesTables tables = plain_tables();
        if (c.change) c.change(chain, tables);

        ImportReport report;
        report.sources = {{"PRIME.EXE", "digest"}};
        OutputSink sink = OutputSink::memory();
        auto out = convert_rules(*folder, 0, EditionId::tinderbox, tables, chain, sink, report);
        ASSERT_TRUE(out) << out.error().text();
        EXPECT_EQ(out->report.status, c.status);
        EXPECT_EQ(out->report.summary, c.summary);
        EXPECT_EQ(out->report.errors, c.errors);
        EXPECT_EQ(out->report.outputs, c.keys.size());
        Texts keys, paths;
        for (const auto& e : out->rules_index) {
            keys.push_back(e.key);
            paths.push_back(e.path);
        }
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(sink.written(), paths);
        const bool terrain_written = std::ranges::find(c.keys, "terrain") != c.keys.end();
        EXPECT_EQ(out->terrain_ids, terrain_written
                                        ? std::optional<Texts>(Texts{"plain", "gate", "closed_gate"})
                                        : std::nullopt);
        ASSERT_EQ(out->report.sources.size(), c.read_roster ? 2u : 1u);
        if (c.read_roster) {
            EXPECT_EQ(out->report.sources[1].file, "ROSTR.Q9");
        }
    }
}

// The text of a file the sink holds.
std::string file_text(const OutputSink& sink, const std::string& path) {
    const auto& bytes = sink.files().at(path);
    return std::string(bytes.begin(), bytes.end());
}

std::string header(std::string_view label) {
    return std::string(label) +
           " of the original mode: the pack chain's with the values read from the player's\n"
           "# PRIME.EXE (docs/reverse-engineering/FORMATS.md §10), written by `kestrel-tools original pack`\n"
           "# (do not edit; run the importer again).\n\n";
}

TEST(ConvertRules, EveryFileReadsBackAsTheConvertedRecords) {
    testing::InstallBuilder install;
    install.file("ROSTR.Q9", roster_bytes());
    auto folder = install::InstallFolder::open(install.root());
    ASSERT_TRUE(folder);
    const load::BaseGameData chain = small_chain();
    const RulesTables tables = plain_tables();
    OutputSink sink = OutputSink::memory();
    auto out = convert_rules(*folder, 0, EditionId::tinderbox, tables, chain, sink, {});
    ASSERT_TRUE(out) << out.error().text();

    const auto terrain = convert_terrain_rules(*tables.movement, chain.terrain, chain.sprite_move_types);
    const auto classes = convert_class_rules(*tables.classes, &*tables.strategies, {"scorch"}, chain.classes);
    const auto strategies = convert_strategy_rules(*tables.strategies, chain.strategies);
    ASSERT_TRUE(terrain && classes && strategies);
    const auto roster = rostr::Roster::parse(roster_bytes(), false);
    ASSERT_TRUE(roster);
    const auto items = convert_item_rules(roster->items, EditionId::tinderbox, chain.items);

    auto read_back = [&]<class File>(const std::string& path, std::string_view label) {
        SCOPED_TRACE(path);
        const std::string text = file_text(sink, path);
        EXPECT_TRUE(text.starts_with("# " + header(label))) << text.substr(0, 400);
        auto file = File::from_toml_str(path, text);
        EXPECT_TRUE(file) << file.error().message;
        return file.value_or(File{});
    };
    EXPECT_EQ(read_back.operator()<kestrel::pack::TerrainFile>("rules/terrain.toml", "Terrain rules").terrain,
              terrain->records);
    EXPECT_EQ(read_back.operator()<kestrel::pack::ClassesFile>("rules/classes.toml", "Class rules").class_,
              classes->records);
    EXPECT_EQ(read_back.operator()<kestrel::pack::StrategiesFile>("rules/strategies.toml", "Strategy rules")
                  .strategy,
              strategies->records);
    kestrel::pack::GameRules game = chain.rules;
    game.strategy_formulas = kestrel::pack::StrategyFormulas::Original;
    EXPECT_EQ(read_back.operator()<kestrel::pack::GameRules>("rules/game.toml", "Game rules"), game);
    EXPECT_EQ(read_back.operator()<kestrel::pack::ItemsFile>("rules/items.toml", "Item rules").item,
              items.records);

    // The notes of every file, in file order.
    Notes notes = terrain->notes;
    notes.insert(notes.end(), classes->notes.begin(), classes->notes.end());
    notes.insert(notes.end(), strategies->notes.begin(), strategies->notes.end());
    notes.insert(notes.end(), items.notes.begin(), items.notes.end());
    EXPECT_EQ(out->report.notes, notes);
    EXPECT_EQ(terrain->notes, (Notes{"closed_gate: added (glyph K), the original's gates are closed",
                                     "plain: foot 1 -> 2", "plain: defense 0 -> 5",
                                     "closed_gate: foot cannot enter -> 2", "closed_gate: defense 0 -> 5"}));
    EXPECT_EQ(items.records[0].effects, Effects{heal(600)});
    EXPECT_EQ(items.records[0].desc, "(600)");
    ASSERT_EQ(out->report.sources.size(), 1u);
    EXPECT_EQ(out->report.sources[0].sha256, install::sha256_hex(roster_bytes()));
}

TEST(ConvertRules, EndsOnWhatItCannotReadOrWrite) {
    struct Case {
        std::string name;
        bool oversized_roster;
        std::function<void(load::BaseGameData&)> change;
        std::string error_path;  // of an Io error; empty: the install's file cannot be read
        Texts written;
    };
    const Case cases[] = {
        {"a roster that cannot be read",
         true,
         {},
         "",
         {"rules/terrain.toml", "rules/classes.toml", "rules/strategies.toml", "rules/game.toml"}},
        {"a record the encoder refuses",
         false,
         [](load::BaseGameData& d) { d.strategies[0].name = "\xff"; },
         "rules/strategies.toml",
         {"rules/terrain.toml", "rules/classes.toml"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::InstallBuilder install;
        if (c.oversized_roster) install.sparse_file("ROSTR.Q9", install::file_size_limit + 1);
        auto folder = install::InstallFolder::open(install.root());
        ASSERT_TRUE(folder);
        load::BaseGameData chain = small_chain();
        if (c.change) c.change(chain);
        OutputSink sink = OutputSink::memory();
        auto out = convert_rules(*folder, 0, EditionId::tinderbox, plain_tables(), chain, sink, {});
        ASSERT_FALSE(out);
        if (c.error_path.empty()) {
            EXPECT_TRUE(std::holds_alternative<ImportError::InstallUnreadable>(out.error().value))
                << out.error().text();
        } else {
            const auto* io = std::get_if<ImportError::Io>(&out.error().value);
            ASSERT_NE(io, nullptr) << out.error().text();
            EXPECT_EQ(io->path, c.error_path);
            EXPECT_FALSE(io->message.empty());
        }
        // What was written before stays.
        EXPECT_EQ(sink.written(), c.written);
    }
}

TEST(ConvertRules, TheSaltmarshRosterIsReadInBig5AndMatchedByHanja) {
    testing::RosterBuilder roster;
    roster.items[30].name = *text::encode_big5("傷藥");
    testing::InstallBuilder install;
    install.file("ROSTR.Q9", roster.bytes());
    auto folder = install::InstallFolder::open(install.root());
    ASSERT_TRUE(folder);
    load::BaseGameData chain;
    chain.items = {item("salve", "상처약", {heal(300)}, "", "傷藥")};
    OutputSink sink = OutputSink::memory();
    auto out = convert_rules(*folder, 1, EditionId::saltmarsh, plain_tables(), chain, sink, {});
    ASSERT_TRUE(out) << out.error().text();
    EXPECT_THAT(out->report.notes,
                ::testing::Contains("salve: [Heal { power: 300 }] -> [Heal { power: 600 }]"));
    auto items =
        kestrel::pack::ItemsFile::from_toml_str("rules/items.toml", file_text(sink, "rules/items.toml"));
    ASSERT_TRUE(items) << items.error().message;
    EXPECT_EQ(items->item[0].effects, Effects{heal(600)});
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::convert
