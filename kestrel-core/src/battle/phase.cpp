/*
 * Carries a battle from one side's phase to the next, until a side has units to act or the battle
 * has an outcome. `begin_battle` opens the first phase and `end_phase` moves on from the phase
 * stored in the state; both go through `start_phase`, whose false result means the side has no
 * phase to play. A starting phase heals, then settles statuses, then runs the triggered events,
 * each step working on what the one before it left. Random draws come from the generator kept in
 * the state, so adding, dropping or reordering a draw changes the later ones.
 */
#include "kestrel/battle/phase.hpp"

#include <algorithm>
#include <iterator>
#include <limits>
#include <utility>
#include <variant>

#include "battle/rules.hpp"
#include "kestrel/battle/combat.hpp"
#include "kestrel/battle/triggered.hpp"
#include "kestrel/battle/victory.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/pack/battle.hpp"
#include "kestrel/pack/class.hpp"
#include "kestrel/pack/item.hpp"
#include "kestrel/pack/terrain.hpp"
#include "kestrel/util/saturate.hpp"
#include "kestrel/variant/condition.hpp"
#include "kestrel/variant/trigger.hpp"

namespace kestrel::battle {

namespace {

using util::sat_cast;

using detail::original_formulas;

bool side_on_map(const BattleState& state, Side side) {
    return std::any_of(state.units.begin(), state.units.end(),
                       [&](const Unit& u) { return u.side == side && u.active(); });
}

bool anyone_on_map(const BattleState& state) {
    return std::any_of(state.units.begin(), state.units.end(), [](const Unit& u) { return u.active(); });
}

// Enemy closes the round: `end_phase` counts the turn up on leaving that phase, and Player opens
// the next one.
Side next_side(Side s) {
    switch (s) {
        case Side::Player:
            return Side::Ally;
        case Side::Ally:
            return Side::Enemy;
        case Side::Enemy:
            break;
    }
    return Side::Player;
}

void clear_marks(BattleState& state, Side side) {
    for (auto& u : state.units) {
        if (u.side != side) continue;
        u.moved = false;
        u.acted = false;
    }
}

// The active units on the map by tile, a later unit in list order holding a shared tile as on a board.
// Phase starts ask only for a few tiles, so a list of the units beats building a whole board.
class UnitsOnMap {
  public:
    explicit UnitsOnMap(const BattleState& state) : state_(state) {
        for (const auto& u : state.units)
            if (u.active() && inside(u.pos)) placed_.push_back({u.pos, u.id});
        // By tile, list order kept among units sharing one.
        std::stable_sort(placed_.begin(), placed_.end(),
                         [](const Placed& a, const Placed& b) { return a.pos < b.pos; });
    }

    const Unit* at(Pos p) const {
        // The search stops just past the last unit at or before `p`, so the entry before `end` is
        // the latest in list order on its tile. With units 2 and 5 both on `p`, `end` lies past 5
        // and 5 is returned.
        const auto end = std::upper_bound(placed_.begin(), placed_.end(), p,
                                          [](Pos q, const Placed& a) { return q < a.pos; });
        if (end == placed_.begin()) return nullptr;
        const Placed& last = *std::prev(end);
        // The entry found may stand on an earlier tile, hence the comparison with `p`. Its id
        // serves as an index into the unit list, hence the bound.
        return last.pos == p && last.id < state_.units.size() ? &state_.units[last.id] : nullptr;
    }

  private:
    struct Placed {
        Pos pos;
        std::uint64_t id = 0;
    };

    bool inside(Pos p) const {
        return p.x >= 0 && p.y >= 0 && p.x < state_.map.width && p.y < state_.map.height;
    }

