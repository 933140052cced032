#include "kestrel/game/flow.hpp"

#include <fmt/core.h>

#include "kestrel/load/loaded_pack.hpp"

namespace kestrel::game {
namespace {

// The pack's name of the battle, or its id when the pack has no such battle.
std::string battle_name(const load::LoadedPack& pack, std::string_view id) {
    const auto it = pack.battles.find(id);
    return it == pack.battles.end() ? std::string(id) : it->second.name;
}

std::string place_label(const load::LoadedPack& pack, const campaign::CampaignState& campaign) {
    const variant::Node* node = pack.campaign.node_by_id(campaign.node);
    if (node == nullptr) return pack.campaign.title;
    if (const auto* camp = std::get_if<variant::Node::Camp>(&node->value)) {
        if (!camp->title.empty()) return camp->title;
        if (camp->battle) return fmt::format("{} 준비", battle_name(pack, *camp->battle));
        return "출진 준비";
    }
    if (const auto* battle = std::get_if<variant::Node::Battle>(&node->value))
        return battle_name(pack, battle->battle);
    if (const auto* ending = std::get_if<variant::Node::Ending>(&node->value))
        return ending->title.empty() ? std::string("엔딩") : ending->title;
    return pack.campaign.title;
}

}  // namespace

std::string save_label(const load::LoadedPack& pack, const campaign::CampaignState& campaign,
                       const battle::BattleState* battle) {
    std::string label = battle != nullptr
                            ? fmt::format("{} · {}턴", battle_name(pack, battle->battle_id), battle->turn)
                            : place_label(pack, campaign);
    const std::vector<std::string> options = campaign.option_labels();
    if (options.empty()) return label;
    std::string joined;
    for (const std::string& option : options) {
        if (!joined.empty()) joined += "·";
        joined += option;
    }
    return fmt::format("[{}] {}", joined, label);
}

}  // namespace kestrel::game
