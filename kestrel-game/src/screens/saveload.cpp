/*
 * Shows the save slots of one pack and loads, writes or deletes records in them. refresh reads the
 * slots and rebuilds slots_ and menu_ together, so a row number indexes both; enter must run it
 * before the list has any rows. state_ decides who gets the input: the list, the action menu of a
 * row, or a yes/no question. Whichever path is taken, the chosen row and action end in apply,
 * which touches storage and answers with a screen request. An empty request leaves the screen
 * open.
 */
#include "kestrel/game/screens/saveload.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/core.h>

#include "kestrel/game/assets/store.hpp"
#include "kestrel/game/audio.hpp"
#include "kestrel/game/context.hpp"
#include "kestrel/game/flow_event.hpp"
#include "kestrel/game/gfx/draw.hpp"
#include "kestrel/game/gfx/text.hpp"
#include "kestrel/game/input.hpp"
#include "kestrel/game/store/storage.hpp"
#include "kestrel/game/ui/backlog.hpp"
#include "kestrel/game/ui/cues.hpp"
#include "kestrel/game/ui/format.hpp"
#include "kestrel/game/ui/josa.hpp"
#include "kestrel/game/ui/panel.hpp"
#include "kestrel/game/ui/toast.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/platform/log.hpp"
#include "kestrel/platform/window.hpp"

