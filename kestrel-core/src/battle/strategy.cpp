/*
 * Works out strategies: their chance, their strength, their effects on each target and a preview
 * for the player. `cast_strategy` turns the caster, rolls success for each target, applies the
 * effects through `CastOnTarget`, and then settles events, retreats and experience.
 * `strategy_preview` uses the same chance and amount formulas but draws no random numbers and
 * leaves the state alone. The pack chooses between two sets of formulas, told apart by
 * `original_formulas`. The order of calls to the random generator is part of the result, so moving
 * a roll changes the rolls after it.
 */
#include "kestrel/battle/strategy.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <variant>
#include <vector>

#include "battle/rules.hpp"
#include "kestrel/battle/board.hpp"
#include "kestrel/battle/combat.hpp"
#include "kestrel/battle/exp.hpp"
#include "kestrel/battle/range.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/pack/class.hpp"
#include "kestrel/pack/strategy.hpp"
#include "kestrel/pack/terrain.hpp"
#include "kestrel/util/saturate.hpp"

namespace kestrel::battle {

namespace {

// Level times intellect terms pass 64 bits only in sums of extremes; 128 bits keep them exact.
using util::Wide;

constexpr std::int64_t kI32Max = std::numeric_limits<std::int32_t>::max();

using util::sat_add;
using util::sat_cast;

using detail::original_formulas;

bool has_status_effect(const pack::StrategyDef& s) {
    return std::any_of(s.effects.begin(), s.effects.end(), [](const variant::Effect& e) {
        return std::holds_alternative<variant::Effect::Status>(e.value);
    });
}

// Intellect with the level's share: i + level x i div `per`.
Wide intellect(const Unit& u, std::int64_t per) {
    // Multiplied before dividing: intellect 80 at level 25 with `per` 50 gives 80 + 25 x 80 / 50 =
    // 120. Negative intellect counts as 0.
    const Wide i = std::max(u.int_, 0);
    return i + Wide{u.level} * i / per;
}

// The heal of `power` without its spread, before it is held to the missing hp; also the uncapped value.
std::int32_t heal_amount(const load::LoadedPack& pack, const Unit& caster, const Unit& target,
                         std::int32_t power, Wide* uncapped = nullptr) {
    Wide h;
    if (original_formulas(pack)) {
        // Level 10, intellect 60 and power 20 give 10 x 60 / 20 + 20 = 50.
        h = Wide{caster.level} * std::max(caster.int_, 0) / 20 + power;
    } else {
        // The same caster gives 2 x 72 + 20 = 164 here, or 82 if the target's morale is 29 or
        // less.
        h = 2 * intellect(caster, 50) + power;
        if (target.morale <= 29) h = h / 2;
    }
    if (uncapped) *uncapped = h;
    return sat_cast<std::int32_t>(h, 0);
}

// A heal of 50 on a unit with 80 of 100 hp gives 20. The floor of 0 keeps a unit above its maximum
// from losing hp.
std::int32_t held_to_missing_hp(std::int32_t h, const Unit& t) {
    return static_cast<std::int32_t>(
        std::max<std::int64_t>(std::min<std::int64_t>(h, std::int64_t{t.max_hp} - t.hp), 0));
}

// One target's effects, in list order, until its hp is gone.
class CastOnTarget {
  public:
    // Made anew for each target. It keeps references, so the state, the hit and `later` must
    // outlive it; results add up in `hit`, while follow-up events wait in `later`.
    CastOnTarget(BattleState& state, const load::LoadedPack& pack, std::uint64_t caster, std::uint64_t target,
                 const pack::TerrainDef* terrain, const pack::StrategyDef& strategy, StrategyHit& hit,
                 Events& later)
        : state_(state),
          pack_(pack),
          caster_(caster),
          target_(target),
          terrain_(terrain),
          strategy_(strategy),
          hit_(hit),
          later_(later) {}

    void operator()(const variant::Effect::Damage& e) {
        Wide a = strategy_amount(state_, pack_, caster_, strategy_, e.power, target_, terrain_);
        // The spread grows by one step for each 50 points. An amount of 120 gains 0 or 1 here and
        // 0 to 2 in the other branch. The test for 50 keeps the range passed to `below` from being
        // 0.
        if (original_) {
            if (a >= 50) a += state_.rng.below(static_cast<std::uint32_t>(a / 50));
        } else {
            a += state_.rng.below(static_cast<std::uint32_t>(a / 50 + 1));
        }
        const std::int32_t amount = sat_cast<std::int32_t>(a, 0);
        auto& t = target();
        // `roll_confusion` needs the morale from before the loss.
        const std::int32_t before = t.morale;
        const auto loss = morale_loss_of(pack_, amount, t.max_hp);
        // The hp stop at 0 but the hit records the full amount: 50 damage to a unit with 30 hp is
        // reported as 50.
        t.hp = static_cast<std::int32_t>(std::max<std::int64_t>(std::int64_t{t.hp} - amount, 0));
        // No more morale is taken than the target has, so the hit shows the real loss.
        const auto taken =
            static_cast<std::int32_t>(std::max<std::int64_t>(std::min<std::int64_t>(loss, t.morale), 0));
        t.morale -= taken;
        roll_confusion(before);
        hit_.damage = sat_add(hit_.damage, amount);
        hit_.morale = sat_add(hit_.morale, -std::int64_t{taken});
    }

