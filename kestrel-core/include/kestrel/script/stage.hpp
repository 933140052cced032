#pragma once

#include <cstdint>

// The portrait slots and duel moves that scene commands name. These stand in
// for the shared plain enumerations until the variant records provide them;
// keep the variant order in step with those.

namespace kestrel::script {

enum class Slot : std::uint8_t { Left, Center, Right };

enum class DuelSide : std::uint8_t { Left, Right };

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

}  // namespace kestrel::script
