/*
 * Turns battle rules and forecasts into the Korean sentences shown to the player. Both condition
 * functions go through one shared sentence builder and differ only in how they turn a reference
 * into a name: one looks in the loaded pack, the other asks the battle screen. The defeat reason
 * and the forecasts are formatted directly from their arguments. Nothing here keeps state, so the
 * functions can be called in any order.
 */
#include "kestrel/game/screens/battle/texts.hpp"

#include <cstdint>
#include <functional>
#include <utility>

#include <fmt/core.h>

#include "kestrel/battle/combat.hpp"
#include "kestrel/battle/state.hpp"
#include "kestrel/battle/strategy.hpp"
#include "kestrel/game/screens/battle/battle.hpp"
#include "kestrel/game/ui/josa.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/util/overload.hpp"
#include "kestrel/variant/condition.hpp"

namespace kestrel::game::battle_screen {

namespace {

using NameOf = std::function<std::string(std::string_view)>;

// The subject particle depends on how the word ends, 이 after a consonant and 가 after a vowel, so
// it cannot be written into the format strings.
std::string subject(std::string_view word) {
    return ui::with_josa(word, "이", "가");
}

std::string reach_place(const variant::Condition::Reach& reach) {
    // A second corner makes the place a rectangle, and the radius is then ignored. Without one, a
    // radius below 1 means the single cell.
    if (reach.to)
        return fmt::format("({}, {})–({}, {}) 구역", reach.pos.x, reach.pos.y, reach.to->x, reach.to->y);
    if (reach.radius < 1) return fmt::format("({}, {}) 지점", reach.pos.x, reach.pos.y);
    return fmt::format("({}, {}) 부근 {}칸 이내", reach.pos.x, reach.pos.y, reach.radius);
}

std::string sentence(const variant::Condition& condition, const NameOf& name_of) {
    using C = variant::Condition;
    // There is no catch-all case, so a new kind of condition will not compile until it has a
    // sentence here.
    return std::visit(
        util::Overload{
            [](const C::DefeatAll&) { return std::string("적군 전멸"); },
            [&](const C::DefeatUnit& c) { return fmt::format("{} 격파", name_of(c.target)); },
            [](const C::DefeatCommander&) { return std::string("적 대장 격파"); },
            [&](const C::Reach& c) {
                // With no unit named, the sentence speaks of the player's army as a whole.
                const std::string who = c.who ? name_of(*c.who) : std::string("아군");
                return fmt::format("{} {} 도달", subject(who), reach_place(c));
            },
            [](const C::SurviveTurns& c) { return fmt::format("{}턴 동안 버티기", c.turns); },
            [&](const C::UnitRetreated& c) { return fmt::format("{} 퇴각", name_of(c.target)); },
        },
        condition.value);
}

}  // namespace

std::string condition_text(const variant::Condition& condition, const load::LoadedPack& pack) {
    return sentence(condition, [&pack](std::string_view reference) {
        const auto it = pack.officers.find(reference);
        // A reference that is not an officer's id is shown as it stands.
        return it == pack.officers.end() ? std::string(reference) : it->second.name;
    });
}

std::string battle_condition_text(const variant::Condition& condition, const BattleScreen& screen) {
    return sentence(condition,
                    [&screen](std::string_view reference) { return screen.display_name(reference); });
}

std::string defeat_reason_text(battle::DefeatReason reason, std::optional<std::string_view> lord) {
    using R = battle::DefeatReason;
    switch (reason) {
        case R::LordRetreated:
            // The only reason that uses the name; without one, a general title takes its place.
            return lord ? fmt::format("{} 퇴각했다", subject(*lord)) : std::string("총대장이 퇴각했다");
        case R::ArmyRetreated:
            return "아군이 모두 퇴각했다";
        case R::TurnLimit:
            return "제한 턴이 지났다";
        case R::Condition:
            return "패배 조건을 충족했다";
        case R::Event:
            return "전황이 기울었다";
    }
    // Reached only by a value outside the cases above.
    return "전황이 기울었다";
}

AttackForecastTexts attack_forecast_texts(const battle::AttackForecast& forecast, std::int32_t target_hp) {
    // Wide enough that no pair of 32-bit values overflows.
    const std::int64_t left = std::int64_t{target_hp} - forecast.damage;
    AttackForecastTexts out;
    out.damage = fmt::format("피해 {}", forecast.damage);
    // Exactly 0 left counts as a retreat: 100 hp against 100 damage retreats, against 99 it stays
    // with 1.
    out.retreats = left < 1;
    out.hp = out.retreats ? fmt::format("병력 {} → 퇴각", target_hp)
                          : fmt::format("병력 {} → {}", target_hp, left);
    out.counter = forecast.counter ? fmt::format("반격 {}% · 피해 {}", forecast.counter->counter_chance,
                                                 forecast.counter->counter_damage)
                                   : std::string("반격 없음");
    return out;
}

std::string strategy_forecast_text(const battle::StrategyPreviewHit& hit) {
    // A positive change is damage and a negative one healing, hence the sign flip below. A change
    // of -30 at 80% reads "명중 80% · 회복 30"; at 100% the chance is left out.
    const std::int64_t amount = hit.hp_change;
    if (amount == 0) return hit.chance < 100 ? fmt::format("명중 {}%", hit.chance) : std::string("성공 100%");
    const std::string effect = amount > 0 ? fmt::format("피해 {}", amount) : fmt::format("회복 {}", -amount);
    return hit.chance < 100 ? fmt::format("명중 {}% · {}", hit.chance, effect) : effect;
}

}  // namespace kestrel::game::battle_screen
