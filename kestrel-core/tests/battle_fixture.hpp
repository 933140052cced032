/*
 * Gives the battle tests a small rule set, a way to set up states and a readable form of events.
 * The TOML texts replace files of the base pack and go through the loader, so a mistake the loader
 * rejects shows up as a test failure. A test passes a pack and map rows to StateBuilder, adds
 * units and then works on the public state. The builder does not keep the pack, so the same one
 * has to be handed to the functions under test as well.
 */
#pragma once

// A small battle pack loaded from inline TOML over the loader tests' base pack, and a builder of battle
// states on a map drawn as text rows.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrel/battle/event.hpp"
#include "kestrel/battle/state.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/map/battle_map.hpp"
#include "kestrel/pack/event.hpp"
#include "kestrel/pack/item.hpp"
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

// Both classes have 100 hp at level 1, the value StateBuilder::add gives its units. Cavalry loses
// 20 hp per level and so comes to 0 at level 6, which lets tests reach the lower limit. Hill,
// river and ford have no cost for horse, so cavalry cannot enter them.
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

// The anchor's -10 outweighs the 4 or 6 move points of the classes, so the sum falls below 0 and
// has to be held.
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

// The four differ in range, area or target, so targeting rules can be told apart. Scorch has the
// element fire, which forest lists and plain does not; blast names no element.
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
    // The base has to be added first, since the puts below replace its rules files.
    f.add_base("");
    f.put("", "rules/terrain.toml", std::string(kBattleTerrain));
    f.put("", "rules/classes.toml", std::string(kBattleClasses));
    f.put("", "rules/items.toml", std::string(kBattleItems));
    f.put("", "rules/strategies.toml", std::string(kBattleStrategies));
    return f;
}

inline load::LoadedPack load_battle_pack(const load::testing::PackFixture& f) {
    // A failed load is recorded with the loader's message and an empty pack is returned, because
    // ASSERT_ macros cannot be used in a function that returns a value. The test goes on, so later
    // lookups in that pack may fail too.
    auto pack = f.load();
    EXPECT_TRUE(pack.has_value()) << (pack ? "" : pack.error().display());
    return pack ? std::move(*pack) : load::LoadedPack{};
}

inline load::LoadedPack battle_pack() {
    // Each call loads again and returns by value, so a caller may change rules without touching
    // another test's pack.
    return load_battle_pack(battle_pack_files());
}

// A consumable usable in battle with these effects, or casting `strategy` when it has one.
inline pack::ItemDef battle_item(std::string id, std::vector<variant::Effect> effects,
                                 std::optional<std::string> strategy = {}) {
    // Effects and strategy may both be given. The item tests use this to show that a casting item
    // is judged by its strategy and not by its own effects.
    pack::ItemDef i;
    i.id = std::move(id);
    i.kind = pack::ItemKind::Consumable;
    i.battle_use = true;
    i.effects = std::move(effects);
    i.strategy = std::move(strategy);
    return i;
}

// A battle event fired by `trigger` that runs `actions`.
inline pack::EventDef event(variant::Trigger trigger, std::vector<variant::EventAction> actions,
                            bool once = true) {
    pack::EventDef e;
    e.trigger = std::move(trigger);
    e.actions = std::move(actions);
    e.once = once;
    return e;
}

// A battle state on `rows` (parsed against the pack's terrain) of battle "b01", turn 1, player phase.
struct StateBuilder {
    BattleState state;

    StateBuilder(const load::LoadedPack& pack, std::string_view rows) {
        // Rows that do not parse are recorded as a failure and leave the map as BattleState makes
        // it, so the test carries on without the drawn map.
        auto m = map::parse_map_rows(rows, {}, pack.terrain);
        EXPECT_TRUE(m.has_value()) << (m ? "" : m.error().message());
        if (m) state.map = std::move(*m);
        state.battle_id = "b01";
        state.turn = 1;
    }

    // Appends an active unit and returns its id.
    std::uint64_t add(Side side, Pos pos, std::string_view class_id = "infantry") {
        Unit u;
        // The id is the index in state.units, which unit() relies on, so units must not be removed
        // or reordered. Adding may move the vector's storage, so a reference from unit() must not
        // be used after the next add.
        u.id = state.units.size();
        u.side = side;
        u.name = "unit " + std::to_string(u.id);
        u.class_ = std::string(class_id);
        u.level = 1;
        u.hp = u.max_hp = 100;
        // Neither tile nor class is checked, so a test can place units off the map, on top of each
        // other or in a class the pack lacks.
        u.pos = pos;
        u.state = UnitState::Active;
        state.units.push_back(std::move(u));
        return state.units.back().id;
    }

    // An unknown id throws std::out_of_range instead of reading past the end.
    Unit& unit(std::uint64_t id) { return state.units.at(id); }
};

}  // namespace kestrel::battle::testing

