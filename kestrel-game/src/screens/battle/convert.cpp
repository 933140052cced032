// Engine events into animation steps: every text a step shows is worded here, once per operation, so that
// playing only moves numbers.

#include <algorithm>
#include <cstdlib>
#include <utility>

#include <fmt/core.h>

#include "kestrel/game/screens/battle/anim.hpp"
#include "kestrel/game/ui/josa.hpp"
#include "kestrel/load/loaded_pack.hpp"

namespace kestrel::game::battle_screen {
namespace {

namespace E = battle::event;

// Used when the strategy is not in the pack, names no effect, or names one that fx_defs lacks;
// otherwise fx_length of the effect takes its place.
constexpr float kDefaultCastTime = 0.6f;
constexpr float kRewardBannerTime = 1.6f;
constexpr float kBonusBannerTime = 1.8f;
constexpr float kObjectiveBannerTime = 2.0f;
constexpr float kPhaseBannerTime = 1.4f;
constexpr float kWeatherBannerTime = 1.2f;
constexpr float kSpawnBannerTime = 1.6f;

// Falls back to the id when the record is missing, so a text is still worded. The view points into
// the record or at the caller's id, so both must outlive it.
template <class T>
std::string_view name_or_id(const load::ById<T>& records, std::string_view id) {
    const auto found = records.find(id);
    return found == records.end() ? id : std::string_view(found->second.name);
}

// The same fallback for items, which are looked up through find_item; an unknown id is shown as it
// stands.
std::string_view item_name(const load::LoadedPack& pack, std::string_view id) {
    const pack::ItemDef* item = pack.find_item(id);
    return item ? std::string_view(item->name) : id;
}

bool has_morale_effect(const pack::StrategyDef& def) {
    return std::ranges::any_of(def.effects, [](const variant::Effect& e) {
        return std::holds_alternative<variant::Effect::Morale>(e.value);
    });
}

AnimBanner reward_banner(std::string title, std::string subtitle, float duration) {
    return {std::move(title), std::move(subtitle), std::nullopt, 0, duration, banner_style::kReward};
}

std::string_view side_word(Side side) {
    switch (side) {
        case Side::Player:
            return "아군";
        case Side::Ally:
            return "우군";
        case Side::Enemy:
            return "적군";
    }
    // Reached only by a value outside the three cases, which then reads as the enemy.
    return "적군";
}

// Player, turn 3 of 20 gives "아군 페이즈" over "제 3턴 / 20". The last field takes the side's own number
// where other banners put a banner_style constant, so the two sets of numbers share one field.
AnimBanner phase_banner(Side side, std::uint32_t turn, std::uint32_t turn_limit) {
    return {fmt::format("{} 페이즈", side_word(side)),
            fmt::format("제 {}턴 / {}", turn, turn_limit),
            std::nullopt,
            0,
            kPhaseBannerTime,
            static_cast<std::uint8_t>(side)};
}

AnimBanner weather_banner(Weather weather) {
    struct Words {
        std::string_view name;
        std::string_view icon;
    };
    // Clear is the starting value, so a weather that is neither cloudy nor rain is also worded as
    // clear.
    Words words{"맑음", "weather_clear"};
    if (weather == Weather::Cloudy) words = {"흐림", "weather_cloudy"};
    if (weather == Weather::Rain) words = {"비", "weather_rain"};
    return {fmt::format("날씨: {}", words.name),
            std::nullopt,
            std::string(words.icon),
            0,
            kWeatherBannerTime,
            banner_style::kInfo};
}

AnimBanner spawn_banner(Side first) {
    return {"원군 출현!", std::nullopt, std::nullopt, 0, kSpawnBannerTime, static_cast<std::uint8_t>(first)};
}

// A visitor with one overload per event type; std::visit will not compile if an alternative lacks
// one. An event appends one step, extends the last step, or is dropped because it names a unit
// outside the battle's list. The state, pack and effect table are held by reference and must
// outlive the converter.
class Converter {
  public:
    Converter(const battle::BattleState& state, const load::LoadedPack& pack, const FxDefs& fx_defs)
        : state_(state), pack_(pack), fx_defs_(fx_defs) {}

