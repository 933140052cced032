/*
 * Builds a drama event that owns a copy of the scene id, so it can outlive the caller's view.
 */
#include "kestrel/battle/event.hpp"

#include <string>

namespace kestrel::battle {

BattleEvent drama_event(const BattleState& state, const load::LoadedPack& pack, std::string_view scene_id) {
    return {BattleEvent::Drama{std::string(scene_id), state.drama_terrain(pack, scene_id)}};
}

}  // namespace kestrel::battle
