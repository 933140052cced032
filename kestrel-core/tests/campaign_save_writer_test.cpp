// A tool more than a test: with KESTREL_WRITE_CAMPAIGN_SAVES naming a folder, plays one route of the base
// campaign headless (the computer on both sides) and writes a save record into the folder at every node,
// at every story choice and at a few turns of every battle, so a later screen can be opened in the game
// straight from a record. KESTREL_SAVE_ROUTE picks the route: the option index taken at each choice, in
// order, comma-separated (the first option where it runs out). Without the folder it does nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base_pack_fixture.hpp"
#include "battle_play.hpp"
#include "camp_outfit.hpp"
#include "kestrel/battle/result.hpp"
#include "kestrel/battle/session.hpp"
#include "kestrel/battle/setup.hpp"
#include "kestrel/campaign/state.hpp"
#include "kestrel/campaign/stop.hpp"
#include "kestrel/drama/runner.hpp"
#include "kestrel/save/save_game.hpp"
#include "kestrel/save/scene.hpp"
#include "kestrel/script/fingerprint.hpp"

namespace kestrel {
namespace {
namespace KESTREL_UNITY_ID {

using battle::Session;
using campaign::CampaignState;
using campaign::Stop;
using drama::DramaRunner;
using save::SaveGame;
using save::SceneKind;
using save::SceneResume;

// The turns of a battle whose player phase is saved as it begins.
constexpr std::uint32_t kSavedTurns[] = {2, 5, 10};

// Turns `1,0,2` into the picks 1, 0 and 2. A part that does not begin with a number counts as 0,
// and an unset variable gives an empty list, so the first option is taken throughout.
std::vector<std::size_t> route_from_env() {
    std::vector<std::size_t> picks;
    const char* text = std::getenv("KESTREL_SAVE_ROUTE");
    if (text == nullptr) return picks;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ','))
        picks.push_back(static_cast<std::size_t>(std::strtoul(part.c_str(), nullptr, 10)));
    return picks;
}

// play() walks the route and calls run_scene() for dramas and win_battle() for battles. Records go
// out through write(), which numbers them with the shared counter in the order they are written.
class CampaignSaveWriter : public load::BasePack {
  protected:
    // Gives the place name for a record's label. A position that is not in the campaign gives its
    // bare id. A node without a title of its own, such as a drama, a camp with an empty title or a
    // battle missing from the pack, falls through to the campaign's title.
    std::string place(const CampaignState& campaign) const {
        const auto* node = pack().campaign.node_by_id(campaign.node);
        if (node == nullptr) return campaign.node;
        if (const auto* camp = std::get_if<variant::Node::Camp>(&node->value))
            if (!camp->title.empty()) return camp->title;
        if (const auto* fight = std::get_if<variant::Node::Battle>(&node->value))
            if (const auto it = pack().battles.find(fight->battle); it != pack().battles.end())
                return it->second.name;
        if (const auto* ending = std::get_if<variant::Node::Ending>(&node->value))
            if (!ending->title.empty()) return ending->title;
        return pack().campaign.title;
    }

    void write(const std::string& name, const CampaignState& campaign,
               const std::optional<battle::SessionSnapshot>& battle,
               const std::optional<SceneResume>& scene) {
        save::SavedPlay play;
        if (battle) play = {battle->battle, std::nullopt, battle->pending_scenes, battle->replay};
        play.scene = scene;
        // A copy, so that the invented play time goes into the record and not into the campaign
        // still being played.
        CampaignState at = campaign;
        at.play_seconds = static_cast<std::uint64_t>(count_) * 437;  // some minutes a node
        SaveGame game = SaveGame::capture(pack(), std::move(at), std::move(play));
        game.label =
            battle ? place(campaign) + " · " + std::to_string(battle->battle.turn) + "턴" : place(campaign);
        // Ordered times up to now, a later node saved later.
        const auto now = static_cast<std::uint64_t>(std::time(nullptr));
        // The first record is dated 200 half-hours, or 100 hours, back, and each later one half an
        // hour nearer. From count 199 on the distance stays at one half-hour; without the limit
        // the subtraction would reach zero and then turn negative before the cast.
        game.saved_at = now - static_cast<std::uint64_t>(200 - std::min(count_, 199)) * 1800;
        char prefix[8];
        // The counter advances here, after the play time and date have used it. Three digits with
        // leading zeros keep the files in playing order when sorted by name.
        std::snprintf(prefix, sizeof prefix, "%03d_", count_++);
        std::ofstream(dir_ / (prefix + name + ".json")) << game.to_json();
    }