    // Moves the steps out, so it is called once, after the last event.
    std::vector<AnimStep> take() { return std::move(steps_); }

    void operator()(const E::PhaseStart& e) {
        make(AnimStep::PhaseBanner{e.turn, state_.turn_limit, e.side,
                                   phase_banner(e.side, e.turn, state_.turn_limit)});
    }

    void operator()(const E::Moved& e) {
        if (known(e.unit)) make(AnimStep::Move{e.unit, e.path});
    }

    void operator()(const E::Strike& e) {
        // Both ids are checked first because ranged() indexes the unit list with the attacker and
        // the defender without a test of its own.
        if (!known(e.attacker) || !known(e.defender)) return;
        make(AnimStep::Strike{e.attacker, e.defender, e.damage, e.morale_loss, ranged(e), e.counter});
    }

    void operator()(const E::StrategyUsed& e) {
        // One unknown unit among the hits drops the whole step. A strategy with no hits passes,
        // since all_of is true for an empty list.
        if (!known(e.caster) ||
            !std::ranges::all_of(e.hits, [&](const battle::StrategyHit& h) { return known(h.unit); })) {
            return;
        }
        AnimStep::Strategy s;
        const auto found = pack_.strategies.find(e.strategy);
        const pack::StrategyDef* def = found == pack_.strategies.end() ? nullptr : &found->second;
        // Both names are resolved here; a strategy missing from the pack is captioned with its id.
        s.caption =
            fmt::format("{} · {}", unit_name(e.caster), def ? std::string_view(def->name) : e.strategy);
        s.hits = e.hits;
        s.caster = e.caster;
        s.cast_time = kDefaultCastTime;
        if (def) {
            if (!def->fx.empty()) {
                s.fx = def->fx;
                if (const auto fx = fx_defs_.find(def->fx); fx != fx_defs_.end())
                    s.cast_time = fx_length(fx->second);
            }
            // A strategy cast by the item just used costs the caster nothing; a cost below 1 is none.
            s.mp_cost = item_caster_ == e.caster ? 0 : std::max(def->mp, 0);
            s.morale_effect = has_morale_effect(*def);
        }
        // Cleared after the cost has been worked out, so the exemption covers a single cast: unit
        // 3 uses a casting item, its next strategy costs 0, and the one after that costs def->mp
        // again.
        item_caster_.reset();
        make(std::move(s));
    }

    void operator()(const E::ItemUsed& e) {
        if (!known(e.user) || !known(e.target)) return;
        const pack::ItemDef* def = pack_.find_item(e.item);
        const bool casts = def && def->strategy.has_value();
        // Remembered for the StrategyUsed event that follows. An item without a strategy leaves
        // the value as it was.
        if (casts) item_caster_ = e.user;
        make(AnimStep::ItemUse{fmt::format("{} · {}", unit_name(e.user), item_name(pack_, e.item)), e.user,
                               e.target, e.healed, e.morale, casts});
    }

    void operator()(const E::Regenerated& e) {
        if (!known(e.unit)) return;
        const step::RegenEntry entry{e.unit, e.hp, e.mp, e.morale};
        // Recoveries in a row share one step: three such events give one Regen step with three
        // entries. Another kind of step in between starts a new one, while a dropped event adds no
        // step and so does not break the run.
        if (auto* last = last_as<AnimStep::Regen>()) {
            last->entries.push_back(entry);
        } else {
            make(AnimStep::Regen{{entry}});
        }
    }

    void operator()(const E::Confused& e) {
        if (known(e.unit)) make(AnimStep::Confused{e.unit});
    }

    void operator()(const E::StatusExpired& e) {
        if (known(e.unit)) make(AnimStep::StatusEnd{e.unit});
    }

    void operator()(const E::WeatherChanged& e) {
        make(AnimStep::WeatherBanner{e.weather, weather_banner(e.weather)});
    }