namespace kestrel::battle {

// One line per event, for golden logs and readable failures.
inline std::string event_text(const BattleEvent& event) {
    const auto pos = [](Pos p) { return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")"; };
    const auto n = [](auto v) { return std::to_string(v); };
    // A struct inside a function cannot use the function's local variables, so it carries the two
    // lambdas as members. There is no catch-all overload: an event type added to the variant does
    // not compile until it has a text here.
    struct Text {
        decltype(pos) at;
        decltype(n) num;
        std::string operator()(const BattleEvent::PhaseStart& e) const {
            // The side's value is the index into the text table, so the table must keep the order
            // of the enum.
            return "PhaseStart " + std::string(variant::kSideTexts[static_cast<std::size_t>(e.side)]) + " " +
                   num(e.turn);
        }
        std::string operator()(const BattleEvent::Moved& e) const {
            std::string out = "Moved " + num(e.unit);
            for (const auto p : e.path)
                out.append(" ").append(at(p));
            return out;
        }
        std::string operator()(const BattleEvent::Strike& e) const {
            return "Strike " + num(e.attacker) + ">" + num(e.defender) + " damage " + num(e.damage) +
                   " morale " + num(e.morale_loss) + (e.counter ? " counter" : "");
        }
        std::string operator()(const BattleEvent::StrategyUsed& e) const {
            std::string out = "StrategyUsed " + num(e.caster) + " " + e.strategy + " " + at(e.target) + ":";
            for (const auto& h : e.hits) {
                // One bracket per entry, misses included, for example [2 hit damage 30 healed 0
                // morale 0]. A status of any kind prints as confused.
                out += " [" + num(h.unit) + (h.success ? " hit" : " miss") + " damage " + num(h.damage) +
                       " healed " + num(h.healed) + " morale " + num(h.morale) +
                       (h.status ? " confused" : "") + "]";
            }
            return out;
        }
        std::string operator()(const BattleEvent::ItemUsed& e) const {
            return "ItemUsed " + num(e.user) + ">" + num(e.target) + " " + e.item + " healed " +
                   num(e.healed) + " morale " + num(e.morale);
        }
        std::string operator()(const BattleEvent::Regenerated& e) const {
            return "Regenerated " + num(e.unit) + " hp " + num(e.hp) + " mp " + num(e.mp) + " morale " +
                   num(e.morale);
        }
        std::string operator()(const BattleEvent::Confused& e) const { return "Confused " + num(e.unit); }
        std::string operator()(const BattleEvent::StatusExpired& e) const {
            return "StatusExpired " + num(e.unit);
        }
        std::string operator()(const BattleEvent::WeatherChanged& e) const {
            return "WeatherChanged " +
                   std::string(variant::kWeatherTexts[static_cast<std::size_t>(e.weather)]);
        }
        std::string operator()(const BattleEvent::ExpGained& e) const {
            return "ExpGained " + num(e.unit) + " " + num(e.amount);
        }
        std::string operator()(const BattleEvent::LevelUp& e) const {
            return "LevelUp " + num(e.unit) + " level " + num(e.level) + " hp " + num(e.hp_gain) + " mp " +
                   num(e.mp_gain);
        }
        std::string operator()(const BattleEvent::Promoted& e) const {
            return "Promoted " + num(e.unit) + " " + e.from + ">" + e.to;
        }
        std::string operator()(const BattleEvent::Learned& e) const {
            return "Learned " + num(e.unit) + " " + e.strategy;
        }
        std::string operator()(const BattleEvent::Retreated& e) const { return "Retreated " + num(e.unit); }
        std::string operator()(const BattleEvent::Spawned& e) const {
            std::string out = "Spawned";
            for (const auto u : e.units)
                out.append(" ").append(num(u));
            return out;
        }
        std::string operator()(const BattleEvent::TreasureFound& e) const {
            // A find without an item prints a dash: 50 gold found by unit 0 reads TreasureFound 0
            // - 50.
            return "TreasureFound " + num(e.unit) + " " + e.item.value_or("-") + " " + num(e.gold);
        }
        std::string operator()(const BattleEvent::ItemDropped& e) const {
            return "ItemDropped " + num(e.unit) + " " + e.item;
        }
        std::string operator()(const BattleEvent::Drama& e) const {
            std::string out = "Drama " + e.scene;
            for (const auto& [officer, terrain] : e.terrain)
                out += " " + officer + "=" + terrain;
            return out;
        }
        std::string operator()(const BattleEvent::BonusAchieved& e) const {
            return "BonusAchieved " + num(e.exp);
        }
        std::string operator()(const BattleEvent::TerrainChanged& e) const {
            return "TerrainChanged " + at(e.pos);
        }
        std::string operator()(const BattleEvent::ObjectiveChanged& e) const {
            return "ObjectiveChanged " + e.text;
        }
        std::string operator()(const BattleEvent::Victory&) const { return "Victory"; }
        std::string operator()(const BattleEvent::Defeat& e) const {
            return "Defeat " + std::string(kDefeatReasonTexts[static_cast<std::size_t>(e.reason)]);
        }
    };
    return std::visit(Text{pos, n}, event.value);
}

inline std::vector<std::string> event_texts(const Events& events) {
    std::vector<std::string> out;
    for (const auto& e : events)
        out.push_back(event_text(e));
    return out;
}

// Lets a failing comparison of events show them as text.
inline void PrintTo(const BattleEvent& event, std::ostream* os) {
    *os << event_text(event);
}

}  // namespace kestrel::battle
