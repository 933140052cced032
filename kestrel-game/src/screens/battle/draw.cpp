/*
 * Paints one frame of the battle screen, from the map at the bottom to dialogs at the top, out of
 * state that it only reads. BattleScreen::draw packs the application's services into a
 * DrawContext, and draw_frame adds camera, clock and input mode to form a Frame that the layer
 * helpers share, so they agree on origin, pitch and time. The order of calls is the stacking
 * order. Intro, briefing and result views end the frame before the HUD, menus and notices.
 * Textures are asked for anew while drawing, and a picture that isn't ready is left out or
 * replaced by a placeholder box. The functions before the unnamed namespace compute cells, colours
 * and sheet positions without a renderer.
 */
#include "kestrel/game/screens/battle/draw.hpp"

#include "kestrel/game/screens/battle/choices.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/core.h>

#include "kestrel/battle/combat.hpp"
#include "kestrel/battle/path.hpp"
#include "kestrel/battle/range.hpp"
#include "kestrel/battle/strategy.hpp"
#include "kestrel/campaign/state.hpp"
#include "kestrel/game/assets/store.hpp"
#include "kestrel/game/context.hpp"
#include "kestrel/game/input.hpp"
#include "kestrel/game/screens/battle/battle.hpp"
#include "kestrel/game/screens/battle/drawers.hpp"
#include "kestrel/game/screens/battle/input.hpp"
#include "kestrel/game/screens/battle/menus.hpp"
#include "kestrel/game/screens/battle/texts.hpp"
#include "kestrel/game/store/settings.hpp"
#include "kestrel/game/ui/pictures.hpp"
#include "kestrel/load/art.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/pack/strategy.hpp"

