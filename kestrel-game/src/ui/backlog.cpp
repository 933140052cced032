/*
 * Turns past dialogue entries into a scrollable list in a panel, and also looks up hit regions by
 * point. Creation wraps the entries into lines of fixed height and sums them; that sum and the
 * panel height bound the scroll offset, which update changes and draw reads. The lines are laid
 * out once, so a different canvas size needs a new view. Update returns true when the view should
 * close.
 */
#include "kestrel/game/ui/backlog.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "kestrel/game/gfx/draw.hpp"
#include "kestrel/game/gfx/text.hpp"
#include "kestrel/game/ui/panel.hpp"

namespace kestrel::game::ui {
namespace {

using gfx::Color;
using gfx::rgb;

constexpr Color kTitle = rgb(245, 208, 106);
constexpr Color kHint = rgb(169, 176, 212);
constexpr Color kSpeaker = rgb(255, 227, 154);
constexpr Color kText = rgb(244, 241, 228);
constexpr Color kShadow{0, 0, 0, 0.7f};
constexpr float kLineHeight = 16;
constexpr float kGapHeight = 6;

constexpr std::string_view kTitleText = "최근 대사";
constexpr std::string_view kHintText = "방향키·휠·끌기 스크롤 · X·터치 닫기";
constexpr std::string_view kEmptyText = "아직 대사가 없습니다.";

// Creation sums these heights and draw advances by them, so both must take them from here or the
// scroll range would stop matching the picture.
float line_height(const BacklogLine& line) {
    return line.kind == BacklogLine::Kind::Gap ? kGapHeight : kLineHeight;
}

}  // namespace

float BacklogView::inner_width() const {
    return std::max(w - 16, 0.0f);
}

float BacklogView::view_height() const {
    return std::max(h - 16, 0.0f) - 22;
}

// Zero when the list fits. With 200 units of content in a 150-unit view, the offset runs from 0 to
// 50.
float BacklogView::max_scroll() const {
    return std::max(content_height - view_height(), 0.0f);
}

BacklogView BacklogView::create(gfx::Gfx& gfx, std::span<const BacklogEntry> entries) {
    BacklogView view;
    const gfx::Size screen = gfx.canvas().screen_size();
    view.w = screen.w - 56;
    view.h = screen.h - 28;
    // Text is drawn 10 units in, so taking 14 off leaves 4 free at the right. A 480-wide canvas
    // gives a panel of 424, an inner width of 408 and a wrap width of 394.
    const float wrap_width = view.inner_width() - 14;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const BacklogEntry& entry = entries[i];
        if (i > 0) view.lines.push_back({BacklogLine::Kind::Gap, {}});
        if (entry.speaker) view.lines.push_back({BacklogLine::Kind::Speaker, *entry.speaker});
        for (std::string& line : gfx::wrap_text_fewest_lines(gfx, entry.text, wrap_width))
            view.lines.push_back({BacklogLine::Kind::Text, std::move(line)});
    }
    for (const BacklogLine& line : view.lines)
        view.content_height += line_height(line);
    // Opens at the end of the list, on the last entry; content_height must be complete by now.
    view.scroll = view.max_scroll();
    return view;
}

bool BacklogView::update(Input& input, const platform::KeySet& keys, CuePlayer& cues) {
    const float top = max_scroll();
    if (input.input_consumed) {
        scroll = std::min(std::max(scroll, 0.0f), top);
        return false;
    }
    if (input.confirm || input.cancel || input.right_pressed || input.click) {
        // Taken, so that the press that closes the view does not also act on the scene under it.
        input.input_consumed = true;
        cues.play_cue("cancel");
        return true;
    }
    // The scroll sources add to one delta, so keys, wheel and drag in the same frame combine. A
    // drag subtracts its movement, so the text follows the finger: dragging down by 10 lowers the
    // offset by 10.
    float d = 0;
    if (input.dir == Direction::Up) d -= kLineHeight;
    if (input.dir == Direction::Down) d += kLineHeight;
    if (keys.went_down(platform::Key::PageUp)) d -= page_step();
    if (keys.went_down(platform::Key::PageDown)) d += page_step();
    d += kLineHeight * static_cast<float>(input.wheel);
    if (input.drag) d -= input.drag->delta.y;
    scroll = std::min(std::max(scroll + d, 0.0f), top);
    return false;
}

