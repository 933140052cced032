/*
 * Turns fights into experience and experience into levels. The amount for a fight is computed from
 * the level gap without touching the state; crediting it is a separate step, which raises the unit
 * one level per full bar. Events are appended in order: the gain, then for each level the level-up
 * followed by the strategies it taught.
 */
#include "kestrel/battle/exp.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "kestrel/battle/combat.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/load/rules.hpp"
#include "kestrel/util/saturate.hpp"

namespace kestrel::battle {

namespace {

constexpr std::int64_t kI32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kI32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::uint64_t kU32Max = std::numeric_limits<std::uint32_t>::max();

// Rows are read as (lowest gap, exp) in ascending order of gap: the last row not above d applies,
// and a d below them all takes the first. With rows (-3, 2), (0, 8), (4, 20), a d of 2 gives 8 and
// a d of -9 gives 2.
std::int32_t table_lookup(const std::vector<pack::ExpPair>& table, std::int32_t d) {
    if (table.empty()) return 0;
    std::size_t i = 0;
    if (d < table[0][0]) return table[0][1];
    while (i + 1 < table.size() && d >= table[i + 1][0])
        ++i;
    return table[i][1];
}

using util::sat_add;
using util::sat_cast;

}  // namespace

std::uint32_t exp_for_fight(const BattleState& state, const load::LoadedPack& pack, std::uint64_t gainer,
                            std::uint64_t opponent, bool killed) {
    const auto& g = state.units.at(gainer);
    const auto& o = state.units.at(opponent);
    const auto d = sat_cast<std::int32_t>(std::int64_t{o.level} - std::int64_t{g.level});
    const auto& table = killed ? pack.rules.exp_kill : pack.rules.exp_attack;
    // A negative table entry counts as zero, which also keeps the unsigned cast from wrapping.
    const auto exp = static_cast<std::uint32_t>(std::max(table_lookup(table, d), 0));
    if (killed && o.commander) return sat_add(pack.rules.exp_commander, exp);
    return exp;
}

void gain_exp(BattleState& state, const load::LoadedPack& pack, std::uint64_t unit, std::uint32_t amount,
              Events& events) {
    if (amount == 0) return;
    auto& u = state.units.at(unit);
    if (u.side != Side::Player) return;
    events.push_back({BattleEvent::ExpGained{unit, amount}});
    u.exp = sat_add(u.exp, amount);
    const auto per_level = pack.rules.exp_per_level;
    // Without a size of bar no level is ever full; counting levels off a zero bar would never end.
    if (per_level == 0 || u.exp < per_level) return;
    // Each pass starts with at least one full bar, so the subtraction cannot wrap. At 100 per
    // level, 250 exp gives two levels and leaves 50.
    while (state.units.at(unit).level < pack.rules.level_cap) {
        state.units.at(unit).exp -= per_level;
        raise_level(state, pack, unit, events);
        if (state.units.at(unit).exp < per_level) return;
    }
    // At the level cap the bar stays one short of full and the surplus is dropped.
    state.units.at(unit).exp = per_level - 1;
}

void raise_level(BattleState& state, const load::LoadedPack& pack, std::uint64_t unit, Events& events) {
    auto& u = state.units.at(unit);
    const auto& cls = class_of(pack, u);
    // Must be read before the level changes, because the Learned events come from comparing both
    // lists.
    const auto before = load::strategies_known_at_level(pack, u.class_, u.level);
    u.level = sat_add(u.level, 1);

    const std::int64_t hp = std::int64_t{cls.hp} + std::int64_t{cls.hp_growth} * (std::int64_t{u.level} - 1);
    const auto new_max_hp = sat_cast<std::int32_t>(hp, 1);
    const std::int64_t mp = (std::int64_t{u.level} + 10) * std::max(u.int_, 0) / 40;
    const auto new_max_mp =
        static_cast<std::int32_t>(std::min(mp, std::int64_t{std::max(pack.rules.mp_cap, 0)}));

    const auto hp_gain = sat_cast<std::int32_t>(std::int64_t{new_max_hp} - u.max_hp);
    const auto mp_gain = sat_cast<std::int32_t>(std::int64_t{new_max_mp} - u.max_mp);
    u.max_hp = new_max_hp;
    u.max_mp = new_max_mp;
    // Current values move with the maxima: 30 of 50 HP becomes 36 of 56. An inactive unit gets the
    // new maxima only.
    if (u.active()) {
        u.hp = static_cast<std::int32_t>(
            std::min(std::max(std::int64_t{u.hp} + hp_gain, std::int64_t{0}), std::int64_t{u.max_hp}));
        u.mp = static_cast<std::int32_t>(
            std::min(std::max(std::int64_t{u.mp} + mp_gain, std::int64_t{0}), std::int64_t{u.max_mp}));
    }
    events.push_back({BattleEvent::LevelUp{unit, u.level, hp_gain, mp_gain}});

    const auto after = load::strategies_known_at_level(pack, u.class_, u.level);
    for (const auto& id : after)
        if (std::find(before.begin(), before.end(), id) == before.end())
            events.push_back({BattleEvent::Learned{unit, id}});
}

}  // namespace kestrel::battle
