#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kestrel/campaign/error.hpp"

namespace kestrel::load {
struct LoadedPack;
}
namespace kestrel::pack {
struct ItemDef;
}
namespace kestrel::campaign {
struct CampaignState;
struct OfficerState;
}  // namespace kestrel::campaign

// The camp's questions about items and tools, and the Korean wording of the campaign's refusals. None of
// them changes the campaign: every trial runs on a copy.
namespace kestrel::game::camp {

// What the item does, in one line: its bonuses, its strategy and its effects joined with " · "; empty for an
// item that does none of these.
[[nodiscard]] std::string item_effect_summary(const load::LoadedPack& pack, const pack::ItemDef& item);

// The officer's class id after using the tool on him, or the Korean reason it cannot be used.
[[nodiscard]] std::expected<std::string, std::string> preview_tool_use(
    const load::LoadedPack& pack, const campaign::CampaignState& campaign, std::string_view officer,
    std::string_view item);

// Why a tool cannot be used on the officer, in Korean where the reason is known, else the error's own text.
[[nodiscard]] std::string tool_error_text(const load::LoadedPack& pack,
                                          const campaign::CampaignState& campaign, std::string_view officer,
                                          std::string_view item, const campaign::CampError& error);

// The Korean text of the shop's and the inventory's refusals; other errors keep their own text.
[[nodiscard]] std::string camp_error_text(const load::LoadedPack& pack, const campaign::CampError& error);
// As `camp_error_text`, and the refusal of an item the officer's class family cannot carry.
[[nodiscard]] std::string equip_error_text(const load::LoadedPack& pack, const campaign::CampError& error);

// ---- an officer's figures in battle

// The five figures the camp shows for an officer, in the order they are listed.
struct BattleStats {
    std::int32_t hp = 0;
    std::int32_t mp = 0;
    std::int32_t attack = 0;
    std::int32_t defense = 0;
    std::int32_t move = 0;

    bool operator==(const BattleStats&) const = default;
};

// "병력", "책략치", "공격력", "방어력", "이동력".
inline constexpr std::array<std::string_view, 5> kStatLabels{"병력", "책략치", "공격력", "방어력", "이동력"};
// The figures in the order of their labels.
[[nodiscard]] std::array<std::int32_t, 5> stat_values(const BattleStats& stats);

// His figures as he would enter a battle (a level of 0 counts as 1), worked out by the battle engine on a
// battle of him alone; none when the pack lacks his class.
[[nodiscard]] std::optional<BattleStats> officer_battle_stats(const load::LoadedPack& pack,
                                                              const campaign::OfficerState& officer);

// What an equipment change does: put an item on, or empty a slot (0 weapon, 1 armour, 2 accessory).
struct EquipChange {
    struct Equip {
        std::string item;
    };
    struct Empty {
        std::uint8_t slot = 0;
    };
    std::variant<Equip, Empty> value;
};

struct StatsChange {
    BattleStats before;
    BattleStats after;

    bool operator==(const StatsChange&) const = default;
};

// The officer's figures before and after the change, tried on a copy of the campaign; the change's refusal,
// or "not in the army" for an officer missing from the roster or without figures.
[[nodiscard]] std::expected<StatsChange, campaign::CampError> preview_equip_change(
    const load::LoadedPack& pack, const campaign::CampaignState& campaign, std::string_view officer,
    const EquipChange& change);

// One choice for an equipment slot: an item (none empties the slot) and, when putting it on would be
// refused, the refusal.
struct EquipCandidate {
    std::optional<std::string> item;
    std::optional<campaign::CampError> result;

    bool operator==(const EquipCandidate&) const = default;
};

// Whether item a comes before item b among a slot's choices: the larger attack and defence bonus first,
// then the larger move bonus, then the larger recovery, then the name in byte order.
[[nodiscard]] bool equip_candidate_order(const pack::ItemDef& a, const pack::ItemDef& b);

// The choices of the officer's slot (0 weapon, 1 armour, 2 accessory): emptying it when it holds an item,
// then the owned items of the slot's kind in `equip_candidate_order`, each tried on a copy of the campaign.
[[nodiscard]] std::vector<EquipCandidate> equip_candidates(const load::LoadedPack& pack,
                                                           const campaign::CampaignState& campaign,
                                                           std::string_view officer, std::uint8_t slot);

}  // namespace kestrel::game::camp
