/*
 * Turns an ordered list of chapter parts into a campaign graph of drama, camp, battle, branch and
 * ending nodes that point at one another by string id. For each part the builder first makes the
 * route branches that lead onward, then puts ending checks in front of them, and then adds the
 * part's own nodes aimed at the head of that chain. Links are names worked out from the parts, so
 * a node may point at one that is added later. Positions must be complete before the walk starts,
 * since jump targets are looked up across the whole list.
 */
#include "kestrel/import/scenario/chapter_campaign.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace kestrel::import::scenario {
namespace {

using variant::Comparison;
using variant::Node;

// True only when the root itself is a branch; a tree of a single leaf counts as having none,
// because it leaves nothing to decide.
bool tree_has_branch(const std::optional<RouteTree>& tree) {
    return tree && std::holds_alternative<RouteTree::Branch>(tree->value);
}

// The battle a camp is entered for: a route tree of a single leaf names it outright.
std::string single_battle(const ChapterNode::Battle& b) {
    if (b.route_tree)
        if (const auto* leaf = std::get_if<RouteTree::Leaf>(&b.route_tree->value)) return leaf->battle;
    return b.battle;
}

// This id has to match what battle() creates: the root "_which" branch when the tree decides
// something, otherwise the camp of the one battle. For battle "x" that is "x_which" or "x_camp".
std::string entry_id(const ChapterNode::Battle& b) {
    if (tree_has_branch(b.route_tree)) return b.battle + "_which";
    return single_battle(b) + "_camp";
}

// The id other nodes use to enter a part. A battle with a prologue is entered through that drama,
// which then leads to entry_id.
std::string node_id(const ChapterNode& n) {
    if (const auto* story = std::get_if<ChapterNode::Story>(&n.kind)) return story->key;
    const auto& battle = std::get<ChapterNode::Battle>(n.kind);
    return battle.prologue ? *battle.prologue : entry_id(battle);
}

// Collects the battles in the order they are met, set side before clear side. A battle reached on
// several paths is kept once, since each entry later becomes a camp and a battle node whose ids
// must not repeat.
void tree_leaves(const RouteTree& tree, std::vector<std::string>& out) {
    if (const auto* leaf = std::get_if<RouteTree::Leaf>(&tree.value)) {
        if (std::ranges::find(out, leaf->battle) == out.end()) out.push_back(leaf->battle);
        return;
    }
    const auto& branch = std::get<RouteTree::Branch>(tree.value);
    if (branch.set) tree_leaves(*branch.set, out);
    if (branch.clear) tree_leaves(*branch.clear, out);
}

struct Builder {
    std::span<const ChapterNode> chapter;
    std::vector<PartPosition> positions;
    // Held by reference, so the caller's string has to outlive the builder.
    const std::string& end_id;
    std::vector<Node> nodes;
    // Ending numbers met so far; being a set, it yields one ending node per number however many
    // parts lead there.
    std::set<std::uint8_t> endings;
    bool game_over = false;

    // No part means the chapter has run out, and the link goes to the closing node instead.
    std::string id_of_part(std::optional<std::size_t> part) const {
        return part ? node_id(chapter[*part]) : end_id;
    }

    // For a routed exit this gives only the way taken when no route matches: its own jump if it
    // has one, else the part after this one. The routes themselves are handled in routes().
    std::string successor_of(std::size_t i, const SceneExit& exit) const {
        if (const auto* jump = std::get_if<SceneExit::Jump>(&exit.value))
            return id_of_part(successor_part(positions, i, {Successor::JumpTo{jump->block}}));
        if (const auto* routed = std::get_if<SceneExit::Routed>(&exit.value); routed && routed->jump)
            return id_of_part(successor_part(positions, i, {Successor::JumpTo{*routed->jump}}));
        return id_of_part(successor_part(positions, i, {Successor::Next{}}));
    }