    // Held by reference: the state must outlive the lookup, and a pointer from `at` lasts only
    // until the unit list is resized.
    const BattleState& state_;
    std::vector<Placed> placed_;
};

// The MP a neighbour with an aura class gives.
std::int64_t aura_from(const load::LoadedPack& pack, const UnitsOnMap& on_map, Pos p) {
    const Unit* n = on_map.at(p);
    if (n == nullptr || !class_of(pack, *n).mp_aura) return 0;
    return std::int64_t{n->level / 10} + 1;
}

// Terrain, equipment and neighbours add up to the raw gains `h`, `m` and `p`, which are cut to the
// room left below the unit's limits before they are applied. Negative heal and regen values of the
// pack count as zero.
void regenerate(BattleState& state, const load::LoadedPack& pack, const UnitsOnMap& on_map,
                std::uint64_t unit, Events& events) {
    const Unit& u = state.units[unit];
    std::int64_t h = 0;
    std::int64_t m = 0;
    std::int64_t p = 0;
    if (const auto* terrain = terrain_on(state, pack, u.pos)) {
        h = sat_cast<std::int32_t>(std::int64_t{u.max_hp} * std::max(terrain->heal_hp, 0) / 100);
        m = std::max(terrain->heal_morale, 0);
    }
    for (const auto* slot : {&u.equip.weapon, &u.equip.armor, &u.equip.accessory}) {
        const auto* item = *slot ? pack.find_item(**slot) : nullptr;
        if (item == nullptr) continue;
        m = sat_cast<std::int32_t>(m + std::max(item->regen_morale, 0));
        // Each percentage is cut to whole HP by itself: with 55 max HP, a terrain and an item of
        // 10 each give 5 + 5 = 10, not 11.
        h = sat_cast<std::int32_t>(h + std::int64_t{u.max_hp} * std::max(item->regen_hp, 0) / 100);
    }
    // In 64 bits: a unit of a damaged save may stand off the map, at the edge of the 32-bit range.
    for (const auto& [dx, dy] : {std::pair{0, -1}, std::pair{0, 1}, std::pair{-1, 0}, std::pair{1, 0}}) {
        const std::int64_t x = std::int64_t{u.pos.x} + dx;
        const std::int64_t y = std::int64_t{u.pos.y} + dy;
        if (x < 0 || y < 0 || x >= state.map.width || y >= state.map.height) continue;
        p = sat_cast<std::int32_t>(
            p + aura_from(pack, on_map, Pos{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)}));
    }

