#pragma once

// The battle's animation: every list of engine events becomes a list of steps that carry their texts and
// timings, the steps wait in a queue, and the current one plays a tick per frame on the screen's visual
// copy of the battle, handing sound cues and camera wishes back to the screen as requests.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kestrel/battle/event.hpp"
#include "kestrel/game/screens/battle/ring.hpp"
#include "kestrel/game/screens/battle/visuals.hpp"

namespace kestrel::load {
struct LoadedPack;
}

namespace kestrel::game::battle_screen {

// Officer id to the terrain id under him, for a scene that holds a duel.
using TerrainMap = std::map<std::string, std::string, std::less<>>;

namespace step {

// A reward or objective banner, worded at conversion.
struct Notice {
    AnimBanner banner;
    bool operator==(const Notice&) const = default;
};

struct PhaseBanner {
    std::uint32_t turn = 0;
    std::uint32_t turn_limit = 0;
    Side side = Side::Player;
    AnimBanner banner;  // worded from the three fields above
    bool operator==(const PhaseBanner&) const = default;
};

struct WeatherBanner {
    Weather weather = Weather::Clear;
    AnimBanner banner;
    bool operator==(const WeatherBanner&) const = default;
};

struct Move {
    std::uint64_t unit = 0;
    std::vector<Pos> path;  // the start cell first
    bool operator==(const Move&) const = default;
};

struct Strike {
    std::uint64_t attacker = 0;
    std::uint64_t defender = 0;
    std::int32_t damage = 0;
    std::int32_t morale_loss = 0;
    bool ranged = false;
    bool counter = false;
    bool operator==(const Strike&) const = default;
};

struct Strategy {
    std::string caption;
    std::vector<battle::StrategyHit> hits;
    std::optional<std::string> fx;
    std::uint64_t caster = 0;
    float cast_time = 0;
    std::int32_t mp_cost = 0;
    bool morale_effect = false;
    bool operator==(const Strategy&) const = default;
};

struct ItemUse {
    std::string caption;
    std::uint64_t user = 0;
    std::uint64_t target = 0;
    std::int32_t healed = 0;
    std::int32_t morale = 0;
    bool casts_strategy = false;  // the following strategy step shows the effect
    bool operator==(const ItemUse&) const = default;
};

struct RegenEntry {
    std::uint64_t unit = 0;
    std::int32_t hp = 0;
    std::int32_t mp = 0;
    std::int32_t morale = 0;
    bool operator==(const RegenEntry&) const = default;
};

struct Regen {
    std::vector<RegenEntry> entries;
    bool operator==(const Regen&) const = default;
};

struct Confused {
    std::uint64_t unit = 0;
    bool operator==(const Confused&) const = default;
};

struct StatusEnd {
    std::uint64_t unit = 0;
    bool operator==(const StatusEnd&) const = default;
};

struct ExpEntry {
    std::uint64_t unit = 0;
    std::uint32_t amount = 0;
    bool operator==(const ExpEntry&) const = default;
};

struct Exp {
    std::vector<ExpEntry> entries;
    bool operator==(const Exp&) const = default;
};

struct LevelUp {
    AnimCard card;
    std::uint64_t unit = 0;
    std::uint32_t level = 0;
    std::int32_t hp_gain = 0;
    std::int32_t mp_gain = 0;
    bool operator==(const LevelUp&) const = default;
};

struct Learned {
    AnimCard card;
    bool operator==(const Learned&) const = default;
};

struct Promoted {
    AnimCard card;
    std::string new_class;
    std::uint64_t unit = 0;
    bool operator==(const Promoted&) const = default;
};

struct Retreat {
    std::uint64_t unit = 0;
    bool operator==(const Retreat&) const = default;
};

struct Spawn {
    std::vector<std::uint64_t> units;
    AnimBanner banner;
    bool operator==(const Spawn&) const = default;
};

struct Treasure {
    AnimBanner banner;
    std::int64_t gold = 0;
    bool operator==(const Treasure&) const = default;
};

struct Drama {
    std::string scene;
    std::optional<TerrainMap> terrain;  // present when the event carries one
    bool operator==(const Drama&) const = default;
};

struct TerrainChange {
    Pos cell;
    bool operator==(const TerrainChange&) const = default;
};

struct BattleEnd {
    bool victory = false;
    bool operator==(const BattleEnd&) const = default;
};

}  // namespace step

// Holds `dt`-driven progress beside the kind: `stage` counts the timed sub-events already done, so each
// fires once even when a long frame jumps past several of their moments.
struct AnimStep {
    using Notice = step::Notice;
    using PhaseBanner = step::PhaseBanner;
    using WeatherBanner = step::WeatherBanner;
    using Move = step::Move;
    using Strike = step::Strike;
    using Strategy = step::Strategy;
    using ItemUse = step::ItemUse;
    using Regen = step::Regen;
    using Confused = step::Confused;
    using StatusEnd = step::StatusEnd;
    using Exp = step::Exp;
    using LevelUp = step::LevelUp;
    using Learned = step::Learned;
    using Promoted = step::Promoted;
    using Retreat = step::Retreat;
    using Spawn = step::Spawn;
    using Treasure = step::Treasure;
    using Drama = step::Drama;
    using TerrainChange = step::TerrainChange;
    using BattleEnd = step::BattleEnd;

