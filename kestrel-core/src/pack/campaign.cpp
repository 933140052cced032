#include "kestrel/pack/campaign.hpp"

#include "kestrel/pack/decode.hpp"

namespace kestrel::pack {

std::expected<CampaignDef, PackFileError> CampaignDef::from_toml_str(std::string_view path,
                                                                     std::string_view text) {
    return pack::from_toml_str<CampaignDef>(path, text);
}

}  // namespace kestrel::pack
