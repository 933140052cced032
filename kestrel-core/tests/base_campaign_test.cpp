// The base pack's campaign played whole, headless, on every route its choices open: from a new game
// through every drama (by the scene runner), camp and battle node (set up from the army, both sides
// played by the computer, the result carried back) to an ending, with the save written and read back at
// every node and the route going on from what was read back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base_pack_fixture.hpp"
#include "battle_play.hpp"
#include "camp_outfit.hpp"
#include "kestrel/battle/result.hpp"
#include "kestrel/battle/session.hpp"
#include "kestrel/battle/setup.hpp"
#include "kestrel/battle/state.hpp"
#include "kestrel/campaign/state.hpp"
#include "kestrel/campaign/stop.hpp"
#include "kestrel/drama/runner.hpp"
#include "kestrel/json/record.hpp"
#include "kestrel/save/save_game.hpp"
#include "kestrel/save/scene.hpp"
#include "kestrel/script/fingerprint.hpp"
#include "kestrel/variant/node.hpp"

namespace kestrel {
namespace {
namespace KESTREL_UNITY_ID {

using battle::BattleState;
using battle::Session;
using campaign::CampaignState;
using campaign::Stop;
using drama::DramaRunner;
using drama::Step;
using load::LoadedPack;
using save::SaveGame;
using save::SceneKind;
using save::SceneResume;
using variant::Node;

// The choice of one route at a scene: which option of which choice it took.
struct Pick {
    std::string scene;
    std::string label;
};

std::string route_text(const std::vector<Pick>& picks) {
    std::string out = "route";
    for (const auto& p : picks)
        out += " " + p.scene + ":" + p.label;
    return picks.empty() ? out + " (no choice yet)" : out;
}

// One route played so far: the army, the choices that led here and, inside a scene, the paused runner.
struct Route {
    CampaignState campaign;
    std::vector<Pick> picks;
    std::optional<DramaRunner> scene;
    SceneKind kind;
    std::vector<std::string> battles;  // won, in order
    std::uint64_t log = 0;             // every battle's steps so far, lost attempts included, folded
};

// What every route together covered.
struct Coverage {
    std::set<std::string> nodes;   // every node that was the current one
    std::set<std::string> picked;  // "scene:label" of every option taken
    std::set<std::string> scenes;  // every scene run to its end, battle scenes included
    struct Finished {
        std::vector<Pick> picks;
        std::string ending;
        campaign::Flags flags;
        std::vector<std::string> battles;
        std::set<std::string> army;  // officer ids of the roster at the end
        std::uint64_t log = 0;
    };
    std::vector<Finished> finished;
};

class BaseCampaign : public load::BasePack {
  protected:
    // ---- saves

    SaveGame save_of(const CampaignState& campaign, const std::optional<battle::SessionSnapshot>& battle,
                     const std::optional<SceneResume>& scene) const {
        save::SavedPlay play;
        if (battle) play = {battle->battle, std::nullopt, battle->pending_scenes, battle->replay};
        play.scene = scene;
        SaveGame game = SaveGame::capture(pack(), campaign, std::move(play));
        game.label = campaign.node;
        return game;
    }

    // Writes the record and reads it back; the route goes on from what was read.
    std::optional<SaveGame> round_trip(const SaveGame& game, const std::string& where) const {
        const auto text = game.to_json();
        auto back = SaveGame::from_json(text, pack().manifest.id);
        if (!back) {
            ADD_FAILURE() << "the save of " << where << " does not read back: " << text.substr(0, 400);
            return std::nullopt;
        }
        if (!(*back == game)) {
            ADD_FAILURE() << "the save of " << where << " reads back different";
            return std::nullopt;
        }
        if (const auto problem = save::check_resume_pack(*back, pack())) {
            ADD_FAILURE() << "the save of " << where << " cannot be resumed (problem "
                          << problem->value.index() << ")";
            return std::nullopt;
        }
        return std::move(*back);
    }

    // ---- scenes

    std::optional<std::vector<std::string>> run_scene(DramaRunner& runner, CampaignState& campaign,
                                                      const std::string& where) {
        return testing::run_scene(pack(), runner, campaign, where, &coverage_.scenes);
    }

