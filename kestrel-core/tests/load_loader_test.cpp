/*
 * Loads packs held in memory through the whole loader and checks either the merged pack or the
 * exact file and message of the error. Tests start from the base pack alone or from two_packs, a
 * mod over that base, then replace single files and load again. Two rules run through them: a pack
 * may override what its base defines, but may not define the same id twice itself. Many edits
 * search the fixture's text literally, so a change to its wording shows up here.
 */
#include "kestrel/load/loader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "load_fixture.hpp"

namespace kestrel::load {
namespace {
namespace KESTREL_UNITY_ID {

using namespace kestrel::load::testing;

// Changes the first match only. Missing text fails the test through EXPECT, since ASSERT cannot be
// used in a function that returns a value, and the text comes back unchanged; without that check a
// case could run on an unedited file.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
    auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The keys come in the map's own order, so the expected lists below are sorted by id and not in
// file order.
template <class Map>
std::vector<std::string> keys(const Map& m) {
    std::vector<std::string> out;
    for (const auto& [k, v] : m)
        out.emplace_back(k);
    return out;
}

TEST(LoadPack, BasePackAlone) {
    PackFixture f;
    // The empty directory makes this the top pack, the one whose pack.toml starts the load.
    f.add_base("");
    auto pack = f.load();
    ASSERT_TRUE(pack.has_value()) << pack.error().display();
    EXPECT_EQ(pack->manifest.id, "base");
    // The base manifest has no presentation table, so the default applies.
    EXPECT_EQ(pack->manifest.presentation.canvas, pack::kDefaultCanvas);
    ASSERT_EQ(pack->chain.size(), 1u);
    EXPECT_EQ(pack->rules.level_cap, 30u);
    ASSERT_EQ(pack->terrain.size(), 3u);
    EXPECT_EQ(pack->terrain[1].id, "forest");  // file order, not id order
    EXPECT_EQ(keys(pack->classes), (std::vector<std::string>{"guard", "infantry"}));
    EXPECT_EQ(keys(pack->officers), (std::vector<std::string>{"friend", "hero"}));
    EXPECT_EQ(keys(pack->maps), std::vector<std::string>{"field"});
    EXPECT_EQ(keys(pack->battles), (std::vector<std::string>{"b01", "b02"}));
    EXPECT_EQ(keys(pack->scenes), (std::vector<std::string>{"intro", "outro"}));
    // With no parent in the chain there is nothing to inherit from.
    EXPECT_TRUE(pack->inherited_scenes.empty());
    EXPECT_EQ(pack->campaign.node.size(), 2u);

    const auto& b01 = pack->battles.at("b01").map;
    // Expanding `use` fills in the rows but keeps the name, so it stays visible which map the
    // battle took.
    EXPECT_EQ(b01.use, "field");
    EXPECT_EQ(b01.rows, pack->maps.at("field").rows);
    // The infantry entry promotes to guard, which puts guard on infantry's line with the number 2.
    EXPECT_EQ(pack->class_lines.at("guard"), (ClassLine{"infantry", 2}));
}

// The base pack in ../base and a mod over it that overrides items, a map, a battle and a scene.
PackFixture two_packs() {
    // The mod names no terrain, classes, strategies, officers or campaign, so those have to come
    // from the base. The base sits at "../base" because the mod itself is at "", and `extends` is
    // resolved from there.
    PackFixture f;
    f.add_base("../base");
    f.put("", "pack.toml", R"(id = "mod"
name = "Mod"
version = "1"
extends = "../base"
battles = ["battles/b01.toml", "battles/b03.toml"]
dramas = ["dramas/mod.txt"]
maps = ["maps/mod.toml"]
rules = { items = "items.toml" }
presentation = { canvas = [640, 360] }
)");
    f.put("", "items.toml", item_entry("sword", "Long sword") + item_entry("bow", "Bow"));
    f.put("", "maps/mod.toml",
          "[[map]]\nid = \"field\"\nrows = \"~~\\n~~\"\n\n[[map]]\nid = \"ridge\"\nrows = \"#.\"\n"
          "legend = { \"#\" = \"forest\" }\ntheme = \"dusk\"\nimage = \"maps/ridge\"\n");
    // The rows here are white space only, which counts as not given; any visible glyph beside
    // `use` would be an error.
    f.put("", "battles/b01.toml", battle_file("b01", "use = \"ridge\"\nrows = \"\"\"\n   \n  \n\"\"\""));
    f.put("", "battles/b03.toml", battle_file("b03", "use = \"field\""));
    // `intro` replaces the base's scene and `side` is new, while the base's `outro` is left to be
    // inherited. No pack defines an officer `stranger`, and the load still succeeds.
    f.put("", "dramas/mod.txt", "== intro\nHero: A new start.\n\n== side\n@join stranger\n");
    return f;
}

TEST(LoadPack, ModOverridesItsBase) {
    auto pack = two_packs().load();
    ASSERT_TRUE(pack.has_value()) << pack.error().display();
    EXPECT_EQ(pack->manifest.id, "mod");
    EXPECT_EQ(pack->manifest.presentation.canvas, (pack::SizePair{640, 360}));
    // The chain runs from the top pack to its parent: index 0 is the mod, index 1 the base.
    ASSERT_EQ(pack->chain.size(), 2u);
    EXPECT_EQ(pack->chain[1].dir, "../base");
    // Each file reference keeps the directory of the pack that named it, so one merged pack can
    // read items from the mod and game rules from the base.
    EXPECT_EQ(pack->files.items, (PackFileRef{"", "items.toml"}));
    EXPECT_EQ(pack->files.game, (PackFileRef{"../base", "rules/game.toml"}));

    // Single files come whole from the nearest pack: the base's items are gone.
    EXPECT_EQ(keys(pack->items), (std::vector<std::string>{"bow", "sword"}));
    EXPECT_EQ(pack->items.at("sword").name, "Long sword");
    EXPECT_EQ(pack->terrain.size(), 3u);

    // Maps merge by id, unlike the single files above: the mod's `field` replaces the base's and
    // `ridge` is added.
    EXPECT_EQ(keys(pack->maps), (std::vector<std::string>{"field", "ridge"}));
    EXPECT_EQ(pack->maps.at("field").rows, "~~\n~~");

    EXPECT_EQ(keys(pack->battles), (std::vector<std::string>{"b01", "b02", "b03"}));
    const auto& b01 = pack->battles.at("b01").map;
    // The expanded map takes rows, legend, theme and image together from `ridge`.
    EXPECT_EQ(b01.use, "ridge");
    EXPECT_EQ(b01.rows, "#.");
    EXPECT_EQ(b01.legend, (pack::Legend{{"#", "forest"}}));
    EXPECT_EQ(b01.theme, "dusk");
    EXPECT_EQ(b01.image, "maps/ridge");
    // The base battle that uses `field` gets the mod's field: maps merge before battles expand.
    EXPECT_EQ(pack->battles.at("b03").map.rows, "~~\n~~");
    // This battle has rows of its own and names no map, so the override of `field` does not touch
    // it.
    EXPECT_EQ(pack->battles.at("b02").map.rows, "TT\nTT");

    EXPECT_EQ(keys(pack->scenes), (std::vector<std::string>{"intro", "outro", "side"}));
    // Only scenes that the top pack leaves alone count as inherited; `intro` exists in both packs
    // and is not listed.
    EXPECT_EQ(pack->inherited_scenes, (std::set<std::string, std::less<>>{"outro"}));
    ASSERT_FALSE(pack->scenes.at("intro").commands.empty());
    // The base's `intro` opens with @join and the mod's with a spoken line, so this shows that the
    // scene was replaced and not appended to.
    EXPECT_TRUE(std::holds_alternative<script::cmd::Say>(pack->scenes.at("intro").commands[0]));
}

TEST(LoadPack, FirstDefinitionIsNamedWhenAnIdRepeatsInOnePack) {
    // The base defines `field`; the mod then defines it twice, in two files. The error is at the second of
    // the mod's files and names the mod's first, not the file in which it stands itself.
    auto f = two_packs();
    f.put("", "pack.toml",
          replaced(f.files.at("pack.toml"), "maps = [\"maps/mod.toml\"]",
                   "maps = [\"maps/mod.toml\", \"maps/again.toml\"]"));
    // `other` comes first so that the repeated id is not the file's first map.
    f.put("", "maps/again.toml",
          "[[map]]\nid = \"other\"\nrows = \".\"\n\n[[map]]\nid = \"field\"\nrows = \".\"\n");
    expect_file_error(f.load(), "maps/again.toml",
                      "duplicate map id `field` (first defined in maps/mod.toml)");

    // Here both definitions stand in one file, so the file named as first is the one the error is
    // in.
    f.put("", "maps/again.toml", "[[map]]\nid = \"x\"\nrows = \".\"\n[[map]]\nid = \"x\"\nrows = \".\"\n");
    expect_file_error(f.load(), "maps/again.toml", "duplicate map id `x` (first defined in maps/again.toml)");
}

TEST(LoadPack, RepeatedBattlesAndScenesInOnePack) {
    {
        // The id inside the file counts, not its name: copy.toml repeats `b01`. The base's own
        // `b01` is no duplicate, because it belongs to another pack.
        auto f = two_packs();
        f.put("", "pack.toml",
              replaced(f.files.at("pack.toml"), "\"battles/b03.toml\"",
                       "\"battles/b03.toml\", \"battles/copy.toml\""));
        f.put("", "battles/copy.toml", battle_file("b01", "rows = \".\""));
        expect_file_error(f.load(), "battles/copy.toml",
                          "duplicate battle id `b01` (first defined in battles/b01.toml)");
    }
    {
        auto f = two_packs();
        f.put("", "pack.toml",
              replaced(f.files.at("pack.toml"), "[\"dramas/mod.txt\"]",
                       "[\"dramas/mod.txt\", \"dramas/more.txt\"]"));
        // Scene ids are compared across all the drama files of a pack, so a repeat in a second
        // file is found too.
        f.put("", "dramas/more.txt", "== side\nHero: Again.\n");
        expect_file_error(f.load(), "dramas/more.txt",
                          "duplicate scene id `side` (first defined in dramas/mod.txt)");
    }
}

// `file` serves twice: it is the file that gets replaced and the file the error has to name.
struct LoadErrorCase {
    std::string name;
    std::string file;  // replaced in the base pack (at "")
    std::string text;
    std::string message;
};

TEST(LoadPack, FileErrors) {
    const std::string terrain(kTerrain);
    // These entries leave out promotions and strategies, so the repeated or empty id is the only
    // thing wrong in the class cases.
    const std::string classes = class_entry("infantry") + class_entry("guard");
    // The same text is expected for each of the four keys. An empty `theme` is enough to set it
    // off, whereas blank rows or an empty legend are accepted, as AcceptedMaps shows.
    const std::string use_alone =
        "battle `b01` map: `use` takes the whole map from the map file; remove `rows`, `legend`, `theme` and "
        "`image`";
    const LoadErrorCase cases[] = {
        {"terrain empty id", "rules/terrain.toml", replaced(terrain, "id = \"forest\"", "id = \" \""),
         "terrain with an empty id"},
        {"terrain twice", "rules/terrain.toml", replaced(terrain, "id = \"river\"", "id = \"plain\""),
         "duplicate terrain id `plain`"},
        {"glyph twice", "rules/terrain.toml", replaced(terrain, "glyph = \"~\"", "glyph = \".\""),
         "terrain `river` reuses glyph '.' of terrain `plain`"},
        {"quote glyph twice", "rules/terrain.toml",
         replaced(replaced(terrain, "glyph = \"~\"", "glyph = \"'\""), "glyph = \".\"", "glyph = \"'\""),
         "terrain `river` reuses glyph '\\'' of terrain `plain`"},
        {"tab glyph twice", "rules/terrain.toml",
         replaced(replaced(terrain, "glyph = \"~\"", "glyph = \"\\t\""), "glyph = \"T\"", "glyph = \"\\t\""),
         "terrain `river` reuses glyph '\\t' of terrain `forest`"},
        {"class empty id", "rules/classes.toml", class_entry("") + classes, "class with an empty id"},
        {"class twice", "rules/classes.toml", classes + class_entry("guard"), "duplicate class id `guard`"},
        {"strategy twice", "rules/strategies.toml", strategy_entry("scorch") + strategy_entry("scorch"),
         "duplicate strategy id `scorch`"},
        {"item empty id", "rules/items.toml", item_entry("\u3000", "Blank"), "item with an empty id"},
        {"item twice", "rules/items.toml", item_entry("sword", "A") + item_entry("sword", "B"),
         "duplicate item id `sword`"},
        {"officer empty id", "officers.toml", officer_entry("  ", "Nobody"), "officer with an empty id"},
        {"officer twice", "officers.toml", officer_entry("hero", "A") + officer_entry("hero", "B"),
         "duplicate officer id `hero`"},
        {"node empty id", "campaign.toml", replaced(std::string(kCampaign), "id = \"end\"", "id = \"\""),
         "campaign node with an empty id"},
        {"node twice", "campaign.toml", replaced(std::string(kCampaign), "id = \"end\"", "id = \"n1\""),
         "duplicate campaign node id `n1`"},
        {"map empty id", "maps/maps.toml", "[[map]]\nid = \"\"\nrows = \".\"\n", "map with an empty id"},
        // The first pass over a file finds a bad legend before a repeated id.
        {"map legend key", "maps/maps.toml",
         "[[map]]\nid = \"field\"\nrows = \".\"\n"
         "[[map]]\nid = \"field\"\nrows = \".\"\n"
         "[[map]]\nid = \"c\"\nrows = \".\"\nlegend = { \"ab\" = \"plain\" }\n",
         "map legend key `ab` must be exactly one character"},
        {"map empty legend key", "maps/maps.toml",
         "[[map]]\nid = \"field\"\nrows = \".\"\nlegend = { \"\" = \"plain\" }\n",
         "map legend key `` must be exactly one character"},
        {"map rows", "maps/maps.toml", "[[map]]\nid = \"field\"\nrows = \".?\"\n",
         "map `field`: unknown map glyph ? at (1, 0)"},
        {"map legend terrain", "maps/maps.toml",
         "[[map]]\nid = \"field\"\nrows = \"x\"\nlegend = { \"x\" = \"lava\" }\n",
         "map `field`: legend maps x to unknown terrain `lava`"},
        {"battle empty id", "battles/b02.toml", battle_file("", "rows = \".\""), "battle with an empty id"},
        {"battle legend key", "battles/b02.toml",
         battle_file("b02", "rows = \".\"\nlegend = { \"..\" = \"plain\" }"),
         "map legend key `..` must be exactly one character"},
        {"use with legend", "battles/b01.toml",
         battle_file("b01", "use = \"field\"\nlegend = { \"x\" = \"plain\" }"), use_alone},
        {"use with rows", "battles/b01.toml", battle_file("b01", "use = \"field\"\nrows = \" . \""),
         use_alone},
        {"use with theme", "battles/b01.toml", battle_file("b01", "use = \"field\"\ntheme = \"\""),
         use_alone},
        {"use with image", "battles/b01.toml", battle_file("b01", "use = \"field\"\nimage = \"a\""),
         use_alone},
        {"use unknown", "battles/b01.toml", battle_file("b01", "use = \"nowhere\""),
         "battle `b01` map: uses unknown map `nowhere` (no map file of the pack defines it)"},
        {"battle rows", "battles/b02.toml", battle_file("b02", "rows = \"..\\n...\""),
         "battle `b02` map: row 1 has width 3, expected 2"},
        {"battle long row over short ones", "battles/b02.toml",
         battle_file(
             "b02", "rows = \"" + std::string(200'000, '.') +
                        [] {
                            // Together with the first row this makes 200,000 columns by 100,001
                            // rows, so work done over the full rectangle would take about 20
                            // billion steps. The check has to stop at the first short row, row 1,
                            // instead.
                            std::string rest;
                            for (int i = 0; i < 100'000; ++i)
                                rest += "\\n.";
                            return rest;
                        }() +
                        "\""),
         "battle `b02` map: row 1 has width 1, expected 200000"},
        {"battle no rows", "battles/b02.toml", battle_file("b02", "theme = \"x\""),
         "battle `b02` map: map has no rows"},
        {"drama", "dramas/intro.txt", "== intro\n" + std::string(10, '\n') + "@choice\n",
         "line 12: @choice has no options"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh pack for each case keeps one case's fault from reaching the next.
        PackFixture f;
        f.add_base("");
        f.put("", c.file, c.text);
        expect_file_error(f.load(), c.file, c.message);
    }
}

TEST(LoadPack, AcceptedMaps) {
    PackFixture f;
    f.add_base("");
    // A one-character key of several bytes; `use` beside rows of white space only.
    f.put("", "maps/maps.toml",
          "[[map]]\nid = \"field\"\nrows = \"\uC0B0.\"\nlegend = { \"\uC0B0\" = \"forest\" }\n");
    // Blank rows and an empty legend both count as not given, so `use` is still alone here.
    f.put("", "battles/b01.toml", battle_file("b01", "use = \"field\"\nrows = \"  \\n \\n\"\nlegend = {}"));
    auto pack = f.load();
    ASSERT_TRUE(pack.has_value()) << pack.error().display();
    // The legend key is three bytes in UTF-8 but one character, so the length rule has to count
    // characters. The battle gets the row unchanged.
    EXPECT_EQ(pack->battles.at("b01").map.rows, "\uC0B0.");
}

TEST(LoadPack, ReaderAndDecoderErrorsPassThrough) {
    PackFixture f;
    f.add_base("");
    // The manifest still lists the file, so the load asks for it and the reader has nothing to
    // give.
    f.files.erase("rules/items.toml");
    auto r = f.load();
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), PackError::not_found("rules/items.toml"));

    // Puts the erased items file back, so that the bad value below is the only fault left.
    f.add_base("");
    f.put("", "rules/game.toml", "level_cap = \"high\"\n");
    r = f.load();
    ASSERT_FALSE(r.has_value());
    const auto* e = file_error(r.error());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->file, "rules/game.toml");
    // `level_cap = ` takes 12 characters, so the value starts at column 13. Only the start of the
    // message is compared; the rest is the parser's wording.
    EXPECT_TRUE(e->message.starts_with("TOML parse error at line 1, column 13")) << e->message;

    // A byte-order mark is dropped before any file is decoded.
    f.add_base("");
    // This marks each file of the pack, the manifest and the drama script as well as the rules.
    for (auto& [path, text] : f.files)
        text.insert(0, "\xEF\xBB\xBF");
    auto bom = f.load();
    ASSERT_TRUE(bom.has_value()) << bom.error().display();
    // Rewriting the base files removes the marks again, and the two loads have to give equal
    // packs.
    f.add_base("");
    EXPECT_EQ(*bom, *f.load());
}

TEST(LoadPack, FramesAreCheckedAgainstTheMergedCanvas) {
    // The frame fits a 1280 by 800 canvas exactly in width (1000 + 280 = 1280) and is far too
    // large for 480 by 270.
    const std::string frame =
        "battle_frame = { image = \"ui/battle\", map = [0, 0, 1000, 700], info = [1000, 0, 280, 100], "
        "title = [1000, 100, 280, 100], status = [1000, 200, 280, 100] }";
    auto f = two_packs();
    // The presentation goes in before [rules]; after that header it would be read as a key of the
    // rules table.
    f.put("../base", "pack.toml",
          replaced(std::string(kBaseManifest), "[rules]",
                   "presentation = { canvas = [1280, 800], " + frame + " }\n[rules]"));
    // The canvas now comes from the mod and the frame from the base. Each is fine in its own pack,
    // so the fault shows only once the two are merged, and it is reported at the top pack's
    // manifest.
    f.put("", "pack.toml", replaced(f.files.at("pack.toml"), "canvas = [640, 360]", "canvas = [480, 270]"));
    expect_file_error(
        f.load(), "pack.toml",
        "presentation.battle_frame.map [0, 0, 1000, 700] must be a non-empty area inside the [480, 270] "
        "canvas (the battle frame of `../base/pack.toml`; declare one that fits this pack's canvas)");

    // Declared by the top pack itself, the message has no pointer to another pack.
    f.put("", "pack.toml",
          replaced(f.files.at("pack.toml"), "canvas = [480, 270]", "canvas = [480, 270], " + frame));
    expect_file_error(
        f.load(), "pack.toml",
        "presentation.battle_frame.map [0, 0, 1000, 700] must be a non-empty area inside the [480, 270] "
        "canvas");

    // Without a canvas of its own the top pack takes the base's, and the frame fits.
    f.put("", "pack.toml",
          replaced(f.files.at("pack.toml"), "presentation = { canvas = [480, 270], " + frame + " }\n", ""));
    // The edit above takes out the mod's whole presentation, its copy of the frame included, so
    // both canvas and frame now come from the base.
    auto pack = f.load();
    ASSERT_TRUE(pack.has_value()) << pack.error().display();
    EXPECT_EQ(pack->manifest.presentation.canvas, (pack::SizePair{1280, 800}));
    EXPECT_TRUE(pack->manifest.presentation.battle_frame.has_value());
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::load
