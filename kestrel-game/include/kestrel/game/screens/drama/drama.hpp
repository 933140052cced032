#pragma once

// The screen that plays one story scene: it steps the scene runner, shows what each step asks for, waits
// where the player has to read, answer or watch, keeps the recent lines for the backlog, and hands the
// scene's end back to whoever started it. It offers fast-forward, skipping, a quick menu, the backlog
// view, the settings and a quick save of the scene in the middle.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kestrel/game/gfx/pictures.hpp"
#include "kestrel/game/input.hpp"
#include "kestrel/game/screen.hpp"
#include "kestrel/game/screens/drama/duel.hpp"
#include "kestrel/game/screens/drama/stage.hpp"
#include "kestrel/game/store/settings.hpp"
#include "kestrel/game/ui/backlog.hpp"
#include "kestrel/game/ui/dialogs.hpp"
#include "kestrel/game/ui/textflow.hpp"
#include "kestrel/platform/log.hpp"
#include "kestrel/save/scene.hpp"

namespace kestrel::campaign {
struct CampaignState;
}
namespace kestrel::game {
class Audio;
namespace assets {
class AssetStore;
}
}  // namespace kestrel::game
namespace kestrel::game::ui {
class ToastQueue;
}

namespace kestrel::game::drama {

inline constexpr std::string_view kLogTarget = "kestrel_game::screens::drama";
inline constexpr std::size_t kBacklogLimit = 120;
// The most runner steps one frame takes.
inline constexpr std::uint32_t kStepsPerFrame = 10'000;
// Drama timings run this much faster under fast-forward.
inline constexpr float kFastFactor = 6;
// A cancel press held this long fast-forwards instead of opening the quick menu.
inline constexpr float kHoldSeconds = 0.3f;

inline constexpr std::string_view kNoPack = "데이터 팩이 로드되지 않았습니다";
inline constexpr std::string_view kNotReady = "장면이 준비되지 않았습니다";
inline constexpr std::string_view kNoCampaign = "진행 중인 캠페인이 없습니다";
inline constexpr std::string_view kEnding = "장면이 끝나 가는 중입니다";
inline constexpr std::string_view kDuelActWithoutDuel = "@duel_act without an open @duel";

// A dialogue or narration box and the portrait it lights.
struct ShownText {
    ui::TextFlow flow;
    Highlight highlight;
};

// A chapter title: fades in over 0.8 s, holds, fades out over 0.7 s.
struct TitleCard {
    std::vector<std::string> lines;
    float elapsed = 0;
    float hold = 3.2f;
};

namespace notice_kind {
struct Joined {
    std::string portrait;
};
struct Received {
    std::string icon;
};
}  // namespace notice_kind

// The banner of an officer who joined or of gold or an item received; it runs 2.6 s.
struct Notice {
    std::variant<notice_kind::Joined, notice_kind::Received> kind;
    std::string title;
    std::optional<std::string> detail;
    float elapsed = 0;
};

namespace play_state {
struct Idle {};
struct Text {
    ShownText shown;
};
struct Title {
    TitleCard card;
};
struct Choice {
    ui::MenuDialog dialog;
    std::vector<std::string> options;
};
struct Wait {
    float left = 0;  // seconds
};
struct FadeWait {};
struct Duel {};
struct Notice {
    drama::Notice notice;
};
struct Finished {};
}  // namespace play_state

// What the scene is waiting for.
struct PlayState {
    using Idle = play_state::Idle;
    using Text = play_state::Text;
    using Title = play_state::Title;
    using Choice = play_state::Choice;
    using Wait = play_state::Wait;
    using FadeWait = play_state::FadeWait;
    using Duel = play_state::Duel;
    using Notice = play_state::Notice;
    using Finished = play_state::Finished;
    std::variant<Idle, Text, Title, Choice, Wait, FadeWait, Duel, Notice, Finished> value;

    template <class T>
    [[nodiscard]] bool is() const {
        return std::holds_alternative<T>(value);
    }
};

namespace overlay {
struct None {};
struct QuickMenu {
    ui::MenuDialog dialog;
};
struct SkipConfirm {
    ui::ConfirmDialog dialog;
};
struct Backlog {
    ui::BacklogView view;
};
}  // namespace overlay

// The dialog open over the scene.
struct DramaOverlay {
    using None = overlay::None;
    using QuickMenu = overlay::QuickMenu;
    using SkipConfirm = overlay::SkipConfirm;
    using Backlog = overlay::Backlog;
    std::variant<None, QuickMenu, SkipConfirm, Backlog> value;
};

// The most recent lines, oldest first. Blank lines are not kept and an empty speaker counts as none.
class Backlog {
  public:
    void push(std::optional<std::string> speaker, std::string text);
    [[nodiscard]] const std::deque<ui::BacklogEntry>& entries() const { return entries_; }
    [[nodiscard]] std::vector<ui::BacklogEntry> list() const { return {entries_.begin(), entries_.end()}; }

