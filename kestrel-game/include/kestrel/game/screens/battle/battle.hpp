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
namespace kestrel::game::anim {
struct DrawContext;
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

namespace kestrel::game::anim {

inline constexpr std::string_view kLogTarget = "kestrel_game::screens::battle";
inline constexpr std::string_view kErrorTitle = "전투 오류";
inline constexpr std::string_view kUnitsArtFile = "gfx/units/units.toml";
inline constexpr std::string_view kFxArtFile = "gfx/fx/fx.toml";
// The cues of a battle, loaded when it is entered.
inline constexpr std::array<std::string_view, 21> kBattleCues{
    "cursor",  "confirm", "cancel",  "error",    "step",  "hit",       "hit_heavy",
    "arrow",   "fire",    "water",   "rock",     "heal",  "morale_up", "morale_down",
    "confuse", "levelup", "retreat", "treasure", "phase", "victory",   "defeat"};

// One pack text file read from the first place that has it. Polling yields nothing while it is read, then
// once the text or an error text; after that the slot is empty.
class PendingText {
  public:
    PendingText() = default;
    [[nodiscard]] static PendingText open(const store::DataDirs& dirs, store::DataFiles files,
                                          std::string_view path);

    [[nodiscard]] std::optional<std::expected<std::string, std::string>> poll();
    [[nodiscard]] bool pending() const { return read_.has_value(); }

  private:
    std::optional<assets::AnyLocationRead> read_;
    std::optional<store::DataFiles> files_;
};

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

// One part of the result panel: a heading over lines of coloured text.
struct ResultSection {
    struct Line {
        std::string text;
        platform::Color colour;
        bool operator==(const Line&) const = default;
    };
    std::string heading;
    std::vector<Line> lines;
    bool operator==(const ResultSection&) const = default;
};

// The colours of the result panel's lines.
inline constexpr platform::Color kResultGold{245 / 255.0f, 208 / 255.0f, 106 / 255.0f, 1};
inline constexpr platform::Color kResultText{244 / 255.0f, 241 / 255.0f, 228 / 255.0f, 1};
inline constexpr platform::Color kResultGreen{142 / 255.0f, 240 / 255.0f, 160 / 255.0f, 1};
inline constexpr platform::Color kResultGrey{169 / 255.0f, 176 / 255.0f, 212 / 255.0f, 1};
inline constexpr platform::Color kResultRed{255 / 255.0f, 138 / 255.0f, 122 / 255.0f, 1};

namespace battle_flow {
struct Intro {
    float timer = 0;
};
struct Briefing {};
struct Play {};
struct Result {
    std::vector<ResultSection> sections;
    std::string title;
};
}  // namespace battle_flow

struct BattleFlow {
    using Intro = battle_flow::Intro;
    using Briefing = battle_flow::Briefing;
    using Play = battle_flow::Play;
    using Result = battle_flow::Result;
    std::variant<Intro, Briefing, Play, Result> value;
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

}  // namespace kestrel::game::anim

namespace kestrel::game {

class BattleScreen final : public Screen {
  public:
    using Context = anim::BattleContext;

    // A new battle for the campaign's battle node; an error screen when it cannot be set up.
    [[nodiscard]] static ScreenPtr start_from_campaign(const Context& ctx, std::string_view battle_id,
                                                       const anim::Clock& clock = anim::system_seconds);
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
    void play_phase_music(const Context& ctx, battle::Side side) const;
    // The map canvas brought up to date: the terrain file read, the map picture or the tile set.
    void update_map(const Context& ctx, platform::Renderer& renderer);
    // The scenes waiting to be shown, oldest first; those a loaded replay raises again come with it.
    [[nodiscard]] std::vector<anim::PendingDrama> pending_dramas() const;
    // The name shown for a unit reference: the unit's, else the pack officer's, else the reference.
    [[nodiscard]] std::string display_name(std::string_view reference) const;
    // Puts the cursor on a candidate cell and keeps it in view.
    void cursor_to_candidate(std::optional<map::Pos> cell) { control_.cursor_to_candidate(cell, camera); }

    [[nodiscard]] const battle::BattleState& state() const { return session.state(); }

