/*
 * Runs a battle on screen, from its start or from a saved record to its snapshot for saving. The
 * session holds the true state of the battle, while the view, map, camera and control parts show
 * it and take input. A command goes to the session first and its events are animated afterwards,
 * so what is shown can lag behind the state until `refresh` brings the parts level. Input reaches
 * the session through a command object built for a single frame. A battle that cannot be started
 * or resumed comes back as an error screen in its place.
 */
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

namespace kestrel::game::battle_screen {

namespace {

// The position in this table is the side number given to `sprite_key`, and the words are part of
// texture names, so neither order nor spelling can change alone.
constexpr std::array<std::string_view, 3> kSideWords{"player", "ally", "enemy"};

// Copies the bytes as they are; `PendingText::poll` checks that they are UTF-8 before calling
// this.
std::string utf8_text(store::Bytes bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The pictures of every `set_terrain` action, those inside `when` actions included.
void terrain_pictures(const std::vector<variant::EventAction>& actions, std::vector<std::string>& out) {
    for (const variant::EventAction& action : actions) {
        if (const auto* set = std::get_if<variant::EventAction::SetTerrain>(&action.value)) {
            // The image is optional, and a change of terrain without one adds nothing. Repeats are
            // kept, since `texture_keys` drops them.
            if (set->image) out.push_back(fmt::format("maps/{}", *set->image));
        } else if (const auto* when = std::get_if<variant::EventAction::When>(&action.value)) {
            // Recursion reaches actions nested in `when` blocks at any depth.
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
    // The read is opened while `files` is still whole; moving it into the object first would leave
    // this call an emptied value.
    t.read_ = assets::AnyLocationRead::open(store::candidate_data_paths(dirs, path), files);
    t.files_ = std::move(files);
    return t;
}

// An empty result means there is nothing to deliver: the read is still going, was never opened, or
// has already handed over its outcome. Otherwise it holds the text or an error message.
std::optional<std::expected<std::string, std::string>> PendingText::poll() {
    if (!read_ || !files_) return std::nullopt;
    std::optional<store::ReadResult> done = assets::poll_read_any_location(*read_, *files_);
    if (!done) return std::nullopt;
    // Dropped before the outcome is looked at, so a success or a failure is reported once and
    // later polls give nothing.
    read_.reset();
    if (!*done) return std::unexpected(std::move(done->error()));
    if (std::optional<std::string> bad = assets::utf8_error(**done)) return std::unexpected(std::move(*bad));
    return utf8_text(std::move(**done));
}

std::uint64_t system_seconds() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    // A clock before 1970 would give a negative count, so it becomes 0 instead of wrapping to a
    // huge number.
    return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

// Mixes the frame count in so that two battles started in the same second get different seeds. The
// multiplier is odd, so different frame counts give different products even when they wrap around
// 64 bits; frame 0 leaves the seconds as they are.
std::uint64_t battle_seed(std::uint64_t seconds, std::uint64_t frame_count) {
    return seconds ^ (frame_count * 0x9E3779B97F4A7C15ull);
}

// A side number past the table is held at its last word, so 2 and 5 both give a key ending in
// `_enemy`.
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
    // Cells form the outer loop, so their order decides which one is picked, not the order of the
    // units.
    for (const map::Pos cell : cells)
        for (const battle::Unit& u : state.units)
            if (u.active() && u.pos == cell) return cell;
    // No active unit stands on any of the cells, so the first one is used; only an empty list
    // gives no cell.
    return cells.front();
}

BattleScreen::BattleScreen(std::shared_ptr<const load::LoadedPack> pack_in, battle::Session session_in,
                           bool fresh_in, platform::Size canvas)
    : session_(std::move(session_in)),
      pack_(std::move(pack_in)),
      show_(state(), *pack_),
      hud_(pack_->manifest.presentation.battle_frame),
      pacing_(state(), fresh_in) {
    // The initialisers above already read the state and the pack, so `session_` and `pack_` must
    // stay declared ahead of the members built from them: members are initialised in declaration
    // order.
    const battle::BattleState& s = state();
    const pack::BattleFrame* frame = hud_.frame();
    // The pack's frame gives the map area as x, y, width and height. Without one, the top 16 units
    // are left free: a canvas of 320 by 240 gives a view at 0, 16 of 320 by 224.
    const platform::Rect view =
        frame ? platform::Rect{static_cast<float>(frame->map[0]), static_cast<float>(frame->map[1]),
                               static_cast<float>(frame->map[2]), static_cast<float>(frame->map[3])}
              : platform::Rect{0, 16, canvas.w, canvas.h - 16};
    camera_ = BattleCamera::create(view, s.map.width, s.map.height);
    map_ = MapView(s, camera_.cell_size());
    // The cursor starts on the player's active lord, else on the first active player unit, else on
    // the corner cell.
    const auto focus = [&]() -> map::Pos {
        for (const battle::Unit& u : s.units)
            if (u.side == battle::Side::Player && u.active() && u.lord) return u.pos;
        for (const battle::Unit& u : s.units)
            if (u.side == battle::Side::Player && u.active()) return u.pos;
        return {0, 0};
    }();
    control_.put_cursor(focus);
    camera_.centre_now(focus);
}

ScreenPtr BattleScreen::start_from_campaign(const Context& ctx, std::string_view battle_id,
                                            const Clock& clock) {
    // An empty clock counts as 0 seconds, which leaves the frame count alone to vary the seed.
    return start_seeded(ctx, battle_id, battle_seed(clock ? clock() : 0, ctx.frame_count));
}

ScreenPtr BattleScreen::start_seeded(const Context& ctx, std::string_view battle_id, std::uint64_t seed) {
    // Both the pack and a running campaign are needed, since setting up the battle dereferences
    // them.
    if (!ctx.pack || ctx.campaign == nullptr) return battle_error("진행 중인 캠페인이 없습니다.");
    auto set_up = battle::setup_battle(*ctx.pack, battle_id, *ctx.campaign, seed);
    if (!set_up)
        return battle_error(
            fmt::format("전투 `{}`를 시작할 수 없습니다: {}", battle_id, set_up.error().text()));
    return ScreenPtr(new BattleScreen(ctx.pack, battle::Session(std::move(*set_up)), true, ctx.canvas));
}

ScreenPtr BattleScreen::resume_saved(const Context& ctx, std::optional<battle::BattleState> battle,
                                     std::optional<save::SceneResume> scene, std::vector<std::string> pending,
                                     std::optional<battle::BattleReplay> replay) {
    // All the checks come before the session is built, because the battle is moved into it and
    // cannot be inspected afterwards.
    if (ctx.campaign == nullptr || !battle) return battle_error("이어서 할 전투 기록이 없습니다.");
    if (!ctx.pack || !ctx.pack->battles.contains(battle->battle_id))
        return battle_error(fmt::format("기록된 전투 `{}`가 데이터 팩에 없습니다.", battle->battle_id));
    // Sprites are looked up by a unit's class, so a record with a class the pack no longer has is
    // refused here instead of failing while drawing.
    for (const battle::Unit& u : battle->units)
        if (!ctx.pack->classes.contains(u.class_))
            return battle_error(
                fmt::format("기록된 부대 `{}`의 병종 `{}`이(가) 데이터 팩에 없습니다.", u.name, u.class_));
    battle::Session session =
        battle::Session::resume({std::move(*battle), std::move(pending), std::move(replay)});
    // Marked as not fresh, which lets `snapshot_battle` save it at once, unlike a new battle still
    // in its opening.
    std::unique_ptr<BattleScreen> screen(new BattleScreen(ctx.pack, std::move(session), false, ctx.canvas));
    screen->pacing_.set_resume_scene(std::move(scene));
    // With a replay kept, the view and the map are put back to the state before its events, while
    // the session keeps the recorded state. The animation then has something to play forward from.
    if (const auto& kept = screen->session_.replay()) {
        screen->show_.show_state(kept->before);
        screen->map_.show_before(kept->before);
        screen->pacing_.set_replay_pending(true);
    }
    return screen;
}

// Gives null when the pack has no battle under the state's id, so callers test the result before
// use.
const pack::BattleDef* BattleScreen::definition() const {
    const auto it = pack_->battles.find(state().battle_id);
    return it == pack_->battles.end() ? nullptr : &it->second;
}

std::vector<std::string> BattleScreen::texture_keys() const {
    std::vector<std::string> keys{"ui/flags", "ui/icons"};
    const auto add = [&keys](std::string key) {
        // Many units share a sprite, so a key already in the list is not added again.
        if (std::ranges::find(keys, key) == keys.end()) keys.push_back(std::move(key));
    };
    for (const battle::Unit& u : state().units)
        add(show_.class_sprite_key(u.class_, side_row(u.side)));
    if (const auto& picture = map_.picture()) add(*picture);
    if (const pack::BattleFrame* frame = hud_.frame()) add(frame->image);
    // Pictures that events may switch the terrain to are listed too, so they are requested before
    // such an event happens.
    if (const pack::BattleDef* def = definition()) {
        std::vector<std::string> pictures;
        for (const pack::EventDef& event : def->events)
            terrain_pictures(event.actions, pictures);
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
    // The first entry opens the parts and requests pictures and sounds. A return from a screen
    // pushed on top skips all that and only picks up where the battle stopped.
    if (!resumed) {
        map_.open(ctx, def);
        show_.open(ctx);
        const std::vector<std::string> keys = texture_keys();
        ctx.assets.preload(keys);
        for (const std::string_view cue : kBattleCues)
            static_cast<void>(ctx.assets.request_sound(fmt::format("sfx/{}", cue)));
        const std::string bgm = def != nullptr && def->bgm ? *def->bgm : "battle";
        const std::string bgm_enemy = def != nullptr && def->bgm_enemy ? *def->bgm_enemy : "enemy";
        // The tracks for both phases and both outcomes are requested now, ahead of the moment they
        // are played.
        for (const std::string& track : {bgm, bgm_enemy, std::string("victory"), std::string("defeat")})
            static_cast<void>(ctx.assets.request_sound(fmt::format("bgm/{}", track)));
        // Follows the phase shown, not the one in the state, which may already be further on than
        // the animation.
        play_phase_music(ctx, show_.visuals().phase);
        return;
    }
    // Only a return from a drama finishes a scene and lets the animation run again; a closed menu
    // must not do that.
    if (pacing_.pushed() == Pushed::Drama) {
        if (ctx.campaign != nullptr) session_.scene_done(*ctx.campaign);
        show_.anim().paused = false;
    }
    // Cleared after the test above, which still needs to know what had been pushed.
    pacing_.set_pushed(Pushed::Nothing);
    // Once the battle is decided, the music is left alone, so the phase track does not cut into
    // what is playing.
    if (!session_.decided()) play_phase_music(ctx, show_.visuals().phase);
    map_.art_chosen(ctx.art, state(), def, camera_.cell_size());
}

void BattleScreen::play_phase_music(const Context& ctx, battle::Side side) const {
    const pack::BattleDef* def = definition();
    // The ally phase shares the player's track. The fallback names match those requested in
    // `enter_battle`; a name changed here alone would not have been loaded ahead.
    if (side == battle::Side::Enemy)
        ctx.audio.play_music(def != nullptr && def->bgm_enemy ? *def->bgm_enemy : "enemy");
    else
        ctx.audio.play_music(def != nullptr && def->bgm ? *def->bgm : "battle");
}

std::optional<battle::Events> BattleScreen::execute(const Context& ctx, const battle::Command& command) {
    // The session is told whether the animation is idle along with the command. A rejection is
    // logged, sounds the error cue and returns nothing, with no events animated.
    auto events = session_.execute(*pack_, command, show_.anim().idle());
    if (!events) {
        ctx.log.error(kLogTarget, fmt::format("battle action {} rejected: {}", battle::debug_text(command),
                                              events.error().message()));
        ctx.cue("error");
        return std::nullopt;
    }
    // Has to come before the return, which moves the events out to the caller.
    animate(*events);
    return std::move(*events);
}

battle::Events BattleScreen::begin() {
    battle::Events events = session_.begin(*pack_, show_.anim().idle());
    // The events are both queued for the view and returned, so the caller can look at them as
    // well.
    show_.enqueue(events, state(), *pack_);
    return events;
}

bool BattleScreen::undo_move() {
    if (!session_.undo()) return false;
    // An undone move has no events to animate, so the shown units are set straight to the restored
    // state.
    show_.visuals().resync(state());
    return true;
}

void BattleScreen::refresh() {
    // The session settles first, because the map, the visuals and the control below all read the
    // state it leaves.
    session_.settle();
    map_.settle(state());
    show_.visuals().resync(state());
    // A move shown to its end opens the unit's command menu; a new player phase starts with nothing
    // selected and the cursor on the first unit that can act, else on the lord.
    control_.settle(state());
    const battle::BattleState& s = state();
    // `take_player_phase` is asked last on purpose: during another side's phase or after the
    // outcome it is not called at all.
    if (s.phase == battle::Side::Player && !s.outcome && pacing_.take_player_phase())
        control_.begin_player_phase(s, camera_);
}

namespace {

// The battle's operations the player's input may use, over one frame's context.
class ScreenCommands final : public BattleCommands {
  public:
    ScreenCommands(BattleScreen& screen, const BattleContext& ctx) : screen_(screen), ctx_(ctx) {}
    std::optional<battle::Events> execute(const battle::Command& command) override {
        return screen_.execute(ctx_, command);
    }
    bool undo_move() override { return screen_.undo_move(); }
    [[nodiscard]] bool move_undoable() const override { return screen_.session().can_undo(); }
    // Noted as a menu, so that `enter_battle` does not take the return for the end of a drama.
    void menu_screen_pushed() override { screen_.pacing().set_pushed(Pushed::Menu); }

  private:
    // Both members are references, so the object must not outlive the call that builds it.
    BattleScreen& screen_;
    const BattleContext& ctx_;
};

}  // namespace

ScreenRequest BattleScreen::player_input(ScreenContext& app, float dt) {
    const Context battle = battle_context(app);
    const InputContext input{battle,  app.input,  app.window().input(),
                             app.gfx, app.toasts, app.settings.auto_end_turn};
    // Keeps a reference to `battle`, so that context has to stay a local of this function until
    // the update returns.
    ScreenCommands commands(*this, battle);
    const ControlReach reach{state(), *pack_, camera_, hud_.frame(), commands, input};
    return control_.update(reach, dt);
}

void BattleScreen::sync_command_menu(gfx::Gfx& gfx) {
    const platform::Size canvas = gfx.canvas().size();
    // With a frame, the menu is kept inside the map's view, off the frame's picture; without one
    // it may use the whole canvas.
    const platform::Rect area =
        hud_.frame() != nullptr ? camera_.view() : platform::Rect{0, 0, canvas.w, canvas.h};
    control_.sync_command_menu(gfx, state(), *pack_, camera_, area);
}

// Lists the scenes still to be played, in order: the one that was paused when the record was made,
// then those the session has waiting.
std::vector<PendingDrama> BattleScreen::pending_dramas() const {
    std::vector<PendingDrama> out;
    if (const auto& scene = pacing_.resume_scene()) out.push_back({PendingDrama::Resume{*scene}});
    std::vector<std::string> ids = session_.snapshot().pending_scenes;
    if (const auto& replay = session_.replay()) {
        // The replay's scenes come again with its animation.
        const auto raised =
            static_cast<std::size_t>(std::ranges::count_if(replay->events, [](const battle::BattleEvent& e) {
                return std::holds_alternative<battle::BattleEvent::Drama>(e.value);
            }));
        // The replay's scenes are taken to be the last ones in the list: with 3 waiting and 2
        // raised by the replay, the first stays. The `min` keeps the subtraction from wrapping
        // below zero when the replay raised more than are waiting.
        ids.resize(ids.size() - std::min(raised, ids.size()));
    }
    for (std::string& id : ids)
        out.push_back({PendingDrama::NewScene{std::move(id)}});
    return out;
}

std::optional<ScreenSnapshot> BattleScreen::snapshot(const ScreenContext&) const {
    return snapshot_battle();
}

std::optional<ScreenSnapshot> BattleScreen::snapshot_battle() const {
    const BattleFlow& flow = pacing_.flow();
    // A new battle still in its intro or briefing has no snapshot. A resumed one does even there,
    // as it is not fresh.
    if (pacing_.fresh() && (std::holds_alternative<BattleFlow::Intro>(flow.value) ||
                            std::holds_alternative<BattleFlow::Briefing>(flow.value)))
        return std::nullopt;
    battle::SessionSnapshot s = session_.snapshot();
    return ScreenSnapshot{ScreenSnapshot::BattleInProgress{std::move(s.pending_scenes), std::move(s.battle),
                                                           pacing_.resume_scene(), std::move(s.replay)}};
}

// Tries the units' tags and officers first, so a name carried by the battle wins over the pack's.
// A reference known to neither is shown as it is.
std::string BattleScreen::display_name(std::string_view reference) const {
    for (const battle::Unit& u : state().units)
        if ((u.tag && *u.tag == reference) || (u.officer && *u.officer == reference)) return u.name;
    if (const auto it = pack_->officers.find(reference); it != pack_->officers.end()) return it->second.name;
    return std::string(reference);
}

void BattleScreen::update_map(const Context& ctx, platform::Renderer& renderer) {
    // A size comes back only when the terrain changes how large a cell is drawn. The camera is
    // then rebuilt over the same view and centred on the cursor, since its old position was
    // measured in the former cell size.
    if (const std::optional<float> size = map_.poll_terrain(ctx, state(), camera_.cell_size())) {
        const map::BattleMap& m = state().map;
        camera_ = BattleCamera::create(camera_.view(), m.width, m.height, *size);
        camera_.centre_now(control_.cursor());
    }
    map_.update(ctx, renderer, state(), *pack_, camera_.cell_size());
}

// The fields are filled by position, so this order must match the struct's. The campaign is a
// pointer into the app's own optional, null when there is none, and must not be kept beyond a
// change of campaign.
BattleContext battle_context(ScreenContext& app) {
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

ScreenPtr new_battle(ScreenContext& app, std::string battle_id) {
    return BattleScreen::start_from_campaign(battle_context(app), battle_id);
}

// Takes the record by value and moves its parts on, so the battle and its replay are not copied on
// the way.
ScreenPtr resumed_battle(ScreenContext& app, snapshot::BattleInProgress saved) {
    return BattleScreen::resume_saved(battle_context(app), std::move(saved.battle), std::move(saved.scene),
                                      std::move(saved.pending_scenes), std::move(saved.replay));
}

}  // namespace kestrel::game::battle_screen
