#pragma once

// Why the battle refused a command. Each case has one fixed message that the battle screen shows.

#include <cstdint>
#include <string>
#include <utility>

namespace kestrel::battle {

struct ActionError {
    enum class Kind : std::uint8_t {
        BattleOver,          // "battle is already over"
        NoSuchUnit,          // "unit {} does not exist or is not on the map"
        NotThisPhase,        // "unit {} does not belong to the side whose phase it is"
        AlreadyActed,        // "unit {} has already acted"
        AlreadyMoved,        // "unit {} has already moved"
        Confused,            // "unit {} is confused and cannot act"
        DestinationBlocked,  // "destination is out of range or blocked"
        OutOfRange,          // "target is not in range"
        InvalidTarget,       // "invalid target"
        UnknownStrategy,     // "strategy `{}` is unknown or not learned"
        NotEnoughMp,         // "not enough MP"
        NotAllowedHere,      // "terrain or weather does not allow this strategy"
        ItemNotUsable,       // "item `{}` is not usable or not in the inventory"
    };

    Kind kind = Kind::BattleOver;
    std::uint64_t unit = 0;  // the cases that name a unit
    std::string id;          // the strategy or item id of the cases that name one

    static ActionError of(Kind k) { return {k, 0, {}}; }
    static ActionError for_unit(Kind k, std::uint64_t unit) { return {k, unit, {}}; }
    static ActionError for_id(Kind k, std::string id) { return {k, 0, std::move(id)}; }

    // The case's number, 0 to 12.
    std::uint8_t code() const { return static_cast<std::uint8_t>(kind); }
    std::string message() const;

    bool operator==(const ActionError&) const = default;
};

}  // namespace kestrel::battle
