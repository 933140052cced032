/*
 * Shows the officers of the campaign and, with free edit, lets their three abilities be changed.
 * The overview is a status window when the pack defines one and a plain list otherwise; both keep
 * their place in list.cursor, and opening an officer stores his roster position in index. Each
 * update handles the open question first, then the hidden command, then the back button, and then
 * the page that is showing. Whatever acts on a click marks the input consumed, which keeps the
 * later stages from acting on it again.
 */
#include "kestrel/game/screens/camp/officers.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/core.h>

#include "kestrel/campaign/state.hpp"
#include "kestrel/game/context.hpp"
#include "kestrel/game/gfx/text.hpp"
#include "kestrel/game/screens/camp/panels.hpp"
#include "kestrel/game/ui/toast.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/load/rules.hpp"
#include "screens/camp/app_parts.hpp"
#include "screens/camp/officers_parts.hpp"

namespace kestrel::game::camp {
namespace {

constexpr std::string_view kForbiddenQuestion =
    "금단의 비법\n이 명령은 게임의 균형을 무너뜨립니다. 그래도 쓰시겠습니까?";
// The marked spot in the top-left corner that runs the unlocked command.
constexpr platform::Rect kHiddenSpot{0, 1, 10, 10};

// The rows are what fits under the heading: a height of 270 gives 186 / 22, so 8 rows. A screen
// too low for one row still gets 1, and testing before the cast keeps a negative number from being
// turned into an unsigned one.
ListSettings officer_list_settings(Size screen) {
    const float rows = std::floor((screen.h - 84) / 22);
    return {10, 58, 22, 28, screen.w - 20, rows >= 1 ? static_cast<std::uint64_t>(rows) : 1, true, false};
}

// A missing campaign counts as an empty roster, so one comparison with the size covers both cases.
std::size_t roster_size(const campaign::CampaignState* campaign) {
    return campaign != nullptr ? campaign->roster.size() : 0;
}

// An officer whom the pack does not define is not a lord.
bool is_lord(const load::LoadedPack& pack, std::string_view officer) {
    const auto it = pack.officers.find(officer);
    return it != pack.officers.end() && it->second.lord;
}

std::int32_t side_sign(HeldSide side) {
    return side == HeldSide::Left ? -1 : (side == HeldSide::Right ? 1 : 0);
}

// A point exactly on the split belongs to the right half.
HeldSide side_of(float x) {
    return x < kAbilitySplit ? HeldSide::Left : HeldSide::Right;
}

// Click counts never wrap back to zero.
std::uint32_t one_more(std::uint32_t clicks) {
    return clicks == std::numeric_limits<std::uint32_t>::max() ? clicks : clicks + 1;
}

}  // namespace

// The edges of the area count as inside. At the very bottom the division gives 3, which the min
// turns back into row 2, so the result is always 0, 1 or 2.
std::optional<std::uint8_t> ability_row_at(Point p) {
    if (p.x < kAbilityLeft || p.x > kAbilityRight || p.y < kAbilityTop || p.y > kAbilityTop + 3 * kAbilityRow)
        return std::nullopt;
    return static_cast<std::uint8_t>(std::min(std::floor((p.y - kAbilityTop) / kAbilityRow), 2.0f));
}

// The result points into the pack and must not outlive it.
const pack::StatusFrame* status_frame_of(const load::LoadedPack* pack) {
    if (pack == nullptr || !pack->manifest.presentation.status_frame) return nullptr;
    return &*pack->manifest.presentation.status_frame;
}

// Numbers the abilities 0 to 2 from top to bottom; step_ability casts the same number to
// OfficerStat, so both orders have to agree. Any number above 1 reads lead.
std::int32_t ability_value(const campaign::OfficerState& officer, std::uint8_t stat) {
    switch (stat) {
        case 0:
            return officer.str;
        case 1:
            return officer.int_;
        default:
            return officer.lead;
    }
}

// One row per officer in roster order. A list row can therefore be used directly as a roster
// index, which the rest of the screen depends on.
std::vector<MenuRow> officer_list_rows(std::span<const campaign::OfficerState> roster,
                                       const load::LoadedPack& pack) {
    std::vector<MenuRow> rows;
    rows.reserve(roster.size());
    for (const campaign::OfficerState& officer : roster)
        rows.push_back(MenuRow::plain(officer_name(pack, officer.id)));
    return rows;
}

std::vector<StrategyRow> officer_strategy_rows(const load::LoadedPack& pack,
                                               const campaign::OfficerState& officer) {
    std::vector<StrategyRow> rows;
    // Taken by mutable reference so that an unknown id can be moved into its row instead of
    // copied; the lookup has to come before that move.
    for (std::string& id : load::strategies_known_at_level(pack, officer.class_, officer.level)) {
        const auto it = pack.strategies.find(id);
        // A strategy missing from the pack is still listed, under its bare id and with a cost of
        // 0.
        if (it == pack.strategies.end()) {
            rows.push_back({std::move(id), 0});
        } else {
            rows.push_back({it->second.name, it->second.mp});
        }
    }
    return rows;
}

// ---- the status window's geometry

StatusLayout StatusLayout::centred(const pack::StatusFrame& frame, Size screen) {
    // Rounded down to whole pixels: a frame 401 wide on a screen 480 wide starts at 39, not 39.5.
    // A frame larger than the screen gets a negative offset and hangs over both sides equally.
    return {frame,
            {std::floor((screen.w - static_cast<float>(frame.size[0])) / 2),
             std::floor((screen.h - static_cast<float>(frame.size[1])) / 2)}};
}

// Areas are stored as x, y, width and height from the frame's own corner. With an offset of 40, 20
// the area 10, 5, 30, 12 becomes 50, 25, 30, 12.
platform::Rect StatusLayout::place(const pack::FrameArea& area) const {
    return {offset.x + static_cast<float>(area[0]), offset.y + static_cast<float>(area[1]),
            static_cast<float>(area[2]), static_cast<float>(area[3])};
}

platform::Rect StatusLayout::whole() const {
    return {offset.x, offset.y, static_cast<float>(frame.size[0]), static_cast<float>(frame.size[1])};
}

// At least 1 even for a frame without slots, because the result is used as a divisor.
std::uint64_t StatusLayout::slots_per_page() const {
    return std::max<std::uint64_t>(frame.slots.size(), 1);
}

// Division rounded up, without adding to the count first: 13 officers on 5 slots give 2 full pages
// and 1 more, so 3. An empty roster still has 1 page, which keeps the pager's modulo valid.
std::uint64_t StatusLayout::pages(std::uint64_t officers) const {
    const std::uint64_t s = slots_per_page();
    return std::max<std::uint64_t>(officers / s + (officers % s != 0 ? 1 : 0), 1);
}

// Counts the leading slots whose icons share the first one's top edge: tops of 10, 10, 10, 60 give
// 3. If all of them match, the search ends at the end and the row is the whole page. The slots
// must be listed row by row for this to hold.
std::uint64_t StatusLayout::row_length() const {
    if (frame.slots.empty()) return 1;
    const std::uint32_t top = frame.slots.front().icon[1];
    const auto same =
        std::ranges::find_if(frame.slots, [&](const pack::StatusSlot& s) { return s.icon[1] != top; });
    return static_cast<std::uint64_t>(same - frame.slots.begin());
}

// ---- the screen

HiddenCommand hidden_command(ScreenContext& app) {
    // Binds to the state kept in the application, so what update_hidden changes is still there on
    // the next frame and after the screen is closed.
    return {app.forbidden.clicks, app.forbidden.armed, app.forbidden.unlocked};
}

void CampOfficersScreen::enter(ScreenContext& app, bool) {
    with_camp_context(app, [&](const CampContext& ctx) { enter_camp(ctx.data()); });
}

ScreenRequest CampOfficersScreen::update(ScreenContext& app) {
    // Keys, frame time and hidden state are not part of the camp context, so they are taken from
    // the application here and passed beside it.
    const platform::KeySet& keys = app.window().input().keys;
    const float dt = app.dt;
    const HiddenCommand hidden = hidden_command(app);
    return with_camp_context(app, [&](const CampContext& ctx) {
        return update_camp({ctx, keys, dt, hidden});
    });
}

void CampOfficersScreen::draw(ScreenContext& app) {
    const bool unlocked = app.forbidden.unlocked;
    with_camp_drawing(app, [&](const CampDrawContext& cx) { draw_camp(cx, unlocked); });
}

void CampOfficersScreen::enter_camp(const CampData& data) {
    if (data.pack == nullptr || data.campaign == nullptr) return;
    // The list is built anew, so the cursor is kept aside and selected again, which returns the
    // player to the same row.
    const std::uint64_t previous = list.cursor;
    list =
        list_menu(officer_list_rows(data.campaign->roster, *data.pack), officer_list_settings(data.screen));
    list.select(previous);
}

ScreenRequest CampOfficersScreen::update_camp(const OfficersContext& ctx) {
    const CampContext& camp = ctx.camp;
    Input& input = camp.input;
    // Closes the detail page once its officer is no longer in the roster. This has to come first:
    // the code below indexes the roster with index and dereferences the campaign unchecked while
    // detail is set. A missing campaign counts as size 0 and so closes the page too.
    if (detail && index >= roster_size(camp.campaign)) {
        detail = false;
        leave_adjust();
    }

    // While the question is open it alone gets the input, and nothing else on the screen moves.
    if (confirm) {
        const ui::Answer answer = confirm->update(input, camp.cues);
        if (answer == ui::Answer::Nothing) return {};
        // The answering input is used up, so it cannot also press something beneath the dialog.
        input.input_consumed = true;
        if (answer == ui::Answer::Yes) {
            ctx.hidden.unlocked = true;
            camp.cues.play_cue("treasure");
        } else {
            // After a No, the portrait clicks have to arm the command again before the question
            // can return.
            ctx.hidden.armed = false;
        }
        confirm.reset();
        return {};
    }
    // Runs ahead of the back button and the pages, since a click on a portrait would otherwise
    // turn to another officer.
    if (update_hidden(ctx)) return {};

    const Size frame = camp.gfx.canvas().screen_size();
    const pack::StatusFrame* status = status_frame_of(camp.pack);
    bool back = false;
    // The status window has its own close box, so the common back button works only on the detail
    // page and with the plain list.
    if ((detail || status == nullptr) && !input.input_consumed && input.click &&
        in_rect(*input.click, back_button_rect(frame))) {
        input.input_consumed = true;
        camp.cues.play_cue("cancel");
        // Only noted here, because its meaning depends on the page: it ends adjusting, closes the
        // detail page, or pops the screen.
        back = true;
    }

    if (detail) {
        if (camp.campaign->free_edit && adjust) {
            update_adjust(ctx, back);
        } else {
            update_detail(camp, back);
        }
        return {};
    }
    if (status != nullptr) return update_status_page(camp, StatusLayout::centred(*status, frame));
    if (back) return {ScreenRequest::Pop{}};
    const ui::MenuEvent event = list.update(input, camp.gfx, camp.cues);
    if (event.kind == ui::MenuEvent::Kind::Confirmed && event.index < roster_size(camp.campaign))
        open_detail(event.index);
    if (event.kind == ui::MenuEvent::Kind::Cancelled) return {ScreenRequest::Pop{}};
    return {};
}

// The corner spot once the command is unlocked, and the clicks on the lord's portrait before that. True
// when the frame's input went to either.
bool CampOfficersScreen::update_hidden(const OfficersContext& ctx) {
    const CampContext& camp = ctx.camp;
    Input& input = camp.input;
    if (input.input_consumed || !input.click) return false;
    const Point click = *input.click;
    if (ctx.hidden.unlocked) {
        // Once the command is unlocked, clicks on the portrait are no longer counted and go to the
        // page as usual.
        if (!in_rect(click, kHiddenSpot)) return false;
        input.input_consumed = true;
        if (camp.pack == nullptr || camp.campaign == nullptr) return true;
        // Kept so that the toast can show the difference: going from 500 to 1500 reads +1000.
        const std::int64_t gold = camp.campaign->gold;
        const std::optional<std::string> lord = camp.campaign->max_out_lord(*camp.pack);
        // Nothing is announced when no lord was raised, but the click still counts as used.
        if (!lord) return true;
        camp.cues.play_cue("levelup");
        const campaign::OfficerState* raised = camp.campaign->officer(*lord);
        ui::push_toast(camp.toasts,
                       fmt::format("금단의 비법: {} Lv {} · 무력·지력·통솔 {} · 군자금 +{}",
                                   officer_name(*camp.pack, *lord), raised != nullptr ? raised->level : 0,
                                   100, gfx::format_grouped(camp.campaign->gold - gold)));
        return true;
    }

    if (camp.pack == nullptr || camp.campaign == nullptr) return false;
    const auto& roster = camp.campaign->roster;
    bool on_lord = false;
    if (detail) {
        // Indexing is valid because update_camp has already closed the detail page if index was
        // out of range.
        on_lord = in_rect(click, kDetailPortrait) && is_lord(*camp.pack, roster[index].id);
    } else if (const pack::StatusFrame* status = status_frame_of(camp.pack)) {
        const StatusLayout layout = StatusLayout::centred(*status, camp.gfx.canvas().screen_size());
        on_lord = list.cursor < roster.size() && in_rect(click, layout.place(status->portrait)) &&
                  is_lord(*camp.pack, roster[list.cursor].id);
    }
    if (!on_lord) return false;
    input.input_consumed = true;
    ctx.hidden.clicks = one_more(ctx.hidden.clicks);
    // The comparison is strict: with a limit of 3, the fourth click arms the command. The count
    // then starts again at 0 for the second stage, which ends in the question instead of unlocking
    // directly.
    if (!ctx.hidden.armed && ctx.hidden.clicks > kForbiddenArmingClicks) {
        ctx.hidden.armed = true;
        ctx.hidden.clicks = 0;
        camp.cues.play_cue("phase");
    } else if (ctx.hidden.armed && ctx.hidden.clicks > kForbiddenConfirmClicks) {
        ui::ConfirmDialog question =
            ui::ConfirmDialog::create(camp.gfx, kForbiddenQuestion).with_labels("예", "아니오");
        // The dialog starts on No, so a confirm pressed straight away does not unlock anything.
        question.yes_selected = false;
        confirm = std::move(question);
    }
    return true;
}

// The detail page outside adjust mode: a click on an ability or Z starts adjusting with free edit; the
// back button, X, Z without free edit and the right button go back to the list; a click on either half of
// the frame or a direction goes to the previous or next officer, round the roster.
void CampOfficersScreen::update_detail(const CampContext& ctx, bool back) {
    Input& input = ctx.input;
    // A click on the back button has already been consumed by update_camp, so it cannot start
    // adjusting here.
    if (ctx.campaign->free_edit && !input.input_consumed) {
        const std::optional<std::uint8_t> row = input.click ? ability_row_at(*input.click) : std::nullopt;
        if (row || input.confirm) {
            input.input_consumed = true;
            ctx.cues.play_cue("confirm");
            adjust = true;
            // A click selects the ability under it; the confirm key has no position and starts
            // with the first.
            stat = row.value_or(0);
            return;
        }
    }
    // The cue was played by update_camp when it took the click, so none is played here.
    if (back) {
        detail = false;
        return;
    }
    if (input.input_consumed) return;
    // confirm gets this far only without free edit, since with it the branch above has already
    // returned.
    if (input.cancel || input.right_pressed || input.confirm) {
        input.input_consumed = true;
        ctx.cues.play_cue("cancel");
        detail = false;
        return;
    }
    int h = 0;
    if (input.click) {
        h = input.click->x < ctx.gfx.canvas().screen_size().w / 2 ? -1 : 1;
    } else if (input.dir) {
        h = *input.dir == Direction::Up || *input.dir == Direction::Left ? -1 : 1;
    }
    const std::size_t count = roster_size(ctx.campaign);
    // With one officer there is nowhere to go, and an empty roster must not reach the modulo
    // below.
    if (count <= 1 || h == 0) return;
    input.input_consumed = true;
    // count is added before 1 is taken away because the numbers are unsigned: of 5 officers, 0
    // going back gives (0 + 5 - 1) % 5 = 4, and 4 going on gives 0.
    index = h < 0 ? (index + count - 1) % count : (index + 1) % count;
    // Keeps the overview's cursor on the same officer, so closing the page returns to him and not
    // to the one first opened.
    list.select(index);
    ctx.cues.play_cue("cursor");
}

// Clears the held side and its time along with the mode; otherwise the next adjustment could begin
// with the big steps of the last one.
void CampOfficersScreen::leave_adjust() {
    adjust = false;
    held_dir = HeldSide::None;
    held_time = 0;
    repeat_button = HeldSide::None;
}

// Adjust mode: the pointer on an ability's left or right half steps it down or up, at once and again while
// the button stays there; Left and Right do the same by the keys' repeat, Up and Down choose the ability.
// The longer a side is held, the bigger the steps.
void CampOfficersScreen::update_adjust(const OfficersContext& ctx, bool back) {
    const CampContext& camp = ctx.camp;
    Input& input = camp.input;
    if (back) {
        leave_adjust();
        return;
    }
    if (!input.input_consumed && (input.cancel || input.right_pressed || input.confirm)) {
        input.input_consumed = true;
        camp.cues.play_cue("cancel");
        leave_adjust();
        return;
    }

    const Size frame = camp.gfx.canvas().screen_size();
    // A pointer outside the screen is on no row. An empty row compares unequal to stat, so the
    // tests below need no separate check.
    const std::optional<std::uint8_t> row =
        in_area(input.pointer, frame) ? ability_row_at(input.pointer) : std::nullopt;
    HeldSide pointer_step = HeldSide::None;
    // A press steps at once and sets the waiting time before the first repeat.
    if (!input.input_consumed && input.left_pressed && row) {
        stat = *row;
        repeat_button = side_of(input.pointer.x);
        repeat_timer = kRepeatDelay;
        pointer_step = repeat_button;
    } else if (repeat_button != HeldSide::None) {
        // Letting go, leaving the row or crossing to the other half ends the repeat, and only a
        // new press starts it again.
        if (input.left_down && row == stat && side_of(input.pointer.x) == repeat_button) {
            repeat_timer -= ctx.dt;
            if (repeat_timer <= 0) {
                // The timer is at or below 0 here, so the max always yields the full interval:
                // with an interval of 0.05, -0.02 gives max(0.03, 0.05) = 0.05. A long frame
                // therefore makes one step and not a burst.
                repeat_timer = std::max(repeat_timer + kRepeatInterval, kRepeatInterval);
                pointer_step = repeat_button;
            }
        } else {
            repeat_button = HeldSide::None;
        }
    }

    using platform::Key;
    const bool pointer_held = input.left_down && row == stat;
    HeldSide held = HeldSide::None;
    // Left is tested first and wins when both sides are held.
    if (ctx.keys.is_down(Key::Left) || ctx.keys.is_down(Key::A) ||
        (pointer_held && side_of(input.pointer.x) == HeldSide::Left)) {
        held = HeldSide::Left;
    } else if (ctx.keys.is_down(Key::Right) || ctx.keys.is_down(Key::D) || pointer_held) {
        held = HeldSide::Right;
    }
    // Changing sides or letting go starts the time again, so each new hold begins with small
    // steps.
    if (held != held_dir) {
        held_dir = held;
        held_time = 0;
    } else if (held != HeldSide::None) {
        held_time += ctx.dt;
    }
    // A side held for 0.5 steps by 1, for 1.5 by 5, and from 2 on by 10. The time is shared by
    // pointer and keys, so both speed up alike.
    const std::int32_t size = held_time < 1 ? 1 : (held_time < 2 ? 5 : 10);

    // A pointer step ends the frame, so a direction key arriving with it cannot step a second
    // time.
    if (pointer_step != HeldSide::None) {
        input.input_consumed = true;
        step_ability(camp, side_sign(pointer_step) * size);
        return;
    }
    if (input.input_consumed) return;
    // A click beside the abilities ends adjusting. One on a row changes nothing here, because the
    // press has already made its step.
    if (input.click && !ability_row_at(*input.click)) {
        input.input_consumed = true;
        camp.cues.play_cue("cancel");
        leave_adjust();
        return;
    }
    if (!input.dir) return;
    input.input_consumed = true;
    switch (*input.dir) {
        case Direction::Up:
            // Adding 2 modulo 3 goes one up without passing below zero: 0 becomes 2, and 2 becomes
            // 1.
            stat = static_cast<std::uint8_t>((stat + 2) % 3);
            camp.cues.play_cue("cursor");
            break;
        case Direction::Down:
            stat = static_cast<std::uint8_t>((stat + 1) % 3);
            camp.cues.play_cue("cursor");
            break;
        case Direction::Left:
            step_ability(camp, -size);
            break;
        case Direction::Right:
            step_ability(camp, size);
            break;
    }
}

// The campaign keeps the value within its bounds; a step that changes nothing is refused with "error".
void CampOfficersScreen::step_ability(const CampContext& ctx, std::int32_t change) {
    const campaign::OfficerState& officer = ctx.campaign->roster[index];
    // A copy is needed because officer refers to the roster entry that the edit below changes;
    // read afterwards, it would hide the difference.
    const std::int32_t old = ability_value(officer, stat);
    // Worked out wide: a loaded value near the ends of the type must not overflow on the way to the clamp.
    const std::int64_t wanted =
        std::clamp<std::int64_t>(std::int64_t{old} + change, std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max());
    const auto which = static_cast<campaign::OfficerStat>(stat);
    const std::optional<std::uint32_t> stored =
        ctx.campaign->edit_officer_stat(officer.id, which, static_cast<std::int32_t>(wanted));
    // Compares what was stored with the old value, not with the wanted one. If the upper bound
    // were 100, a step of 5 from 98 would store 100 and sound "cursor", while the next would store
    // 100 again and sound "error".
    ctx.cues.play_cue(stored && std::int64_t{*stored} != old ? "cursor" : "error");
}

// The status window: its close box, its pager (upper half back, lower half on, round the pages), its slots
// (a click chooses an officer, a second one opens him), then the keys.
ScreenRequest CampOfficersScreen::update_status_page(const CampContext& ctx, const StatusLayout& layout) {
    Input& input = ctx.input;
    if (input.input_consumed) return {};
    const std::uint64_t count = roster_size(ctx.campaign);
    const std::uint64_t per_page = layout.slots_per_page();
    // The page is not stored but follows from the cursor: with 5 slots, cursor 7 is on page 1.
    // Moving the cursor is thus all it takes to turn a page.
    const std::uint64_t page = list.cursor / per_page;
    const pack::StatusFrame& frame = layout.frame;

    if (input.click) {
        const Point click = *input.click;
        if (in_rect(click, layout.place(frame.close))) {
            input.input_consumed = true;
            ctx.cues.play_cue("cancel");
            return {ScreenRequest::Pop{}};
        }
        const platform::Rect pager = layout.place(frame.pager);
        if (in_rect(click, pager)) {
            input.input_consumed = true;
            const std::uint64_t pages = layout.pages(count);
            const bool upper = click.y < pager.y + pager.h / 2;
            // pages is added first to avoid going below zero: of 3 pages, 0 goes back to 2 and 2
            // goes on to 0.
            const std::uint64_t next = upper ? (page + pages - 1) % pages : (page + 1) % pages;
            // Lands on the first officer of the new page; the limit keeps an empty roster at 0.
            move_cursor(std::min(next * per_page, count > 0 ? count - 1 : 0));
            ctx.cues.play_cue("cursor");
            return {};
        }
        for (std::uint64_t k = 0; k < frame.slots.size(); ++k) {
            const std::uint64_t officer = page * per_page + k;
            const pack::StatusSlot& slot = frame.slots[k];
            // The last page may be only partly filled, and the slots after its last officer do not
            // react.
            if (officer >= count) break;
            if (!in_rect(click, layout.place(slot.icon)) && !in_rect(click, layout.place(slot.level)) &&
                !in_rect(click, layout.place(slot.troops)))
                continue;
            input.input_consumed = true;
            if (officer == list.cursor) {
                ctx.cues.play_cue("confirm");
                open_detail(officer);
            } else {
                move_cursor(officer);
                ctx.cues.play_cue("cursor");
            }
            return {};
        }
        // A click that hits nothing is left unconsumed, but the keys are not looked at in that
        // frame.
        return {};
    }

    if (input.dir) {
        // Signed, so that a step up or left can be negative and the check below can catch a target
        // under 0.
        const auto row = static_cast<std::int64_t>(layout.row_length());
        std::int64_t step = 0;
        switch (*input.dir) {
            case Direction::Up:
                step = -row;
                break;
            case Direction::Down:
                step = row;
                break;
            case Direction::Left:
                step = -1;
                break;
            case Direction::Right:
                step = 1;
                break;
        }
        const std::int64_t target = static_cast<std::int64_t>(list.cursor) + step;
        // Directions stop at both ends, unlike the pager, but they do cross pages: with 10 slots
        // in rows of 5, Down from 7 gives 12, which is on page 1.
        if (target < 0 || target >= static_cast<std::int64_t>(count)) return {};
        input.input_consumed = true;
        move_cursor(static_cast<std::uint64_t>(target));
        ctx.cues.play_cue("cursor");
        return {};
    }
    if (input.confirm && count > 0) {
        input.input_consumed = true;
        ctx.cues.play_cue("confirm");
        // The limit keeps a cursor beyond the roster from opening an officer who is not there.
        open_detail(std::min(list.cursor, count - 1));
        return {};
    }
    if (input.cancel || input.right_pressed) {
        input.input_consumed = true;
        ctx.cues.play_cue("cancel");
        return {ScreenRequest::Pop{}};
    }
    return {};
}

void CampOfficersScreen::open_detail(std::uint64_t officer) {
    detail = true;
    index = officer;
    // Each opened page starts outside adjust mode, with no side held over from the officer shown
    // before.
    leave_adjust();
}

void CampOfficersScreen::move_cursor(std::uint64_t officer) {
    list.select(officer);
}

}  // namespace kestrel::game::camp