    void branch(std::string id, std::string flag, Comparison cmp, std::int64_t value, std::string then,
                std::string else_) {
        nodes.push_back(Node{
            Node::Branch{std::move(id), std::move(flag), cmp, value, std::move(then), std::move(else_)}});
    }

    // Builds a chain of tests that ends in k and returns its head. It works backwards, because
    // each test needs the id of the one to fall through to. With base "x", endings 0 and 2 and k
    // "n", "x_ending2" falls to "n", "x_ending0" falls to "x_ending2", and "x_ending0" is
    // returned.
    std::string end_branches(const std::string& base, const EndInfo& end, std::string k) {
        for (auto e = end.endings.rbegin(); e != end.endings.rend(); ++e) {
            std::string id = fmt::format("{}_ending{}", base, *e);
            // The flag is compared with the ending number plus one, so a flag of 0 matches no
            // ending.
            branch(id, "orig_ending", Comparison::Eq, *e + 1, fmt::format("orig_ending_{}", *e), k);
            k = std::move(id);
            endings.insert(*e);
        }
        // Added last and so tested first, ahead of the endings.
        if (end.game_over) {
            std::string id = base + "_check";
            branch(id, "orig_game_over", Comparison::Eq, 1, "orig_game_over", k);
            k = std::move(id);
            game_over = true;
        }
        return k;
    }

    // Makes one equality test per route, each falling through to the next and the last one to the
    // plain successor. Two routes on part "p" give "p_route1", which falls to "p_route2", which
    // falls to the successor. With no routes nothing is added and the successor itself is
    // returned.
    std::string routes(std::size_t i) {
        const std::string successor = successor_of(i, chapter[i].exit);
        const auto* routed = std::get_if<SceneExit::Routed>(&chapter[i].exit.value);
        if (!routed || routed->routes.empty()) return successor;
        const std::string id = node_id(chapter[i]);
        const std::size_t k = routed->routes.size();
        for (std::size_t j = 0; j < k; ++j) {
            const auto& [number, block] = routed->routes[j];
            // The ids are numbered from 1, so route j falls through to j + 2 in this numbering.
            branch(fmt::format("{}_route{}", id, j + 1), routed->flag, Comparison::Eq, number,
                   id_of_part(successor_part(positions, i, {Successor::JumpTo{block}})),
                   j + 1 < k ? fmt::format("{}_route{}", id, j + 2) : successor);
        }
        return id + "_route1";
    }

    // The branch nodes of a route tree; gives the node the tree starts at.
    std::string tree_branches(const RouteTree& tree, const std::string& battle, std::string id,
                              int& counter) {
        if (const auto* leaf = std::get_if<RouteTree::Leaf>(&tree.value)) return leaf->battle + "_camp";
        const auto& b = std::get<RouteTree::Branch>(tree.value);
        // Remember the index, not a reference: the recursion below appends to the vector, which
        // may move its elements.
        const std::size_t at = nodes.size();
        // The targets stay empty until both sides have been built. Testing for not equal to 0
        // makes the set side the "then" way.
        branch(id, b.flag, Comparison::Ne, 0, "", "");
        const auto child = [&](const std::shared_ptr<const RouteTree>& sub) -> std::string {
            // A side without a subtree leads to the camp of the part's own battle.
            if (!sub) return battle + "_camp";
            if (const auto* leaf = std::get_if<RouteTree::Leaf>(&sub->value)) return leaf->battle + "_camp";
            // The counter is shared through the whole recursion, so nested ids stay distinct: the
            // root is "x_which", the first nested branch "x_which1", and one below that
            // "x_which2".
            return tree_branches(*sub, battle, fmt::format("{}_which{}", battle, ++counter), counter);
        };
        std::string then = child(b.set);
        std::string else_ = child(b.clear);
        auto& node = std::get<Node::Branch>(nodes[at].value);
        node.then = std::move(then);
        node.else_ = std::move(else_);
        return id;
    }