    // ---- battles

    // Plays the battle node with one seed after another until a victory; the won battle's result is in
    // `run`. False when no seed won.
    bool win_battle(Route& run, const Stop::Battle& node) {
        for (int attempt = 0; attempt < testing::kSeedsPerBattle; ++attempt) {
            const auto where =
                route_text(run.picks) + ", battle " + node.battle + " seed " + std::to_string(attempt);
            const std::uint64_t seed = testing::battle_seed(node.battle, attempt);
            auto state = battle::setup_battle(pack(), node.battle, run.campaign, seed);
            if (!state) {
                ADD_FAILURE() << where << ": setup fails: " << state.error().text();
                return false;
            }
            testing::Fight fight{Session(std::move(*state)), run.campaign, where};
            testing::begin_fight(pack(), fight, &coverage_.scenes);

            // A save in the middle of the battle holds the battle; play goes on from what was read back.
            const auto saved =
                round_trip(save_of(fight.campaign, fight.session.snapshot(), std::nullopt), where + " begun");
            if (!saved || !saved->battle) return false;
            fight.campaign = saved->campaign;
            fight.session = Session::resume({*saved->battle, saved->pending_scenes, saved->battle_replay});

            testing::play_to_the_end(pack(), fight, &coverage_.scenes);
            run.log = testing::fold_log(run.log, std::to_string(fight.log));
            if (fight.stalled) {
                ADD_FAILURE() << where << ": the battle does not end (turn " << fight.session.state().turn
                              << ")";
                return false;
            }
            if (!std::holds_alternative<battle::Outcome::Victory>(fight.session.state().outcome->value))
                continue;

            run.campaign = std::move(fight.campaign);
            run.campaign.apply_battle_result(pack(), battle::battle_result(fight.session.state()));
            run.battles.push_back(node.battle);
            return true;
        }
        return false;
    }

    // ---- the route

    bool advance(Route& run) {
        auto next = run.campaign.advance_node(pack());
        if (!next)
            ADD_FAILURE() << route_text(run.picks) << ": " << run.campaign.node << ": " << next.error().fmt();
        return next.has_value();
    }

    // Plays the route on to its ending; at a choice it goes on once per option, so every route that
    // begins with the run's choices is played.
    void play(Route run) {
        for (int nodes = 0; nodes < testing::kNodesPerRoute; ++nodes) {
            if (run.scene) {
                const auto where = route_text(run.picks) + ", scene " + run.scene->scene;
                auto choice = run_scene(*run.scene, run.campaign, where);
                if (choice) return fork(std::move(run), *choice);
                if (!run.scene->finished) return;  // the scene failed
                run.scene.reset();
                if (const auto stop = campaign::next_stop(pack(), run.campaign);
                    stop && std::holds_alternative<Stop::Ending>(stop->value))
                    return finish(run);
                if (!advance(run)) return;
                continue;
            }

            const auto stop = campaign::next_stop(pack(), run.campaign);
            if (!stop) {
                ADD_FAILURE() << route_text(run.picks) << ": no campaign node `" << run.campaign.node << "`";
                return;
            }
            coverage_.nodes.insert(run.campaign.node);
            const auto saved = round_trip(save_of(run.campaign, std::nullopt, std::nullopt),
                                          route_text(run.picks) + ", node " + run.campaign.node);
            if (!saved) return;
            run.campaign = saved->campaign;

            if (const auto* drama = std::get_if<Stop::Drama>(&stop->value)) {
                if (!start_scene(run, drama->scene, SceneKind{SceneKind::Node{}})) return;
            } else if (const auto* camp = std::get_if<Stop::Camp>(&stop->value)) {
                (void)testing::outfit_army(pack(), run.campaign, camp->shop);
                if (!advance(run)) return;
            } else if (const auto* fight = std::get_if<Stop::Battle>(&stop->value)) {
                // Every route must reach an ending, so a battle is won even where a defeat would lead on.
                if (!win_battle(run, *fight)) {
                    ADD_FAILURE() << route_text(run.picks) << ": battle `" << fight->battle << "` lost with "
                                  << testing::kSeedsPerBattle << " seeds";
                    return;
                }
                if (!advance(run)) return;
            } else if (const auto* ending = std::get_if<Stop::Ending>(&stop->value)) {
                if (!ending->scene) return finish(run);
                if (!start_scene(run, *ending->scene, SceneKind{SceneKind::Ending{ending->title}})) return;
            } else if (!advance(run)) {  // a branch: the start of a campaign may be one
                return;
            }
        }
        ADD_FAILURE() << route_text(run.picks) << ": no ending after " << testing::kNodesPerRoute << " nodes";
    }

