/*
 * Carries out one step of a scene. A step first clears the kept text if its kind calls for it and
 * goes into the record, then either takes effect at once or puts the screen into a play state that
 * holds the scene up until it is over. While skipping, pauses, texts and banners leave no play
 * state behind, but a choice and the end of the scene still do. Texts, titles and banners also go
 * into the backlog, and a request that comes back is for the caller to act on.
 */
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "kestrel/game/audio.hpp"
#include "kestrel/game/gfx/text.hpp"
#include "kestrel/game/screens/drama/drama.hpp"
#include "kestrel/game/ui/dialogue.hpp"
#include "kestrel/game/ui/toast.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/text/utf8.hpp"
#include "screens/drama/officers.hpp"

namespace kestrel::game {
namespace {

using drama::Highlight;
using drama::PlayState;
using kestrel::drama::Step;

// Steps that take the read text off the screen.
bool drops_kept_text(const Step& step) {
    using S = Step;
    // A choice is left out, since its menu is placed above the text kept from before, and so are
    // changes of picture or portrait.
    return drama::step_is<S::Wait, S::FadeOut, S::FadeIn, S::Title, S::Narration, S::Line, S::Joined,
                          S::Received, S::DuelAct>(step);
}

std::string join_lines(std::string_view text, std::string_view with) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += with;
        else
            out.push_back(c);
    }
    return out;
}

// Gives at least one line: an empty text yields one empty string, and a trailing newline adds an
// empty last line.
std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> out;
    while (true) {
        const std::size_t end = text.find('\n');
        out.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos) return out;
        text.remove_prefix(end + 1);
    }
}

bool portrait_on_stage(const drama::Stage& stage, const std::string& key) {
    return std::ranges::any_of(stage.slots, [&](const drama::PortraitSlot& s) { return s.key == key; });
}

// An officer the pack does not know gets a bare title with his id as the picture key. Otherwise
// the detail joins whichever of hanja and courtesy are filled in with the class and level, which
// are always there.
drama::Notice joined_notice(const load::LoadedPack& pack, const Step::Joined& joined) {
    drama::Notice notice;
    notice.title =
        joined.returned ? fmt::format("{} 복귀", joined.name) : fmt::format("{} 합류!", joined.name);
    const pack::OfficerDef* officer = pack.find_officer(joined.officer);
    if (officer == nullptr) {
        notice.kind = drama::notice_kind::Joined{joined.officer};
        return notice;
    }
    notice.kind = drama::notice_kind::Joined{drama::officer_portrait(*officer)};
    std::vector<std::string> parts;
    if (!officer->hanja.empty()) parts.push_back(officer->hanja);
    if (!officer->courtesy.empty()) parts.push_back(fmt::format("자 {}", officer->courtesy));
    const auto cls = pack.classes.find(officer->class_);
    parts.push_back(fmt::format("{} Lv{}", cls == pack.classes.end() ? officer->class_ : cls->second.name,
                                officer->level));
    std::string detail;
    for (const std::string& part : parts)
        detail += detail.empty() ? part : " · " + part;
    notice.detail = std::move(detail);
    return notice;
}

// None for a change of no gold and no item.
std::optional<drama::Notice> received_notice(const load::LoadedPack& pack, const Step::Received& received) {
    drama::Notice notice;
    // An item wins over gold: when both are set, the gold is not mentioned.
    if (!received.item) {
        if (received.gold == 0) return std::nullopt;
        // The magnitude of the smallest amount does not fit a signed 64-bit value: it is written unsigned.
        const std::uint64_t magnitude = received.gold < 0 ? 0 - static_cast<std::uint64_t>(received.gold)
                                                          : static_cast<std::uint64_t>(received.gold);
        // A loss of 500 becomes 500, with the sign told by the wording below. The smallest amount
        // has magnitude 2^63, one more than the signed maximum, so it is formatted with its minus
        // and the first character is cut off.
        const std::string amount =
            magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                ? gfx::format_grouped(std::numeric_limits<std::int64_t>::min()).substr(1)
                : gfx::format_grouped(static_cast<std::int64_t>(magnitude));
        notice.title =
            received.gold > 0 ? fmt::format("금 {} 획득", amount) : fmt::format("금 {} 지출", amount);
        notice.kind = drama::notice_kind::Received{"gold"};
        return notice;
    }
    if (const pack::ItemDef* item = pack.find_item(*received.item)) {
        notice.title = fmt::format("{} 획득", item->name);
        notice.kind =
            drama::notice_kind::Received{item->icon.empty() ? std::string("consumable") : item->icon};
        if (!item->hanja.empty()) notice.detail = item->hanja;
    } else {
        notice.title = fmt::format("{} 획득", *received.item);
        notice.kind = drama::notice_kind::Received{"consumable"};
    }
    return notice;
}

}  // namespace

