/*
 * Runs the settings screen, a framed list of rows through which the player edits the shared
 * settings object in place. enter lays the menu out; each update hands input to the menu and turns
 * the event it returns into an edit through apply_row or reset, after which rebuild regenerates
 * the row texts. shown_ keeps a copy of the settings the rows were built from, so a change made
 * elsewhere is noticed on the next update. dirty_ marks edits made here and puts off the save
 * until leave, though toggling fullscreen saves at once. rows_ maps a menu index to its setting,
 * so items must be built in the order of rows_.
 */
#include "kestrel/game/screens/settings.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/core.h>

#include "kestrel/game/assets/store.hpp"
#include "kestrel/game/audio.hpp"
#include "kestrel/game/context.hpp"
#include "kestrel/game/gfx/text.hpp"
#include "kestrel/game/input.hpp"
#include "kestrel/game/store/data_dirs.hpp"
#include "kestrel/game/store/settings.hpp"
#include "kestrel/game/store/storage.hpp"
#include "kestrel/game/ui/cues.hpp"
#include "kestrel/game/ui/panel.hpp"
#include "kestrel/game/ui/toast.hpp"

namespace kestrel::game {
namespace {

using gfx::FontKind;
using gfx::rgb;
using ui::MenuItem;

// The menu inside is 248 wide: this width less a margin of 6 on either side. enter and draw both
// rely on that margin, so change the three together.
constexpr float kPanelWidth = 260;
constexpr float kRowHeight = 16;
constexpr std::string_view kNoOriginal = "원작 데이터 없음";

// Both views point at string literals, so the help text handed out by settings_help_text stays
// valid for the whole run.
struct RowText {
    std::string_view label;
    std::string_view help;  // empty: none
};

// Indexed by the numeric value of SettingsRow, so the order here has to follow the enumerators. A
// row added in the middle of one but not the other shifts every later label and help text.
constexpr std::array<RowText, kSettingsRowCount> kRowTexts{{
    {"전체 음량", "모든 소리를 한 번에 조절합니다."},
    {"배경음", "배경 음악의 음량입니다."},
    {"효과음", "효과음의 음량입니다. 바꾸면 미리 들려 줍니다."},
    {"글자 속도", "대사가 한 글자씩 나타나는 속도입니다."},
    {"전투 속도", "부대 이동·공격 연출이 재생되는 속도입니다."},
    {"전체 화면", "창을 화면 가득 채웁니다. Alt+Enter·F11로도 바꿀 수 있습니다."},
    {"순간 저장 칸", "F5·F9와 메뉴의 순간 저장이 쓰는 칸입니다. F6으로도 바꿀 수 있습니다."},
    {"얼굴", "대사창의 얼굴을 원작의 것과 공개 초상화 중에서 고릅니다."},
    {"그림", "전투 지도와 부대 그림을 원작의 것과 새 그림 중에서 고릅니다."},
    {"위험 범위", "아군 차례에 적이 다음 차례에 닿는 칸을 표시합니다 (원작에 없는 표시)."},
    {"전투 연출", "타격에 숫자 피해량과 흔들림을 더합니다."},
    {"턴 자동 종료",
     "끄면 부대가 모두 행동해도 '턴 종료'를 누를 때까지 기다립니다. 켜면 원작처럼 저절로 넘어갑니다."},
    {"기본값으로", "음량·화면 표시를 기본값으로 되돌립니다. 창 모드와 원작 폴더는 그대로 둡니다."},
    {"돌아가기", ""},
}};

std::string_view on_off(bool on) {
    return on ? "켬" : "끔";
}

// Works in int so that stepping below zero gives a negative number to clamp instead of wrapping
// the byte: 0 with d = -1 gives -10, then 0. At the top, 95 with d = 1 gives 105, then 100.
std::uint8_t step_volume(std::uint8_t v, int d) {
    const int next = static_cast<int>(v) + 10 * d;
    return static_cast<std::uint8_t>(std::min(std::max(next, 0), 100));
}

// (code + d) mod n, wrapping both ways.
template <class E>
E step_choice(E value, int d, int n) {
    const int code = static_cast<int>(value);
    // The remainder of a negative number is negative in C++, hence the added n and the second
    // modulo. With n = 4, code 0 and d = -1: -1 % 4 is -1, plus 4 is 3, so the last choice follows
    // the first.
    return static_cast<E>(((code + d) % n + n) % n);
}

std::uint8_t step_quick_slot(std::uint8_t slot, int d) {
    // A slot number outside 1 to 4 counts as 1, so a bad stored value is brought back into range
    // by the first step.
    const int current = slot >= 2 && slot <= 4 ? slot : 1;
    // Only the sign of d matters, and the slot moves by one. The arithmetic runs on 0 to 3 and
    // shifts back: slot 4 going up gives (3 + 1) % 4 = 0, so slot 1; slot 1 going down gives -1,
    // then 3, so slot 4.
    const int next = ((current - 1 + (d > 0 ? 1 : -1)) % 4 + 4) % 4 + 1;
    return static_cast<std::uint8_t>(next);
}

MenuItem value_row(SettingsRow row, std::string value, bool adjustable = true) {
    return {std::string(kRowTexts[static_cast<std::size_t>(row)].label), std::nullopt, std::move(value), true,
            adjustable};
}

}  // namespace

std::optional<std::string_view> settings_help_text(SettingsRow row) {
    const auto i = static_cast<std::size_t>(row);
    // The bounds test comes first because the second half indexes the table. A row with empty
    // help, such as Back, gives nullopt, and draw then shows no tooltip.
    if (i >= kRowTexts.size() || kRowTexts[i].help.empty()) return std::nullopt;
    return kRowTexts[i].help;
}

bool original_data_available(const store::DataDirs& dirs) {
    // An index that is set but lies past the end of chain_dirs counts as no original data, so the
    // Portraits and Art rows are then disabled.
    return dirs.original_index && *dirs.original_index < dirs.chain_dirs.size();
}

SettingsScreen::SettingsScreen() {
    // Rows are listed in enumerator order, so at this point a row's menu index equals its
    // SettingsRow value.
    for (std::size_t i = 0; i < rows_.size(); ++i)
        rows_[i] = static_cast<SettingsRow>(i);
    // An empty placeholder; the real menu needs the screen size, which is first known in enter.
    menu_ = ui::Menu::create({}, 1);
}

// Pushes exactly one item per entry of rows, in the same order. update depends on this when it
// looks up rows_[event.index], so a case that pushed nothing would make later rows act on the
// wrong setting.
std::vector<MenuItem> SettingsScreen::build_rows(std::span<const SettingsRow> rows, const store::Settings& s,
                                                 bool original, bool remake_maps_pending) {
    std::vector<MenuItem> items;
    items.reserve(rows.size());
    for (const SettingsRow row : rows) {
        switch (row) {
            case SettingsRow::MasterVolume:
                items.push_back(value_row(row, fmt::format("{}%", s.master_volume)));
                break;
            case SettingsRow::BgmVolume:
                items.push_back(value_row(row, fmt::format("{}%", s.bgm_volume)));
                break;
            case SettingsRow::SfxVolume:
                items.push_back(value_row(row, fmt::format("{}%", s.sfx_volume)));
                break;
            case SettingsRow::TextSpeed:
                // The enum value indexes the label table directly, so it has to be in range.
                // apply_row keeps it there by wrapping at the number of choices.
                items.push_back(value_row(
                    row, std::string(store::kTextSpeedLabels[static_cast<std::size_t>(s.text_speed)])));
                break;
            case SettingsRow::BattleSpeed:
                items.push_back(value_row(
                    row, std::string(store::kBattleSpeedLabels[static_cast<std::size_t>(s.battle_speed)])));
                break;
            case SettingsRow::Fullscreen:
                items.push_back(value_row(row, std::string(on_off(s.fullscreen))));
                break;
            case SettingsRow::QuickSlot:
                items.push_back(value_row(row, fmt::format("{} / {}", s.quick_slot, 4)));
                break;
            case SettingsRow::Portraits: {
                MenuItem item = value_row(
                    row, std::string(store::kPortraitStyleLabels[static_cast<std::size_t>(s.portraits)]));
                // Without original data there is nothing to choose between: the row keeps its
                // label, shows the notice instead of the stored style, and has both trailing flags
                // off. The stored setting itself is left alone.
                if (!original) item = {item.label, std::nullopt, std::string(kNoOriginal), false, false};
                items.push_back(std::move(item));
                break;
            }
            case SettingsRow::Art: {
                std::string value(store::kArtStyleLabels[static_cast<std::size_t>(s.art)]);
                // The new art is selected but its maps are still pending, so the value tells the
                // player that the maps change after a restart.
                if (s.art == store::ArtStyle::Remake && remake_maps_pending)
                    value = "새 그림 · 맵은 재시작 후";
                MenuItem item = value_row(row, std::move(value));
                if (!original) item = {item.label, std::nullopt, std::string(kNoOriginal), false, false};
                items.push_back(std::move(item));
                break;
            }
            case SettingsRow::DangerRange:
                items.push_back(value_row(row, std::string(on_off(s.danger_range))));
                break;
            case SettingsRow::BattleFx:
                items.push_back(value_row(
                    row, std::string(store::kBattleFxLabels[static_cast<std::size_t>(s.battle_fx)])));
                break;
            case SettingsRow::AutoEndTurn:
                items.push_back(value_row(row, std::string(on_off(s.auto_end_turn))));
                break;
            case SettingsRow::Reset:
            case SettingsRow::Back:
                items.push_back(MenuItem::plain(std::string(kRowTexts[static_cast<std::size_t>(row)].label)));
                break;
        }
    }
    return items;
}

// Gathers what the screen needs from the app. The two callbacks capture app by reference, so the
// result must not outlive it; the methods here build a new one on each call and do not store it.
SettingsContext settings_context(ScreenContext& app) {
    return {app.settings,
            app.data_dirs,
            app.storage(),
            app.gfx,
            app.audio,
            app.assets,
            app.toasts,
            app.input,
            app.remake_maps_pending,
            app.dt,
            app.time,
            [&app] { app.save_settings(); },
            [&app] { app.apply_volumes(); }};
}

void SettingsScreen::enter(ScreenContext& app, bool) {
    const SettingsContext ctx = settings_context(app);
    const Size screen = ctx.gfx.canvas().screen_size();
    std::vector<MenuItem> items =
        build_rows(rows_, ctx.settings, original_data_available(ctx.data_dirs), ctx.remake_maps_pending);
    const std::uint64_t count = items.size();
    const float avail = screen.h - 16;
    // Rows that fit once the title band of 24 and the bottom margin of 6 are taken off. A screen
    // height of 240 gives avail 224, and (224 - 30) / 16 = 12.1, so 12 rows.
    const double fitting = std::floor((avail - 24 - 6) / kRowHeight);
    // At least three rows are kept even on a very low screen. The upper cap keeps the conversion
    // from double within the range of the integer.
    std::uint64_t visible = fitting > 3 ? static_cast<std::uint64_t>(std::min(fitting, 1e6)) : 3;

    ui::Menu menu = ui::Menu::create(std::move(items), visible);
    menu.scroll = 0;
    if (count > visible) {
        const std::uint64_t v = std::max<std::uint64_t>(visible, 1);
        // Scrolls just far enough to show the cursor as the last visible row, and not past the end
        // of the list. With 14 rows, 12 visible and the cursor at 12, that is min(12 - 12 + 1, 14
        // - 12) = 1.
        menu.scroll = menu.cursor < v ? 0 : std::min(menu.cursor - v + 1, count - v);
    } else {
        visible = std::max<std::uint64_t>(count, 1);
    }
    menu.visible_rows = visible;
    const float shown = static_cast<float>(menu.shown_rows());
    menu.x = std::round((screen.w - kPanelWidth) / 2) + 6;
    // Centres the whole panel, then moves down past its title band to where the rows start. With
    // avail 224 and 12 rows the panel is 222 high, its top is 1 and the menu's y is 25. The max
    // keeps the panel's top on the screen when it is taller than avail.
    menu.y = std::max(std::round((avail - (shown * kRowHeight + 24 + 6)) / 2), 0.0f) + 24;
    menu.row_height = kRowHeight;
    menu.prefix_width = 0;
    menu.width = 248;
    menu.drag_rest = 0;
    menu.cancellable = true;
    menu.wrap = true;
    menu.framed = false;
    menu.focused = true;
    menu.font = FontKind::Main;
    menu_ = std::move(menu);
    shown_ = ctx.settings;
    // A changed value lays the rows out again; the pointer has moved all the same.
    const bool pointer_moved = help_.pointer_moved;
    help_ = {};
    help_.pointer_moved = pointer_moved;
}

float SettingsScreen::toast_top() const {
    // menu_.y - 24 is the top of the panel, as laid out in enter, and toasts start 22 below it. A
    // menu at y 25 gives 23.
    return std::max(menu_.y - 24, 0.0f) + 22;
}

ScreenRequest SettingsScreen::update(ScreenContext& app) {
    const SettingsContext ctx = settings_context(app);
    // Settings can change while this screen is open, for the help texts name shortcut keys for
    // fullscreen and the quick slot. The rows are refreshed before input is handled, so the player
    // acts on current values.
    if (ctx.settings != shown_) rebuild(ctx);
    ui::AudioCues cues(ctx.audio, ctx.assets);
    // Read before the menu handles input, so that help_.track gets the old cursor along with the
    // updated menu.
    const std::uint64_t cursor = menu_.cursor;
    const ui::MenuEvent event = menu_.update(ctx.input, ctx.gfx, cues);
    help_.track(menu_, ctx.input, ctx.input.pointer_in_view(), cursor, ctx.dt);
    using Kind = ui::MenuEvent::Kind;
    if (event.kind == Kind::Cancelled) return leave(ctx);
    // Guards the lookup in rows_ below. Cancelling is handled above it because it needs no row.
    if (event.index >= rows_.size()) return {};
    const SettingsRow row = rows_[event.index];
    if (event.kind == Kind::Confirmed) {
        if (row == SettingsRow::Reset) {
            reset(ctx);
        } else if (row == SettingsRow::Back) {
            return leave(ctx);
        } else {
            // Confirming a row counts as one step up: choices move on and wrap around, while a
            // volume already at 100 stays there.
            apply_row(ctx, row, 1);
        }
    } else if (event.kind == Kind::Adjusted) {
        apply_row(ctx, row, event.delta);
    }
    return {};
}

// Saves only when something was edited here, and does so before asking for the pop. dirty_ is
// cleared whether or not the save succeeded.
ScreenRequest SettingsScreen::leave(const SettingsContext& ctx) {
    if (dirty_) {
        // A failed save is logged and shown there; the screen closes all the same.
        ctx.save_settings();
        dirty_ = false;
    }
    return {ScreenRequest::Pop{}};
}

void SettingsScreen::apply_row(const SettingsContext& ctx, SettingsRow row, int d) {
    store::Settings& s = ctx.settings;
    // For settings with two values, an even number of steps ends where it began, so only an odd d
    // changes them. Comparing with zero also handles negative steps, since -1 % 2 is -1.
    const bool odd = d % 2 != 0;
    switch (row) {
        case SettingsRow::MasterVolume:
            s.master_volume = step_volume(s.master_volume, d);
            break;
        case SettingsRow::BgmVolume:
            s.bgm_volume = step_volume(s.bgm_volume, d);
            break;
        case SettingsRow::SfxVolume:
            s.sfx_volume = step_volume(s.sfx_volume, d);
            break;
        case SettingsRow::TextSpeed:
            // The count has to match the number of text speeds. Too large a count would let the
            // value run past the label table that build_rows indexes; too small a one would make
            // the last choices unreachable.
            s.text_speed = step_choice(s.text_speed, d, 4);
            break;
        case SettingsRow::BattleSpeed:
            s.battle_speed = step_choice(s.battle_speed, d, 3);
            break;
        case SettingsRow::Fullscreen:
            s.fullscreen = !s.fullscreen;
            break;
        case SettingsRow::QuickSlot:
            s.quick_slot = step_quick_slot(s.quick_slot, d);
            break;
        case SettingsRow::Portraits:
            if (odd)
                s.portraits = s.portraits == store::PortraitStyle::Original ? store::PortraitStyle::Public
                                                                            : store::PortraitStyle::Original;
            break;
        case SettingsRow::Art:
            if (odd)
                s.art =
                    s.art == store::ArtStyle::Original ? store::ArtStyle::Remake : store::ArtStyle::Original;
            break;
        case SettingsRow::DangerRange:
            s.danger_range = !s.danger_range;
            break;
        case SettingsRow::BattleFx:
            if (odd)
                s.battle_fx = s.battle_fx == store::BattleFx::Original ? store::BattleFx::Enhanced
                                                                       : store::BattleFx::Original;
            break;
        case SettingsRow::AutoEndTurn:
            s.auto_end_turn = !s.auto_end_turn;
            break;
        case SettingsRow::Reset:
        case SettingsRow::Back:
        default:
            // Reset and Back hold no value to step, so they leave without marking the settings
            // dirty or rebuilding the rows.
            return;
    }
    if (row == SettingsRow::Fullscreen) ctx.save_settings();
    // Has to come before the cue below, so that the preview is heard at the new volume and not the
    // old one.
    ctx.apply_volumes();
    if (row == SettingsRow::MasterVolume || row == SettingsRow::SfxVolume)
        ctx.audio.play_cue(ctx.assets, "confirm");
    dirty_ = true;
    rebuild(ctx);
}

void SettingsScreen::rebuild(const SettingsContext& ctx) {
    // Brought up to date along with the items; otherwise the comparison in update would find a
    // difference and rebuild again on every frame. The number of rows does not change, so the
    // layout from enter still fits.
    shown_ = ctx.settings;
    menu_.set_items(
        build_rows(rows_, ctx.settings, original_data_available(ctx.data_dirs), ctx.remake_maps_pending));
}

void SettingsScreen::reset(const SettingsContext& ctx) {
    // Starts from default settings and carries over the three fields a reset must not touch. A new
    // setting that should survive a reset has to be copied here too.
    store::Settings fresh;
    fresh.original_dir = ctx.settings.original_dir;
    fresh.fullscreen = ctx.settings.fullscreen;
    fresh.original_mode = ctx.settings.original_mode;
    ctx.settings = std::move(fresh);
    // These two levels are fixed numbers, not computed from the fresh settings, so changing the
    // default volumes elsewhere does not change them.
    ctx.audio.set_music_volume(0.56f);
    ctx.audio.set_sfx_volume(0.64f);
    dirty_ = true;
    rebuild(ctx);
    ctx.toasts.push("기본 설정으로 되돌렸습니다.");
}

void SettingsScreen::draw(ScreenContext& app) {
    const SettingsContext ctx = settings_context(app);
    gfx::Gfx& gfx = ctx.gfx;
    platform::Renderer& r = gfx.renderer();
    const Size screen = gfx.canvas().screen_size();
    r.fill_rect({0, 0, screen.w, screen.h}, {0, 0, 0.02f, 0.55f});
    const std::vector<std::string> footer = gfx::wrap_text(
        gfx, fmt::format("저장 위치: {}", ctx.storage.describe()), FontKind::Small, 1, screen.w - 20);
    // The screen below may keep a footer of its own there: a band under this one hides it, and the
    // panel, drawn after it, stays whole.
    const float band = screen.h - 6 - 12 * static_cast<float>(footer.size());
    r.fill_rect({0, band, screen.w, screen.h - band}, rgb(10, 13, 28));

    // Works back from the menu to the panel around it, undoing the offsets of enter: 6 to the
    // left, 24 up, and 30 more in height for the title band and bottom margin.
    const platform::Rect panel{menu_.x - 6, menu_.y - 24, kPanelWidth, menu_.height() + 30};
    ui::draw_panel(r, panel, false, 1);
    const float title_w = gfx.measure_text("설정", FontKind::Main, 1);
    gfx.draw_text("설정", panel.x + std::round((kPanelWidth - title_w) / 2), panel.y + 6,
                  {gfx::Color{0, 0, 0, 0.7f}, rgb(245, 208, 106), FontKind::Main, 1});
    menu_.draw(gfx, ctx.time);

    const float n = static_cast<float>(footer.size());
    // Lines are 12 apart and the last one starts 16 above the bottom edge. At height 240 with two
    // lines they sit at 212 and 224, inside the band that starts at 210.
    for (std::size_t i = 0; i < footer.size(); ++i)
        gfx.draw_text(footer[i], 10, screen.h - 4 - 12 * n + 12 * static_cast<float>(i),
                      {std::nullopt, rgb(100, 107, 142), FontKind::Small, 1});

    const std::optional<platform::Point> anchor =
        help_.anchor(menu_, ctx.input, ctx.input.pointer_in_view(), kSettingsHelpDelay);
    // Relies on help_.row being set whenever an anchor is returned. The tooltip is drawn last so
    // that it lies over the panel and footer.
    if (anchor && *help_.row < rows_.size()) {
        if (const auto help = settings_help_text(rows_[*help_.row]))
            ui::draw_tooltip(gfx, *help, anchor->x, anchor->y);
    }
}

ScreenRequest push_settings_screen() {
    return push_request(std::make_unique<SettingsScreen>());
}

}  // namespace kestrel::game