    bool start_scene(Route& run, const std::string& scene, SceneKind kind) {
        auto runner = DramaRunner::start(pack(), scene);
        if (!runner) {
            ADD_FAILURE() << route_text(run.picks) << ": " << runner.error().fmt();
            return false;
        }
        run.scene = std::move(*runner);
        run.kind = std::move(kind);
        return true;
    }

    // The scene waits on a choice: it is saved paused there, and every option goes on from the record.
    void fork(Route run, const std::vector<std::string>& options) {
        const auto& labels = *run.scene->pending_choice;
        SceneResume paused;
        paused.kind = run.kind;
        paused.runner = *run.scene;
        paused.choice = options;
        if (const auto it = pack().scenes.find(run.scene->scene); it != pack().scenes.end())
            paused.fingerprint = script::serialize_scene_commands(it->second);
        const auto saved = round_trip(save_of(run.campaign, std::nullopt, paused),
                                      route_text(run.picks) + ", choice in " + run.scene->scene);
        if (!saved) return;
        for (std::size_t i = 0; i < labels.size(); ++i) {
            Route branch{saved->campaign,    run.picks,   saved->scene->runner,
                         saved->scene->kind, run.battles, run.log};
            if (!branch.scene->choose(pack(), i)) {
                ADD_FAILURE() << route_text(run.picks) << ": option " << i << " of " << run.scene->scene;
                continue;
            }
            branch.picks.push_back({run.scene->scene, labels[i]});
            coverage_.picked.insert(run.scene->scene + ":" + labels[i]);
            play(std::move(branch));
        }
    }

    void finish(const Route& run) {
        std::set<std::string> army;
        for (const auto& officer : run.campaign.roster)
            army.insert(officer.id);
        coverage_.finished.push_back(
            {run.picks, run.campaign.node, run.campaign.flags, run.battles, army, run.log});
    }

