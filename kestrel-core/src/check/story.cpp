// The scene, campaign and flag sections of check_pack: the story as it runs across scenes, the campaign
// graph and the battles.

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <variant>
#include <vector>

#include "kestrel/check/battle.hpp"
#include "sections.hpp"

namespace kestrel::check::detail {

namespace {

namespace cmd = script::cmd;
using variant::EventAction;
using variant::Node;

// Looks like an officer id: a lowercase ASCII letter, then lowercase letters, digits and "_". Display
// names with capitals, blanks or other letters never do.
bool looks_like_id(std::string_view s) {
    // The empty test has to come first, since `front()` on an empty view is undefined. "old_man2"
    // passes, while "Old man" stops here at its capital and "2nd_guard" at its digit.
    if (s.empty() || s.front() < 'a' || s.front() > 'z') return false;
    return std::ranges::all_of(
        s, [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
}

// Lists the ids a node can lead to, without checking that they exist; `check_node` reports the
// unknown ones and the graph walks skip them. The views point into the node's own strings, so they
// hold only as long as the campaign stays unchanged.
std::vector<std::string_view> node_successors(const Node& node) {
    return std::visit(
        []<class N>(const N& n) -> std::vector<std::string_view> {
            if constexpr (std::is_same_v<N, Node::Drama> || std::is_same_v<N, Node::Camp>) {
                return {n.next};
            } else if constexpr (std::is_same_v<N, Node::Battle>) {
                // A battle without `on_defeat` has one way on, so a defeat adds no edge to the
                // graph. With it, both outcomes count as possible for the walks.
                if (n.on_defeat) return {n.next, *n.on_defeat};
                return {n.next};
            } else if constexpr (std::is_same_v<N, Node::Branch>) {
                return {n.then, n.else_};
            } else {
                // The remaining kinds lead nowhere, so a walk that arrives at one, such as an
                // ending, simply stops there.
                return {};
            }
        },
        node.value);
}

// A linear search, good enough for the single lookup of the start node in `check_campaign`. The
// result points into the pack's node list, and null means that no node has the id.
const Node* find_node(const load::LoadedPack& pack, std::string_view id) {
    auto it = std::ranges::find_if(pack.campaign.node, [&](const Node& n) { return n.id() == id; });
    return it == pack.campaign.node.end() ? nullptr : &*it;
}

// The campaign's nodes by id, the first node of an id where several share it, as `find_node` finds them:
// the graph walks look nodes up once a step, and a long campaign must not cost the square of its length.
class NodeIndex {
  public:
    // Keys and values refer to the campaign's own nodes, so the index must not outlive the
    // campaign, and the node list must not change while it is in use.
    explicit NodeIndex(const pack::CampaignDef& campaign) {
        // `try_emplace` leaves an existing entry alone, which is what makes the first of several
        // nodes with one id win.
        for (const Node& node : campaign.node)
            by_id_.try_emplace(node.id(), &node);
    }
    const Node* find(std::string_view id) const {
        auto it = by_id_.find(id);
        return it == by_id_.end() ? nullptr : it->second;
    }

  private:
    std::map<std::string_view, const Node*> by_id_;
};

// A visitor that is handed the commands of one scene in order and reports bad references and
// misplaced duel steps. It remembers the state of the duel between commands, so each scene needs a
// walk of its own.
class SceneWalk {
  public:
    SceneWalk(PackCheck& check, std::string subject) : check_(check), subject_(std::move(subject)) {}

    // A speaker may be an officer id or free text, so an unknown one is an error only when it has
    // the form of an id: "zhao_yun" must exist, "Old Man" is taken as a display name.
    void operator()(const cmd::Say& c) {
        if (looks_like_id(c.speaker) && !officers().contains(c.speaker))
            error(
                check_, subject_,
                fmt::format("speaker `{}` looks like an officer id, but no such officer exists", c.speaker));
    }
    void operator()(const cmd::Join& c) { officer("join", c.officer); }
    void operator()(const cmd::Leave& c) { officer("leave", c.officer); }
    void operator()(const cmd::Away& c) { officer("away", c.officer); }
    void operator()(const cmd::Level& c) { officer("level", c.officer); }
    // The officer and the class are looked up separately, so one command can give two errors.
    void operator()(const cmd::Class& c) {
        officer("class", c.officer);
        if (!check_.pack.classes.contains(c.class_))
            error(check_, subject_, fmt::format("@class names unknown class `{}`", c.class_));
    }
    void operator()(const cmd::Item& c) {
        if (!check_.pack.items.contains(c.item))
            error(check_, subject_, fmt::format("@item names unknown item `{}`", c.item));
    }
    // The duel counts as open even if an officer is unknown; otherwise every step after it would
    // be reported as well. A further @duel after a @duel_end opens the state again.
    void operator()(const cmd::Duel& c) {
        officer("duel", c.left);
        officer("duel", c.right);
        duel_seen_ = true;
        duel_open_ = true;
    }
    void operator()(const cmd::DuelAct&) { duel_step("duel_act"); }
    // The step is judged before the duel is closed: the first @duel_end passes, and a second one
    // in a row finds the duel closed and gets the warning.
    void operator()(const cmd::DuelEnd&) {
        duel_step("duel_end");
        duel_open_ = false;
    }
    // Takes the commands with nothing to check here. Overload resolution prefers the plain
    // overloads above to this template, so a new command type falls in here silently until it gets
    // an overload.
    void operator()(const auto&) {}

  private:
    const load::ById<pack::OfficerDef>& officers() const { return check_.pack.officers; }

    void officer(std::string_view word, const std::string& id) {
        if (!officers().contains(id))
            error(check_, subject_, fmt::format("@{} names unknown officer `{}`", word, id));
    }

    // The walk follows command order, not jumps: a step after the duel's end may still be reached with
    // the duel open by a jump, so that case is only a warning.
    void duel_step(std::string_view word) {
        // Three cases: a step inside an open duel is fine, one with no @duel earlier in the scene
        // is an error, and one after the duel was closed is a warning. For @duel, @duel_act,
        // @duel_end, @duel_act, only the last command is reported.
        if (duel_open_) return;
        if (!duel_seen_) {
            error(check_, subject_, fmt::format("@{} before any @duel", word));
            return;
        }
        // The run of 38 blanks is part of the message as it is shown and logged; keep it as it is.
        warning(check_, subject_,
                fmt::format("@{} after the duel's @duel_end (fails when played there;"
                            "                                      "
                            "fine if a jump reaches it with the duel open)",
                            word));
    }

    PackCheck& check_;
    std::string subject_;
    // Stays true once set, unlike `duel_open_`; the pair tells "no duel yet" from "duel already
    // over".
    bool duel_seen_ = false;
    bool duel_open_ = false;
};

}  // namespace

// Builds a fresh walk for each scene, so a duel left open at the end of one scene doesn't excuse a
// stray step in the next. The walk is visited as an lvalue, which keeps its state from command to
// command.
void check_scene_commands(PackCheck& check) {
    for (const auto& [id, scene] : check.pack.scenes) {
        SceneWalk walk(check, fmt::format("scene {}", id));
        for (const auto& command : scene.commands)
            std::visit(walk, command);
    }
}

// Gathers the scene names that campaign nodes and battles refer to, then warns about the pack's
// own scenes that are not among them. Being referred to is enough: whether the node or event can
// be reached plays no part.
void check_unplayed_scenes(PackCheck& check) {
    const auto& pack = check.pack;
    NameSet played;
    for (const auto& node : pack.campaign.node) {
        if (const auto* d = std::get_if<Node::Drama>(&node.value)) played.insert(d->scene);
        // An ending's scene is optional, so it counts only when present.
        if (const auto* e = std::get_if<Node::Ending>(&node.value); e && e->scene) played.insert(*e->scene);
    }
    for (const auto& [id, battle] : pack.battles) {
        if (battle.intro) played.insert(*battle.intro);
        if (battle.outro) played.insert(*battle.outro);
        for (const auto& event : battle.events)
            for (const auto* a : flatten_event_actions(event.actions))
                if (const auto* d = std::get_if<EventAction::Drama>(&a->value)) played.insert(d->scene);
    }
    // Inherited scenes are left out, as a pack need not play what it takes over from another. A
    // name in `played` without a scene behind it has no effect here.
    for (const auto& [id, scene] : pack.scenes)
        if (!pack.inherited_scenes.contains(id) && !played.contains(id))
            warning(check, fmt::format("scene {}", id),
                    "is never played: no campaign node or battle refers to it");
}

// Checks the campaign's own fields: title, start node, starting officers, items and gold. It
// carries on after a finding, so one run reports them together. The links between nodes are left
// to `check_campaign_nodes`.
void check_campaign(PackCheck& check) {
    const auto& pack = check.pack;
    const auto& c = pack.campaign;
    constexpr std::string_view subject = "campaign";
    if (blank(c.title)) warning(check, subject, "title is empty");
    // `start` is still in scope in the `else` branch and can't be null there, so the node's kind
    // may be read without another test.
    if (const Node* start = find_node(pack, c.start); !start)
        error(check, subject, fmt::format("start node `{}` does not exist", c.start));
    else if (std::holds_alternative<Node::Branch>(start->value))
        error(check, subject, "the start node must not be a branch (every flag is 0 when a game starts)");
    // Set by the first known starting officer who is a lord, and kept from then on. Unknown ids
    // can't set it, so a list that is empty or has only unknown ids also ends in the error below.
    bool lord = false;
    for (std::size_t i = 0; i < c.starting_officers.size(); ++i) {
        const auto& id = c.starting_officers[i];
        auto o = pack.officers.find(id);
        if (o == pack.officers.end())
            error(check, subject, fmt::format("starting officer `{}` does not exist", id));
        else
            lord = lord || o->second.lord;
        // Looks for the id among the entries before `i` only; finding nothing returns the end of
        // that range. With [a, b, a] the search at index 2 finds `a` at 0 and warns once. At index
        // 0 the range is empty, so the first entry can't warn.
        if (std::find(c.starting_officers.begin(),
                      c.starting_officers.begin() + static_cast<std::ptrdiff_t>(i),
                      id) != c.starting_officers.begin() + static_cast<std::ptrdiff_t>(i))
            warning(check, subject, fmt::format("starting officer `{}` is listed twice", id));
    }
    if (!lord) error(check, subject, "no starting officer is a lord (`lord = true`)");
    for (const auto& [id, count] : c.starting_items) {
        if (!pack.items.contains(id))
            error(check, subject, fmt::format("starting item `{}` does not exist", id));
        // Separate from the lookup above: an unknown item with a count of 0 gets both messages.
        if (count == 0) warning(check, subject, fmt::format("starting item `{}` has a count of 0", id));
    }
    if (c.starting_gold < 0 || c.starting_gold > pack.rules.gold_cap)
        warning(check, subject, "starting_gold is outside 0..=gold_cap and will be clamped");
}

namespace {

// Checks what one node refers to: first the fields of its kind, then the nodes it continues to. It
// is run on the nodes themselves and not through the index, so nodes that share an id are each
// checked.
void check_node(PackCheck& check, const NodeIndex& index, const Node& node) {
    const auto& pack = check.pack;
    const std::string subject = fmt::format("campaign node {}", node.id());
    auto scene_exists = [&](const std::string& scene) {
        if (!pack.scenes.contains(scene))
            error(check, subject, fmt::format("scene `{}` does not exist", scene));
    };
    auto battle_exists = [&](const std::string& battle) {
        if (!pack.battles.contains(battle))
            error(check, subject, fmt::format("battle `{}` does not exist", battle));
    };
    std::visit(
        [&]<class N>(const N& n) {
            if constexpr (std::is_same_v<N, Node::Drama>) {
                scene_exists(n.scene);
            } else if constexpr (std::is_same_v<N, Node::Camp>) {
                for (std::size_t i = 0; i < n.shop.size(); ++i) {
                    const auto& id = n.shop[i];
                    // An unknown item has no price to look at, so the price test sits in the
                    // `else` branch, where `item` is known to be non-null.
                    if (const auto* item = pack.find_item(id); !item)
                        error(check, subject, fmt::format("shop item `{}` does not exist", id));
                    else if (item->price == 0)
                        warning(check, subject,
                                fmt::format("shop item `{}` has price 0 and cannot be bought", id));
                    // The search covers the entries before this one, so an item listed three times
                    // gives two warnings.
                    auto earlier = n.shop.begin() + static_cast<std::ptrdiff_t>(i);
                    if (std::find(n.shop.begin(), earlier, id) != earlier)
                        warning(check, subject, fmt::format("shop item `{}` is listed twice", id));
                }
                if (n.battle) battle_exists(*n.battle);
            } else if constexpr (std::is_same_v<N, Node::Battle>) {
                battle_exists(n.battle);
            } else if constexpr (std::is_same_v<N, Node::Branch>) {
                // A name made up of blanks counts as missing too, since `blank` trims before it
                // tests.
                if (blank(n.flag)) error(check, subject, "branch needs a flag name");
            } else if constexpr (std::is_same_v<N, Node::Ending>) {
                if (n.scene) scene_exists(*n.scene);
            }
        },
        node.value);
    // Works for all kinds alike, as `node_successors` returns an empty list where there is no way
    // on. A battle whose `next` and `on_defeat` are both unknown gets two errors.
    for (auto next : node_successors(node))
        if (!index.find(next)) error(check, subject, fmt::format("continues to unknown node `{}`", next));
}

// Walks the graph from the start node along every successor, whatever the flags or battle
// outcomes, so "reachable" means that some path exists and not that play can take it.
void check_reachability(PackCheck& check, const NodeIndex& index) {
    const auto& pack = check.pack;
    // Without a start node the walk would call the whole campaign unreachable. `check_campaign`
    // reports the missing start, so nothing is added here.
    if (!index.find(pack.campaign.start)) return;
    NameSet visited;
    std::vector<std::string_view> stack{pack.campaign.start};
    while (!stack.empty()) {
        auto id = stack.back();
        stack.pop_back();
        const Node* node = index.find(id);
        // Ids are marked when popped, so one may wait on the stack twice but is expanded once;
        // this also ends the walk on a cycle. Unknown ids are dropped, as `check_node` has an
        // error for them.
        if (!node || !visited.insert(id).second) continue;
        auto next = node_successors(*node);
        stack.insert(stack.end(), next.begin(), next.end());
    }
    bool ending = false;
    for (const auto& node : pack.campaign.node) {
        // The comparison is by id, so nodes that share an id count as reached together.
        if (!visited.contains(node.id()))
            warning(check, fmt::format("campaign node {}", node.id()), "is unreachable from the start node");
        else if (std::holds_alternative<Node::Ending>(node.value))
            ending = true;
    }
    if (!ending) warning(check, "campaign", "no ending node is reachable from the start node");
}

// Accepts null so that the result of `NodeIndex::find` can be passed straight in.
bool is_branch(const Node* node) {
    return node != nullptr && std::holds_alternative<Node::Branch>(node->value);
}

// A branch loops when a walk through branch nodes only, from its successors, comes back to it.
bool branch_loops(const NodeIndex& index, const Node& branch) {
    // The branch's own id is not put in `visited`: the walk starts from its successors, and
    // meeting this id again is the proof of a loop.
    const std::string& self = branch.id();
    NameSet visited;
    auto stack = node_successors(branch);
    while (!stack.empty()) {
        auto id = stack.back();
        stack.pop_back();
        if (id == self) return true;
        if (!visited.insert(id).second) continue;
        // Nodes of other kinds are not expanded. With branch A, drama D and branch B in a ring,
        // the walk from A stops at D and reports no loop.
        if (const Node* node = index.find(id); is_branch(node)) {
            auto next = node_successors(*node);
            stack.insert(stack.end(), next.begin(), next.end());
        }
    }
    return false;
}

// The branches that can come back to themselves through branches only: those on a loop of the graph of
// branches, found in one pass over it (Tarjan's strongly connected components, without recursion).
std::set<const Node*> looping_branches(const pack::CampaignDef& campaign, const NodeIndex& index) {
    // `order` numbers the branches from 1 as they are reached. `low` is the smallest order found
    // so far that the branch can get back to; it starts equal to `order` and only falls.
    struct Vertex {
        std::size_t order = 0;  // 0: not reached yet
        std::size_t low = 0;
        bool on_stack = false;
    };
    // References to map entries stay valid when others are inserted. The code below relies on
    // that, holding one `Vertex&` while it looks up another.
    std::map<const Node*, Vertex> vertices;
    // Holds the branches whose component is not closed yet. It differs from `frames`, the current
    // path: a finished branch leaves `frames` at once but stays here until its component is
    // complete.
    std::vector<const Node*> stack;
    std::set<const Node*> looping;
    std::size_t counter = 0;
    // Stands in for one recursive call: the branch, its successors, and the index of the next one
    // to follow.
    struct Frame {
        const Node* node;
        std::vector<std::string_view> next;
        std::size_t at = 0;
    };
    for (const Node& root : campaign.node) {
        // Skips nodes that share an id with an earlier one, since edges are resolved by id and
        // can't lead to them; `check_branch_loops` handles those separately. Branches numbered
        // from an earlier root are done already.
        if (!is_branch(&root) || index.find(root.id()) != &root || vertices[&root].order != 0) continue;
        std::vector<Frame> frames;
        const auto enter = [&](const Node* node) {
            Vertex& v = vertices[node];
            v.order = v.low = ++counter;
            v.on_stack = true;
            stack.push_back(node);
            frames.push_back({node, node_successors(*node)});
        };
        enter(&root);
        while (!frames.empty()) {
            Frame& frame = frames.back();
            if (frame.at < frame.next.size()) {
                // The index moves on before the tests below, so each edge is followed once even
                // when the loop continues early.
                const Node* next = index.find(frame.next[frame.at++]);
                if (!is_branch(next)) continue;
                // A branch that leads to itself forms a component of one, which the size test at
                // the end would miss.
                if (next == frame.node) looping.insert(next);  // leads to itself
                Vertex& w = vertices[next];
                if (w.order == 0) {
                    // `enter` may reallocate `frames` and leave `frame` dangling, so nothing may
                    // use `frame` between this call and the next turn of the loop.
                    enter(next);
                } else if (w.on_stack) {
                    Vertex& v = vertices[frame.node];
                    // Reached only for a branch still on the stack, whose component is open. One
                    // that has left the stack belongs to a closed component with no way back here,
                    // and using its order would join the two wrongly.
                    v.low = std::min(v.low, w.order);
                }
                continue;
            }
            // Copied out first, because `pop_back` destroys the frame that `frame` refers to.
            const Node* node = frame.node;
            frames.pop_back();
            Vertex& v = vertices[node];
            if (!frames.empty()) {
                Vertex& parent = vertices[frames.back().node];
                // Passes the result up as a recursive return would. If this branch closes its own
                // component, its `low` is greater than the parent's order, and the minimum changes
                // nothing.
                parent.low = std::min(parent.low, v.low);
            }
            // Only the first branch reached in a component keeps `low` equal to `order`. With A ->
            // B and B -> A, A gets 1 and B gets 2; B sees A on the stack and drops to 1, so it
            // stays open. A ends with 1 and 1 and closes the component {B, A}.
            if (v.low != v.order) continue;
            std::vector<const Node*> component;
            // Pops down to and including `node`: what lies above it on the stack was reached from
            // it and not closed since, so it belongs to the same component.
            for (const Node* member = nullptr; member != node;) {
                member = stack.back();
                stack.pop_back();
                vertices[member].on_stack = false;
                component.push_back(member);
            }
            if (component.size() > 1) looping.insert(component.begin(), component.end());
        }
    }
    return looping;
}

void check_branch_loops(PackCheck& check, const NodeIndex& index) {
    const std::set<const Node*> on_loops = looping_branches(check.pack.campaign, index);
    std::vector<std::string_view> looping;
    // Goes through the campaign's list and not the set, whose order depends on addresses, so that
    // the message names the branches in a stable order.
    for (const auto& node : check.pack.campaign.node) {
        if (!is_branch(&node)) continue;
        // A node whose id an earlier node took is not the one the others lead to: walked on its own.
        const bool loops =
            index.find(node.id()) == &node ? on_loops.contains(&node) : branch_loops(index, node);
        if (loops) looping.push_back(node.id());
    }
    if (!looping.empty())
        warning(check, "campaign",
                fmt::format(
                    "branch nodes {} can lead back to themselves; `advance` fails if the flags ever send it "
                    "round the loop",
                    fmt::join(looping, ", ")));
}

void check_unfought_battles(PackCheck& check) {
    NameSet fought;
    // Only battle nodes count here; a battle named by a camp node alone is still reported.
    for (const auto& node : check.pack.campaign.node)
        if (const auto* b = std::get_if<Node::Battle>(&node.value)) fought.insert(b->battle);
    // A pack that brings its own campaign need not fight the battles it inherits.
    for (const auto& [id, battle] : check.pack.battles)
        if (!fought.contains(id) && !check.pack.inherited_battles.contains(id))
            warning(check, fmt::format("battle {}", id), "is not used by any campaign battle node");
}

}  // namespace

// Builds the index once and shares it between the checks of the graph. No check depends on
// another's result; their order settles only the order of the messages.
void check_campaign_nodes(PackCheck& check) {
    const NodeIndex index(check.pack.campaign);
    for (const auto& node : check.pack.campaign.node)
        check_node(check, index, node);
    check_reachability(check, index);
    check_branch_loops(check, index);
    check_unfought_battles(check);
}

// Collects the flags that are set anywhere before looking at the tests, since a flag may be set in
// a scene or battle that comes later in the maps. It doesn't ask whether the setting happens
// before the test in play.
void check_flags(PackCheck& check) {
    const auto& pack = check.pack;
    NameSet set_flags;
    for (const auto& [id, scene] : pack.scenes)
        for (const auto& command : scene.commands)
            if (const auto* s = std::get_if<cmd::Set>(&command)) set_flags.insert(s->flag);
    for (const auto& [id, battle] : pack.battles)
        for (const auto& event : battle.events)
            for (const auto* a : flatten_event_actions(event.actions))
                if (const auto* s = std::get_if<EventAction::SetFlag>(&a->value)) set_flags.insert(s->flag);

    // Pairs the place of a test with the flag's name. The subject is an owned string, the flag a
    // view into the pack.
    std::vector<std::pair<std::string, std::string_view>> tested;
    for (const auto& [id, scene] : pack.scenes) {
        const std::string subject = fmt::format("scene {}", id);
        for (const auto& command : scene.commands)
            if (const auto* test = std::get_if<cmd::If>(&command))
                tested.emplace_back(subject, test->cond.flag);
    }
    auto conds = [&](const std::string& subject, const std::vector<variant::FlagCond>& list) {
        for (const auto& c : list)
            tested.emplace_back(subject, c.flag);
    };
    for (const auto& [id, battle] : pack.battles)
        for (std::size_t i = 0; i < battle.events.size(); ++i) {
            const auto& event = battle.events[i];
            // Events are counted from 1 in messages: `events[0]` is "event #1".
            const std::string subject = fmt::format("battle {} event #{}", id, i + 1);
            for (const auto* a : flatten_event_actions(event.actions))
                if (const auto* w = std::get_if<EventAction::When>(&a->value)) {
                    // Conditions nested in a `When` action are reported under the event that holds
                    // them, as are the event's own below.
                    conds(subject, w->when);
                    conds(subject, w->unless);
                }
            conds(subject, event.when);
            conds(subject, event.unless);
        }
    for (const auto& node : pack.campaign.node)
        if (const auto* b = std::get_if<Node::Branch>(&node.value))
            tested.emplace_back(fmt::format("campaign node {}", b->id), b->flag);

    // Views into `tested`, which must not grow from here on. A flag tested twice in one scene is
    // reported once; tested in two scenes, it is reported for both.
    std::set<std::pair<std::string_view, std::string_view>> reported;
    for (const auto& [subject, flag] : tested)
        if (!set_flags.contains(flag) && reported.emplace(subject, flag).second)
            warning(check, subject,
                    fmt::format("flag `{}` is tested but never set by any scene or battle event", flag));
}

}  // namespace kestrel::check::detail
