#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "kestrel/import/scenario/scene.hpp"

// Finds the battle fought on a battle map in a decoded scene and reads what it sets up on one route of
// the campaign: the player's slots, the rosters, treasures and joining units, and the flags it hangs on.

namespace kestrel::import::scenario {

// A unit_at_cell record of the battle: what is found on the cell.
struct TreasureCandidate {
    std::optional<std::uint8_t> item;
    std::uint16_t who = 0;  // low word of the record's value_a
    std::uint16_t gold = 0;
    bool bonus_routine = false;
    std::uint8_t x = 0;
    std::uint8_t y = 0;

    friend bool operator==(const TreasureCandidate&, const TreasureCandidate&) = default;
};

// A record of the battle that brings units into it.
struct JoinRecord {
    std::vector<std::uint16_t> persons;
    std::size_t record = 0;  // index in the battle's records
    std::uint32_t value_a = 0;
    std::uint16_t value_b = 0;
    bool flag0 = false;
    std::uint8_t group = 0;
    std::uint8_t kind = 0;

    friend bool operator==(const JoinRecord&, const JoinRecord&) = default;
};

// One battle as it is set up on one route.
struct OriginalBattle {
    std::vector<RosterSlot> player_slots;  // flags taken off; slots needing a flag off the route dropped
    std::vector<BattleRoster> rosters;     // the setup record's rosters whose guards hold
    std::vector<std::uint16_t> flagged_out_roster_persons;
    std::vector<TreasureCandidate> treasures;
    std::vector<JoinRecord> joins;
    std::vector<SceneRecord> records;  // the battle's stage
    std::size_t block = 0;
    std::size_t other_route_rosters = 0;  // rosters of the setup record guarded away on this route
    std::set<std::uint8_t> flags;         // every flag the setup depends on
    std::size_t flagged_out_player_slots = 0;
    std::size_t later_rosters = 0;  // rosters in the stage's other records
    std::optional<std::uint16_t> victory_officer;
    std::optional<std::uint16_t> defeat_officer;
    std::array<std::uint8_t, 5> header_bytes{};  // the second is the turn limit
    std::uint8_t map = 0;

    friend bool operator==(const OriginalBattle&, const OriginalBattle&) = default;
};

// The battle on battle map `map`, on the route that set `route_flags`. `block_hint` limits the search
// to one block of the scene; `second_stage` asks for the battle that follows the first one in the
// hinted block.
[[nodiscard]] std::expected<OriginalBattle, std::string> find_battle_map(
    const Scene& scene, std::uint8_t map, std::span<const std::uint8_t> route_flags,
    std::optional<std::size_t> block_hint, bool second_stage);

}  // namespace kestrel::import::scenario