namespace kestrel::game {
namespace {

using gfx::FontKind;
using gfx::rgb;
using ui::MenuItem;

constexpr gfx::Color kShadow{0, 0, 0, 0.7f};
constexpr gfx::Color kGold = rgb(245, 208, 106);
constexpr gfx::Color kText = rgb(244, 241, 228);
constexpr gfx::Color kDim = rgb(169, 176, 212);
constexpr gfx::Color kGrey = rgb(100, 107, 142);
constexpr std::string_view kHint = "Z/Enter 선택 · X/Esc 돌아가기 · Delete 삭제";
constexpr float kListTop = 28;
constexpr float kRowHeight = 16;
// The detail panel's lines reach 53 units below the list; the panel keeps that much room.
constexpr float kDetailRoom = 50;
// The panel's top lies this far below the list's last row, its bottom this far above the screen's edge.
constexpr float kDetailGap = 12;
constexpr float kDetailFooter = 24;
constexpr float kPrefixGap = 10;

// An unreadable slot does not count as empty: it can still be deleted, and saving over it asks
// first.
bool is_empty(const SlotInfo& info) {
    return std::holds_alternative<SlotInfo::EmptySlot>(info.state);
}

}  // namespace

std::string_view slot_action_label(SlotAction action) {
    switch (action) {
        case SlotAction::LoadSlot:
            return "불러오기";
        case SlotAction::SaveHere:
            return "여기에 기록";
        case SlotAction::DeleteSlot:
            return "삭제";
        case SlotAction::CancelAction:
            break;
    }
    return "취소";
}

// Makes one row per slot in the same order, since the screen uses the menu's index directly on its
// slots.
std::vector<MenuItem> slot_rows(std::span<const SlotInfo> slots, bool save_mode, std::uint64_t now) {
    std::vector<MenuItem> rows;
    rows.reserve(slots.size());
    for (const SlotInfo& info : slots) {
        MenuItem row;
        row.prefix = slot_label(info.slot);
        if (const auto* saved = std::get_if<SlotInfo::SavedSlot>(&info.state)) {
            row.label = saved->label;
            row.value = ui::format_time_ago(saved->saved_at, now);
        } else if (std::holds_alternative<SlotInfo::UnreadableSlot>(info.state)) {
            row.label = "(읽을 수 없는 기록)";
        } else {
            row.label = "— 비어 있음 —";
        }
        // Saving enables the manual slots, empty or not. Loading enables whatever is not empty,
        // including unreadable records, so that these can be opened and deleted.
        row.enabled = save_mode ? info.slot.kind == SlotKind::Kind::Manual : !is_empty(info);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Counts the rows that fit above the detail panel. At height 240, 240 - 28 - 12 - 24 - 50 leaves
// 126, and 126 / 16 floors to 7; five slots then give 5 rows and twenty give 7. At least 3 rows
// are allowed for on a low screen, and the result is 1 even with no slots.
std::uint64_t slot_list_rows(float screen_h, std::uint64_t count) {
    const double fitting =
        std::floor((screen_h - kListTop - kDetailGap - kDetailFooter - kDetailRoom) / kRowHeight);
    // The comparison and the cap come before the cast, because converting a negative or too large
    // double to an unsigned integer is undefined.
    const std::uint64_t rows = fitting > 3 ? static_cast<std::uint64_t>(std::min(fitting, 1e6)) : 3;
    return std::max<std::uint64_t>(std::min(rows, count), 1);
}

// Hours are neither padded nor wrapped: 3725 seconds give "1:02:05", and 100 hours give
// "100:00:00".
std::string format_play_time(std::uint64_t seconds) {
    return fmt::format("{}:{:02}:{:02}", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

// The menu starts without items and is filled by refresh. A held record comes from new_save;
// new_load passes none, and then apply has nothing to write.
SaveLoadScreen::SaveLoadScreen(std::string pack_id, std::optional<save::SaveGame> save)
    : state_{SaveLoadState::Browsing{}},
      pack_id_(std::move(pack_id)),
      menu_(ui::Menu::create({}, 1)),
      save_(std::move(save)),
      clock_(unix_now) {}

std::unique_ptr<SaveLoadScreen> SaveLoadScreen::new_load(std::string pack_id) {
    return std::unique_ptr<SaveLoadScreen>(new SaveLoadScreen(std::move(pack_id), std::nullopt));
}

// The pack id is copied out before the record is moved, since the moved-from record could no
// longer be relied on to hold it.
std::unique_ptr<SaveLoadScreen> SaveLoadScreen::new_save(save::SaveGame save) {
    std::string pack = save.pack_id;
    return std::unique_ptr<SaveLoadScreen>(new SaveLoadScreen(std::move(pack), std::move(save)));
}

// Narrows the screen context to what the slot code uses. The values are matched by position, so
// their order has to follow the struct's members. The game pointer may be null, which apply allows
// for.
SaveLoadContext saveload_context(ScreenContext& app) {
    return {app.storage(), app.game.get(), app.gfx,   app.audio,
            app.assets,    app.toasts,     app.input, app.window().input().keys,
            app.log()};
}

// Runs on each entry, whether fresh or a return, so the list matches what storage holds by then.
void SaveLoadScreen::enter(ScreenContext& app, bool) {
    refresh(app);
}

void SaveLoadScreen::refresh(ScreenContext& app) {
    refresh(saveload_context(app));
}

ScreenRequest SaveLoadScreen::apply(ScreenContext& app, std::uint64_t row, SlotAction action) {
    return apply(saveload_context(app), row, action);
}

// Rebuilds the whole list from storage and the current screen size. The clock is read once, so the
// ages in the rows and in the detail panel refer to the same moment.
void SaveLoadScreen::refresh(const SaveLoadContext& ctx) {
    now_ = clock_();
    slots_ = describe_all_slots(ctx.storage, pack_id_);
    float widest = 0;
    for (const SlotInfo& info : slots_) {
        // The widest label is measured here because it sets the width of the prefix column further
        // down.
        widest = std::max(widest, ctx.gfx.measure_text(slot_label(info.slot), FontKind::Main, 1));
        if (const auto* bad = std::get_if<SlotInfo::UnreadableSlot>(&info.state))
            ctx.log.warning(platform::log_target::kApp,
                            fmt::format("{}: {}", slot_debug_text(info.slot), bad->detail));
    }
    std::vector<MenuItem> rows = slot_rows(slots_, save_mode(), now_);
    const std::uint64_t old_cursor = menu_.cursor;
    const bool had_rows = !menu_.items.empty();
    const std::uint64_t count = rows.size();
    // The cursor is kept if its row still exists and is enabled. After a deletion in load mode the
    // row is empty and therefore disabled, so the new menu's own starting cursor applies.
    const bool keep = had_rows && old_cursor < count && rows[old_cursor].enabled;

    const Size screen = ctx.gfx.canvas().screen_size();
    const std::uint64_t visible = slot_list_rows(screen.h, count);
    ui::Menu menu = ui::Menu::create(std::move(rows), visible);
    // The cursor has to be set before the scroll is worked out from it. With 7 visible rows of 20
    // and the cursor at 9, the scroll is min(9 - 7 + 1, 20 - 7) = 3, which shows rows 3 to 9. A
    // cursor below the visible count gives 0 and keeps the unsigned subtraction from wrapping.
    if (keep) menu.cursor = old_cursor;
    // The cursor row stays in view when the list is shorter than the slots.
    menu.scroll = menu.cursor < visible ? 0 : std::min(menu.cursor - visible + 1, count - visible);
    menu.x = 12;
    menu.y = kListTop;
    menu.row_height = kRowHeight;
    // The widest label ("순간 저장 4" in the body font) with a gap before the record's own label.
    menu.prefix_width = std::max(64.0f, std::ceil(widest) + kPrefixGap);
    menu.width = screen.w - 24;
    menu.cancellable = true;
    menu.wrap = false;
    menu.framed = true;
    menu.focused = true;
    menu.font = FontKind::Main;
    // The old menu is replaced last, after its cursor and item count have been read.
    menu_ = std::move(menu);
}

// An open question or action menu takes the input alone; the list beneath it is not updated in
// that frame.
ScreenRequest SaveLoadScreen::update(ScreenContext& app) {
    const SaveLoadContext ctx = saveload_context(app);
    ui::AudioCues cues(ctx.audio, ctx.assets);
    if (auto* confirm = std::get_if<SaveLoadState::Confirm>(&state_.value)) {
        switch (confirm->dialog.update(ctx.input, cues)) {
            case ui::Answer::Yes: {
                // Row and action are copied first, because assigning state_ destroys the Confirm
                // value that confirm points into.
                const std::uint64_t row = confirm->row;
                const SlotAction action = confirm->action;
                state_ = {SaveLoadState::Browsing{}};
                return apply(ctx, row, action);
            }
            // Declining goes back to the list, not to the action menu that may have led here.
            case ui::Answer::No:
                state_ = {SaveLoadState::Browsing{}};
                return {};
            case ui::Answer::Nothing:
                return {};
        }
        return {};
    }
    if (auto* actions = std::get_if<SaveLoadState::Actions>(&state_.value))
        return update_actions(ctx, *actions);
    return update_browsing(ctx);
}

// The actions argument lives inside state_, so it must not be used once state_ is assigned; this
// includes the assignment made in open_confirm.
ScreenRequest SaveLoadScreen::update_actions(const SaveLoadContext& ctx, SaveLoadState::Actions& actions) {
    ui::AudioCues cues(ctx.audio, ctx.assets);
    const ui::MenuDialogResult result = actions.dialog.update(ctx.input, ctx.gfx, cues);
    // Cancel is the starting value, so a dismissed dialog or an index outside the list changes
    // nothing in storage.
    SlotAction action = SlotAction::CancelAction;
    if (result.kind == ui::MenuDialogResult::Kind::Chosen) {
        if (result.index < actions.actions.size()) action = actions.actions[result.index];
    } else if (result.kind == ui::MenuDialogResult::Kind::Nothing) {
        return {};
    }
    const std::uint64_t row = actions.row;
    switch (action) {
        case SlotAction::LoadSlot:
            state_ = {SaveLoadState::Browsing{}};
            return apply(ctx, row, SlotAction::LoadSlot);
        case SlotAction::SaveHere:
            // Writing over a slot that is not empty asks first. An empty one is written at once,
            // and a row out of range goes on to apply, which just refreshes.
            if (row < slots_.size() && !is_empty(slots_[row])) {
                open_confirm(ctx, row, SlotAction::SaveHere);
                return {};
            }
            state_ = {SaveLoadState::Browsing{}};
            return apply(ctx, row, SlotAction::SaveHere);
        case SlotAction::DeleteSlot:
            open_confirm(ctx, row, SlotAction::DeleteSlot);
            return {};
        case SlotAction::CancelAction:
            break;
    }
    state_ = {SaveLoadState::Browsing{}};
    return {};
}

// Delete is tested before the menu sees the input, so the key opens the question without the same
// frame also moving the cursor or confirming a row. On an empty slot the key has no effect and the
// menu is updated as usual.
ScreenRequest SaveLoadScreen::update_browsing(const SaveLoadContext& ctx) {
    const std::uint64_t cursor = menu_.cursor;
    if (ui::key_pressed_if_enabled(ctx.input, ctx.keys, platform::Key::Delete) && cursor < slots_.size() &&
        !is_empty(slots_[cursor])) {
        open_confirm(ctx, cursor, SlotAction::DeleteSlot);
        return {};
    }
    ui::AudioCues cues(ctx.audio, ctx.assets);
    const ui::MenuEvent event = menu_.update(ctx.input, ctx.gfx, cues);
    if (event.kind == ui::MenuEvent::Kind::Cancelled) return {ScreenRequest::Pop{}};
    if (event.kind != ui::MenuEvent::Kind::Confirmed || event.index >= slots_.size()) return {};
    // Nothing can be lost in an empty slot, so saving there skips both the action menu and the
    // question.
    if (save_mode() && is_empty(slots_[event.index])) return apply(ctx, event.index, SlotAction::SaveHere);
    open_actions(ctx, event.index);
    return {};
}

// The row must be in range, which update_browsing checks before the call. An unreadable record in
// load mode offers no loading and puts its error text into the prompt.
void SaveLoadScreen::open_actions(const SaveLoadContext& ctx, std::uint64_t row) {
    const SlotInfo& info = slots_[row];
    std::vector<SlotAction> actions;
    std::string prompt = slot_label(info.slot);
    if (save_mode()) {
        actions = {SlotAction::SaveHere, SlotAction::DeleteSlot, SlotAction::CancelAction};
    } else if (const auto* bad = std::get_if<SlotInfo::UnreadableSlot>(&info.state)) {
        actions = {SlotAction::DeleteSlot, SlotAction::CancelAction};
        prompt = fmt::format("{} — {}", prompt, bad->text);
    } else {
        actions = {SlotAction::LoadSlot, SlotAction::DeleteSlot, SlotAction::CancelAction};
    }
    // The labels follow the order of actions, because update_actions turns the chosen index back
    // into an action. Cancel is last in each list, so labels.size() - 1 is its index: 2 with three
    // entries, 1 with two.
    std::vector<std::string> labels;
    for (const SlotAction a : actions)
        labels.emplace_back(slot_action_label(a));
    ui::MenuDialog dialog = ui::MenuDialog::create(ctx.gfx, prompt, labels, true, labels.size() - 1);
    state_ = {SaveLoadState::Actions{std::move(dialog), std::move(actions), row}};
}

// The slot is indexed unchecked, so row has to be valid. The Korean object particle depends on how
// the label ends and is therefore added by with_particle, while "에" has one form and stands in the
// text.
void SaveLoadScreen::open_confirm(const SaveLoadContext& ctx, std::uint64_t row, SlotAction action) {
    const std::string label = slot_label(slots_[row].slot);
    const std::string question =
        action == SlotAction::DeleteSlot
            ? fmt::format("{} 삭제할까요?", ui::with_particle(label, ui::ParticleKind::Object))
            : fmt::format("{}에 덮어쓸까요?", label);
    state_ = {SaveLoadState::Confirm{ui::ConfirmDialog::create(ctx.gfx, question), row, action}};
}

// Reads the slots again after an error, so the list shows the state the failed attempt left
// behind. The empty request keeps the screen open for another try.
ScreenRequest SaveLoadScreen::failed(const SaveLoadContext& ctx, std::string toast) {
    ctx.audio.play_cue(ctx.assets, "error");
    ctx.toasts.push(std::move(toast));
    refresh(ctx);
    return {};
}

// Carries out an action that needs no further question. The list becomes the active state before
// anything else, so each outcome, failures included, leaves no dialog open.
ScreenRequest SaveLoadScreen::apply(const SaveLoadContext& ctx, std::uint64_t row, SlotAction action) {
    state_ = {SaveLoadState::Browsing{}};
    if (row >= slots_.size()) {
        refresh(ctx);
        return {};
    }
    // A copy, because refresh replaces slots_ and would leave a reference dangling.
    const SlotKind slot = slots_[row].slot;
    switch (action) {
        case SlotAction::SaveHere: {
            if (!save_) return {};
            // A copy, so that the held record stays as it was and a failed save can be tried again.
            save::SaveGame copy = *save_;
            // The time is taken at the moment of writing; now_ dates from the last refresh and may
            // be older.
            copy.saved_at = clock_();
            if (auto written = write_save_slot(ctx.storage, slot, copy); !written)
                return failed(ctx, fmt::format("기록하지 못했습니다: {}", written.error().text()));
            ctx.toasts.push(fmt::format("{}에 기록했습니다.", slot_label(slot)));
            return {ScreenRequest::Pop{}};
        }
        case SlotAction::DeleteSlot: {
            // Success and failure both end in a refresh and stay on the screen, unlike a
            // successful save, which closes it.
            if (auto deleted = delete_save_slot(ctx.storage, slot, pack_id_); !deleted) {
                ctx.audio.play_cue(ctx.assets, "error");
                ctx.toasts.push(fmt::format("삭제하지 못했습니다: {}", deleted.error().text()));
            } else {
                ctx.toasts.push(fmt::format("{} 삭제했습니다.",
                                            ui::with_particle(slot_label(slot), ui::ParticleKind::Object)));
            }
            refresh(ctx);
            return {};
        }
        case SlotAction::LoadSlot: {
            // The record is read from storage at this point, as slots_ holds descriptions for
            // display. It can therefore fail even for a row that looked fine; the log gets the
            // detail and the player the shorter text.
            auto record = read_save_slot(ctx.storage, slot, pack_id_);
            if (!record) {
                ctx.log.warning(platform::log_target::kApp,
                                fmt::format("{}: {}", slot_debug_text(slot), record.error().detail()));
                return failed(ctx, record.error().text());
            }
            // The check compares the record with the loaded pack, so it is skipped when there is
            // none. A problem is shown here and the game is not asked to load.
            if (ctx.pack) {
                if (auto problem = check_save_resumable(*ctx.pack, *record))
                    return failed(ctx, std::move(*problem));
            }
            // Loading itself happens outside this screen: the record is moved into an event and
            // passed on as a request.
            return flow_request({FlowEvent::LoadGame{std::move(*record)}});
        }
        case SlotAction::CancelAction:
            break;
    }
    refresh(ctx);
    return {};
}

// Paints from back to front. An open dialog comes last, over a dark layer that covers the list and
// the hint, and at most one dialog exists because state_ holds a single alternative.
void SaveLoadScreen::draw(ScreenContext& app) {
    gfx::Gfx& gfx = app.gfx;
    platform::Renderer& r = gfx.renderer();
    const Size screen = gfx.canvas().screen_size();
    r.fill_rect({0, 0, screen.w, screen.h}, rgb(10, 13, 28));
    gfx::draw_gradient_h(r, {0, 0, screen.w, 20}, rgb(36, 53, 127), rgb(13, 22, 80, 0.6f));
    r.fill_rect({0, 20, screen.w, 1}, rgb(230, 236, 255, 0.6f));
    gfx.draw_text(save_mode() ? "기록하기" : "불러오기", 10, 2, {kShadow, kGold, FontKind::Main, 1});
    menu_.draw(gfx, app.time);
    draw_detail(gfx);

    const float hint_w = gfx.measure_text(kHint, FontKind::Small, 1);
    gfx.draw_text(kHint, screen.w - 8 - hint_w, screen.h - 15, {std::nullopt, kGrey, FontKind::Small, 1});

    if (const auto* actions = std::get_if<SaveLoadState::Actions>(&state_.value)) {
        r.fill_rect({0, 0, screen.w, screen.h}, {0, 0, 0, 0.35f});
        actions->dialog.draw(gfx, app.time);
    } else if (const auto* confirm = std::get_if<SaveLoadState::Confirm>(&state_.value)) {
        r.fill_rect({0, 0, screen.w, screen.h}, {0, 0, 0, 0.35f});
        confirm->dialog.draw(gfx, app.time);
    }
}

// Places the panel under the rows actually shown. With 7 rows on a screen 240 high, bottom is 28 +
// 112 + 12 = 152, so the panel starts at 158 and is 64 high. If less than 20 units of height
// remain there is no panel.
std::optional<platform::Rect> SaveLoadScreen::detail_rect(Size screen) const {
    const float bottom = menu_.y + static_cast<float>(menu_.shown_rows()) * menu_.row_height + kDetailGap;
    const float height = screen.h - bottom - kDetailFooter;
    if (!(height >= 20)) return std::nullopt;
    return platform::Rect{menu_.x, bottom + 6, menu_.width, height};
}

void SaveLoadScreen::draw_detail(gfx::Gfx& gfx) {
    const std::optional<platform::Rect> panel = detail_rect(gfx.canvas().screen_size());
    if (!panel || menu_.cursor >= slots_.size()) return;
    // Takes back the 6 units added in detail_rect, so the text offsets below count from the same
    // bottom value.
    const float bottom = panel->y - 6;
    ui::draw_panel(gfx.renderer(), *panel, false, 1);
    const float left = menu_.x + 10;
    const SlotInfo& info = slots_[menu_.cursor];
    if (const auto* saved = std::get_if<SlotInfo::SavedSlot>(&info.state)) {
        gfx.draw_text(saved->label, left, bottom + 12, {kShadow, kText, FontKind::Main, 1});
        // Uses the time of the last refresh, so this text agrees with the age in the row and does
        // not advance while the screen stays open.
        const std::string when = ui::format_saved_at(saved->saved_at, now_);
        std::string line =
            fmt::format("기록 시각 {}   플레이 {}", when, format_play_time(saved->play_seconds));
        if (saved->in_battle) line += "   전투 중";
        if (saved->in_scene) line += "   장면 중";
        gfx.draw_text(line, left, bottom + 29, {std::nullopt, kDim, FontKind::Small, 1});
    } else if (const auto* bad = std::get_if<SlotInfo::UnreadableSlot>(&info.state)) {
        gfx.draw_text("읽을 수 없는 기록입니다.", left, bottom + 12,
                      {std::nullopt, rgb(255, 138, 122), FontKind::Main, 1});
        // The wrap width leaves 10 units on either side, matching the left inset. At most two
        // lines are drawn, at offsets 29 and 41, and longer text is cut there.
        const std::vector<std::string> lines =
            gfx::wrap_text(gfx, bad->text, FontKind::Small, 1, menu_.width - 20);
        for (std::size_t i = 0; i < std::min<std::size_t>(lines.size(), 2); ++i)
            gfx.draw_text(lines[i], left, bottom + 29 + 12 * static_cast<float>(i),
                          {std::nullopt, kDim, FontKind::Small, 1});
    } else {
        gfx.draw_text("비어 있는 칸입니다.", left, bottom + 12, {std::nullopt, kDim, FontKind::Main, 1});
    }
}

ScreenRequest push_saveload_screen(std::unique_ptr<SaveLoadScreen> screen) {
    return push_request(std::move(screen));
}

}  // namespace kestrel::game
