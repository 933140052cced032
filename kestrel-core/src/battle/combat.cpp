/*
 * Works out what one strike does and carries out a whole exchange of blows. Damage is the
 * attacker's power less a share of the defender's power set by class affinity, then scaled by the
 * terrain under the defender; morale enters both powers as the bonus. `resolve_attack` changes the
 * state step by step, and its later steps read the hp and morale the earlier ones left.
 * `attack_forecast` predicts the same exchange without changing the state, so the two must be kept
 * in step. Chances draw from the state's generator, which makes the number and order of draws part
 * of the result.
 */
#include "kestrel/battle/combat.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "battle/rules.hpp"
#include "kestrel/battle/exp.hpp"
#include "kestrel/battle/range.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/pack/class.hpp"
#include "kestrel/pack/item.hpp"
#include "kestrel/pack/terrain.hpp"
#include "kestrel/util/saturate.hpp"

namespace kestrel::battle {

namespace {

// (level + 10) times a power sum reaches about 10^20, past 64 bits, before the clamp.
using util::Wide;

constexpr std::int64_t kI32Max = std::numeric_limits<std::int32_t>::max();

using util::sat_cast;

using detail::original_formulas;

// The power formula shared by attack (class atk, str, weapon) and defence (class def, lead, armour).
std::int32_t power(std::uint32_t level, std::int32_t class_value, std::int32_t bonus, std::int32_t stat,
                   std::int32_t item_pct) {
    // The stat is held to 0..139 so that the divisor below stays at least 1. The term climbs
    // steeply: 28 at stat 0, 100 at stat 100, 4000 at stat 139.
    const std::int64_t s = std::min(std::max(stat, 0), 139);
    const std::int64_t q = 4000 / (140 - s);
    // Level 5, class value 8, bonus 50 and stat 100 give 15 * (80 + 50 + 100) / 10 = 345.
    Wide p = (Wide{level} + 10) * (Wide{class_value} * 10 + bonus + q) / 10;
    // The percentage is the whole factor, not an addition: 120 turns 345 into 414, and 80 would
    // lower it. Zero skips the step, which is how an empty slot or an unknown item leaves the
    // power alone.
    if (item_pct > 0) p = p * item_pct / 100;
    return sat_cast<std::int32_t>(p, 0);
}

std::int32_t item_pct(const load::LoadedPack& pack, const std::optional<std::string>& slot, bool attack) {
    if (!slot) return 0;
    const auto* item = pack.find_item(*slot);
    if (item == nullptr) return 0;
    return attack ? item->atk_pct : item->def_pct;
}

std::int32_t flanking_units(const BattleState& state, std::uint64_t attacker, std::uint64_t defender) {
    const auto& a = state.units.at(attacker);
    const auto& d = state.units.at(defender);
    std::int32_t n = 0;
    for (const auto& u : state.units) {
        // The attacker itself is left out, so what is counted is its helpers standing one straight
        // step from the defender.
        if (u.id == attacker || !u.active() || !same_camp(u.side, a.side)) continue;
        if (manhattan(u.pos, d.pos) == 1) ++n;
    }
    return n;
}

// The counter's damage with the defender striking at `defender_bonus`.
std::int32_t counter_damage(const BattleState& state, const load::LoadedPack& pack, std::uint64_t attacker,
                            std::uint64_t defender, std::int32_t defender_bonus) {
    const auto& a = state.units.at(attacker);
    // The roles are swapped: the defender strikes, and the attacker defends with its present
    // morale on its own tile. Going through `base_damage` keeps the flank bonus out of counters.
    // The striker's bonus is a parameter because the forecast passes a morale the state does not
    // hold yet.
    const std::int64_t base =
        base_damage(state, pack, defender, defender_bonus, attacker, a.morale, a.pos.x, a.pos.y);
    return sat_cast<std::int32_t>(Wide{base} * pack.rules.counter_damage_pct / 100, 1);
}

// The loss a hit actually takes off: never more than the unit's morale, never below 0.
std::int32_t applied_loss(std::int64_t loss, std::int32_t morale) {
    return static_cast<std::int32_t>(std::max<std::int64_t>(std::min<std::int64_t>(loss, morale), 0));
}

// Hp and morale of one strike on `target`; returns the morale taken.
std::int32_t take_hit(BattleState& state, const load::LoadedPack& pack, std::uint64_t target,
                      std::int32_t damage) {
    auto& t = state.units.at(target);
    t.hp = static_cast<std::int32_t>(std::max<std::int64_t>(std::int64_t{t.hp} - damage, 0));
    // The loss is figured from the full damage, even when the target had less hp left than that.
    const auto loss = applied_loss(morale_loss_of(pack, damage, t.max_hp), t.morale);
    t.morale -= loss;
    return loss;
}

bool counter_happens(BattleState& state, const load::LoadedPack& pack, std::uint64_t defender) {
    // A divisor below 1 turns counters off and also guards the division. Strength 60 with divisor
    // 150 gives 40, so draws 0 to 39 counter. The certain cases return without a draw, so the
    // generator moves on only for chances from 1 to 99.
    if (pack.rules.counter_divisor < 1) return false;
    const std::int64_t c = std::int64_t{state.units.at(defender).str} * 100 / pack.rules.counter_divisor;
    if (c >= 100) return true;
    if (c <= 0) return false;
    return state.rng.below(100) < c;
}

}  // namespace

const pack::ClassDef& class_of(const load::LoadedPack& pack, const Unit& unit) {
    // A class the pack lacks yields this shared default, so callers get a usable reference in both
    // cases. It is static because the reference outlives the call.
    static const pack::ClassDef kNoClass{};
    const auto it = pack.classes.find(unit.class_);
    return it == pack.classes.end() ? kNoClass : it->second;
}

const pack::ClassDef& class_of(const BattleState& state, const load::LoadedPack& pack, std::uint64_t unit) {
    return class_of(pack, state.units.at(unit));
}

const pack::TerrainDef* terrain_on(const BattleState& state, const load::LoadedPack& pack, Pos pos) {
    const auto& m = state.map;
    if (pos.x < 0 || pos.y < 0 || pos.x >= m.width || pos.y >= m.height) return nullptr;
    const auto cell =
        static_cast<std::size_t>(pos.x) + static_cast<std::size_t>(pos.y) * static_cast<std::size_t>(m.width);
    // The tile list may be shorter than width times height, and a tile may point past the id list;
    // both give null, as a position off the map does.
    if (cell >= m.tiles.size()) return nullptr;
    const std::size_t index = m.tiles[cell];
    if (index >= m.terrain_ids.size()) return nullptr;
    for (const auto& t : pack.terrain)
        if (t.id == m.terrain_ids[index]) return &t;
    return nullptr;
}

std::int32_t attack_power(const BattleState& state, const load::LoadedPack& pack, std::uint64_t unit,
                          std::int32_t bonus) {
    return attack_power(state, pack, unit, bonus, class_of(pack, state.units.at(unit)));
}

std::int32_t attack_power(const BattleState& state, const load::LoadedPack& pack, std::uint64_t unit,
                          std::int32_t bonus, const pack::ClassDef& unit_class) {
    // Taking the class as an argument lets `base_damage` look it up once and use it for both the
    // power and the affinity.
    const auto& u = state.units.at(unit);
    return power(u.level, unit_class.atk, bonus, u.str, item_pct(pack, u.equip.weapon, true));
}

std::int32_t defense_power(const BattleState& state, const load::LoadedPack& pack, std::uint64_t unit,
                           std::int32_t bonus) {
    return defense_power(state, pack, unit, bonus, class_of(pack, state.units.at(unit)));
}

std::int32_t defense_power(const BattleState& state, const load::LoadedPack& pack, std::uint64_t unit,
                           std::int32_t bonus, const pack::ClassDef& unit_class) {
    const auto& u = state.units.at(unit);
    return power(u.level, unit_class.def, bonus, u.lead, item_pct(pack, u.equip.armor, false));
}

std::int32_t class_affinity(const load::LoadedPack& pack, const pack::ClassDef& attacker,
                            const pack::ClassDef& defender) {
    const auto& outer = pack.rules.affinity;
    // No table, no row for the attacker's family or no entry for the defender's all count as the
    // neutral 100.
    if (outer.empty()) return 100;
    const auto it = outer.find(attacker.family);
    if (it == outer.end()) return 100;
    const auto jt = it->second.find(defender.family);
    return jt == it->second.end() ? 100 : jt->second;
}

std::int32_t class_affinity(const BattleState& state, const load::LoadedPack& pack, std::uint64_t attacker,
                            std::uint64_t defender) {
    return class_affinity(pack, class_of(state, pack, attacker), class_of(state, pack, defender));
}

std::int32_t base_damage(const BattleState& state, const load::LoadedPack& pack, std::uint64_t attacker,
                         std::int32_t attacker_bonus, std::uint64_t defender, std::int32_t defender_bonus,
                         std::int32_t x, std::int32_t y) {
    const auto& ac = class_of(state, pack, attacker);
    const auto& dc = class_of(state, pack, defender);
    const Wide a = attack_power(state, pack, attacker, attacker_bonus, ac);
    const Wide d = defense_power(state, pack, defender, defender_bonus, dc);
    const Wide f = class_affinity(pack, ac, dc);
    const auto* terrain = terrain_on(state, pack, Pos{x, y});
    const Wide t = terrain == nullptr ? 100 : Wide{100} - terrain->defense;
    // Affinity 100 subtracts half the defence and 150 three quarters of it, so a higher value
    // favours the defender. Attack 345 against defence 200 at affinity 100 leaves 245.
    const Wide r = a - d * f / 200;
    // On terrain with defence 20 a remainder of 245 becomes 80 * 245 / 100 = 196. The lower bound
    // of 1 means a strike does some damage even when the defence outweighs the attack.
    return sat_cast<std::int32_t>(t * r / 100, 1);
}

std::int32_t melee_damage(const BattleState& state, const load::LoadedPack& pack, std::uint64_t attacker,
                          std::uint64_t defender) {
    const auto& a = state.units.at(attacker);
    const auto& d = state.units.at(defender);
    const std::int32_t damage =
        base_damage(state, pack, attacker, a.morale, defender, d.morale, d.pos.x, d.pos.y);
    const auto bonus = flank_bonus_pct(state, attacker, defender);
    if (bonus == 0) return damage;
    // The damage is at least 1 here, so the cast to unsigned loses nothing. With two helpers, 196
    // becomes 196 * 120 / 100 = 235.
    const std::uint64_t boosted =
        static_cast<std::uint64_t>(damage) * static_cast<std::uint64_t>(100 + bonus) / 100;
    return static_cast<std::int32_t>(std::min<std::uint64_t>(boosted, kI32Max));
}

std::int32_t flank_bonus_pct(const BattleState& state, std::uint64_t attacker, std::uint64_t defender) {
    if (!state.extended_rules) return 0;
    // Each helper adds 10 percent, and a fourth adds nothing more.
    return std::min(10 * std::min(flanking_units(state, attacker, defender), 3), 30);
}

bool can_counter(const BattleState& state, const load::LoadedPack& pack, std::uint64_t attacker,
                 std::int32_t ax, std::int32_t ay, std::uint64_t defender) {
    // The attacker's tile comes in as `ax` and `ay` instead of being read from the unit, so a
    // caller can ask about a tile it does not stand on.
    const auto& d = state.units.at(defender);
    const auto& dc = class_of(pack, d);
    if (!dc.can_counter || !class_of(state, pack, attacker).provokes_counter) return false;
    const std::int64_t dx = std::int64_t{ax} - d.pos.x;
    const std::int64_t dy = std::int64_t{ay} - d.pos.y;
    // The attacker must be on one of the eight tiles around the defender, and the defender's own
    // range must also hold that exact offset. A class whose range has just the four straight
    // neighbours cannot answer a diagonal strike.
    if (std::max(std::abs(dx), std::abs(dy)) != 1) return false;
    // `resolve_attack` rolls confusion before it asks this, so a defender confused by the strike
    // loses its counter under these formulas.
    if (original_formulas(pack) && d.has_status()) return false;
    const auto offsets = parse_range_spec(dc.range);
    if (!offsets) return false;
    const variant::Offset want{static_cast<std::int32_t>(dx), static_cast<std::int32_t>(dy)};
    return std::find(offsets->begin(), offsets->end(), want) != offsets->end();
}

std::int64_t morale_loss_of(const load::LoadedPack& pack, std::int64_t damage, std::int32_t max_hp) {
    const std::int32_t pct = pack.rules.morale_loss_pct;
    // Damage of 0 or less costs no morale.
    if (pct < 1 || damage <= 0) return 0;
    const std::uint64_t num = static_cast<std::uint64_t>(damage) * static_cast<std::uint64_t>(pct);
    const std::uint64_t den = static_cast<std::uint64_t>(std::max(max_hp, 1));
    // The division rounds up, so a hit with a percentage of 1 or more costs at least 1 morale.
    // Damage 50 at 30 percent on 200 max hp is 1500 / 200 = 7.5, which becomes 8.
    return static_cast<std::int64_t>(std::min<std::uint64_t>((num + den - 1) / den, kI32Max));
}

ConfusionResult confusion_roll(BattleState& state, bool enabled, std::uint64_t unit,
                               std::int32_t previous_morale) {
    auto& u = state.units.at(unit);
    // `previous_morale` is the value before the change being judged, so the caller must save it
    // before touching the unit. A unit at 0 hp gets no roll and uses no draw.
    if (!enabled || u.hp == 0) return ConfusionResult::Nothing;
    const std::int32_t m = u.morale;
    if (m < previous_morale) {
        // A fall that ends below 30 confuses on draws 0 to 59. At 30 or above the first test ends
        // the check without a draw, so swapping the two would shift later rolls.
        if (m >= 30 || state.rng.below(100) >= 60) return ConfusionResult::Nothing;
        // A unit that already has a status has its first entry renewed instead of getting a second
        // one.
        if (u.has_status())
            u.statuses.front().turns = kStatusUntilCured;
        else
            u.statuses.push_back({StatusKind::Confused, kStatusUntilCured});
        return ConfusionResult::Confused;
    }
    // Besides a rise, sitting at exactly 100 is enough for a chance to recover, even if the morale
    // did not change.
    if ((m > previous_morale || m == 100) && u.has_status()) {
        const std::int64_t q =
            std::min<std::int64_t>(std::int64_t{std::max(m, 0)} + std::max(u.lead, 0), kI32Max);
        // Morale 60 and lead 90 make q 150, which cures on draws 0 to 49. Below 3 the chance would
        // round to 0 and from 300 it is certain, so neither case draws.
        if (q < 3) return ConfusionResult::Nothing;
        if (q <= 299 && state.rng.below(100) >= q / 3) return ConfusionResult::Nothing;
        u.statuses.clear();
        return ConfusionResult::Cured;
    }
    return ConfusionResult::Nothing;
}

void report_confusion(ConfusionResult r, std::uint64_t unit, Events& events) {
    if (r == ConfusionResult::Confused) events.push_back({BattleEvent::Confused{unit}});
    if (r == ConfusionResult::Cured)
        events.push_back({BattleEvent::StatusExpired{unit, StatusKind::Confused}});
}

void retreat_unit(BattleState& state, std::uint64_t unit, bool drops_allowed, Events& events) {
    auto& u = state.units.at(unit);
    // Leaving early for an inactive unit keeps its retreat event and its drop from being given
    // again.
    if (!u.active()) return;
    u.state = UnitState::Retreated;
    events.push_back({BattleEvent::Retreated{unit}});
    if (u.drop && drops_allowed) {
        state.items_found.push_back(*u.drop);
        events.push_back({BattleEvent::ItemDropped{unit, *u.drop}});
    }
}

void retreat_if_beaten(BattleState& state, std::uint64_t unit, Events& events) {
    const auto& u = state.units.at(unit);
    // Morale 0 alone does not remove a unit; it must also have a status. The confusion roll
    // therefore has to run before this call, as it does in `resolve_attack`.
    if (u.active() && (u.hp == 0 || (u.morale == 0 && u.has_status())))
        retreat_unit(state, unit, true, events);
}

std::vector<Pos> attack_range_tiles(const BattleState& state, const load::LoadedPack& pack,
                                    std::uint64_t unit, std::int32_t x, std::int32_t y) {
    std::vector<Pos> tiles;
    const auto offsets = parse_range_spec(class_of(state, pack, unit).range);
    // A range text that does not parse gives an empty reach, not an error.
    if (!offsets) return tiles;
    for (const auto& [dx, dy] : *offsets) {
        if (dx == 0 && dy == 0) continue;
        // The sums are made in 64 bits, so a far offset cannot overflow before the bounds test.
        const std::int64_t tx = std::int64_t{x} + dx;
        const std::int64_t ty = std::int64_t{y} + dy;
        if (tx < 0 || ty < 0 || tx >= state.map.width || ty >= state.map.height) continue;
        const Pos p{static_cast<std::int32_t>(tx), static_cast<std::int32_t>(ty)};
        // Repeated offsets are dropped, and the tiles keep the order of the range.
        if (std::find(tiles.begin(), tiles.end(), p) == tiles.end()) tiles.push_back(p);
    }
    return tiles;
}

std::vector<std::uint64_t> attack_targets_from(const BattleState& state, const load::LoadedPack& pack,
                                               std::uint64_t unit, std::int32_t x, std::int32_t y) {
    const auto side = state.units.at(unit).side;
    std::vector<std::uint64_t> ids;
    for (const auto& p : attack_range_tiles(state, pack, unit, x, y)) {
        const auto occupant = state.unit_at(p.x, p.y);
        if (!occupant || *occupant == unit || same_camp(state.units.at(*occupant).side, side)) continue;
        ids.push_back(*occupant);
    }
    // Sorting makes the result depend on unit ids and not on the order in which the range lists
    // its tiles.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

AttackForecast attack_forecast(const BattleState& state, const load::LoadedPack& pack, std::uint64_t attacker,
                               std::uint64_t defender) {
    AttackForecast f;
    f.damage = melee_damage(state, pack, attacker, defender);
    f.affinity = class_affinity(state, pack, attacker, defender);
    const auto& a = state.units.at(attacker);
    const auto& d = state.units.at(defender);
    // A strike that takes all the hp leaves nobody to answer, so the forecast ends without a
    // counter.
    if (f.damage >= d.hp || !can_counter(state, pack, attacker, a.pos.x, a.pos.y, defender)) return f;
    const auto loss = morale_loss_of(pack, f.damage, d.max_hp);
    // This mirrors `retreat_if_beaten`: a defender with a status whose morale falls to 0 leaves
    // before it can strike back.
    if (d.has_status() && loss >= d.morale) return f;
    // The counter is struck with the morale left after the hit, so the forecast has to work that
    // value out itself.
    const std::int32_t morale_after = d.morale - applied_loss(loss, d.morale);
    CounterForecast c;
    c.counter_damage = counter_damage(state, pack, attacker, defender, morale_after);
    if (pack.rules.counter_divisor >= 1) {
        // The same chance as in `counter_happens`, but limited to 0..100 and without a draw, since
        // a forecast must not move the generator.
        const std::int64_t chance = std::int64_t{d.str} * 100 / pack.rules.counter_divisor;
        c.counter_chance =
            static_cast<std::int32_t>(std::min<std::int64_t>(std::max<std::int64_t>(chance, 0), 100));
    }
    // A defender shaken below 30 morale is confused six times in ten and then cannot strike back.
    if (original_formulas(pack) && morale_after <= 29 && morale_after < d.morale)
        c.counter_chance = c.counter_chance * 10 / 25;
    f.counter = c;
    return f;
}

Events resolve_attack(BattleState& state, const load::LoadedPack& pack, std::uint64_t attacker,
                      std::uint64_t defender) {
    Events events;
    const bool original = original_formulas(pack);

    // Saved before `take_hit` lowers it, because the confusion roll compares the old value with
    // the new one.
    const std::int32_t defender_morale = state.units.at(defender).morale;
    const std::int32_t damage = melee_damage(state, pack, attacker, defender);
    const std::int32_t loss = take_hit(state, pack, defender, damage);
    events.push_back({BattleEvent::Strike{attacker, defender, damage, loss, false}});
    report_confusion(confusion_roll(state, original, defender, defender_morale), defender, events);
    // The retreat is settled before the counter, and the `active` test below then stops a beaten
    // defender from answering.
    retreat_if_beaten(state, defender, events);

    bool countered = false;
    const Pos apos = state.units.at(attacker).pos;
    // `counter_happens` stands last because it may draw a number; a defender that is gone or
    // cannot counter uses none.
    if (state.units.at(defender).active() && can_counter(state, pack, attacker, apos.x, apos.y, defender) &&
        counter_happens(state, pack, defender)) {
        countered = true;
        const std::int32_t attacker_morale = state.units.at(attacker).morale;
        const std::int32_t back =
            counter_damage(state, pack, attacker, defender, state.units.at(defender).morale);
        const std::int32_t back_loss = take_hit(state, pack, attacker, back);
        events.push_back({BattleEvent::Strike{defender, attacker, back, back_loss, true}});
        report_confusion(confusion_roll(state, original, attacker, attacker_morale), attacker, events);
        retreat_if_beaten(state, attacker, events);
    }

    // Both awards are worked out before either is given, so what the first changes cannot alter
    // the second. The last argument is true when the opponent's hp is 0, not when it left through
    // lost morale. A defender that did not counter earns 0.
    const auto attacker_exp =
        exp_for_fight(state, pack, attacker, defender, state.units.at(defender).hp == 0);
    const auto defender_exp =
        countered ? exp_for_fight(state, pack, defender, attacker, state.units.at(attacker).hp == 0) : 0u;
    gain_exp(state, pack, attacker, attacker_exp, events);
    gain_exp(state, pack, defender, defender_exp, events);
    return events;
}

}  // namespace kestrel::battle
