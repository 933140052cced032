// Feeds arbitrary bytes to the scene decoder as a scene entry, then walks every block of a decoded
// scene the way the battle conversion does: the walkers and the battle map finder must not read out of
// bounds whatever the blocks, jumps and groups say, and every refusal has a text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "kestrel/import/scenario/battle_map.hpp"
#include "kestrel/import/scenario/scene.hpp"
#include "kestrel/import/scenario/walker.hpp"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestrel::import::scenario;
    const auto scene = decode_scene(std::span<const std::uint8_t>(data, size));
    if (!scene) {
        check(!scene.error().text().empty());
        return 0;
    }
    const std::uint8_t route[] = {data[0], data[size / 2]};
    // Block tables may repeat one block thousands of times; a few dozen show every walker path.
    const std::size_t blocks = scene->blocks.size() < 48 ? scene->blocks.size() : 48;
    for (std::size_t b = 0; b < blocks; ++b) {
        for (const SceneRecord& r : scene->blocks[b].records) {
            const auto guarded = evaluate_if_flags(r.commands.items(), route);
            check(guarded.size() == r.commands.size());
            (void)answer_branch_starts_battle(r.commands.items());
        }
        const RecordList first = battle_stage_records(*scene, b, false);
        const RecordList second = battle_stage_records(*scene, b, true);
        if (const auto seam = find_stage_seam(battle_block_with_event_block(*scene, b).records())) {
            const auto map = static_cast<std::uint8_t>(seam->map);
            const auto battle = find_battle_map(*scene, map, route, b, true);
            check(battle ? battle->records.size() == second.size() : !battle.error().empty());
        }
        for (const SceneRecord& r : first)
            for (const ScenarioCommand& c : r.commands)
                if (const Operand* m = c.operand("map"); m && is_battle_map_code(m->value)) {
                    const auto battle =
                        find_battle_map(*scene, static_cast<std::uint8_t>(m->value), route, b, false);
                    check(battle || !battle.error().empty());
                }
    }
    return 0;
}
