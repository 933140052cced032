/*
 * The constants and entry functions give TOML text, PackFixture::put files it under a resolved
 * path in one map, and load runs the real loader over that map. A test therefore fills or edits
 * `files` first and loads afterwards, as often as it likes. The pieces refer to each other by id
 * (campaign to battle, battle to map, officer to class), so an id changed in one place has to
 * change in the others.
 */
#pragma once

// Packs built in memory for the loader tests: a complete base pack, a mod that extends it, and helpers
// to change one file and read back the error a load ends with.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>

#include "kestrel/load/chain.hpp"
#include "kestrel/load/error.hpp"
#include "kestrel/load/loader.hpp"
#include "kestrel/load/memory_reader.hpp"

namespace kestrel::load::testing {

inline constexpr std::string_view kGameRules = R"(level_cap = 30
exp_per_level = 100
gold_cap = 999999
mp_cap = 200
morale_start = 80
morale_loss_pct = 50
confuse_morale = 20
exp_attack = [[0, 8]]
exp_kill = [[0, 30]]
exp_commander = 20
exp_support = 6
counter_divisor = 120
counter_damage_pct = 50
weather = { clear = 6, cloudy = 3, rain = 1 }
)";

// Tests swap lines such as `glyph = "~"` by exact text, so the spacing here matters to them as
// well as the values. The order matters too: plain, forest, river is what the loaded list is
// compared with.
inline constexpr std::string_view kTerrain = R"([[terrain]]
id = "plain"
name = "Plain"
glyph = "."
cost = { foot = 1 }

[[terrain]]
id = "forest"
name = "Forest"
glyph = "T"
tile = "woods"

[[terrain]]
id = "river"
name = "River"
glyph = "~"
)";

// A class with the given id, promotion table text and learned strategies.
inline std::string class_entry(std::string_view id, std::string_view extra = {}) {
    // `extra` lands inside the same [[class]] table, so it can add keys or open a sub-table. The
    // text is pasted without escaping: a quote in `id` would end the TOML string early.
    return "[[class]]\nid = \"" + std::string(id) + "\"\nname = \"" + std::string(id) +
           "\"\nfamily = \"foot\"\ntier = 1\nmove = 4\nmove_type = \"foot\"\nrange = \"adjacent4\"\natk = "
           "50\n"
           "def = 40\nhp = 100\nhp_growth = 10\ngeneric = [50, 40, 45]\nsprite = \"" +
           std::string(id) + "\"\n" + std::string(extra) + "\n";
}

inline std::string strategy_entry(std::string_view id) {
    return "[[strategy]]\nid = \"" + std::string(id) + "\"\nname = \"" + std::string(id) +
           "\"\nkind = \"attack\"\nmp = 6\nrange = \"range8\"\narea = \"single\"\ntarget = \"enemy\"\n"
           "effects = [{ type = \"damage\", power = 30 }]\n\n";
}

inline std::string item_entry(std::string_view id, std::string_view name) {
    return "[[item]]\nid = \"" + std::string(id) + "\"\nname = \"" + std::string(name) +
           "\"\nkind = \"weapon\"\n\n";
}

// The class is fixed to "infantry", which add_base defines; a pack with other classes needs to
// keep that id.
inline std::string officer_entry(std::string_view id, std::string_view name, std::string_view extra = {}) {
    return "[[officer]]\nid = \"" + std::string(id) + "\"\nname = \"" + std::string(name) +
           "\"\nclass = \"infantry\"\nlevel = 1\nstr = 70\nint = 60\nlead = 65\n" + std::string(extra) + "\n";
}

inline constexpr std::string_view kCampaign = R"(title = "March"
start = "n1"
starting_officers = ["hero"]

[[node]]
type = "battle"
id = "n1"
battle = "b01"
next = "end"

[[node]]
type = "ending"
id = "end"
title = "The End"
)";

