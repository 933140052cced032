/*
 * Sorts the blocks of a decoded scene into battle and story parts. classify_scene_blocks goes
 * through the blocks in order, passes over those that an earlier battle takes in, and looks for
 * the first battle map code in each of the others. A battle that holds a stage seam gives a second
 * part for the same block.
 */
#include "kestrel/import/scenario/scene_parts.hpp"

#include <algorithm>
#include <string_view>

namespace kestrel::import::scenario {
namespace {

bool block_holds_any(std::span<const SceneRecord> records, std::initializer_list<std::string_view> names) {
    return std::ranges::any_of(records, [&](const SceneRecord& r) {
        return std::ranges::any_of(r.commands, [&](const ScenarioCommand& c) {
            return std::ranges::find(names, c.name) != names.end();
        });
    });
}

std::optional<std::uint16_t> battle_map_of_operand(const ScenarioCommand& command, std::string_view name) {
    const Operand* o = command.operand(name);
    if (!o || !is_battle_map_code(o->value)) return std::nullopt;
    return o->value;
}

}  // namespace

std::optional<std::uint16_t> battle_map_of_command(const SceneRecord& record,
                                                   const ScenarioCommand& command) {
    if (command.name == "battle_end") {
        // Only kind 0 records of groups 0 to 2 count here. block_loads_battle_map applies the same
        // condition, and the two have to stay in step.
        if (record.kind != 0 || record.group > 2) return std::nullopt;
        return battle_map_of_operand(command, "next_map");
    }
    if (command.name == "load_map") return battle_map_of_operand(command, "map");
    return std::nullopt;
}

bool belongs_to_earlier_battle(const Scene& scene, std::size_t block) {
    // Block 0 has nothing before it, and leaving here also keeps block - 1 from wrapping.
    if (block == 0 || block >= scene.blocks.size()) return false;
    if (battle_continues_in_next_block(scene, block - 1)) return true;
    for (std::size_t i = 0; i < block; ++i) {
        if (!block_loads_battle_map(scene.blocks[i].records.items())) continue;
        // Only the first jump of the battle to an event block counts: that is the block it folds in.
        if (battle_event_block(scene, i) == block) return true;
    }
    return false;
}

std::optional<StageSeam> stage_seam_of_block(const Scene& scene, std::size_t block) {
    const RecordList records = battle_block_with_event_block(scene, block);
    return find_stage_seam(records.records());
}

std::vector<ScenePart> classify_scene_blocks(const Scene& scene) {
    std::vector<ScenePart> parts;
    for (std::size_t j = 0; j < scene.blocks.size(); ++j) {
        if (belongs_to_earlier_battle(scene, j)) continue;
        const auto records = scene.blocks[j].records.items();
        if (records.empty()) continue;
        std::optional<std::uint16_t> code;
        // The first code in record and command order wins. The assignment inside the condition
        // keeps it for the checks below.
        for (const SceneRecord& r : records) {
            for (const ScenarioCommand& c : r.commands)
                if ((code = battle_map_of_command(r, c))) break;
            if (code) break;
        }
        // A map code alone does not make a battle. Without one of these commands in the block
        // itself, the story test below decides.
        if (code && block_holds_any(records, {"battle_roster", "battle_setup", "begin_battle"})) {
            parts.push_back({ScenePartKind::Battle, static_cast<std::uint8_t>(*code & 0xFF), false, j});
            if (const auto seam = stage_seam_of_block(scene, j))
                parts.push_back(
                    {ScenePartKind::Battle, static_cast<std::uint8_t>(seam->map & 0xFF), true, j});
            continue;
        }
        // A block that fails this test too gives no part, so a part has to be matched to its block
        // by the stored index and not by its position.
        if (block_holds_any(records, {"title", "narration", "dialogue"}))
            parts.push_back({ScenePartKind::Story, 0, false, j});
    }
    return parts;
}

}  // namespace kestrel::import::scenario