    Coverage coverage_;
};

// Every choice of a scene that a drama or ending node plays, as "scene:label".
std::set<std::string> story_options(const LoadedPack& pack) {
    std::set<std::string> out;
    for (const auto& node : pack.campaign.node) {
        std::optional<std::string> scene;
        if (const auto* d = std::get_if<Node::Drama>(&node.value)) scene = d->scene;
        if (const auto* e = std::get_if<Node::Ending>(&node.value)) scene = e->scene;
        const auto it = scene ? pack.scenes.find(*scene) : pack.scenes.end();
        if (it == pack.scenes.end()) continue;
        for (const auto& command : it->second.commands)
            if (const auto* choice = std::get_if<script::cmd::Choice>(&command))
                for (const auto& option : choice->options)
                    out.insert(*scene + ":" + option.label);
    }
    return out;
}

TEST_F(BaseCampaign, EveryRouteReachesAnEnding) {
    play(Route{CampaignState::new_game(pack()), {}, std::nullopt, SceneKind{SceneKind::Node{}}, {}});

    // Every node of the campaign is on some route, every option of every story choice was taken.
    std::set<std::string> nodes;
    for (const auto& node : pack().campaign.node)
        if (!std::holds_alternative<Node::Branch>(node.value))
            std::visit([&](const auto& n) { nodes.insert(n.id); }, node.value);
    EXPECT_EQ(coverage_.nodes, nodes);
    EXPECT_EQ(coverage_.picked, story_options(pack()));

    // Three choices of two options each: eight routes, each with the battles, companions and ending its
    // choices name.
    ASSERT_EQ(coverage_.finished.size(), 8u);
    // Every route's battles as the planner played them before its searches were made cheaper: a change of
    // any choice the computer makes shows here. Filled by running with KESTREL_PRINT_AI_HASHES set.
    const std::map<std::string, std::uint64_t> logs = {
        {"route story_crossroads:clans story_korven:accept story_crown:take", 0xaf9d31d04d7459b5ull},
        {"route story_crossroads:clans story_korven:accept story_crown:return", 0xaf9d31d04d7459b5ull},
        {"route story_crossroads:clans story_korven:refuse story_crown:take", 0x1a80c3dcb3a375c3ull},
        {"route story_crossroads:clans story_korven:refuse story_crown:return", 0x1a80c3dcb3a375c3ull},
        {"route story_crossroads:bandits story_korven:accept story_crown:take", 0x70a5ac55a841e3e1ull},
        {"route story_crossroads:bandits story_korven:accept story_crown:return", 0x70a5ac55a841e3e1ull},
        {"route story_crossroads:bandits story_korven:refuse story_crown:take", 0x1ecc6c263a036a43ull},
        {"route story_crossroads:bandits story_korven:refuse story_crown:return", 0x1ecc6c263a036a43ull},
    };
    const std::map<std::string, std::pair<std::string, std::int64_t>> effects = {
        {"story_crossroads:clans", {"route_clans", 1}},
        {"story_crossroads:bandits", {"route_clans", 0}},
        {"story_korven:accept", {"hilde_duel", 1}},
        {"story_korven:refuse", {"hilde_duel", 0}},
        {"story_crown:take", {"crown", 1}},
        {"story_crown:return", {"crown", 0}}};
    for (const auto& route : coverage_.finished) {
        SCOPED_TRACE(route_text(route.picks));
        if (std::getenv("KESTREL_PRINT_AI_HASHES") != nullptr)
            std::printf("{\"%s\", 0x%016llxull},\n", route_text(route.picks).c_str(),
                        static_cast<unsigned long long>(route.log));
        const auto logged = logs.find(route_text(route.picks));
        EXPECT_TRUE(logged != logs.end() && logged->second == route.log) << std::hex << route.log;
        ASSERT_EQ(route.picks.size(), 3u);
        for (const auto& pick : route.picks) {
            const auto effect = effects.find(pick.scene + ":" + pick.label);
            ASSERT_NE(effect, effects.end());
            const auto flag = route.flags.find(effect->second.first);
            ASSERT_NE(flag, route.flags.end());
            EXPECT_EQ(flag->second, effect->second.second);
        }
        const auto won = [&](std::string_view id) { return std::ranges::count(route.battles, id) == 1; };
        const bool clans = route.flags.at("route_clans") == 1;
        const bool duel = route.flags.at("hilde_duel") == 1;
        EXPECT_EQ(won("c1_jieqiao_a"), clans);
        EXPECT_EQ(won("c1_jieqiao_b"), !clans);
        EXPECT_EQ(won("c1_xiapi_b"), duel);
        EXPECT_EQ(won("c1_xiapi"), !duel);
        EXPECT_EQ(route.army.contains("elva"), clans);
        EXPECT_EQ(route.army.contains("renok"), !clans);
        EXPECT_EQ(route.army.contains("hilde"), duel);
        EXPECT_EQ(route.battles.size(), 19u);
        EXPECT_EQ(route.ending, route.flags.at("crown") == 1 ? "ending_king" : "ending_princess");
    }

    // Every battle of the pack was won on some route, and its opening and closing scenes ran.
    std::set<std::string> won;
    for (const auto& route : coverage_.finished)
        won.insert(route.battles.begin(), route.battles.end());
    for (const auto& [id, battle] : pack().battles) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(won.contains(id));
        if (battle.intro) {
            EXPECT_TRUE(coverage_.scenes.contains(*battle.intro));
        }
        if (battle.outro) {
            EXPECT_TRUE(coverage_.scenes.contains(*battle.outro));
        }
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel
