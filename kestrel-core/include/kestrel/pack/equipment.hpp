#pragma once

// The three equipment slots of an officer or a unit, apart from the officers file so that the live
// state of the campaign and of battles can hold them without the file's reader.

#include <optional>
#include <string>

#include "kestrel/read/describe.hpp"

namespace kestrel::pack {

// Each slot holds at most one item id. Every slot has a default (empty), so an array form may stop early
// in saved JSON as in pack files.
struct Equipment {
    std::optional<std::string> weapon;
    std::optional<std::string> armor;
    std::optional<std::string> accessory;

    bool operator==(const Equipment&) const = default;
};

constexpr auto describe(read::Tag<Equipment>) {
    using read::defaulted;
    using read::field;
    return read::record("Equipment", read::lenient,  //
                        field("weapon", &Equipment::weapon, defaulted),
                        field("armor", &Equipment::armor, defaulted),
                        field("accessory", &Equipment::accessory, defaulted));
}

}  // namespace kestrel::pack
