#pragma once

// Where the campaign stands, as what is to be played there: a scene, a camp, a battle or an ending. The
// game's flow and the headless campaign run both go from it, so a node kind handled by one is handled by
// the other.

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kestrel::load {
struct LoadedPack;
}
namespace kestrel::variant {
struct Node;
}

namespace kestrel::campaign {

struct CampaignState;

namespace stop {
// A story scene played as the node.
struct Drama {
    std::string scene;
    bool operator==(const Drama&) const = default;
};
struct Camp {
    std::string title;
    std::vector<std::string> shop;      // item ids on sale
    std::optional<std::string> battle;  // the next battle, shown by the camp
    bool operator==(const Camp&) const = default;
};
struct Battle {
    std::string battle;
    bool operator==(const Battle&) const = default;
};
// The end of the campaign, with the scene played before its title is shown when it has one.
struct Ending {
    std::string title;
    std::optional<std::string> scene;
    bool operator==(const Ending&) const = default;
};
// A node that only chooses the next one; nothing is played there and the campaign advances past it.
struct Branch {
    bool operator==(const Branch&) const = default;
};
}  // namespace stop

struct Stop {
    using Drama = stop::Drama;
    using Camp = stop::Camp;
    using Battle = stop::Battle;
    using Ending = stop::Ending;
    using Branch = stop::Branch;

    std::variant<Drama, Camp, Battle, Ending, Branch> value;

    bool operator==(const Stop&) const = default;
};

Stop stop_of(const variant::Node& node);

// The stop of the campaign's current node; none when the pack has no node of that id.
std::optional<Stop> next_stop(const load::LoadedPack& pack, const CampaignState& campaign);

}  // namespace kestrel::campaign
