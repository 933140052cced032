#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "kestrel/campaign/error.hpp"

namespace kestrel::load {
struct LoadedPack;
}
namespace kestrel::pack {
struct ItemDef;
}
namespace kestrel::campaign {
struct CampaignState;
}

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

}  // namespace kestrel::game::camp
