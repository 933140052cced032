#include "kestrel/game/screens/battle/battle.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include <fmt/core.h>

#include "kestrel/battle/command.hpp"
#include "kestrel/battle/setup.hpp"
#include "kestrel/campaign/state.hpp"
#include "kestrel/game/assets/store.hpp"
#include "kestrel/game/audio.hpp"
#include "kestrel/game/context.hpp"
#include "kestrel/game/gfx/text.hpp"
#include "kestrel/game/input.hpp"
#include "kestrel/game/screens/battle/drawers.hpp"
#include "kestrel/game/screens/error.hpp"
#include "kestrel/game/store/data_dirs.hpp"
#include "kestrel/game/ui/toast.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/platform/log.hpp"

namespace kestrel::game {

namespace anim {

namespace {

constexpr std::array<std::string_view, 3> kSideWords{"player", "ally", "enemy"};

std::string utf8_text(store::Bytes bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The pictures of every `set_terrain` action, those inside `when` actions included.
void terrain_pictures(const std::vector<variant::EventAction>& actions, std::vector<std::string>& out) {
    for (const variant::EventAction& action : actions) {
        if (const auto* set = std::get_if<variant::EventAction::SetTerrain>(&action.value)) {
            if (set->image) out.push_back(fmt::format("maps/{}", *set->image));
        } else if (const auto* when = std::get_if<variant::EventAction::When>(&action.value)) {
            terrain_pictures(when->actions, out);
        }
    }
}

ScreenPtr battle_error(std::string message) {
    return ErrorScreen::create(std::string(kErrorTitle), {std::move(message)});
}

}  // namespace

PendingText PendingText::open(const store::DataDirs& dirs, store::DataFiles files, std::string_view path) {
    PendingText t;
    t.read_ = assets::AnyLocationRead::open(store::candidate_data_paths(dirs, path), files);
    t.files_ = std::move(files);
    return t;
}

std::optional<std::expected<std::string, std::string>> PendingText::poll() {
    if (!read_ || !files_) return std::nullopt;
    std::optional<store::ReadResult> done = assets::poll_read_any_location(*read_, *files_);
    if (!done) return std::nullopt;
    read_.reset();
    if (!*done) return std::unexpected(std::move(done->error()));
    if (std::optional<std::string> bad = assets::utf8_error(**done)) return std::unexpected(std::move(*bad));
    return utf8_text(std::move(**done));
}

std::uint64_t system_seconds() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

std::uint64_t battle_seed(std::uint64_t seconds, std::uint64_t frame_count) {
    return seconds ^ (frame_count * 0x9E3779B97F4A7C15ull);
}

std::string sprite_key(std::string_view sprite, std::size_t side) {
    return fmt::format("units/{}_{}", sprite, kSideWords[std::min(side, kSideWords.size() - 1)]);
}

void BattleContext::cue(std::string_view name) const {
    audio.play_cue(assets, name);
}

std::vector<map::Pos> candidate_cells(const battle::BattleState& state,
                                      std::span<const std::uint64_t> targets) {
    std::vector<map::Pos> out;
    for (const std::uint64_t id : targets)
        if (id < state.units.size()) out.push_back(state.units[id].pos);
    return out;
}

std::optional<map::Pos> strategy_candidate(const battle::BattleState& state,
                                           std::span<const map::Pos> cells) {
    if (cells.empty()) return std::nullopt;
    for (const map::Pos cell : cells)
        for (const battle::Unit& u : state.units)
            if (u.active() && u.pos == cell) return cell;
    return cells.front();
}

}  // namespace anim

BattleScreen::BattleScreen(std::shared_ptr<const load::LoadedPack> pack_in, battle::Session session_in,
                           bool fresh_in, platform::Size canvas)
    : session(std::move(session_in)),
      pack(std::move(pack_in)),
      visuals(anim::BattleVisuals::create(state())),
      fresh(fresh_in) {
    const battle::BattleState& s = state();
    hud = anim::BattleHud(pack->manifest.presentation.battle_frame);
    const pack::BattleFrame* frame = hud.frame();
    const platform::Rect view =
        frame ? platform::Rect{static_cast<float>(frame->map[0]), static_cast<float>(frame->map[1]),
                               static_cast<float>(frame->map[2]), static_cast<float>(frame->map[3])}
              : platform::Rect{0, 16, canvas.w, canvas.h - 16};
    for (const auto& [id, def] : pack->classes) {
        class_sprites[id] = def.sprite;
        auto& keys = sprite_keys[def.sprite];
        for (std::size_t i = 0; i < keys.size(); ++i)
            keys[i] = anim::sprite_key(def.sprite, i);
    }
    camera = anim::BattleCamera::create(view, s.map.width, s.map.height);
    map_canvas = anim::MapCanvas::reset(s.map.width, s.map.height, camera.cell_size());
    const auto focus = [&]() -> map::Pos {
        for (const battle::Unit& u : s.units)
            if (u.side == battle::Side::Player && u.active() && u.lord) return u.pos;
        for (const battle::Unit& u : s.units)
            if (u.side == battle::Side::Player && u.active()) return u.pos;
        return {0, 0};
    }();
    control_.put_cursor(focus);
    camera.centre_now(focus);
    for (const battle::Unit& u : s.units)
        start_levels.push_back(u.level);
    map_images = s.map_images;
}

ScreenPtr BattleScreen::start_from_campaign(const Context& ctx, std::string_view battle_id,
                                            const anim::Clock& clock) {
    return start_seeded(ctx, battle_id, anim::battle_seed(clock ? clock() : 0, ctx.frame_count));
}

ScreenPtr BattleScreen::start_seeded(const Context& ctx, std::string_view battle_id, std::uint64_t seed) {
    if (!ctx.pack || ctx.campaign == nullptr) return anim::battle_error("진행 중인 캠페인이 없습니다.");
    auto set_up = battle::setup_battle(*ctx.pack, battle_id, *ctx.campaign, seed);
    if (!set_up)
        return anim::battle_error(
            fmt::format("전투 `{}`를 시작할 수 없습니다: {}", battle_id, set_up.error().text()));
    return ScreenPtr(new BattleScreen(ctx.pack, battle::Session(std::move(*set_up)), true, ctx.canvas));
}

ScreenPtr BattleScreen::resume_saved(const Context& ctx, std::optional<battle::BattleState> battle,
                                     std::optional<save::SceneResume> scene, std::vector<std::string> pending,
                                     std::optional<battle::BattleReplay> replay) {
    if (ctx.campaign == nullptr || !battle) return anim::battle_error("이어서 할 전투 기록이 없습니다.");
    if (!ctx.pack || !ctx.pack->battles.contains(battle->battle_id))
        return anim::battle_error(fmt::format("기록된 전투 `{}`가 데이터 팩에 없습니다.", battle->battle_id));
    for (const battle::Unit& u : battle->units)
        if (!ctx.pack->classes.contains(u.class_))
            return anim::battle_error(
                fmt::format("기록된 부대 `{}`의 병종 `{}`이(가) 데이터 팩에 없습니다.", u.name, u.class_));
    battle::Session session =
        battle::Session::resume({std::move(*battle), std::move(pending), std::move(replay)});
    std::unique_ptr<BattleScreen> screen(new BattleScreen(ctx.pack, std::move(session), false, ctx.canvas));
    screen->resume_scene = std::move(scene);
    if (const auto& kept = screen->session.replay()) {
        screen->visuals = anim::BattleVisuals::create(kept->before);
        screen->map_images = kept->before.map_images;
        screen->map_before = kept->before.map;
        screen->replay_pending = true;
    }
    return screen;
}

const pack::BattleDef* BattleScreen::definition() const {
    const auto it = pack->battles.find(state().battle_id);
    return it == pack->battles.end() ? nullptr : &it->second;
}

std::vector<std::string> BattleScreen::texture_keys() const {
    std::vector<std::string> keys{"ui/flags", "ui/icons"};
    const auto add = [&keys](std::string key) {
        if (std::ranges::find(keys, key) == keys.end()) keys.push_back(std::move(key));
    };
    for (const battle::Unit& u : state().units) {
        const auto sprite = class_sprites.find(u.class_);
        const std::string& id = sprite == class_sprites.end() ? u.class_ : sprite->second;
        const std::size_t side = hud::side_row(u.side);
        if (const auto keyed = sprite_keys.find(id); keyed != sprite_keys.end())
            add(keyed->second[side]);
        else
            add(anim::sprite_key(id, side));
    }
    if (map_picture) add(*map_picture);
    if (const pack::BattleFrame* frame = hud.frame()) add(frame->image);
    if (const pack::BattleDef* def = definition()) {
        std::vector<std::string> pictures;
        for (const pack::EventDef& event : def->events)
            anim::terrain_pictures(event.actions, pictures);
        for (std::string& key : pictures)
            add(std::move(key));
    }
    return keys;
}

void BattleScreen::enter(ScreenContext& app, bool resumed) {
    enter_battle(battle_context(app), resumed);
}

void BattleScreen::enter_battle(const Context& ctx, bool resumed) {
    const pack::BattleDef* def = definition();
    if (!resumed) {
        terrain_file = anim::PendingText::open(ctx.dirs, ctx.files, anim::kTerrainArtFile);
        units_file = anim::PendingText::open(ctx.dirs, ctx.files, anim::kUnitsArtFile);
        fx_file = anim::PendingText::open(ctx.dirs, ctx.files, anim::kFxArtFile);
        if (def != nullptr && def->map.image) map_picture = fmt::format("maps/{}", *def->map.image);
        const std::vector<std::string> keys = texture_keys();
        ctx.assets.preload(keys);
        for (const std::string_view cue : anim::kBattleCues)
            static_cast<void>(ctx.assets.request_sound(fmt::format("sfx/{}", cue)));
        const std::string bgm = def != nullptr && def->bgm ? *def->bgm : "battle";
        const std::string bgm_enemy = def != nullptr && def->bgm_enemy ? *def->bgm_enemy : "enemy";
        for (const std::string& track : {bgm, bgm_enemy, std::string("victory"), std::string("defeat")})
            static_cast<void>(ctx.assets.request_sound(fmt::format("bgm/{}", track)));
        play_phase_music(ctx, visuals.phase);
        return;
    }
    if (pushed == 0) {
        if (ctx.campaign != nullptr) session.scene_done(*ctx.campaign);
        anim.paused = false;
    }
    pushed = 2;
    if (!session.decided()) play_phase_music(ctx, visuals.phase);
    if (map_art != 2 && map_art != static_cast<std::uint8_t>(ctx.art)) {
        map_art = 2;
        map_canvas = anim::MapCanvas::reset(state().map.width, state().map.height, camera.cell_size());
        map_picture.reset();
        if (def != nullptr && def->map.image) map_picture = fmt::format("maps/{}", *def->map.image);
    }
}

void BattleScreen::play_phase_music(const Context& ctx, battle::Side side) const {
    const pack::BattleDef* def = definition();
    if (side == battle::Side::Enemy)
        ctx.audio.play_music(def != nullptr && def->bgm_enemy ? *def->bgm_enemy : "enemy");
    else
        ctx.audio.play_music(def != nullptr && def->bgm ? *def->bgm : "battle");
}

std::optional<battle::Events> BattleScreen::execute(const Context& ctx, const battle::Command& command) {
    auto events = session.execute(*pack, command, anim.idle());
    if (!events) {
        ctx.log.error(anim::kLogTarget, fmt::format("battle action {} rejected: {}",
                                                    battle::debug_text(command), events.error().message()));
        ctx.cue("error");
        return std::nullopt;
    }
    animate(*events);
    return std::move(*events);
}

battle::Events BattleScreen::begin() {
    battle::Events events = session.begin(*pack, anim.idle());
    anim.enqueue(anim::BattleAnim::from_events(events, state(), *pack, fx_defs));
    return events;
}

bool BattleScreen::undo_move() {
    if (!session.undo()) return false;
    visuals.resync(state());
    return true;
}

void BattleScreen::refresh() {
    session.settle();
    if (map_before) {
        map_before.reset();
        map_dirty = true;
        map_images = state().map_images;
    }
    visuals.resync(state());
    // A move shown to its end opens the unit's command menu; a new player phase starts with nothing
    // selected and the cursor on the first unit that can act, else on the lord.
    control_.settle(state());
    const battle::BattleState& s = state();
    if (s.phase == battle::Side::Player && player_phase_begun && !s.outcome) {
        player_phase_begun = false;
        control_.begin_player_phase(s, camera);
    }
}

namespace {

// The battle's operations the player's input may use, over one frame's context.
class ScreenCommands final : public anim::BattleCommands {
  public:
    ScreenCommands(BattleScreen& screen, const anim::BattleContext& ctx) : screen_(screen), ctx_(ctx) {}
    std::optional<battle::Events> execute(const battle::Command& command) override {
        return screen_.execute(ctx_, command);
    }
    bool undo_move() override { return screen_.undo_move(); }
    [[nodiscard]] bool move_undoable() const override { return screen_.session.can_undo(); }
    void menu_screen_pushed() override { screen_.pushed = 1; }