    battle::Session session;
    std::shared_ptr<const load::LoadedPack> pack;
    anim::BattleVisuals visuals;
    anim::BattleAnim anim;
    anim::FxDefs fx_defs;
    anim::BattleCamera camera;
    anim::MapCanvas map_canvas;
    std::optional<anim::BattleTileset> tileset;
    std::optional<std::string> map_picture;
    std::optional<map::BattleMap> map_before;
    std::vector<battle::MapImage> map_images;
    anim::BattleHud hud;  // the pack's frame and the cells the enemy threatens
    anim::PendingText terrain_file;
    anim::PendingText units_file;
    anim::PendingText fx_file;
    anim::BattleFlow flow{anim::BattleFlow::Intro{}};
    std::optional<save::SceneResume> resume_scene;  // the scene a save paused, shown first
    std::map<std::string, std::string, std::less<>> class_sprites;
    std::map<std::string, std::array<std::string, 3>, std::less<>> sprite_keys;
    std::vector<std::uint32_t> start_levels;
    bool fresh = false;
    bool replay_pending = false;
    bool map_dirty = false;
    bool terrain_read = false;  // the terrain file has been consumed
    std::uint8_t pushed = 2;    // 0 a drama scene, 1 a menu screen, 2 nothing
    std::uint8_t map_art = 2;   // the art style the map picture was loaded with; 2 none

    // ---- the frame's drawing (draw.cpp): the map, ranges, units, effects and marks, the status area,
    // then the opening card, the briefing, the result panel or the playing HUD. It reads the record only.
    void draw_frame(const anim::DrawContext& cx) const;
    // The panel of the unit to show and, with `with_terrain`, of the cursor's terrain.
    void draw_info_panels(const anim::DrawContext& cx, bool with_terrain) const;
    // The battle's conditions, bonus and turn limit as one panel.
    void draw_objectives(const anim::DrawContext& cx, std::string_view footer) const;
    // A screen over a battle already set up, not yet entered, for drawing it outside the game (the frame
    // benchmark); the pack must hold the battle.
    [[nodiscard]] static std::unique_ptr<BattleScreen> over_battle(
        std::shared_ptr<const load::LoadedPack> pack, battle::BattleState state, platform::Size canvas);

    // ---- the battle's flow: the frame's steps, the computer's pacing, drama scenes, the result panel and
    // the danger cells
    // One step of the computer's phase; `dt` is scaled by the battle speed.
    void ai_step(const Context& ctx, float dt);
    // A drama scene over the battle; no request when the pack lacks it.
    ScreenRequest start_drama(ScreenContext& app, std::string_view scene,
                              const std::optional<anim::TerrainMap>& terrain);
    // The scenes raised but not yet shown that no animation step will raise.
    [[nodiscard]] std::size_t scenes_to_show() const;
    void play_result_music(const Context& ctx, bool victory) const;
    // The units and effects files, once read.
    void read_art_files(const Context& ctx);
    ScreenRequest flow_step(ScreenContext& app, const Context& ctx, float speed);
    ScreenRequest play_step(ScreenContext& app, const Context& ctx, float speed);
    // What a playing step asked for; a drama scene's push is handed back.
    std::optional<ScreenRequest> carry_out(ScreenContext& app, const Context& ctx,
                                           anim::AnimRequest& request);
    // Queues the events' animation, catching up at once when it gives no step.
    void animate(const battle::Events& events);
    pack::UnitSpritesFile unit_sprites;
    anim::AnimRequests anim_requests;
    float ai_pause = 0;
    bool player_phase_begun = false;
    bool ai_stall_logged = false;  // the refused phase end has been logged; once per stall

    // ---- the player's part (control.cpp): selection and input, the cursor, the modal pieces, the
    // command menu
    [[nodiscard]] const anim::PlayerControl& control() const { return control_; }
    [[nodiscard]] anim::PlayerControl& control() { return control_; }
    // One frame of the player's phase while the animation is idle.
    ScreenRequest player_input(ScreenContext& app, float dt);
    // Opens, keeps or closes the command menu, strategy list or item list as the selection asks.
    void sync_command_menu(gfx::Gfx& gfx);

  private:
    BattleScreen(std::shared_ptr<const load::LoadedPack> pack, battle::Session session, bool fresh,
                 platform::Size canvas);
    [[nodiscard]] const pack::BattleDef* definition() const;
    [[nodiscard]] std::vector<std::string> texture_keys() const;

    anim::PlayerControl control_;
};

// The application's parts for the battle screen.
[[nodiscard]] anim::BattleContext battle_context(ScreenContext& app);

// The screens of the flow's hooks: a new battle, and the battle of a loaded save.
[[nodiscard]] ScreenPtr battle_screen(ScreenContext& app, std::string battle_id);
[[nodiscard]] ScreenPtr resumed_battle_screen(ScreenContext& app, snapshot::BattleInProgress saved);

}  // namespace kestrel::game
