#pragma once

// Plans on small hand-drawn maps: the battle fixture's pack with two defended, healing terrains, and an
// AI context built straight from a state, with no danger and no zones unless a test sets them, so that
// every number a test expects follows from what the test itself put there.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "battle_fixture.hpp"
#include "kestrel/battle/ai/context.hpp"
#include "kestrel/battle/board.hpp"
#include "kestrel/battle/combat.hpp"
#include "kestrel/battle/command.hpp"
#include "kestrel/battle/range.hpp"
#include "kestrel/pack/class.hpp"

namespace kestrel::battle::testing {

// Glyphs besides the battle fixture's: F fort (defence 20, heals a tenth), C camp (defence 10, heals 1 %),
// M bog (a hundred to foot, closed to horse).
inline constexpr std::string_view kAiTerrain = R"(
[[terrain]]
id = "fort"
name = "Fort"
glyph = "F"
defense = 20
heal_hp = 10
cost = { foot = 1, horse = 1 }

[[terrain]]
id = "camp"
name = "Camp"
glyph = "C"
defense = 10
heal_hp = 1
cost = { foot = 1, horse = 1 }

[[terrain]]
id = "bog"
name = "Bog"
glyph = "M"
cost = { foot = 100 }
)";

// A lancer strikes back and draws strikes back; a mage knows every strategy below and the fixture's own.
inline constexpr std::string_view kAiClasses = R"(
[[class]]
id = "lancer"
name = "Lancer"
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
sprite = "lancer"
can_counter = true
provokes_counter = true

[[class]]
id = "mage"
name = "Mage"
family = "foot"
tier = 1
move = 4
move_type = "foot"
range = "adjacent4"
atk = 30
def = 30
hp = 100
hp_growth = 10
generic = [20, 60, 30]
sprite = "mage"
strategies = [{ level = 1, id = "scorch" }, { level = 1, id = "blast" }, { level = 1, id = "mend" },
              { level = 1, id = "rally" }, { level = 1, id = "drain" }, { level = 1, id = "dismay" },
              { level = 1, id = "daze" }, { level = 1, id = "uplift" }, { level = 1, id = "quake" }]
)";

inline constexpr std::string_view kAiStrategies = R"(
[[strategy]]
id = "drain"
name = "Drain"
kind = "heal"
mp = 2
range = "adjacent4"
area = "single"
target = "enemy"
effects = [{ type = "heal", power = 30 }]

[[strategy]]
id = "dismay"
name = "Dismay"
kind = "support"
mp = 3
range = "range8"
area = "single"
target = "enemy"
effects = [{ type = "morale", amount = -20 }]

[[strategy]]
id = "daze"
name = "Daze"
kind = "support"
mp = 3
range = "range8"
area = "single"
target = "enemy"
effects = [{ type = "status", status = "confused", turns = 3 }]

[[strategy]]
id = "uplift"
name = "Uplift"
kind = "support"
mp = 0
range = "self"
area = "single"
target = "ally"
effects = [{ type = "promote" }]

[[strategy]]
id = "quake"
name = "Quake"
kind = "attack"
mp = 8
range = "range8"
area = "all_in_range"
target = "enemy"
element = "fire"
effects = [{ type = "damage", power = 20 }]
)";

// Battle items: balm and salve heal alike, tonic lifts morale; nut heals too little to bother, and the
// scroll (a strategy), charm (a status) and herb (not for battle) are never considered.
inline constexpr std::string_view kAiItems = R"(
[[item]]
id = "balm"
name = "Balm"
kind = "consumable"
battle_use = true
effects = [{ type = "heal", power = 40 }]

[[item]]
id = "salve"
name = "Salve"
kind = "consumable"
battle_use = true
effects = [{ type = "heal", power = 40 }]

[[item]]
id = "tonic"
name = "Tonic"
kind = "consumable"
battle_use = true
effects = [{ type = "morale", amount = 20 }]

[[item]]
id = "nut"
name = "Nut"
kind = "consumable"
battle_use = true
effects = [{ type = "heal", power = 1 }]

[[item]]
id = "scroll"
name = "Scroll"
kind = "consumable"
battle_use = true
strategy = "mend"
effects = [{ type = "heal", power = 40 }]

[[item]]
id = "charm"
name = "Charm"
kind = "consumable"
battle_use = true
effects = [{ type = "heal", power = 40 }, { type = "status", status = "confused", turns = 2 }]
)";

inline load::testing::PackFixture ai_pack_files() {
    auto f = battle_pack_files();
    f.put("", "rules/terrain.toml", std::string(kBattleTerrain) + std::string(kAiTerrain));
    f.put("", "rules/classes.toml", std::string(kBattleClasses) + std::string(kAiClasses));
    f.put("", "rules/strategies.toml", std::string(kBattleStrategies) + std::string(kAiStrategies));
    f.put("", "rules/items.toml", std::string(kBattleItems) + std::string(kAiItems));
    return f;
}

struct AiScene {
    load::LoadedPack pack;
    StateBuilder b;

    explicit AiScene(std::string_view rows, load::LoadedPack p = load_battle_pack(ai_pack_files()))
        : pack(std::move(p)), b(pack, rows) {}

    // An active unit of level 1 with 100 troops and 80 morale, its other stats 0.
    std::uint64_t add(Side side, Pos pos, std::string_view class_id = "infantry") {
        const auto id = b.add(side, pos, class_id);
        b.unit(id).morale = 80;
        return id;
    }
    Unit& unit(std::uint64_t id) { return b.unit(id); }
    BattleState& state() { return b.state; }

    // The context of `unit` as the state stands now: its own tile as the only reachable one.
    ai::AiContext context(std::uint64_t unit) const {
        const auto& state = b.state;
        ai::AiContext cx(state, pack, unit);
        const Unit& u = state.units.at(unit);
        cx.board = occupancy_grid(state, pack);
        cx.reachable = {u.pos};
        cx.attack_offsets = distinct(class_of(pack, u).range, false);
        for (const auto& id : castable_strategies(state, pack, unit)) {
            const auto& s = pack.strategies.at(id);
            cx.castable.push_back(&s);
            cx.strategy_offsets.push_back(distinct(s.range, true));
        }
        cx.attack_power = attack_power(state, pack, unit, u.morale);
        cx.defense_power = defense_power(state, pack, unit, u.morale);
        cx.danger.assign(cx.board.occupants.size(), 0);
        cx.lord_threat.assign(state.units.size(), 0);
        cx.estimates.resize(state.units.size());
        cx.strategy_evals.resize(cx.castable.size());
        return cx;
    }

    static std::vector<variant::Offset> distinct(const variant::RangeSpec& spec, bool keep_centre) {
        std::vector<variant::Offset> out;
        for (const auto& o : parse_range_spec(spec).value_or(std::vector<variant::Offset>{})) {
            if (!keep_centre && o == variant::Offset{0, 0}) continue;
            if (std::find(out.begin(), out.end(), o) == out.end()) out.push_back(o);
        }
        return out;
    }
};

// Sets the danger of one tile of the context.
inline void set_danger(ai::AiContext& cx, Pos p, std::int64_t value) {
    cx.danger.at(cx.board.index(p.x, p.y)) = value;
}

}  // namespace kestrel::battle::testing

namespace kestrel::battle {

inline void PrintTo(const Command& command, std::ostream* os) {
    *os << debug_text(command);
}

}  // namespace kestrel::battle