namespace kestrel::game::battle_screen {

// Takes the half-open range from..to, with the end cut to the list's size; a start at or past that
// end gives an empty result. The indices returned refer to the full list, not to the range.
std::vector<std::size_t> visible_unit_indices(std::span<const UnitVisual> units, std::size_t from,
                                              std::size_t to) {
    std::vector<std::size_t> out;
    for (std::size_t i = from; i < std::min(to, units.size()); ++i)
        if (units[i].visible) out.push_back(i);
    return out;
}

// Orders units from back to front: a larger y is drawn later and covers the unit above it. The
// offset counts too, so a unit shifted by an animation is sorted by where it is seen. Equal rows
// keep index order through the stable sort, so overlapping units do not swap from frame to frame.
std::vector<std::size_t> unit_draw_order(std::span<const UnitVisual> units) {
    std::vector<std::size_t> order = visible_unit_indices(units, 0, units.size());
    const auto row = [&units](std::size_t i) { return units[i].pos.y + units[i].offset.y; };
    // strong_order is total even for NaN, which a plain < is not; the sort needs a consistent
    // order.
    std::ranges::stable_sort(
        order, [&row](std::size_t a, std::size_t b) { return std::strong_order(row(a), row(b)) < 0; });
    return order;
}

// Rows 0 to 3 are the looping frames, 4 is the act pose and 5 the hurt pose. Walking advances 8
// rows per unit of a, standing 3, and a standing unit that has acted holds row 0.
std::uint32_t sheet_row(const UnitVisual& v, double a) {
    // A floored modulo 4, worked in double so a large clock is reduced before the cast to an
    // integer. 9.7 gives 9 - 8 = 1, and -0.5 gives -1 + 4 = 3, so negative input also lands in 0
    // to 3.
    const auto cycle = [](double x) {
        const double n = std::floor(x);
        return static_cast<std::uint32_t>(n - 4 * std::floor(n / 4));
    };
    switch (v.pose) {
        case pose::kWalk:
            return cycle(8 * a);
        case pose::kAct:
            return 4;
        case pose::kHurt:
            return 5;
        default:
            return v.acted ? 0 : cycle(3 * a);
    }
}

// Columns stand for facings as rows stand for poses. An unknown facing uses the column for down.
std::uint32_t sheet_column(std::uint8_t f) {
    switch (f) {
        case facing::kDown:
            return 0;
        case facing::kUp:
            return 1;
        case facing::kLeft:
            return 2;
        case facing::kRight:
            return 3;
        default:
            return 0;
    }
}

// The hp is a float because it comes from the visuals. A maximum below 1 or a non-finite hp gives
// 0, which avoids the division; the clamp holds other values to 0..1. 30 of 120 gives 0.25.
float troop_ratio(float hp, std::int32_t max_hp) {
    if (max_hp < 1 || !std::isfinite(hp)) return 0;
    return std::clamp(hp / static_cast<float>(max_hp), 0.0f, 1.0f);
}

// The bounds are strict, so exactly half is already the second colour and exactly a quarter, such
// as 30 of 120, the third.
platform::Color troop_colour(float ratio) {
    if (ratio > 0.5f) return gfx::rgb(82, 216, 106);
    if (ratio > 0.25f) return gfx::rgb(240, 201, 64);
    return gfx::rgb(240, 86, 62);
}

// AllInRange is laid around the caster and ignores the cursor, while Cross and Single are laid
// around the cursor. Cells outside the w by h map are removed at the end: a cross at (0,0) on a
// larger map keeps (0,0), (0,1) and (1,0).
std::vector<map::Pos> strategy_area_cells(const pack::StrategyDef& def, map::Pos caster, map::Pos cursor,
                                          std::int32_t w, std::int32_t h) {
    std::vector<map::Pos> cells;
    switch (def.area) {
        case pack::Area::AllInRange:
            // A range that doesn't parse yields no cells. value_or returns the vector by value,
            // which the loop keeps alive; iterating over a reference into the temporary result
            // could dangle.
            for (const variant::Offset& o :
                 battle::parse_range_spec(def.range).value_or(std::vector<variant::Offset>{}))
                cells.push_back({caster.x + o[0], caster.y + o[1]});
            break;
        case pack::Area::Cross:
            cells = {cursor,
                     {cursor.x, cursor.y - 1},
                     {cursor.x, cursor.y + 1},
                     {cursor.x - 1, cursor.y},
                     {cursor.x + 1, cursor.y}};
            break;
        case pack::Area::Single:
            cells = {cursor};
            break;
    }
    std::erase_if(cells, [w, h](map::Pos p) { return p.x < 0 || p.y < 0 || p.x >= w || p.y >= h; });
    return cells;
}

// The first match wins: element, then healing, then a status effect, then lowered morale. A fire
// strategy that also sets a status therefore shows "fire". A known strategy matching none of them
// gets "morale_up"; nullopt is kept for ids the pack lacks.
std::optional<std::string> strategy_icon_name(const load::LoadedPack& pack, std::string_view id) {
    const auto it = pack.strategies.find(id);
    if (it == pack.strategies.end()) return std::nullopt;
    const pack::StrategyDef& def = it->second;
    if (def.element == "fire") return "fire";
    if (def.element == "water") return "water";
    if (def.element == "earth") return "earth";
    if (def.kind == pack::StrategyKind::Heal) return "heal";
    const auto has = [&def](auto test) { return std::ranges::any_of(def.effects, test); };
    if (has([](const variant::Effect& e) {
            return std::holds_alternative<variant::Effect::Status>(e.value);
        }))
        return "confuse";
    if (has([](const variant::Effect& e) {
            const auto* m = std::get_if<variant::Effect::Morale>(&e.value);
            return m != nullptr && m->amount < 0;
        }))
        return "morale_down";
    return "morale_up";
}

// Keeps one entry per choice, empty ones included, so that an icon's index is also its row in the
// list.
std::vector<std::optional<std::string>> strategy_icon_names(const load::LoadedPack& pack,
                                                            std::span<const StrategyChoice> choices) {
    std::vector<std::optional<std::string>> out;
    out.reserve(choices.size());
    for (const StrategyChoice& c : choices)
        out.push_back(strategy_icon_name(pack, c.id));
    return out;
}

// Keeps cells that overlap or touch the view. With pitch and size 16, origin 0 and a view starting
// at x = 100, cell 5 ends at 96 and is dropped, while cell 6 spans 96 to 112 and stays.
std::vector<map::Pos> danger_cells_in_view(std::span<const map::Pos> cells, platform::Point origin,
                                           float pitch, float size, platform::Rect v) {
    std::vector<map::Pos> out;
    for (const map::Pos cell : cells) {
        const float x = static_cast<float>(cell.x) * pitch + origin.x;
        const float y = static_cast<float>(cell.y) * pitch + origin.y;
        if (x > v.x + v.w || y > v.y + v.h || x + size < v.x || y + size < v.y) continue;
        out.push_back(cell);
    }
    return out;
}

platform::Color cursor_colour(bool choosing_target) {
    return choosing_target ? gfx::rgb(255, 106, 90) : gfx::rgb(255, 226, 122);
}

namespace {

using gfx::Color;
using gfx::Rect;
using platform::Point;

// ---- what the draw reads of the player's input and of the battle's flow, in one place.

struct OpenLayers {
    bool confirm = false;          // a confirm dialog
    bool overlay = false;          // the battle menu, a unit list or the objectives
    bool command_menu = false;     // the unit's commands or a strategy or item list
    std::uint8_t menu_kind = 0;    // 0 commands, 1 strategies, 2 items
    bool selection_idle = true;    // nothing selected
    bool choosing_target = false;  // an attack, strategy or item target
    bool touch_seen = false;
};

OpenLayers open_layers(const BattleScreen& s) {
    // Filled by position. Several neighbours are bools, so a changed order here or in the struct
    // would still compile and swap their meanings.
    return {s.control().confirm().has_value(),
            !s.control().overlay().is<BattleOverlay::None>(),
            s.control().command_menu().has_value(),
            static_cast<std::uint8_t>(s.control().command_menu_kind()),
            s.control().selection().is<Selection::Idle>(),
            s.control().selection().targeting(),
            s.control().touch_seen()};
}

const pack::UnitSpritesFile& unit_art(const BattleScreen& s) {
    return s.show().unit_sprites();
}

// The span looks into the HUD's own list, so it holds only while that list is unchanged. It is
// empty when the HUD has no danger data.
std::span<const map::Pos> danger_cells(const BattleScreen& s) {
    if (!s.hud().danger()) return {};
    return s.hud().danger()->cells;
}

// The unit the computer is playing, while it is one the battle still holds.
std::optional<std::uint64_t> ai_unit(const BattleScreen& s) {
    const std::optional<std::uint64_t> unit = s.session().ai_unit();
    if (!unit || *unit >= s.state().units.size()) return std::nullopt;
    return unit;
}

// The highlighted cells of the selection in drawing order, and the path to the cursor.
struct SelectionRanges {
    std::vector<RangeLayer> layers;
    std::vector<map::Pos> path;
};

// Takes the cells from the keys of the stops; the step stored with a cell is not needed for
// colouring.
std::vector<map::Pos> stops_of(const battle::MoveRange& range) {
    std::vector<map::Pos> out;
    out.reserve(range.stops.size());
    for (const auto& [cell, step] : range.stops)
        out.push_back(cell);
    return out;
}

// Null when the chosen index is past the list, which includes an empty list. The pointer refers
// into the selection and is not to be kept beyond the frame.
const StrategyChoice* chosen_strategy(const Selection::StrategyTarget& t) {
    return t.chosen < t.strategies.size() ? &t.strategies[t.chosen] : nullptr;
}

const ItemChoice* chosen_item(const Selection::ItemTarget& t) {
    return t.chosen < t.items.size() ? &t.items[t.chosen] : nullptr;
}

// Builds the highlights for the current kind of selection. Layers are painted in the order pushed,
// so a later one tints the cells it shares with an earlier one. Kinds without a branch, such as
// Idle and the lists, give no layers and no path.
SelectionRanges selection_ranges(const BattleScreen& s) {
    SelectionRanges out;
    const battle::BattleState& st = s.state();
    const Color reach{0.95f, 0.06f, 0.08f, 0.5f};
    if (const auto* sel = std::get_if<Selection::Selected>(&s.control().selection().value)) {
        out.layers.push_back({stops_of(sel->range), {0.18f, 0.45f, 1.0f, 0.46f}});
        out.layers.push_back({sel->reach, reach});
        // No path is drawn while the cursor is on the starting cell, nor when path_to finds none
        // to the cursor.
        if (s.control().cursor() != sel->range.origin)
            if (auto path = sel->range.path_to(s.control().cursor().x, s.control().cursor().y))
                out.path = std::move(*path);
    } else if (const auto* look = std::get_if<Selection::Inspect>(&s.control().selection().value)) {
        // The same blue as a selected unit's range but fainter (0.26 against 0.46), which sets
        // looking at a unit apart from moving one.
        out.layers.push_back({stops_of(look->range), {0.18f, 0.45f, 1.0f, 0.26f}});
        out.layers.push_back({look->reach, reach});
    } else if (const auto* attack = std::get_if<Selection::AttackTarget>(&s.control().selection().value)) {
        // The unit index is checked before its position is read. The reach is taken from where the
        // unit stands in the state, and the targets are laid over it in a stronger red.
        if (attack->unit < st.units.size()) {
            const map::Pos at = st.units[attack->unit].pos;
            out.layers.push_back({battle::attack_range_tiles(st, s.pack(), attack->unit, at.x, at.y), reach});
        }
        out.layers.push_back({candidate_cells(st, attack->targets), {1.0f, 0.22f, 0.18f, 0.55f}});
    } else if (const auto* cast = std::get_if<Selection::StrategyTarget>(&s.control().selection().value)) {
        const StrategyChoice* choice = chosen_strategy(*cast);
        const std::vector<map::Pos>* cells = choice != nullptr ? choice->cells() : nullptr;
        // Without a choice or its cells nothing is highlighted. The range is pushed first, so the
        // affected area shows on top of it.
        if (cells != nullptr) {
            out.layers.push_back({*cells, {0.72f, 0.35f, 1.0f, 0.42f}});
            const auto def = s.pack().strategies.find(choice->id);
            // The area is previewed only while the cursor is on a cell the strategy can be aimed
            // at, and the caster's index is checked because AllInRange needs its position.
            if (def != s.pack().strategies.end() &&
                std::ranges::find(*cells, s.control().cursor()) != cells->end() &&
                cast->unit < st.units.size())
                out.layers.push_back({strategy_area_cells(def->second, st.units[cast->unit].pos,
                                                          s.control().cursor(), st.map.width, st.map.height),
                                      {0.9f, 0.55f, 1.0f, 0.6f}});
        }
    } else if (const auto* use = std::get_if<Selection::ItemTarget>(&s.control().selection().value)) {
        const ItemChoice* choice = chosen_item(*use);
        if (const std::vector<std::uint64_t>* units = choice != nullptr ? choice->units() : nullptr)
            out.layers.push_back({candidate_cells(st, *units), {0.3f, 0.9f, 0.45f, 0.45f}});
    }
    return out;
}

std::vector<PanelSection> result_sections(const BattleFlow::Result& result) {
    std::vector<PanelSection> out;
    for (const ResultSection& section : result.sections) {
        // The reference to the new panel is used before the next emplace_back, which could move
        // the elements.
        PanelSection& panel = out.emplace_back(PanelSection{section.heading, {}});
        for (const ResultSection::Line& line : section.lines)
            panel.lines.push_back({line.text, line.colour});
    }
    return out;
}

std::string condition_line(const BattleScreen& s, const variant::Condition& condition) {
    return battle_condition_text(condition, s);
}

// ---- the frame

struct Frame {
    // Held by reference along with the context and renderer, so a Frame must not outlive the
    // draw_frame call that builds it.
    const BattleScreen& s;
    const DrawContext& cx;
    // Mutable because helpers take the Frame as const yet pass this context on to drawers that
    // need to change it.
    mutable gfx::PictureContext pc;
    platform::Renderer& r;
    platform::Size canvas;
    Rect view;
    // Distance between neighbouring cells, taken from the camera. It is kept apart from the drawn
    // size below: positions multiply by p, shapes use c.
    float p;  // cell pitch
    float c;  // cell size as drawn
    Point o;  // the map's origin
    double t;
    // The player may act now; draw_frame works this out, and it gates ranges, menus and overlays.
    bool free_input;
    bool busy;
    OpenLayers open;

