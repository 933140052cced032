// What each animation step does to the visuals while it plays, tick by tick.

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include <fmt/core.h>

#include "kestrel/game/screens/battle/anim.hpp"

namespace kestrel::game::battle_screen {
namespace {

// These times are measured against a step's elapsed time, the sum of the dt values it was given.
// The HurryAfter values are the elapsed time that must be passed before hurrying may cut something
// short.
constexpr float kBannerHurryAfter = 0.3f;
constexpr float kSpawnHurryAfter = 0.9f;
constexpr float kCardTime = 1.8f;
constexpr float kCardHurryAfter = 0.35f;
constexpr float kFlashTime = 0.3f;
constexpr float kCellWalkTime = 0.1f;

// Strike timeline.
constexpr float kStrikeHit = 0.14f;
// Leaves room for everything the hit starts: the lunge is back at 0.14 + 0.3 = 0.44, the bar is
// done at 0.14 + 0.4 = 0.54 and the push is undone at 0.62 + 0.2 = 0.82.
constexpr float kStrikeEnd = 0.9f;
constexpr float kLungeBack = 0.3f;
// Reaches are in cells, the same unit as the offsets they scale.
constexpr float kLungeReach = 0.3125f;
constexpr float kFallReach = 0.625f;
constexpr float kFallTime = 0.18f;
constexpr float kPushIn = 0.16f;
constexpr float kPushHold = 0.62f;
constexpr float kPushBack = 0.2f;
constexpr float kBarTime = 0.4f;

// Strategy and item timelines.
constexpr float kStrategyEffect = 0.3f;
constexpr float kItemCastEnd = 0.5f;
constexpr float kItemEffect = 0.2f;
// The bar started here needs 0.4, so it settles at 0.85, before the step ends at 1.0.
constexpr float kItemImpact = 0.45f;
constexpr float kItemEnd = 1.0f;
constexpr float kItemCaptionLife = 1.2f;

constexpr float kRetreatTime = 0.7f;

float clamp01(float v) {
    // Without the NaN test, std::min(1.0f, v) would return 1 for NaN, and an undefined ratio would
    // count as complete.
    return std::isnan(v) ? 0.0f : std::max(0.0f, std::min(1.0f, v));
}

Point scaled(Point p, float k) {
    return {p.x * k, p.y * k};
}

// Callers add in 64 bits and narrow here, so 2147483647 + 5 stays at 2147483647 instead of
// overflowing.
std::int32_t clamp_i32(std::int64_t v) {
    return static_cast<std::int32_t>(
        std::max<std::int64_t>(std::numeric_limits<std::int32_t>::min(),
                               std::min<std::int64_t>(std::numeric_limits<std::int32_t>::max(), v)));
}

std::int32_t clamp_morale(std::int64_t v) {
    return static_cast<std::int32_t>(std::max<std::int64_t>(0, std::min<std::int64_t>(100, v)));
}

// The engine's rule: the longer axis wins, ties go horizontal; its own cell faces down.
std::uint8_t facing_toward(std::int64_t dx, std::int64_t dy) {
    if (dx == 0 && dy == 0) return facing::kDown;
    // The strict comparison sends ties to the horizontal case: (3, -3) faces right, while (1, -2)
    // faces up.
    if (std::llabs(dx) < std::llabs(dy)) return dy > 0 ? facing::kDown : facing::kUp;
    return dx > 0 ? facing::kRight : facing::kLeft;
}

std::uint8_t facing_toward(Pos from, Pos to) {
    // Widened before subtracting, since the difference of two 32-bit coordinates may not fit in 32
    // bits.
    return facing_toward(std::int64_t{to.x} - from.x, std::int64_t{to.y} - from.y);
}

// The unit vector from one cell to another; straight down between a cell and itself.
Point direction(Pos from, Pos to) {
    const double dx = static_cast<double>(to.x) - from.x;
    const double dy = static_cast<double>(to.y) - from.y;
    const double length = std::hypot(dx, dy);
    // Also keeps the division below from producing NaN.
    if (length == 0) return {0, 1};
    return {static_cast<float>(dx / length), static_cast<float>(dy / length)};
}

// How far a hit that does not kill pushes the defender, by its damage.
float push_strength(std::int32_t damage) {
    if (damage < 100) return 0;
    if (damage < 300) return 0.1875f;
    // Grows by a sixteenth of a cell per 60 damage: 300 gives 6/16, 450 gives 8/16, and from 900
    // on it stays at one full cell.
    return static_cast<float>(6 + std::min((damage - 300) / 60, 10)) / 16;
}

// Plays one tick of one step; std::visit picks the overload for the step's kind, and true means
// the step is finished. A new player is built for each tick, so whatever must last between ticks
// lives in the AnimStep (stage, bars, last_tile) or in the visuals. One-off work sits behind
// first_ or a stage check, since the rest runs again every tick.
class StepPlayer {
  public:
    // The elapsed time already includes this tick's dt, so a first tick can arrive past one or
    // more of the step's thresholds.
    StepPlayer(AnimStep& step, bool first, bool hurry, BattleVisuals& visuals, const FxDefs& defs,
               AnimRequests& out)
        : s_(step), e_(step.elapsed), first_(first), hurry_(hurry), v_(visuals), defs_(defs), out_(out) {}

    bool operator()(AnimStep::Notice& k) { return banner(k.banner, hurry_, std::nullopt); }

    bool operator()(AnimStep::PhaseBanner& k) {
        if (first_) {
            v_.phase = k.side;
            v_.turn = k.turn;
            // Clears the mark on all units, not just those of the side whose phase begins.
            for (auto& u : v_.units)
                u.acted = false;
            out_.push_back({request::PhaseStarted{k.side}});
        }
        return banner(k.banner, hurry_, "phase");
    }

    bool operator()(AnimStep::WeatherBanner& k) {
        if (first_) v_.weather = k.weather;
        return banner(k.banner, hurry_, std::nullopt);
    }

    bool operator()(AnimStep::Move& k) {
        UnitVisual* u = v_.unit(k.unit);
        // Finishing at once lets the queue go on when there is nothing to move.
        if (!u) return true;
        u->visible = true;
        const std::size_t n = k.path.size();
        if (n == 0) return true;
        // A single cell has no segment to walk, and n - 2 below would wrap around.
        if (n == 1) {
            u->pos = point(k.path[0]);
            return true;
        }
        // Progress is counted in cells and held at the last one. With a path of 4 cells and 0.25
        // elapsed, p is 2.5, seg is 2 and f is 0.5, halfway between the last two cells. At p = 3,
        // seg is held at 2 and f becomes 1, so seg + 1 stays inside the path.
        const float p = std::min(e_ / kCellWalkTime, static_cast<float>(n - 1));
        const std::size_t seg = std::min(static_cast<std::size_t>(std::floor(p)), n - 2);
        const Point from = point(k.path[seg]);
        const Point to = point(k.path[seg + 1]);
        const float f = p - static_cast<float>(seg);
        u->pos = from + scaled(to - from, f);
        u->facing = facing_toward(k.path[seg], k.path[seg + 1]);
        u->pose = pose::kWalk;
        // Runs once per cell headed for, not once per tick. The footstep sounds on every other
        // segment (0, 2, 4), and cells jumped over by a long tick get neither a request nor a
        // sound.
        if (seg + 1 != s_.last_tile) {
            s_.last_tile = seg + 1;
            follow(k.path[seg + 1]);
            if (seg % 2 == 0) cue("step");
        }
        if (p >= static_cast<float>(n - 1)) {
            u->pos = point(k.path.back());
            u->pose = pose::kStand;
            return true;
        }
        return false;
    }

