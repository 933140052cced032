/*
 * Builds the events that steer the screen flow and wraps them in screen requests, where each
 * request owns its event through a pointer that moves with it.
 */
#include "kestrel/game/flow_event.hpp"

#include <memory>
#include <utility>

#include "kestrel/battle/result.hpp"
#include "kestrel/game/screen.hpp"

namespace kestrel::game {

flow_event::BattleFinished flow_event::BattleFinished::of(const battle::BattleState& finished) {
    // A battle with no outcome yet gives an empty event.
    if (!finished.outcome) return {};
    return {battle::battle_result(finished)};
}

request::Flow::Flow(FlowEvent event) : event_(std::make_unique<FlowEvent>(std::move(event))) {}
request::Flow::Flow(Flow&& other) noexcept = default;
request::Flow& request::Flow::operator=(Flow&& other) noexcept = default;
request::Flow::~Flow() = default;

ScreenRequest flow_request(FlowEvent event) {
    return {ScreenRequest::Flow{std::move(event)}};
}

}  // namespace kestrel::game
