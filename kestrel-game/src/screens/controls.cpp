/*
 * Shows the key help as a scrolling list built from the constant tables below. enter lays the
 * tables out for the screen width into lines_ and heights_, two lists with one entry per line that
 * must grow together. update moves scroll_ in whole lines or closes the screen, and draw paints
 * the lines that fit. enter has to run before the other two, because it sets the area and content
 * height they use.
 */
#include "kestrel/game/screens/controls.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include <fmt/core.h>

#include "kestrel/game/assets/store.hpp"
#include "kestrel/game/audio.hpp"
#include "kestrel/game/context.hpp"
#include "kestrel/game/gfx/draw.hpp"
#include "kestrel/game/gfx/text.hpp"
#include "kestrel/game/input.hpp"
#include "kestrel/game/ui/panel.hpp"
#include "kestrel/platform/window.hpp"

namespace kestrel::game {
namespace {

using gfx::FontKind;
using gfx::rgb;

struct HelpRow {
    std::string_view action;
    std::string_view keys;
};

// Refers to its rows without owning them, so they must live as long as the section; the tables
// here are constants at namespace scope.
struct HelpSection {
    std::string_view title;
    std::span<const HelpRow> rows;
};

// Display text only: changing a key here changes the help, not the binding.
constexpr HelpRow kAlways[] = {
    {"조작 안내", "F1"},
    {"순간 저장", "F5 / 대사·전투·캠프 메뉴의 '순간 저장'"},
    {"순간 불러오기", "F9 / 대사·전투·캠프 메뉴의 '순간 불러오기'"},
    {"순간 저장 칸 (1~4)", "F6 / 설정의 '순간 저장 칸'"},
    {"전체 화면", "F11 · Alt+Enter"},
    {"화면 표시 (FPS)", "F3"},
};
constexpr HelpRow kCommon[] = {
    {"결정", "Z · Enter · Space / 클릭 · 탭"},
    {"취소 · 메뉴", "X · Esc · Backspace / 오른쪽 클릭"},
    {"목록 이동", "방향키 · WASD / 마우스 휠"},
    {"기록 삭제", "Delete (불러오기 화면)"},
};
constexpr HelpRow kBattle[] = {
    {"커서 이동", "방향키 · WASD / 마우스 이동"},
    {"지도 이동", "Shift+휠 (가로) / 화면 가장자리 · 드래그 · 휠 · 오른쪽 드래그"},
    {"행동 가능한 부대", "Tab · E (다음) · Q (이전)"},
    {"연출 빨리 감기", "Z · Enter · Space 누르고 있기"},
};
constexpr HelpRow kScenes[] = {
    {"빨리 넘기기", "Ctrl · Tab · X 길게 누르기 / 오른쪽 위 버튼"},
    {"최근 대사", "L · PageUp / 휠 위로 · 오른쪽 위 버튼"},
    {"장면 메뉴", "X 짧게 / 오른쪽 클릭"},
};
constexpr HelpRow kOriginal[] = {
    {"폴더 열기", "Enter · Z / 클릭"},      {"상위 폴더", "Backspace · .."},
    {"글자로 찾기", "폴더 이름의 첫 글자"}, {"한 쪽씩 넘기기", "PageUp · PageDown"},
    {"경로 붙여 넣기", "Ctrl+V · Cmd+V"},
};
// The order here is the order on screen and also the basis for the row numbers that row_at
// resolves.
constexpr HelpSection kSections[] = {
    {"언제나", kAlways},
    {"공통", kCommon},
    {"전투", kBattle},
    {"대사 · 장면", kScenes},
    {"원작 데이터 (폴더 고르기)", kOriginal},
};

constexpr float kLine = 12;
// Two lines of kLine. Header and row heights are all multiples of 12, which keeps lines aligned
// when scrolling by whole lines.
constexpr float kHeaderHeight = 24;
constexpr float kWheelStep = 36;
constexpr std::string_view kFooter = "Z · X · F1 · 클릭 — 닫기   방향키 · 휠 — 넘기기";

// Takes a row number that runs on through all sections and subtracts each section's size until it
// fits. kAlways has 6 rows, so index 7 becomes 1, the second row of kCommon.
const HelpRow& row_at(std::size_t index) {
    for (const HelpSection& section : kSections) {
        if (index < section.rows.size()) return section.rows[index];
        index -= section.rows.size();
    }
    return kAlways[0];  // rows are laid out from the table, so every index is inside it
}

// Centred in the panel, which leaves 4 units on either side.
float centred_left(gfx::Gfx& gfx, std::string_view text, FontKind font, float screen_w) {
    return 4 + std::round((screen_w - 8 - gfx.measure_text(text, font, 1)) / 2);
}

}  // namespace

float ControlsScreen::page() const {
    // The visible height cut to whole lines, at least one: 230 gives 19 lines, or 228.
    return std::max(std::floor(height_ / kLine) * kLine, kLine);
}

float ControlsScreen::max_scroll() const {
    // Zero when everything fits. Content and page are both multiples of kLine, so the furthest
    // position is too.
    return std::max(content_height_ - page(), 0.0f);
}

void ControlsScreen::enter(ScreenContext& app, bool) {
    // Layout starts from nothing each time, or a second entry would append all the lines again.
    lines_.clear();
    heights_.clear();
    content_height_ = 0;
    const platform::Size screen = app.gfx.canvas().screen_size();
    // Keys are drawn from x = 110, so this width leaves 20 free at the right edge. The floor of 40
    // keeps it positive on a narrow screen.
    const float wrap_width = std::max(screen.w - 130, 40.0f);
    // Not reset between sections, because row_at expects a running number.
    std::size_t row = 0;
    for (std::size_t s = 0; s < std::size(kSections); ++s) {
        lines_.push_back({HelpLine::Header{s}});
        heights_.push_back(kHeaderHeight);
        for (const HelpRow& help : kSections[s].rows) {
            std::vector<std::string> keys =
                gfx::wrap_text(app.gfx, help.keys, FontKind::Small, 1, wrap_width);
            // An empty key text still takes one line, as the action label needs it. The size has
            // to be read before the next statement moves keys away.
            heights_.push_back(kLine * static_cast<float>(std::max<std::size_t>(keys.size(), 1)));
            lines_.push_back({HelpLine::Row{row++, std::move(keys)}});
        }
    }
    for (float h : heights_)
        content_height_ += h;
    x_ = 10;
    y_ = 24;
    width_ = screen.w - 20;
    height_ = std::max(screen.h - 18 - 24, 1.0f);
    scroll_ = 0;
}

ScreenRequest ControlsScreen::update(ScreenContext& app) {
    const Input& in = app.input;
    const platform::KeySet& keys = app.window().input().keys;
    float d = 0;
    if (!in.input_consumed) {
        if (in.dir == Direction::Up) d -= kLine;
        if (in.dir == Direction::Down) d += kLine;
        if (keys.went_down(platform::Key::PageUp)) d -= page();
        if (keys.went_down(platform::Key::PageDown)) d += page();
        // The pointer must be inside the view as well as the list area for the wheel to count.
        if (in_rect(in.pointer, {0, 0, in.view_size.w, in.view_size.h}) &&
            in_rect(in.pointer, {x_, y_, width_, height_}))
            d += kWheelStep * static_cast<float>(in.wheel);
        // Subtracted so that the content follows the pointer: dragging down brings earlier lines
        // back. Where the drag began decides, not where it is now.
        if (in.drag && in_rect(in.drag->start, {x_, y_, width_, height_})) d -= in.drag->delta.y;
    }
    // Snaps to the nearest whole line, then limits the range: 29 goes to 24 and 31 to 36. Half
    // lines would leave rows cut at the edges.
    scroll_ = std::min(std::max(std::round((scroll_ + d) / kLine) * kLine, 0.0f), max_scroll());
    if (!in.input_consumed &&
        (in.confirm || in.click || in.cancel || in.right_pressed || keys.went_down(platform::Key::F1))) {
        app.audio.play_cue(app.assets, "cancel");
        return {ScreenRequest::Pop{}};
    }
    return {};
}

void ControlsScreen::draw(ScreenContext& app) {
    gfx::Gfx& gfx = app.gfx;
    platform::Renderer& r = gfx.renderer();
    const platform::Size screen = gfx.canvas().screen_size();
    const float w = screen.w;
    const float h = screen.h;
    const gfx::Color shadow{0, 0, 0, 0.7f};
    const gfx::Color gold = rgb(245, 208, 106);
    const gfx::Color secondary = rgb(169, 176, 212);

    if (overlay_) {
        r.fill_rect({0, 0, w, h}, {0, 0, 0.02f, 0.72f});
    } else {
        ui::draw_backdrop(r, w, h, app.time);
    }
    ui::draw_panel(r, {4, 2, w - 8, h - 4}, false, 1);
    gfx.draw_text("조작", centred_left(gfx, "조작", FontKind::Main, w), 7, {shadow, gold, FontKind::Main, 1});

    const float factor = static_cast<float>(gfx.canvas().factor());
    // Top of the first line, above the list area once scrolled. It advances for skipped lines too.
    float t = y_ - scroll_;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const float lh = heights_[i];
        // Only lines wholly inside the area are drawn, so no clipping is needed. The half unit
        // allows for rounding in the sums.
        if (t >= y_ - 0.5f && t + lh <= y_ + height_ + 0.5f) {
            if (const auto* header = std::get_if<HelpLine::Header>(&lines_[i].value)) {
                // The title takes the lower half of the header's 24 units, leaving a gap after the
                // section before.
                gfx.draw_text(fmt::format("[{}]", kSections[header->section].title), 10, t + 12,
                              {shadow, gold, FontKind::Small, 1});
            } else {
                const auto& row = std::get<HelpLine::Row>(lines_[i].value);
                // Centres the action beside wrapped keys: three key lines are 36 high, so it moves
                // down by 12.
                gfx.draw_text(row_at(row.row).action, 10, t + (lh - kLine) / 2,
                              {std::nullopt, secondary, FontKind::Small, 1});
                for (std::size_t j = 0; j < row.keys.size(); ++j) {
                    // Rounds to a whole step of the canvas factor: at factor 3, 10.4 becomes 31 /
                    // 3, about 10.33.
                    const float top = std::round((t + kLine * static_cast<float>(j)) * factor) / factor;
                    gfx.draw_text(row.keys[j], 110, top,
                                  {std::nullopt, rgb(244, 241, 228), FontKind::Small, 1});
                }
            }
        }
        t += lh;
    }

    const float cx = w - 12;
    // The arrows appear only in directions where more lines remain, so neither shows when
    // everything fits.
    if (scroll_ > 0) gfx::fill_triangle(r, {cx - 3, y_ - 3}, {cx + 3, y_ - 3}, {cx, y_ - 7}, gold);
    if (scroll_ < max_scroll()) {
        const float b = y_ + height_ + 4;
        gfx::fill_triangle(r, {cx - 3, b - 2}, {cx + 3, b - 2}, {cx, b + 2}, gold);
    }
    gfx.draw_text(kFooter, centred_left(gfx, kFooter, FontKind::Small, w), h - 16,
                  {shadow, secondary, FontKind::Small, 1});
}

// Makes a new screen for each request, so no scroll position carries over from an earlier one.
ScreenRequest push_controls_screen() {
    return push_request(std::make_unique<ControlsScreen>(false));
}

}  // namespace kestrel::game