    // A unit at 240 of 250 HP with a raw gain of 25 gets 10. The outer `max` keeps a unit already
    // above its limit from losing the excess.
    const std::int64_t hp =
        std::max<std::int64_t>(std::min<std::int64_t>(h, std::int64_t{u.max_hp} - u.hp), 0);
    const std::int64_t morale =
        std::max<std::int64_t>(std::min<std::int64_t>(m, 100 - std::int64_t{u.morale}), 0);
    const std::int64_t mp =
        std::max<std::int64_t>(std::min<std::int64_t>(p, std::int64_t{u.max_mp} - u.mp), 0);
    Unit& w = state.units[unit];
    if (hp > 0 || morale > 0 || mp > 0) {
        w.hp += static_cast<std::int32_t>(hp);
        w.mp += static_cast<std::int32_t>(mp);
        w.morale += static_cast<std::int32_t>(morale);
        events.push_back(
            {BattleEvent::Regenerated{unit, static_cast<std::int32_t>(hp), static_cast<std::int32_t>(mp),
                                      static_cast<std::int32_t>(morale)}});
    }
    // The raw `m` is tested, not the capped gain, so a unit already at 100 morale gets the roll as
    // well.
    if (m >= 1) {
        // The roll takes the morale from before the gain: for a unit raised from 60 to 68 that is
        // 60.
        const auto before = static_cast<std::int32_t>(w.morale - morale);
        report_confusion(confusion_roll(state, original_formulas(pack), unit, before), unit, events);
    }
}

// A status runs out, and low morale confuses.
void run_statuses_engine(BattleState& state, const load::LoadedPack& pack, Side side, Events& events) {
    const std::int32_t line = pack.rules.confuse_morale;
    for (std::size_t i = 0; i < state.units.size(); ++i) {
        auto& u = state.units[i];
        if (u.side != side || !u.active()) continue;
        // A unit at or below the line has its statuses held, so a status expires only above the
        // line, where the second loop passes the unit over. No unit loses a confusion and gets it
        // back in the same call.
        const auto expired = count_down_statuses(u.statuses, line >= u.morale);
        for (std::size_t n = 0; n < expired; ++n)
            events.push_back({BattleEvent::StatusExpired{i, StatusKind::Confused}});
    }
    for (std::size_t i = 0; i < state.units.size(); ++i) {
        const auto& u = state.units[i];
        if (u.side != side || !u.active() || u.morale > line || u.has_status()) continue;
        // With a line of 30, morale 20 gives 10 + 3 * 10 = 40 in 100, and morale 30 gives 10. From
        // 100 on, the test below short-circuits and no draw is taken.
        const std::int64_t chance = sat_cast<std::int32_t>(10 + 3 * (std::int64_t{line} - u.morale));
        if (chance < 100 && state.rng.below(100) >= chance) continue;
        auto& c = state.units[i];
        // A count of 1 goes at the next countdown if morale is above the line by then, and
        // otherwise stays at 1.
        c.statuses.push_back({StatusKind::Confused, 1});
        events.push_back({BattleEvent::Confused{i}});
        retreat_if_beaten(state, i, events);
    }
}

// Morale and leadership may shake a confusion off.
void run_statuses_original(BattleState& state, Side side, Events& events) {
    for (std::size_t i = 0; i < state.units.size(); ++i) {
        auto& u = state.units[i];
        if (u.side != side || !u.active() || !u.has_status()) continue;
        // The chance is a third of this sum: morale 90 and lead 60 make 150, so 50 in 100.
        const std::int64_t q =
            sat_cast<std::int32_t>(std::int64_t{std::max(u.morale, 0)} + std::max(u.lead, 0));
        // Below 3 the third is 0, and from 300 on it is at least 100; both ends are settled
        // without a draw.
        if (q < 3) continue;
        if (q <= 299 && state.rng.below(100) >= q / 3) continue;
        u.statuses.clear();
        events.push_back({BattleEvent::StatusExpired{i, StatusKind::Confused}});
    }
}

// The weather of a draw of `x` below the total of the chances.
Weather weather_of(const pack::WeatherChances& w, std::uint64_t x) {
    // With chances of 50, 30 and 20, draws 0 to 49 are clear, 50 to 79 cloudy and 80 to 99 rain.
    const std::uint64_t clear = static_cast<std::uint64_t>(std::max(w.clear, 0));
    const std::uint64_t cloudy = static_cast<std::uint64_t>(std::max(w.cloudy, 0));
    if (x < clear) return Weather::Clear;
    if (x < clear + cloudy) return Weather::Cloudy;
    return Weather::Rain;
}

// Negative chances count as zero here as in `weather_of`; otherwise the range of the draw and the
// bands it is sorted into would not match.
std::uint64_t weather_total(const pack::WeatherChances& w) {
    return static_cast<std::uint64_t>(std::max(w.clear, 0)) +
           static_cast<std::uint64_t>(std::max(w.cloudy, 0)) +
           static_cast<std::uint64_t>(std::max(w.rain, 0));
}

// The first turn from `turn` on at which a battle with no one on the map could change: a turn-start
// event's turn, a turn count a condition waits for, or the turn limit.
std::uint32_t next_eventful_turn(const BattleState& state, const load::LoadedPack& pack) {
    if (state.turn_limit <= state.turn) return state.turn;
    std::uint32_t best = state.turn_limit;
    const auto consider = [&](std::uint32_t t) {
        // Turns already past are ignored. The current turn does count, and then nothing is
        // skipped.
        if (t >= state.turn) best = std::min(best, t);
    };
    const auto& battle = battle_def(state, pack);
    for (const auto& e : battle.events)
        if (const auto* t = std::get_if<variant::Trigger::TurnStart>(&e.trigger.value)) consider(t->turn);
    const auto consider_condition = [&](const variant::Condition& c) {
        if (const auto* s = std::get_if<variant::Condition::SurviveTurns>(&c.value)) consider(s->turns);
    };
    std::for_each(battle.victory.begin(), battle.victory.end(), consider_condition);
    std::for_each(battle.defeat.begin(), battle.defeat.end(), consider_condition);
    if (battle.bonus) consider_condition(battle.bonus->condition);
    return best;
}

// With no one on the map, turn after turn only the weather is drawn until something can happen. Those
// turns are run through at once: the generator steps as their draws would, and the weather they leave
// is reported once.
void skip_empty_turns(BattleState& state, const load::LoadedPack& pack, Events& events) {
    if (anyone_on_map(state)) return;
    const std::uint32_t until = next_eventful_turn(state, pack);
    if (until <= state.turn) return;
    // From turn 5 to turn 9 four turns are skipped, each worth one weather draw: three are stepped
    // over here and `roll_weather` makes the fourth. The draw of turn 9 itself is left to
    // `start_phase`.
    const std::uint32_t skipped = until - state.turn;
    const auto& defs = battle_def(state, pack).events;
    if (state.fired.size() < defs.size()) state.fired.resize(defs.size(), false);
    if (weather_total(pack.rules.weather) > 0) state.rng.skip(skipped - 1);
    roll_weather(state, pack, events);
    state.turn = until;
}

}  // namespace

