/*
 * Runs the title screen: the main menu, the new-game panel that can take its place, and the quit
 * confirmation over both. enter checks which saves exist and builds the menu from that; update
 * then gives input to just one layer, the quit dialog first, then the panel, then the menu.
 * Choices leave as screen requests: a push for another screen, a flow event to start or load a
 * game, or a quit. entries_ holds the entry codes in menu order, so a menu index is turned into an
 * action through it and the two must be changed together. The draw methods read the same state,
 * and the toast placement follows whichever of menu or panel is showing.
 */
#include "kestrel/game/screens/title.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include <fmt/core.h>

#include "kestrel/battle/setup.hpp"
#include "kestrel/game/assets/store.hpp"
#include "kestrel/game/audio.hpp"
#include "kestrel/game/context.hpp"
#include "kestrel/game/flow_event.hpp"
#include "kestrel/game/gfx/draw.hpp"
#include "kestrel/game/gfx/text.hpp"
#include "kestrel/game/input.hpp"
#include "kestrel/game/save_slots.hpp"
#include "kestrel/game/screens/controls.hpp"
#include "kestrel/game/screens/credits.hpp"
#include "kestrel/game/screens/saveload.hpp"
#include "kestrel/game/screens/settings.hpp"
#include "kestrel/game/store/data_dirs.hpp"
#include "kestrel/game/store/settings.hpp"
#include "kestrel/game/store/storage.hpp"
#include "kestrel/game/ui/panel.hpp"
#include "kestrel/game/ui/toast.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/text/utf8.hpp"

