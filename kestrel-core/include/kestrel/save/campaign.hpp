#pragma once

// The campaign state as saved JSON text, and back.

#include <expected>
#include <string>
#include <string_view>

#include "kestrel/campaign/state.hpp"

namespace kestrel::save {

// The compact JSON text of the state: keys in byte order, keys that are left out when empty or false.
std::string campaign_to_json(const campaign::CampaignState& state);

// Reads the state from a JSON text, in object or array form; the error is the reader's one message.
[[nodiscard]] std::expected<campaign::CampaignState, std::string> campaign_from_json(std::string_view text);

}  // namespace kestrel::save
