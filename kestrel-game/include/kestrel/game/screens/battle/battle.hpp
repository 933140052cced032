#pragma once

// The screen on which one battle is played. It owns the battle through its session, shows the battle's
// events as animation, keeps the camera on what matters and draws the map; it is built from the campaign's
// battle node or from a save with the battle in progress.

#include <array>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kestrel/battle/session.hpp"
#include "kestrel/game/assets/reads.hpp"
#include "kestrel/game/screen.hpp"
#include "kestrel/game/screens/battle/anim.hpp"
#include "kestrel/game/screens/battle/camera.hpp"
#include "kestrel/game/screens/battle/control.hpp"
#include "kestrel/game/screens/battle/hud.hpp"
#include "kestrel/game/screens/battle/input.hpp"
#include "kestrel/game/screens/battle/menus.hpp"
#include "kestrel/game/screens/battle/parts.hpp"
#include "kestrel/game/screens/battle/tileset.hpp"
#include "kestrel/game/screens/battle/visuals.hpp"
#include "kestrel/game/snapshot.hpp"
#include "kestrel/game/store/settings.hpp"
#include "kestrel/pack/presentation.hpp"
#include "kestrel/platform/geometry.hpp"
#include "kestrel/save/scene.hpp"

namespace kestrel::campaign {
struct CampaignState;
}
namespace kestrel::pack {
struct BattleDef;
}
namespace kestrel::platform {
class Log;
}
namespace kestrel::game {
class Audio;
namespace assets {
class AssetStore;
}
namespace store {
struct DataDirs;
}
}  // namespace kestrel::game

namespace kestrel::game::battle_screen {

struct DrawContext;

inline constexpr std::string_view kLogTarget = "kestrel_game::screens::battle";
inline constexpr std::string_view kErrorTitle = "전투 오류";
inline constexpr std::string_view kUnitsArtFile = "gfx/units/units.toml";
inline constexpr std::string_view kFxArtFile = "gfx/fx/fx.toml";
// The cues of a battle, loaded when it is entered.
inline constexpr std::array<std::string_view, 21> kBattleCues{
    "cursor",  "confirm", "cancel",  "error",    "step",  "hit",       "hit_heavy",
    "arrow",   "fire",    "water",   "rock",     "heal",  "morale_up", "morale_down",
    "confuse", "levelup", "retreat", "treasure", "phase", "victory",   "defeat"};

namespace pending_drama {
struct NewScene {
    std::string scene;
    bool operator==(const NewScene&) const = default;
};
struct Resume {
    save::SceneResume scene;
    bool operator==(const Resume&) const = default;
};
}  // namespace pending_drama

// A drama scene waiting to be shown over the battle.
struct PendingDrama {
    using NewScene = pending_drama::NewScene;
    using Resume = pending_drama::Resume;
    std::variant<NewScene, Resume> value;
    bool operator==(const PendingDrama&) const = default;
};

// The result panel of a decided battle: the spoils, the units that grew and the bonus after a victory, the
// cause after a defeat. `start_levels` holds each unit's level when the battle was set up.
[[nodiscard]] BattleFlow::Result result_panel(const battle::BattleState& state, const load::LoadedPack& pack,
                                              std::span<const std::uint32_t> start_levels);

// Seconds since 1970 by the system clock, 0 before it.
using Clock = std::function<std::uint64_t()>;
[[nodiscard]] std::uint64_t system_seconds();
// The random seed of a new battle: the clock's seconds mixed with the frame count.
[[nodiscard]] std::uint64_t battle_seed(std::uint64_t seconds, std::uint64_t frame_count);

// What the battle screen reaches of the application.
struct BattleContext {
    std::shared_ptr<const load::LoadedPack> pack;
    campaign::CampaignState* campaign = nullptr;
    Audio& audio;
    assets::AssetStore& assets;
    platform::Log& log;
    const store::DataDirs& dirs;
    store::DataFiles files;
    platform::Size canvas;
    std::uint64_t frame_count = 0;
    store::ArtStyle art = store::ArtStyle::Original;
    float dt = 0;
    double time = 0;