    void operator()(const variant::Effect::Heal& e) {
        Wide uncapped = 0;
        std::int32_t h = heal_amount(pack_, caster(), target(), e.power, &uncapped);
        // The spread is added before the heal is held to the missing hp. A heal of 50 gains 0 to
        // 4; below 10 the range would be 0, so no roll is made.
        if (original_ && uncapped >= 10) h = sat_add(h, state_.rng.below(static_cast<std::uint32_t>(h / 10)));
        auto& t = target();
        h = held_to_missing_hp(h, t);
        t.hp += h;
        hit_.healed = sat_add(hit_.healed, h);
    }

    void operator()(const variant::Effect::Morale& e) {
        auto& t = target();
        const auto& c = caster();
        std::int64_t change = 0;
        // A loss grows with the caster's lead in full tens of levels and shrinks with the
        // target's. With -10, level 30 against level 12 gives -10 - (3 - 1) = -12, and level 10
        // against level 50 gives -6. It can't turn into a gain.
        if (e.amount < 0) {
            change = std::min<std::int64_t>(
                std::int64_t{e.amount} - (std::int64_t{c.level / 10} - std::int64_t{t.level / 10}), 0);
        } else if (original_) {
            // An amount of 18 from a level 25 caster gives 18 + 2 = 20, and the spread makes it 20
            // or 21.
            change = std::min<std::int64_t>(std::int64_t{e.amount} + c.level / 10, kI32Max);
            if (change >= 10)
                change = std::min<std::int64_t>(
                    change + state_.rng.below(static_cast<std::uint32_t>(change / 10)), kI32Max);
        } else {
            change = e.amount;
        }
        const std::int32_t before = t.morale;
        t.morale = static_cast<std::int32_t>(
            std::min<std::int64_t>(std::max<std::int64_t>(std::int64_t{before} + change, 0), 100));
        // Read before the confusion roll, so the hit holds just this effect's change: from 95 with
        // +12 morale stops at 100 and 5 is recorded.
        const std::int32_t after = t.morale;
        roll_confusion(before);
        hit_.morale = sat_add(hit_.morale, std::int64_t{after} - before);
    }

    void operator()(const variant::Effect::Status& e) {
        auto& t = target();
        std::uint8_t n = kStatusUntilCured;
        // The turns count the target's own phases; cast outside them, the current phase's end would take one.
        if (!original_)
            n = (t.side != state_.phase && e.turns < 255) ? static_cast<std::uint8_t>(e.turns + 1) : e.turns;
        // A unit that already has a status keeps the longer of the two counts and raises no new
        // event, though the hit still reports the confusion.
        if (t.has_status()) {
            t.statuses.front().turns = std::max(t.statuses.front().turns, n);
        } else {
            t.statuses.push_back({StatusKind::Confused, n});
            later_.push_back({BattleEvent::Confused{target_}});
        }
        hit_.status = StatusKind::Confused;
    }

    // These do nothing in a cast, but `std::visit` needs an overload for each alternative.
    void operator()(const variant::Effect::Promote&) {}
    void operator()(const variant::Effect::ChangeClass&) {}

  private:
    Unit& target() { return state_.units.at(target_); }
    const Unit& caster() const { return state_.units.at(caster_); }

    // Call it after the morale has changed, with the old value. A new confusion is marked on the
    // hit as well, while a cure appears just as an event.
    void roll_confusion(std::int32_t before) {
        switch (confusion_roll(state_, original_, target_, before)) {
            case ConfusionResult::Confused:
                later_.push_back({BattleEvent::Confused{target_}});
                hit_.status = StatusKind::Confused;
                break;
            case ConfusionResult::Cured:
                later_.push_back({BattleEvent::StatusExpired{target_, StatusKind::Confused}});
                break;
            case ConfusionResult::Nothing:
                break;
        }
    }

