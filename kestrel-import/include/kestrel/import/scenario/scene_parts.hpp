#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "kestrel/import/scenario/scene.hpp"
#include "kestrel/import/scenario/walker.hpp"

// Which blocks of a decoded scene tell a story and which stage a battle: the chapter conversion turns
// each of these parts into drama scenes and battles of its own.

namespace kestrel::import::scenario {

enum class ScenePartKind : std::uint8_t { Battle = 0, Story = 1 };

struct ScenePart {
    ScenePartKind kind = ScenePartKind::Story;
    std::uint8_t battle_map = 0;  // low byte of the battle map code; battles only
    bool second_stage = false;    // battles only
    std::size_t block = 0;

    friend bool operator==(const ScenePart&, const ScenePart&) = default;
};

// The battle map code a command of `record` leads to: a battle_end of a run record of group 2 or less,
// or any load_map.
[[nodiscard]] std::optional<std::uint16_t> battle_map_of_command(const SceneRecord& record,
                                                                 const ScenarioCommand& command);
// Whether block `block` is the second half or the event block of a battle staged by an earlier block.
[[nodiscard]] bool belongs_to_earlier_battle(const Scene& scene, std::size_t block);
[[nodiscard]] std::optional<StageSeam> stage_seam_of_block(const Scene& scene, std::size_t block);
// One entry per story block and per battle stage, in block order.
[[nodiscard]] std::vector<ScenePart> classify_scene_blocks(const Scene& scene);

}  // namespace kestrel::import::scenario