    void operator()(const E::ExpGained& e) {
        if (!known(e.unit)) return;
        const step::ExpEntry entry{e.unit, e.amount};
        // Gains in a row are gathered into one step in the same way as recoveries.
        if (auto* last = last_as<AnimStep::Exp>()) {
            last->entries.push_back(entry);
        } else {
            make(AnimStep::Exp{{entry}});
        }
    }

    void operator()(const E::LevelUp& e) {
        if (!known(e.unit)) return;
        AnimCard card{e.unit, fmt::format("{} 레벨 업!", unit_name(e.unit)), {}, 0};
        // Level 5 reads "Lv 4 → 5". Level 0 is shown as its own predecessor, so the subtraction
        // does not go below zero.
        card.lines.push_back(fmt::format("Lv {} → {}", e.level == 0 ? 0 : e.level - 1, e.level));
        card.lines.push_back(fmt::format("병력 +{}", e.hp_gain));
        // The MP line is left out for a zero gain, while the troop line above it is shown even for
        // +0.
        if (e.mp_gain != 0) card.lines.push_back(fmt::format("MP +{}", e.mp_gain));
        make(AnimStep::LevelUp{std::move(card), e.unit, e.level, e.hp_gain, e.mp_gain});
    }

    void operator()(const E::Promoted& e) {
        if (!known(e.unit)) return;
        AnimCard card{
            e.unit,
            fmt::format("{} 전직!", unit_name(e.unit)),
            {fmt::format("{} → {}", name_or_id(pack_.classes, e.from), name_or_id(pack_.classes, e.to))},
            0};
        make(AnimStep::Promoted{std::move(card), e.to, e.unit});
    }

    void operator()(const E::Learned& e) {
        if (!known(e.unit)) return;
        // The Korean particle depends on how the word ends, so it can't stand in the format
        // string. The form after a final consonant is passed first (을, 이, 과), then the form after
        // a vowel (를, 가, 와).
        const std::string strategy = ui::with_josa(name_or_id(pack_.strategies, e.strategy), "을", "를");
        make(AnimStep::Learned{
            AnimCard{e.unit, "새 책략", {fmt::format("{} {} 익혔다!", unit_name(e.unit), strategy)}, 0}});
    }

    void operator()(const E::Retreated& e) {
        if (known(e.unit)) make(AnimStep::Retreat{e.unit});
    }

    void operator()(const E::Spawned& e) {
        // The new units must already be in the state given to the converter; if one of them is
        // not, the whole step is dropped.
        if (!std::ranges::all_of(e.units, [&](std::uint64_t u) { return known(u); })) return;
        // The first unit's side styles the banner for the group. An empty list passes the check
        // above, so it is tested before front() and counts as Enemy.
        const Side first = e.units.empty() ? Side::Enemy : state_.units[e.units.front()].side;
        make(AnimStep::Spawn{e.units, spawn_banner(first)});
    }

    void operator()(const E::TreasureFound& e) {
        if (!known(e.unit)) return;
        std::optional<std::string_view> item;
        // The view refers to the pack or the event, which both outlive the wording done below.
        if (e.item) item = item_name(pack_, *e.item);
        make(AnimStep::Treasure{
            reward_banner(treasure_text(item, e.gold),
                          fmt::format("{} 보물을 찾았다", ui::with_josa(unit_name(e.unit), "이", "가")),
                          kRewardBannerTime),
            e.gold});
    }

    void operator()(const E::ItemDropped& e) {
        if (!known(e.unit)) return;
        make(AnimStep::Notice{
            reward_banner(fmt::format("{} 얻었다!", ui::with_josa(item_name(pack_, e.item), "을", "를")),
                          fmt::format("{} 떨어뜨린 물건", ui::with_josa(unit_name(e.unit), "이", "가")),
                          kRewardBannerTime)});
    }

