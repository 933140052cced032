#pragma once

// Plans on small hand-drawn maps: the battle fixture's pack with two defended, healing terrains, and an
// AI context built straight from a state, with no danger and no zones unless a test sets them, so that
// every number a test expects follows from what the test itself put there.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "battle_fixture.hpp"
#include "kestrel/battle/ai/context.hpp"
#include "kestrel/battle/board.hpp"
#include "kestrel/battle/combat.hpp"
#include "kestrel/battle/range.hpp"
#include "kestrel/pack/class.hpp"

namespace kestrel::battle::testing {

// Glyphs besides the battle fixture's: F fort (defence 20, heals a tenth), C camp (defence 10, heals 1 %).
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
)";

inline load::testing::PackFixture ai_pack_files() {
    auto f = battle_pack_files();
    f.put("", "rules/terrain.toml", std::string(kBattleTerrain) + std::string(kAiTerrain));
    return f;
}

struct AiScene {
    load::LoadedPack pack;
    StateBuilder b;

    explicit AiScene(std::string_view rows, load::LoadedPack p = load_battle_pack(ai_pack_files()))
        : pack(std::move(p)), b(pack, rows) {}

    std::uint64_t add(Side side, Pos pos, std::string_view class_id = "infantry") {
        return b.add(side, pos, class_id);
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
