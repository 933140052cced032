#pragma once

// The battle's drawers for everything that is not the map itself: marks on cells and units, floating
// numbers, the status bar or the frame's status areas, the frame margins, the unit and terrain panels,
// the titled section panel, and the notices over the whole canvas. Each one draws from its arguments and
// the drawing context alone; the battle draw decides when and where.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/battle/state.hpp"
#include "kestrel/game/gfx/draw.hpp"
#include "kestrel/game/gfx/pictures.hpp"
#include "kestrel/game/gfx/text.hpp"
#include "kestrel/game/screens/battle/visuals.hpp"
#include "kestrel/game/ui/panel.hpp"

namespace kestrel::load {
struct LoadedPack;
}
namespace kestrel::pack {
struct TerrainDef;
}

namespace kestrel::game::battle_screen {

using gfx::Color;
using gfx::Point;
using gfx::Rect;

namespace palette {
inline constexpr Color kBodyText = gfx::rgb(244, 241, 228);
inline constexpr Color kGold = gfx::rgb(245, 208, 106);
inline constexpr Color kName = gfx::rgb(255, 227, 154);
inline constexpr Color kMuted = gfx::rgb(169, 176, 212);
inline constexpr Color kGood = gfx::rgb(142, 240, 160);
inline constexpr Color kBad = gfx::rgb(255, 138, 122);
inline constexpr Color kFooter = gfx::rgb(100, 107, 142);
inline constexpr Color kExperience = gfx::rgb(245, 184, 61);
inline constexpr Color kShadow{0, 0, 0, 0.7f};
inline constexpr Color kClear = gfx::rgb(11, 15, 28);
inline constexpr Color kFrameFill = gfx::rgb(13, 22, 80);
}  // namespace palette

// The side's colour for names and tabs, and its word: "아군", "우군", "적군".
[[nodiscard]] Color side_color(battle::Side side);
[[nodiscard]] std::string_view side_name(battle::Side side);
// Row of a side in the side sheets: player 0, ally 1, enemy 2.
[[nodiscard]] std::uint32_t side_row(battle::Side side);
// "weather_clear", "weather_cloudy", "weather_rain"; "맑음", "흐림", "비".
[[nodiscard]] std::string_view weather_icon(battle::Weather weather);
[[nodiscard]] std::string_view weather_name(battle::Weather weather);

// A text style with the standard shadow.
[[nodiscard]] gfx::TextStyle shadowed_style(Color color, gfx::FontKind font = gfx::FontKind::Small,
                                            std::uint8_t scale = 1);

// The shown figures of the status line.
struct HudMirror {
    std::int64_t gold_found = 0;
    std::uint32_t turn = 0;
    battle::Side phase = battle::Side::Player;
    battle::Weather weather = battle::Weather::Clear;
};

// One heading and its coloured lines; an empty line only takes its row.
struct PanelLine {
    std::string text;
    Color color = palette::kBodyText;
};
struct PanelSection {
    std::string heading;
    std::vector<PanelLine> lines;
};

// ---- marks on the map
// A pulsing cell with a lighter outline one unit inside it.
void draw_range_cell(platform::Renderer& r, float x, float y, float size, Color color, double t);
void draw_danger_cell(platform::Renderer& r, float x, float y, float size);
// Four corner brackets that step one unit inward for 0.2 s of every 0.4 s.
void draw_cursor_brackets(platform::Renderer& r, float x, float y, float size, double t, Color color);
// The waving flag of "ui/flags"; nothing while the sheet is loading or missing.
void draw_side_flag(gfx::PictureContext& cx, float x, float y, battle::Side side, double time, float alpha);
void draw_crown_mark(platform::Renderer& r, float x, float y, float alpha);
void draw_confusion_stars(platform::Renderer& r, float cx, float cy, double t, float alpha);
// Lines from cell centre to cell centre and a dot on the last; nothing for no cells.
void draw_move_path(platform::Renderer& r, std::span<const Point> centres);
// Up and green when favourable, else down and red.
void draw_affinity_arrow(platform::Renderer& r, float x, float y, bool favourable);
// A rising, outlined number over a cell at (x, y) of width w.
void draw_floating_text(gfx::Gfx& gfx, float x, float y, float w, const FloatingText& text);

// ---- status
void draw_status_bar(gfx::PictureContext& cx, std::string_view name, const HudMirror& mirror,
                     std::uint32_t turn_limit, std::int64_t army_gold);
void draw_frame_status(gfx::PictureContext& cx, Rect title, Rect status, std::string_view name,
                       const HudMirror& mirror, std::uint32_t turn_limit, std::int64_t army_gold);
// The canvas outside the view from the frame picture, which counts only at exactly the canvas size;
// otherwise a plain fill.
void draw_frame_margins(platform::Renderer& r, const platform::Texture* picture, platform::Size canvas,
                        Rect view);

// ---- panels
inline constexpr float kUnitPanelW = 186;
inline constexpr float kUnitPanelH = 76;
inline constexpr float kTerrainPanelW = 96;
inline constexpr float kTerrainPanelH = 44;

// The unit of that index, which must exist, with its shown figures from the visual.
void draw_unit_panel(gfx::PictureContext& cx, float x, float y, const load::LoadedPack& pack,
                     const battle::BattleState& state, std::uint64_t index, const UnitVisual& v);
// The unit panel's gauge length, and the least gap between a gauge and its figure.
inline constexpr float kGaugeW = 64;
inline constexpr float kGaugeGap = 4;
// A label, a gauge `gauge_w` x 5 and a value text right-aligned 128 from `x`, on one row.
void draw_labelled_gauge(gfx::Gfx& gfx, float x, float y, std::string_view label, float value, float max,
                         ui::GaugeKind kind, std::string_view text, float gauge_w = kGaugeW);
// The terrain panel's width: kTerrainPanelW, or wider when its texts need more room.
[[nodiscard]] float terrain_panel_width(gfx::Gfx& gfx, const pack::TerrainDef& terrain, bool treasure,
                                        bool passable);
void draw_terrain_panel(gfx::Gfx& gfx, float x, float y, const pack::TerrainDef& terrain, bool treasure,
                        bool passable);
// What using the item on the unit would do: "회복 {}" and "사기 {:+}" pieces, or "효과 없음"; empty for an
// item the pack lacks.
[[nodiscard]] std::string item_effect_text(const load::LoadedPack& pack, std::string_view item_id,
                                           const battle::Unit& unit);

[[nodiscard]] float section_panel_height(std::span<const PanelSection> sections);
inline constexpr float kSectionPanelW = 300;
// The section panel's width: kSectionPanelW, or wider, up to the canvas less a margin, when a text needs it.
[[nodiscard]] float section_panel_width(gfx::Gfx& gfx, std::string_view title,
                                        std::span<const PanelSection> sections, std::string_view footer);
// A panel of that width centred on the canvas; returns its rectangle.
Rect draw_section_panel(gfx::Gfx& gfx, std::string_view title, std::span<const PanelSection> sections,
                        std::string_view footer);

// ---- forecasts, list extras and overlay tabs
// An attack as the forecast shows it: the two names, the three forecast lines and what colours them.
struct AttackForecastView {
    std::string attacker;
    std::string target;
    std::string damage_line;
    std::string troops_line;
    std::string counter_line;
    bool retreats = false;            // the target would retreat
    bool counters = false;            // the target strikes back
    std::int32_t affinity_pct = 100;  // below 100 the attack is favoured
    std::int32_t flank_pct = 0;
};
inline constexpr float kAttackForecastW = 188;
inline constexpr float kAttackForecastH = 66;
void draw_attack_forecast(gfx::Gfx& gfx, float x, float y, const AttackForecastView& f);

// One unit a strategy would reach, with the line of what it would do.
struct StrategyForecastRow {
    std::string name;
    battle::Side side = battle::Side::Player;
    std::string text;
};
inline constexpr float kStrategyForecastW = 210;
// 13 a row for up to five rows, and the line of the rest beyond them.
[[nodiscard]] float strategy_forecast_height(std::size_t hits);
void draw_strategy_forecast(gfx::Gfx& gfx, float x, float y, std::string_view title,
                            std::span<const StrategyForecastRow> rows);

inline constexpr float kItemForecastW = 188;
inline constexpr float kItemForecastH = 38;
void draw_item_forecast(gfx::Gfx& gfx, float x, float y, std::string_view title, std::string_view effect);

// Where a forecast of w x h goes: the right corner away from the cursor, or below the unit panel beside the
// frame's info area.
[[nodiscard]] Point forecast_origin(platform::Size canvas, Rect view, std::optional<Rect> info, bool low,
                                    float w, float h);

// "[화계] desc" for a strategy of an element ("화계", "수계", "지계", else "특수"), else the description.
[[nodiscard]] std::string strategy_description(std::optional<std::string_view> element,
                                               std::string_view desc);
// The description panel under a list menu whose bottom is `menu_bottom`: the reason, then the wrapped
// text, as many lines as fit.
void draw_list_description(gfx::Gfx& gfx, float x, float menu_bottom, float menu_w, std::string_view reason,
                           std::string_view text);
// The three side tabs over the unit list, the shown side lit.
void draw_side_tabs(gfx::Gfx& gfx, Rect view, battle::Side shown);

// ---- notices
void draw_caption(gfx::Gfx& gfx, std::string_view text, float elapsed, Rect view);
// How strong a banner is drawn: fading in over 0.25 s and out over its last 0.3 s.
[[nodiscard]] float banner_fade(const AnimBanner& banner);
void draw_anim_banner(gfx::PictureContext& cx, const AnimBanner& banner, Rect view);
[[nodiscard]] float card_height(std::size_t lines);
void draw_anim_card(gfx::PictureContext& cx, const AnimCard& card, const battle::BattleState& state,
                    Rect view, bool low);
void draw_outcome_banner(gfx::Gfx& gfx, bool victory, float elapsed);
void draw_intro_card(gfx::Gfx& gfx, std::string_view title, std::string_view subtitle, float elapsed);

}  // namespace kestrel::game::battle_screen
