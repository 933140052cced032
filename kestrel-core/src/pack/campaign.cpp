/*
 * Converts a campaign definition from and to TOML text, and looks up its nodes by id.
 */
#include "kestrel/pack/campaign.hpp"

#include <algorithm>

#include "kestrel/pack/decode.hpp"
#include "kestrel/read/write.hpp"

namespace kestrel::pack {

std::expected<CampaignDef, PackFileError> CampaignDef::from_toml_str(std::string_view path,
                                                                     std::string_view text) {
    return pack::from_toml_str<CampaignDef>(path, text);
}

// Scans in order and returns the first match, or null when no node has the id. The pointer refers
// into `node`, so it must not outlive the campaign.
const variant::Node* CampaignDef::node_by_id(std::string_view id) const {
    auto it = std::ranges::find_if(node, [&](const variant::Node& n) { return n.id() == id; });
    return it == node.end() ? nullptr : &*it;
}

std::expected<std::string, std::string> CampaignDef::to_toml_string() const {
    return read::write(*this);
}

}  // namespace kestrel::pack