  private:
    std::deque<ui::BacklogEntry> entries_;
};

// The buttons at the top right: backlog, fast-forward, skip, settings.
enum class SceneButton : std::uint8_t { Backlog = 0, FastForward = 1, Skip = 2, Settings = 3 };

[[nodiscard]] std::string_view scene_button_label(SceneButton button);
// The four buttons left to right, "설정" ending 4 units from the right edge of a screen `screen_w` wide.
[[nodiscard]] std::array<ui::HitRegion, 4> scene_menu_layout(gfx::Gfx& gfx, float screen_w, float y);

// What the drama screen reaches of the application in one frame.
struct DramaContext {
    const load::LoadedPack* pack = nullptr;
    campaign::CampaignState* campaign = nullptr;
    gfx::Gfx& gfx;
    Audio& audio;
    assets::AssetStore& assets;
    ui::ToastQueue& toasts;
    Input& input;
    const platform::KeySet& keys;
    platform::Log& log;
    store::TextSpeed text_speed = store::TextSpeed::Normal;
    float dt = 0;
    double time = 0;

    void cue(std::string_view name) const;
    [[nodiscard]] Size screen() const;
};

// What the drawing reads besides the screen's own state.
struct DramaDrawContext {
    gfx::PictureContext& pictures;
    double time = 0;
    Point pointer;
    bool pointer_in_view = false;
};

}  // namespace kestrel::game::drama

namespace kestrel::game {

class DramaScreen final : public Screen {
  public:
    using Context = drama::DramaContext;

    // The screen of a scene by id; without a pack or with a scene the pack lacks, the first update ends
    // it through `fail_scene`. The scene's pictures and sounds are requested at once.
    [[nodiscard]] static std::unique_ptr<DramaScreen> create(const Context& ctx, std::string scene_id,
                                                             save::SceneKind kind, drama::Terrain terrain);
    // A scene a save paused, with its stage rebuilt at once and what was playing resumed.
    [[nodiscard]] static std::unique_ptr<DramaScreen> start_scene(const Context& ctx,
                                                                  save::SceneResume resume);

    std::string_view name() const override { return "drama"; }
    void enter(ScreenContext& app, bool resumed) override;
    ScreenRequest update(ScreenContext& app) override;
    void draw(ScreenContext& app) override;
    bool is_overlay() const override { return std::holds_alternative<save::SceneKind::Overlay>(kind.value); }
    bool in_game_frame() const override { return false; }
    // Below the scene menu's buttons.
    float toast_top() const override { return scene_menu_y() + 18; }
    std::optional<ScreenSnapshot> snapshot(const ScreenContext& app) const override;

    // ---- the frame, with the application's parts handed in
    [[nodiscard]] ScreenRequest update_scene(Context& ctx);
    [[nodiscard]] std::optional<ScreenRequest> tick_state(Context& ctx, bool fast);
    [[nodiscard]] ScreenRequest advance_scene(Context& ctx);
    // Applies one runner step to the screen.
    [[nodiscard]] std::optional<ScreenRequest> exec_scene_command(Context& ctx, kestrel::drama::Step step);
    // The scene cannot go on: logged, cue "error", a toast, and the scene ends as if it had finished.
    [[nodiscard]] ScreenRequest fail_scene(Context& ctx, std::string_view message);
    [[nodiscard]] ScreenRequest end_request() const;
    // Puts a text box on screen, or straight into `kept_text` while skipping.
    void show_message(const Context& ctx, drama::ShownText shown);
    void open_quick_menu(gfx::Gfx& gfx);
    void open_backlog(gfx::Gfx& gfx);
    void open_skip_confirm(gfx::Gfx& gfx);
    [[nodiscard]] bool fast_forward_active(const platform::KeySet& keys) const;
    [[nodiscard]] drama::Highlight current_highlight() const;
    void draw_scene(drama::DramaDrawContext& cx) const;
    // The scene as a save keeps it; `bgm` is the track the audio is asked to play.
    [[nodiscard]] ScreenSnapshot snapshot_scene(const load::LoadedPack* pack,
                                                const std::optional<std::string>& bgm) const;

    drama::DramaOverlay overlay;
    drama::PlayState state;
    std::string scene_id;
    drama::Stage stage;
    drama::Backlog backlog;
    drama::StageRecord record;
    std::optional<kestrel::drama::DramaRunner> runner;
    std::optional<std::string> start_error;
    std::optional<drama::DuelView> duel;
    std::optional<drama::ShownText> kept_text;
    save::SceneKind kind;
    float hold_time = 0;
    bool holding = false;
    drama::Terrain terrain;
    bool fast_forward = false;
    bool skipping = false;
    bool blocked_once = false;
    bool fast_now = false;

  private:
    DramaScreen() = default;
    [[nodiscard]] std::optional<ScreenRequest> handle_overlay(Context& ctx, drama::DramaOverlay open);
    [[nodiscard]] std::optional<ScreenRequest> handle_input(Context& ctx);
    void prefetch(const Context& ctx) const;
    void replay(const Context& ctx, const save::SceneResume& resume);
    void start_choice(const Context& ctx, std::vector<std::string> options);
    void show_banner(const Context& ctx, drama::Notice notice);
    [[nodiscard]] float scene_menu_y() const { return is_overlay() ? 20.0f : 4.0f; }
};

// The application's parts for the drama screen.
[[nodiscard]] drama::DramaContext drama_context(ScreenContext& app);

// The screens of the flow's hooks: a scene by id, and a scene a loaded save paused.
[[nodiscard]] ScreenPtr drama_screen(ScreenContext& app, std::string scene_id, save::SceneKind kind,
                                     drama::Terrain terrain);
[[nodiscard]] ScreenPtr resumed_scene_screen(ScreenContext& app, save::SceneResume resume);

}  // namespace kestrel::game
