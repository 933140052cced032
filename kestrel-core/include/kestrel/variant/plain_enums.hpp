#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "kestrel/read/describe.hpp"

// The one-byte choice values shared by pack files and saves. Each value's code is its place in declaration
// order; its text is the same in every file format. The descriptions make them readable wherever a record
// or a variant holds one.
namespace kestrel::variant {

enum class Side : std::uint8_t { Player, Ally, Enemy };
inline constexpr std::array<std::string_view, 3> kSideTexts{"player", "ally", "enemy"};
constexpr auto describe(read::Tag<Side>) {
    return read::EnumDesc<Side, 3>{"Side", kSideTexts};
}

enum class AiMode : std::uint8_t { Aggressive, Defensive, Hold, Guard, Target, Advance, Flee, March };
inline constexpr std::array<std::string_view, 8> kAiModeTexts{"aggressive", "defensive", "hold", "guard",
                                                              "target",     "advance",   "flee", "march"};
constexpr auto describe(read::Tag<AiMode>) {
    return read::EnumDesc<AiMode, 8>{"AiMode", kAiModeTexts};
}

enum class Weather : std::uint8_t { Clear, Cloudy, Rain };
inline constexpr std::array<std::string_view, 3> kWeatherTexts{"clear", "cloudy", "rain"};
constexpr auto describe(read::Tag<Weather>) {
    return read::EnumDesc<Weather, 3>{"Weather", kWeatherTexts};
}

enum class UnitState : std::uint8_t { Hidden, Active, Retreated };
inline constexpr std::array<std::string_view, 3> kUnitStateTexts{"hidden", "active", "retreated"};
constexpr auto describe(read::Tag<UnitState>) {
    return read::EnumDesc<UnitState, 3>{"UnitState", kUnitStateTexts};
}

enum class Difficulty : std::uint8_t { Easy, Normal, Hard };
inline constexpr std::array<std::string_view, 3> kDifficultyTexts{"easy", "normal", "hard"};
constexpr auto describe(read::Tag<Difficulty>) {
    return read::EnumDesc<Difficulty, 3>{"Difficulty", kDifficultyTexts};
}

enum class HalveStat : std::uint8_t { Morale, Hp };
inline constexpr std::array<std::string_view, 2> kHalveStatTexts{"morale", "hp"};
constexpr auto describe(read::Tag<HalveStat>) {
    return read::EnumDesc<HalveStat, 2>{"HalveStat", kHalveStatTexts};
}

}  // namespace kestrel::variant