    void cue(std::string_view name) const;
};

// The texture key of a unit sprite for a side (0 player, 1 ally, 2 enemy).
[[nodiscard]] std::string sprite_key(std::string_view sprite, std::size_t side);

// The cells of the target units, in list order; units the battle does not hold are left out.
[[nodiscard]] std::vector<map::Pos> candidate_cells(const battle::BattleState& state,
                                                    std::span<const std::uint64_t> targets);
// Where the cursor goes among a strategy's target cells: the first with an active unit on it, else the
// first; none for an empty list.
[[nodiscard]] std::optional<map::Pos> strategy_candidate(const battle::BattleState& state,
                                                         std::span<const map::Pos> cells);

class BattleScreen final : public Screen {
  public:
    using Context = BattleContext;

    // A new battle for the campaign's battle node; an error screen when it cannot be set up.
    [[nodiscard]] static ScreenPtr start_from_campaign(const Context& ctx, std::string_view battle_id,
                                                       const Clock& clock = system_seconds);
    // The same with the battle's random seed given whole.
    [[nodiscard]] static ScreenPtr start_seeded(const Context& ctx, std::string_view battle_id,
                                                std::uint64_t seed);
    // The battle of a loaded save, with the scene that was playing in it, the scenes it had raised and
    // the events still being shown; an error screen when the pack cannot play it.
    [[nodiscard]] static ScreenPtr resume_saved(const Context& ctx, std::optional<battle::BattleState> battle,
                                                std::optional<save::SceneResume> scene,
                                                std::vector<std::string> pending,
                                                std::optional<battle::BattleReplay> replay);

    std::string_view name() const override { return "battle"; }
    void enter(ScreenContext& app, bool resumed) override;
    ScreenRequest update(ScreenContext& app) override;
    void draw(ScreenContext& app) override;
    std::optional<ScreenSnapshot> snapshot(const ScreenContext& app) const override;

    // ---- with the application's parts handed in
    void enter_battle(const Context& ctx, bool resumed);
    // The battle as a save keeps it; none before a new battle has begun.
    [[nodiscard]] std::optional<ScreenSnapshot> snapshot_battle() const;
    // Carries out one command and queues its animation; none when the engine refused it.
    std::optional<battle::Events> execute(const Context& ctx, const battle::Command& command);
    // The battle's opening: its first events, recorded and animated like a command's.
    battle::Events begin();
    // Takes back the last move when the session allows it: the state before it returns, the replay goes
    // and the shown units follow at once. False when there is nothing to take back.
    bool undo_move();
    // The screen catches up with the battle once the animation is idle.
    void refresh();
    // The scenes waiting to be shown, oldest first; those a loaded replay raises again come with it.
    [[nodiscard]] std::vector<PendingDrama> pending_dramas() const;
    // The name shown for a unit reference: the unit's, else the pack officer's, else the reference.
    [[nodiscard]] std::string display_name(std::string_view reference) const;
    // Puts the cursor on a candidate cell and keeps it in view.
    void cursor_to_candidate(std::optional<map::Pos> cell) { control_.cursor_to_candidate(cell, camera_); }

    [[nodiscard]] const battle::BattleState& state() const { return session_.state(); }
    [[nodiscard]] const battle::Session& session() const { return session_; }
    [[nodiscard]] const load::LoadedPack& pack() const { return *pack_; }
    // Puts a changed battle in place of the one held, for drawing a frame of it outside the game.
    void replace_battle(battle::BattleState state) { session_ = battle::Session(std::move(state)); }

    // ---- the screen's parts, each owning its state
    [[nodiscard]] const BattleShow& show() const { return show_; }
    [[nodiscard]] BattleShow& show() { return show_; }
    [[nodiscard]] const BattleCamera& camera() const { return camera_; }
    [[nodiscard]] BattleCamera& camera() { return camera_; }
    [[nodiscard]] const MapView& map_view() const { return map_; }
    [[nodiscard]] MapView& map_view() { return map_; }
    // The pack's frame and the cells the enemy threatens.
    [[nodiscard]] const BattleHud& hud() const { return hud_; }
    [[nodiscard]] BattleHud& hud() { return hud_; }
    [[nodiscard]] const BattlePacing& pacing() const { return pacing_; }
    [[nodiscard]] BattlePacing& pacing() { return pacing_; }

