// The rules step from a PRIME.EXE and a ROSTR.Q9 made here: the table groups it is given, and over the
// repository's base pack a converted pack, extending it as the game's conversion writes it, that loads
// and checks clean.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "base_pack_fixture.hpp"
#include "kestrel/check/pack.hpp"
#include "kestrel/import/convert/rules.hpp"
#include "kestrel/import/convert/terrain_rules.hpp"
#include "kestrel/import/pack/families.hpp"
#include "kestrel/import/pack/pack_toml.hpp"
#include "kestrel/import/text/legacy.hpp"
#include "kestrel/load/base_data.hpp"
#include "support/install_builder.hpp"
#include "support/mz_builder.hpp"
#include "support/original_install.hpp"
#include "support/over_base_pack.hpp"
#include "support/roster_builder.hpp"

namespace kestrel::import::convert {

using pack::ImportStatus;
using pack::OutputSink;
using pack::PackTomlInput;

namespace {
namespace KESTREL_UNITY_ID {

using variant::Effect;

// Names five healing items at the numbers that decide their effects. The spelling has to equal the
// base pack's item names, since tinderbox matches items by name; the encoding is the one read for
// edition 0.
testing::RosterBytes base_roster() {
    testing::RosterBuilder roster;
    auto name = [&](std::size_t number, std::string_view text) {
        roster.items[number].name = *text::encode_euc_kr(text);
    };
    name(27, "독주");
    name(29, "출정 북");
    name(30, "상처약");
    name(31, "고약");
    name(54, "영약");
    return roster.bytes();
}

// Runs the whole path: tables are read from a built executable, converted over the base pack, and
// the written files are loaded again on top of that pack. A value has to survive both the writing
// and the reading to pass.
TEST(ConvertRules, OverTheBasePackTheConvertedPackLoadsAndChecksClean) {
    ASSERT_TRUE(load::base_pack()) << load::base_pack().error();
    const load::BaseGameData chain = load::assemble_game_data(*load::base_pack(), "base", 255);
    const testing::ExeLayout layout = testing::playable_exe_layout(chain);
    const testing::BuiltExe exe = testing::build_exe(layout);
    const RulesTables tables = read_rules_tables(exe.bytes);
    // Each group can fail separately, so each is checked; a missing one would surface later only
    // as fewer converted files.
    ASSERT_TRUE(tables.movement) << tables.movement.error();
    ASSERT_TRUE(tables.classes) << tables.classes.error();
    ASSERT_TRUE(tables.strategies) << tables.strategies.error();
    testing::InstallBuilder install;
    install.file("ROSTR.Q9", base_roster());
    auto folder = install::InstallFolder::open(install.root());
    ASSERT_TRUE(folder);

    OutputSink sink = OutputSink::memory();
    auto out = convert_rules(*folder, 0, edition::EditionId::tinderbox, tables, chain, sink, {});
    ASSERT_TRUE(out) << out.error().text();
    EXPECT_EQ(out->report.status, ImportStatus::Extracted);
    // Comparing with an empty list makes a failure print the errors themselves.
    EXPECT_EQ(out->report.errors, std::vector<std::string>{});
    // Terrain, classes, strategies, game and items.
    EXPECT_EQ(out->rules_index.size(), 5u);

    PackTomlInput manifest;
    manifest.edition = edition::EditionId::tinderbox;
    // The manifest has to carry the index of the files just written, which gives the key and path
    // of each.
    manifest.rules = out->rules_index;
    auto loaded = testing::load_over_base_pack(sink.files(), manifest);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(testing::check_errors(*loaded), std::vector<check::Diagnostic>{});

    // The original's values came through.
    EXPECT_EQ(loaded->files.terrain.path, "rules/terrain.toml");
    EXPECT_EQ(loaded->rules.strategy_formulas, kestrel::pack::StrategyFormulas::Original);
    EXPECT_EQ(loaded->classes.at("archer").atk, 13);
    EXPECT_EQ(loaded->classes.at("archer").def, 11);
    // A tier of the family that borrows its sprite stays.
    EXPECT_EQ(loaded->classes.at("archer_2"), load::base_pack()->classes.at("archer_2"));
    // Roster item 54 stands for healing 1800 and morale 50, whatever amounts the base pack had.
    EXPECT_EQ(loaded->items.at("elixir").effects,
              (std::vector<Effect>{{Effect::Heal{1800}}, {Effect::Morale{50}}}));
    // Terrain is a list and not a map, so the record is searched for by its id.
    auto forest = std::ranges::find(loaded->terrain, "forest", &kestrel::pack::TerrainDef::id);
    ASSERT_NE(forest, loaded->terrain.end());
    EXPECT_EQ(forest->defense, 25);
    EXPECT_EQ(forest->cost.at("foot"), 3);
    // Notes are joined in file order with terrain first, so the first two are about terrain; later
    // ones belong to the other files.
    const std::vector<std::string> terrain_notes(out->report.notes.begin(), out->report.notes.begin() + 2);
    // These are the same changes as the loaded values above: the foot cost ends at 3 and the
    // defense at 25.
    EXPECT_EQ(terrain_notes, (std::vector<std::string>{"forest: foot 2 -> 3", "forest: defense 20 -> 25"}));
}

// The three groups are read independently, and each holds either its tables or the text of its own
// failure.
TEST(ReadRulesTables, EachGroupOrWhyItIsMissing) {
    const std::string no_startup = "no MZ header with the C start-up code that sets the data segment";
    testing::ExeLayout bad_reach;
    // Reach codes go up to 3, so a single 9 spoils the strategy group. It shows up as the fifth
    // number in the expected message.
    bad_reach.reach[4] = 9;
    const testing::ExeLayout good;
    struct Case {
        std::string name;
        std::optional<install::Bytes> exe;
        std::string movement, classes, strategies;  // the failure texts; empty: found
    };
    // 64 zero bytes have no MZ header, so the three groups fail for one shared reason, each under
    // its own prefix. The altered reach table leaves movement and classes readable.
    const Case cases[] = {
        {"no PRIME.EXE", std::nullopt, "PRIME.EXE missing", "PRIME.EXE missing", "PRIME.EXE missing"},
        {"no executable", install::Bytes(64, 0), "PRIME.EXE movement rules: " + no_startup,
         "PRIME.EXE class rules: " + no_startup, "PRIME.EXE strategy rules: " + no_startup},
        {"one group fails alone", testing::build_exe(bad_reach).bytes, "", "",
         "PRIME.EXE strategy rules: strategy reach: [0, 1, 2, 3, 9, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, "
         "2, 3, 0, "
         "1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3] has a reach code above 3"},
        {"every group found", testing::build_exe(good).bytes, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RulesTables tables = read_rules_tables(c.exe);
        // Generic because the groups hold different table types. An empty text means that the
        // group was found, as in the expected columns.
        auto failure = [](const auto& group) { return group ? std::string() : group.error(); };
        EXPECT_EQ(failure(tables.movement), c.movement);
        EXPECT_EQ(failure(tables.classes), c.classes);
        EXPECT_EQ(failure(tables.strategies), c.strategies);
        // Tables are compared only where the group should be found. The case with the bad reach is
        // also held against the good layout here, because it differs from it in nothing but the
        // reach. Had the group failed after all, the comparison would be false and not read an
        // absent value.
        if (c.movement.empty()) {
            EXPECT_EQ(tables.movement, good.move_tables());
        }
        if (c.classes.empty()) {
            EXPECT_EQ(tables.classes, ClassRuleTables::of(good.combat_tables()));
        }
        if (c.strategies.empty()) {
            EXPECT_EQ(tables.strategies, StrategyRuleTables::of(good.strategy_tables()));
        }
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::convert
