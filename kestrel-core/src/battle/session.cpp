/*
 * Runs one battle for a caller: it applies commands to the battle state, queues the story scenes
 * they raise and keeps what is needed to undo a move or show idle play again. `begin` and
 * `execute` both end in `record`, which fills the scene queue and the replay. The caller takes
 * scenes one by one with `take_scene` and hands flags back through `scene_done`. `snapshot` and
 * `resume` carry state, queue and replay across a save.
 */
#include "kestrel/battle/session.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "kestrel/battle/ai/plan.hpp"
#include "kestrel/battle/phase.hpp"
#include "kestrel/campaign/state.hpp"

namespace kestrel::battle {

namespace {

std::vector<const event::Drama*> scenes_of(const Events& events) {
    std::vector<const event::Drama*> out;
    for (const auto& e : events)
        if (const auto* drama = std::get_if<BattleEvent::Drama>(&e.value)) out.push_back(drama);
    return out;
}

// Whether the last entries of `pending` are the scenes `raised`, in order.
template <class Pending>
bool ends_with_scenes(const Pending& pending, const std::vector<const event::Drama*>& raised) {
    if (raised.size() > pending.size()) return false;
    const std::size_t from = pending.size() - raised.size();
    for (std::size_t i = 0; i < raised.size(); ++i)
        if (pending[from + i].scene != raised[i]->scene) return false;
    return true;
}

}  // namespace

Session::Session(BattleState state) : state_(std::move(state)) {}

Session Session::resume(SessionSnapshot saved) {
    Session s(std::move(saved.battle));
    // A save holds just the scene names, so the second field stays empty unless the replay below
    // can refill it.
    for (auto& id : saved.pending_scenes)
        s.pending_.push_back(event::Drama{std::move(id), {}});
    if (!saved.replay) return s;
    const auto& before = saved.replay->before;
    const auto raised = scenes_of(saved.replay->events);
    // A replay that doesn't fit the battle, the unit count or the end of the queue is dropped, and
    // the session goes on without it.
    if (before.battle_id != s.state_.battle_id || before.units.size() != s.state_.units.size() ||
        !ends_with_scenes(s.pending_, raised))
        return s;
    // With 3 pending scenes and 2 raised, `from` is 1, so entries 1 and 2 get their full dramas
    // back.
    const std::size_t from = s.pending_.size() - raised.size();
    for (std::size_t i = 0; i < raised.size(); ++i)
        s.pending_[from + i] = *raised[i];
    s.replay_ = std::move(saved.replay);
    return s;
}

Events Session::begin(const load::LoadedPack& pack, bool idle) {
    std::optional<BattleState> before;
    // Copied first, because `begin_battle` changes `state_`.
    if (idle && !replay_) before = state_;
    Events events = begin_battle(state_, pack);
    undo_.reset();
    record(std::move(before), events);
    return events;
}

std::expected<Events, ActionError> Session::execute(const load::LoadedPack& pack, const Command& command,
                                                    bool idle) {
    const bool moving = std::holds_alternative<Command::Move>(command.value);
    // The state before is kept only where it may be wanted: to start a replay, or to undo a move.
    std::optional<BattleState> before;
    if ((idle && !replay_) || moving) before = state_;
    auto events = apply_action(state_, pack, command, scratch_);
    // A refused command leaves the undo state, the replay and the queue as they were.
    if (!events) return events;
    undo_.reset();
    // A move that set off anything besides `Moved` can't be undone.
    if (moving && events->size() == 1 && std::holds_alternative<BattleEvent::Moved>(events->front().value))
        undo_ = before;
    // A copy made just for undo must not reach `record`, which would start a replay from it.
    if (!idle || replay_) before.reset();
    record(std::move(before), *events);
    return events;
}

void Session::record(std::optional<BattleState> before, const Events& events) {
    for (const auto* drama : scenes_of(events))
        pending_.push_back(*drama);
    if (replay_) {
        replay_->events.insert(replay_->events.end(), events.begin(), events.end());
    } else if (before) {
        replay_ = BattleReplay{std::move(*before), events};
    }
}

// Goes back one move. The replay goes too, as its events may include that move; the scene queue
// needs no change, because an undoable move raised none.
bool Session::undo() {
    if (!undo_) return false;
    state_ = std::move(*undo_);
    undo_.reset();
    replay_.reset();
    return true;
}

bool Session::can_act(std::uint64_t unit) const {
    if (state_.outcome || unit >= state_.units.size()) return false;
    const Unit& u = state_.units[unit];
    return u.active() && u.side == state_.phase && !u.acted;
}

// The unit is done for the phase; a unit that cannot even wait ends the phase.
Events Session::finish_ai_unit(const load::LoadedPack& pack, std::uint64_t unit) {
    // An empty result means that both commands were refused.
    ai_unit_.reset();
    if (auto waited = execute(pack, Command{Command::Wait{unit}}, true)) return std::move(*waited);
    if (auto ended = execute(pack, Command{Command::EndPhase{}}, true)) return std::move(*ended);
    return {};
}

AiStep Session::ai_step(const load::LoadedPack& pack) {
    return ai_step_planned(pack, [](const BattleState& state, const load::LoadedPack& p, std::uint64_t unit,
                                    Scratch& scratch) { return ai_plan_unit(state, p, unit, scratch); });
}

std::optional<event::Drama> Session::take_scene(campaign::CampaignState& campaign) {
    if (pending_.empty()) return std::nullopt;
    event::Drama next = std::move(pending_.front());
    pending_.pop_front();
    // The scene sees the battle's flags through the campaign, so they are copied over before it is
    // handed out.
    state_.copy_flags_into(campaign.flags);
    return next;
}

void Session::scene_done(const campaign::CampaignState& campaign) {
    state_.changed_flags(campaign.flags);
}

bool Session::replay_scenes_pending() const {
    // A replay that raised no scenes passes as well, since an empty list matches the end of any
    // queue.
    return replay_ && ends_with_scenes(pending_, scenes_of(replay_->events));
}

SessionSnapshot Session::snapshot() const {
    SessionSnapshot out{state_, {}, std::nullopt};
    for (const auto& drama : pending_)
        out.pending_scenes.push_back(drama.scene);
    if (replay_scenes_pending()) out.replay = replay_;
    return out;
}

}  // namespace kestrel::battle
