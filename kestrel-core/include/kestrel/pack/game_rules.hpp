#pragma once

// The game rules file: the constants of play that belong to no class, officer or strategy.

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/pack/file_error.hpp"
#include "kestrel/read/describe.hpp"

namespace kestrel::pack {

// Which set of battle formulas the engine uses where the engine's own and the original game's differ.
enum class StrategyFormulas : std::uint8_t { Engine, Original };

constexpr auto describe(read::Tag<StrategyFormulas>) {
    return read::enumeration<StrategyFormulas>("StrategyFormulas", "engine", "original");
}

// Relative chances of the three weathers, drawn at the start of every player phase.
struct WeatherChances {
    std::int32_t clear = 0;
    std::int32_t cloudy = 0;
    std::int32_t rain = 0;

    bool operator==(const WeatherChances&) const = default;
};

constexpr auto describe(read::Tag<WeatherChances>) {
    using read::field;
    return read::record("WeatherChances", read::lenient,           //
                        field("clear", &WeatherChances::clear),    //
                        field("cloudy", &WeatherChances::cloudy),  //
                        field("rain", &WeatherChances::rain));
}

// [level difference (target minus attacker), experience awarded], in ascending order of difference.
using ExpPair = std::array<std::int32_t, 2>;

struct GameRules {
    std::uint32_t level_cap = 0;
    std::uint32_t exp_per_level = 0;
    std::int64_t gold_cap = 0;
    std::int32_t mp_cap = 0;
    std::int32_t morale_start = 0;
    std::int32_t morale_loss_pct = 0;
    std::int32_t confuse_morale = 0;
    std::vector<ExpPair> exp_attack;
    std::vector<ExpPair> exp_kill;
    std::uint32_t exp_commander = 0;
    std::uint32_t exp_support = 0;
    // Defence weight in percent, by attacker family then defender family; a pair not listed weighs 100.
    std::map<std::string, std::map<std::string, std::int32_t, std::less<>>, std::less<>> affinity;
    std::int32_t counter_divisor = 0;
    std::int32_t counter_damage_pct = 0;
    WeatherChances weather;
    StrategyFormulas strategy_formulas = StrategyFormulas::Engine;

    bool operator==(const GameRules&) const = default;

    [[nodiscard]] static std::expected<GameRules, PackFileError> from_toml_str(std::string_view path,
                                                                               std::string_view text);
    // The file's TOML text, or the writer's error message.
    [[nodiscard]] std::expected<std::string, std::string> to_toml_string() const;
};

constexpr auto describe(read::Tag<GameRules>) {
    using read::defaulted;
    using read::field;
    return read::record(
        "GameRules", read::lenient,  //
        field("level_cap", &GameRules::level_cap), field("exp_per_level", &GameRules::exp_per_level),
        field("gold_cap", &GameRules::gold_cap), field("mp_cap", &GameRules::mp_cap),
        field("morale_start", &GameRules::morale_start),
        field("morale_loss_pct", &GameRules::morale_loss_pct),
        field("confuse_morale", &GameRules::confuse_morale), field("exp_attack", &GameRules::exp_attack),
        field("exp_kill", &GameRules::exp_kill), field("exp_commander", &GameRules::exp_commander),
        field("exp_support", &GameRules::exp_support), field("affinity", &GameRules::affinity, defaulted),
        field("counter_divisor", &GameRules::counter_divisor),
        field("counter_damage_pct", &GameRules::counter_damage_pct), field("weather", &GameRules::weather),
        field("strategy_formulas", &GameRules::strategy_formulas, defaulted(StrategyFormulas::Engine)));
}

}  // namespace kestrel::pack
