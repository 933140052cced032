#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/pack/file_error.hpp"
#include "kestrel/read/describe.hpp"
#include "kestrel/variant/node.hpp"

namespace kestrel::pack {

// The campaign file: what a new game starts with and the graph of nodes it walks.
struct CampaignDef {
    std::string title;
    std::string start;  // id of the first node
    std::vector<std::string> starting_officers;
    std::int64_t starting_gold = 0;
    std::map<std::string, std::uint32_t, std::less<>> starting_items;  // item id to count
    std::vector<variant::Node> node;

    // The first node in list order with this id, or none.
    const variant::Node* node_by_id(std::string_view id) const;

    bool operator==(const CampaignDef&) const = default;

    [[nodiscard]] static std::expected<CampaignDef, PackFileError> from_toml_str(std::string_view path,
                                                                                 std::string_view text);
    // The file's TOML text, or the writer's error message.
    [[nodiscard]] std::expected<std::string, std::string> to_toml_string() const;
};

constexpr auto describe(read::Tag<CampaignDef>) {
    using read::defaulted;
    using read::field;
    return read::record("CampaignDef", read::lenient,  //
                        field("title", &CampaignDef::title), field("start", &CampaignDef::start),
                        field("starting_officers", &CampaignDef::starting_officers),
                        field("starting_gold", &CampaignDef::starting_gold, defaulted),
                        field("starting_items", &CampaignDef::starting_items, defaulted),
                        field("node", &CampaignDef::node));
}

}  // namespace kestrel::pack
