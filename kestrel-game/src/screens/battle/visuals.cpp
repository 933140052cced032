/*
 * Holds what the battle shows, apart from the battle state, so that shown positions and hit points
 * can lag behind while animations run. `resync` snaps the units back to the state, and `tick` ages
 * texts, effects, caption, flashes and shake and drops what has run out. Visuals share their index
 * with the state's unit list, so a change in that list needs a resync.
 */
#include "kestrel/game/screens/battle/visuals.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <fmt/core.h>

namespace kestrel::game::battle_screen {
namespace {

// Halves round away from zero, so 2.5 gives 3. The clamp comes before the cast because a float
// that doesn't fit can't be converted.
std::int32_t nearest_cell(float v) {
    if (std::isnan(v)) return 0;
    constexpr float kLow = static_cast<float>(std::numeric_limits<std::int32_t>::min());
    // The largest float below 2^31: 2^31 itself does not fit.
    constexpr float kHigh = 2147483520.0f;
    return static_cast<std::int32_t>(std::max(kLow, std::min(kHigh, std::round(v))));
}

}  // namespace

// Seconds for one run: 8 frames at 16 fps last 0.5. No frames count as one, and a rate that isn't
// positive gives 0, which ends the effect at the next tick.
float fx_length(const pack::FxDef& def) {
    if (!(def.fps > 0)) return 0;
    return static_cast<float>(std::max<std::uint32_t>(def.frames, 1)) / def.fps;
}

Pos cell_of(Point pos) {
    return {nearest_cell(pos.x), nearest_cell(pos.y)};
}

void UnitVisual::sync(const battle::Unit& unit, Side phase) {
    visible = unit.active();
    alpha = 1;
    pos = {static_cast<float>(unit.pos.x), static_cast<float>(unit.pos.y)};
    offset = {};
    facing = static_cast<std::uint8_t>(unit.facing);
    pose = pose::kStand;
    class_ = unit.class_;
    side = unit.side;
    hp = static_cast<float>(unit.hp);
    max_hp = unit.max_hp;
    mp = unit.mp;
    max_mp = unit.max_mp;
    morale = unit.morale;
    level = unit.level;
    exp = unit.exp;
    confused = unit.has_status();
    // Only the side whose phase it is shows units as spent.
    acted = unit.side == phase && unit.acted;
    flash = 0;
    falling = 0;
    fall_dir = {};
}

BattleVisuals BattleVisuals::create(const battle::BattleState& state) {
    BattleVisuals visuals;
    visuals.resync(state);
    return visuals;
}

// Texts, effects and the caption aren't touched and run out by themselves. Resizing can move the
// units, so pointers from `unit` don't outlast this call.
void BattleVisuals::resync(const battle::BattleState& state) {
    units.resize(state.units.size());
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i].sync(state.units[i], state.phase);
    gold = state.gold_found;
    turn = state.turn;
    phase = state.phase;
    weather = state.weather;
}

UnitVisual* BattleVisuals::unit(std::uint64_t index) {
    return index < units.size() ? &units[static_cast<std::size_t>(index)] : nullptr;
}

const UnitVisual* BattleVisuals::unit(std::uint64_t index) const {
    return index < units.size() ? &units[static_cast<std::size_t>(index)] : nullptr;
}

float BattleVisuals::tick(float dt) {
    for (auto& text : texts)
        text.age += dt;
    std::erase_if(texts, [](const FloatingText& t) { return t.age >= t.life; });
    for (auto& fx : effects)
        fx.age += dt;
    std::erase_if(effects, [](const FxInstance& fx) { return fx.age >= fx.life; });
    if (caption) {
        caption_elapsed += dt;
        if (caption_elapsed >= caption_life) caption.reset();
    }
    for (auto& u : units)
        u.flash = std::max(0.0f, u.flash - dt);
    if (outcome != outcome::kNone) outcome_elapsed += dt;
    shake = std::max(0.0f, shake - dt);
    return shake;
}

void BattleVisuals::add_text(std::uint64_t index, std::string text, std::uint8_t style) {
    const UnitVisual* u = unit(index);
    if (!u) return;
    // Copied, so the text stays where it appeared if the unit moves on.
    const Point pos = u->pos;
    const auto standing = std::count_if(
        texts.begin(), texts.end(), [&](const FloatingText& t) { return t.pos == pos && t.age < t.life; });
    // Live texts at the same spot set the stack number: the first gets 0, the next 1, up to
    // `kMaxTextStack`.
    const auto stack = static_cast<std::uint8_t>(std::min<std::ptrdiff_t>(standing, kMaxTextStack));
    texts.push_back({std::move(text), pos, 0, kTextLife, style, stack});
}

void BattleVisuals::add_damage(std::uint64_t index, std::int32_t amount) {
    const UnitVisual* u = unit(index);
    if (!u) return;
    if (!enhanced_fx) {
        add_text(index, fmt::format("{}", amount), text_style::kDamage);
        return;
    }
    // A quarter compared in whole numbers: 4 x amount against max_hp, without rounding either side.
    if (static_cast<float>(amount) >= u->hp || std::int64_t{amount} * 4 >= std::int64_t{u->max_hp}) {
        // Reached when the hit empties the shown hit points or takes a quarter of the maximum: of
        // 100, 25 is enough and 24 isn't. Set, not added, so hits don't pile up shake.
        shake = kHeavyHitShake;
    }
    add_text(index, amount <= 0 ? fmt::format("{}", amount) : fmt::format("-{}", amount),
             text_style::kDamageEnhanced);
}

void BattleVisuals::spawn_fx(std::string_view id, Point pos, const FxDefs& defs) {
    const auto found = defs.find(id);
    if (found == defs.end()) return;
    // Half a cell moves the effect to the cell's centre.
    effects.push_back({std::string(id), pos + Point{0.5f, 0.5f}, 0, fx_length(found->second)});
}

// `t` is held to 0 to 1, with NaN as 0. A bar from 80 to 50 at 0.5 shows 65, and bars of missing
// units are skipped.
void apply_bars(const std::vector<HpBarLerp>& bars, float t, BattleVisuals& visuals) {
    const float k = std::isnan(t) ? 0.0f : std::max(0.0f, std::min(1.0f, t));
    for (const auto& bar : bars) {
        if (UnitVisual* u = visuals.unit(bar.unit)) u->hp = bar.from + (bar.to - bar.from) * k;
    }
}

}  // namespace kestrel::game::battle_screen
