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
namespace kestrel::game {
class Audio;
class AssetStore;
struct DataDirs;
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

// One pack text file read from the first place that has it. Polling yields nothing while it is read, then
// once the text or an error text; after that the slot is empty.
class PendingText {
  public:
    PendingText() = default;
    [[nodiscard]] static PendingText open(const DataDirs& dirs, DataFiles files, std::string_view path);

    [[nodiscard]] std::optional<std::expected<std::string, std::string>> poll();
    [[nodiscard]] bool pending() const { return read_.has_value(); }

  private:
    std::optional<AnyLocationRead> read_;
    std::optional<DataFiles> files_;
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
    AssetStore& assets;
    platform::Log& log;
    const DataDirs& dirs;
    DataFiles files;
    platform::Size canvas;
    std::uint64_t frame_count = 0;
    ArtStyle art = ArtStyle::Original;
    float dt = 0;
    double time = 0;

    void cue(std::string_view name) const;
};

// The map canvas and what it is drawn from: the terrain art file and the tile set it gives, the battle's
// map picture, the map as it was before a kept replay's changes and the pictures standing on cells. It
// reads the battle and the pack and touches nothing but its own state.
class MapView {
  public:
    MapView() = default;
    // An empty canvas for the battle's map, with the pictures the battle has put on it.
    MapView(const battle::BattleState& state, float cell_size);

    // Starts reading the terrain file and names the battle's map picture, if it has one.
    void open(const BattleContext& ctx, const pack::BattleDef* def);
    // Shows the map as it was before a kept replay, until its changes are shown.
    void show_before(const battle::BattleState& before);
    // The terrain file taken in once it has been read; the tile size it asks for when the tile set has
    // one other than `cell_size` (the canvas is then reset to it).
    std::optional<float> poll_terrain(const BattleContext& ctx, const battle::BattleState& state,
                                      float cell_size);
    // The canvas brought up to date: the map picture when it fits, else the tile set, else plain colours.
    void update(const BattleContext& ctx, platform::Renderer& renderer, const battle::BattleState& state,
                const load::LoadedPack& pack, float cell_size);
    // The battle has caught up with the animation: the map and its pictures are the battle's own.
    void settle(const battle::BattleState& state);
    // A cell's terrain has changed in the animation: its picture follows the battle's, or the canvas is
    // painted again.
    void terrain_changed(map::Pos cell, const battle::BattleState& state);
    // The map picture is given up when the art style it was loaded with is no longer the one chosen.
    void art_chosen(ArtStyle art, const battle::BattleState& state, const pack::BattleDef* def,
                    float cell_size);

    [[nodiscard]] const MapCanvas& canvas() const { return canvas_; }
    // The canvas built by hand, for drawing a frame outside the game (the frame benchmark).
    [[nodiscard]] MapCanvas& canvas() { return canvas_; }
    [[nodiscard]] const std::optional<BattleTileset>& tileset() const { return tileset_; }
    [[nodiscard]] const std::optional<std::string>& picture() const { return picture_; }
    // The map as drawn: the one before a kept replay's changes while they are not yet shown.
    [[nodiscard]] const map::BattleMap& shown(const battle::BattleState& state) const {
        return before_ ? *before_ : state.map;
    }
    [[nodiscard]] bool showing_before() const { return before_.has_value(); }
    [[nodiscard]] const std::vector<battle::MapImage>& images() const { return images_; }
    void set_images(std::vector<battle::MapImage> images) { images_ = std::move(images); }
    // The art style the map picture was loaded with; 2 when none is shown.
    [[nodiscard]] std::uint8_t picture_art() const { return picture_art_; }

  private:
    MapCanvas canvas_;
    std::optional<BattleTileset> tileset_;
    std::optional<std::string> picture_;
    std::optional<map::BattleMap> before_;
    std::vector<battle::MapImage> images_;
    PendingText terrain_file_;
    bool dirty_ = false;
    bool terrain_read_ = false;     // the terrain file has been consumed
    std::uint8_t picture_art_ = 2;  // the art style the map picture was loaded with; 2 none
};

// The battle as it is shown: the units' visuals, the animation queue that moves them, and the art files
// and sprite keys they are drawn with. It turns the battle's events into animation and plays it; it never
// changes the battle.
class BattleShow {
  public:
    BattleShow() = default;
    BattleShow(const battle::BattleState& state, const load::LoadedPack& pack);

