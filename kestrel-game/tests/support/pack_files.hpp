#pragma once

// Data packs written as files for the loading tests: a small complete pack that loads and passes the
// checks, and packs that extend it.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/fake_platform.hpp"

namespace kestrel::test {

// File texts by path inside one pack directory.
using PackTexts = std::map<std::string, std::string>;

inline constexpr std::string_view kFixtureGame = R"(level_cap = 30
exp_per_level = 100
gold_cap = 99999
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
weather = { clear = 60, cloudy = 30, rain = 10 }
)";

inline constexpr std::string_view kFixtureTerrain = R"([[terrain]]
id = "plain"
name = "평지"
glyph = "."
cost = { foot = 1 }
)";

inline constexpr std::string_view kFixtureClasses = R"([[class]]
id = "infantry"
name = "보병"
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

inline constexpr std::string_view kFixtureCampaign = R"(title = "원정"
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
title = "끝"
)";

inline constexpr std::string_view kFixtureBattle = R"(id = "b01"
name = "첫 전투"
objective = "모두 물리치기"
turn_limit = 20
victory = [{ type = "defeat_all" }]
deploy = { max = 1, slots = [[0, 0]] }
units = [{ officer = "foe", side = "enemy", pos = [1, 1] }]
[map]
rows = "..\n.."
)";

// An officer of the fixture's one class.
inline std::string fixture_officer(std::string_view id, std::string_view name,
                                   std::string_view class_id = "infantry", std::string_view extra = {}) {
    return "[[officer]]\nid = \"" + std::string(id) + "\"\nname = \"" + std::string(name) + "\"\nclass = \"" +
           std::string(class_id) + "\"\nlevel = 1\nstr = 70\nint = 60\nlead = 65\n" + std::string(extra) +
           "\n";
}

// A pack.toml: `extra` is put after the id, name and version lines.
inline std::string fixture_manifest(std::string_view id, std::string_view name, std::string_view extra = {}) {
    return "id = \"" + std::string(id) + "\"\nname = \"" + std::string(name) + "\"\nversion = \"1.0\"\n" +
           std::string(extra);
}

// A complete pack "base" named "시험 팩" whose files all load and pass the checks.
inline PackTexts small_pack_texts() {
    PackTexts p;
    p["pack.toml"] =
        fixture_manifest("base", "시험 팩",
                         "officers = \"officers.toml\"\ncampaign = \"campaign.toml\"\n"
                         "battles = [\"battles/b01.toml\"]\n\n[rules]\n"
                         "game = \"rules/game.toml\"\nterrain = \"rules/terrain.toml\"\n"
                         "classes = \"rules/classes.toml\"\nstrategies = \"rules/strategies.toml\"\n"
                         "items = \"rules/items.toml\"\n");
    p["rules/game.toml"] = kFixtureGame;
    p["rules/terrain.toml"] = kFixtureTerrain;
    p["rules/classes.toml"] = kFixtureClasses;
    p["rules/strategies.toml"] = "";
    p["rules/items.toml"] = "";
    p["officers.toml"] =
        fixture_officer("hero", "영웅", "infantry", "lord = true\n") + fixture_officer("foe", "적장");
    p["campaign.toml"] = kFixtureCampaign;
    p["battles/b01.toml"] = kFixtureBattle;
    return p;
}

// Puts every text at `dir` + its path among the fake files.
inline void add_pack(FakeFiles& files, std::string_view dir, const PackTexts& texts, unsigned polls = 1) {
    for (const auto& [path, text] : texts)
        files.add(std::string(dir) + path, std::vector<std::uint8_t>(text.begin(), text.end()), polls);
}

}  // namespace kestrel::test