    // Plays the battle again with the seed of the next attempt until the player's side wins. The
    // caller's campaign is assigned only after a win; false means that the setup failed or that no
    // attempt was won.
    bool win_battle(CampaignState& campaign, const Stop::Battle& node) {
        for (int attempt = 0; attempt < testing::kSeedsPerBattle; ++attempt) {
            const std::uint64_t seed = testing::battle_seed(node.battle, attempt);
            auto state = battle::setup_battle(pack(), node.battle, campaign, seed);
            if (!state) return false;
            testing::Fight fight{Session(std::move(*state)), campaign, node.battle};
            testing::begin_fight(pack(), fight);
            // Remembers the turn last recorded. A player phase can span many steps, and without
            // this each of them would add another snapshot of the same turn.
            std::uint32_t saved_turn = 0;
            // The step limit ends a battle that never comes to a decision; such an attempt then
            // counts as not won.
            while (!fight.session.decided() && ++fight.steps < testing::kStepsPerBattle) {
                const auto& now = fight.session.state();
                if (now.phase == battle::Side::Player && now.turn != saved_turn &&
                    std::ranges::find(kSavedTurns, now.turn) != std::end(kSavedTurns)) {
                    saved_turn = now.turn;
                    // Held back and not written at once, because this attempt may still be lost,
                    // and its records would then show a battle that the route does not continue
                    // from.
                    pending_.push_back({node.battle + "_t" + std::to_string(now.turn), fight.campaign,
                                        fight.session.snapshot()});
                }
                (void)fight.session.ai_step(pack());
                fight.session.settle();
                testing::play_scenes(pack(), fight);
            }
            // decided() is tested first because the outcome is dereferenced right after it.
            const bool won = fight.session.decided() && std::holds_alternative<battle::Outcome::Victory>(
                                                            fight.session.state().outcome->value);
            if (won)
                for (auto& [name, at, snapshot] : pending_)
                    write(name, at, snapshot, std::nullopt);
            // Cleared after a win as well as a loss, so the next attempt or battle starts with no
            // old snapshots.
            pending_.clear();
            if (!won) continue;
            // The fight's campaign is taken over first and the result applied to it afterwards. In
            // the other order the assignment would overwrite what the result had changed.
            campaign = std::move(fight.campaign);
            campaign.apply_battle_result(pack(), battle::battle_result(fight.session.state()));
            return true;
        }
        return false;
    }

    // Holds the campaign and snapshot by value as they stood at that turn, since the fight goes on
    // after they are stored.
    struct Pending {
        std::string name;
        CampaignState campaign;
        battle::SessionSnapshot snapshot;
    };