void BacklogView::draw(gfx::Gfx& gfx) const {
    platform::Renderer& r = gfx.renderer();
    const gfx::Size screen = gfx.canvas().screen_size();
    r.fill_rect({0, 0, screen.w, screen.h}, {0, 0, 0.02f, 0.55f});
    draw_panel(r, {x, y, w, h}, false, 1);

    const float ix = inner_left();
    const float iw = inner_width();
    const float t_top = list_top();
    const float v = view_height();
    gfx.draw_text(kTitleText, ix + 2, y + 8, {kShadow, kTitle, gfx::FontKind::Main, 1});
    const float hint_w = gfx.measure_text(kHintText, gfx::FontKind::Small, 1);
    gfx.draw_text(kHintText, ix + iw - 2 - hint_w, y + 10, {std::nullopt, kHint, gfx::FontKind::Small, 1});
    r.fill_rect({ix, t_top - 5, iw, 1}, rgb(10, 17, 64));
    r.fill_rect({ix, t_top - 4, iw, 1}, {1, 1, 1, 0.18f});

    if (lines.empty()) {
        const float tw = gfx.measure_text(kEmptyText, gfx::FontKind::Main, 1);
        gfx.draw_text(kEmptyText, ix + std::round((iw - tw) / 2), t_top + v / 2 - 8,
                      {std::nullopt, kHint, gfx::FontKind::Main, 1});
        return;
    }

    // At the largest offset the last line ends right on the list's lower edge; the half unit of
    // slack in the test below keeps rounding from hiding it.
    float t = t_top - scroll;
    for (const BacklogLine& line : lines) {
        const float lh = line_height(line);
        // A line the list's edges would cut is left out whole.
        if (line.kind != BacklogLine::Kind::Gap && t >= t_top - 0.5f && t + kLineHeight <= t_top + v + 0.5f) {
            if (line.kind == BacklogLine::Kind::Speaker) {
                gfx.draw_text(line.text, ix, t, {kShadow, kSpeaker, gfx::FontKind::Main, 1});
            } else {
                gfx.draw_text(line.text, ix + 10, t, {kShadow, kText, gfx::FontKind::Main, 1});
            }
        }
        t += lh;
    }

    const float cx = ix + iw / 2;
    // The arrows show which way there is more to read; half a unit of slack keeps a rounding
    // remainder from lighting one at either end.
    if (scroll > 0.5f)
        gfx::fill_triangle(r, {cx - 3, t_top - 1}, {cx + 3, t_top - 1}, {cx, t_top - 5}, kTitle);
    if (scroll < max_scroll() - 0.5f) {
        const float b = t_top + v + 3;
        gfx::fill_triangle(r, {cx - 3, b - 2}, {cx + 3, b - 2}, {cx, b + 2}, kTitle);
    }
}

// Searches from cursor and leaves it just past the match, so repeated calls walk through
// overlapping regions in order. Edges count as inside, so a point on a shared edge matches both
// neighbours in turn. With no match, cursor ends at the size and a default region comes back.
HitRegion find_hit_region(std::span<const HitRegion> regions, std::size_t& cursor, platform::Point point) {
    for (std::size_t i = cursor; i < regions.size(); ++i) {
        const HitRegion& r = regions[i];
        if (r.id == HitRegion::kNoRegion) continue;
        if (point.x >= r.x && point.x <= r.x + r.w && point.y >= r.y && point.y <= r.y + r.h) {
            cursor = i + 1;
            return r;
        }
    }
    cursor = regions.size();
    return HitRegion{};
}

bool key_pressed_if_enabled(const Input& input, const platform::KeySet& keys, platform::Key key) {
    return !input.input_consumed && keys.went_down(key);
}

}  // namespace kestrel::game::ui