// Returns how many statuses ran out. Held ones still count down but stop at 1: 3 becomes 2, and 1
// stays 1. Otherwise those at 1 or less are erased before the rest are lowered, so the unsigned
// count cannot wrap below zero.
std::size_t count_down_statuses(std::vector<ActiveStatus>& statuses, bool hold) {
    if (hold) {
        for (auto& s : statuses)
            s.turns = static_cast<std::uint8_t>(std::max<std::uint8_t>(s.turns, 2) - 1);
        return 0;
    }
    const auto before = statuses.size();
    std::erase_if(statuses, [](const ActiveStatus& s) { return s.turns <= 1; });
    for (auto& s : statuses)
        --s.turns;
    return before - statuses.size();
}

void roll_weather(BattleState& state, const load::LoadedPack& pack, Events& events) {
    const auto& chances = pack.rules.weather;
    const std::uint64_t total = weather_total(chances);
    Weather w = Weather::Clear;
    if (total > 0) {
        // The total of three 32-bit chances may pass 32 bits; the draw scales to it in 128 bits.
        const unsigned __int128 scaled = static_cast<unsigned __int128>(state.rng.next() >> 32) * total;
        // The upper half of the draw acts as a fraction of 2^32: a draw of one half with a total
        // of 100 gives 50, and the result stays below the total. One draw is used, which
        // `skip_empty_turns` counts on.
        w = weather_of(chances, static_cast<std::uint64_t>(scaled >> 32));
    }
    if (w == state.weather) return;
    state.weather = w;
    events.push_back({BattleEvent::WeatherChanged{w}});
}

bool start_phase(BattleState& state, const load::LoadedPack& pack, Side side, Events& events) {
    state.phase = side;
    if (!side_on_map(state, side)) {
        if (side == Side::Player) roll_weather(state, pack, events);
        // A side with no one on the map still gets its events, since they may bring units in. Only
        // then is the phase reported and played, and the arrivals are neither healed nor put
        // through the status step.
        run_triggered_events(state, pack, state.turn, side, true, events);
        if (state.outcome || !side_on_map(state, side)) return false;
        events.push_back({BattleEvent::PhaseStart{side, state.turn}});
        clear_marks(state, side);
        return true;
    }
    events.push_back({BattleEvent::PhaseStart{side, state.turn}});
    if (side == Side::Player) roll_weather(state, pack, events);
    const UnitsOnMap on_map(state);
    for (std::size_t i = 0; i < state.units.size(); ++i)
        if (state.units[i].side == side && state.units[i].active())
            regenerate(state, pack, on_map, i, events);
    // Statuses come after healing and so judge the new morale: with a line of 30, a unit raised
    // from 28 to 33 is not confused by the engine's rule.
    if (original_formulas(pack))
        run_statuses_original(state, side, events);
    else
        run_statuses_engine(state, pack, side, events);
    clear_marks(state, side);
    run_triggered_events(state, pack, state.turn, side, false, events);
    return !state.outcome;
}

void end_phase(BattleState& state, const load::LoadedPack& pack, Events& events) {
    // Each pass starts one side, and a side that cannot act is passed over. With every side empty
    // the turn still climbs, so the loop ends at the turn limit at the latest.
    while (!state.outcome) {
        if (state.phase == Side::Enemy) {
            // This check comes before the limit, so a battle decided here on the last turn is not
            // lost to the limit. With a limit of 20, turn 20 is played through to the end of its
            // Enemy phase.
            check_end_of_turn(state, pack, state.turn, events);
            if (state.outcome) return;
            if (state.turn >= state.turn_limit) {
                declare_defeat(state, DefeatReason::TurnLimit, events);
                return;
            }
            ++state.turn;
            skip_empty_turns(state, pack, events);
        }
        if (start_phase(state, pack, next_side(state.phase), events)) return;
    }
}

Events begin_battle(BattleState& state, const load::LoadedPack& pack) {
    Events events;
    if (state.outcome) return events;
    if (const auto& intro = battle_def(state, pack).intro) events.push_back(drama_event(state, pack, *intro));
    // `start_phase` has stored Player as the phase even when it returns false, so `end_phase` goes
    // on with Ally.
    if (!start_phase(state, pack, Side::Player, events)) end_phase(state, pack, events);
    return events;
}

}  // namespace kestrel::battle