    bool operator()(AnimStep::Strike& k) {
        UnitVisual* a = v_.unit(k.attacker);
        UnitVisual* d = v_.unit(k.defender);
        if (!a || !d) return true;
        // The strike moves the units through offset and leaves pos alone, so the cells and the
        // direction do not change while they lunge and recoil.
        const Pos a_cell = cell_of(a->pos);
        const Pos d_cell = cell_of(d->pos);
        const Point dir = direction(a_cell, d_cell);
        if (first_) {
            follow(d_cell);
            a->facing = facing_toward(a_cell, d_cell);
            d->facing = facing_toward(d_cell, a_cell);
            a->pose = pose::kAct;
            if (k.ranged) cue("arrow");
            if (k.counter) v_.add_text(k.attacker, "반격", text_style::kNote);
        }
        float lunge = 0;
        // Rises to 1 at the hit and then falls back to 0: 0.07 gives 0.5 on the way out, 0.29
        // gives 0.5 on the way back. A ranged attacker stays in place.
        if (!k.ranged)
            lunge = e_ < kStrikeHit ? e_ / kStrikeHit : std::max(0.0f, 1 - (e_ - kStrikeHit) / kLungeBack);
        a->offset = scaled(dir, kLungeReach * lunge);
        // The stage makes the hit land exactly once, even if a single tick jumps far past its
        // time.
        if (s_.stage == 0 && e_ >= kStrikeHit) {
            s_.stage = 1;
            // Compared with the hp on show before this hit's bar is applied, so it tells whether
            // the blow takes all that is left.
            const bool lethal = static_cast<float>(k.damage) >= d->hp;
            cue(lethal || k.damage > 299 ? "hit_heavy" : "hit");
            v_.spawn_fx(k.ranged ? "arrow" : "slash", d->pos, defs_);
            v_.add_damage(k.defender, k.damage);
            // Only records the change; apply_bars below plays it out over the following ticks.
            s_.add_bar(v_, k.defender, -static_cast<float>(k.damage));
            d->pose = pose::kHurt;
            d->flash = kFlashTime;
            d->morale = clamp_i32(std::max<std::int64_t>(0, std::int64_t{d->morale} - k.morale_loss));
            if (lethal) {
                // Left set when the strike ends: Retreat reads falling and fall_dir to throw the
                // unit along the line of the hit, and clears falling afterwards.
                d->falling = 1;
                d->fall_dir = dir;
            }
        }
        if (s_.stage >= 1) {
            const float since = e_ - kStrikeHit;
            apply_bars(s_.bars, since / kBarTime, v_);
            if (d->falling != 0) {
                d->offset = scaled(dir, kFallReach * clamp01(since / kFallTime));
            } else {
                // The push is the product of a rise and a return. For 450 damage the strength is
                // 0.5: the offset is 0.25 cells at 0.22, the full 0.5 from 0.30 to 0.62, and 0
                // again at 0.82.
                const float in = clamp01(since / kPushIn);
                const float back = 1 - clamp01((e_ - kPushHold) / kPushBack);
                d->offset = scaled(dir, push_strength(k.damage) * in * back);
            }
        }
        if (e_ < kStrikeEnd) return false;
        apply_bars(s_.bars, 1, v_);
        a->offset = {};
        a->pose = pose::kStand;
        // A falling defender keeps its offset and hurt pose, so a Retreat step can carry on from
        // where the strike left it.
        if (d->falling == 0) {
            d->offset = {};
            d->pose = pose::kStand;
        }
        return true;
    }

