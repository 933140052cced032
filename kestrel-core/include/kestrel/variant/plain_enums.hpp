#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// The one-byte choice values shared by pack files and saves. Each value's code is its place in declaration
// order; its text is the same in every file format.
namespace kestrel::variant {

enum class Side : std::uint8_t { Player, Ally, Enemy };
inline constexpr std::array<std::string_view, 3> kSideTexts{"player", "ally", "enemy"};

enum class AiMode : std::uint8_t { Aggressive, Defensive, Hold, Guard, Target, Advance, Flee, March };
inline constexpr std::array<std::string_view, 8> kAiModeTexts{"aggressive", "defensive", "hold", "guard",
                                                              "target",     "advance",   "flee", "march"};

enum class Weather : std::uint8_t { Clear, Cloudy, Rain };
inline constexpr std::array<std::string_view, 3> kWeatherTexts{"clear", "cloudy", "rain"};

enum class UnitState : std::uint8_t { Hidden, Active, Retreated };
inline constexpr std::array<std::string_view, 3> kUnitStateTexts{"hidden", "active", "retreated"};

enum class Difficulty : std::uint8_t { Easy, Normal, Hard };
inline constexpr std::array<std::string_view, 3> kDifficultyTexts{"easy", "normal", "hard"};

enum class HalveStat : std::uint8_t { Morale, Hp };
inline constexpr std::array<std::string_view, 2> kHalveStatTexts{"morale", "hp"};

}  // namespace kestrel::variant
