#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "kestrel/import/scenario/chapter_scenes.hpp"
#include "kestrel/import/scenario/record_drama.hpp"
#include "kestrel/pack/campaign.hpp"
#include "kestrel/variant/node.hpp"

// The campaign graph that walks through the chapters: story scenes, a camp before each battle, the
// battle and its defeat scene, and branches on the route, ending and game-over flags the scenes set.

namespace kestrel::import::scenario {

// The endings a scene can reach and whether it can end the game.
struct EndInfo {
    std::set<std::uint8_t> endings;
    bool game_over = false;

    friend bool operator==(const EndInfo&, const EndInfo&) = default;
};

// Chooses among the route variants of a battle by drama flags.
struct RouteTree {
    struct Leaf {
        std::string battle;
    };
    struct Branch {
        std::string flag;  // "orig_f{}"
        std::shared_ptr<const RouteTree> set;
        std::shared_ptr<const RouteTree> clear;
    };
    std::variant<Leaf, Branch> value;
};

struct ChapterNode {
    struct Story {
        std::string key;
    };
    struct Defeat {
        std::string key;
        SceneExit exit;
        EndInfo end;
    };
    struct Battle {
        std::string battle;
        std::optional<Defeat> defeat;
        std::string camp_title;
        std::vector<std::string> shop_items;
        std::optional<std::string> prologue;
        std::optional<RouteTree> route_tree;
    };
    SceneExit exit;  // of the story scene, or of the battle's outro
    std::variant<Story, Battle> kind;
    EndInfo end;
    PartPosition position;
};

// Where a part goes on.
struct Successor {
    struct Next {};
    struct JumpTo {
        std::uint16_t block = 0;
    };
    struct Routed {
        std::string flag;
        std::vector<std::pair<std::uint32_t, std::uint16_t>> routes;
        std::optional<std::uint16_t> jump;
    };
    std::variant<Next, JumpTo, Routed> value;
};

[[nodiscard]] std::optional<std::size_t> successor_part(std::span<const PartPosition> positions,
                                                        std::size_t i, const Successor& successor);
[[nodiscard]] Successor exit_successor(const SceneExit& exit, const PartPosition& position);
// Where the campaign goes after a lost battle's defeat scene: on past the battle's block, to the block it
// jumps to, or, for a scene that sets a route, on to the next part without taking the routes.
[[nodiscard]] Successor defeat_successor(const SceneExit& exit, const PartPosition& position);

struct ChapterCampaignNodes {
    std::vector<variant::Node> nodes;
    std::string start;
};

[[nodiscard]] ChapterCampaignNodes build_chapter_campaign_nodes(std::span<const ChapterNode> nodes,
                                                                const std::string& end_id,
                                                                const std::string& end_title);
// The base campaign's title and starting army with the chapters' graph.
[[nodiscard]] kestrel::pack::CampaignDef build_chapter_campaign(const kestrel::pack::CampaignDef& base,
                                                                std::span<const ChapterNode> nodes,
                                                                const std::string& end_id,
                                                                const std::string& end_title);

}  // namespace kestrel::import::scenario