    bool operator()(AnimStep::Strategy& k) {
        const float u = k.cast_time;
        // The impact comes halfway through the cast plus 0.3, and the end leaves at least 0.6
        // after it, more than the 0.4 a bar needs. A cast time of 1 gives impact 0.8 and end 1.4;
        // a cast time of 2 gives 1.3 and 2.3.
        const float impact = 0.5f * u + 0.3f;
        const float end = std::max(u + 0.3f, impact + 0.6f);
        // May be null; the strategy then still plays on its targets, without a pose or an mp cost.
        UnitVisual* caster = v_.unit(k.caster);
        if (first_) {
            if (caster) {
                caster->pose = pose::kAct;
                caster->mp = clamp_i32(std::max<std::int64_t>(0, std::int64_t{caster->mp} - k.mp_cost));
            }
            show_caption(k.caption, 0.2f + end);
            if (!k.hits.empty()) {
                // Only the first hit's unit draws the camera, however many are struck.
                if (const UnitVisual* t = v_.unit(k.hits.front().unit)) follow(cell_of(t->pos));
            }
        }
        if (s_.stage == 0 && e_ >= kStrategyEffect) {
            s_.stage = 1;
            // Without an effect id there is neither an effect nor its sound, but the stage has
            // still advanced, so the impact is reached.
            if (k.fx) {
                for (const auto& hit : k.hits) {
                    if (const UnitVisual* t = v_.unit(hit.unit)) v_.spawn_fx(*k.fx, t->pos, defs_);
                }
                if (const auto sound = fx_cue(*k.fx)) cue(*sound);
            }
        }
        // A separate test rather than an else, so a long tick can run the effect and the impact in
        // order within one call.
        if (s_.stage == 1 && e_ >= impact) {
            s_.stage = 2;
            if (caster) caster->pose = pose::kStand;
            bool hurt = false;
            for (const auto& hit : k.hits)
                hurt = strategy_impact(k, hit) || hurt;
            if (hurt) cue("hit");
        }
        if (s_.stage == 2) apply_bars(s_.bars, (e_ - impact) / kBarTime, v_);
        if (e_ < end) return false;
        apply_bars(s_.bars, 1, v_);
        for (const auto& hit : k.hits) {
            // Only units still in the hurt pose are reset; those that were healed or missed were
            // never put in it.
            if (UnitVisual* t = v_.unit(hit.unit); t && t->pose == pose::kHurt) t->pose = pose::kStand;
        }
        return true;
    }

    bool operator()(AnimStep::ItemUse& k) {
        UnitVisual* user = v_.unit(k.user);
        const UnitVisual* target = v_.unit(k.target);
        if (first_) {
            if (user) user->pose = pose::kAct;
            show_caption(k.caption, kItemCaptionLife);
            if (target) follow(cell_of(target->pos));
        }
        // Returns before any of the item's own effects, texts or bars; this branch only shows the
        // user's pose and the caption.
        if (k.casts_strategy) {
            if (e_ < kItemCastEnd) return false;
            if (user) user->pose = pose::kStand;
            return true;
        }
        if (s_.stage == 0 && e_ >= kItemEffect) {
            s_.stage = 1;
            // Healing takes precedence for the effect and sound. An item that also raises morale
            // shows only the heal effect here, yet both changes are applied at the impact.
            if (target && k.healed >= 1) {
                v_.spawn_fx("heal", target->pos, defs_);
                cue("heal");
            } else if (target && k.morale >= 1) {
                v_.spawn_fx("morale_up", target->pos, defs_);
                cue("morale_up");
            }
        }
        if (s_.stage == 1 && e_ >= kItemImpact) {
            s_.stage = 2;
            if (user) user->pose = pose::kStand;
            if (k.healed > 0) {
                v_.add_text(k.target, fmt::format("+{}", k.healed), text_style::kTroops);
                s_.add_bar(v_, k.target, static_cast<float>(k.healed));
            }
            if (k.morale != 0) change_morale(k.target, k.morale);
            if (k.healed == 0 && k.morale == 0) v_.add_text(k.target, "효과 없음", text_style::kFailure);
        }
        if (s_.stage == 2) apply_bars(s_.bars, (e_ - kItemImpact) / kBarTime, v_);
        if (e_ < kItemEnd) return false;
        apply_bars(s_.bars, 1, v_);
        return true;
    }

