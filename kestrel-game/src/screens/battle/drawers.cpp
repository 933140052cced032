/*
 * Draws the pieces of the battle screen onto the canvas: marks over map cells, status lines, unit
 * and terrain panels, forecasts, and the captions, banners and cards shown over them. Nothing is
 * remembered between calls, so the caller passes the position, the data and the elapsed time for
 * each frame, and the animations are computed from that time alone. Size functions such as
 * terrain_panel_width, section_panel_height and card_height are shared with the matching draw
 * functions, so a caller can place a panel by the size it will really have. Later draws cover
 * earlier ones, so backings, shadows and outlines come before the shapes and texts they belong to.
 */
#include "kestrel/game/screens/battle/drawers.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include <fmt/core.h>

#include "kestrel/battle/combat.hpp"
#include "kestrel/battle/path.hpp"
#include "kestrel/game/ui/message.hpp"
#include "kestrel/game/ui/pictures.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/pack/terrain.hpp"

namespace kestrel::game::battle_screen {

namespace {

using gfx::FontKind;
using gfx::rgb;
using gfx::with_alpha;
using namespace palette;

constexpr Color kSidePlayer = rgb(127, 178, 255);
constexpr Color kSideAlly = rgb(134, 224, 140);
constexpr Color kSideEnemy = rgb(255, 138, 122);

// Measure with the same font and scale that the drawing call uses, because centring and right
// alignment in this code rest on this width.
float width_of(gfx::Gfx& gfx, std::string_view text, FontKind font, std::uint8_t scale = 1) {
    return gfx.measure_text(text, font, scale);
}

// Starts a text of that width centred in a box.
float centred(float left, float box, float width) {
    // Only the offset is rounded, so the text lands on a whole unit when left is one: a box of 100
    // and a width of 41 give 29.5, which becomes 30.
    return left + std::round((box - width) / 2);
}

// Two horizontal gradients meeting at the canvas centre: edge, centre, edge.
// The half width is rounded, so that a band that grows keeps its ends on the canvas grid.
void centre_band(platform::Renderer& r, float cx, float half, float y, float h, Color edge, Color centre) {
    const float w = std::round(half);
    gfx::draw_gradient_h(r, {cx - w, y, w, h}, edge, centre);
    // The colours swap places here, so both halves meet at cx in the centre colour and no seam
    // shows.
    gfx::draw_gradient_h(r, {cx, y, w, h}, centre, edge);
}

struct BannerRow {
    Color edge;
    Color centre;
};

BannerRow banner_row(std::uint8_t style) {
    switch (style) {
        case 0:
            return {rgb(12, 26, 82), rgb(44, 85, 200)};
        case 1:
            return {rgb(11, 51, 24), rgb(47, 138, 69)};
        case 2:
            return {rgb(58, 10, 10), rgb(176, 42, 36)};
        case 3:
            return {rgb(16, 20, 44), rgb(58, 68, 118)};
        // Style 4 and every higher value share this row, so an unlisted style still gets usable
        // colours.
        default:
            return {rgb(44, 34, 8), rgb(156, 122, 28)};
    }
}

struct FloatColors {
    Color text;
    Color outline;
};

// Style 0 and values above 7 both reach the default colours, yet they look different on screen,
// since draw_floating_text gives the large font and the hop to styles 0 and 1 alone.
FloatColors float_colors(std::uint8_t style) {
    constexpr Color kBlack{0, 0, 0, 1};
    switch (style) {
        case 1:
            return {rgb(255, 107, 92), rgb(58, 4, 4)};
        case 2:
            return {rgb(124, 240, 140), kBlack};
        case 3:
            return {rgb(124, 196, 255), kBlack};
        case 4:
            return {rgb(231, 166, 255), kBlack};
        case 5:
            return {rgb(255, 211, 90), kBlack};
        case 6:
            return {rgb(255, 242, 192), kBlack};
        case 7:
            return {rgb(184, 188, 208), kBlack};
        default:
            return {rgb(255, 255, 255), rgb(154, 16, 16)};
    }
}

// Taking the floor, and not cutting off the decimals, keeps the result from going negative before
// time zero: -0.25 gives 0.75.
float fraction(double v) {
    return static_cast<float>(v - std::floor(v));
}

}  // namespace

Color side_color(battle::Side side) {
    switch (side) {
        case battle::Side::Player:
            return kSidePlayer;
        case battle::Side::Ally:
            return kSideAlly;
        case battle::Side::Enemy:
            return kSideEnemy;
    }
    // Reached only by a value outside the three enumerators. With no default in the switch, a
    // compiler that checks enum switches can still point out a newly added side.
    return kSidePlayer;
}

std::string_view side_name(battle::Side side) {
    switch (side) {
        case battle::Side::Player:
            return "아군";
        case battle::Side::Ally:
            return "우군";
        case battle::Side::Enemy:
            return "적군";
    }
    return "아군";
}

// The order is tied to the flag sheet: draw_side_flag multiplies the row by 16 to find the side's
// strip of frames.
std::uint32_t side_row(battle::Side side) {
    switch (side) {
        case battle::Side::Player:
            return 0;
        case battle::Side::Ally:
            return 1;
        case battle::Side::Enemy:
            return 2;
    }
    return 0;
}

std::string_view weather_icon(battle::Weather weather) {
    switch (weather) {
        case battle::Weather::Clear:
            return "weather_clear";
        case battle::Weather::Cloudy:
            return "weather_cloudy";
        case battle::Weather::Rain:
            return "weather_rain";
    }
    return "weather_clear";
}

std::string_view weather_name(battle::Weather weather) {
    switch (weather) {
        case battle::Weather::Clear:
            return "맑음";
        case battle::Weather::Cloudy:
            return "흐림";
        case battle::Weather::Rain:
            return "비";
    }
    return "맑음";
}

// The shadow stays kShadow whatever alpha the text colour has. Titles whose shadow fades along
// with them build their TextStyle by hand instead.
gfx::TextStyle shadowed_style(Color color, FontKind font, std::uint8_t scale) {
    return {kShadow, color, font, scale};
}

// ---- marks

void draw_range_cell(platform::Renderer& r, float x, float y, float c, Color color, double t) {
    // The sine is first brought into 0 to 1, so the pulse runs between 0.82 and 1.0 of the
    // colour's alpha, once in about 1.96 units of t.
    const auto l = static_cast<float>(0.82 + 0.18 * (0.5 + 0.5 * std::sin(3.2 * t)));
    r.fill_rect({x, y, c, c}, with_alpha(color, color.a * l));
    // The outline sits one unit inside the cell, which leaves no room for it in a cell of 2 or
    // less.
    if (c - 2 <= 0) return;
    const Color edge{std::min(color.r + 0.35f, 1.0f), std::min(color.g + 0.35f, 1.0f),
                     std::min(color.b + 0.35f, 1.0f), 0.55f * l};
    r.fill_rect({x + 1, y + 1, c - 2, 1}, edge);
    r.fill_rect({x + 1, y + c - 2, c - 2, 1}, edge);
    // The side bars start below the top bar and end above the bottom one. With c at 16 they cover
    // 2 to 14, so the translucent corners are not painted twice and do not stand out.
    r.fill_rect({x + 1, y + 2, 1, c - 4}, edge);
    r.fill_rect({x + c - 2, y + 2, 1, c - 4}, edge);
}

void draw_danger_cell(platform::Renderer& r, float x, float y, float c) {
    // Both the fill and the outline use the rounded origin, so the one-unit edges fall on whole
    // units even while the map is at a fractional offset.
    x = std::round(x);
    y = std::round(y);
    r.fill_rect({x, y, c, c}, {1.0f, 0.42f, 0.08f, 0.26f});
    if (c <= 0) return;
    const Color edge{0.75f, 0.22f, 0.02f, 0.35f};
    r.fill_rect({x, y, c, 1}, edge);
    r.fill_rect({x, y + c - 1, c, 1}, edge);
    // Shortened by one unit at each end to keep the translucent edge from doubling in the corners.
    r.fill_rect({x, y + 1, 1, c - 2}, edge);
    r.fill_rect({x + c - 1, y + 1, 1, c - 2}, edge);
}

void draw_cursor_brackets(platform::Renderer& r, float x, float y, float c, double t, Color color) {
    // The brackets jump between two positions every 0.2 units of t. For a cell at 32 with a size
    // of 16 they span 31 to 49 when e is 0, and close in to 32 to 48 when it is 1.
    const float e = fraction(2.5 * t) >= 0.5f ? 1.0f : 0.0f;
    const float left = x - 1 + e;
    const float top = y - 1 + e;
    const float right = x + c + 1 - e;
    const float bottom = y + c + 1 - e;
    // Two bars for each corner, five long and two thick, measured inwards from the outer edges so
    // that both positions keep the same shape.
    const Rect bars[] = {{left, top, 5, 2},
                         {left, top, 2, 5},
                         {right - 5, top, 5, 2},
                         {right - 2, top, 2, 5},
                         {left, bottom - 2, 5, 2},
                         {left, bottom - 5, 2, 5},
                         {right - 5, bottom - 2, 5, 2},
                         {right - 2, bottom - 5, 2, 5}};
    // All shadows go down before any bar, so the shadow of one bar cannot darken the bar next to
    // it.
    for (const Rect& b : bars)
        r.fill_rect({b.x + 1, b.y + 1, b.w, b.h}, {0, 0, 0, 0.6f});
    for (const Rect& b : bars)
        r.fill_rect(b, color);
}

void draw_side_flag(gfx::PictureContext& cx, float x, float y, battle::Side side, double time, float alpha) {
    const assets::TextureAnswer sheet = cx.pictures.texture("ui/flags");
    // Until the sheet is ready the flag is left out for this frame; the texture is asked for again
    // on the next call.
    if (sheet.state != assets::AssetState::Ready || !sheet.texture) return;
    // Six steps pass per unit of time. Time 1.0 gives step 6 and column 2, and time -0.1 gives
    // step -1 and column 3.
    const double steps = std::floor(6 * time);
    // Whole steps modulo 4, kept positive for a time before zero.
    const double column = steps - 4 * std::floor(steps / 4);
    const Rect source{16 * static_cast<float>(column), 16 * static_cast<float>(side_row(side)), 16, 16};
    cx.gfx.renderer().draw_texture(*sheet.texture, {std::round(x), std::round(y), 16, 16}, source,
                                   platform::Flip::None, {1, 1, 1, alpha});
}

void draw_crown_mark(platform::Renderer& r, float x, float y, float alpha) {
    // The dark backing reaches one unit past the crown, which is 7 by 5, on every side. It fades
    // with the same alpha, slightly weaker.
    r.fill_rect({x - 1, y - 1, 9, 7}, {0.2f, 0.1f, 0, 0.9f * alpha});
    const Color crown = rgb(255, 210, 63, alpha);
    r.fill_rect({x, y + 2, 7, 3}, crown);
    r.fill_rect({x, y, 1, 2}, crown);
    r.fill_rect({x + 3, y, 1, 2}, crown);
    r.fill_rect({x + 6, y, 1, 2}, crown);
    r.fill_rect({x + 3, y + 3, 1, 1}, rgb(216, 52, 44, alpha));
}

void draw_confusion_stars(platform::Renderer& r, float cx, float cy, double t, float alpha) {
    for (int k = 0; k < 3; ++k) {
        // The stars stand a third of a turn apart on a flattened ellipse, 6 wide and 2.5 high from
        // its centre, and go round once in about 1.57 units of t.
        const double angle = 4 * t + k * 2 * std::numbers::pi / 3;
        const auto sx = static_cast<float>(std::round(cx + 6 * std::cos(angle)));
        const auto sy = static_cast<float>(std::round(cy + 2.5 * std::sin(angle)));
        const Color back{0.1f, 0.05f, 0, 0.8f * alpha};
        // Two crossed bars form a dark plus shape one unit larger than the star, so the star stays
        // readable over a bright unit.
        r.fill_rect({sx - 2, sy - 1, 5, 3}, back);
        r.fill_rect({sx - 1, sy - 2, 3, 5}, back);
        const Color star = rgb(255, 224, 102, alpha);
        r.fill_rect({sx - 1, sy, 3, 1}, star);
        r.fill_rect({sx, sy - 1, 1, 3}, star);
    }
}

void draw_move_path(platform::Renderer& r, std::span<const Point> centres) {
    // The end dot below reads the last centre, which an empty path does not have. A path of one
    // centre gets the dot and no band.
    if (centres.empty()) return;
    // A band three canvas pixels wide along each step, on the canvas grid: the centres of the cells sit on
    // whole units, so the band takes the pixel of the centre and one on either side.
    std::vector<Rect> bands;
    for (std::size_t k = 0; k + 1 < centres.size(); ++k) {
        const Point a = centres[k];
        const Point b = centres[k + 1];
        // Each band is the box around both centres, so a step has to run along one axis; a
        // diagonal one would fill a block. From (8, 8) to (24, 8) it starts at (7, 7) and is 19
        // wide and 3 high.
        const float x0 = std::floor(std::min(a.x, b.x) - 1);
        const float y0 = std::floor(std::min(a.y, b.y) - 1);
        bands.push_back(
            {x0, y0, std::floor(std::max(a.x, b.x) + 2) - x0, std::floor(std::max(a.y, b.y) + 2) - y0});
    }
    gfx::fill_rects(r, bands, {1.0f, 0.9f, 0.4f, 0.85f});
    gfx::fill_circle(r, centres.back(), 3, {1.0f, 0.9f, 0.4f, 0.95f});
}

// Both arrows fill the same 8 by 7 box, up for favourable and down for not, so a label beside them
// needs no adjustment.
void draw_affinity_arrow(platform::Renderer& r, float x, float y, bool favourable) {
    if (favourable)
        gfx::fill_triangle(r, {x, y + 7}, {x + 8, y + 7}, {x + 4, y}, rgb(124, 240, 140));
    else
        gfx::fill_triangle(r, {x, y}, {x + 8, y}, {x + 4, y + 7}, rgb(255, 122, 106));
}

void draw_floating_text(gfx::Gfx& gfx, float x, float y, float w, const FloatingText& f) {
    // Styles 0 and 1 use the main font and hop on appearing. Styles 2 to 7 use the small font with
    // a slightly weaker outline, and anything higher has the small font with a full outline.
    const bool number = f.style == 0 || f.style == 1;
    const bool styled = f.style >= 2 && f.style <= 7;
    const FontKind font = number ? FontKind::Main : FontKind::Small;
    const FloatColors colors = float_colors(f.style);
    // A life of zero or less counts as already over, which avoids the division and gives an alpha
    // of 0.
    const float q = f.life > 0 ? f.age / f.life : 1.0f;
    // Full strength for three quarters of the life, then a straight fade that reaches 0 at its
    // end: q at 0.9 gives 0.4.
    const float a = q > 0.75f ? 1 - 4 * (q - 0.75f) : 1.0f;
    float bounce = 0;
    // Half a sine wave lifts the number by up to 3 units, highest at age 0.075 and back in place
    // at 0.15. Negative is up, as y grows downwards.
    if (number && f.age < 0.15f) bounce = -3 * std::sin(std::numbers::pi_v<float> * f.age / 0.15f);
    const float width = width_of(gfx, f.text, font);
    const float tx = std::round(x + w / 2 - width / 2);
    // Each stack level sits 11 units higher, so texts over one cell do not cover each other. The
    // rise of 10 is complete at an age of about 0.29; stack 1 at age 0.2 stands 18 units above the
    // starting height.
    const float ty = std::round(y - 8 - (11.0f * f.stack + 10 * std::min(3.5f * f.age, 1.0f)) + bounce);
    const gfx::TextStyle outline{std::nullopt, with_alpha(colors.outline, styled ? 0.85f * a : a), font, 1};
    // Four neighbours make the outline, and the fifth copy, down and to the right, gives it a
    // little weight on that side.
    const Point around[] = {{tx - 1, ty}, {tx + 1, ty}, {tx, ty - 1}, {tx, ty + 1}, {tx + 1, ty + 1}};
    for (const Point p : around)
        gfx.draw_text(f.text, p.x, p.y, outline);
    gfx.draw_text(f.text, tx, ty, {std::nullopt, with_alpha(colors.text, a), font, 1});
}

// ---- status

void draw_status_bar(gfx::PictureContext& cx, std::string_view name, const HudMirror& mirror,
                     std::uint32_t turn_limit, std::int64_t army_gold) {
    gfx::Gfx& gfx = cx.gfx;
    platform::Renderer& r = gfx.renderer();
    const float w = gfx.canvas().screen_size().w;
    gfx::draw_gradient_v(r, {0, 0, w, 16}, rgb(36, 53, 127), rgb(13, 22, 80));
    r.fill_rect({0, 15, w, 1}, rgb(230, 236, 255, 0.55f));
    const float n = gfx.draw_text(name, 6, 2, shadowed_style(kGold));
    // The turn keeps its column at 150 for short names and moves only for long ones: a name 100
    // wide leaves it at 150, one 160 wide pushes it to 178.
    const float x1 = std::max(6 + n + 12, 150.0f);
    const float w1 = gfx.draw_text(fmt::format("제 {}턴", mirror.turn), x1, 2, shadowed_style(kBodyText));
    const float wl = gfx.draw_text(fmt::format(" / {}", turn_limit), x1 + w1, 2, shadowed_style(kMuted));
    // The phase follows the same rule with 232 as its column, and is pushed along by the widths of
    // the turn texts drawn before it.
    gfx.draw_text(fmt::format("{} 페이즈", side_name(mirror.phase)), std::max(x1 + w1 + wl + 12, 232.0f), 2,
                  shadowed_style(side_color(mirror.phase)));
    // Weather and gold are placed from the right edge, so the length of the texts on the left does
    // not move them.
    ui::draw_icon(cx, weather_icon(mirror.weather), w - 162, 0);
    gfx.draw_text(weather_name(mirror.weather), w - 144, 2, shadowed_style(kBodyText));
    ui::draw_icon(cx, "gold", w - 98, 0);
    const float g = gfx.draw_text(gfx::format_grouped(army_gold), w - 80, 2, shadowed_style(kGold));
    if (mirror.gold_found > 0)
        gfx.draw_text(fmt::format("+{}", mirror.gold_found), w - 80 + g + 3, 2, shadowed_style(kGood));
}

// Fits the same facts into two given boxes. The title row is filled from the right, phase first
// and then turn, and the name is cut to the space that remains.
void draw_frame_status(gfx::PictureContext& cx, Rect title, Rect status, std::string_view name,
                       const HudMirror& mirror, std::uint32_t turn_limit, std::int64_t army_gold) {
    gfx::Gfx& gfx = cx.gfx;
    // Centres a text row taken as 12 high. A title box lower than that starts the text at its top
    // edge and not above it.
    const float ty = title.y + std::max(title.h - 12, 0.0f) / 2;
    const std::string phase = fmt::format("{} 페이즈", side_name(mirror.phase));
    const float pw = width_of(gfx, phase, FontKind::Small);
    gfx.draw_text(phase, title.x + title.w - 3 - pw, ty, shadowed_style(side_color(mirror.phase)));
    const std::string turn = fmt::format("제 {}턴 / {}", mirror.turn, turn_limit);
    const float tw = width_of(gfx, turn, FontKind::Small);
    gfx.draw_text(turn, title.x + title.w - 3 - pw - 6 - tw, ty, shadowed_style(kBodyText));
    // The 16 is made up of the margin of 3 at each end, the 6 between turn and phase, and 4 kept
    // free after the name.
    gfx.draw_text(ui::truncate_text_to_width(gfx, name, title.w - (tw + pw) - 16), title.x + 3, ty,
                  shadowed_style(kGold));

    ui::draw_icon(cx, weather_icon(mirror.weather), status.x + 2, status.y);
    gfx.draw_text(ui::truncate_text_to_width(gfx, weather_name(mirror.weather), status.w - 22), status.x + 20,
                  status.y + 2, shadowed_style(kBodyText));
    // The gold row starts 13 below the weather row and needs as much again, so a box lower than 26
    // shows the weather alone.
    if (status.h < 26) return;
    ui::draw_icon(cx, "gold", status.x + 2, status.y + 13);
    // Amount and find are joined into one string, so they are shortened together when the box is
    // narrow.
    const std::string gold = mirror.gold_found > 0
                                 ? fmt::format("{} +{}", gfx::format_grouped(army_gold), mirror.gold_found)
                                 : gfx::format_grouped(army_gold);
    gfx.draw_text(ui::truncate_text_to_width(gfx, gold, status.w - 22), status.x + 20, status.y + 15,
                  shadowed_style(kGold));
}

void draw_frame_margins(platform::Renderer& r, const platform::Texture* picture, platform::Size canvas,
                        Rect view) {
    // The picture is copied with the same rectangle as source and target, which works only if its
    // size equals the canvas exactly. With a null picture or any other size the margins get a flat
    // fill.
    const bool fits = picture != nullptr && static_cast<float>(picture->width()) == canvas.w &&
                      static_cast<float>(picture->height()) == canvas.h;
    // Top and bottom take the whole canvas width and the sides only the height of the view, so
    // nothing is painted twice. With a 400 by 300 canvas and a view at (100, 20) of 280 by 260,
    // the right margin is 20 by 260 at x 380.
    const Rect margins[] = {{0, 0, canvas.w, view.y},
                            {0, view.y + view.h, canvas.w, canvas.h - view.y - view.h},
                            {0, view.y, view.x, view.h},
                            {view.x + view.w, view.y, canvas.w - view.x - view.w, view.h}};
    for (const Rect& m : margins) {
        // Written as a negated comparison so that a size that is not a number is skipped along
        // with zero and negative ones.
        if (!(m.w > 0) || !(m.h > 0)) continue;
        if (fits)
            r.draw_texture(*picture, m, m, platform::Flip::None, platform::kWhite);
        else
            r.fill_rect(m, kFrameFill);
    }
}

// ---- panels

void draw_labelled_gauge(gfx::Gfx& gfx, float x, float y, std::string_view label, float value, float max,
                         ui::GaugeKind kind, std::string_view text, float gauge_w) {
    gfx.draw_text(label, x, y - 3, shadowed_style(kMuted));
    ui::draw_gauge(gfx.renderer(), {x + 22, y + 1, gauge_w, 5}, value, max, kind);
    const float w = width_of(gfx, text, FontKind::Small);
    gfx.draw_text(text, x + 128 - w, y - 3, shadowed_style(kBodyText));
}

// Takes its data from two places: u is the unit in the battle state, v is what the screen shows
// for it. Troops, MP, morale, level, class and EXP come from v, while name, portrait, rank and
// combat powers come from u. A change to v alone therefore moves the gauges and leaves the powers
// as they are.
void draw_unit_panel(gfx::PictureContext& cx, float x, float y, const load::LoadedPack& pack,
                     const battle::BattleState& state, std::uint64_t index, const UnitVisual& v) {
    gfx::Gfx& gfx = cx.gfx;
    platform::Renderer& r = gfx.renderer();
    const battle::Unit& u = state.units.at(index);
    ui::draw_panel(r, {x, y, kUnitPanelW, kUnitPanelH}, false, 0.94f);
    ui::draw_portrait_panel(cx, u.portrait ? std::optional<std::string_view>(*u.portrait) : std::nullopt,
                            {x + 5, y + 5, 38, 47});
    r.fill_rect({x + 8, y + 50, 32, 2}, side_color(u.side));
    const float n = gfx.draw_text(u.name, x + 49, y + 3, shadowed_style(kName, FontKind::Main));
    const std::string_view rank = u.lord ? "총대장" : u.commander ? "대장" : "";
    // Stays 0 without a rank, so the confusion mark then follows the name directly; with one, it
    // includes a gap of 3.
    float rank_w = 0;
    if (!rank.empty()) rank_w = gfx.draw_text(rank, x + 49 + n + 4, y + 6, shadowed_style(kGold)) + 3;
    if (v.confused) {
        // Whether the mark appears is decided by v, but its turn count comes from the first status
        // of u, and is 0 if u has none. The until-cured value is a marker and not a count, so no
        // number is printed for it.
        const std::uint32_t turns = u.statuses.empty() ? 0 : u.statuses.front().turns;
        const std::string mark =
            turns == battle::kStatusUntilCured ? std::string("혼란") : fmt::format("혼란 {}", turns);
        gfx.draw_text(mark, x + 53 + n + rank_w, y + 6, shadowed_style(kBad));
    }
    // The level shares the class's row, whose text is short, so a long name and its rank keep the first.
    const std::string level = fmt::format("Lv {}", v.level);
    gfx.draw_text(level, x + 179 - width_of(gfx, level, FontKind::Small), y + 18, shadowed_style(kBodyText));
    const auto cls = pack.classes.find(v.class_);
    // A class the pack does not hold is shown by its id, so the row does not stay blank.
    const std::string_view class_name =
        cls == pack.classes.end() ? std::string_view(v.class_) : cls->second.name;
    gfx.draw_text(fmt::format("{} · {}", class_name, side_name(v.side)), x + 49, y + 18,
                  shadowed_style(side_color(v.side)));
    using Tag = ui::GaugeKind::Tag;
    // Converting an infinite or not-a-number float to an integer is undefined in C++, so such
    // troops are printed as 0. Other values are rounded: 49.6 shows as 50.
    const std::string troops =
        fmt::format("{}/{}", std::isfinite(v.hp) ? static_cast<std::int64_t>(std::round(v.hp)) : 0, v.max_hp);
    const std::string mp = fmt::format("{}/{}", v.mp, v.max_mp);
    const std::string morale = fmt::format("{}", v.morale);
    // The three gauges share one length, shortened when the widest figure would reach into them.
    const float figures =
        std::max({width_of(gfx, troops, FontKind::Small), width_of(gfx, mp, FontKind::Small),
                  width_of(gfx, morale, FontKind::Small)});
    // The label takes 22 of the 128, then the gap and the widest figure come off. The lower limit
    // of 24 keeps a gauge visible beside very wide figures, and std::clamp requires kGaugeW to be
    // no smaller than that.
    const float gauge_w = std::clamp(std::floor(128 - 22 - kGaugeGap - figures), 24.0f, kGaugeW);
    draw_labelled_gauge(gfx, x + 49, y + 33, "병력", v.hp, static_cast<float>(v.max_hp),
                        ui::GaugeKind::of(Tag::ByFraction), troops, gauge_w);
    // The maximum is raised to at least 1, so a unit without any MP does not hand the gauge a
    // range of zero.
    draw_labelled_gauge(gfx, x + 49, y + 43, "MP", static_cast<float>(v.mp),
                        static_cast<float>(std::max(v.max_mp, 1)), ui::GaugeKind::of(Tag::Blue), mp, gauge_w);
    draw_labelled_gauge(gfx, x + 49, y + 53, "사기", static_cast<float>(v.morale), 100,
                        ui::GaugeKind::of(Tag::Purple), morale, gauge_w);
    // Any status, not just confusion, shows a movement of 0 without asking for the move points.
    const std::int32_t move = u.has_status() ? 0 : battle::move_points(state, pack, index);
    const std::int32_t attack = battle::attack_power(state, pack, index, u.morale);
    const std::int32_t defense = battle::defense_power(state, pack, index, u.morale);
    // EXP is shown for the player's side alone. For the others the powers may run to the panel's
    // right text edge at 179.
    const std::optional<std::string> exp =
        u.side == battle::Side::Player ? std::optional(fmt::format("EXP {}", v.exp)) : std::nullopt;
    const float exp_left = x + 179 - (exp ? width_of(gfx, *exp, FontKind::Small) : 0);
    const float powers_end = exp ? exp_left - kGaugeGap : exp_left;
    // Spaced out while the powers keep clear of the EXP figure, closer together once they grow.
    std::string powers = fmt::format("공격 {}  방어 {}  이동 {}", attack, defense, move);
    if (x + 7 + width_of(gfx, powers, FontKind::Small) > powers_end)
        powers = fmt::format("공격 {} 방어 {} 이동 {}", attack, defense, move);
    // If even the closer spacing is too wide, the text is cut to the space before powers_end, so
    // it cannot run into the EXP figure.
    gfx.draw_text(gfx.truncate_text(powers, FontKind::Small, 1, powers_end - x - 7), x + 7, y + 61,
                  shadowed_style(kBodyText));
    if (exp) gfx.draw_text(*exp, exp_left, y + 61, shadowed_style(kExperience));
}

namespace {

// What the terrain does for a unit standing on it at its turn's start: troops, morale, both or nothing.
std::string terrain_heal_text(const pack::TerrainDef& terrain) {
    // Troops recover by a percentage and morale by plain points, which is why the two figures
    // carry different signs. A value of zero means the terrain lacks that effect.
    if (terrain.heal_hp != 0 && terrain.heal_morale != 0)
        return fmt::format("회복 {}% · 사기 +{}", terrain.heal_hp, terrain.heal_morale);
    if (terrain.heal_hp != 0) return fmt::format("회복 {}%", terrain.heal_hp);
    if (terrain.heal_morale != 0) return fmt::format("사기 +{}", terrain.heal_morale);
    return {};
}

std::string terrain_defense_text(const pack::TerrainDef& terrain, bool passable) {
    return passable ? fmt::format("방어 {}%", terrain.defense) : std::string("진입 불가");
}

// The texts' left and right margins inside the terrain panel, and the gap before the treasure mark.
constexpr float kTerrainPad = 7;
constexpr float kTreasureGap = 6;

}  // namespace

// Measures the same helper texts that draw_terrain_panel prints, so a new or changed row has to be
// handled in both. The treasure mark shares the name's row and adds to its width. The result does
// not go below kTerrainPanelW.
float terrain_panel_width(gfx::Gfx& gfx, const pack::TerrainDef& terrain, bool treasure, bool passable) {
    float widest = width_of(gfx, terrain.name, FontKind::Main);
    if (treasure) widest += kTreasureGap + width_of(gfx, "보물", FontKind::Small);
    widest = std::max(widest, width_of(gfx, terrain_defense_text(terrain, passable), FontKind::Small));
    widest = std::max(widest, width_of(gfx, terrain_heal_text(terrain), FontKind::Small));
    return std::max(kTerrainPanelW, std::ceil(widest + 2 * kTerrainPad));
}

void draw_terrain_panel(gfx::Gfx& gfx, float x, float y, const pack::TerrainDef& terrain, bool treasure,
                        bool passable) {
    // The width is worked out again here, so a caller that aligns the panel by its right edge must
    // measure with the same terrain, treasure and passable values.
    const float w = terrain_panel_width(gfx, terrain, treasure, passable);
    ui::draw_panel(gfx.renderer(), {x, y, w, kTerrainPanelH}, false, 0.94f);
    gfx.draw_text(terrain.name, x + kTerrainPad, y + 3, shadowed_style(kGold, FontKind::Main));
    if (treasure)
        gfx.draw_text("보물", x + w - kTerrainPad - width_of(gfx, "보물", FontKind::Small), y + 6,
                      shadowed_style(kGood));
    gfx.draw_text(terrain_defense_text(terrain, passable), x + kTerrainPad, y + 18,
                  shadowed_style(passable ? kBodyText : kMuted));
    gfx.draw_text(terrain_heal_text(terrain), x + kTerrainPad, y + 29, shadowed_style(kGood));
}

// Tells two cases apart: an item unknown to the pack gives an empty string, while a known item
// with neither a heal nor a morale effect gives the "no effect" text. Each piece is computed from
// the unit as it stands, not from the result of the piece before.
std::string item_effect_text(const load::LoadedPack& pack, std::string_view item_id, const battle::Unit& u) {
    const auto it = pack.items.find(item_id);
    if (it == pack.items.end()) return {};
    std::string out;
    const auto add = [&out](std::string piece) {
        if (!out.empty()) out += " · ";
        out += piece;
    };
    for (const variant::Effect& effect : it->second.effects) {
        if (const auto* heal = std::get_if<variant::Effect::Heal>(&effect.value)) {
            // Shows what would really be regained: a heal of 50 with 30 troops missing reads 30,
            // and a full unit reads 0. The subtraction is done in 64 bits, so it cannot overflow.
            const std::int64_t missing = std::int64_t{u.max_hp} - u.hp;
            add(fmt::format("회복 {}",
                            std::max<std::int64_t>(std::min<std::int64_t>(heal->power, missing), 0)));
        } else if (const auto* morale = std::get_if<variant::Effect::Morale>(&effect.value)) {
            // Morale is held within 0 to 100 and the difference is printed with its sign: 95 with
            // an effect of 10 reads +5, and a unit already at 100 reads +0.
            const std::int64_t after =
                std::clamp<std::int64_t>(std::int64_t{u.morale} + morale->amount, 0, 100);
            add(fmt::format("사기 {:+}", after - u.morale));
        }
    }
    return out.empty() ? std::string("효과 없음") : out;
}

// Each heading and each line, empty ones included, takes a row of 15. The other 52 hold the title
// above and the footer below, so two sections with three lines between them give 127.
float section_panel_height(std::span<const PanelSection> sections) {
    if (sections.empty()) return 52;
    std::size_t rows = sections.size();
    for (const PanelSection& s : sections)
        rows += s.lines.size();
    return 15 * static_cast<float>(rows) + 52;
}

// The additions are the margins used when drawing: 12 on both sides for title and headings, 10 for
// the footer, and an indent of 22 plus 12 for lines.
float section_panel_width(gfx::Gfx& gfx, std::string_view title, std::span<const PanelSection> sections,
                          std::string_view footer) {
    float needed =
        std::max(width_of(gfx, title, FontKind::Main) + 24, width_of(gfx, footer, FontKind::Small) + 20);
    for (const PanelSection& s : sections) {
        needed = std::max(needed, width_of(gfx, s.heading, FontKind::Small) + 24);
        for (const PanelLine& line : s.lines)
            needed = std::max(needed, width_of(gfx, line.text, FontKind::Main) + 34);
    }
    const float room = gfx.canvas().screen_size().w - 16;
    // Long texts widen the panel up to 8 units from each canvas edge. The minimum is applied last,
    // so kSectionPanelW holds even on a canvas with less room.
    return std::max(kSectionPanelW, std::min(std::ceil(needed), room));
}

// Returns the rectangle it used, since the panel centres itself and the caller supplies no
// position. The row step of 15 has to match section_panel_height, or the lines run into the
// footer.
Rect draw_section_panel(gfx::Gfx& gfx, std::string_view title, std::span<const PanelSection> sections,
                        std::string_view footer) {
    platform::Renderer& r = gfx.renderer();
    const platform::Size canvas = gfx.canvas().screen_size();
    const float w = section_panel_width(gfx, title, sections, footer);
    const float h = section_panel_height(sections);
    const Rect rect{std::round((canvas.w - w) / 2), std::round((canvas.h - h) / 2), w, h};
    const float x = rect.x;
    const float y = rect.y;
    ui::draw_panel(r, rect, false, 1);
    gfx.draw_text(title, centred(x, w, width_of(gfx, title, FontKind::Main)), y + 6,
                  shadowed_style(kGold, FontKind::Main));
    r.fill_rect({x + 8, y + 24, w - 16, 1}, rgb(10, 17, 64));
    r.fill_rect({x + 8, y + 25, w - 16, 1}, {1, 1, 1, 0.18f});
    float v = y + 30;
    for (const PanelSection& s : sections) {
        gfx.draw_text(s.heading, x + 12, v, shadowed_style(kMuted));
        v += 15;
        for (const PanelLine& line : s.lines) {
            // A line longer than the widest panel the canvas takes ends in an ellipsis.
            if (!line.text.empty())
                gfx.draw_text(gfx.truncate_text(line.text, FontKind::Main, 1, w - 34), x + 22, v - 2,
                              shadowed_style(line.color, FontKind::Main));
            // An empty line still uses up its row, so it serves as a spacer and agrees with the
            // computed height.
            v += 15;
        }
    }
    gfx.draw_text(footer, x + w - 10 - width_of(gfx, footer, FontKind::Small), y + h - 17,
                  shadowed_style(kFooter));
    return rect;
}

// ---- forecasts, list extras and overlay tabs

namespace {
constexpr Color kForecastTitle = rgb(255, 227, 154);
constexpr Color kForecastText = rgb(244, 241, 228);
}  // namespace

void draw_attack_forecast(gfx::Gfx& gfx, float x, float y, const AttackForecastView& f) {
    platform::Renderer& r = gfx.renderer();
    ui::draw_panel(r, {x, y, kAttackForecastW, kAttackForecastH}, false, 0.96f);
    gfx.draw_text(fmt::format("{} → {}", f.attacker, f.target), x + 8, y + 4,
                  shadowed_style(kForecastTitle, FontKind::Main));
    const float w1 = gfx.draw_text(f.damage_line, x + 10, y + 20, shadowed_style(kGold, FontKind::Main));
    // 100 is neutral and gets no mark. A value below it counts as favourable here, a value above
    // it as unfavourable.
    if (f.affinity_pct != 100) {
        const bool favourable = f.affinity_pct < 100;
        draw_affinity_arrow(r, x + 14 + w1, y + 25, favourable);
        gfx.draw_text(favourable ? "상성 유리" : "상성 불리", x + 26 + w1, y + 22,
                      shadowed_style(favourable ? kGood : kBad));
    }
    if (f.flank_pct > 0)
        gfx.draw_text_aligned(fmt::format("협공 +{}%", f.flank_pct), x, y + 22, 180, gfx::Align::Right,
                              shadowed_style(kGood));
    gfx.draw_text(f.troops_line, x + 10, y + 36, shadowed_style(f.retreats ? kGood : kForecastText));
    gfx.draw_text(f.counter_line, x + 10, y + 49, shadowed_style(f.counters ? kBad : kMuted));
}

// Up to five hits have a row each: three give 63. From six on the height stays at 101, which is
// five rows, or 89, plus 12 for the line that counts the rest.
float strategy_forecast_height(std::size_t hits) {
    if (hits > 5) return 101;
    return 13 * static_cast<float>(hits) + 24;
}

void draw_strategy_forecast(gfx::Gfx& gfx, float x, float y, std::string_view title,
                            std::span<const StrategyForecastRow> rows) {
    ui::draw_panel(gfx.renderer(), {x, y, kStrategyForecastW, strategy_forecast_height(rows.size())}, false,
                   0.96f);
    gfx.draw_text(title, x + 8, y + 4, shadowed_style(kForecastTitle, FontKind::Main));
    for (std::size_t k = 0; k < std::min<std::size_t>(rows.size(), 5); ++k) {
        const float ry = y + 20 + 13 * static_cast<float>(k);
        gfx.draw_text(rows[k].name, x + 10, ry, shadowed_style(side_color(rows[k].side)));
        gfx.draw_text(rows[k].text, x + 78, ry, shadowed_style(kForecastText));
    }
    // 85 is the offset right after the fifth row, 20 + 5 * 13. With seven rows, five are listed
    // and this line reports 2 more.
    if (rows.size() > 5)
        gfx.draw_text(fmt::format("외 {}부대", rows.size() - 5), x + 10, y + 85, shadowed_style(kMuted));
}

void draw_item_forecast(gfx::Gfx& gfx, float x, float y, std::string_view title, std::string_view effect) {
    ui::draw_panel(gfx.renderer(), {x, y, kItemForecastW, kItemForecastH}, false, 0.96f);
    gfx.draw_text(title, x + 8, y + 4, shadowed_style(kForecastTitle, FontKind::Main));
    gfx.draw_text(effect, x + 10, y + 20, shadowed_style(kForecastText));
}

Point forecast_origin(platform::Size canvas, Rect view, std::optional<Rect> info, bool low, float w,
                      float h) {
    // Centred on the info panel, then kept right of the view, then inside the canvas, and the last
    // limit wins. With info at 360 and 120 wide, a view ending at 350, a canvas of 480 and w at
    // 180, x goes from 330 to 350 and ends at 300.
    if (info)
        return {std::round(std::min(std::max(info->x + (info->w - w) / 2, view.x + view.w), canvas.w - w)),
                info->y + 84};
    // Here low sends the box to the top of the view, away from the lower part; in draw_anim_card
    // the same word places the card at the bottom.
    return {canvas.w - w - 4, low ? view.y + 4 : canvas.h - h - 4};
}

// Without an element the description is returned unchanged. An element other than the three named
// ones gets the general word, so a new one still has a label.
std::string strategy_description(std::optional<std::string_view> element, std::string_view desc) {
    if (!element) return std::string(desc);
    std::string_view word = "특수";
    if (*element == "fire")
        word = "화계";
    else if (*element == "water")
        word = "수계";
    else if (*element == "earth")
        word = "지계";
    return fmt::format("[{}] {}", word, desc);
}

void draw_list_description(gfx::Gfx& gfx, float x, float mb, float mw, std::string_view reason,
                           std::string_view text) {
    const std::vector<std::string> lines =
        text.empty() ? std::vector<std::string>{} : gfx::wrap_text(gfx, text, FontKind::Small, 1, mw - 14);
    const bool has_reason = !reason.empty();
    float h = 20;
    // The reason counts as one row and the total is capped at five rows of 12, plus 8 for the
    // margins. A reason with three lines gives 56, and with no text at all the height stays at 20.
    if (has_reason || !lines.empty())
        h = 12 * static_cast<float>(std::min<std::size_t>(lines.size() + (has_reason ? 1 : 0), 5)) + 8;
    const Rect panel{x, mb + 4, mw, h};
    ui::draw_panel(gfx.renderer(), panel, true, 0.96f);
    float ly = mb + 8;
    if (has_reason) {
        gfx.draw_text(reason, x + 7, ly, shadowed_style(kBad));
        ly += 12;
    }
    // The number of rows left beneath the reason. With a reason and six lines the panel is 68 high
    // and ly is mb + 20, so 48 / 12 gives four lines, and the last two are not drawn.
    const float fit = std::floor((panel.y + panel.h - 4 - ly) / 12);
    for (std::size_t k = 0; k < lines.size() && static_cast<float>(k) < fit; ++k)
        gfx.draw_text(lines[k], x + 7, ly + 12 * static_cast<float>(k), shadowed_style(kForecastText));
}

void draw_side_tabs(gfx::Gfx& gfx, Rect view, battle::Side shown) {
    // The tabs start 4 inside a block 300 wide that is centred in the view. They are 58 wide and
    // repeat every 62, which leaves 4 between them.
    const float tx = view.x + (view.w - 300) / 2 + 4;
    const battle::Side sides[] = {battle::Side::Player, battle::Side::Ally, battle::Side::Enemy};
    for (std::size_t k = 0; k < 3; ++k) {
        const bool lit = sides[k] == shown;
        const Rect tab{tx + 62 * static_cast<float>(k), view.y + 6, 58, 19};
        ui::draw_panel(gfx.renderer(), tab, !lit, 1);
        const std::string_view label = side_name(sides[k]);
        const float w = width_of(gfx, label, FontKind::Main);
        gfx.draw_text(label, tab.x + std::round((58 - w) / 2), tab.y + 1,
                      shadowed_style(lit ? side_color(sides[k]) : kMuted, FontKind::Main));
    }
}

// ---- notices

void draw_caption(gfx::Gfx& gfx, std::string_view text, float elapsed, Rect view) {
    const float canvas_w = gfx.canvas().screen_size().w;
    const float tw = width_of(gfx, text, FontKind::Main);
    const float bw = tw + 24;
    const Rect box{std::round((canvas_w - bw) / 2), view.y + 6, bw, 22};
    // Fades in over 0.12 and then stays at full strength, so the caption ends when the caller
    // stops drawing it.
    const float f = std::min(elapsed / 0.12f, 1.0f);
    ui::draw_panel(gfx.renderer(), box, false, 0.95f * f);
    gfx.draw_text(text, centred(box.x, bw, tw), box.y + 9,
                  shadowed_style(with_alpha(kBodyText, f), FontKind::Main));
}

// The smaller of two ramps: in over the first 0.25, out over the last 0.3. With a duration of 2,
// elapsed 0.1 gives 0.4 and elapsed 1.85 gives 0.5. A banner shorter than 0.55 does not reach full
// strength.
float banner_fade(const AnimBanner& banner) {
    const float e = banner.elapsed;
    const float d = banner.duration;
    return std::min(std::clamp((d - e) / 0.3f, 0.0f, 1.0f), std::min(4 * e, 1.0f));
}

void draw_anim_banner(gfx::PictureContext& cx, const AnimBanner& banner, Rect view) {
    const float f = banner_fade(banner);
    // Nothing is visible at the very start or once the duration has passed, so the measuring and
    // drawing are skipped.
    if (!(f > 0)) return;
    gfx::Gfx& gfx = cx.gfx;
    platform::Renderer& r = gfx.renderer();
    const float canvas_w = gfx.canvas().screen_size().w;
    const float bh = banner.subtitle ? 50.0f : 36.0f;
    const float by = std::round((view.h - bh) / 2 + view.y - 20);
    // The band opens from the centre and reaches both canvas edges after 0.2; at 0.1 it covers
    // half the width.
    const float hw = std::min(banner.elapsed / 0.2f, 1.0f) * canvas_w / 2;
    const float mid = canvas_w / 2;
    const BannerRow row = banner_row(banner.style);
    // The outer ends keep their hue with an alpha of 0, so the band melts into the map while it is
    // still opening.
    centre_band(r, mid, hw, by, bh, with_alpha(row.edge, 0), with_alpha(row.centre, 0.88f * f));
    for (const float rule : {by, by + bh - 1})
        centre_band(r, mid, hw, rule, 1, with_alpha(kGold, 0), with_alpha(kGold, f));
    const gfx::TextStyle title{Color{0, 0, 0, 0.8f * f}, with_alpha(kBodyText, f), FontKind::Main, 2};
    const float tw = width_of(gfx, banner.title, FontKind::Main, 2);
    if (banner.icon) {
        // The icon's slot of 20 is centred together with the title: a title 120 wide on a canvas
        // of 480 puts the icon at 170 and the text at 190.
        const float left = std::round((canvas_w - tw - 20) / 2);
        ui::draw_icon(cx, *banner.icon, left, by + 9);
        gfx.draw_text(banner.title, left + 20, by + 2, title);
    } else {
        gfx.draw_text(banner.title, centred(0, canvas_w, tw), by + 2, title);
    }
    if (banner.subtitle) {
        const float sw = width_of(gfx, *banner.subtitle, FontKind::Small);
        gfx.draw_text(*banner.subtitle, centred(0, canvas_w, sw), by + 34,
                      {Color{0, 0, 0, 0.8f * f}, with_alpha(kGold, f), FontKind::Small, 1});
    }
}

// The minimum of 58 leaves room for the portrait, which ends 51 below the card's top. It applies
// without a portrait too: one line gives 58, three give 74.
float card_height(std::size_t lines) {
    return std::max(14 * static_cast<float>(lines) + 32, 58.0f);
}

void draw_anim_card(gfx::PictureContext& cx, const AnimCard& card, const battle::BattleState& state,
                    Rect view, bool low) {
    gfx::Gfx& gfx = cx.gfx;
    const float canvas_w = gfx.canvas().screen_size().w;
    const float ch = card_height(card.lines.size());
    const float x = std::round((canvas_w - 200) / 2);
    const float y0 = low ? view.y + view.h - ch - 24 : view.y + 24;
    // The card starts 6 units lower and slides up into place within 0.15.
    const float y = std::round(y0 + 6 * (1 - std::min(card.elapsed / 0.15f, 1.0f)));
    ui::draw_panel(gfx.renderer(), {x, y, 200, ch}, false, 1);
    float tx = x + 10;
    if (card.unit) {
        std::optional<std::string_view> portrait;
        // An index outside the state or a unit without a portrait leaves this empty. The portrait
        // frame is still requested and the text keeps its indent, so the layout does not change.
        if (*card.unit < state.units.size() && state.units[*card.unit].portrait)
            portrait = *state.units[*card.unit].portrait;
        ui::draw_portrait_panel(cx, portrait, {x + 6, y + 6, 36, 45});
        tx = x + 48;
    }
    gfx.draw_text(card.title, tx, y + 5, shadowed_style(kGold, FontKind::Main));
    for (std::size_t k = 0; k < card.lines.size(); ++k)
        gfx.draw_text(card.lines[k], tx + 2, y + 24 + 14 * static_cast<float>(k),
                      shadowed_style(kBodyText, FontKind::Main));
}

void draw_outcome_banner(gfx::Gfx& gfx, bool victory, float e) {
    platform::Renderer& r = gfx.renderer();
    const platform::Size canvas = gfx.canvas().screen_size();
    // Controls the dimming and the texts, which appear over 0.4. The band has a fixed strength and
    // opens over 0.3 instead. Neither goes back, so the banner holds until the caller stops
    // drawing it.
    const float a = std::min(e / 0.4f, 1.0f);
    r.fill_rect({0, 0, canvas.w, canvas.h}, {0, 0, 0, 0.35f * a});
    const float by = std::round((canvas.h - 70) / 2) - 10;
    const float half = std::min(e / 0.3f, 1.0f) * canvas.w / 2;
    const float mid = canvas.w / 2;
    const Color edge = victory ? rgb(44, 34, 8, 0) : rgb(58, 10, 10, 0);
    const Color centre = victory ? rgb(156, 122, 28, 0.92f) : rgb(176, 42, 36, 0.92f);
    centre_band(r, mid, half, by, 70, edge, centre);
    // The rules are 2 thick, so the lower one starts at 68 to end flush with the band's height of
    // 70.
    for (const float rule : {by, by + 68})
        centre_band(r, mid, half, rule, 2, with_alpha(kGold, 0), kGold);
    const std::string_view title = victory ? "승 리" : "패 배";
    const Color title_color = victory ? rgb(255, 226, 122, a) : rgb(255, 176, 160, a);
    gfx.draw_text(title, centred(0, canvas.w, width_of(gfx, title, FontKind::Main, 3)), by + 4,
                  {Color{0, 0, 0, 0.85f * a}, title_color, FontKind::Main, 3});
    const std::string_view line = victory ? "적군을 물리쳤다!" : "아군이 패했다…";
    gfx.draw_text(line, centred(0, canvas.w, width_of(gfx, line, FontKind::Main)), by + 52,
                  shadowed_style(with_alpha(kBodyText, a), FontKind::Main));
}

void draw_intro_card(gfx::Gfx& gfx, std::string_view title, std::string_view subtitle, float e) {
    platform::Renderer& r = gfx.renderer();
    const platform::Size canvas = gfx.canvas().screen_size();
    // Two ramps multiplied: in until 0.5 and out from 2.2 to 2.6. They do not overlap, so at any
    // moment at least one of them is 1 and the card rests at full strength in between.
    const float m = std::clamp((2.6f - e) / 0.4f, 0.0f, 1.0f) * std::min(2 * e, 1.0f);
    // The screen is covered at 0.55 from the first frame, rises to 0.8 with the texts and falls
    // back to 0.55. The cover does not clear by itself after 2.6.
    r.fill_rect({0, 0, canvas.w, canvas.h}, {0, 0, 0.02f, 0.25f * m + 0.55f});
    const float ty = std::round(canvas.h / 2) - 35;
    // The gold rule grows to 220 on each side over 0.6, so it is still lengthening for a moment
    // after the title has fully appeared.
    const float u = std::min(e / 0.6f, 1.0f) * 220;
    const float mid = canvas.w / 2;
    centre_band(r, mid, u, ty + 36, 1, with_alpha(kGold, 0), with_alpha(kGold, m));
    gfx.draw_text(title, centred(0, canvas.w, width_of(gfx, title, FontKind::Main, 2)), ty,
                  {Color{0, 0, 0, 0.8f * m}, with_alpha(kBodyText, m), FontKind::Main, 2});
    if (!subtitle.empty())
        gfx.draw_text(subtitle, centred(0, canvas.w, width_of(gfx, subtitle, FontKind::Main)), ty + 42,
                      shadowed_style(with_alpha(kGold, m), FontKind::Main));
}

}  // namespace kestrel::game::battle_screen