    // ---- the frame's drawing (draw.cpp): the map, ranges, units, effects and marks, the status area,
    // then the opening card, the briefing, the result panel or the playing HUD. It reads the record only.
    void draw_frame(const DrawContext& cx) const;
    // The panel of the unit to show and, with `with_terrain`, of the cursor's terrain.
    void draw_info_panels(const DrawContext& cx, bool with_terrain) const;
    // The battle's conditions, bonus and turn limit as one panel.
    void draw_objectives(const DrawContext& cx, std::string_view footer) const;
    // A screen over a battle already set up, not yet entered, for drawing it outside the game (the frame
    // benchmark); the pack must hold the battle.
    [[nodiscard]] static std::unique_ptr<BattleScreen> over_battle(
        std::shared_ptr<const load::LoadedPack> pack, battle::BattleState state, platform::Size canvas);

    // ---- the battle's flow: drama scenes and the result
    // The scenes raised but not yet shown that no animation step will raise.
    [[nodiscard]] std::size_t scenes_to_show() const;
    void play_result_music(const Context& ctx, bool victory) const;

    // ---- the player's part (control.cpp): selection and input, the cursor, the modal pieces, the
    // command menu
    [[nodiscard]] const PlayerControl& control() const { return control_; }
    [[nodiscard]] PlayerControl& control() { return control_; }
    // Opens, keeps or closes the command menu, strategy list or item list as the selection asks.
    void sync_command_menu(gfx::Gfx& gfx);

  private:
    BattleScreen(std::shared_ptr<const load::LoadedPack> pack, battle::Session session, bool fresh,
                 platform::Size canvas);
    [[nodiscard]] const pack::BattleDef* definition() const;
    [[nodiscard]] std::vector<std::string> texture_keys() const;
    // The frame's steps: the battle's flow (update.cpp, flow.cpp) and the player's input.
    void play_phase_music(const Context& ctx, battle::Side side) const;
    // The map canvas brought up to date: the terrain file read, the map picture or the tile set.
    void update_map(const Context& ctx, platform::Renderer& renderer);
    // One step of the computer's phase; `dt` is scaled by the battle speed.
    void ai_step(const Context& ctx, float dt);
    // A drama scene over the battle; no request when the pack lacks it.
    ScreenRequest start_drama(ScreenContext& app, std::string_view scene,
                              const std::optional<TerrainMap>& terrain);
    ScreenRequest flow_step(ScreenContext& app, const Context& ctx, float speed);
    ScreenRequest play_step(ScreenContext& app, const Context& ctx, float speed);
    // What a playing step asked for; a drama scene's push is handed back.
    std::optional<ScreenRequest> carry_out(ScreenContext& app, const Context& ctx, AnimRequest& request);
    // Queues the events' animation, catching up at once when it gives no step.
    void animate(const battle::Events& events);
    // One frame of the player's phase while the animation is idle.
    ScreenRequest player_input(ScreenContext& app, float dt);

    battle::Session session_;
    std::shared_ptr<const load::LoadedPack> pack_;
    BattleShow show_;
    BattleCamera camera_;
    MapView map_;
    BattleHud hud_;
    BattlePacing pacing_;
    PlayerControl control_;
};

// The application's parts for the battle screen.
[[nodiscard]] BattleContext battle_context(ScreenContext& app);

// The screens of the flow's hooks: a new battle, and the battle of a loaded save.
[[nodiscard]] ScreenPtr new_battle(ScreenContext& app, std::string battle_id);
[[nodiscard]] ScreenPtr resumed_battle(ScreenContext& app, snapshot::BattleInProgress saved);

}  // namespace kestrel::game::battle_screen