    // The scene run to its end or its next choice, with what built its picture kept as the drama
    // screen keeps it, so that a save paused at the choice shows the scene as it stood.
    std::optional<std::vector<std::string>> run_scene(DramaRunner& runner, CampaignState& campaign,
                                                      SceneResume& stage) {
        using drama::Step;
        // Removes recorded steps of one kind, so that a newer one replaces them and the stage does
        // not grow with pictures no longer seen.
        const auto drop = [&](auto pred) { std::erase_if(stage.stage, pred); };
        for (int n = 0; n < testing::kStepsPerScene; ++n) {
            auto step = runner.advance(pack(), campaign);
            // A failed step and a normal end both return no options; the caller tells them apart
            // by the runner's `finished` flag.
            if (!step) {
                ADD_FAILURE() << runner.scene << ": " << step.error().fmt();
                return std::nullopt;
            }
            const auto& v = step->value;
            // Returning here leaves the runner waiting at the choice. The caller has to choose
            // before it calls again, and the stage collected so far carries on from there.
            if (const auto* choice = std::get_if<Step::Choice>(&v)) return choice->options;
            if (std::holds_alternative<Step::End>(v)) return std::nullopt;
            // Spoken or narrated text counts as still on screen until a title, a wait or a fade
            // clears it. Other steps, such as music or a new background, leave it in place.
            if (std::holds_alternative<Step::Narration>(v) || std::holds_alternative<Step::Line>(v))
                stage.last_text = *step;
            else if (std::holds_alternative<Step::Title>(v) || std::holds_alternative<Step::Wait>(v) ||
                     std::holds_alternative<Step::FadeOut>(v) || std::holds_alternative<Step::FadeIn>(v))
                stage.last_text.reset();
            if (const auto* music = std::get_if<Step::Music>(&v)) stage.bgm = music->track;
            if (std::holds_alternative<Step::Background>(v)) {
                // The old background goes before the new one is added, so at most one is kept,
                // placed after the steps that came before it.
                drop([](const Step& s) { return std::holds_alternative<Step::Background>(s.value); });
                stage.stage.push_back(*step);
            } else if (std::holds_alternative<Step::Picture>(v)) {
                drop([](const Step& s) { return std::holds_alternative<Step::Picture>(s.value); });
                stage.stage.push_back(*step);
            } else if (std::holds_alternative<Step::FadeOut>(v) || std::holds_alternative<Step::FadeIn>(v)) {
                // Fading out and fading in replace each other: only the latest fade tells whether
                // the picture is dark or visible.
                drop([](const Step& s) {
                    return std::holds_alternative<Step::FadeOut>(s.value) ||
                           std::holds_alternative<Step::FadeIn>(s.value);
                });
                stage.stage.push_back(*step);
            } else if (std::holds_alternative<Step::Show>(v) || std::holds_alternative<Step::Hide>(v)) {
                // Shows and hides are all kept in order, because what stands on the stage results
                // from the whole sequence.
                stage.stage.push_back(*step);
            }
            // The backlog takes each text as it comes, with the speaker for a line and no speaker
            // for narration.
            if (const auto* line = std::get_if<Step::Line>(&v))
                stage.backlog.emplace_back(line->speaker, line->text);
            if (const auto* narr = std::get_if<Step::Narration>(&v))
                stage.backlog.emplace_back(std::nullopt, narr->text);
        }
        ADD_FAILURE() << runner.scene << " hands out steps without end";
        return std::nullopt;
    }