    bool operator()(AnimStep::Regen& k) {
        if (first_) {
            bool healed = false;
            for (const auto& entry : k.entries) {
                UnitVisual* u = v_.unit(entry.unit);
                // A missing unit is skipped without affecting the other entries.
                if (!u) continue;
                if (entry.hp > 0) {
                    v_.add_text(entry.unit, fmt::format("+{}", entry.hp), text_style::kTroops);
                    s_.add_bar(v_, entry.unit, static_cast<float>(entry.hp));
                    healed = true;
                }
                if (entry.mp > 0) {
                    v_.add_text(entry.unit, fmt::format("MP +{}", entry.mp), text_style::kMp);
                    // Capped at the maximum only after adding in 64 bits; the text above shows the
                    // full gain even when part of it is cut off.
                    u->mp = clamp_i32(std::min<std::int64_t>(std::int64_t{u->mp} + entry.mp, u->max_mp));
                }
                if (entry.morale > 0) {
                    v_.add_text(entry.unit, fmt::format("사기 {:+}", entry.morale), text_style::kMorale);
                    u->morale =
                        clamp_i32(std::min<std::int64_t>(std::int64_t{u->morale} + entry.morale, 100));
                }
            }
            // One sound for the whole step, and only if somebody regained hp.
            if (healed) cue("heal");
        }
        apply_bars(s_.bars, e_ / kBarTime, v_);
        // Twice the bar time, so the bars have settled well before the step ends.
        return e_ >= 0.8f;
    }

    bool operator()(AnimStep::Confused& k) {
        if (first_) {
            if (UnitVisual* u = v_.unit(k.unit)) {
                v_.spawn_fx("confuse", u->pos, defs_);
                v_.add_text(k.unit, "혼란", text_style::kMorale);
                // Outlasts this step; StatusEnd is the step that clears it.
                u->confused = true;
                cue("confuse");
                follow(cell_of(u->pos));
            }
        }
        return e_ >= 0.8f;
    }

    bool operator()(AnimStep::StatusEnd& k) {
        if (first_) {
            if (UnitVisual* u = v_.unit(k.unit)) {
                v_.add_text(k.unit, "혼란 회복", text_style::kNote);
                u->confused = false;
            }
        }
        return e_ >= 0.6f;
    }

    bool operator()(AnimStep::Exp& k) {
        if (first_) {
            for (const auto& entry : k.entries) {
                UnitVisual* u = v_.unit(entry.unit);
                if (!u) continue;
                v_.add_text(entry.unit, fmt::format("+{} EXP", entry.amount), text_style::kExp);
                // Tests the room left before adding, because unsigned addition would wrap to a
                // small number. With 10 left below the limit, a gain of 20 stops at the limit.
                u->exp = entry.amount > std::numeric_limits<std::uint32_t>::max() - u->exp
                             ? std::numeric_limits<std::uint32_t>::max()
                             : u->exp + entry.amount;
            }
        }
        return e_ >= 0.6f;
    }

    bool operator()(AnimStep::LevelUp& k) {
        if (first_) {
            if (UnitVisual* u = v_.unit(k.unit)) {
                v_.spawn_fx("levelup", u->pos, defs_);
                cue("levelup");
                follow(cell_of(u->pos));
                u->level = k.level;
                // The maximum has to rise before hp, which is capped by it: 80 of 100 with a gain
                // of 20 becomes 100 of 120, both parts going up by the gain.
                u->max_hp = clamp_i32(std::int64_t{u->max_hp} + k.hp_gain);
                u->hp = std::min(u->hp + static_cast<float>(k.hp_gain), static_cast<float>(u->max_hp));
                u->max_mp = clamp_i32(std::int64_t{u->max_mp} + k.mp_gain);
                const std::int64_t mp = std::int64_t{u->mp} + k.mp_gain;
                u->mp =
                    clamp_i32(std::max<std::int64_t>(0, std::min<std::int64_t>(mp, std::max(u->max_mp, 0))));
            }
        }
        return play_card(k.card, e_, hurry_, v_);
    }