namespace kestrel::game {
namespace {

using gfx::FontKind;
using gfx::rgb;

// Indexed by the numeric value of TitleEntry, so the order must follow the enumerators.
// title_entry_label reads it by code, not by menu position, which differs once an entry has been
// removed.
constexpr std::array<std::string_view, 8> kEntryLabels{"새 게임", "이어하기", "불러오기", "원작 데이터",
                                                       "조작",    "설정",     "제작진",   "종료"};

// The program's own version, named as the engine's so that it is not read as a second version of the game
// beside the pack's.
constexpr std::string_view kProgramVersion = "엔진 v0.8.1";

constexpr float kMenuWidth = 112;
constexpr float kPanelWidth = 230;
constexpr std::uint64_t kPanelRows = 4;
// Index of the start row, which has to remain the last one pushed in rebuild. update_panel treats
// a confirm on this index as the start of the game.
constexpr std::uint64_t kStartRow = 3;

constexpr gfx::Color kShadow{0, 0, 0, 0.7f};
constexpr gfx::Color kGold = rgb(245, 208, 106);
constexpr gfx::Color kNight{0, 0, 0.05f, 1};

std::uint8_t code_of(TitleEntry entry) {
    return static_cast<std::uint8_t>(entry);
}

// Continue needs a save that can be read, while Load needs just some save to exist. With a pack
// loaded, readable false and any true, Continue is greyed out and Load still opens.
bool entry_enabled(std::uint8_t code, bool pack, bool readable, bool any) {
    switch (static_cast<TitleEntry>(code)) {
        case TitleEntry::NewGame:
            return pack;
        case TitleEntry::Continue:
            return pack && readable;
        case TitleEntry::Load:
            return pack && any;
        default:
            return true;
    }
}

ui::MenuItem toggle_row(std::string label, bool on) {
    return {std::move(label), std::nullopt, std::string(on ? "켬" : "끔"), true, true};
}

}  // namespace

// Spaces the name out by putting a blank between characters, stepping by whole UTF-8 sequences so
// that multi-byte letters are not split. A blank in the name adds no character of its own but
// still gets its separator, so "AB C" becomes "A B  C" with a double gap between the words. A byte
// that does not decode is copied alone and the loop moves on by one.
std::string logo_caption(std::string_view name) {
    std::string out;
    std::size_t pos = 0;
    while (pos < name.size()) {
        const auto decoded = text::decode(name, pos);
        const std::size_t len = decoded ? decoded->len : 1;
        if (!out.empty()) out += ' ';
        if (name[pos] != ' ') out.append(name.substr(pos, len));
        pos += len;
    }
    return out;
}

std::string_view title_entry_label(std::uint8_t code) {
    // A code past the table gives an empty view instead of reading out of bounds.
    return code < kEntryLabels.size() ? kEntryLabels[code] : std::string_view();
}

// Uses the same numbers as chosen_difficulty: 0 is easy, 2 is hard and anything else is normal.
// The plus in the format prints a sign on positive offsets too, so the player can see which way
// the enemy level moves.
std::string difficulty_text(std::uint8_t difficulty) {
    switch (difficulty) {
        case 0:
            return fmt::format("{} (적 Lv{:+})", "쉬움",
                               battle::enemy_level_offset(battle::Difficulty::Easy));
        case 2:
            return fmt::format("{} (적 Lv{:+})", "어려움",
                               battle::enemy_level_offset(battle::Difficulty::Hard));
        default:
            return "기본";
    }
}

// ---- the new-game panel ----

NewGamePanel NewGamePanel::fresh(platform::Size screen) {
    NewGamePanel panel;
    // Puts the cursor on the start row, so a single further confirm begins a game with the default
    // options.
    panel.rebuild(screen, kStartRow);
    return panel;
}

// Builds the whole menu anew from the panel's three option fields, since the row texts contain
// their values. The caller passes the cursor to keep, because the new menu would otherwise lose
// the player's place. update_panel refers to the rows by index, so their order is fixed:
// difficulty, free edit, extended rules, start.
void NewGamePanel::rebuild(platform::Size screen, std::uint64_t cursor) {
    std::vector<ui::MenuItem> rows;
    rows.push_back({"난이도", std::nullopt, difficulty_text(difficulty), true, true});
    rows.push_back(toggle_row("능력치 자유 조정", free_edit));
    rows.push_back(toggle_row("확장 규칙 (협공)", extended_rules));
    rows.push_back(ui::MenuItem::plain("시작"));

    ui::Menu made = ui::Menu::create(std::move(rows), kPanelRows);
    made.row_height = 16;
    made.width = kPanelWidth;
    made.x = std::round((screen.w - kPanelWidth) / 2);
    // Four rows of 16 plus 12 for the frame make 76, so the panel ends 18 above the bottom edge,
    // the same line on which the title menu ends.
    made.y = std::round(screen.h - 94);
    made.cursor = std::min(cursor, kPanelRows - 1);
    made.scroll = 0;
    made.cancellable = true;
    made.wrap = true;
    made.framed = true;
    made.focused = true;
    made.font = FontKind::Main;
    menu = std::move(made);
}

// Translates the panel's number into the campaign's own difficulty type, which is separate from
// the battle type that difficulty_text uses.
campaign::Difficulty NewGamePanel::chosen_difficulty() const {
    switch (difficulty) {
        case 0:
            return campaign::Difficulty::Easy;
        case 2:
            return campaign::Difficulty::Hard;
        default:
            return campaign::Difficulty::Normal;
    }
}

platform::Rect NewGamePanel::rect() const {
    // The height has to agree with the row height set in rebuild. This area decides which clicks
    // count as outside the panel and where toasts may go.
    return {menu.x, menu.y, menu.width, static_cast<float>(menu.items.size()) * 16 + 12};
}

// ---- the title ----

TitleScreen::TitleScreen() : entries_{0, 1, 2, 3, 4, 5, 6, 7}, menu_(ui::Menu::create({}, 1)) {}

void TitleScreen::enter(ScreenContext& app, bool resumed) {
    if (app.game) {
        const store::Storage& storage = app.storage();
        const std::string& id = app.game->manifest.id;
        SlotScan quick = SlotScan::quick();
        SlotScan manual = SlotScan::manual();
        // The checks stop at the first readable save: the automatic slot, then the quick slots,
        // then the manual ones. The scans are created here, so each entry to the screen looks at
        // the slots afresh and picks up saves made or deleted meanwhile.
        has_readable_save_ = read_save_slot(storage, SlotKind::automatic(), id).has_value() ||
                             any_quick_slot_readable(storage, id, quick) ||
                             any_manual_slot_readable(storage, id, manual);
        has_any_save_ = any_save_exists(storage, id);
    } else {
        has_readable_save_ = false;
        has_any_save_ = false;
    }

    // Removes the original-data entry once the player has chosen the folder. Later entries move up
    // by one, which is why actions go through entries_; a repeated call finds nothing to remove.
    if (app.data_dirs.chosen_by_player) std::erase(entries_, code_of(TitleEntry::Original));

    const bool pack = app.game != nullptr;
    std::vector<ui::MenuItem> rows;
    for (const std::uint8_t code : entries_) {
        ui::MenuItem row = ui::MenuItem::plain(std::string(title_entry_label(code)));
        row.enabled = entry_enabled(code, pack, has_readable_save_, has_any_save_);
        rows.push_back(std::move(row));
    }
    const std::uint64_t n = rows.size();
    const std::uint64_t visible = std::max<std::uint64_t>(n, 1);

    std::uint64_t cursor = 0;
    // Before the first update the cursor goes to Continue if there is something to continue.
    // Position 1 holds even without the original-data entry, which comes later in the list. After
    // that the previous position is kept if its row is still enabled, and otherwise the first
    // enabled row is taken.
    if (elapsed_ == 0 && has_readable_save_) {
        cursor = n > 1 ? 1 : 0;
    } else if (menu_.cursor < n && rows[menu_.cursor].enabled) {
        cursor = menu_.cursor;
    } else {
        const auto first = std::ranges::find_if(rows, &ui::MenuItem::enabled);
        cursor = first == rows.end() ? 0 : static_cast<std::uint64_t>(first - rows.begin());
    }

    const Size screen = app.gfx.canvas().screen_size();
    // Kept because toast_column has no access to the app and needs the width to work out the free
    // space beside the menu.
    screen_w_ = screen.w;
    ui::Menu made = ui::Menu::create(std::move(rows), visible);
    made.row_height = 16;
    made.width = kMenuWidth;
    made.prefix_width = 0;
    made.x = std::round((screen.w - kMenuWidth) / 2);
    // Anchors the menu 18 above the bottom edge, so it grows upwards with its rows. At height 240,
    // eight rows take 8 * 16 + 12 = 140 and the menu starts at 82.
    made.y = std::round(screen.h - 18 - (static_cast<float>(visible) * 16 + 12));
    made.cancellable = true;
    made.wrap = true;
    made.framed = true;
    made.focused = true;
    made.font = FontKind::Main;
    made.scroll = 0;
    made.cursor = cursor;
    menu_ = std::move(made);

    // Coming back from a screen that left the title music requested keeps it as it is, without
    // asking for it again.
    if (resumed && app.audio.requested() == "title") return;
    app.audio.play_music("title");
}

// The folder hook is wrapped in a callback so that it runs only when its entry is confirmed, not
// each time a context is built. It captures app by reference, so the context must not outlive app.
TitleContext title_context(ScreenContext& app) {
    return {saveload_context(app),
            [&app] { return call_hook(app.hooks().original_folder, "original-folder", app, false); }};
}

ScreenRequest TitleScreen::update(ScreenContext& app) {
    // Advances even while a dialog or panel is open, so the logo's fade does not stall. It also
    // tells enter that the screen has already been running.
    elapsed_ += app.dt;
    const TitleContext ctx = title_context(app);
    if (quit_confirm_) {
        ui::AudioCues cues(ctx.parts.audio, ctx.parts.assets);
        const ui::Answer answer = quit_confirm_->update(ctx.parts.input, cues);
        if (answer == ui::Answer::Yes) {
            quit_confirm_.reset();
            return {ScreenRequest::Quit{}};
        }
        // Either answer closes the dialog; until one comes, the layers below get no input.
        if (answer == ui::Answer::No) quit_confirm_.reset();
        return {};
    }
    if (new_game_) return update_panel(ctx, *new_game_);
    return update_menu(ctx);
}

ScreenRequest TitleScreen::update_panel(const TitleContext& ctx, NewGamePanel& panel) {
    ui::AudioCues cues(ctx.parts.audio, ctx.parts.assets);
    const ui::MenuEvent event = panel.menu.update(ctx.parts.input, ctx.parts.gfx, cues);
    using Kind = ui::MenuEvent::Kind;
    if (event.kind == Kind::Confirmed && event.index == kStartRow) {
        // The options are copied out before the reset, because panel refers to the object inside
        // new_game_ and is no longer valid once that is cleared.
        FlowEvent::NewGame chosen{panel.chosen_difficulty(), panel.free_edit, panel.extended_rules};
        new_game_.reset();
        return flow_request({chosen});
    }
    if (event.kind == Kind::Confirmed || event.kind == Kind::Adjusted) {
        if (event.index == 0) {
            // Confirming cycles through the levels, 2 going back to 0, while adjusting stops at
            // the ends. The sum is taken in int, so 0 with a delta of -1 becomes -1 and is clamped
            // to 0 instead of wrapping to 255.
            if (event.kind == Kind::Confirmed) {
                panel.difficulty = static_cast<std::uint8_t>((panel.difficulty + 1) % 3);
            } else {
                const int moved = static_cast<int>(panel.difficulty) + event.delta;
                panel.difficulty = static_cast<std::uint8_t>(std::min(std::max(moved, 0), 2));
            }
        } else if (event.index == 1) {
            panel.free_edit = !panel.free_edit;
        } else if (event.index == 2) {
            panel.extended_rules = !panel.extended_rules;
        }
        // The row texts carry the option values, so they are made again after a change, with the
        // cursor on the row just used.
        panel.rebuild(ctx.parts.gfx.canvas().screen_size(), event.index);
        return {};
    }
    if (event.kind == Kind::Cancelled) {
        new_game_.reset();
        return {};
    }
    Input& input = ctx.parts.input;
    // A click outside the panel closes it like a cancel, but only if nothing has used the input
    // yet. Marking it consumed keeps the same click from also acting elsewhere. The reset comes
    // last because the test reads panel.
    if (!input.input_consumed && input.click && !in_rect(*input.click, panel.rect())) {
        cues.play_cue("cancel");
        input.input_consumed = true;
        new_game_.reset();
    }
    return {};
}

ScreenRequest TitleScreen::update_menu(const TitleContext& ctx) {
    ui::AudioCues cues(ctx.parts.audio, ctx.parts.assets);
    const ui::MenuEvent event = menu_.update(ctx.parts.input, ctx.parts.gfx, cues);
    if (event.kind == ui::MenuEvent::Kind::Confirmed && event.index < entries_.size())
        return confirm_entry(ctx, entries_[event.index]);
    // Cancelling does not leave the game; it moves the cursor to the quit entry, which the player
    // must still confirm.
    if (event.kind == ui::MenuEvent::Kind::Cancelled) {
        const auto quit = std::ranges::find(entries_, code_of(TitleEntry::Quit));
        if (quit != entries_.end()) menu_.select(static_cast<std::uint64_t>(quit - entries_.begin()));
    }
    return {};
}

ScreenRequest TitleScreen::confirm_entry(const TitleContext& ctx, std::uint8_t code) {
    switch (static_cast<TitleEntry>(code)) {
        case TitleEntry::NewGame:
            // Setting new_game_ is enough to open the panel: the next update and draw go to it
            // instead of the menu. quit_confirm_ works the same way for the quit entry.
            if (ctx.parts.pack) new_game_ = NewGamePanel::fresh(ctx.parts.gfx.canvas().screen_size());
            return {};
        case TitleEntry::Continue:
            return ctx.parts.pack ? continue_game(ctx) : ScreenRequest{};
        case TitleEntry::Load:
            if (!ctx.parts.pack) return {};
            return push_saveload_screen(SaveLoadScreen::new_load(ctx.parts.pack->manifest.id));
        case TitleEntry::Original:
            return push_request(ctx.original_folder());
        case TitleEntry::Controls:
            return push_controls_screen();
        case TitleEntry::Settings:
            return push_settings_screen();
        case TitleEntry::Credits:
            return push_credits_screen();
        case TitleEntry::Quit:
            quit_confirm_ = ui::ConfirmDialog::create(ctx.parts.gfx, "게임을 종료할까요?");
            return {};
    }
    return {};
}

// Finds the newest save, reads it and checks that it can be resumed with this pack, rather than
// relying on the result stored by enter. Each failure goes through refuse, which plays the error
// cue, shows the reason and returns an empty request, so the title stays open.
ScreenRequest TitleScreen::continue_game(const TitleContext& ctx) {
    const std::string& id = ctx.parts.pack->manifest.id;
    auto refuse = [&](std::string toast) {
        ctx.parts.audio.play_cue(ctx.parts.assets, "error");
        ctx.parts.toasts.push(std::move(toast));
        return ScreenRequest{};
    };
    const std::optional<SlotKind> slot = latest_save_slot(ctx.parts.storage, id);
    if (!slot) return refuse("이어할 기록이 없습니다.");
    auto save = read_save_slot(ctx.parts.storage, *slot, id);
    if (!save) return refuse(save.error().text());
    if (std::optional<std::string> problem = check_save_resumable(*ctx.parts.pack, *save))
        return refuse(std::move(*problem));
    // The save is moved into the event, so this has to follow the check above, which still reads
    // it.
    return flow_request({FlowEvent::LoadGame{std::move(*save)}});
}

// ---- drawing ----

namespace {
constexpr float kToastMargin = 8;
// A column narrower than this would wrap a toast into a tall strip; the toasts then take the top.
constexpr float kToastColumnMin = 96;
}  // namespace

float TitleScreen::toast_top() const {
    // A width of zero is how toast_column says there is no room at the side. Otherwise toasts line
    // up with the top of the menu, or with the heading strip 17 above the panel.
    if (toast_column().width == 0) return ui::kToastTop;
    return new_game_ ? new_game_->rect().y - 17 : menu_.y;
}

// Measures the free space to the right of the open menu or panel, less a margin on both sides. At
// a screen width of 400 the menu ends at 256, leaving 400 - 264 - 8 = 128, which is enough; the
// wider panel ends at 315 and leaves 69, so an empty column is returned.
ToastColumn TitleScreen::toast_column() const {
    const float right = new_game_ ? new_game_->rect().x + new_game_->rect().w : menu_.x + menu_.width;
    const float left = right + kToastMargin;
    const float width = screen_w_ - left - kToastMargin;
    if (width < kToastColumnMin) return {};
    return {left, width};
}

void TitleScreen::draw(ScreenContext& app) {
    gfx::Gfx& gfx = app.gfx;
    platform::Renderer& r = gfx.renderer();
    const Size screen = gfx.canvas().screen_size();

    // Until the picture is ready a null pointer is passed on and the backdrop is drawn instead.
    // The answer is kept in a local so that its texture can be passed as a raw pointer.
    const assets::TextureAnswer picture = app.assets.texture("ui/title");
    ui::draw_picture_or_backdrop(r,
                                 picture.state == assets::AssetState::Ready ? picture.texture.get() : nullptr,
                                 screen.w, screen.h, app.time);
    gfx::draw_gradient_v(r, {0, 0, screen.w, 120}, gfx::with_alpha(kNight, 0.55f),
                         gfx::with_alpha(kNight, 0));

    draw_logo(app);

    if (new_game_) {
        const ui::Menu& panel = new_game_->menu;
        // The heading strip is 16 high and starts 17 above the panel, leaving a gap of one.
        // toast_top uses the same offset.
        r.fill_rect({panel.x, panel.y - 17, panel.width, 16}, gfx::with_alpha(kNight, 0.6f));
        const float w = gfx.measure_text("새 게임", FontKind::Main, 1);
        gfx.draw_text("새 게임", std::round((screen.w - w) / 2), panel.y - 16,
                      {kShadow, kGold, FontKind::Main, 1});
        panel.draw(gfx, app.time);
    } else {
        menu_.draw(gfx, app.time);
    }

    draw_footer(app);

    // Drawn last, over a dimming layer, so the dialog covers all that it blocks from input.
    if (quit_confirm_) {
        r.fill_rect({0, 0, screen.w, screen.h}, {0, 0, 0, 0.35f});
        quit_confirm_->draw(gfx, app.time);
    }
}

void TitleScreen::draw_logo(ScreenContext& app) {
    gfx::Gfx& gfx = app.gfx;
    const Size screen = gfx.canvas().screen_size();
    // Rises from 0 to 1 while elapsed_ goes to 0.8, then stays at 1. Halfway, at 0.4, the logo is
    // half opaque and 3 below its final place.
    const float f = std::min(elapsed_ / 0.8f, 1.0f);
    // Keeps the logo clear of the menu but between 2 and 34 from the top. A menu at y 114 gives
    // 24, and the caption 54 below that starts at 78. menu_ is used even while the panel is open,
    // so the logo does not jump when the panel appears.
    const float top = (1 - f) * 6 + std::min(std::max(menu_.y - 90, 2.0f), 34.0f);

    // The pack's drawn logo, one texel to a canvas pixel on whole pixels; the name in the body font where
    // the pack has none.
    const assets::TextureAnswer logo = app.assets.texture("ui/logo");
    if (logo.state == assets::AssetState::Ready && logo.texture) {
        const float w = static_cast<float>(logo.texture->width());
        const float h = static_cast<float>(logo.texture->height());
        gfx.renderer().draw_texture(*logo.texture, {std::round((screen.w - w) / 2), std::round(top), w, h},
                                    std::nullopt, platform::Flip::None, {1, 1, 1, f});
    } else {
        constexpr std::string_view first = "Vardenholm";
        constexpr std::string_view second = "Ascendant";
        const float w1 = gfx.measure_text(first, FontKind::Main, 3);
        const float w2 = gfx.measure_text(second, FontKind::Main, 2);
        // Centres the two words as one line with a gap of 10 between them. They are drawn at
        // different scales, so each is measured on its own.
        const float left = std::round((screen.w - (w1 + 10 + w2)) / 2);
        gfx.draw_text(first, left, top,
                      {gfx::Color{0.1f, 0.02f, 0, 0.85f * f}, gfx::with_alpha(kGold, f), FontKind::Main, 3});
        gfx.draw_text(second, left + w1 + 10, top + 13,
                      {gfx::Color{0, 0, 0, 0.8f * f}, rgb(244, 241, 228, f), FontKind::Main, 2});
    }

    const std::string caption = logo_caption(kProductName);
    const float w3 = gfx.measure_text(caption, FontKind::Main, 2);
    gfx.draw_text(caption, std::round((screen.w - w3) / 2), top + 54,
                  {gfx::Color{0, 0, 0, 0.7f * f}, rgb(255, 227, 154, 0.85f * f), FontKind::Main, 2});
}

void TitleScreen::draw_footer(ScreenContext& app) {
    gfx::Gfx& gfx = app.gfx;
    const Size screen = gfx.canvas().screen_size();
    const gfx::TextStyle style{kShadow, rgb(169, 176, 212), FontKind::Small, 1};
    const float top = screen.h - 13;
    // The pack's name and version appear on the left only when a pack is loaded; the program's
    // version on the right does not depend on it.
    if (app.game)
        gfx.draw_text(fmt::format("{} {}", app.game->manifest.name, app.game->manifest.version), 4, top,
                      style);
    const float w = gfx.measure_text(kProgramVersion, FontKind::Small, 1);
    gfx.draw_text(kProgramVersion, screen.w - 4 - w, top, style);
}

}  // namespace kestrel::game