    BattleState& state_;
    const load::LoadedPack& pack_;
    std::uint64_t caster_;
    std::uint64_t target_;
    const pack::TerrainDef* terrain_;
    const pack::StrategyDef& strategy_;
    StrategyHit& hit_;
    Events& later_;
    // Must stay declared after `pack_`, because members are initialised in order of declaration.
    bool original_ = original_formulas(pack_);
};

}  // namespace

// Looks up the target's class; the overload below spares callers that already have it.
std::int32_t strategy_success_chance(const BattleState& state, const load::LoadedPack& pack,
                                     std::uint64_t caster, const pack::StrategyDef& strategy,
                                     std::uint64_t target) {
    return strategy_success_chance(state, pack, caster, strategy, target,
                                   class_of(pack, state.units.at(target)));
}

// Compares intellect raised by level percent. Caster 80 at level 20 gives 96 and target 60 at
// level 10 gives 66, so the chance is 100 - 6600 / (96 x 4) = 100 - 17 = 83.
std::int32_t strategy_success_chance(const BattleState& state, const load::LoadedPack& pack,
                                     std::uint64_t caster, const pack::StrategyDef& strategy,
                                     std::uint64_t target, const pack::ClassDef& target_class) {
    const auto& c = state.units.at(caster);
    const auto& t = state.units.at(target);
    const std::uint64_t ci = static_cast<std::uint64_t>(std::max(c.int_, 0));
    std::uint64_t ti = static_cast<std::uint64_t>(std::max(t.int_, 0));
    // A guarding class doubles the target's intellect before its level share is added.
    if (target_class.strategy_guard) ti = std::min<std::uint64_t>(ti * 2, kI32Max);
    const std::uint64_t cp = ci + std::uint64_t{c.level} * ci / 100;
    const std::uint64_t tp = ti + std::uint64_t{t.level} * ti / 100;
    // Avoids a division by zero: a caster without intellect succeeds just against a target that
    // has none either.
    if (cp == 0) return tp == 0 ? 100 : 0;
    // The smaller factor makes status strategies harder to land under the original formulas: the
    // example above falls to 100 - 34 = 66.
    const std::uint64_t k = original_formulas(pack) && has_status_effect(strategy) ? 2 : 4;
    const Wide chance = Wide{100} - Wide{tp} * 100 / (Wide{cp} * k);
    return static_cast<std::int32_t>(std::min<Wide>(std::max<Wide>(chance, 0), 100));
}

std::int32_t strategy_amount(const BattleState& state, const load::LoadedPack& pack, std::uint64_t caster,
                             const pack::StrategyDef& strategy, std::int32_t power, std::uint64_t target,
                             const pack::TerrainDef* terrain) {
    return strategy_amount(state, pack, caster, strategy, power, target, terrain,
                           class_of(pack, state.units.at(target)));
}

std::int32_t strategy_amount(const BattleState& state, const load::LoadedPack& pack, std::uint64_t caster,
                             const pack::StrategyDef& strategy, std::int32_t power, std::uint64_t target,
                             const pack::TerrainDef* terrain, const pack::ClassDef& target_class) {
    const auto& c = state.units.at(caster);
    const auto& t = state.units.at(target);
    // The caster's intellect counts twice, the target's once. Power 50, caster 80 at level 25 and
    // target 50 at level 10 give 50 + 240 - 60 = 230.
    Wide a = Wide{power} + 2 * intellect(c, 50) - intellect(t, 50);
    if (strategy.element) {
        const auto& e = *strategy.element;
        const bool boosted = terrain != nullptr && std::find(terrain->boost.begin(), terrain->boost.end(),
                                                             e) != terrain->boost.end();
        // One boost at most: the terrain's, else the rain's for water.
        if (boosted || (e == "water" && state.weather == Weather::Rain)) a = a * 125 / 100;
    }
    // Halved after the boost, so 287 becomes 143; the other order would round differently.
    if (target_class.strategy_guard) a = a / 2;
    return sat_cast<std::int32_t>(a, original_formulas(pack) ? 0 : 1);
}

// Takes `targets` as given and doesn't check range or side, so the caller must have worked them
// out for this tile.
void cast_strategy(BattleState& state, const load::LoadedPack& pack, std::uint64_t caster,
                   const pack::StrategyDef& strategy, std::int32_t x, std::int32_t y,
                   std::span<const std::uint64_t> targets, Events& events) {
    {
        auto& c = state.units.at(caster);
        // A caster who aims at his own tile keeps his facing.
        if (c.pos != Pos{x, y}) {
            // The distance between two 32-bit positions may need 33 bits, so it is clamped before
            // the narrowing cast.
            const auto dx = static_cast<std::int32_t>(
                std::clamp<std::int64_t>(std::int64_t{x} - c.pos.x, -kI32Max, kI32Max));
            const auto dy = static_cast<std::int32_t>(
                std::clamp<std::int64_t>(std::int64_t{y} - c.pos.y, -kI32Max, kI32Max));
            c.facing = facing_toward(c.facing, dx, dy);
        }
        c.acted = true;
    }

    std::vector<StrategyHit> hits;
    Events later;
    for (const auto t : targets) {
        StrategyHit hit;
        hit.unit = t;
        // Strategies for any other target side succeed without a roll.
        if (strategy.target == pack::TargetSide::Enemy) {
            const auto chance = strategy_success_chance(state, pack, caster, strategy, t);
            // Certain results draw no random number. A chance of 83 succeeds on rolls 0 to 82.
            const bool success =
                chance >= 100 || (chance > 0 && static_cast<std::int32_t>(state.rng.below(100)) < chance);
            if (!success) {
                // A miss stays in the list, so the event reports each target.
                hits.push_back(hit);
                continue;
            }
        }
        hit.success = true;
        const auto* terrain = terrain_on(state, pack, state.units.at(t).pos);
        CastOnTarget apply(state, pack, caster, t, terrain, strategy, hit, later);
        for (const auto& effect : strategy.effects) {
            // Once the hp are gone the remaining effects are skipped, so a heal listed after
            // deadly damage can't bring the unit back.
            if (state.units.at(t).hp == 0) break;
            std::visit(apply, effect.value);
        }
        hits.push_back(hit);
    }

    // The strategy is reported before the confusions and cures it caused, which is why those were
    // held in `later`.
    events.push_back({BattleEvent::StrategyUsed{caster, strategy.id, Pos{x, y}, hits}});
    events.insert(events.end(), later.begin(), later.end());

    std::vector<bool> killed(hits.size(), false);
    for (std::size_t i = 0; i < hits.size(); ++i) {
        const auto& u = state.units.at(hits[i].unit);
        // Read before `retreat_if_beaten`, since the test needs the unit still active.
        killed[i] = u.active() && u.hp == 0;
        retreat_if_beaten(state, hits[i].unit, events);
    }

    std::uint32_t exp = 0;
    bool any_damage = false;
    bool any_success = false;
    for (std::size_t i = 0; i < hits.size(); ++i) {
        any_success = any_success || hits[i].success;
        if (hits[i].damage < 1) continue;
        any_damage = true;
        // Each damaged target adds its own share, and the sum saturates instead of wrapping.
        exp = sat_add(exp, exp_for_fight(state, pack, caster, hits[i].unit, killed[i]));
    }
    // Support experience is paid once, however many targets there were, and just if something
    // succeeded and nothing was damaged. The class's own value applies to single-target
    // strategies; otherwise the pack's rule does.
    if (!any_damage && any_success) {
        const auto& cls = class_of(state, pack, caster);
        exp = strategy.area == pack::Area::Single && cls.support_exp ? *cls.support_exp
                                                                     : pack.rules.exp_support;
    }
    gain_exp(state, pack, caster, exp, events);
}

// Shows what a cast from the caster's present tile would do, without the random spread. An unknown
// strategy, a bad caster index or a tile that can't be targeted gives an empty list.
std::vector<StrategyPreviewHit> strategy_preview(const BattleState& state, const load::LoadedPack& pack,
                                                 std::uint64_t caster, std::string_view strategy_id,
                                                 std::int32_t x, std::int32_t y) {
    std::vector<StrategyPreviewHit> out;
    const auto it = pack.strategies.find(strategy_id);
    if (it == pack.strategies.end() || caster >= state.units.size()) return out;
    const auto& strategy = it->second;
    const auto board = occupancy_grid(state, pack);
    const auto& c = state.units[caster];
    const auto targets = strategy_targets_at(state, board, caster, strategy, c.pos.x, c.pos.y, x, y);
    if (!targets) return out;
    for (const auto t : *targets) {
        const auto& u = state.units.at(t);
        const auto* terrain = board.terrain_at(u.pos.x, u.pos.y);
        // Damage counts as positive and healing as negative: 40 damage shows as 40, a heal of 20
        // as -20. Effects are summed against the present hp, without stopping when they would run
        // out.
        Wide change = 0;
        for (const auto& effect : strategy.effects) {
            if (const auto* d = std::get_if<variant::Effect::Damage>(&effect.value))
                change += strategy_amount(state, pack, caster, strategy, d->power, t, terrain);
            else if (const auto* h = std::get_if<variant::Effect::Heal>(&effect.value))
                change -= held_to_missing_hp(heal_amount(pack, c, u, h->power), u);
        }
        StrategyPreviewHit hit;
        hit.unit = t;
        hit.hp_change = sat_cast<std::int32_t>(change);
        // Matches `cast_strategy`, which rolls just for strategies aimed at enemies.
        hit.chance = strategy.target == pack::TargetSide::Enemy
                         ? strategy_success_chance(state, pack, caster, strategy, t)
                         : 100;
        out.push_back(hit);
    }
    return out;
}

}  // namespace kestrel::battle