    // Adds the nodes of one battle part: prologue, ending checks, defeat drama, a camp and battle
    // pair for each possible battle, and the route tree that picks among them. The continuation is
    // where a victory goes once no ending applies.
    void battle(std::size_t i, const ChapterNode::Battle& b, const std::string& continuation) {
        if (b.prologue) nodes.push_back(Node{Node::Drama{*b.prologue, *b.prologue, entry_id(b)}});
        // The checks after victory are built once and shared by every variant, because they are
        // named after the part's battle and not after the variant.
        const std::string victory = end_branches(b.battle, chapter[i].end, continuation);
        if (b.defeat) {
            // A defeat has its own exit and its own ending checks, named after the defeat key so
            // they cannot share ids with the victory chain unless the keys are equal.
            const Successor after = defeat_successor(b.defeat->exit, chapter[i].position);
            const std::string next =
                end_branches(b.defeat->key, b.defeat->end, id_of_part(successor_part(positions, i, after)));
            nodes.push_back(Node{Node::Drama{b.defeat->key, b.defeat->key, next}});
        }
        std::vector<std::string> variants;
        if (b.route_tree)
            tree_leaves(*b.route_tree, variants);
        else
            variants.push_back(b.battle);
        for (const std::string& v : variants) {
            // Each camp leads to its own battle, while the title, shop and both outcomes are the
            // same for the variants.
            nodes.push_back(Node{Node::Camp{v + "_camp", b.camp_title, b.shop_items, v, v + "_battle"}});
            nodes.push_back(Node{Node::Battle{v + "_battle", v, victory,
                                              b.defeat ? std::optional(b.defeat->key) : std::nullopt}});
        }
        // A single-leaf tree needs no branch node; entry_id already points straight at that leaf's
        // camp.
        if (tree_has_branch(b.route_tree)) {
            int counter = 0;
            (void)tree_branches(*b.route_tree, b.battle, b.battle + "_which", counter);
        }
    }
};

// Looks at the outgoing links of a node. An ending has none and falls to the final false, and a
// battle without a defeat link compares unequal to any id.
bool refers_to(const Node& node, const std::string& id) {
    return std::visit(
        [&](const auto& n) {
            using T = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<T, Node::Drama> || std::is_same_v<T, Node::Camp>)
                return n.next == id;
            if constexpr (std::is_same_v<T, Node::Battle>) return n.next == id || n.on_defeat == id;
            if constexpr (std::is_same_v<T, Node::Branch>) return n.then == id || n.else_ == id;
            return false;
        },
        node.value);
}

}  // namespace

// Finds the part a successor leads to, or none past the end of the list. A jump takes the lowest
// block at or after the wanted one in the same part and scene: with blocks 1, 4 and 6, a jump to 3
// lands on 4. The target may lie before the current part. Anything but a jump means the next list
// entry, so callers must take a routed successor apart themselves.
std::optional<std::size_t> successor_part(std::span<const PartPosition> positions, std::size_t i,
                                          const Successor& successor) {
    const auto* jump = std::get_if<Successor::JumpTo>(&successor.value);
    if (!jump) return i + 1 < positions.size() ? std::optional(i + 1) : std::nullopt;
    const PartPosition& own = positions[i];
    std::optional<std::size_t> best;
    for (std::size_t j = 0; j < positions.size(); ++j) {
        const PartPosition& p = positions[j];
        if (p.part != own.part || p.scene != own.scene || p.block < jump->block) continue;
        // The strict comparison keeps the earlier entry on a tie, so a jump to a block that holds
        // two battle stages lands on the one listed first.
        if (!best || p.block < positions[*best].block) best = j;
    }
    if (best) return best;
    // Nothing is left in this scene, so go on to the first listed entry of a later one. This takes
    // list order as given and does not search for the smallest, so the positions should be sorted
    // by part and scene.
    for (std::size_t j = 0; j < positions.size(); ++j)
        if (std::pair(positions[j].part, positions[j].scene) > std::pair(own.part, own.scene)) return j;
    return std::nullopt;
}