  private:
    BattleScreen& screen_;
    const anim::BattleContext& ctx_;
};

}  // namespace

ScreenRequest BattleScreen::player_input(ScreenContext& app, float dt) {
    const Context battle = battle_context(app);
    const anim::InputContext input{battle,  app.input,  app.window().input(),
                                   app.gfx, app.toasts, app.settings.auto_end_turn};
    ScreenCommands commands(*this, battle);
    const anim::ControlReach reach{state(), *pack, camera, hud.frame(), commands, input};
    return control_.update(reach, dt);
}

void BattleScreen::sync_command_menu(gfx::Gfx& gfx) {
    const platform::Size canvas = gfx.canvas().size();
    const platform::Rect area =
        hud.frame() != nullptr ? camera.view() : platform::Rect{0, 0, canvas.w, canvas.h};
    control_.sync_command_menu(gfx, state(), *pack, camera, area);
}

std::vector<anim::PendingDrama> BattleScreen::pending_dramas() const {
    std::vector<anim::PendingDrama> out;
    if (resume_scene) out.push_back({anim::PendingDrama::Resume{*resume_scene}});
    std::vector<std::string> ids = session.snapshot().pending_scenes;
    if (const auto& replay = session.replay()) {
        // The replay's scenes come again with its animation.
        const auto raised =
            static_cast<std::size_t>(std::ranges::count_if(replay->events, [](const battle::BattleEvent& e) {
                return std::holds_alternative<battle::BattleEvent::Drama>(e.value);
            }));
        ids.resize(ids.size() - std::min(raised, ids.size()));
    }
    for (std::string& id : ids)
        out.push_back({anim::PendingDrama::NewScene{std::move(id)}});
    return out;
}

std::optional<ScreenSnapshot> BattleScreen::snapshot(const ScreenContext&) const {
    return snapshot_battle();
}

std::optional<ScreenSnapshot> BattleScreen::snapshot_battle() const {
    if (fresh && (std::holds_alternative<anim::BattleFlow::Intro>(flow.value) ||
                  std::holds_alternative<anim::BattleFlow::Briefing>(flow.value)))
        return std::nullopt;
    battle::SessionSnapshot s = session.snapshot();
    return ScreenSnapshot{ScreenSnapshot::BattleInProgress{std::move(s.pending_scenes), std::move(s.battle),
                                                           resume_scene, std::move(s.replay)}};
}

std::string BattleScreen::display_name(std::string_view reference) const {
    for (const battle::Unit& u : state().units)
        if ((u.tag && *u.tag == reference) || (u.officer && *u.officer == reference)) return u.name;
    if (const auto it = pack->officers.find(reference); it != pack->officers.end()) return it->second.name;
    return std::string(reference);
}

void BattleScreen::update_map(const Context& ctx, platform::Renderer& renderer) {
    if (auto read = terrain_file.poll()) {
        terrain_read = true;
        auto tiles = *read ? anim::load_battle_tileset(**read)
                           : std::expected<anim::TilesetRead, std::string>(std::unexpected(read->error()));
        if (!tiles) {
            ctx.log.warning(anim::kLogTarget, pack::tile_set_unavailable(tiles.error()));
        } else {
            for (const std::string& warning : tiles->warnings)
                ctx.log.warning(anim::kLogTarget, fmt::format("{}: {}", anim::kTerrainArtFile, warning));
            static_cast<void>(ctx.assets.texture(tiles->tileset.texture_key));
            const float size = tiles->tileset.tile_size;
            if (size != camera.cell_size()) {
                const map::BattleMap& m = state().map;
                map_canvas = anim::MapCanvas::reset(m.width, m.height, size);
                camera = anim::BattleCamera::create(camera.view(), m.width, m.height, size);
                camera.centre_now(control_.cursor());
            }
            tileset = std::move(tiles->tileset);
        }
    }
    const bool dirty = map_dirty;
    if (map_dirty && map_canvas.built()) {
        map_dirty = false;
        map_canvas = anim::MapCanvas::reset(state().map.width, state().map.height, camera.cell_size());
    }
    if ((map_canvas.built() && !dirty) || !terrain_read) return;
    const map::BattleMap& m = map_before ? *map_before : state().map;
    if (map_picture) {
        const assets::TextureAnswer picture = ctx.assets.texture(*map_picture);
        if (picture.state == assets::AssetState::Loading) return;
        if (picture.state == assets::AssetState::Ready && picture.texture &&
            static_cast<float>(picture.texture->width()) == map_canvas.size.w &&
            static_cast<float>(picture.texture->height()) == map_canvas.size.h) {
            map_canvas.use_picture(picture.texture);
            map_art = static_cast<std::uint8_t>(ctx.art);
            return;
        }
        if (picture.state == assets::AssetState::Ready && picture.texture)
            ctx.log.warning(
                anim::kLogTarget,
                fmt::format("gfx/{}.png is {}x{} pixels, the map needs {}x{}; drawing the tileset",
                            *map_picture, picture.texture->width(), picture.texture->height(),
                            map_canvas.size.w, map_canvas.size.h));
        else
            ctx.log.warning(anim::kLogTarget,
                            fmt::format("gfx/{}.png unavailable; drawing the tileset", *map_picture));
        map_picture.reset();
    }
    if (tileset) {
        const assets::TextureAnswer atlas = ctx.assets.texture(tileset->texture_key);
        if (atlas.state == assets::AssetState::Loading) return;
        if (atlas.state == assets::AssetState::Ready && atlas.texture) {
            map_canvas.build(renderer, ctx.log, m, anim::MapArt{*pack, &*tileset, atlas.texture.get()});
            return;
        }
    }
    map_canvas.build(renderer, ctx.log, m, anim::MapArt{*pack});
}

anim::BattleContext battle_context(ScreenContext& app) {
    return {app.game,
            app.campaign ? &*app.campaign : nullptr,
            app.audio,
            app.assets,
            app.log(),
            app.data_dirs,
            assets::data_files(app.platform().files, app.memfs),
            app.gfx.canvas().size(),
            app.frame_count,
            app.settings.art,
            app.dt,
            app.time};
}

ScreenPtr battle_screen(ScreenContext& app, std::string battle_id) {
    return BattleScreen::start_from_campaign(battle_context(app), battle_id);
}

ScreenPtr resumed_battle_screen(ScreenContext& app, snapshot::BattleInProgress saved) {
    return BattleScreen::resume_saved(battle_context(app), std::move(saved.battle), std::move(saved.scene),
                                      std::move(saved.pending_scenes), std::move(saved.replay));
}

}  // namespace kestrel::game
