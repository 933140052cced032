/*
 * Turns flow events into the next screen and changes the app's campaign on the way.
 * next_screen_for_flow picks a handler, which checks that a pack and a campaign exist where it
 * needs them, updates the campaign and then usually asks screen_for_current_node for the screen.
 * Moving on goes through next_stage and after_defeat, which autosaves before the screen is made. A
 * missing pack, campaign or node ends in an error screen. Screens for dramas, camps and battles
 * are made by the app's hooks.
 */
#include "kestrel/game/flow.hpp"

#include <memory>
#include <utility>

#include <fmt/core.h>

#include "kestrel/battle/result.hpp"
#include "kestrel/campaign/state.hpp"
#include "kestrel/campaign/stop.hpp"
#include "kestrel/game/app.hpp"
#include "kestrel/game/audio.hpp"
#include "kestrel/game/flow_event.hpp"
#include "kestrel/game/save_slots.hpp"
#include "kestrel/game/screens/credits.hpp"
#include "kestrel/game/screens/error.hpp"
#include "kestrel/game/screens/title.hpp"
#include "kestrel/game/shell/cli.hpp"
#include "kestrel/game/snapshot.hpp"
#include "kestrel/game/store/data_dirs.hpp"
#include "kestrel/game/store/memfs.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/platform/log.hpp"
#include "kestrel/util/overload.hpp"