// Keeps a routed exit whole, with its flag, routes and fallback, so that a caller can follow each
// way out and not just one.
Successor exit_successor(const SceneExit& exit, const PartPosition& position) {
    if (const auto* jump = std::get_if<SceneExit::Jump>(&exit.value)) return {Successor::JumpTo{jump->block}};
    if (const auto* routed = std::get_if<SceneExit::Routed>(&exit.value))
        return {Successor::Routed{routed->flag, routed->routes, routed->jump}};
    return {Successor::JumpTo{static_cast<std::uint16_t>(position.block + 1)}};
}

// A defeat that simply continues goes to the block after the battle, which passes over a second
// stage in the same block: losing stage one of block 3 asks for block 4. An exit that neither
// continues nor jumps goes to the next list entry.
Successor defeat_successor(const SceneExit& exit, const PartPosition& position) {
    if (std::holds_alternative<SceneExit::Continue>(exit.value))
        return {Successor::JumpTo{static_cast<std::uint16_t>(position.block + 1)}};
    if (const auto* jump = std::get_if<SceneExit::Jump>(&exit.value)) return {Successor::JumpTo{jump->block}};
    return {Successor::Next{}};
}

ChapterCampaignNodes build_chapter_campaign_nodes(std::span<const ChapterNode> nodes,
                                                  const std::string& end_id, const std::string& end_title) {
    Builder b{nodes, {}, end_id, {}, {}, false};
    for (const ChapterNode& n : nodes)
        b.positions.push_back(n.position);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        // The onward links have to be known first, as the ending checks and the part's own nodes
        // are aimed at them.
        const std::string continuation = b.routes(i);
        if (const auto* story = std::get_if<ChapterNode::Story>(&nodes[i].kind)) {
            const std::string next = b.end_branches(story->key, nodes[i].end, continuation);
            b.nodes.push_back(Node{Node::Drama{story->key, story->key, next}});
        } else {
            b.battle(i, std::get<ChapterNode::Battle>(nodes[i].kind), continuation);
        }
    }
    ChapterCampaignNodes out;
    // With no parts the campaign starts directly at the closing node.
    out.start = nodes.empty() ? end_id : node_id(nodes.front());
    // The closing node is added only if the start or some link leads to it, so a chapter that
    // always finishes elsewhere gets no unreachable ending.
    if (out.start == end_id ||
        std::ranges::any_of(b.nodes, [&](const Node& n) { return refers_to(n, end_id); }))
        b.nodes.push_back(Node{Node::Ending{end_id, std::nullopt, end_title}});
    for (std::uint8_t e : b.endings)
        b.nodes.push_back(Node{
            Node::Ending{fmt::format("orig_ending_{}", e), std::nullopt, fmt::format("엔딩 {}", e + 1)}});
    if (b.game_over) b.nodes.push_back(Node{Node::Ending{"orig_game_over", std::nullopt, "게임 오버"}});
    out.nodes = std::move(b.nodes);
    return out;
}

// Takes the title and the starting officers, gold and items from the base campaign; the start and
// the nodes come wholly from the chapter, and other fields of the base are not carried over.
kestrel::pack::CampaignDef build_chapter_campaign(const kestrel::pack::CampaignDef& base,
                                                  std::span<const ChapterNode> nodes,
                                                  const std::string& end_id, const std::string& end_title) {
    kestrel::pack::CampaignDef out;
    out.title = base.title;
    out.starting_officers = base.starting_officers;
    out.starting_gold = base.starting_gold;
    out.starting_items = base.starting_items;
    auto built = build_chapter_campaign_nodes(nodes, end_id, end_title);
    out.start = std::move(built.start);
    out.node = std::move(built.nodes);
    return out;
}

}  // namespace kestrel::import::scenario