    bool operator()(AnimStep::Learned& k) { return play_card(k.card, e_, hurry_, v_); }

    bool operator()(AnimStep::Promoted& k) {
        if (first_) {
            if (UnitVisual* u = v_.unit(k.unit)) {
                v_.spawn_fx("levelup", u->pos, defs_);
                cue("levelup");
                // Takes effect on the first tick, so the unit already has its new class while the
                // card is up.
                u->class_ = k.new_class;
            }
        }
        return play_card(k.card, e_, hurry_, v_);
    }

    bool operator()(AnimStep::Retreat& k) {
        UnitVisual* u = v_.unit(k.unit);
        // Unlike Move, a missing unit still takes up the full retreat time here.
        if (!u) return e_ >= kRetreatTime;
        if (first_) {
            cue("retreat");
            v_.add_text(k.unit, "퇴각", text_style::kNote);
        }
        const float h = clamp01(e_ / kRetreatTime);
        if (u->falling != 0) {
            // Flies off along the hit, 16.875 cells at the end, fading over the last 40 %.
            u->pose = pose::kHurt;
            // Starts at 10 / 16 = 0.625 cells, which equals kFallReach, so the flight continues
            // from the strike's last offset without a jump. Squaring h makes it speed up.
            u->offset = scaled(u->fall_dir, (260 * h * h + 10) / 16);
            u->alpha = 1 - clamp01((h - 0.6f) / 0.4f);
        } else {
            // Without a fatal hit the unit sinks a quarter of a cell while fading evenly.
            u->offset = {0, h / 4};
            u->alpha = 1 - h;
        }
        if (e_ < kRetreatTime) return false;
        // Hidden first, then its drawing state is put back. A later Move only sets visible, so a
        // leftover alpha of 0 would keep the unit invisible.
        u->visible = false;
        u->alpha = 1;
        u->offset = {};
        u->falling = 0;
        u->pose = pose::kStand;
        return true;
    }

    bool operator()(AnimStep::Spawn& k) {
        if (first_) center(spawn_centre(k.units));
        for (const auto unit : k.units) {
            if (UnitVisual* u = v_.unit(unit)) {
                u->visible = true;
                // Stays 0 until 0.3 and reaches 1 at 0.9, which is also kSpawnHurryAfter, so
                // hurrying cannot cut the fade short.
                u->alpha = clamp01((e_ - 0.3f) / 0.6f);
            }
        }
        if (!banner(k.banner, hurry_ && e_ > kSpawnHurryAfter, "phase")) return false;
        for (const auto unit : k.units) {
            // A banner shorter than 0.9 ends the step in the middle of the fade, so full opacity
            // is set here.
            if (UnitVisual* u = v_.unit(unit)) u->alpha = 1;
        }
        return true;
    }

    bool operator()(AnimStep::Treasure& k) {
        if (first_) {
            // Checks against the limit before adding, since signed overflow is undefined. The sum
            // is held at whichever end of the 64-bit range it would pass.
            const bool over = k.gold > 0 ? v_.gold > std::numeric_limits<std::int64_t>::max() - k.gold
                                         : v_.gold < std::numeric_limits<std::int64_t>::min() - k.gold;
            v_.gold = over ? (k.gold > 0 ? std::numeric_limits<std::int64_t>::max()
                                         : std::numeric_limits<std::int64_t>::min())
                           : v_.gold + k.gold;
        }
        return banner(k.banner, hurry_, "treasure");
    }

    bool operator()(AnimStep::Drama& k) {
        if (first_) out_.push_back({request::Drama{k.scene, k.terrain}});
        // This only retires the step; it is the paused flag set in BattleAnim::update that keeps
        // later steps waiting.
        return true;
    }

