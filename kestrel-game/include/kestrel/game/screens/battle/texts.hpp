#pragma once

// The Korean sentences of a battle's conditions, of the reason it was lost and of the combat forecasts,
// shared by the battle screen's panels and the camp.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrel::variant {
struct Condition;
}
namespace kestrel::battle {
struct AttackForecast;
struct StrategyPreviewHit;
enum class DefeatReason : std::uint8_t;
}  // namespace kestrel::battle
namespace kestrel::load {
struct LoadedPack;
}

namespace kestrel::game::battle_screen {

class BattleScreen;

struct AttackForecastTexts {
    std::string damage;
    std::string hp;
    std::string counter;
    bool retreats = false;  // the target would be left with less than 1 HP
    bool operator==(const AttackForecastTexts&) const = default;
};

// A condition's sentence with the units named as the pack's officers (or as written).
[[nodiscard]] std::string condition_text(const variant::Condition& condition, const load::LoadedPack& pack);
// The same sentence with the names the running battle shows.
[[nodiscard]] std::string battle_condition_text(const variant::Condition& condition,
                                                const BattleScreen& screen);

// Why the battle was lost; `lord` is the name of the army's lord, when it has one.
[[nodiscard]] std::string defeat_reason_text(battle::DefeatReason reason,
                                             std::optional<std::string_view> lord);

// The damage, HP and counter lines of an attack on a target with `target_hp`.
[[nodiscard]] AttackForecastTexts attack_forecast_texts(const battle::AttackForecast& forecast,
                                                        std::int32_t target_hp);
// The line of one target of a strategy.
[[nodiscard]] std::string strategy_forecast_text(const battle::StrategyPreviewHit& hit);

}  // namespace kestrel::game::battle_screen
