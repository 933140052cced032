/*
 * Splits wrapped text into pages and plays them back: characters appear at the chosen text speed,
 * then the page waits to be turned. A flow is built once for the current canvas size, updated with
 * input and elapsed time, and read through the visible-line functions. Progress is a fractional
 * character count, and every reader turns it into whole characters through the same function, so
 * what is drawn agrees with what update takes as complete.
 */
#include "kestrel/game/ui/textflow.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "kestrel/game/gfx/text.hpp"
#include "kestrel/game/ui/dialogue.hpp"
#include "kestrel/text/utf8.hpp"

namespace kestrel::game::ui {
namespace {

using platform::Key;

// The hold that speeds the reveal up; left Control is the drama screen's fast-forward, not this.
bool speed_up_held(const Input& input, const platform::KeySet& keys) {
    return keys.is_down(Key::Z) || keys.is_down(Key::Enter) || keys.is_down(Key::Space) || input.left_down;
}

bool confirm_or_tap(const Input& input) {
    return input.confirm || input.click.has_value();
}

// The page on screen; a page index outside the pages is a fault of the owner that set it.
const Page& current_page(const TextFlow& flow) {
    return flow.pages.at(flow.page);
}

}  // namespace

// Returns at least one page, so index 0 is valid even for empty text, which becomes a single empty
// line. A page size of 0 is treated as 1.
std::vector<Page> paginate_lines(std::vector<std::string> lines, std::size_t n) {
    const std::size_t per_page = std::max<std::size_t>(n, 1);
    std::vector<Page> pages;
    if (lines.empty()) {
        pages.push_back(Page{std::string()});
        return pages;
    }
    // Rounds up: 7 lines at 3 per page give (7 + 2) / 3 = 3 pages, holding 3, 3 and 1 lines.
    pages.reserve((lines.size() + per_page - 1) / per_page);
    for (std::size_t i = 0; i < lines.size(); i += per_page) {
        const std::size_t end = std::min(lines.size(), i + per_page);
        // The lines are this function's own copy and the ranges don't overlap, so each string can
        // be moved out.
        pages.emplace_back(std::make_move_iterator(lines.begin() + static_cast<std::ptrdiff_t>(i)),
                           std::make_move_iterator(lines.begin() + static_cast<std::ptrdiff_t>(end)));
    }
    return pages;
}

float dialogue_wrap_width(float area_w, bool with_portrait) {
    // Only the text width is read from the layout, so a height of 0 is passed.
    return dialogue_layout(area_w, 0, with_portrait).text_width();
}

TextFlow build_dialogue_pages(gfx::Gfx& gfx, std::string_view speaker,
                              std::optional<std::string_view> portrait, std::string_view text) {
    TextFlow flow;
    const gfx::Size area = gfx.canvas().screen_size();
    flow.area_w = area.w;
    flow.area_h = area.h;
    if (!speaker.empty()) flow.speaker = std::string(speaker);
    if (portrait) flow.portrait = std::string(*portrait);
    const float width = dialogue_wrap_width(area.w, portrait.has_value());
    flow.pages = paginate_lines(gfx::wrap_text_fewest_lines(gfx, text, width), kLinesPerPage);
    return flow;
}

TextFlow build_narration_pages(gfx::Gfx& gfx, std::string_view text) {
    TextFlow flow = build_dialogue_pages(gfx, {}, std::nullopt, text);
    flow.centred = true;
    return flow;
}

// Counts characters and not bytes, so that the reveal runs at the same pace in any script; breaks
// between lines don't count.
std::size_t page_char_count(const Page& page) {
    std::size_t n = 0;
    for (const std::string& line : page)
        n += text::count_chars(line);
    return n;
}

std::size_t revealed_chars(float shown, std::size_t count) {
    // Written negated so that NaN also reveals nothing.
    if (!(shown > 0)) return 0;
    // Handled before the cast below, because converting a float too large for the integer type is
    // undefined.
    if (shown >= static_cast<float>(count)) return count;
    return std::min(static_cast<std::size_t>(std::floor(shown)), count);
}

// Spends the revealed characters line by line: with lines of 10 and 8 characters and 13.5 shown,
// the first comes back whole and the second as its first 3. Lines not yet reached are left out.
// The views point into the page, which must outlive them.
std::vector<std::string_view> visible_page_lines(const Page& page, float shown) {
    std::size_t budget = revealed_chars(shown, page_char_count(page));
    std::vector<std::string_view> out;
    for (const std::string& line : page) {
        if (budget == 0) break;
        const std::size_t n = text::count_chars(line);
        if (n <= budget) {
            out.emplace_back(line);
            budget -= n;
        } else {
            // The budget is in characters, so it is turned into a byte offset that doesn't split
            // one.
            out.push_back(std::string_view(line).substr(0, text::byte_offset_of_char(line, budget)));
            break;
        }
    }
    return out;
}

std::optional<float> reveal_rate(store::TextSpeed speed) {
    switch (speed) {
        case store::TextSpeed::Slow:
            return 18.0f;
        case store::TextSpeed::Normal:
            return 36.0f;
        case store::TextSpeed::Fast:
            return 80.0f;
        case store::TextSpeed::Instant:
            break;
    }
    // No rate means no gradual reveal; update then shows the page at once.
    return std::nullopt;
}

std::vector<std::string_view> textflow_visible_lines(const TextFlow& flow) {
    return visible_page_lines(current_page(flow), flow.shown);
}

bool textflow_is_revealing(const TextFlow& flow) {
    const std::size_t count = page_char_count(current_page(flow));
    return revealed_chars(flow.shown, count) < count;
}

FlowStep TextFlow::update(Input& input, const platform::KeySet& keys, float dt, store::TextSpeed speed,
                          bool skip) {
    if (finished) return FlowStep::Finished;
    const float count = static_cast<float>(page_char_count(current_page(*this)));
    if (textflow_is_revealing(*this)) {
        // Idle time is meant for a fully shown page, so it restarts for as long as text is still
        // appearing.
        idle = 0;
        const std::optional<float> rate = reveal_rate(speed);
        if (!rate || skip) {
            shown = count;
        } else {
            const float step = *rate * (speed_up_held(input, keys) ? 4.0f : 1.0f) * dt;
            if (step > 0 && std::isfinite(step)) shown = std::min(shown + step, count);
        }
        // Consuming the press keeps it from also turning the page it has just completed.
        if (!input.input_consumed && confirm_or_tap(input)) {
            input.input_consumed = true;
            shown = count;
        }
        // Checked again after the step, so a page completed in this call already reports Waiting.
        return textflow_is_revealing(*this) ? FlowStep::Revealing : FlowStep::Waiting;
    }
    idle += dt;
    bool turn = false;
    if (!input.input_consumed && confirm_or_tap(input)) {
        input.input_consumed = true;
        // Skipping turns a page only after it has stood for kSkipTurnDelay; a press turns it
        // without that wait.
        turn = true;
    } else if (skip && idle >= kSkipTurnDelay) {
        turn = true;
    }
    if (!turn) return FlowStep::Waiting;
    idle = 0;
    // The page index is not moved past the end, so the last page can still be read once the flow
    // has finished.
    if (page + 1 >= pages.size()) {
        finished = true;
        return FlowStep::Finished;
    }
    ++page;
    shown = 0;
    return FlowStep::Revealing;
}

}  // namespace kestrel::game::ui
