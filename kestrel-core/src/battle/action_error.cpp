/*
 * Turns the reason an action was refused into one line of English, filling in the unit number or
 * the id where the wording names one.
 */
#include "kestrel/battle/action_error.hpp"

#include <fmt/format.h>

namespace kestrel::battle {

// `id` matters only for UnknownStrategy and ItemNotUsable, and kinds such as OutOfRange use
// neither it nor `unit`; AlreadyActed with unit 3 gives "unit 3 has already acted".
std::string ActionError::message() const {
    using K = Kind;
    // Without a default label, a compiler that checks enum switches can point out a kind that has
    // no text.
    switch (kind) {
        case K::BattleOver:
            return "battle is already over";
        case K::NoSuchUnit:
            return fmt::format("unit {} does not exist or is not on the map", unit);
        case K::NotThisPhase:
            return fmt::format("unit {} does not belong to the side whose phase it is", unit);
        case K::AlreadyActed:
            return fmt::format("unit {} has already acted", unit);
        case K::AlreadyMoved:
            return fmt::format("unit {} has already moved", unit);
        case K::Confused:
            return fmt::format("unit {} is confused and cannot act", unit);
        case K::DestinationBlocked:
            return "destination is out of range or blocked";
        case K::OutOfRange:
            return "target is not in range";
        case K::InvalidTarget:
            return "invalid target";
        case K::UnknownStrategy:
            return fmt::format("strategy `{}` is unknown or not learned", id);
        case K::NotEnoughMp:
            return "not enough MP";
        case K::NotAllowedHere:
            return "terrain or weather does not allow this strategy";
        case K::ItemNotUsable:
            return fmt::format("item `{}` is not usable or not in the inventory", id);
    }
    // Reached only when `kind` matches no case; the text is then empty.
    return {};
}

}  // namespace kestrel::battle
