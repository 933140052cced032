/*
 * Turns an effect into one line of debug text shaped like `Name { field: value }`.
 * `Effect::debug_text` visits the variant in `value`, and the overload for the alternative it
 * holds formats that alternative's fields.
 */
#include "kestrel/variant/effect.hpp"

#include <fmt/format.h>

#include "kestrel/read/messages.hpp"

namespace kestrel::variant {

namespace {

// fmt reads `{{` and `}}` as literal braces, so a power of 40 gives `Damage { power: 40 }`.
struct DebugText {
    std::string operator()(const effect::Damage& e) const {
        return fmt::format("Damage {{ power: {} }}", e.power);
    }
    std::string operator()(const effect::Heal& e) const {
        return fmt::format("Heal {{ power: {} }}", e.power);
    }
    std::string operator()(const effect::Morale& e) const {
        return fmt::format("Morale {{ amount: {} }}", e.amount);
    }
    std::string operator()(const effect::Status& e) const {
        return fmt::format("Status {{ status: {}, turns: {} }}", debug_text(e.status), unsigned{e.turns});
    }
    std::string operator()(const effect::Promote&) const { return "Promote"; }
    std::string operator()(const effect::ChangeClass& e) const {
        return fmt::format("ChangeClass {{ to: {} }}", read::quote(e.to));
    }
};

}  // namespace

// `std::visit` needs an overload for each alternative, so a new effect type also needs one above.
std::string Effect::debug_text() const {
    return std::visit(DebugText{}, value);
}

}  // namespace kestrel::variant
