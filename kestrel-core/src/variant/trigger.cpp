/*
 * Turns a trigger into one line of debug text, by visiting the variant in `value` with one
 * overload per trigger type. Positions and optional fields go through shared helpers so they look
 * alike in every trigger.
 */
#include "kestrel/variant/trigger.hpp"

#include <array>

#include <fmt/format.h>

#include "kestrel/read/messages.hpp"

namespace kestrel::variant {

namespace {

// Indexed by the number of the side, so the order must follow the enum and a new side needs a name
// here.
constexpr std::array<std::string_view, 3> kSideNames{"Player", "Ally", "Enemy"};

std::string pos_text(map::Pos p) {
    return fmt::format("Pos {{ x: {}, y: {} }}", p.x, p.y);
}

// A missing value prints as a bare None, while a present one goes through `read::quote`.
std::string optional_text(const std::optional<std::string>& text) {
    return text ? read::quote(*text) : std::string("None");
}

std::string optional_text(const std::optional<map::Pos>& pos) {
    return pos ? pos_text(*pos) : std::string("None");
}

struct DebugText {
    std::string operator()(const trigger::TurnStart& t) const {
        return fmt::format("TurnStart {{ turn: {}, side: {} }}", t.turn,
                           kSideNames[static_cast<std::size_t>(t.side)]);
    }
    std::string operator()(const trigger::UnitDefeated& t) const {
        return fmt::format("UnitDefeated {{ target: {} }}", read::quote(t.target));
    }
    std::string operator()(const trigger::Reach& t) const {
        return fmt::format("Reach {{ who: {}, pos: {}, radius: {}, to: {} }}", optional_text(t.who),
                           pos_text(t.pos), t.radius, optional_text(t.to));
    }
    // Only `a` may be absent; `b` is always a text.
    std::string operator()(const trigger::Adjacent& t) const {
        return fmt::format("Adjacent {{ a: {}, b: {} }}", optional_text(t.a), read::quote(t.b));
    }
    std::string operator()(const trigger::HpBelow& t) const {
        return fmt::format("HpBelow {{ target: {}, pct: {} }}", read::quote(t.target), t.pct);
    }
};

}  // namespace

std::string Trigger::debug_text() const {
    return std::visit(DebugText{}, value);
}

}  // namespace kestrel::variant