// Skipped text does not become a play state: it jumps to its last page, fully shown, and is kept
// so that a following choice can be placed over it. Fast mode only reveals the current page at
// once and still enters the text state.
void DramaScreen::show_message(const Context&, drama::ShownText shown) {
    ui::TextFlow& flow = shown.flow;
    if (skipping) {
        // Without the test, the size minus one would wrap round on an empty list.
        flow.page = flow.pages.empty() ? 0 : flow.pages.size() - 1;
        if (!flow.pages.empty()) flow.shown = static_cast<float>(ui::page_char_count(flow.pages[flow.page]));
        kept_text = std::move(shown);
        return;
    }
    if (fast_now && flow.page < flow.pages.size())
        flow.shown = static_cast<float>(ui::page_char_count(flow.pages[flow.page]));
    state = {PlayState::Text{std::move(shown)}};
}

void DramaScreen::start_choice(const Context& ctx, std::vector<std::string> options) {
    ui::MenuDialog dialog = ui::MenuDialog::create(ctx.gfx, std::nullopt, options, false, 0);
    const Size area = ctx.screen();
    float target = static_cast<float>(area.h) - 70;
    if (kept_text) {
        const ui::TextFlow& flow = kept_text->flow;
        const ui::DialogueLayout layout =
            ui::dialogue_layout(flow.area_w, flow.area_h, flow.portrait.has_value());
        const float bottom = layout.box.y + layout.box.h;
        // The tallest part decides the top: with the box ending at 400, plain text gives 332, a
        // speaker 316 and a portrait 314, so with a portrait the menu ends at 308.
        float top = bottom - 68;
        if (flow.speaker) top = std::min(top, bottom - 84);
        if (flow.portrait) top = std::min(top, bottom - 86);
        target = top - 6;
    }
    // The menu inside the dialog keeps its own position, so both move by the same amount.
    const float shift = target - (dialog.y + dialog.h);
    dialog.y += shift;
    dialog.menu.y += shift;
    state = {PlayState::Choice{std::move(dialog), std::move(options)}};
}

// Shows a banner, or while skipping only a toast, with no cue and no pause. Either way just the
// title reaches the backlog.
void DramaScreen::show_banner(const Context& ctx, drama::Notice notice) {
    backlog.push(std::nullopt, fmt::format("【{}】", notice.title));
    if (skipping) {
        ctx.toasts.push(notice.title);
        return;
    }
    ctx.cue(std::holds_alternative<drama::notice_kind::Joined>(notice.kind) ? "levelup" : "treasure");
    state = {PlayState::Notice{std::move(notice)}};
}