    bool operator()(AnimStep::TerrainChange& k) {
        if (first_) {
            center(k.cell);
            out_.push_back({request::TerrainChanged{k.cell}});
        }
        // Hurrying ends this even on its first tick; the requests have been sent by then.
        return e_ >= 0.6f || hurry_;
    }

    bool operator()(AnimStep::BattleEnd& k) {
        if (first_) {
            v_.outcome = k.victory ? outcome::kVictory : outcome::kDefeat;
            v_.outcome_elapsed = 0;
            out_.push_back({request::BattleEnded{k.victory}});
        }
        // Hurrying works only after 0.8, so the outcome stays up at least that long.
        if (e_ < 2.6f && !(hurry_ && e_ > 0.8f)) return false;
        v_.outcome = outcome::kNone;
        return true;
    }

  private:
    static Point point(Pos cell) { return {static_cast<float>(cell.x), static_cast<float>(cell.y)}; }

    void cue(std::string_view name) { out_.push_back({request::Cue{std::string(name)}}); }
    void follow(Pos cell) { out_.push_back({request::Follow{cell}}); }
    void center(Pos cell) { out_.push_back({request::Center{cell}}); }

    bool banner(const AnimBanner& b, bool hurry, std::optional<std::string_view> sound) {
        return play_banner(b, s_, first_, hurry, v_, out_, sound);
    }

    void show_caption(const std::string& caption, float life) {
        v_.caption = caption;
        v_.caption_elapsed = 0;
        v_.caption_life = life;
    }

    // "사기 +n" and the new morale, held to 0..100.
    void change_morale(std::uint64_t unit, std::int32_t change) {
        // The text shows the change asked for, not the part that fits: +10 on a morale of 95 reads
        // +10 but stores 100.
        v_.add_text(unit, fmt::format("사기 {:+}", change), text_style::kMorale);
        if (UnitVisual* u = v_.unit(unit)) u->morale = clamp_morale(std::int64_t{u->morale} + change);
    }

    // One unit's share of a strategy's impact; true when it was hurt.
    bool strategy_impact(const AnimStep::Strategy& k, const battle::StrategyHit& hit) {
        UnitVisual* t = v_.unit(hit.unit);
        if (!t) return false;
        // A failed hit shows its text and leaves every value and pose as it was.
        if (!hit.success) {
            v_.add_text(hit.unit, "실패", text_style::kFailure);
            return false;
        }
        const bool hurt = hit.damage > 0;
        if (hurt) {
            v_.add_damage(hit.unit, hit.damage);
            t->pose = pose::kHurt;
            t->flash = kFlashTime;
        }
        if (hit.healed > 0) v_.add_text(hit.unit, fmt::format("+{}", hit.healed), text_style::kTroops);
        if (hit.morale != 0) {
            // Governs only the text and the effect; the morale itself changes below either way.
            if (k.morale_effect) {
                v_.add_text(hit.unit, fmt::format("사기 {:+}", hit.morale), text_style::kMorale);
                const std::string_view effect = hit.morale > 0 ? "morale_up" : "morale_down";
                // When the strategy's own effect is this same one, it was already spawned on the
                // unit in the earlier stage and is not repeated.
                if (!k.fx || *k.fx != effect) v_.spawn_fx(effect, t->pos, defs_);
            }
            t->morale = clamp_morale(std::int64_t{t->morale} + hit.morale);
        }
        if (hit.damage == 0 && hit.healed == 0 && hit.morale == 0 && !hit.status) {
            v_.add_text(hit.unit, "효과 없음", text_style::kFailure);
        }
        // Healing and damage share one bar with the net change, so 30 healed and 50 damage drains
        // 20. Equal amounts need no bar.
        if (hit.healed != hit.damage) {
            s_.add_bar(v_, hit.unit, static_cast<float>(std::int64_t{hit.healed} - hit.damage));
        }
        return hurt;
    }

