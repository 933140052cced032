#pragma once

// A small battle pack loaded from inline TOML over the loader tests' base pack, and a builder of battle
// states on a map drawn as text rows.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "kestrel/battle/state.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/map/battle_map.hpp"
#include "load_fixture.hpp"

namespace kestrel::battle::testing {

// Glyphs: . plain, T forest (fire may be cast), ^ hill (foot only), ~ river (no one walks), = ford (foot
// for nothing).
inline constexpr std::string_view kBattleTerrain = R"([[terrain]]
id = "plain"
name = "Plain"
glyph = "."
cost = { foot = 1, horse = 1 }

[[terrain]]
id = "forest"
name = "Forest"
glyph = "T"
elements = ["fire"]
cost = { foot = 2, horse = 3 }

[[terrain]]
id = "hill"
name = "Hill"
glyph = "^"
cost = { foot = 3 }

[[terrain]]
id = "river"
name = "River"
glyph = "~"
elements = ["water"]

[[terrain]]
id = "ford"
name = "Ford"
glyph = "="
cost = { foot = 0 }
)";

inline constexpr std::string_view kBattleClasses = R"([[class]]
id = "infantry"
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

[[class]]
id = "cavalry"
name = "Cavalry"
family = "horse"
tier = 1
move = 6
move_type = "horse"
range = "adjacent4"
atk = 60
def = 40
hp = 100
hp_growth = -20
generic = [60, 30, 50]
sprite = "cavalry"
)";

inline constexpr std::string_view kBattleItems = R"([[item]]
id = "sword"
name = "Sword"
kind = "weapon"

[[item]]
id = "boots"
name = "Boots"
kind = "accessory"
move_bonus = 2

[[item]]
id = "anchor"
name = "Anchor"
kind = "accessory"
move_bonus = -10

[[item]]
id = "herb"
name = "Herb"
kind = "consumable"
)";

inline constexpr std::string_view kBattleStrategies = R"([[strategy]]
id = "scorch"
name = "Scorch"
kind = "attack"
mp = 6
range = "range8"
area = "single"
target = "enemy"
element = "fire"
effects = [{ type = "damage", power = 30 }]

[[strategy]]
id = "blast"
name = "Blast"
kind = "attack"
mp = 6
range = "range12"
area = "cross"
target = "enemy"
effects = [{ type = "damage", power = 30 }]

[[strategy]]
id = "mend"
name = "Mend"
kind = "heal"
mp = 4
range = "adjacent4"
area = "single"
target = "ally"
effects = [{ type = "heal", power = 30 }]

[[strategy]]
id = "rally"
name = "Rally"
kind = "support"
mp = 4
range = "range8"
area = "all_in_range"
target = "ally"
effects = [{ type = "morale", amount = 10 }]
)";

// The loader tests' base pack with the rules above in place of its own.
inline load::testing::PackFixture battle_pack_files() {
    load::testing::PackFixture f;
    f.add_base("");
    f.put("", "rules/terrain.toml", std::string(kBattleTerrain));
    f.put("", "rules/classes.toml", std::string(kBattleClasses));
    f.put("", "rules/items.toml", std::string(kBattleItems));
    f.put("", "rules/strategies.toml", std::string(kBattleStrategies));
    return f;
}

inline load::LoadedPack load_battle_pack(const load::testing::PackFixture& f) {
    auto pack = f.load();
    EXPECT_TRUE(pack.has_value()) << (pack ? "" : pack.error().display());
    return pack ? std::move(*pack) : load::LoadedPack{};
}

inline load::LoadedPack battle_pack() {
    return load_battle_pack(battle_pack_files());
}

// A battle state on `rows` (parsed against the pack's terrain) of battle "b01", turn 1, player phase.
struct StateBuilder {
    BattleState state;

    StateBuilder(const load::LoadedPack& pack, std::string_view rows) {
        auto m = map::parse_map_rows(rows, {}, pack.terrain);
        EXPECT_TRUE(m.has_value()) << (m ? "" : m.error().message());
        if (m) state.map = std::move(*m);
        state.battle_id = "b01";
        state.turn = 1;
    }

    // Appends an active unit and returns its id.
    std::uint64_t add(Side side, Pos pos, std::string_view class_id = "infantry") {
        Unit u;
        u.id = state.units.size();
        u.side = side;
        u.name = "unit " + std::to_string(u.id);
        u.class_ = std::string(class_id);
        u.level = 1;
        u.hp = u.max_hp = 100;
        u.pos = pos;
        u.state = UnitState::Active;
        state.units.push_back(std::move(u));
        return state.units.back().id;
    }

    Unit& unit(std::uint64_t id) { return state.units.at(id); }
};

}  // namespace kestrel::battle::testing