    // Each pass of the loop either runs the open scene up to its next pause or handles the stop at
    // the current node. The campaign stays on a drama's node until its scene has finished, so
    // records made at choices still point to that node.
    void play(std::vector<std::size_t> picks) {
        CampaignState campaign = CampaignState::new_game(pack());
        std::optional<DramaRunner> scene;
        // Remembers whether the open scene belongs to a node or to an ending, as a record paused
        // inside it has to say which.
        SceneKind kind{SceneKind::Node{}};
        SceneResume paused;
        std::size_t choices = 0;
        // Passes are counted, not distinct nodes: coming back after a choice uses one as well. The
        // limit stops a route that circles without reaching an ending.
        for (int nodes = 0; nodes < testing::kNodesPerRoute; ++nodes) {
            if (scene) {
                auto options = run_scene(*scene, campaign, paused);
                if (options) {
                    paused.kind = kind;
                    // The runner is copied before the pick is made, so the record opens with the
                    // choice still to be taken.
                    paused.runner = *scene;
                    paused.choice = *options;
                    // Stores the scene's commands in serialized form beside the runner, which ties
                    // the paused position to the content of the scene it was made from.
                    if (const auto it = pack().scenes.find(scene->scene); it != pack().scenes.end())
                        paused.fingerprint = script::serialize_scene_commands(it->second);
                    write("choice_" + scene->scene, campaign, std::nullopt, paused);
                    // Picks are used up across all scenes of the route. With the route `1`, the
                    // first choice takes the second option and later ones take the first.
                    const std::size_t pick = choices < picks.size() ? picks[choices] : 0;
                    ++choices;
                    ASSERT_TRUE(scene->choose(pack(), pick)) << scene->scene;
                    continue;
                }
                // Catches the scenes that run_scene() gave up on, which also return no options.
                ASSERT_TRUE(scene->finished) << scene->scene;
                scene.reset();
                // Once an ending's scene is over, the position is still the ending. Advancing from
                // there stays on it, so without this return the loop would play the scene again.
                if (const auto stop = campaign::next_stop(pack(), campaign);
                    stop && std::holds_alternative<Stop::Ending>(stop->value))
                    return;
                ASSERT_TRUE(campaign.advance_node(pack())) << campaign.node;
                continue;
            }
            const auto stop = campaign::next_stop(pack(), campaign);
            ASSERT_TRUE(stop) << campaign.node;
            // Written before the node is played, so opening the record starts the node from its
            // beginning.
            write(campaign.node, campaign, std::nullopt, std::nullopt);
            if (const auto* drama = std::get_if<Stop::Drama>(&stop->value)) {
                auto runner = DramaRunner::start(pack(), drama->scene);
                ASSERT_TRUE(runner) << drama->scene;
                scene = std::move(*runner);
                kind = SceneKind{SceneKind::Node{}};
                // A new scene starts with an empty stage and backlog; otherwise its records would
                // show pictures and text of the scene before.
                paused = {};
            } else if (const auto* camp = std::get_if<Stop::Camp>(&stop->value)) {
                (void)testing::outfit_army(pack(), campaign, camp->shop);
                // The outfitted army once more, so a camp can be seen with its purchases.
                write(campaign.node + "_outfitted", campaign, std::nullopt, std::nullopt);
                // Advancing comes after the second record, which must still stand on the camp.
                ASSERT_TRUE(campaign.advance_node(pack())) << campaign.node;
            } else if (const auto* fight = std::get_if<Stop::Battle>(&stop->value)) {
                // Only a victory moves the route on, so the node's defeat target is never followed
                // here.
                ASSERT_TRUE(win_battle(campaign, *fight)) << fight->battle;
                ASSERT_TRUE(campaign.advance_node(pack())) << campaign.node;
            } else if (const auto* ending = std::get_if<Stop::Ending>(&stop->value)) {
                // An ending without a scene has nothing left to play, and its record is already
                // written.
                if (!ending->scene) return;
                auto runner = DramaRunner::start(pack(), *ending->scene);
                ASSERT_TRUE(runner) << *ending->scene;
                scene = std::move(*runner);
                kind = SceneKind{SceneKind::Ending{ending->title}};
                paused = {};
            } else {
                // What remains is a branch, for instance as the first node; advancing evaluates it
                // and moves to a node that can be played.
                ASSERT_TRUE(campaign.advance_node(pack())) << campaign.node;
            }
        }
        FAIL() << "no ending after " << testing::kNodesPerRoute << " nodes";
    }

    std::filesystem::path dir_;
    // The number of the next record; it gives the file prefix, the play time and the saved date,
    // so all three rise together.
    int count_ = 0;
    // Filled and emptied within win_battle(); nothing stays in it between battles.
    std::vector<Pending> pending_;
};

TEST_F(CampaignSaveWriter, WritesASaveAtEveryNodeOfOneRoute) {
    const char* dir = std::getenv("KESTREL_WRITE_CAMPAIGN_SAVES");
    // Skipped, not passed, in an ordinary test run, so the report shows that nothing was written.
    if (dir == nullptr) GTEST_SKIP() << "set KESTREL_WRITE_CAMPAIGN_SAVES to a folder to write the saves";
    dir_ = dir;
    // Creates missing parent folders too and accepts a folder that already exists; files of the
    // same name from an earlier run are overwritten.
    std::filesystem::create_directories(dir_);
    play(route_from_env());
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel
