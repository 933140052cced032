#pragma once

// The battle as the screen shows it: where each unit is drawn, its shown troops and marks, the floating
// texts, the effect animations, the banner, the card and the caption. The engine changes the battle state
// at once; the animation moves this copy toward it step by step, and the draw only reads it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/battle/state.hpp"
#include "kestrel/game/store/settings.hpp"
#include "kestrel/pack/art.hpp"
#include "kestrel/platform/geometry.hpp"

namespace kestrel::game::battle_screen {

using battle::Pos;
using battle::Side;
using battle::Weather;
using platform::Point;

// The screen's effect definitions by effect id (gfx/fx/fx.toml).
using FxDefs = std::map<std::string, pack::FxDef, std::less<>>;

// How long one run of an effect lasts: max(frames, 1) / fps, or 0 when fps is not above 0.
[[nodiscard]] float fx_length(const pack::FxDef& def);

inline constexpr float kTextLife = 1.1f;
inline constexpr std::uint8_t kMaxTextStack = 3;
inline constexpr float kHeavyHitShake = 0.25f;

// Text styles; the draw gives each its colour.
namespace text_style {
inline constexpr std::uint8_t kDamage = 0;          // damage number without the enhanced effects
inline constexpr std::uint8_t kDamageEnhanced = 1;  // "-n" with the enhanced effects
inline constexpr std::uint8_t kTroops = 2;          // "+n"
inline constexpr std::uint8_t kMp = 3;              // "MP +n"
inline constexpr std::uint8_t kMorale = 4;          // "사기 +n", and the confusion mark
inline constexpr std::uint8_t kExp = 5;             // "+n EXP"
inline constexpr std::uint8_t kNote = 6;            // counter-attack, retreat, recovery
inline constexpr std::uint8_t kFailure = 7;         // failed or ineffective
}  // namespace text_style

// Sprite facing, in the engine's order.
namespace facing {
inline constexpr std::uint8_t kUp = 0;
inline constexpr std::uint8_t kDown = 1;
inline constexpr std::uint8_t kLeft = 2;
inline constexpr std::uint8_t kRight = 3;
}  // namespace facing

namespace pose {
inline constexpr std::uint8_t kStand = 0;
inline constexpr std::uint8_t kWalk = 1;
inline constexpr std::uint8_t kAct = 2;  // attacking or casting
inline constexpr std::uint8_t kHurt = 3;
}  // namespace pose

namespace outcome {
inline constexpr std::uint8_t kDefeat = 0;
inline constexpr std::uint8_t kVictory = 1;
inline constexpr std::uint8_t kNone = 2;
}  // namespace outcome

// Banner colour rows: 0..2 a side's, then these two.
namespace banner_style {
inline constexpr std::uint8_t kInfo = 3;    // weather, objective
inline constexpr std::uint8_t kReward = 4;  // treasure, dropped item, bonus
}  // namespace banner_style

struct AnimBanner {
    std::string title;
    std::optional<std::string> subtitle;
    std::optional<std::string> icon;  // in the UI icon atlas
    float elapsed = 0;
    float duration = 0;
    std::uint8_t style = 0;

    bool operator==(const AnimBanner&) const = default;
};

// The level-up, learned-strategy or promotion card.
struct AnimCard {
    std::optional<std::uint64_t> unit;
    std::string title;
    std::vector<std::string> lines;
    float elapsed = 0;

    bool operator==(const AnimCard&) const = default;
};

struct FloatingText {
    std::string text;
    Point pos;  // the unit's shown cell position when made, without its offset
    float age = 0;
    float life = kTextLife;
    std::uint8_t style = 0;
    std::uint8_t stack = 0;  // live texts already at exactly this position, at most kMaxTextStack

    bool operator==(const FloatingText&) const = default;
};

struct FxInstance {
    std::string name;  // the effect id
    Point pos;         // the centre of the cell, in cells
    float age = 0;
    float life = 0;

    bool operator==(const FxInstance&) const = default;
};

// One smooth troop-bar change inside a step.
struct HpBarLerp {
    std::size_t unit = 0;
    float from = 0;
    float to = 0;

    bool operator==(const HpBarLerp&) const = default;
};

struct UnitVisual {
    std::string class_;         // the sprite is picked through the class id
    Point pos;                  // in cells; whole numbers while standing on a cell
    Point offset;               // lunge, knock-back, sinking, flying off
    std::uint32_t falling = 0;  // 1: knocked away by a hit that took its last troops
    Point fall_dir;
    float alpha = 1;
    float hp = 0;  // moves smoothly toward the real value
    std::int32_t max_hp = 0;
    std::int32_t mp = 0;
    std::int32_t max_mp = 0;
    std::int32_t morale = 0;
    std::uint32_t level = 0;
    std::uint32_t exp = 0;
    float flash = 0;  // hit flash still to run
    bool visible = false;
    bool confused = false;
    bool acted = false;  // dimmed: it has acted in its own side's phase
    Side side = Side::Player;
    std::uint8_t facing = facing::kUp;
    std::uint8_t pose = pose::kStand;

    // Takes everything from the unit as it stands, clearing the animation's marks.
    void sync(const battle::Unit& unit, Side phase);

    bool operator==(const UnitVisual&) const = default;
};

// The cell a shown position stands on: each coordinate taken to the nearest whole cell.
[[nodiscard]] Pos cell_of(Point pos);

struct BattleVisuals {
    std::optional<AnimCard> card;
    std::vector<UnitVisual> units;  // same indexes as the state's units
    std::vector<FloatingText> texts;
    std::vector<FxInstance> effects;
    std::optional<AnimBanner> banner;
    std::optional<std::string> caption;  // who used what, while a strategy or item plays
    float caption_elapsed = 0;
    float caption_life = 0;
    std::int64_t gold = 0;  // found in this battle, as shown
    std::uint32_t turn = 0;
    Side phase = Side::Player;
    Weather weather = Weather::Clear;
    float outcome_elapsed = 0;
    float shake = 0;
    bool enhanced_fx = false;  // copied from the settings every frame
    std::uint8_t outcome = outcome::kNone;

    [[nodiscard]] static BattleVisuals create(const battle::BattleState& state);

    // Brings the units and the HUD mirror in line with the state; texts, effects, banner, card, caption,
    // shake and outcome stay.
    void resync(const battle::BattleState& state);

    // The screen calls this every frame before the animation plays.
    void use_battle_fx(store::BattleFx fx) { enhanced_fx = fx == store::BattleFx::Enhanced; }

    // Ages texts, effects and the caption and counts flashes and the shake down; returns the shake left.
    float tick(float dt);

    // A unit of this index, or none when the list is shorter.
    [[nodiscard]] UnitVisual* unit(std::uint64_t index);
    [[nodiscard]] const UnitVisual* unit(std::uint64_t index) const;

    void add_text(std::uint64_t unit, std::string text, std::uint8_t style);
    void add_text(std::uint64_t unit, std::string_view text, std::uint8_t style) {
        add_text(unit, std::string(text), style);
    }
    void add_text(std::uint64_t unit, const char* text, std::uint8_t style) {
        add_text(unit, std::string(text), style);
    }
    // The damage number of a hit; with the enhanced effects a heavy hit also shakes the screen.
    void add_damage(std::uint64_t unit, std::int32_t amount);
    // Nothing starts when the id has no definition.
    void spawn_fx(std::string_view id, Point pos, const FxDefs& defs);

    bool operator==(const BattleVisuals&) const = default;
};

// Sets each bar's unit shown troops to from + (to - from) x t, with t held to 0..1.
void apply_bars(const std::vector<HpBarLerp>& bars, float t, BattleVisuals& visuals);

}  // namespace kestrel::game::battle_screen
