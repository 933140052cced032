/*
 * Two screens for when play cannot simply go on: ErrorScreen shows a title, wrapped messages in a
 * scrolling box and a menu of ways out, and GameOverScreen shows the defeat text with a menu to
 * load or return to the title. The ErrorScreen factories differ in the choices they offer; the
 * menu rows follow that list, so a confirmed row index finds its choice, which
 * error_choice_request() turns into a screen request. For both screens enter() has to run before
 * update() and draw(), because it places the menu and, for errors, wraps the text.
 */
#include "kestrel/game/screens/error.hpp"

#include <algorithm>
#include <cmath>

#include "kestrel/game/assets/store.hpp"
#include "kestrel/game/audio.hpp"
#include "kestrel/game/context.hpp"
#include "kestrel/game/flow_event.hpp"
#include "kestrel/game/gfx/draw.hpp"
#include "kestrel/game/gfx/text.hpp"
#include "kestrel/game/input.hpp"
#include "kestrel/game/save_slots.hpp"
#include "kestrel/game/screens/saveload.hpp"
#include "kestrel/game/store/settings.hpp"
#include "kestrel/game/store/storage.hpp"
#include "kestrel/game/ui/cues.hpp"
#include "kestrel/game/ui/panel.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/platform/window.hpp"

namespace kestrel::game {
namespace {

using gfx::FontKind;
using gfx::rgb;
using platform::Key;

constexpr gfx::Color kHeadline = rgb(255, 138, 122);
constexpr gfx::Color kText = rgb(244, 241, 228);
constexpr gfx::Color kGold = rgb(245, 208, 106);
constexpr gfx::Color kShadow{0, 0, 0, 0.7f};
constexpr float kRow = 16;
constexpr float kLine = 12;  // small text
constexpr std::int64_t kWheelLines = 2;

ScreenRequest loading_screen(ScreenContext& app, bool gallery) {
    return replace_request(call_hook(app.hooks().loading, "loading", app, gallery));
}

}  // namespace

// Quit leaves the switch by break and shares the final return, so a value outside the enum reads
// as quit, just as error_choice_request() treats it.
std::string_view error_choice_label(ErrorChoice choice) {
    switch (choice) {
        case ErrorChoice::Retry:
        case ErrorChoice::RetryGallery:
        case ErrorChoice::Reload:
            return "다시 시도";
        case ErrorChoice::Title:
            return "타이틀로";
        case ErrorChoice::OtherFolder:
            return "다른 폴더 고르기";
        case ErrorChoice::BasePack:
            return "기본 팩으로 계속";
        case ErrorChoice::Quit:
            break;
    }
    return "종료";
}

ScreenRequest error_choice_request(ScreenContext& app, ErrorChoice choice) {
    switch (choice) {
        case ErrorChoice::Retry:
            return loading_screen(app, false);
        case ErrorChoice::RetryGallery:
            return loading_screen(app, true);
        case ErrorChoice::Title:
            return flow_request({FlowEvent::ToTitle{}});
        case ErrorChoice::Reload:
            return flow_request({FlowEvent::Reload{}});
        case ErrorChoice::OtherFolder:
            return push_request(call_hook(app.hooks().original_folder, "original-folder", app, true));
        case ErrorChoice::BasePack:
            // The mode is switched off and saved before the event is returned, so the change is
            // already stored when the reload is handled.
            app.settings.original_mode = false;
            app.save_settings();
            return flow_request({FlowEvent::Reload{}});
        case ErrorChoice::Quit:
            break;
    }
    return {ScreenRequest::Quit{}};
}

// ---- error screen ----

ErrorScreen::ErrorScreen(std::string title, std::vector<std::string> messages,
                         std::vector<ErrorChoice> choices)
    : title_(std::move(title)), messages_(std::move(messages)), choices_(std::move(choices)) {
    std::vector<ui::MenuItem> rows;
    rows.reserve(choices_.size());
    for (ErrorChoice choice : choices_)
        rows.push_back(ui::MenuItem::plain(std::string(error_choice_label(choice))));
    // The menu is given room for at least one row, even if the list of choices is empty.
    menu_ = ui::Menu::create(std::move(rows), std::max<std::uint64_t>(choices_.size(), 1));
    menu_.cursor = 0;
    menu_.scroll = 0;
    menu_.cancellable = false;
}

std::unique_ptr<ErrorScreen> ErrorScreen::build_state(std::string title, std::vector<std::string> messages,
                                                      std::vector<ErrorChoice> choices) {
    return std::unique_ptr<ErrorScreen>(
        new ErrorScreen(std::move(title), std::move(messages), std::move(choices)));
}

std::unique_ptr<ErrorScreen> ErrorScreen::create(std::string title, std::vector<std::string> messages) {
    return build_state(std::move(title), std::move(messages), {ErrorChoice::Title, ErrorChoice::Quit});
}

// The optional has three meanings: false offers a retry of the normal loading, true a retry of the
// gallery loading, and an empty one leaves quitting as the only choice.
std::unique_ptr<ErrorScreen> ErrorScreen::for_loading(std::string title, std::vector<std::string> messages,
                                                      std::optional<bool> gallery) {
    std::vector<ErrorChoice> choices;
    if (gallery) choices.push_back(*gallery ? ErrorChoice::RetryGallery : ErrorChoice::Retry);
    choices.push_back(ErrorChoice::Quit);
    return build_state(std::move(title), std::move(messages), std::move(choices));
}

std::unique_ptr<ErrorScreen> ErrorScreen::for_original_mode(std::string title,
                                                            std::vector<std::string> messages) {
    return build_state(
        std::move(title), std::move(messages),
        {ErrorChoice::Reload, ErrorChoice::OtherFolder, ErrorChoice::BasePack, ErrorChoice::Quit});
}

// Counts whole lines only: a box 100 units high shows floor(100 / 12) = 8.
std::uint64_t ErrorScreen::shown_lines() const {
    // A view too small for the menu leaves the box no height at all.
    return static_cast<std::uint64_t>(std::max(std::floor(box_.h / kLine), 0.0f));
}

std::uint64_t ErrorScreen::max_scroll() const {
    const std::uint64_t shown = shown_lines();
    // The comparison comes first because the sizes are unsigned, and text shorter than the box
    // would wrap to a huge number.
    return lines_.size() > shown ? lines_.size() - shown : 0;
}

void ErrorScreen::scroll_by(std::int64_t lines) {
    const auto largest = static_cast<std::int64_t>(max_scroll());
    // Worked out in signed numbers so that scrolling up past the start can be caught: position 1
    // moved by -2 gives -1, which becomes 0.
    const std::int64_t next = static_cast<std::int64_t>(scroll_) + lines;
    scroll_ = static_cast<std::uint64_t>(std::min(std::max(next, std::int64_t{0}), largest));
}

void ErrorScreen::enter(ScreenContext& app, bool resumed) {
    if (!resumed) {
        // Only on the first entry; coming back from a screen opened on top must not play the error
        // sound again.
        app.audio.stop_music();
        app.audio.play_cue(app.assets, "error");
    }
    const platform::Size view = app.gfx.canvas().screen_size();
    const float menu_height = static_cast<float>(menu_.shown_rows()) * kRow + 12;
    // Space kept free below the box. Four menu rows need 4 * 16 + 12 = 76, so 96 is reserved, and
    // a view 270 high leaves a box of 122, or ten lines. The floor of 70 applies to very short
    // menus.
    const float reserve = std::max(menu_height + 20, 70.0f);
    box_ = {24, 52, view.w - 48, view.h - 52 - reserve};

    // enter() runs again on resuming, and without this the messages would be listed twice.
    lines_.clear();
    for (const std::string& message : messages_) {
        // Text starts 4 units inside the box and wraps 12 units short of its width, which ends it
        // just left of the scroll arrows.
        for (std::string& line : gfx::wrap_text(app.gfx, message, FontKind::Small, 1, box_.w - 12))
            lines_.push_back(std::move(line));
    }
    // The old position is kept when resuming, but the new wrapping may have fewer lines, so it is
    // clamped once both box and lines are known.
    scroll_ = std::min(scroll_, max_scroll());

    menu_.width = std::max(menu_.content_width(app.gfx), 140.0f);
    menu_.x = std::round((view.w - menu_.width) / 2);
    menu_.y = view.h - 8 - menu_height;
}

ScreenRequest ErrorScreen::update(ScreenContext& app) {
    const Input& in = app.input;
    if (!in.input_consumed) {
        if (in.wheel != 0 && in_rect(in.pointer, box_)) scroll_by(kWheelLines * in.wheel);
        // What counts is where the drag began, so it keeps scrolling after the pointer leaves the
        // box. Dragging 20 units up gives -0.25 * -20 = 5 lines down; less than 4 units truncates
        // to 0.
        if (in.drag && in_rect(in.drag->start, box_))
            scroll_by(static_cast<std::int64_t>(std::trunc(-0.25f * in.drag->delta.y)));
        const platform::KeySet& keys = app.window().input().keys;
        const auto page = static_cast<std::int64_t>(shown_lines());
        if (keys.went_down(Key::PageDown)) scroll_by(page);
        if (keys.went_down(Key::PageUp)) scroll_by(-page);
    }
    ui::AudioCues cues(app.audio, app.assets);
    const ui::MenuEvent event = menu_.update(app.input, app.gfx, cues);
    if (event.kind == ui::MenuEvent::Kind::Confirmed && event.index < choices_.size())
        return error_choice_request(app, choices_[event.index]);
    return {};
}

void ErrorScreen::draw(ScreenContext& app) {
    gfx::Gfx& gfx = app.gfx;
    platform::Renderer& r = gfx.renderer();
    r.clear(rgb(10, 13, 28));
    gfx.draw_text(title_, box_.x, 18, {kShadow, kHeadline, FontKind::Main, 2});

    const platform::Rect panel{box_.x - 6, box_.y - 6, box_.w + 12, box_.h + 12};
    ui::draw_panel(r, panel, false, 1);
    const std::uint64_t shown = shown_lines();
    // Two limits: the lines that fit in the box and the lines left after the scroll position.
    for (std::uint64_t k = 0; k < shown && scroll_ + k < lines_.size(); ++k)
        gfx.draw_text(lines_[scroll_ + k], box_.x + 4, box_.y + kLine * static_cast<float>(k),
                      {std::nullopt, kText, FontKind::Small, 1});

    const float x = panel.x + panel.w - 10;
    if (scroll_ > 0) {
        const float y = panel.y + 8;
        gfx::fill_triangle(r, {x - 3, y + 2}, {x + 3, y + 2}, {x, y - 2}, kGold);
    }
    if (scroll_ + shown < lines_.size()) {
        const float y = panel.y + panel.h - 8;
        gfx::fill_triangle(r, {x - 3, y - 2}, {x + 3, y - 2}, {x, y + 2}, kGold);
    }
    menu_.draw(gfx, app.time);
}

// ---- game-over screen ----

namespace {

constexpr std::string_view kDefeat = "패 배";
constexpr std::string_view kDefeatLine = "군이 무너졌습니다. 기록을 불러와 다시 도전하십시오.";

// True as soon as one readable save of the current pack is found, trying the automatic slot, then
// quick, then manual ones. Without a game there is no pack id to look for.
bool loading_offered(const ScreenContext& app) {
    if (!app.game) return false;
    const std::string& id = app.game->manifest.id;
    if (read_save_slot(app.storage(), SlotKind::automatic(), id)) return true;
    SlotScan quick = SlotScan::quick();
    if (any_quick_slot_readable(app.storage(), id, quick)) return true;
    SlotScan manual = SlotScan::manual();
    return any_manual_slot_readable(app.storage(), id, manual);
}

ui::Menu game_over_menu(bool offered) {
    ui::MenuItem load = ui::MenuItem::plain("불러오기");
    // The row is disabled rather than left out, so that loading stays index 0 and the title index
    // 1, as update() expects.
    load.enabled = offered;
    ui::Menu menu = ui::Menu::create({std::move(load), ui::MenuItem::plain("타이틀로")}, 2);
    menu.cancellable = false;
    menu.font = FontKind::Main;
    menu.width = 120;
    return menu;
}

}  // namespace

// Loading stays disabled until enter() has looked for saves and built the real menu.
GameOverScreen::GameOverScreen() : menu_(game_over_menu(false)) {}

void GameOverScreen::enter(ScreenContext& app, bool resumed) {
    if (!resumed) app.audio.play_music_once("defeat");
    const platform::Size view = app.gfx.canvas().screen_size();
    // Rebuilt on resuming too, since the saves may have changed while the load screen was open.
    menu_ = game_over_menu(loading_offered(app));
    menu_.x = std::round((view.w - menu_.width) / 2);
    menu_.y = std::round(view.h / 2) + 41;
}

ScreenRequest GameOverScreen::update(ScreenContext& app) {
    // enter() does not reset this, so returning from the load screen does not replay the text's
    // fade-in.
    time_ += app.dt;
    ui::AudioCues cues(app.audio, app.assets);
    const ui::MenuEvent event = menu_.update(app.input, app.gfx, cues);
    if (event.kind != ui::MenuEvent::Kind::Confirmed) return {};
    if (event.index == 1) return flow_request({FlowEvent::ToTitle{}});
    // The game is checked again here because its manifest is read to open the load screen.
    if (event.index == 0 && app.game)
        return push_saveload_screen(SaveLoadScreen::new_load(app.game->manifest.id));
    return {};
}

void GameOverScreen::draw(ScreenContext& app) {
    gfx::Gfx& gfx = app.gfx;
    platform::Renderer& r = gfx.renderer();
    const platform::Size view = gfx.canvas().screen_size();
    const float a = std::min(time_ / kGameOverFade, 1.0f);
    const float middle = std::round(view.h / 2);

    ui::draw_backdrop(r, view.w, view.h, app.time);
    gfx::draw_gradient_v(r, {0, 0, view.w, view.h}, {0.25f, 0, 0.02f, 0.55f}, {0.02f, 0, 0, 0.85f});
    gfx.draw_text_aligned(kDefeat, 0, middle - 65, view.w, gfx::Align::Center,
                          {gfx::Color{0, 0, 0, 0.8f * a}, gfx::with_alpha(kHeadline, a), FontKind::Main, 3});
    gfx.draw_text_aligned(kDefeatLine, 0, middle - 5, view.w, gfx::Align::Center,
                          {kShadow, gfx::with_alpha(kText, a), FontKind::Main, 1});
    r.fill_rect({0, view.h - 1, view.w, 1}, gfx::with_alpha(kHeadline, 0.4f));
    menu_.draw(gfx, app.time);
}

}  // namespace kestrel::game