    // Starts reading the units and effects files.
    void open(const BattleContext& ctx);
    // The units and effects files taken in once read, with the sprites they name requested.
    void read_art_files(const BattleContext& ctx, const battle::BattleState& state);
    // The visuals shown from a state again, as before a kept replay.
    void show_state(const battle::BattleState& state) { visuals_ = BattleVisuals::create(state); }
    // Queues the events' animation over the state they led to.
    void enqueue(const battle::Events& events, const battle::BattleState& state,
                 const load::LoadedPack& pack);
    // Plays the animation on by `dt`; the requests its steps raised, until the next call.
    std::span<AnimRequest> play(float dt, bool hurry);
    // True once when steps were queued and the animation has since gone idle: the screen then catches up.
    [[nodiscard]] bool take_resync();
    // The texture key of the sprite sheet of a unit class for a side row.
    [[nodiscard]] std::string class_sprite_key(std::string_view class_id, std::size_t side) const;
    // The sprite id a class is drawn with; the class id itself for one the pack does not name.
    [[nodiscard]] std::string_view class_sprite(std::string_view class_id) const;

    [[nodiscard]] const BattleVisuals& visuals() const { return visuals_; }
    [[nodiscard]] BattleVisuals& visuals() { return visuals_; }
    [[nodiscard]] const BattleAnim& anim() const { return anim_; }
    [[nodiscard]] BattleAnim& anim() { return anim_; }
    [[nodiscard]] const FxDefs& fx_defs() const { return fx_defs_; }
    [[nodiscard]] const pack::UnitSpritesFile& unit_sprites() const { return unit_sprites_; }
    // The units file is still being read: units are not drawn until it is in.
    [[nodiscard]] bool unit_art_pending() const { return units_file_.pending(); }
    using SpriteKeys = std::map<std::string, std::array<std::string, 3>, std::less<>>;
    [[nodiscard]] const SpriteKeys& sprite_keys() const { return sprite_keys_; }
    // Art given by hand as if its file had been read, for tests and tools that draw without the files:
    // the units file with the sprite keys of the sprites it names, and the effects.
    void use_unit_sprites(pack::UnitSpritesFile file, const SpriteKeys& keys);
    void use_fx(FxDefs defs) { fx_defs_ = std::move(defs); }

  private:
    BattleVisuals visuals_;
    BattleAnim anim_;
    FxDefs fx_defs_;
    pack::UnitSpritesFile unit_sprites_;
    PendingText units_file_;
    PendingText fx_file_;
    std::map<std::string, std::string, std::less<>> class_sprites_;
    SpriteKeys sprite_keys_;
    AnimRequests requests_;
};

// What a battle screen has pushed over itself.
enum class Pushed : std::uint8_t { Drama = 0, Menu = 1, Nothing = 2 };

// The battle's course and pacing: the opening card, the briefing, play and the result panel; the scene a
// save paused; each unit's level when the battle was set up; the computer's pause before a picked unit
// acts; what the screen has pushed over itself.
class BattlePacing {
  public:
    BattlePacing() = default;
    BattlePacing(const battle::BattleState& state, bool fresh);

    [[nodiscard]] const BattleFlow& flow() const { return flow_; }
    [[nodiscard]] BattleFlow& flow() { return flow_; }
    void set_flow(BattleFlow flow) { flow_ = std::move(flow); }
    // A battle begun here rather than loaded from a save.
    [[nodiscard]] bool fresh() const { return fresh_; }
    void set_fresh(bool fresh) { fresh_ = fresh; }
    [[nodiscard]] std::span<const std::uint32_t> start_levels() const { return start_levels_; }

    [[nodiscard]] const std::optional<save::SceneResume>& resume_scene() const { return resume_scene_; }
    void set_resume_scene(std::optional<save::SceneResume> scene) { resume_scene_ = std::move(scene); }
    [[nodiscard]] std::optional<save::SceneResume> take_resume_scene();

    // A loaded replay waits to be shown when play starts.
    [[nodiscard]] bool replay_pending() const { return replay_pending_; }
    void set_replay_pending(bool pending) { replay_pending_ = pending; }

    [[nodiscard]] Pushed pushed() const { return pushed_; }
    void set_pushed(Pushed pushed) { pushed_ = pushed; }

    // The computer waits while its pause lasts; true while it does.
    [[nodiscard]] bool ai_waits(float dt);
    void pause_ai(float seconds) { ai_pause_ = seconds; }
    [[nodiscard]] float ai_pause() const { return ai_pause_; }
    // True the first time a phase end is refused in a row; a step that goes on ends the stall.
    [[nodiscard]] bool stall_noted();
    void stall_ended() { ai_stall_logged_ = false; }

    // The player's phase has started in the animation; the screen takes it when it catches up.
    void player_phase_started() { player_phase_begun_ = true; }
    [[nodiscard]] bool take_player_phase();

  private:
    BattleFlow flow_{BattleFlow::Intro{}};
    std::optional<save::SceneResume> resume_scene_;  // the scene a save paused, shown first
    std::vector<std::uint32_t> start_levels_;
    float ai_pause_ = 0;
    Pushed pushed_ = Pushed::Nothing;
    bool fresh_ = false;
    bool replay_pending_ = false;
    bool player_phase_begun_ = false;
    bool ai_stall_logged_ = false;  // the refused phase end has been logged; once per stall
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
