/*
 * Turns a campaign state into JSON text and back, field by field as its description lists them; a
 * failed read returns the error as message text.
 */
#include "kestrel/save/campaign.hpp"

#include <utility>

#include "kestrel/campaign/describe.hpp"
#include "kestrel/json/record.hpp"

namespace kestrel::save {

std::string campaign_to_json(const campaign::CampaignState& state) {
    return json::to_text(state);
}

std::expected<campaign::CampaignState, std::string> campaign_from_json(std::string_view text) {
    auto r = json::from_text<campaign::CampaignState>(text);
    if (!r) return std::unexpected(r.error().text());
    return std::move(*r);
}

}  // namespace kestrel::save
