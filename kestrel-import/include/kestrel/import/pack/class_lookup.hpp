#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace kestrel::import::pack {

// A nameless civilian of the original: the class it is given and the level its record holds.
struct CivilianClass {
    std::string class_id;
    std::uint8_t level = 0;

    friend bool operator==(const CivilianClass&, const CivilianClass&) = default;
};

// The lookups from the original's person, class and item numbers to the base pack's ids. Every
// collection is ordered by key, so whatever is written from it comes out in one order.
struct ClassLookup {
    std::map<std::uint16_t, std::string> officers;  // person -> officer id
    std::map<std::uint16_t, std::string> names;     // person -> display name (may be empty)
    // person -> [str, int, lead], in the order a generic unit's stats are written
    std::map<std::uint16_t, std::array<std::uint32_t, 3>> stats;
    std::map<std::uint8_t, std::string> classes;  // class code -> class id
    std::map<std::uint8_t, std::string> items;    // item number -> item id
    std::set<std::string> joiners;                // officer ids of the player's army
    std::map<std::uint16_t, CivilianClass> civilians;

    friend bool operator==(const ClassLookup&, const ClassLookup&) = default;
};

}  // namespace kestrel::import::pack
