/*
 * Checks whether a saved scene can go on in the pack that is loaded now, which may differ from the
 * one it was saved with. The test builds a small pack and a record that fits it, applies one
 * change per case and compares the single problem that check_resume_pack reports, or none. The
 * cases also fix the order of the checks: first whether the pack changed, then whether the scene
 * and the place in it still exist, and last whether the node and the battle suit the kind of
 * scene.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/save/save_game.hpp"
#include "kestrel/script/fingerprint.hpp"

namespace kestrel::save {
namespace {
namespace KESTREL_UNITY_ID {

using variant::Node;

// Lets scenes without jump targets leave the label map out. A label maps a name to a command
// index.
script::CompiledScene scene_of(std::string id, std::vector<script::SceneCommand> commands,
                               std::map<std::string, std::uint64_t, std::less<>> labels = {}) {
    return {std::move(id), std::move(commands), std::move(labels)};
}

// Two drama nodes, two endings (one without a scene), a battle node; three scenes.
load::LoadedPack pack() {
    // The ids here are what the cases lean on. "d1" and "e1" play scenes that exist, "e2" has
    // none, and "d2" names a scene other than "talk", so moving a saved "talk" scene there is a
    // mismatch.
    load::LoadedPack p;
    p.manifest.id = "base";
    p.manifest.version = "1.1";
    p.campaign.node = {
        {Node::Drama{"d1", "talk", "b1"}},
        {Node::Battle{"b1", "field", "e1", std::nullopt}},
        {Node::Drama{"d2", "other", "e1"}},
        {Node::Ending{"e1", "fin", "The end"}},
        {Node::Ending{"e2", std::nullopt, "Quiet end"}},
    };
    using namespace script::cmd;
    // Three commands give the valid places 0 to 3, where 3 is the end. The labels "l" and "m" are
    // the only ones a saved choice may lead to.
    p.scenes.emplace("talk", scene_of("talk", {Narr{"a"}, Narr{"b"}, End{}}, {{"l", 1}, {"m", 2}}));
    p.scenes.emplace("fin", scene_of("fin", {Narr{"c"}, End{}}));
    p.scenes.emplace("ambush", scene_of("ambush", {End{}}));
    return p;
}

// Paused at the second command of the first node's scene, with the pack's own version.
SaveGame paused() {
    SaveGame g;
    g.version = 2;
    g.pack_id = "base";
    g.pack_version = "1.1";
    g.campaign.node = "d1";
    g.scene = SceneResume{};
    g.scene->kind = {SceneKind::Node{}};
    g.scene->runner = {"talk", 1, std::nullopt, false};
    return g;
}

TEST(CheckResumePack, Table) {
    const load::LoadedPack p = pack();
    // The fingerprint of the commands as this pack has them. A save that carries it may resume
    // under another pack version, because the commands it was paused in are still the same.
    const std::string talk_print = script::serialize_scene_commands(p.scenes.at("talk"));
    using P = ResumeProblem;
    struct Case {
        std::string name;
        // std::function is needed because two of the changes capture talk_print, which a plain
        // function pointer cannot hold.
        std::function<void(SaveGame&)> change;
        std::optional<ResumeProblem> problem;
    };
    // A different pack version is a problem unless the saved fingerprint matches the current
    // commands. Without a fingerprint, with another one, or with the scene gone, the answer is
    // PackChanged with the saved version first and the current one second.
    const std::vector<Case> cases = {
        {"a node scene where the node plays it", [](SaveGame&) {}, std::nullopt},
        {"no scene, whatever the battle",
         [](SaveGame& g) {
             // Without a scene there is nothing to resume, so neither the older version nor the
             // unknown node is reported.
             g.scene.reset();
             g.pack_version = "0.9";
             g.battle = battle::BattleState{};
             g.campaign.node = "nowhere";
         },
         std::nullopt},
        {"pack changed, same commands",
         [&](SaveGame& g) {
             g.pack_version = "1.0";
             g.scene->fingerprint = talk_print;
         },
         std::nullopt},
        {"pack changed, no fingerprint", [](SaveGame& g) { g.pack_version = "1.0"; },
         P{P::PackChanged{"1.0", "1.1"}}},
        {"pack changed, other commands",
         [](SaveGame& g) {
             g.pack_version = "1.0";
             g.scene->fingerprint = "v1:0000000000000000";
         },
         P{P::PackChanged{"1.0", "1.1"}}},
        {"pack changed, scene gone",
         [&](SaveGame& g) {
             g.pack_version = "1.0";
             // The version differs and the scene is missing; PackChanged wins over SceneChanged
             // because the pack is checked first.
             g.scene->runner.scene = "gone";
             g.scene->fingerprint = talk_print;
         },
         P{P::PackChanged{"1.0", "1.1"}}},
        {"scene gone", [](SaveGame& g) { g.scene->runner.scene = "gone"; }, P{P::SceneChanged{"gone"}}},
        {"place at the end", [](SaveGame& g) { g.scene->runner.pc = 3; }, std::nullopt},
        {"place past the end", [](SaveGame& g) { g.scene->runner.pc = 4; }, P{P::SceneChanged{"talk"}}},
        {"pending choice without choice",
         [](SaveGame& g) { g.scene->runner.pending_choice = std::vector<std::string>{"l"}; },
         P{P::SceneChanged{"talk"}}},
        {"choice without pending choice",
         [](SaveGame& g) { g.scene->choice = std::vector<std::string>{"Yes"}; }, P{P::SceneChanged{"talk"}}},
        {"both choices",
         [](SaveGame& g) {
             // The options on screen and the labels waiting in the runner must come as a pair of
             // equal length. Here one option, "Yes", goes with one existing label, "l".
             g.scene->choice = std::vector<std::string>{"Yes"};
             g.scene->runner.pending_choice = std::vector<std::string>{"l"};
         },
         std::nullopt},
        // A choice that could never be answered: the scene would be stuck for good.
        {"empty choice",
         [](SaveGame& g) {
             g.scene->choice = std::vector<std::string>{};
             g.scene->runner.pending_choice = std::vector<std::string>{};
         },
         P{P::SceneChanged{"talk"}}},
        {"choice to a label the scene lacks",
         [](SaveGame& g) {
             g.scene->choice = std::vector<std::string>{"Yes", "No"};
             // One known label is not enough: "l" exists, but picking the second option would lead
             // nowhere.
             g.scene->runner.pending_choice = std::vector<std::string>{"l", "gone"};
         },
         P{P::SceneChanged{"talk"}}},
        {"fewer labels than options on screen",
         [](SaveGame& g) {
             g.scene->choice = std::vector<std::string>{"Yes", "No"};
             // The label "m" exists, so the only thing wrong is the count, two options against one
             // label.
             g.scene->runner.pending_choice = std::vector<std::string>{"m"};
         },
         P{P::SceneChanged{"talk"}}},
        {"node scene on another scene's node", [](SaveGame& g) { g.campaign.node = "d2"; },
         P{P::NodeMismatch{"d2"}}},
        {"node scene on a battle node", [](SaveGame& g) { g.campaign.node = "b1"; },
         P{P::NodeMismatch{"b1"}}},
        {"node scene on no node", [](SaveGame& g) { g.campaign.node = "zz"; }, P{P::NodeMismatch{"zz"}}},
        {"node scene with a battle", [](SaveGame& g) { g.battle = battle::BattleState{}; },
         P{P::SceneWithBattle{}}},
        {"ending scene on its ending",
         [](SaveGame& g) {
             // An ending scene needs both an ending node and that node playing this very scene.
             // The cases after this one take away one condition at a time: a drama node that plays
             // the scene is refused, and so is an ending that has no scene.
             g.campaign.node = "e1";
             g.scene->kind = {SceneKind::Ending{"The end"}};
             g.scene->runner.scene = "fin";
         },
         std::nullopt},
        {"ending scene on a drama node playing it",
         [](SaveGame& g) { g.scene->kind = {SceneKind::Ending{"The end"}}; }, P{P::NodeMismatch{"d1"}}},
        {"ending scene on an ending without scene",
         [](SaveGame& g) {
             g.campaign.node = "e2";
             g.scene->kind = {SceneKind::Ending{"Quiet end"}};
             g.scene->runner.scene = "fin";
         },
         P{P::NodeMismatch{"e2"}}},
        {"ending scene with a battle",
         [](SaveGame& g) {
             g.campaign.node = "e1";
             g.scene->kind = {SceneKind::Ending{"The end"}};
             g.scene->runner.scene = "fin";
             // Node and scene fit here, so the battle is the only remaining reason to refuse.
             g.battle = battle::BattleState{};
         },
         P{P::SceneWithBattle{}}},
        {"overlay over a battle",
         [](SaveGame& g) {
             g.scene->kind = {SceneKind::Overlay{}};
             // An overlay scene is not tied to what the node plays; what it needs is a battle
             // beneath it. Place 0 is valid because "ambush" has one command.
             g.scene->runner = {"ambush", 0, std::nullopt, false};
             g.campaign.node = "b1";
             g.battle = battle::BattleState{};
         },
         std::nullopt},
        {"overlay without a battle",
         [](SaveGame& g) {
             g.scene->kind = {SceneKind::Overlay{}};
             g.scene->runner = {"ambush", 0, std::nullopt, false};
         },
         P{P::OverlayWithoutBattle{}}},
        {"the first problem in order",
         [](SaveGame& g) {
             // Three faults at once: place 9 is past the end at 3, the node does not exist, and a
             // battle is present. The bad place is reported because the scene is checked before
             // the node and the battle.
             g.scene->runner.pc = 9;
             g.campaign.node = "zz";
             g.battle = battle::BattleState{};
         },
         P{P::SceneChanged{"talk"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a newly built record, so no change carries over into the next one.
        SaveGame g = paused();
        c.change(g);
        EXPECT_EQ(check_resume_pack(g, p), c.problem);
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::save
