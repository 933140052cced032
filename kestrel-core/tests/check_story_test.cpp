// The scene, campaign and flag sections of check_pack.

#include <gtest/gtest.h>
#include <algorithm>

#include <functional>
#include <string>

#include "check_fixture.hpp"
#include "kestrel/check/pack.hpp"

namespace kestrel::check {
namespace {
namespace KESTREL_UNITY_ID {

using namespace kestrel::check::testing;
namespace cmd = script::cmd;
using variant::EventAction;
using variant::Node;

// One row of a table-driven test. `change` edits a clean pack in place, and `expected` is the full
// list of findings check_pack must then give, in order. An empty list means the edit must raise
// nothing.
struct Case {
    std::string name;
    std::function<void(load::LoadedPack&)> change;
    Findings expected;
};

// Each case starts from its own clean_pack(), so an edit made by one row cannot leak into the
// next. The comparison covers the whole list: an extra finding, a missing one or a changed order
// fails the row. EXPECT_EQ lets the remaining rows run after a failure.
void run_cases(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        // Puts the row's name into the failure message; the line number alone would be the same
        // for every row.
        SCOPED_TRACE(c.name);
        auto pack = clean_pack();
        c.change(pack);
        EXPECT_EQ(check_pack(pack), c.expected);
    }
}

// The commands of the scene played before b01, with the closing End.
void set_before(load::LoadedPack& p, std::vector<script::SceneCommand> commands) {
    // Taken by value so that End can be added before the list is moved into the scene. Callers
    // pass their commands without an End of their own.
    commands.emplace_back(cmd::End{});
    p.scenes.at("before").commands = std::move(commands);
}

// Searches the campaign for the id and returns a reference into the pack, so assigning through it
// edits the campaign. `N` must be the node's actual kind: asking for a Camp under the id of a
// battle node makes std::get throw std::bad_variant_access.
template <class N>
N& node(load::LoadedPack& p, std::string_view id) {
    for (auto& n : p.campaign.node)
        if (n.id() == id) return std::get<N>(n.value);
    // A mistyped id stops the test with an exception that carries the id, so a case cannot go on
    // with an unedited pack.
    throw std::out_of_range(std::string(id));
}

// The finding puts the command's name in front of this text, which is why the @duel_act and
// @duel_end cases can share it.
const std::string kAfterEnd =
    "after the duel's @duel_end (fails when played there;                                      fine if a "
    "jump "
    "reaches it with the duel open)";

TEST(CheckStory, DuelOrder) {
    const cmd::Duel duel{"hero", "rival", std::nullopt};
    const cmd::DuelAct act{};
    run_cases({
        {"a step before any duel",
         [](auto& p) {
             // With no duel anywhere earlier, both commands are errors, and the first error does
             // not suppress the second.
             set_before(p, {cmd::DuelAct{}, cmd::DuelEnd{}});
         },
         {error("scene before", "@duel_act before any @duel"),
          error("scene before", "@duel_end before any @duel")}},
        {"a step after the duel's end",
         [&](auto& p) {
             // Unlike a step before any duel, this is a warning: the commands are read in written
             // order, but at run time a jump may arrive here while the duel is still open.
             set_before(p, {duel, cmd::DuelEnd{}, act});
         },
         {warning("scene before", "@duel_act " + kAfterEnd)}},
        {"two ends",
         [&](auto& p) {
             // The first end closes the duel properly, so exactly one warning is due, for the
             // second.
             set_before(p, {duel, act, cmd::DuelEnd{}, cmd::DuelEnd{}});
         },
         {warning("scene before", "@duel_end " + kAfterEnd)}},
        {"a whole duel",
         [&](auto& p) {
             set_before(p, {duel, act, act, cmd::DuelEnd{}});
         },
         {}},
        {"unknown duellists still open the duel",
         [&](auto& p) {
             // Both names are reported, but the act and the end that follow are not called "before
             // any @duel". A bad name thus causes no follow-on findings about order.
             set_before(p, {cmd::Duel{"ghost1", "ghost2", std::nullopt}, act, cmd::DuelEnd{}});
         },
         {error("scene before", "@duel names unknown officer `ghost1`"),
          error("scene before", "@duel names unknown officer `ghost2`")}},
    });
}

TEST(CheckStory, SceneCommands) {
    run_cases({
        {"speakers that look like officer ids",
         [](auto& p) {
             // Only `guard_2` is reported. The others must pass: a name with a space and capitals,
             // an existing officer, a name that starts with a digit, one with non-ASCII UTF-8
             // bytes, and an empty speaker.
             set_before(
                 p, {cmd::Say{"guard_2", "Halt."}, cmd::Say{"Old Guard", "Halt."}, cmd::Say{"hero", "Go."},
                     cmd::Say{"2nd", "Hm."}, cmd::Say{"g\xc3\xa9n\xc3\xa9ral", "Hm."}, cmd::Say{"", "..."}});
         },
         {error("scene before", "speaker `guard_2` looks like an officer id, but no such officer exists")}},
        {"officers, classes and items that do not exist",
         [](auto& p) {
             // The @class with two bad names gives two errors, officer first and class second.
             // `hero` as `guard` and the item `seal` exist, so they show that valid names stay
             // silent.
             set_before(p, {cmd::Join{"ghost"}, cmd::Leave{"ghost"}, cmd::Away{"ghost"},
                            cmd::Level{"ghost", 2}, cmd::Class{"ghost", "ogre"}, cmd::Class{"hero", "guard"},
                            cmd::Item{"nothing"}, cmd::Item{"seal"}});
         },
         {error("scene before", "@join names unknown officer `ghost`"),
          error("scene before", "@leave names unknown officer `ghost`"),
          error("scene before", "@away names unknown officer `ghost`"),
          error("scene before", "@level names unknown officer `ghost`"),
          error("scene before", "@class names unknown officer `ghost`"),
          error("scene before", "@class names unknown class `ogre`"),
          error("scene before", "@item names unknown item `nothing`")}},
    });
}

TEST(CheckStory, ScenesNothingPlays) {
    run_cases({
        {"a scene of the top pack; an inherited one is left alone",
         [](auto& p) {
             // Both copies are equally unplayed. Only the entry in inherited_scenes separates
             // them, so `extra` is reported and `old` is not.
             p.scenes.emplace("extra", p.scenes.at("mid"));
             p.scenes.emplace("old", p.scenes.at("mid"));
             p.inherited_scenes.insert("old");
         },
         {warning("scene extra", "is never played: no campaign node or battle refers to it")}},
        {"an outro counts as played",
         [](auto& p) {
             // The good ending's reference to `outro` has to go first; otherwise the scene would
             // count as played anyway and the battle's reference would prove nothing.
             node<Node::Ending>(p, "good").scene.reset();
             p.battles.at("b02").outro = "outro";
         },
         {}},
    });
}

TEST(CheckStory, Campaign) {
    run_cases({
        {"empty title; a branch to start with, walked all the same",
         [](auto& p) {
             // A title of nothing but a space counts as empty.
             p.campaign.title = " ";
             // The error about the branch does not stop the walk. From `fork` it still reaches
             // `good` and `bad`, so the other five nodes are the unreachable ones.
             p.campaign.start = "fork";
         },
         {warning("campaign", "title is empty"),
          error("campaign", "the start node must not be a branch (every flag is 0 when a game starts)"),
          warning("campaign node opening", "is unreachable from the start node"),
          warning("campaign node first", "is unreachable from the start node"),
          warning("campaign node camp1", "is unreachable from the start node"),
          warning("campaign node second", "is unreachable from the start node"),
          warning("campaign node lost", "is unreachable from the start node")}},
        {"a start that names no node skips the walk",
         [](auto& p) { p.campaign.start = "nowhere"; },
         {error("campaign", "start node `nowhere` does not exist")}},
        {"starting officers",
         [](auto& p) {
             // Existence is checked at each entry, and repetition at each entry after a name's
             // first. So the second `ghost` gives both findings, and the third `hero` gives a
             // second "listed twice".
             p.campaign.starting_officers = {"hero", "ghost", "hero", "ghost", "hero"};
         },
         {error("campaign", "starting officer `ghost` does not exist"),
          warning("campaign", "starting officer `hero` is listed twice"),
          error("campaign", "starting officer `ghost` does not exist"),
          warning("campaign", "starting officer `ghost` is listed twice"),
          warning("campaign", "starting officer `hero` is listed twice")}},
        {"no lord",
         [](auto& p) { p.officers.at("hero").lord = false; },
         {error("campaign", "no starting officer is a lord (`lord = true`)")}},
        {"starting items and gold",
         [](auto& p) {
             // An unknown item is an error, while a count of 0 is a warning. The gold is set above
             // the cap here; the next case takes the other end of the range with -1.
             p.campaign.starting_items = {{"ghost", 1}, {"salve", 0}};
             p.campaign.starting_gold = 100000;
         },
         {error("campaign", "starting item `ghost` does not exist"),
          warning("campaign", "starting item `salve` has a count of 0"),
          warning("campaign", "starting_gold is outside 0..=gold_cap and will be clamped")}},
        {"gold below 0",
         [](auto& p) { p.campaign.starting_gold = -1; },
         {warning("campaign", "starting_gold is outside 0..=gold_cap and will be clamped")}},
    });
}

// With no starting officers at all there is no lord either.
TEST(CheckStory, NoStartingOfficers) {
    // Stands outside the table because it looks for one finding in the list and lets others appear
    // beside it, where run_cases would demand the exact list.
    auto pack = clean_pack();
    pack.campaign.starting_officers.clear();
    auto found = check_pack(pack);
    EXPECT_NE(std::ranges::find(found, error("campaign", "no starting officer is a lord (`lord = true`)")),
              found.end());
}

const std::string kNotFought = "is not used by any campaign battle node";
const std::string kUnreachable = "is unreachable from the start node";

Node drama_node(std::string id, std::string scene, std::string next) {
    return {Node::Drama{std::move(id), std::move(scene), std::move(next)}};
}

// The test is always `spared` != 0. The clean pack sets that flag, so a branch added by a case
// brings no "never set" warning with it.
Node branch_node(std::string id, std::string then, std::string else_) {
    return {
        Node::Branch{std::move(id), "spared", variant::Comparison::Ne, 0, std::move(then), std::move(else_)}};
}

TEST(CheckStory, CampaignNodes) {
    run_cases({
        {"a drama scene that does not exist: the unplayed scene comes first",
         [](auto& p) { node<Node::Drama>(p, "opening").scene = "nowhere"; },
         {warning("scene intro", "is never played: no campaign node or battle refers to it"),
          error("campaign node opening", "scene `nowhere` does not exist")}},
        {"a camp's shop and battle",
         [](auto& p) {
             // Entries are judged in shop order: `seal` has price 0, `ghost` is unknown, the
             // second `seal` has price 0 again and is also a repeat, and `salve` is fine. The
             // camp's battle comes after the shop.
             auto& camp = node<Node::Camp>(p, "camp1");
             camp.shop = {"seal", "ghost", "seal", "salve"};
             camp.battle = "b09";
         },
         {warning("campaign node camp1", "shop item `seal` has price 0 and cannot be bought"),
          error("campaign node camp1", "shop item `ghost` does not exist"),
          warning("campaign node camp1", "shop item `seal` has price 0 and cannot be bought"),
          warning("campaign node camp1", "shop item `seal` is listed twice"),
          error("campaign node camp1", "battle `b09` does not exist")}},
        {"a battle node's battle",
         [](auto& p) { node<Node::Battle>(p, "first").battle = "b09"; },
         {error("campaign node first", "battle `b09` does not exist"), warning("battle b01", kNotFought)}},
        {"a battle the campaign leaves out, inherited from the pack below: not the top pack's to fight",
         [](auto& p) {
             // The same edit as in the case before, which also expects a warning that b01 is not
             // fought. Listing b01 as inherited removes that warning and leaves the error about
             // b09.
             node<Node::Battle>(p, "first").battle = "b09";
             p.inherited_battles.insert("b01");
         },
         {error("campaign node first", "battle `b09` does not exist")}},
        {"a branch without a flag",
         [](auto& p) { node<Node::Branch>(p, "fork").flag = " "; },
         {error("campaign node fork", "branch needs a flag name"),
          warning("campaign node fork", "flag ` ` is tested but never set by any scene or battle event")}},
        {"an ending's scene",
         [](auto& p) { node<Node::Ending>(p, "good").scene = "nowhere"; },
         {warning("scene outro", "is never played: no campaign node or battle refers to it"),
          error("campaign node good", "scene `nowhere` does not exist")}},
        {"a successor that does not exist cuts the rest off",
         [](auto& p) { node<Node::Camp>(p, "camp1").next = "nowhere"; },
         {error("campaign node camp1", "continues to unknown node `nowhere`"),
          warning("campaign node second", kUnreachable), warning("campaign node fork", kUnreachable),
          warning("campaign node good", kUnreachable), warning("campaign node bad", kUnreachable)}},
        {"a campaign that never ends",
         [](auto& p) {
             // Without on_defeat nothing leads to `lost`, and sending `second` back to `first`
             // cuts off `fork` and both its endings. What remains is a ring without an ending,
             // which earns a warning of its own besides those for the four nodes.
             node<Node::Battle>(p, "first").on_defeat.reset();
             node<Node::Battle>(p, "second").next = "first";
         },
         {warning("campaign node fork", kUnreachable), warning("campaign node good", kUnreachable),
          warning("campaign node bad", kUnreachable), warning("campaign node lost", kUnreachable),
          warning("campaign", "no ending node is reachable from the start node")}},
        {"branches that lead to each other",
         [](auto& p) {
             // Nothing leads to x or y, yet the loop is still reported: the search for loops
             // covers unreachable branches too. Both arms of each branch go to the other, so no
             // flag value gets out.
             p.campaign.node.push_back(branch_node("x", "y", "y"));
             p.campaign.node.push_back(branch_node("y", "x", "x"));
         },
         {warning("campaign node x", kUnreachable), warning("campaign node y", kUnreachable),
          warning("campaign",
                  "branch nodes x, y can lead back to themselves; `advance` fails if the flags ever send it "
                  "round the "
                  "loop")}},
        {"a branch back to itself through a drama node is no loop",
         [](auto& p) {
             // `fork` can now return to itself, but by way of a drama node, so the path is not
             // made of branches alone. `bad` loses its only way in and becomes unreachable.
             node<Node::Branch>(p, "fork").else_ = "replay";
             p.campaign.node.push_back(drama_node("replay", "intro", "fork"));
         },
         {warning("campaign node bad", kUnreachable)}},
        {"a battle only a camp names is not fought",
         [](auto& p) {
             // A copy of b02 under a new id, changed in the key and in the battle itself. The
             // camp's reference is valid, so there is no "does not exist" error, but it does not
             // count as use by a battle node.
             auto b03 = p.battles.at("b02");
             b03.id = "b03";
             p.battles.emplace("b03", b03);
             node<Node::Camp>(p, "camp1").battle = "b03";
         },
         {warning("battle b03", kNotFought)}},
    });
}

TEST(CheckStory, Flags) {
    run_cases({
        {"a flag set deep inside nested whens counts as set",
         [](auto& p) {
             // Adds a `when` inside an existing `when`, with the SetFlag one level further down.
             // The search for set flags must descend through both, or `fork` would be warned about
             // `deep`.
             auto& outer = std::get<EventAction::When>(p.battles.at("b02").events[1].actions[0].value);
             outer.actions.push_back({EventAction::When{{}, {}, {{EventAction::SetFlag{"deep", 1}}}}});
             node<Node::Branch>(p, "fork").flag = "deep";
         },
         {}},
        {"tested flags in collection order, once per subject and flag",
         [](auto& p) {
             auto& outro = p.scenes.at("outro").commands;
             std::get<cmd::If>(outro.front()).cond.flag = "never";
             auto& events = p.battles.at("b01").events;
             // The flag stands twice in one event, yet event #1 gets a single warning. Event #2
             // tests the same flag through `unless` and gets its own, since repeats are dropped
             // per subject.
             events[0].when = {{"never"}, {"never"}};
             events[1].unless = {{"never"}};
             events[2].when = {{"own"}};
             // The nested flags `inner` and `inner_unless` are expected before the event's own
             // `own`. The empty action list adds the finding that heads the list, ahead of the
             // flag warnings. Index 2 here is event #3 in messages.
             events[2].actions.push_back({EventAction::When{{{"inner"}}, {{"inner_unless"}}, {}}});
             node<Node::Branch>(p, "fork").flag = "never";
         },
         {warning("battle b01 event #3", "has a `when` action without actions"),
          warning("scene outro", "flag `never` is tested but never set by any scene or battle event"),
          warning("battle b01 event #1", "flag `never` is tested but never set by any scene or battle event"),
          warning("battle b01 event #2", "flag `never` is tested but never set by any scene or battle event"),
          warning("battle b01 event #3", "flag `inner` is tested but never set by any scene or battle event"),
          warning("battle b01 event #3",
                  "flag `inner_unless` is tested but never set by any scene or battle event"),
          warning("battle b01 event #3", "flag `own` is tested but never set by any scene or battle event"),
          warning("campaign node fork",
                  "flag `never` is tested but never set by any scene or battle event")}},
        {"a scene's @set counts as set",
         [](auto& p) {
             auto& intro = p.scenes.at("intro").commands;
             // Inserted at the front, so the commands already in the scene keep their order behind
             // it.
             intro.insert(intro.begin(), cmd::Set{"chosen", variant::SetOp::Assign, 1});
             node<Node::Branch>(p, "fork").flag = "chosen";
         },
         {}},
    });
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::check
