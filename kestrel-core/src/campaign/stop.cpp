/*
 * Looks up the node the campaign stands on and turns it into a Stop that carries the fields needed
 * for that kind of node.
 */
#include "kestrel/campaign/stop.hpp"

#include "kestrel/campaign/state.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/variant/node.hpp"

namespace kestrel::campaign {

Stop stop_of(const variant::Node& node) {
    using variant::Node;
    // Each kind of node has its own overload and there is no catch-all, so a kind added to Node
    // without one here fails to compile.
    struct Of {
        Stop operator()(const Node::Drama& n) const { return {Stop::Drama{n.scene}}; }
        Stop operator()(const Node::Camp& n) const { return {Stop::Camp{n.title, n.shop, n.battle}}; }
        Stop operator()(const Node::Battle& n) const { return {Stop::Battle{n.battle}}; }
        Stop operator()(const Node::Ending& n) const { return {Stop::Ending{n.title, n.scene}}; }
        Stop operator()(const Node::Branch&) const { return {Stop::Branch{}}; }
    };
    return std::visit(Of{}, node.value);
}

std::optional<Stop> next_stop(const load::LoadedPack& pack, const CampaignState& campaign) {
    const variant::Node* node = pack.campaign.node_by_id(campaign.node);
    if (node == nullptr) return std::nullopt;
    return stop_of(*node);
}

}  // namespace kestrel::campaign