namespace kestrel::game {
namespace {

using variant::Node;

ScreenPtr campaign_error(std::string message) {
    return ErrorScreen::create("캠페인 오류", {std::move(message)});
}

// A battle in progress ends with its screen, which the flow's screen replaces.
void end_campaign(App& app) {
    app.campaign().reset();
}

// Clears what came from the old data before looking for the new. An AssetStore keeps the dirs it
// was built with, so they are found again before the assets are replaced.
void reload(App& app) {
    end_campaign(app);
    app.game().reset();
    // This only withdraws the music request; a playing track fades out over later audio updates.
    app.audio().stop_music();
    app.music_job().reset();
    app.memfs().clear();
    app.data_dirs() = find_data_dirs(app.cli(), app.log());
    app.replace_assets();
}

ScreenPtr new_game(App& app, const FlowEvent::NewGame& options) {
    // The local shared_ptr keeps the pack alive for the whole call, even if the app lets go of it
    // meanwhile.
    const std::shared_ptr<const load::LoadedPack> pack = app.game();
    if (!pack) return no_pack_error();
    campaign::CampaignState state = campaign::CampaignState::new_game(*pack);
    state.difficulty = options.difficulty;
    state.free_edit = options.free_edit;
    state.extended_rules = options.extended_rules;
    // The new state is complete before the old campaign is dropped.
    end_campaign(app);
    app.campaign() = std::move(state);
    // Reset so that no remainder from the previous campaign counts towards this one.
    app.play_time_rest() = 0;
    return screen_for_current_node(app, *pack);
}

ScreenPtr load_game(App& app, save::SaveGame save) {
    const std::shared_ptr<const load::LoadedPack> pack = app.game();
    if (!pack) return no_pack_error();
    // Checked before anything is changed, so a refused save leaves the running campaign as it was.
    if (std::optional<std::string> problem = check_save_resumable(*pack, save))
        return ErrorScreen::create("기록을 불러올 수 없습니다", {std::move(*problem)});
    // These parts are taken out first because into_campaign consumes the rest of the save.
    std::optional<save::SceneResume> scene = std::move(save.scene);
    std::vector<std::string> pending = std::move(save.pending_scenes);
    std::optional<battle::BattleReplay> replay = std::move(save.battle_replay);
    LoadedCampaign loaded = into_campaign(std::move(save));
    end_campaign(app);
    app.campaign() = std::move(loaded.campaign);
    app.play_time_rest() = 0;
    // A saved battle goes before a saved scene: the scene, the pending scenes and the replay
    // travel with it. The campaign is already in place, as resume_saved_battle requires. With
    // neither battle nor scene, the current node decides the screen.
    if (loaded.battle) {
        return resume_saved_battle(
            app, snapshot::BattleInProgress{std::move(pending), std::move(*loaded.battle), std::move(scene),
                                            std::move(replay)});
    }
    if (scene) return call_hook(app.hooks().resumed_scene, "resumed-scene", app.context(), std::move(*scene));
    return screen_for_current_node(app, *pack);
}

// Does not change the campaign; node_id serves only the error text for a branch.
ScreenPtr screen_for_stop(App& app, const campaign::Stop& stop, std::string_view node_id) {
    using campaign::Stop;
    const ScreenHooks& hooks = app.hooks();
    // One overload for each kind of stop: std::visit does not compile if a kind has none, so a new
    // kind must be handled here.
    struct For {
        ScreenContext& app;
        const ScreenHooks& hooks;
        std::string_view node_id;
        ScreenPtr operator()(const Stop::Drama& drama) const {
            return call_hook(hooks.drama, "drama", app, drama.scene, save::SceneKind{save::SceneKind::Node{}},
                             TerrainMap{});
        }
        ScreenPtr operator()(const Stop::Camp& camp) const {
            return call_hook(hooks.camp, "camp", app, camp.title, camp.shop, camp.battle);
        }
        ScreenPtr operator()(const Stop::Battle& fight) const {
            return call_hook(hooks.battle, "battle", app, fight.battle);
        }
        ScreenPtr operator()(const Stop::Ending& ending) const {
            // An ending without a scene goes straight to the credits. With one, the title travels
            // in the scene kind, so it is still known to the drama screen.
            if (!ending.scene) return std::make_unique<CreditsScreen>(ending.title);
            return call_hook(hooks.drama, "drama", app, *ending.scene,
                             save::SceneKind{save::SceneKind::Ending{ending.title}}, TerrainMap{});
        }
        // screen_for_current_node steps past branches before it gets here, but screen_for_node
        // does not, so a branch passed there ends in this error.
        ScreenPtr operator()(const Stop::Branch&) const {
            return campaign_error(fmt::format("분기 노드 `{}`는 화면을 가질 수 없습니다.", node_id));
        }
    };
    return std::visit(For{app.context(), hooks, node_id}, stop.value);
}

// A victory applies the result and advances. A defeat follows the battle node's on_defeat target
// if there is one, and otherwise ends the campaign with the game over screen.
ScreenPtr battle_finished(App& app, std::optional<campaign::BattleResult> result) {
    const std::shared_ptr<const load::LoadedPack> pack = app.game();
    if (!pack) return no_pack_error();
    if (!app.campaign()) return no_campaign_error();
    if (!result) return ErrorScreen::create("전투 오류", {"전투가 끝나지 않은 상태로 종료되었습니다."});
    if (result->victory) {
        app.campaign()->apply_battle_result(*pack, *result);
        return next_stage(app, *pack);
    }
    // Looked up before enter_node, while the campaign still stands on the node that was fought.
    const Node* node = pack->campaign.node_by_id(app.campaign()->node);
    const auto* fought = node != nullptr ? std::get_if<Node::Battle>(&node->value) : nullptr;
    // A current node that is unknown or not a battle is treated like a battle without a defeat
    // target.
    if (fought == nullptr || !fought->on_defeat) {
        end_campaign(app);
        return std::make_unique<GameOverScreen>();
    }
    // The result is applied before the target node is entered, so the losses count from there on.
    app.campaign()->apply_battle_result(*pack, *result);
    if (auto entered = app.campaign()->enter_node(*pack, *fought->on_defeat); !entered)
        return campaign_error(fmt::format("패배 후 진행할 수 없습니다: {}", entered.error().fmt()));
    return after_defeat(app, *pack);
}

// Continue and NextStage: a pack and a campaign, then the screen.
template <class Then>
ScreenPtr in_campaign(App& app, Then then) {
    // Holding the pack here keeps the reference given to the callback valid until it returns.
    const std::shared_ptr<const load::LoadedPack> pack = app.game();
    if (!pack) return no_pack_error();
    if (!app.campaign()) return no_campaign_error();
    return then(*pack);
}

}  // namespace

ScreenPtr no_campaign_error() {
    return ErrorScreen::create("진행 중인 게임 없음", {"진행 중인 캠페인이 없습니다."});
}

ScreenPtr no_pack_error() {
    return ErrorScreen::create(
        "데이터 팩 없음",
        {"데이터 팩이 로드되지 않았습니다. (UI 갤러리 모드에서는 게임을 시작할 수 없습니다.)"});
}

// The event is taken by value so that handlers can move the save, the battle result or the title
// out of it. std::visit needs one common return type, which is why lambdas that build a screen
// directly name ScreenPtr.
ScreenPtr next_screen_for_flow(App& app, FlowEvent event) {
    return std::visit(
        util::Overload{
            [&](FlowEvent::ToTitle&) -> ScreenPtr {
                end_campaign(app);
                return std::make_unique<TitleScreen>();
            },
            [&](FlowEvent::NewGame& options) { return new_game(app, options); },
            [&](FlowEvent::LoadGame& load) { return load_game(app, std::move(load.save)); },
            [&](FlowEvent::Continue&) {
                return in_campaign(
                    app, [&](const load::LoadedPack& pack) { return screen_for_current_node(app, pack); });
            },
            [&](FlowEvent::NextStage&) {
                return in_campaign(app, [&](const load::LoadedPack& pack) { return next_stage(app, pack); });
            },
            [&](FlowEvent::BattleFinished& finished) {
                return battle_finished(app, std::move(finished.result));
            },
            [&](FlowEvent::GameOver&) -> ScreenPtr {
                end_campaign(app);
                return std::make_unique<GameOverScreen>();
            },
            [&](FlowEvent::Credits& credits) -> ScreenPtr {
                end_campaign(app);
                return std::make_unique<CreditsScreen>(std::move(credits.title));
            },
            [&](FlowEvent::Reload&) {
                reload(app);
                return call_hook(app.hooks().loading, "loading", app.context(), false);
            },
        },
        event.value);
}

// A branch has no screen, so next_stage advances past it and comes back here through after_defeat
// until a stop with a screen, or an error, is reached.
ScreenPtr screen_for_current_node(App& app, const load::LoadedPack& pack) {
    if (!app.campaign()) return no_campaign_error();
    // An empty stop is reported as a node the pack does not contain.
    const std::optional<campaign::Stop> stop = campaign::next_stop(pack, *app.campaign());
    if (!stop)
        return campaign_error(fmt::format("캠페인 노드 `{}`를 찾을 수 없습니다. 데이터 팩을 확인하세요.",
                                          app.campaign()->node));
    if (std::holds_alternative<campaign::Stop::Branch>(stop->value)) return next_stage(app, pack);
    return screen_for_stop(app, *stop, app.campaign()->node);
}

// Shows a given node without reading or moving the campaign's position.
ScreenPtr screen_for_node(App& app, const Node& node) {
    return screen_for_stop(app, campaign::stop_of(node), node.id());
}

// The campaign must be set before this call, since the saved battle alone is not enough to resume.
ScreenPtr resume_saved_battle(App& app, std::optional<snapshot::BattleInProgress> saved) {
    if (!app.campaign() || !saved) return no_campaign_error();
    return call_hook(app.hooks().resumed_battle, "resumed-battle", app.context(), std::move(*saved));
}

// A failed advance returns before the autosave, so only a successful step is saved.
ScreenPtr next_stage(App& app, const load::LoadedPack& pack) {
    if (!app.campaign()) return no_campaign_error();
    if (auto advanced = app.campaign()->advance_node(pack); !advanced)
        return campaign_error(fmt::format("다음 단계로 진행할 수 없습니다: {}", advanced.error().fmt()));
    return after_defeat(app, pack);
}

// Serves victories as well, through next_stage. The campaign must already stand on its new node,
// because that is the position the autosave records.
ScreenPtr after_defeat(App& app, const load::LoadedPack& pack) {
    if (!app.campaign()) return no_campaign_error();
    const Node* node = pack.campaign.node_by_id(app.campaign()->node);
    // Arriving at an ending does not autosave, so the autosave made before it is left in place. An
    // unknown node is still saved, and the next call then reports it.
    if (node == nullptr || !std::holds_alternative<Node::Ending>(node->value)) app.autosave();
    return screen_for_current_node(app, pack);
}

}  // namespace kestrel::game