    using Kind = std::variant<Notice, PhaseBanner, WeatherBanner, Move, Strike, Strategy, ItemUse, Regen,
                              Confused, StatusEnd, Exp, LevelUp, Learned, Promoted, Retreat, Spawn, Treasure,
                              Drama, TerrainChange, BattleEnd>;

    Kind kind;
    float elapsed = 0;  // since the first tick
    bool started = false;
    std::uint8_t stage = 0;
    std::vector<HpBarLerp> bars;
    std::size_t last_tile = 0;  // the last path cell a move announced

    // A bar for the unit from its shown troops to them plus `delta`, held to 0 .. max(max_hp, 1).
    void add_bar(const BattleVisuals& visuals, std::uint64_t unit, float delta);

    bool operator==(const AnimStep&) const = default;
};

static_assert(std::variant_size_v<AnimStep::Kind> == 20);

namespace request {

struct Cue {
    std::string name;
    bool operator==(const Cue&) const = default;
};
// Scroll just enough to keep the cell in view.
struct Follow {
    Pos cell;
    bool operator==(const Follow&) const = default;
};
// Glide until the cell is centred.
struct Center {
    Pos cell;
    bool operator==(const Center&) const = default;
};
struct PhaseStarted {
    Side side = Side::Player;
    bool operator==(const PhaseStarted&) const = default;
};
struct BattleEnded {
    bool victory = false;
    bool operator==(const BattleEnded&) const = default;
};
struct Drama {
    std::string scene;
    std::optional<TerrainMap> terrain;
    bool operator==(const Drama&) const = default;
};
// The map picture of the cell needs refreshing.
struct TerrainChanged {
    Pos cell;
    bool operator==(const TerrainChanged&) const = default;
};

}  // namespace request

// What a playing step asks of the screen; the screen drains the list every frame.
struct AnimRequest {
    using Cue = request::Cue;
    using Follow = request::Follow;
    using Center = request::Center;
    using PhaseStarted = request::PhaseStarted;
    using BattleEnded = request::BattleEnded;
    using Drama = request::Drama;
    using TerrainChanged = request::TerrainChanged;

    std::variant<Cue, Follow, Center, PhaseStarted, BattleEnded, Drama, TerrainChanged> value;

    bool operator==(const AnimRequest&) const = default;
};

using AnimRequests = std::vector<AnimRequest>;

// The most steps that finish in one frame, so that a long run of instant steps cannot stall it.
inline constexpr std::size_t kMaxStepsPerFrame = 16;

class BattleAnim {
  public:
    std::optional<AnimStep> current;
    RingQueue<AnimStep> queue;
    bool paused = false;  // a scene step has played; the screen clears it when the scene is done
    bool resync = false;  // steps were queued; the screen resyncs the visuals at the next idle moment

    [[nodiscard]] bool idle() const { return !current && queue.empty() && !paused; }

    // The steps for one engine operation's events, in order. The state is the battle after the operation;
    // an event naming a unit outside its unit list is skipped.
    [[nodiscard]] static std::vector<AnimStep> from_events(const battle::Events& events,
                                                           const battle::BattleState& state,
                                                           const load::LoadedPack& pack,
                                                           const FxDefs& fx_defs);

    void enqueue(std::vector<AnimStep> steps);

    // Plays the queue for one frame. `dt` is already scaled by the battle speed; `hurry` is a fresh confirm
    // press or click.
    void update(float dt, bool hurry, BattleVisuals& visuals, const FxDefs& fx_defs, AnimRequests& requests);

    // One tick of one step; true once it has finished.
    static bool step(AnimStep& step, float dt, bool hurry, BattleVisuals& visuals, const FxDefs& fx_defs,
                     AnimRequests& requests);
};

// The title of a treasure banner.
[[nodiscard]] std::string treasure_text(const std::optional<std::string_view>& item, std::int64_t gold);

// The sound cue an effect plays when it starts, if any.
[[nodiscard]] std::optional<std::string_view> fx_cue(std::string_view fx_id);

// Shows a step's banner; true when the step is finished (the banner then leaves the visuals).
bool play_banner(const AnimBanner& banner, const AnimStep& step, bool first_tick, bool hurry,
                 BattleVisuals& visuals, AnimRequests& requests, std::optional<std::string_view> cue);
// Shows a step's card; true when the step is finished (the card then leaves the visuals).
bool play_card(const AnimCard& card, float elapsed, bool hurry, BattleVisuals& visuals);

}  // namespace kestrel::game::battle_screen
