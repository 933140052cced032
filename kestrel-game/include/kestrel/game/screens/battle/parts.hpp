#pragma once

// The battle screen's parts, each owning its state: the map canvas and its sources, the battle as it is
// shown (visuals, animation and their art), and the battle's course and pacing. The screen holds one of
// each and hands them only what they need.

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kestrel/battle/session.hpp"
#include "kestrel/game/assets/reads.hpp"
#include "kestrel/game/screens/battle/anim.hpp"
#include "kestrel/game/screens/battle/tileset.hpp"
#include "kestrel/game/screens/battle/visuals.hpp"
#include "kestrel/game/store/settings.hpp"
#include "kestrel/pack/art.hpp"
#include "kestrel/platform/geometry.hpp"
#include "kestrel/save/scene.hpp"

namespace kestrel::load {
struct LoadedPack;
}
namespace kestrel::pack {
struct BattleDef;
}
namespace kestrel::platform {
class Renderer;
}
namespace kestrel::game {
namespace store {
struct DataDirs;
}
}  // namespace kestrel::game

namespace kestrel::game::battle_screen {

struct BattleContext;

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
    void art_chosen(store::ArtStyle art, const battle::BattleState& state, const pack::BattleDef* def,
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

}  // namespace kestrel::game::battle_screen
