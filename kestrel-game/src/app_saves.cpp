// The saves the application writes by itself: the quick save and load of the hotkeys and the automatic
// save of the flow. Both read the battle in progress from the screens' snapshots, never from a copy of
// their own.

#include <utility>
#include <vector>

#include <fmt/core.h>

#include "kestrel/campaign/state.hpp"
#include "kestrel/game/app.hpp"
#include "kestrel/game/assets/store.hpp"
#include "kestrel/game/audio.hpp"
#include "kestrel/game/flow_event.hpp"
#include "kestrel/game/save_slots.hpp"
#include "kestrel/game/snapshot.hpp"
#include "kestrel/game/store/settings.hpp"
#include "kestrel/game/store/storage.hpp"
#include "kestrel/game/ui/josa.hpp"
#include "kestrel/game/ui/toast.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/pack/campaign.hpp"
#include "kestrel/platform/log.hpp"

namespace kestrel::game {
namespace {

namespace target = platform::log_target;

// What the stack's screens hand the saves, bottom first.
std::vector<ScreenSnapshot> stack_snapshots(const App& app) {
    std::vector<ScreenSnapshot> snapshots;
    for (const ScreenPtr& screen : app.stack()) {
        if (auto snapshot = screen->snapshot(app.context())) snapshots.push_back(std::move(*snapshot));
    }
    return snapshots;
}

// The battle still being fought among the snapshots. The flow saves while the old stack can still be
// read, and that may hold the battle that has just been decided: it is no longer in progress.
const battle::BattleState* battle_in_progress(const std::vector<ScreenSnapshot>& snapshots) {
    for (const ScreenSnapshot& snapshot : snapshots) {
        const auto* fight = std::get_if<ScreenSnapshot::BattleInProgress>(&snapshot.value);
        if (fight != nullptr && !fight->battle.outcome) return &fight->battle;
    }
    return nullptr;
}

}  // namespace

void App::autosave() {
    if (!game_ || !campaign_) return;
    const std::vector<ScreenSnapshot> snapshots = stack_snapshots(*this);
    const save::SaveGame save = capture_save(*game_, *campaign_, battle_in_progress(snapshots));
    if (auto written = write_save_slot(*storage_, SlotKind::automatic(), save); !written) {
        const std::string e = written.error().text();
        log().error(target::kFlow, fmt::format("autosave failed: {}", e));
        toasts_.push(fmt::format("자동 기록 실패: {}", e));
    }
}

void App::end_unasked(std::string_view why) {
    quit_ = true;
    const variant::Node* node = game_ && campaign_ ? game_->campaign.node_by_id(campaign_->node) : nullptr;
    // An ending has nothing left to lose, as the flow's own automatic save skips it.
    if (!game_ || !campaign_ ||
        (node != nullptr && std::holds_alternative<variant::Node::Ending>(node->value))) {
        log().info(target::kApp, fmt::format("the game ends: {}", why));
        return;
    }
    const std::vector<ScreenSnapshot> snapshots = stack_snapshots(*this);
    // A screen that cannot be saved at this moment (a drama in a duel) still gives what 중단 기록 would: the
    // campaign with the battle in progress.
    auto whole = build_quick_save(*game_, *campaign_, snapshots);
    const save::SaveGame save =
        whole ? std::move(*whole) : capture_save(*game_, *campaign_, battle_in_progress(snapshots));
    if (auto written = write_save_slot(*storage_, SlotKind::automatic(), save); !written) {
        log().error(target::kApp, fmt::format("the game ends: {}; the game in progress could not be kept: {}",
                                              why, written.error().text()));
        return;
    }
    log().info(target::kApp,
               fmt::format("the game ends: {}; the game in progress is kept in the automatic slot", why));
}

void App::quick_save() {
    if (!idle() || !campaign_) return;
    const std::string label = slot_label(SlotKind::quick(quick_slot_number(settings_)));
    if (auto saved = write_quick_save(*this); saved) {
        audio_.play_cue(assets_, "confirm");
        toasts_.push(fmt::format("{}에 저장했습니다.", label));
    } else {
        log().warning(target::kApp, fmt::format("quick save failed: {}", saved.error()));
        audio_.play_cue(assets_, "error");
        toasts_.push(fmt::format("순간 저장을 할 수 없습니다: {}", saved.error()));
    }
}

std::optional<ScreenRequest> App::quick_load() {
    if (!idle()) return std::nullopt;
    auto save = read_quick_save(*this);
    if (!save) {
        audio_.play_cue(assets_, "error");
        toasts_.push(fmt::format("순간 저장을 불러올 수 없습니다: {}", save.error()));
        return std::nullopt;
    }
    const std::string slot = slot_label(SlotKind::quick(quick_slot_number(settings_)));
    toasts_.push(fmt::format("{} 불러옵니다.", ui::with_particle(slot, ui::ParticleKind::Object)));
    return flow_request({FlowEvent::LoadGame{std::move(*save)}});
}

std::expected<save::SaveGame, std::string> build_quick_save(const load::LoadedPack& pack,
                                                            const campaign::CampaignState& campaign,
                                                            std::span<const ScreenSnapshot> snapshots) {
    std::optional<battle::BattleState> battle;
    std::vector<std::string> pending;
    std::optional<battle::BattleReplay> replay;
    std::optional<save::SceneResume> scene;
    for (const ScreenSnapshot& snapshot : snapshots) {
        if (const auto* refused = std::get_if<ScreenSnapshot::Refused>(&snapshot.value))
            return std::unexpected(refused->message);
        if (const auto* drama = std::get_if<ScreenSnapshot::DramaScene>(&snapshot.value)) {
            scene = drama->scene;
        } else if (const auto* fight = std::get_if<ScreenSnapshot::BattleInProgress>(&snapshot.value)) {
            battle = fight->battle;
            pending = fight->pending_scenes;
            replay = fight->replay;
            if (fight->scene) scene = fight->scene;
        }
    }
    save::SaveGame save = save::SaveGame::capture(
        pack, campaign, {std::move(battle), std::move(scene), std::move(pending), std::move(replay)});
    save.label = save_label(pack, campaign, save.battle ? &*save.battle : nullptr);
    save.saved_at = unix_now();
    return save;
}

std::expected<save::SaveGame, std::string> read_quick_save(const App& app) {
    if (!app.game()) return std::unexpected(std::string("데이터 팩이 로드되지 않았습니다"));
    const SlotKind slot = SlotKind::quick(quick_slot_number(app.settings()));
    auto save = read_save_slot(app.storage(), slot, app.game()->manifest.id);
    if (!save) return std::unexpected(save.error().text());
    if (auto problem = check_save_resumable(*app.game(), *save)) return std::unexpected(std::move(*problem));
    return std::move(*save);
}

std::expected<void, std::string> write_quick_save(App& app) {
    if (!app.game() || !app.campaign()) return std::unexpected(std::string("진행 중인 게임이 없습니다"));
    const std::vector<ScreenSnapshot> snapshots = stack_snapshots(app);
    auto save = build_quick_save(*app.game(), *app.campaign(), snapshots);
    if (!save) return std::unexpected(std::move(save.error()));
    const SlotKind slot = SlotKind::quick(quick_slot_number(app.settings()));
    if (auto written = write_save_slot(app.storage(), slot, *save); !written)
        return std::unexpected(written.error().text());
    return {};
}

}  // namespace kestrel::game