    // The mean of the units' cells in whole numbers, truncated toward zero.
    Pos spawn_centre(const std::vector<std::uint64_t>& units) const {
        std::int64_t x = 0;
        std::int64_t y = 0;
        std::int64_t n = 0;
        for (const auto unit : units) {
            if (const UnitVisual* u = v_.unit(unit)) {
                const Pos cell = cell_of(u->pos);
                x += cell.x;
                y += cell.y;
                ++n;
            }
        }
        // Reached when none of the units exist; it also prevents a division by zero. Otherwise
        // cells (1, 2), (2, 2) and (2, 3) give 5 / 3 = 1 and 7 / 3 = 2.
        if (n == 0) return {0, 0};
        return {static_cast<std::int32_t>(x / n), static_cast<std::int32_t>(y / n)};
    }

    AnimStep& s_;
    float e_;
    bool first_;
    bool hurry_;
    BattleVisuals& v_;
    const FxDefs& defs_;
    AnimRequests& out_;
};

}  // namespace

// Most sounds carry the name of their effect; an unlisted effect is silent. The result points into
// the static table or a literal, never at fx_id, so it stays valid after the argument is gone.
std::optional<std::string_view> fx_cue(std::string_view fx_id) {
    static constexpr std::array<std::string_view, 8> kSame{"fire",  "water",   "rock",      "heal",
                                                           "arrow", "confuse", "morale_up", "morale_down"};
    for (const auto cue : kSame) {
        if (cue == fx_id) return cue;
    }
    if (fx_id == "slash") return "hit";
    return std::nullopt;
}

// Records the run from the hp shown now to the target, so it must be called when the change
// starts. The target is held between 0 and the maximum: 120 of 200 with -150 ends at 0. An unknown
// unit adds nothing.
void AnimStep::add_bar(const BattleVisuals& visuals, std::uint64_t unit, float delta) {
    const UnitVisual* u = visuals.unit(unit);
    if (!u) return;
    const float top = static_cast<float>(std::max(u->max_hp, 1));
    const float to = std::max(0.0f, std::min(top, u->hp + delta));
    bars.push_back({static_cast<std::size_t>(unit), u->hp, to});
}

bool play_banner(const AnimBanner& banner, const AnimStep& step, bool first_tick, bool hurry,
                 BattleVisuals& visuals, AnimRequests& requests, std::optional<std::string_view> cue) {
    if (first_tick && cue) requests.push_back({request::Cue{std::string(*cue)}});
    // Tested before the banner is shown, so a first tick that already covers the duration plays
    // the sound but never puts the banner up.
    if (step.elapsed >= banner.duration || (hurry && step.elapsed > kBannerHurryAfter)) {
        visuals.banner.reset();
        return true;
    }
    // Later ticks only move the clock of the copy already shown.
    if (first_tick || !visuals.banner || visuals.banner->title != banner.title) visuals.banner = banner;
    visuals.banner->elapsed = step.elapsed;
    return false;
}

bool play_card(const AnimCard& card, float elapsed, bool hurry, BattleVisuals& visuals) {
    if (elapsed >= kCardTime || (hurry && elapsed > kCardHurryAfter)) {
        visuals.card.reset();
        return true;
    }
    // There is no first-tick flag here, so a card counts as new when none is up or when its title
    // or unit differs. On later ticks only its clock moves.
    if (!visuals.card || visuals.card->title != card.title || visuals.card->unit != card.unit)
        visuals.card = card;
    visuals.card->elapsed = elapsed;
    return false;
}

bool BattleAnim::step(AnimStep& step, float dt, bool hurry, BattleVisuals& visuals, const FxDefs& fx_defs,
                      AnimRequests& requests) {
    // The clock moves before the step is played. Steps chained within one frame are given a dt of
    // 0, so they start at exactly 0 rather than using up the frame's time again.
    step.elapsed += dt;
    const bool first = !step.started;
    step.started = true;
    return std::visit(StepPlayer(step, first, hurry, visuals, fx_defs, requests), step.kind);
}

}  // namespace kestrel::game::battle_screen