// A battle file; `map` is the body of its [map] table.
inline std::string battle_file(std::string_view id, std::string_view map) {
    // [map] stands last because TOML gives each key after a table header to that table. A battle
    // key placed below it would become a map key.
    return "id = \"" + std::string(id) +
           "\"\nname = \"Battle\"\nobjective = \"Win\"\nturn_limit = 20\nunits = []\n"
           "victory = [{ type = \"defeat_all\" }]\ndeploy = { max = 2, slots = [[0, 0]] }\n[map]\n" +
           std::string(map) + "\n";
}

// The top-level keys have to stay above [rules] for the same reason. Tests that add a presentation
// insert it just before that header.
inline constexpr std::string_view kBaseManifest = R"(id = "base"
name = "Base"
version = "1"
officers = "officers.toml"
campaign = "campaign.toml"
battles = ["battles/b01.toml", "battles/b02.toml"]
dramas = ["dramas/intro.txt"]
maps = ["maps/maps.toml"]

[rules]
game = "rules/game.toml"
terrain = "rules/terrain.toml"
classes = "rules/classes.toml"
strategies = "rules/strategies.toml"
items = "rules/items.toml"
)";

struct PackFixture {
    MemoryFiles files;

    // Puts `text` at `path` of the pack in `dir`.
    void put(std::string_view dir, std::string_view path, std::string text) {
        // An existing entry is replaced, which is how tests change one file of a finished pack.
        // With an empty `dir` the key is the plain path, such as "pack.toml".
        files[resolve_pack_path(dir, path)] = std::move(text);
    }

    PackFileReader reader() const { return memory_reader(files); }

    // The reader is made anew on each call, so edits to `files` between two loads take effect.
    std::expected<LoadedPack, PackError> load() const { return load_pack(reader()); }

    // A complete pack without `extends` in `dir`.
    void add_base(std::string_view dir) {
        // A second call for the same `dir` puts these files back to their first state, even erased
        // ones, and leaves other files alone.
        put(dir, "pack.toml", std::string(kBaseManifest));
        put(dir, "rules/game.toml", std::string(kGameRules));
        put(dir, "rules/terrain.toml", std::string(kTerrain));
        put(dir, "rules/classes.toml",
            class_entry("infantry",
                        "promote = { to = \"guard\", level = 10, item = \"seal\" }\n"
                        "strategies = [{ level = 1, id = \"scorch\" }]") +
                class_entry("guard"));
        put(dir, "rules/strategies.toml", strategy_entry("scorch"));
        put(dir, "rules/items.toml", item_entry("sword", "Sword"));
        put(dir, "officers.toml", officer_entry("hero", "Hero") + officer_entry("friend", "Friend"));
        put(dir, "campaign.toml", std::string(kCampaign));
        // TOML drops the newline right after the opening quotes, so the first row is "..T" and not
        // an empty one.
        put(dir, "maps/maps.toml", "[[map]]\nid = \"field\"\nrows = \"\"\"\n..T\n.~.\n\"\"\"\n");
        put(dir, "battles/b01.toml", battle_file("b01", "use = \"field\""));
        // The doubled backslash leaves `\n` for TOML to turn into a line break: two rows of "TT".
        put(dir, "battles/b02.toml", battle_file("b02", "rows = \"TT\\nTT\""));
        put(dir, "dramas/intro.txt", "== intro\n@join friend\nHero: Welcome.\n\n== outro\nHero: Farewell.\n");
    }
};

// Null when the error is of another kind. The pointer leads into `e` and is good only as long as
// `e` lives.
inline const PackError::File* file_error(const PackError& e) {
    return std::get_if<PackError::File>(&e.value);
}

// The load fails with a File error at `file` whose message is `message`.
inline void expect_file_error(const std::expected<LoadedPack, PackError>& r, std::string_view file,
                              std::string_view message) {
    // A failed ASSERT leaves only this helper; the calling test goes on with its next statement.
    ASSERT_FALSE(r.has_value()) << "loaded without error";
    const auto* f = file_error(r.error());
    ASSERT_NE(f, nullptr) << r.error().display();
    EXPECT_EQ(f->file, file);
    EXPECT_EQ(f->message, message);
}

}  // namespace kestrel::load::testing
