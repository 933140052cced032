#pragma once

// One battle being played, from its set-up to its outcome: the state, the replay of the events still
// being shown, the scenes the battle raised and has not yet handed over, the undo of the last move, and
// the computer's pacing of its phases, and the working memory of the rules and the computer's plans. The
// battle screen and the headless campaign run both play a battle through it, so a battle goes the same
// way wherever it is played.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "kestrel/battle/action_error.hpp"
#include "kestrel/battle/command.hpp"
#include "kestrel/battle/event.hpp"
#include "kestrel/battle/replay.hpp"
#include "kestrel/battle/scratch.hpp"
#include "kestrel/battle/state.hpp"

namespace kestrel::load {
struct LoadedPack;
}
namespace kestrel::campaign {
struct CampaignState;
}

namespace kestrel::battle {

// What a save keeps of a session.
struct SessionSnapshot {
    BattleState battle;
    std::vector<std::string> pending_scenes;  // raised and not handed over, oldest first
    std::optional<BattleReplay> replay;       // kept only while none of its scenes has been handed over

    bool operator==(const SessionSnapshot&) const = default;
};

namespace ai_step {
// The next unit the computer plays; nothing was carried out yet, so a screen can show it first.
struct Picked {
    std::uint64_t unit = 0;
    bool operator==(const Picked&) const = default;
};
// Commands were carried out (none when the unit had nothing left to do), with their events in order.
struct Acted {
    Events events;
    bool operator==(const Acted&) const = default;
};
// No unit was left to play and the engine refused to end the phase; the next step tries again.
struct PhaseNotEnded {
    ActionError error;
    bool operator==(const PhaseNotEnded&) const = default;
};
// The battle has an outcome; nothing was done.
struct Decided {
    bool operator==(const Decided&) const = default;
};
}  // namespace ai_step

struct AiStep {
    using Picked = ai_step::Picked;
    using Acted = ai_step::Acted;
    using PhaseNotEnded = ai_step::PhaseNotEnded;
    using Decided = ai_step::Decided;

    std::variant<Picked, Acted, PhaseNotEnded, Decided> value;

    bool operator==(const AiStep&) const = default;
};

class Session {
  public:
    // A battle as set up, not yet begun.
    explicit Session(BattleState state);

    // A battle read back from a save. Its replay is kept only when it belongs to this battle (same
    // battle, same number of units) and the pending scenes end with the scenes its events raised; those
    // scenes then come back with the terrain maps the events carried. Its working memory starts empty.
    static Session resume(SessionSnapshot saved);

    const BattleState& state() const { return state_; }
    // The state before the events still being shown, and those events; none once they have been shown.
    const std::optional<BattleReplay>& replay() const { return replay_; }
    bool decided() const { return state_.outcome.has_value(); }

    // `idle` tells whether every earlier event has been shown; only then can the new events be replayed
    // from the state before them, so a replay starts only at such a moment.

    // Begins a battle built by the constructor: its opening scene and first phase.
    Events begin(const load::LoadedPack& pack, bool idle = true);

    // Carries out one command; a refused one changes nothing.
    std::expected<Events, ActionError> execute(const load::LoadedPack& pack, const Command& command,
                                               bool idle = true);

    // Whether the last command was a move whose only event was the move itself, which may be taken back.
    bool can_undo() const { return undo_.has_value(); }
    // Takes that move back: the state before it returns and the replay goes. False when there is none.
    bool undo();

    // Everything executed so far has been shown: the replay goes.
    void settle() { replay_.reset(); }

    // One step of the computer's play of the current phase, whichever side's it is: pick a unit; carry
    // out the first command of its plan; after a move plan once more; end it with a wait when its plan is
    // empty, refused or still moving on the third pass; once no unit can act, end the phase. A unit with
    // a status is never picked.
    AiStep ai_step(const load::LoadedPack& pack);
    // The unit the computer is playing from its pick to its last command; none between units.
    std::optional<std::uint64_t> ai_unit() const { return ai_unit_; }

    // The oldest scene raised and not handed over, the battle's flags copied into the campaign's for it;
    // none when no scene waits.
    std::optional<event::Drama> take_scene(campaign::CampaignState& campaign);
    // The scene is over: the campaign's flags that it changed come back into the battle.
    void scene_done(const campaign::CampaignState& campaign);
    bool scene_waiting() const { return !pending_.empty(); }
    // The scene `take_scene` hands over next; null when none waits.
    const event::Drama* next_scene() const { return pending_.empty() ? nullptr : &pending_.front(); }
    std::size_t scenes_waiting() const { return pending_.size(); }

    SessionSnapshot snapshot() const;

  private:
    // What a test puts in place of the engine's planner, to reach the driver's guards that the engine's own
    // plans and refusals never reach; production code never names it.
    friend struct AiPlannerSeam;

    // `ai_step` with `plan(state, pack, unit, scratch)` as the planner; `ai_step` passes the engine's.
    template <class Planner>
    AiStep ai_step_planned(const load::LoadedPack& pack, Planner&& plan);
    void record(std::optional<BattleState> before, const Events& events);
    bool can_act(std::uint64_t unit) const;
    Events finish_ai_unit(const load::LoadedPack& pack, std::uint64_t unit);
    bool replay_scenes_pending() const;

    BattleState state_;
    std::optional<BattleReplay> replay_;
    std::deque<event::Drama> pending_;
    std::optional<BattleState> undo_;
    // The unit the computer is playing, and the commands it has been given so far.
    std::optional<std::uint64_t> ai_unit_;
    std::uint8_t ai_commands_ = 0;
    // Kept from command to command and plan to plan; emptied when another pack is played (a copy of the
    // session starts with none).
    Scratch scratch_;
};

template <class Planner>
AiStep Session::ai_step_planned(const load::LoadedPack& pack, Planner&& plan_unit) {
    if (decided()) return {AiStep::Decided{}};
    if (ai_unit_) {
        const std::uint64_t unit = *ai_unit_;
        if (!can_act(unit)) {
            ai_unit_.reset();
            return {AiStep::Acted{}};
        }
        // The third planning pass: a unit that still moves after two moves is ended, so the phase goes on.
        if (ai_commands_ >= 2) return {AiStep::Acted{finish_ai_unit(pack, unit)}};
        const std::vector<Command> plan = plan_unit(state_, pack, unit, scratch_);
        if (plan.empty()) return {AiStep::Acted{finish_ai_unit(pack, unit)}};
        // Only the first command: the unit is planned again from what it led to.
        auto events = execute(pack, plan.front(), true);
        if (!events) return {AiStep::Acted{finish_ai_unit(pack, unit)}};
        if (std::holds_alternative<Command::Move>(plan.front().value) && can_act(unit)) {
            ++ai_commands_;
            return {AiStep::Acted{std::move(*events)}};
        }
        if (can_act(unit)) {
            Events more = finish_ai_unit(pack, unit);
            events->insert(events->end(), more.begin(), more.end());
        }
        ai_unit_.reset();
        return {AiStep::Acted{std::move(*events)}};
    }
    for (const Unit& u : state_.units) {
        if (can_act(u.id) && !u.has_status()) {
            ai_unit_ = u.id;
            ai_commands_ = 0;
            return {AiStep::Picked{u.id}};
        }
    }
    auto ended = execute(pack, Command{Command::EndPhase{}}, true);
    if (!ended) return {AiStep::PhaseNotEnded{std::move(ended.error())}};
    return {AiStep::Acted{std::move(*ended)}};
}

}  // namespace kestrel::battle
