#pragma once

// Setting a battle up: the pack's battle definition and the player's army become the starting battle
// state. Setup only reads the pack and the campaign.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "kestrel/battle/state.hpp"
#include "kestrel/campaign/state.hpp"
#include "kestrel/variant/plain_enums.hpp"

namespace kestrel::pack {
struct BattleDef;
}

namespace kestrel::battle {

using campaign::CampaignState;
using campaign::OfficerState;
using variant::Difficulty;

struct SetupError {
    struct BattleNotFound {
        std::string battle_id;
        bool operator==(const BattleNotFound&) const = default;
    };
    struct Invalid {
        std::string message;
        bool operator==(const Invalid&) const = default;
    };

    std::variant<BattleNotFound, Invalid> value;

    static SetupError not_found(std::string id) { return {BattleNotFound{std::move(id)}}; }
    static SetupError invalid(std::string message) { return {Invalid{std::move(message)}}; }

    // "unknown battle `{}`" or "battle setup failed: {}".
    std::string text() const;

    bool operator==(const SetupError&) const = default;
};

// The officers who sortie, in deployment order: the required ones, then the lords, then the chosen
// ones in roster order, each once, none away or forbidden, cut to the smaller of the battle's maximum
// and its number of slots.
std::vector<std::string> army_roster(const load::LoadedPack& pack, const pack::BattleDef& battle,
                                     const CampaignState& campaign, std::span<const std::string> chosen);

// A player unit built from the campaign's record of the officer, standing on (x, y).
[[nodiscard]] std::expected<Unit, std::string> unit_from_officer(const load::LoadedPack& pack,
                                                                 std::uint64_t unit_id,
                                                                 const OfficerState& officer, std::int32_t x,
                                                                 std::int32_t y);

// The same unit from the officer's campaign record and his class alone, as the figures of a battle see him:
// no name, lord mark or portrait, and equipment the pack may not know. None when the pack lacks his class.
[[nodiscard]] std::optional<Unit> officer_unit(const load::LoadedPack& pack, std::uint64_t unit_id,
                                               const OfficerState& officer, std::int32_t x, std::int32_t y);

// What the campaign difficulty adds to an enemy's level before its bounds: -2 easy, 0 normal, +2 hard.
std::int32_t enemy_level_offset(Difficulty difficulty);

// An enemy's level under the campaign difficulty (a level of 0 counts as 1): easy lowers it by 2 but
// never below 1, hard raises it by 2 up to the level cap but never lowers it.
std::uint32_t enemy_level(Difficulty difficulty, std::uint32_t level, std::uint32_t level_cap);

// The starting state of the battle: deployed officers first, then the battle file's units (those without
// a group before those with one). `seed` becomes the random generator's state unchanged.
[[nodiscard]] std::expected<BattleState, SetupError> setup_battle(const load::LoadedPack& pack,
                                                                  std::string_view battle_id,
                                                                  const CampaignState& campaign,
                                                                  std::uint64_t seed);

}  // namespace kestrel::battle
