// The queue of animation steps: one plays at a time, and steps that finish at once run on in the same frame.

#include <utility>

#include "kestrel/game/screens/battle/anim.hpp"

namespace kestrel::game::battle_screen {

void BattleAnim::enqueue(std::vector<AnimStep> steps) {
    for (auto& s : steps)
        queue.push_back(std::move(s));
    resync = true;
}

void BattleAnim::update(float dt, bool hurry, BattleVisuals& visuals, const FxDefs& fx_defs,
                        AnimRequests& requests) {
    if (paused) return;
    // One tick of the current step; a scene step holds the queue until the screen has played the scene.
    const auto tick = [&](float step_dt) {
        const bool finished = step(*current, step_dt, hurry, visuals, fx_defs, requests);
        if (std::holds_alternative<AnimStep::Drama>(current->kind)) paused = true;
        if (finished) current.reset();
        return finished;
    };
    if (!current) {
        if (queue.empty()) return;
        current = queue.pop_front();
    }
    if (!tick(dt)) return;
    // Steps that finish at once do not cost a frame each, up to the frame's limit.
    for (std::size_t finished = 1; finished < kMaxStepsPerFrame && !paused && !queue.empty(); ++finished) {
        current = queue.pop_front();
        if (!tick(0)) return;
    }
}

}  // namespace kestrel::game::battle_screen