std::optional<ScreenRequest> DramaScreen::exec_scene_command(Context& ctx, Step step) {
    // Comes before the step runs, because skipped text becomes the kept text during it and would
    // be wiped.
    if (drops_kept_text(step)) kept_text.reset();
    // Recorded before it runs, so a snapshot taken while the step is playing already contains it.
    record.record(step);
    std::optional<ScreenRequest> request;
    std::visit(
        [&](auto& s) {
            using T = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<T, Step::Background>) {
                // A scene's first background shows at once: there is nothing yet to cross-fade from.
                stage.apply(step, skipping || !blocked_once);
            } else if constexpr (std::is_same_v<T, Step::Picture> || std::is_same_v<T, Step::Show> ||
                                 std::is_same_v<T, Step::Hide>) {
                stage.apply(step, skipping);
            } else if constexpr (std::is_same_v<T, Step::Music>) {
                // Music changes even while skipping, so the track matches the point where the skip
                // ends.
                if (s.track)
                    ctx.audio.play_music(*s.track);
                else
                    ctx.audio.stop_music();
            } else if constexpr (std::is_same_v<T, Step::Sound>) {
                if (!skipping) ctx.cue(s.key);
            } else if constexpr (std::is_same_v<T, Step::Wait>) {
                if (!skipping) state = {PlayState::Wait{static_cast<float>(s.ms) / 1000.0f}};
            } else if constexpr (std::is_same_v<T, Step::FadeOut> || std::is_same_v<T, Step::FadeIn>) {
                stage.apply(step, skipping);
                if (!skipping) state = {PlayState::FadeWait{}};
            } else if constexpr (std::is_same_v<T, Step::Title>) {
                backlog.push(std::nullopt, fmt::format("【{}】", join_lines(s.text, " ")));
                if (!skipping) state = {PlayState::Title{{split_lines(s.text), 0, 3.2f}}};
            } else if constexpr (std::is_same_v<T, Step::Narration>) {
                backlog.push(std::nullopt, s.text);
                show_message(ctx, {ui::build_narration_pages(ctx.gfx, s.text), {Highlight::Nobody{}}});
            } else if constexpr (std::is_same_v<T, Step::Line>) {
                backlog.push(s.speaker, s.text);
                Highlight lit{Highlight::Nobody{}};
                // Only a portrait standing on the stage is lit up; otherwise nobody is, though the
                // text box is still given the portrait.
                if (s.portrait && portrait_on_stage(stage, *s.portrait))
                    lit = {Highlight::Portrait{*s.portrait}};
                std::optional<std::string_view> portrait;
                if (s.portrait) portrait = *s.portrait;
                show_message(ctx, {ui::build_dialogue_pages(ctx.gfx, s.speaker, portrait, s.text), lit});
            } else if constexpr (std::is_same_v<T, Step::Choice>) {
                // Fast-forward ends here, and the menu opens even while skipping.
                fast_forward = false;
                start_choice(ctx, s.options);
            } else if constexpr (std::is_same_v<T, Step::Joined>) {
                if (ctx.pack != nullptr) show_banner(ctx, joined_notice(*ctx.pack, s));
            } else if constexpr (std::is_same_v<T, Step::Received>) {
                if (ctx.pack != nullptr)
                    if (std::optional<drama::Notice> notice = received_notice(*ctx.pack, s))
                        show_banner(ctx, std::move(*notice));
            } else if constexpr (std::is_same_v<T, Step::Duel>) {
                duel = drama::DuelView::create(s.left, s.right,
                                               drama::scene_background_key(s.bg, s.left, s.right, terrain));
            } else if constexpr (std::is_same_v<T, Step::DuelAct>) {
                if (!duel) {
                    // The return leaves only the lambda; the request goes out after the visit.
                    request = fail_scene(ctx, drama::kDuelActWithoutDuel);
                    return;
                }
                // The act is planned in both cases. Skipping then moves the fighter straight to
                // its last frame, so the next act starts from the right positions.
                const std::string_view cue = duel->act(s.side, s.act);
                if (skipping) {
                    duel->update(0, true);
                } else {
                    if (!cue.empty()) ctx.cue(cue);
                    state = {PlayState::Duel{}};
                }
            } else if constexpr (std::is_same_v<T, Step::DuelEnd>) {
                duel.reset();
            } else if constexpr (std::is_same_v<T, Step::End>) {
                state = {PlayState::Finished{}};
                overlay = {drama::DramaOverlay::None{}};
                request = end_request();
            }
        },
        step.value);
    if (request) return request;
    // Latches on the first step that holds the scene up; from then on a background may cross-fade.
    // Skipped pauses leave the state idle and do not count.
    if (!state.is<PlayState::Idle>()) blocked_once = true;
    return std::nullopt;
}

}  // namespace kestrel::game