    void operator()(const E::Drama& e) {
        AnimStep::Drama d{e.scene, std::nullopt};
        // An empty terrain stays nullopt, so the step tells "no terrain" from a terrain id.
        if (!e.terrain.empty()) d.terrain = e.terrain;
        make(std::move(d));
    }

    void operator()(const E::BonusAchieved& e) {
        make(AnimStep::Notice{reward_banner(
            "보너스 달성!", fmt::format("승리하면 출진한 전원 경험치 +{}", e.exp), kBonusBannerTime)});
    }

    void operator()(const E::TerrainChanged& e) { make(AnimStep::TerrainChange{e.pos}); }

    void operator()(const E::ObjectiveChanged& e) {
        make(AnimStep::Notice{
            AnimBanner{"목표 변경", e.text, std::nullopt, 0, kObjectiveBannerTime, banner_style::kInfo}});
    }

    void operator()(const E::Victory&) { make(AnimStep::BattleEnd{true}); }
    void operator()(const E::Defeat&) { make(AnimStep::BattleEnd{false}); }

  private:
    // Unit ids double as indices into the unit list. Handlers ask this before unit_name() or
    // ranged(), which index without checking.
    bool known(std::uint64_t unit) const { return unit < state_.units.size(); }

    std::string_view unit_name(std::uint64_t unit) const { return state_.units[unit].name; }

    // Shot from afar, or by a class of the archer family even when adjacent.
    bool ranged(const E::Strike& e) const {
        const Pos a = state_.units[e.attacker].pos;
        const Pos d = state_.units[e.defender].pos;
        // Widened to 64 bits before subtracting, so coordinates far apart cannot overflow.
        const std::int64_t dx = std::llabs(std::int64_t{a.x} - d.x);
        const std::int64_t dy = std::llabs(std::int64_t{a.y} - d.y);
        // The larger of the two distances counts, so a diagonal neighbour is adjacent: (3,3) to
        // (4,4) gives 1, (3,3) to (5,3) gives 2 and is ranged. Positions come from the given
        // state; Moved events do not change them here.
        if (std::max(dx, dy) > 1) return true;
        const auto found = pack_.classes.find(state_.units[e.attacker].class_);
        return found != pack_.classes.end() && found->second.family == "archer";
    }

    // Null when there are no steps yet or the last one is of another kind. The pointer goes stale
    // once make() appends, as the vector may reallocate.
    template <class Kind>
    Kind* last_as() {
        return steps_.empty() ? nullptr : std::get_if<Kind>(&steps_.back().kind);
    }

    // Appends a default step and sets its kind alone, so the other fields of AnimStep keep their
    // defaults.
    template <class Kind>
    void make(Kind kind) {
        steps_.emplace_back().kind = std::move(kind);
    }

    const battle::BattleState& state_;
    const load::LoadedPack& pack_;
    const FxDefs& fx_defs_;
    std::vector<AnimStep> steps_;
    std::optional<std::uint64_t> item_caster_;  // the user of the last item that casts a strategy
};

}  // namespace

// With an item, gold below 1 is left out; with both, the item comes first and is joined by 과 or 와.
// Without an item the gold is named whatever its amount: 50 gives "금 50을 얻었다!".
std::string treasure_text(const std::optional<std::string_view>& item, std::int64_t gold) {
    if (!item) return fmt::format("금 {}을 얻었다!", gold);
    if (gold < 1) return fmt::format("{} 얻었다!", ui::with_josa(*item, "을", "를"));
    return fmt::format("{} 금 {}을 얻었다!", ui::with_josa(*item, "과", "와"), gold);
}

std::vector<AnimStep> BattleAnim::from_events(const battle::Events& events, const battle::BattleState& state,
                                              const load::LoadedPack& pack, const FxDefs& fx_defs) {
    Converter converter(state, pack, fx_defs);
    // The converter is passed as an lvalue, so one object sees the events in order and can carry
    // the last step and the item's user from one to the next. Merged or dropped events leave fewer
    // steps than events.
    for (const auto& event : events)
        std::visit(converter, event.value);
    return converter.take();
}

}  // namespace kestrel::game::battle_screen
