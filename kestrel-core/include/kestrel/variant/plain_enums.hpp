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

// A status a strategy can put on a unit.
enum class StatusKind : std::uint8_t { Confused };
inline constexpr std::array<std::string_view, 1> kStatusKindTexts{"confused"};
constexpr auto describe(read::Tag<StatusKind>) {
    return read::EnumDesc<StatusKind, 1>{"StatusKind", kStatusKindTexts};
}
// The status as the converters' notes name it ("Confused").
constexpr std::string_view debug_text(StatusKind) {
    return "Confused";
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

// Save-only choices of scene steps (written to JSON, never read from a pack).
enum class Slot : std::uint8_t { Left, Center, Right };
inline constexpr std::array<std::string_view, 3> kSlotTexts{"Left", "Center", "Right"};
constexpr auto describe(read::Tag<Slot>) {
    return read::EnumDesc<Slot, 3>{"Slot", kSlotTexts};
}

enum class DuelSide : std::uint8_t { Left, Right };
inline constexpr std::array<std::string_view, 2> kDuelSideTexts{"Left", "Right"};
constexpr auto describe(read::Tag<DuelSide>) {
    return read::EnumDesc<DuelSide, 2>{"DuelSide", kDuelSideTexts};
}

// One move of a duel. Only `Strike` carries data: the animation frame of the hit.
struct DuelAct {
    enum class Kind : std::uint8_t { Charge, Strike, Fall, Flee, Back };

    Kind kind = Kind::Charge;
    std::uint8_t frame = 0;  // meaningful for Strike only; 0 otherwise

    static constexpr DuelAct charge() { return {Kind::Charge, 0}; }
    static constexpr DuelAct strike(std::uint8_t frame) { return {Kind::Strike, frame}; }
    static constexpr DuelAct fall() { return {Kind::Fall, 0}; }
    static constexpr DuelAct flee() { return {Kind::Flee, 0}; }
    static constexpr DuelAct back() { return {Kind::Back, 0}; }

    friend constexpr bool operator==(const DuelAct&, const DuelAct&) = default;
};
inline constexpr std::array<std::string_view, 5> kDuelActTexts{"Charge", "Strike", "Fall", "Flee", "Back"};

}  // namespace kestrel::variant