    // Gives a cell's top left corner on the canvas. With pitch 17 and origin (10,20), cell (3,2)
    // lands at (61,54).
    [[nodiscard]] Point at(map::Pos cell) const {
        return {static_cast<float>(cell.x) * p + o.x, static_cast<float>(cell.y) * p + o.y};
    }
    // The same for fractional cells, needed for units between two cells and for effects and
    // floating texts.
    [[nodiscard]] Point at(Point cell) const { return {cell.x * p + o.x, cell.y * p + o.y}; }
};

// Null when the pack has no battle of this id. Callers then go without the name, treasures and
// listed conditions, and the battle is still drawn.
const pack::BattleDef* definition_of(const BattleScreen& s) {
    const auto it = s.pack().battles.find(s.state().battle_id);
    return it == s.pack().battles.end() ? nullptr : &it->second;
}

// Flags follow the order of the definition's treasures. An index past the flags counts as not
// taken, so a short list does not hide a treasure.
bool treasure_taken(const battle::BattleState& state, std::size_t i) {
    return i < state.treasures_taken.size() && state.treasures_taken[i];
}

// Paints the ground, then the single-cell images, then marks on treasures still to be found, so
// the marks lie on top.
void draw_map_layers(const Frame& f) {
    const BattleScreen& s = f.s;
    const map::BattleMap& m = s.map_view().shown(s.state());
    // Stays null until the tileset's texture is ready, and is handed on like that, so the map is
    // drawn while loading too.
    const platform::Texture* atlas = nullptr;
    if (s.map_view().tileset()) {
        const assets::TextureAnswer answer = f.cx.pictures.texture(s.map_view().tileset()->texture_key);
        if (answer.state == assets::AssetState::Ready) atlas = answer.texture.get();
    }
    s.map_view().canvas().draw(
        f.r, f.o.x, f.o.y, m,
        MapArt{s.pack(), s.map_view().tileset() ? &*s.map_view().tileset() : nullptr, atlas}, f.t, f.view);
    for (const battle::MapImage& image : s.map_view().images()) {
        const assets::TextureAnswer answer = f.cx.pictures.texture(fmt::format("maps/{}", image.image));
        // An image that isn't ready is skipped for this frame and asked for again in the next.
        if (answer.state != assets::AssetState::Ready || !answer.texture) continue;
        const Point p = f.at(image.pos);
        f.r.draw_texture(*answer.texture, {p.x, p.y, f.c, f.c}, std::nullopt, platform::Flip::None,
                         platform::kWhite);
    }
    if (const pack::BattleDef* def = definition_of(s)) {
        // The sine runs from -1 to 1, so the opacity swings between 0.2 and 1.0 and the mark does
        // not vanish at its dimmest.
        const auto pulse = static_cast<float>(0.2 + 0.8 * (0.5 + 0.5 * std::sin(2 * f.t)));
        const Color mark = gfx::rgb(255, 243, 176, pulse);
        for (std::size_t i = 0; i < def->treasures.size(); ++i) {
            if (treasure_taken(s.state(), i)) continue;
            const Point p = f.at(def->treasures[i].pos);
            // The two bars form a plus in the cell's top right corner. With a 16 pixel cell the
            // upright is at x 12, y 0 to 4, and the level bar covers x 10 to 14 at y 2, so they
            // cross in the middle.
            f.r.fill_rect({p.x + f.c - 4, p.y, 1, 5}, mark);
            f.r.fill_rect({p.x + f.c - 6, p.y + 2, 5, 1}, mark);
        }
    }
}

bool danger_shown(const Frame& f) {
    return f.open.selection_idle && f.cx.danger_range;
}

void draw_ranges(const Frame& f) {
    // The danger view and the selection's ranges exclude each other. With nothing selected and the
    // setting on, this branch ends the function even when a menu, an overlay or an empty list
    // leaves nothing to paint.
    if (danger_shown(f)) {
        const std::span<const map::Pos> danger = danger_cells(f.s);
        if (f.open.overlay || f.open.confirm || f.s.pacing().pushed() != Pushed::Nothing ||
            f.open.command_menu || danger.empty())
            return;
        for (const map::Pos cell : danger_cells_in_view(danger, f.o, f.p, f.c, f.view)) {
            const Point p = f.at(cell);
            draw_danger_cell(f.r, p.x, p.y, f.c);
        }
        return;
    }
    const SelectionRanges ranges = selection_ranges(f.s);
    for (const RangeLayer& layer : ranges.layers)
        for (const map::Pos cell : layer.cells) {
            const Point p = f.at(cell);
            draw_range_cell(f.r, p.x, p.y, f.c, layer.colour, f.t);
        }
    // The path is drawn through cell centres, so half a cell is added to the corner that at()
    // returns.
    std::vector<Point> centres;
    for (const map::Pos cell : ranges.path) {
        const Point p = f.at(cell);
        centres.push_back({p.x + f.c / 2, p.y + f.c / 2});
    }
    draw_move_path(f.r, centres);
}

// Draws one unit from its visual, from shadow to troop bar, with i as the index into both the
// visuals and the battle's units. The visual gives position, pose, hp and alpha; the battle's unit
// adds the officer, commander and lord marks.
void draw_unit(const Frame& f, std::size_t i, const pack::UnitSpritesFile& art) {
    const BattleScreen& s = f.s;
    const UnitVisual& v = s.show().visuals().units[i];
    const float c = f.c;
    const Point P = f.at(Point{v.pos.x + v.offset.x, v.pos.y + v.offset.y});
    // P is the cell's top left corner, hence the uneven margins: -2.5 cells on the left leaves the
    // cell's right edge 1.5 cells outside, matching the 1.5 on the right. The slack keeps sprites
    // and marks larger than a cell from popping at the edge.
    if (P.x > f.canvas.w + 1.5f * c || P.y > f.canvas.h + 1.5f * c || P.x < -2.5f * c || P.y < -2.5f * c)
        return;
    // Null when the visuals hold more units than the state; the sprite is still drawn, without an
    // officer or marks.
    const battle::Unit* u = i < s.state().units.size() ? &s.state().units[i] : nullptr;
    const std::string_view base = s.show().class_sprite(v.class_);
    // Static because a span passed below points at it; it also spares an allocation per unit and
    // frame.
    static const std::vector<std::string> kConfused{"confused"};
    std::optional<std::string_view> officer;
    if (u != nullptr && u->officer) officer = *u->officer;
    const std::string key = load::resolve_unit_sprite(
        art, officer, base,
        v.confused ? std::span<const std::string>(kConfused) : std::span<const std::string>());
    // Frame size and anchor for a key the art doesn't list: 16 by 16, anchored at the middle of
    // its bottom row.
    float fw = 16, fh = 16, ax = 8, ay = 15;
    if (const auto def = art.sprites.find(key); def != art.sprites.end()) {
        fw = static_cast<float>(def->second.frame[0]);
        fh = static_cast<float>(def->second.frame[1]);
        ax = static_cast<float>(def->second.anchor[0]);
        ay = static_cast<float>(def->second.anchor[1]);
    }
    // Drawn before the blink test, so the shadow stays while the sprite flickers.
    gfx::fill_ellipse(f.r, {P.x + c / 2, P.y + c - 2}, 0.375f * c, 0.125f * c, {0, 0, 0, 0.28f * v.alpha});
    // While flash is above zero, the sprite is hidden on even ticks of a clock running at 30 per
    // unit of time: tick 60 hides it, tick 61 shows it.
    const bool blink_off = v.flash > 0 && static_cast<std::int64_t>(std::floor(30 * f.t)) % 2 == 0;
    if (!blink_off) {
        const auto keys = s.show().sprite_keys().find(key);
        const std::size_t side = side_row(v.side);
        // A key without a sheet is treated as failed, which leads to the placeholder box. A sheet
        // still loading draws nothing instead, so the box does not flash up at the start.
        const assets::TextureAnswer sheet = keys == s.show().sprite_keys().end()
                                                ? assets::TextureAnswer{assets::AssetState::Failed, nullptr}
                                                : f.cx.pictures.texture(keys->second[side]);
        if (sheet.state == assets::AssetState::Ready && sheet.texture) {
            // Shifts the animation by the unit's index so that neighbours don't step together:
            // standing units advance 3 rows per unit of time, so unit 1 runs 1.11 rows ahead of
            // unit 0.
            const double a = f.t + 0.37 * static_cast<double>(i);
            const float col = static_cast<float>(sheet_column(v.facing));
            const float row = static_cast<float>(sheet_row(v, a));
            const Color tint = v.acted ? Color{0.5f, 0.5f, 0.55f, v.alpha} : Color{1, 1, 1, v.alpha};
            // Puts the anchor pixel at the cell's middle column and bottom row, then rounds to
            // whole pixels so the sprite stays sharp. With c = 16, anchor (8,15) and P = (32,48),
            // the frame's corner is (32,48) itself.
            f.r.draw_texture(*sheet.texture,
                             {std::round(P.x + std::floor(c / 2) - ax), std::round(P.y + c - 1 - ay), fw, fh},
                             Rect{col * fw, row * fh, fw, fh}, platform::Flip::None, tint);
        } else if (sheet.state != assets::AssetState::Loading) {
            gfx::draw_placeholder_box(f.r, {P.x + 2, P.y + 1, c - 4, c - 2}, key);
        }
    }
    // Written as a negated comparison so that a NaN alpha also stops here, before the marks and
    // the bar.
    if (!(v.alpha > 0.05f)) return;
    // The frame's top edge relative to P.y. Flag, crown and stars hang from it, so a taller sprite
    // lifts them: with c = 16 an anchor row of 15 gives 0 and one of 23 gives -8.
    const float top = c - 1 - ay;
    if (u != nullptr && u->commander)
        draw_side_flag(f.pc, P.x + std::floor(c / 2) - 1, P.y + top - 6, v.side,
                       0.2 * static_cast<double>(i) + f.t, v.alpha);
    if (u != nullptr && u->lord) draw_crown_mark(f.r, P.x, P.y + top, v.alpha);
    // The stars are for art without a "confused" status entry; art that has one goes without them.
    if (v.confused && !art.statuses.contains("confused"))
        draw_confusion_stars(f.r, P.x + c / 2, P.y + top - 1, f.t, v.alpha);
    // A falling unit loses its troop bar, while its sprite and marks are still drawn.
    if (v.falling == 0) {
        f.r.fill_rect({P.x + 2, P.y + c - 2, c - 4, 3}, {0, 0, 0, 0.75f * v.alpha});
        const float ratio = troop_ratio(v.hp, v.max_hp);
        // Rounded up so that a unit with few troops left still shows a pixel: with c = 16 the bar
        // is 10 wide and a ratio of 0.01 gives 1. A ratio of 0 gives no bar.
        const float width = std::ceil((c - 6) * ratio);
        if (width > 0)
            f.r.fill_rect({P.x + 3, P.y + c - 1, width, 1}, gfx::with_alpha(troop_colour(ratio), v.alpha));
    }
}

void draw_units(const Frame& f) {
    // Nothing is drawn while the unit art is pending, so units do not first appear as placeholder
    // boxes.
    if (f.s.show().unit_art_pending()) return;
    const pack::UnitSpritesFile& art = unit_art(f.s);
    for (const std::size_t i : unit_draw_order(f.s.show().visuals().units))
        draw_unit(f, i, art);
}

void draw_effects(const Frame& f) {
    for (const FxInstance& e : f.s.show().visuals().effects) {
        const auto def = f.s.show().fx_defs().find(e.name);
        // Skips effects without a definition, not yet started (negative age) or without a positive
        // frame rate. The negated tests also catch NaN.
        if (def == f.s.show().fx_defs().end() || !(e.age >= 0) || !(def->second.fps > 0)) continue;
        // Age 0.5 at 12 frames per unit of time gives frame 6. The bound is tested in double
        // before the frame is used, and an effect past its last frame draws nothing even if it is
        // still in the list.
        const double frames = std::floor(static_cast<double>(e.age) * def->second.fps);
        if (!(frames < static_cast<double>(def->second.frames))) continue;
        const assets::TextureAnswer sheet = f.cx.pictures.texture(fmt::format("fx/{}", e.name));
        if (sheet.state != assets::AssetState::Ready || !sheet.texture) continue;
        const auto fw = static_cast<float>(def->second.frame[0]);
        const auto fh = static_cast<float>(def->second.frame[1]);
        const Point p = f.at(e.pos);
        // The position marks the centre of the picture, so half the frame is taken off. Frames lie
        // side by side in one row, so frame 6 starts at 6 * fw.
        f.r.draw_texture(*sheet.texture, {std::round(p.x - fw / 2), std::round(p.y - fh / 2), fw, fh},
                         Rect{static_cast<float>(frames) * fw, 0, fw, fh}, platform::Flip::None,
                         platform::kWhite);
    }
}

bool playing(const BattleScreen& s) {
    return std::holds_alternative<BattleFlow::Play>(s.pacing().flow().value);
}

// The brackets follow the computer's unit while it has one, and the player's own cursor while
// input is free. They vanish outside play and once the battle has an outcome.
void draw_cursor(const Frame& f) {
    const std::optional<std::uint64_t> ai = ai_unit(f.s);
    if (!playing(f.s) || f.s.state().outcome || !(ai || f.free_input)) return;
    Point p = f.at(f.s.control().cursor());
    if (ai) {
        // Read from the visuals so the brackets travel with a moving unit. Its offset is left out,
        // so a shake or lunge doesn't move them.
        if (const UnitVisual* v = f.s.show().visuals().unit(*ai)) p = f.at(v->pos);
    }
    draw_cursor_brackets(f.r, p.x, p.y, f.c, f.t, cursor_colour(f.open.choosing_target));
}

// Copied from the visuals and not from the battle state, so the bar shows the same moment as the
// units on the map.
HudMirror mirror_of(const BattleVisuals& v) {
    return {v.gold, v.turn, v.phase, v.weather};
}

Rect area_rect(const pack::FrameArea& a) {
    return {static_cast<float>(a[0]), static_cast<float>(a[1]), static_cast<float>(a[2]),
            static_cast<float>(a[3])};
}

// Without a frame a plain status bar is drawn and the function ends. With one, the margins go
// first, then title, status and weather on top, and last the highlight of a clickable area.
void draw_status_area(Frame& f) {
    const BattleScreen& s = f.s;
    const pack::BattleDef* def = definition_of(s);
    const std::string_view name = def != nullptr ? std::string_view(def->name) : std::string_view();
    const HudMirror mirror = mirror_of(s.show().visuals());
    if (s.hud().frame() == nullptr) {
        draw_status_bar(f.pc, name, mirror, s.state().turn_limit, f.cx.army_gold);
        return;
    }
    const pack::BattleFrame& frame = *s.hud().frame();
    const assets::TextureAnswer picture = f.cx.pictures.texture(frame.image);
    draw_frame_margins(f.r, picture.state == assets::AssetState::Ready ? picture.texture.get() : nullptr,
                       f.canvas, f.view);
    draw_frame_status(f.pc, area_rect(frame.title), area_rect(frame.status), name, mirror,
                      s.state().turn_limit, f.cx.army_gold);
    if (frame.weather) {
        const Rect w = area_rect(*frame.weather);
        ui::draw_icon(f.pc, weather_icon(s.show().visuals().weather), std::round(w.x + w.w / 2 - 8),
                      std::round(w.y + w.h / 2 - 8));
    }
    // Highlights only while the pointer could act: free input, nothing open or selected, no touch
    // seen and the pointer inside the canvas. The test that a pointer exists must precede the
    // reads of its coordinates.
    const bool hover = f.free_input && !f.open.overlay && !f.open.confirm &&
                       s.pacing().pushed() == Pushed::Nothing && !f.open.command_menu &&
                       f.open.selection_idle && !f.open.touch_seen && f.cx.pointer && f.cx.pointer->x >= 0 &&
                       f.cx.pointer->y >= 0 && f.cx.pointer->x < f.canvas.w && f.cx.pointer->y < f.canvas.h;
    if (!hover) return;
    // Absent areas are skipped, and the return after a hit means that of overlapping areas just
    // the first lights up. The edges belong to the area.
    for (const std::optional<pack::FrameArea>& area : {frame.menu, frame.allies, frame.enemies}) {
        if (!area) continue;
        const Rect a = area_rect(*area);
        const Point q = *f.cx.pointer;
        if (q.x >= a.x && q.y >= a.y && q.x <= a.x + a.w && q.y <= a.y + a.h) {
            f.r.fill_rect(a, gfx::rgb(90, 111, 184, 0.35f));
            return;
        }
    }
}

// True when the top of the cursor's cell, with scroll and shake applied, lies below 55% of the
// view's height; panels then move to the top. With a 200 high view, 16 pixel cells and no scroll,
// row 7 (112 > 110) is low and row 6 (96) is not.
bool cursor_low(const BattleScreen& s) {
    const Rect v = s.camera().view();
    return v.h * 0.55f + v.y < static_cast<float>(s.control().cursor().y) * s.camera().cell_size() + v.y -
                                   std::round(s.camera().scroll().y) + s.camera().shake().y;
}

// Nullopt without a frame, which callers take as the sign to place panels freely on the canvas.
std::optional<Rect> info_area(const BattleScreen& s) {
    if (s.hud().frame() == nullptr) return std::nullopt;
    return area_rect(s.hud().frame()->info);
}

Point forecast_at(const Frame& f, float w, float h) {
    return forecast_origin(f.canvas, f.view, info_area(f.s), cursor_low(f.s), w, h);
}

// Both ids must index the unit list, as they are used unchecked here. draw_hud sees to it by
// testing the attacker and taking the target from unit_at.
void draw_attack_forecast(const Frame& f, std::uint64_t attacker, std::uint64_t target) {
    const battle::BattleState& st = f.s.state();
    const battle::AttackForecast forecast = battle::attack_forecast(st, f.s.pack(), attacker, target);
    const AttackForecastTexts lines = attack_forecast_texts(forecast, st.units[target].hp);
    const AttackForecastView view{st.units[attacker].name,
                                  st.units[target].name,
                                  lines.damage,
                                  lines.hp,
                                  lines.counter,
                                  lines.retreats,
                                  forecast.counter.has_value(),
                                  forecast.affinity,
                                  battle::flank_bonus_pct(st, attacker, target)};
    const Point at = forecast_at(f, kAttackForecastW, kAttackForecastH);
    // The qualified name reaches the drawer in the enclosing namespace that shares this helper's
    // name.
    battle_screen::draw_attack_forecast(f.cx.gfx, at.x, at.y, view);
}

void draw_strategy_forecast(const Frame& f, std::uint64_t caster, const StrategyChoice& choice) {
    const battle::BattleState& st = f.s.state();
    // Previews the cast at the cursor's cell, so the rows change as the cursor moves over the
    // allowed cells.
    const std::vector<battle::StrategyPreviewHit> hits = battle::strategy_preview(
        st, f.s.pack(), caster, choice.id, f.s.control().cursor().x, f.s.control().cursor().y);
    std::vector<StrategyForecastRow> rows;
    for (const battle::StrategyPreviewHit& hit : hits) {
        if (hit.unit >= st.units.size()) continue;
        rows.push_back({st.units[hit.unit].name, st.units[hit.unit].side, strategy_forecast_text(hit)});
    }
    // The height follows the rows and not the hits, since a hit on a unit outside the list gets no
    // row.
    const Point at = forecast_at(f, kStrategyForecastW, strategy_forecast_height(rows.size()));
    battle_screen::draw_strategy_forecast(
        f.cx.gfx, at.x, at.y, fmt::format("{} · {} (MP {})", st.units[caster].name, choice.name, choice.mp),
        rows);
}

// An item without a strategy is described by its direct effect on the target. One that casts is
// previewed as a cast by the user at the target's cell, and of the units hit only the target's
// line is shown, or "효과 없음" when it is not among them. The three ids must be valid, which draw_hud
// checks.
void draw_item_forecast(const Frame& f, std::uint64_t user, const ItemChoice& choice, std::uint64_t target) {
    const battle::BattleState& st = f.s.state();
    std::string effect;
    if (!choice.strategy) {
        effect = item_effect_text(f.s.pack(), choice.id, st.units[target]);
    } else {
        const map::Pos cell = st.units[target].pos;
        const auto hits = battle::strategy_preview(st, f.s.pack(), user, *choice.strategy, cell.x, cell.y);
        const auto hit = std::ranges::find(hits, target, &battle::StrategyPreviewHit::unit);
        effect = hit != hits.end() ? strategy_forecast_text(*hit) : std::string("효과 없음");
    }
    const Point at = forecast_at(f, kItemForecastW, kItemForecastH);
    battle_screen::draw_item_forecast(f.cx.gfx, at.x, at.y,
                                      fmt::format("{} → {}", choice.name, st.units[target].name), effect);
}

// Picks the panels for the moment. With input free and no menu open, a valid target under the
// cursor gets a forecast beside the unit panel; failing that, the unit and terrain panels are
// shown.
void draw_hud(const Frame& f) {
    const BattleScreen& s = f.s;
    const DrawContext& cx = f.cx;
    const battle::BattleState& st = s.state();
    // Dialogs, overlays, pushed screens and strategy or item lists hold the panels back, as does
    // input that isn't free. A plain command menu does not block and is handled just below.
    const bool blocked = f.open.confirm || f.open.overlay || s.pacing().pushed() != Pushed::Nothing ||
                         !f.free_input || (f.open.command_menu && f.open.menu_kind != 0);
    if (blocked) {
        // While steps play or the computer moves, the unit panel stays, unless a banner or card is
        // up. The terrain panel is left out.
        if ((f.busy || ai_unit(s)) && !s.show().visuals().banner && !s.show().visuals().card)
            s.draw_info_panels(cx, false);
        return;
    }
    if (f.open.command_menu) {
        s.draw_info_panels(cx, true);
        return;
    }
    const std::optional<std::uint64_t> at_cursor = st.unit_at(s.control().cursor().x, s.control().cursor().y);
    const auto valid = [&st](std::uint64_t i) { return i < st.units.size(); };
    if (const auto* attack = std::get_if<Selection::AttackTarget>(&s.control().selection().value)) {
        // The target must be one of those offered and the attacker must be in the list. If not,
        // control falls through to the plain panels at the end.
        if (at_cursor && valid(attack->unit) &&
            std::ranges::find(attack->targets, *at_cursor) != attack->targets.end()) {
            s.draw_info_panels(cx, false);
            draw_attack_forecast(f, attack->unit, *at_cursor);
            return;
        }
    } else if (const auto* cast = std::get_if<Selection::StrategyTarget>(&s.control().selection().value)) {
        const StrategyChoice* choice = chosen_strategy(*cast);
        const std::vector<map::Pos>* cells = choice != nullptr ? choice->cells() : nullptr;
        if (cells != nullptr && valid(cast->unit) &&
            std::ranges::find(*cells, s.control().cursor()) != cells->end()) {
            s.draw_info_panels(cx, false);
            draw_strategy_forecast(f, cast->unit, *choice);
            return;
        }
    } else if (const auto* use = std::get_if<Selection::ItemTarget>(&s.control().selection().value)) {
        const ItemChoice* choice = chosen_item(*use);
        const std::vector<std::uint64_t>* units = choice != nullptr ? choice->units() : nullptr;
        if (units != nullptr && at_cursor && valid(use->unit) &&
            std::ranges::find(*units, *at_cursor) != units->end()) {
            s.draw_info_panels(cx, false);
            draw_item_forecast(f, use->unit, *choice, *at_cursor);
            return;
        }
    }
    s.draw_info_panels(cx, true);
}

// The hovered row's description and reason, and the row icons, under a strategy or item list.
void draw_list_extras(const Frame& f, const ui::Menu& menu) {
    const BattleScreen& s = f.s;
    std::vector<std::optional<std::string>> icons;
    std::string text;
    std::string_view reason;
    const std::uint64_t row = menu.cursor;
    // The kind of menu is tested together with the selection, so the rows of one list are not
    // matched with the menu of the other.
    if (const auto* list = std::get_if<Selection::StrategyList>(&s.control().selection().value);
        list != nullptr && f.open.menu_kind == 1) {
        icons = strategy_icon_names(s.pack(), list->strategies);
        // The row comes from the menu and the choices from the selection, so the index is checked
        // against the list it is used on.
        if (row < list->strategies.size()) {
            const StrategyChoice& c = list->strategies[row];
            text = strategy_description(c.element, c.desc);
            if (const auto* why = std::get_if<Unavailable>(&c.targets)) reason = unavailable_text(*why);
        }
    } else if (const auto* items = std::get_if<Selection::ItemList>(&s.control().selection().value);
               items != nullptr && f.open.menu_kind == 2) {
        // An item without an icon still takes up an entry, which keeps the icons in step with the
        // rows.
        for (const ItemChoice& c : items->items)
            icons.push_back(c.icon.empty() ? std::nullopt : std::optional<std::string>(c.icon));
        if (row < items->items.size()) {
            const ItemChoice& c = items->items[row];
            text = c.desc;
            if (const auto* why = std::get_if<Unavailable>(&c.targets)) reason = unavailable_text(*why);
        }
    } else {
        // A grey command shows why while the cursor is on it (hovered, clicked or confirmed in vain).
        const std::optional<std::uint64_t> unit = s.control().selection().unit();
        // The row is cast to a UnitCommandKind below, so the menu's rows must follow the
        // enumerators' order. The bounds keep out rows beyond the menu or the known commands.
        if (f.open.menu_kind != 0 || !unit || row >= menu.items.size() || row >= kUnitCommandLabels.size())
            return;
        const std::optional<std::string_view> why =
            command_refusal_text(s.state(), s.pack(), *unit, static_cast<UnitCommandKind>(row));
        if (!why) return;
        // The menu's bottom edge, where the description begins: at y 40 with 5 rows of 14 and a
        // pad of 4 it is 40 + 70 + 8 = 118.
        const float mb = menu.y + static_cast<float>(menu.shown_rows()) * menu.row_height + 2 * menu.pad();
        // The box is as wide as the menu or wider, so that a long reason fits with 14 pixels to
        // spare.
        const float w =
            std::max(menu.width, std::ceil(f.cx.gfx.measure_text(*why, gfx::FontKind::Small, 1)) + 14);
        draw_list_description(f.cx.gfx, menu.x, mb, w, *why, {});
        return;
    }
    const float pad = menu.pad();
    const float rh = menu.row_height;
    const float mb = menu.y + static_cast<float>(menu.shown_rows()) * rh + 2 * pad;
    for (std::size_t j = 0; j < icons.size(); ++j) {
        // Rows scrolled off the top are skipped before the subtraction below, where unsigned
        // values would wrap. With scroll 4, row 6 is drawn two rows down.
        if (!icons[j] || j < menu.scroll) continue;
        const float yj = menu.y + pad + static_cast<float>(j - menu.scroll) * rh;
        // An icon is drawn only if its whole row fits inside the menu, which cuts off rows past
        // the visible end.
        if (yj >= menu.y && yj + rh <= mb) ui::draw_icon(f.pc, *icons[j], list_icon_x(menu), yj);
    }
    draw_list_description(f.cx.gfx, menu.x, mb, menu.width, reason, text);
}

void dim(const Frame& f, Color colour) {
    f.r.fill_rect({0, 0, f.canvas.w, f.canvas.h}, colour);
}

void draw_overlay(const Frame& f) {
    const BattleScreen& s = f.s;
    gfx::Gfx& gfx = f.cx.gfx;
    // The overlay is one of several kinds, and those drawn here darken the screen first so the map
    // stays faintly visible. No overlay draws nothing.
    if (const auto* menu = std::get_if<BattleOverlay::BattleMenu>(&s.control().overlay().value)) {
        dim(f, {0, 0, 0, 0.25f});
        menu->menu.draw(gfx, f.t);
    } else if (const auto* list = std::get_if<BattleOverlay::UnitList>(&s.control().overlay().value)) {
        dim(f, {0, 0, 0, 0.3f});
        const ui::Menu& m = list->menu;
        const float mh = static_cast<float>(m.shown_rows()) * m.row_height + 2 * m.pad();
        // Reaches 26 pixels above the menu and 4 below it, hence 30 in the height, and 4 to either
        // side.
        const Rect panel{m.x - 4, m.y - 26, m.width + 8, mh + 30};
        ui::draw_panel(f.r, panel, false, 1);
        const battle::Side sides[] = {battle::Side::Player, battle::Side::Ally, battle::Side::Enemy};
        // The index is held to 2, so a larger side number picks the last tab and doesn't read past
        // the array.
        draw_side_tabs(gfx, f.view, sides[std::min<std::uint8_t>(list->side, 2)]);
        m.draw(gfx, f.t);
        constexpr std::string_view kHint = "←/→ 진영 · Z 이동 · X 닫기";
        const float w = gfx.measure_text(kHint, gfx::FontKind::Small, 1);
        gfx.draw_text(kHint, panel.x + panel.w - w, panel.y + panel.h + 2, shadowed_style(palette::kMuted));
    } else if (s.control().overlay().is<BattleOverlay::Objectives>()) {
        dim(f, {0, 0, 0, 0.3f});
        s.draw_objectives(f.cx, "Z / X 닫기");
    }
}

// Later calls lie on top: caption, banner, card, outcome, then the confirm dialog over a darkened
// screen.
void draw_notices(const Frame& f) {
    const BattleScreen& s = f.s;
    const BattleVisuals& v = s.show().visuals();
    gfx::Gfx& gfx = f.cx.gfx;
    if (v.caption) draw_caption(gfx, *v.caption, v.caption_elapsed, f.view);
    if (v.banner) draw_anim_banner(f.pc, *v.banner, f.view);
    if (v.card) {
        bool low = false;
        // A card about a unit in the upper half of the view is asked to sit low, so the unit stays
        // in sight. A card without a unit, or with one the visuals lack, keeps the normal place.
        if (v.card->unit)
            if (const UnitVisual* unit = v.unit(*v.card->unit))
                low = unit->pos.y * f.p + f.o.y < f.view.y + f.view.h / 2;
        draw_anim_card(f.pc, *v.card, s.state(), f.view, low);
    }
    if (v.outcome != outcome::kNone)
        draw_outcome_banner(gfx, v.outcome == outcome::kVictory, v.outcome_elapsed);
    if (s.control().confirm()) {
        dim(f, {0, 0, 0, 0.35f});
        s.control().confirm()->dialog.draw(gfx, f.t);
    }
    // The fast-forward hint appears while steps play outside the player's phase, and goes once the
    // outcome banner is up.
    if (v.outcome == outcome::kNone && f.busy && s.state().phase != battle::Side::Player) {
        constexpr std::string_view kHint = "Z 길게 누르기: 빨리 감기";
        const float w = gfx.measure_text(kHint, gfx::FontKind::Small, 1);
        gfx.draw_text(kHint, f.canvas.w - 6 - w, f.canvas.h - 13, shadowed_style(palette::kMuted));
    }
}

}  // namespace

// The screen shares ownership of the pack and takes the state over by move, so the caller need not
// keep either.
std::unique_ptr<BattleScreen> BattleScreen::over_battle(std::shared_ptr<const load::LoadedPack> pack_in,
                                                        battle::BattleState state_in, platform::Size canvas) {
    return std::unique_ptr<BattleScreen>(
        new BattleScreen(std::move(pack_in), battle::Session(std::move(state_in)), true, canvas));
}

void BattleScreen::draw(ScreenContext& app) {
    // Lives on the stack and is referred to by the context, so the context is good for this call
    // alone.
    gfx::StorePictures pictures(app.assets);
    const DrawContext cx{app.gfx,
                         pictures,
                         app.time,
                         app.settings.danger_range,
                         app.campaign ? app.campaign->gold : 0,
                         app.input.pointer};
    draw_frame(cx);
}

void BattleScreen::draw_frame(const DrawContext& cx) const {
    platform::Renderer& r = cx.gfx.renderer();
    const platform::Size canvas = cx.gfx.canvas().screen_size();
    const battle::BattleState& st = state();
    // Steps are still waiting or playing. This rules out free input, which also needs the battle
    // to be in play, the player's phase and no outcome yet.
    const bool busy = !show_.anim().idle();
    const bool free_input = playing(*this) && !busy && st.phase == battle::Side::Player && !st.outcome;
    const Point origin = camera_.cell_origin({0, 0});
    // Filled by position, so the values must keep the order of Frame's fields; pitch and drawn
    // size are both floats and would swap unnoticed.
    Frame f{*this,
            cx,
            gfx::PictureContext{cx.gfx, cx.pictures, pack_.get()},
            r,
            canvas,
            camera_.view(),
            camera_.cell_size(),
            map_.canvas().cell_size,
            origin,
            cx.time,
            free_input,
            busy,
            open_layers(*this)};

    r.fill_rect({0, 0, canvas.w, canvas.h}, palette::kClear);
    draw_map_layers(f);
    // Painted before the units so that highlights lie under them, and only while the player can
    // act on them.
    if (free_input) draw_ranges(f);
    draw_units(f);
    draw_effects(f);
    draw_cursor(f);
    for (const FloatingText& text : show_.visuals().texts) {
        const Point p = f.at(text.pos);
        draw_floating_text(cx.gfx, p.x, p.y, f.c, text);
    }
    // Comes after the map layers, so the frame's margins lie over sprites and effects that reach
    // past the view.
    draw_status_area(f);

    const pack::BattleDef* def = definition_of(*this);
    if (const auto* intro = std::get_if<BattleFlow::Intro>(&pacing_.flow().value)) {
        const std::string location = def != nullptr ? def->location : std::string();
        // A battle that is not fresh adds "— 이어서" to its location. An empty location stays empty,
        // so the dash does not stand alone.
        const std::string subtitle =
            pacing_.fresh() || location.empty() ? location : fmt::format("{} — 이어서", location);
        draw_intro_card(cx.gfx, def != nullptr ? def->name : std::string(), subtitle, intro->timer);
        return;
    }
    // Briefing, like intro and result, covers the battle and returns, so no HUD, menu or notice is
    // drawn over it.
    if (std::holds_alternative<BattleFlow::Briefing>(pacing_.flow().value)) {
        r.fill_rect({0, 0, canvas.w, canvas.h}, {0, 0, 0.02f, 0.45f});
        draw_objectives(cx, "Z / 클릭 — 출진");
        return;
    }
    if (const auto* result = std::get_if<BattleFlow::Result>(&pacing_.flow().value)) {
        r.fill_rect({0, 0, canvas.w, canvas.h}, {0, 0, 0.02f, 0.5f});
        const std::vector<PanelSection> sections = result_sections(*result);
        draw_section_panel(cx.gfx, result->title, sections, "Z / 클릭 — 계속");
        return;
    }
    draw_hud(f);
    // The menu goes first because the icons in draw_list_extras are painted onto its rows.
    if (const std::optional<ui::Menu>& menu = control_.command_menu(); free_input && menu) {
        menu->draw(cx.gfx, cx.time);
        draw_list_extras(f, *menu);
    }
    if (free_input) draw_overlay(f);
    // Last in the frame, so a confirm dialog covers menus and overlays.
    draw_notices(f);
}

void BattleScreen::draw_info_panels(const DrawContext& cx, bool with_terrain) const {
    const platform::Size canvas = cx.gfx.canvas().screen_size();
    const battle::BattleState& st = state();
    const Rect view = camera_.view();
    const bool low = cursor_low(*this);
    const std::optional<Rect> info = info_area(*this);
    // Centres a panel of width w in the frame's info area, then keeps it right of the view and
    // inside the canvas, the canvas winning. Area x 400, width 100, panel 120, view ending at 396,
    // canvas 520: the centre gives 390, raised to 396, which fits under the limit of 400. It reads
    // info, so it is called only when a frame exists.
    const auto framed_x = [&](float w) {
        return std::round(std::min(std::max(info->x + (info->w - w) / 2, view.x + view.w), canvas.w - w));
    };

    std::optional<std::uint64_t> shown;
    // During animation the panel follows the step: the mover, the struck unit or the caster. Other
    // steps fall back on the computer's unit. At rest it is the active unit under the player's
    // cursor.
    if (!show_.anim().idle()) {
        if (show_.anim().current) {
            if (const auto* move = std::get_if<AnimStep::Move>(&show_.anim().current->kind))
                shown = move->unit;
            else if (const auto* strike = std::get_if<AnimStep::Strike>(&show_.anim().current->kind))
                shown = strike->defender;
            else if (const auto* cast = std::get_if<AnimStep::Strategy>(&show_.anim().current->kind))
                shown = cast->caster;
        }
        if (!shown) shown = ai_unit(*this);
    } else {
        for (const battle::Unit& u : st.units)
            if (u.active() && u.pos == control_.cursor()) {
                shown = u.id;
                break;
            }
    }
    // Indices from the animation or the computer's phase are checked against both lists.
    if (shown && (*shown >= st.units.size() || *shown >= show_.visuals().units.size())) shown.reset();
    // A unit that has left the battle in the state keeps its panel while its visual is still
    // visible, so the panel does not vanish before the unit does.
    if (shown && !st.units[*shown].active() && !show_.visuals().units[*shown].visible) shown.reset();
    gfx::PictureContext pc{cx.gfx, cx.pictures, pack_.get()};
    if (shown) {
        const float x = info ? framed_x(kUnitPanelW) : 4;
        // Without a frame the panel sits on the opposite side from the cursor: at the top when the
        // cursor is low, else at the bottom.
        const float y = info ? info->y + 4 : low ? view.y + 4 : canvas.h - kUnitPanelH - 4;
        draw_unit_panel(pc, x, y, *pack_, st, *shown, show_.visuals().units[*shown]);
    }

    const map::Pos cursor = control_.cursor();
    // The terrain panel is for the player's phase at rest. The cursor is checked against the map
    // here, before terrain_at reads that cell.
    if (!with_terrain || !show_.anim().idle() || st.phase != battle::Side::Player || !st.map.contains(cursor))
        return;
    const std::string_view terrain_id = terrain_at(st.map, cursor.x, cursor.y);
    const auto terrain = std::ranges::find(pack_->terrain, terrain_id, &pack::TerrainDef::id);
    // A terrain id the pack doesn't define gets no panel.
    if (terrain == pack_->terrain.end()) return;
    bool treasure = false;
    // A treasure is announced only while it is still there; without a definition none is known and
    // the flag stays false.
    if (const pack::BattleDef* def = definition_of(*this))
        for (std::size_t i = 0; i < def->treasures.size(); ++i)
            if (def->treasures[i].pos == cursor && !treasure_taken(st, i)) treasure = true;
    // An empty cost table marks terrain as impassable. The flag goes to the width as well as the
    // drawing, since it can change what the panel says.
    const bool passable = !terrain->cost.empty();
    const float w = terrain_panel_width(cx.gfx, *terrain, treasure, passable);
    const float x = info ? framed_x(w) : canvas.w - w - 4;
    // Starts 84 pixels below the top of the info area where the unit panel starts at 4, so the two
    // are stacked. Without a frame it follows the unit panel's top or bottom rule at the right
    // edge.
    const float y = info ? info->y + 84 : low ? view.y + 4 : canvas.h - kTerrainPanelH - 4;
    draw_terrain_panel(cx.gfx, x, y, *terrain, treasure, passable);
}

// Builds the sections from the definition and the live state, so it serves both the briefing and
// the overlay during play, which differ just in the footer. Without a definition the built-in
// defeat lines and the turn limit still appear.
void BattleScreen::draw_objectives(const DrawContext& cx, std::string_view footer) const {
    const battle::BattleState& st = state();
    const pack::BattleDef* def = definition_of(*this);
    std::vector<PanelSection> sections;
    PanelSection win{"승리 조건", {}};
    if (def != nullptr)
        for (const variant::Condition& c : def->victory)
            win.lines.push_back({condition_line(*this, c), palette::kBodyText});
    // With no listed condition, or no definition, a dash keeps the section from being empty.
    if (win.lines.empty()) win.lines.push_back({"—", palette::kMuted});
    sections.push_back(std::move(win));

    PanelSection lose{"패배 조건", {}};
    // The first unit flagged as lord, whatever its side, is named as the one whose retreat loses
    // the battle. Without a lord the line speaks of the whole army instead.
    const auto lord = std::ranges::find_if(st.units, [](const battle::Unit& u) { return u.lord; });
    lose.lines.push_back(
        {lord != st.units.end() ? fmt::format("{} 퇴각", lord->name) : std::string("아군 전멸"),
         palette::kBodyText});
    if (def != nullptr)
        for (const variant::Condition& c : def->defeat)
            lose.lines.push_back({condition_line(*this, c), palette::kBodyText});
    // Added after the listed conditions whatever the definition says, as running out of turns is
    // worded from the state's limit.
    lose.lines.push_back({fmt::format("{}턴 경과", st.turn_limit), palette::kBodyText});
    sections.push_back(std::move(lose));

    if (def != nullptr && def->bonus) {
        const pack::BonusDef& bonus = *def->bonus;
        // Once reached, the goal is marked as done and the experience figure is dropped; before
        // that the line shows what it is worth.
        sections.push_back({"보너스 목표",
                            {st.bonus_done ? PanelLine{fmt::format("{} (달성)", bonus.desc), palette::kGood}
                                           : PanelLine{fmt::format("{} (경험치 +{})", bonus.desc, bonus.exp),
                                                       palette::kBodyText}}});
    }
    // The count is capped at the limit, so turn 21 of 20 reads "20 / 20턴".
    sections.push_back(
        {"턴 제한",
         {{fmt::format("{} / {}턴", std::min(st.turn, st.turn_limit), st.turn_limit), palette::kBodyText}}});
    draw_section_panel(cx.gfx, st.objective_text(*pack_), sections, footer);
}

}  // namespace kestrel::game::battle_screen
