#include <cstddef>
#include <optional>
#include <string>
#include <variant>

#include "kestrel/campaign/state.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/variant/node.hpp"

namespace kestrel::campaign {

namespace {

const variant::Node* find_node(const std::vector<variant::Node>& nodes, std::string_view id) {
    for (const auto& n : nodes)
        if (n.id() == id) return &n;
    return nullptr;
}

std::unexpected<CampError> unknown_node(std::string_view id) {
    return std::unexpected(CampError{CampError::UnknownNode{std::string(id)}});
}

// The id the campaign goes on to from a node; none for an ending, which keeps its place.
std::optional<std::string> successor(const variant::Node& node) {
    struct Next {
        std::optional<std::string> operator()(const variant::Node::Drama& n) const { return n.next; }
        std::optional<std::string> operator()(const variant::Node::Camp& n) const { return n.next; }
        // A won battle goes on to `next`; the flow enters `on_defeat` itself.
        std::optional<std::string> operator()(const variant::Node::Battle& n) const { return n.next; }
        // Evaluated afresh under the flags as they stand now.
        std::optional<std::string> operator()(const variant::Node::Branch& n) const { return n.id; }
        std::optional<std::string> operator()(const variant::Node::Ending&) const { return std::nullopt; }
    };
    return std::visit(Next{}, node.value);
}

}  // namespace

std::expected<std::string, CampError> CampaignState::resolve_node(const std::vector<variant::Node>& nodes,
                                                                  std::string_view id) const {
    if (nodes.empty()) return unknown_node(id);
    // Without a cycle no resolution evaluates more branches than the list holds, so one more proves
    // that it never comes to rest, whatever the flags.
    const std::size_t limit = nodes.size();
    std::size_t evaluated = 0;
    std::string current(id);
    for (;;) {
        const auto* node = find_node(nodes, current);
        if (node == nullptr) return unknown_node(current);
        const auto* branch = std::get_if<variant::Node::Branch>(&node->value);
        if (branch == nullptr) return node->id();
        auto flag = flags.find(branch->flag);
        const std::int64_t value = flag == flags.end() ? 0 : flag->second;
        std::string next = variant::compare(branch->cmp, value, branch->value) ? branch->then : branch->else_;
        if (++evaluated > limit) return std::unexpected(CampError{CampError::BranchLoop{std::string(id)}});
        current = std::move(next);
    }
}

std::expected<std::string, CampError> CampaignState::enter_node(const load::LoadedPack& pack,
                                                                std::string_view id) {
    auto resolved = resolve_node(pack.campaign.node, id);
    if (resolved) node = *resolved;
    return resolved;
}

std::expected<std::string, CampError> CampaignState::advance_node(const load::LoadedPack& pack) {
    const auto* current = pack.campaign.node_by_id(node);
    if (current == nullptr) return unknown_node(node);
    auto next = successor(*current);
    if (!next) return node;
    return enter_node(pack, *next);
}

}  // namespace kestrel::campaign
