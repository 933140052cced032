/*
 * Puts together the records of a battle that is spread over several blocks, and cuts them into
 * stages. battle_block_records joins a block with the next one when the battle goes on there,
 * battle_block_with_event_block adds the block that the battle jumps to, and battle_stage_records
 * splits the result at the seam. Records are viewed in place while unchanged and copied once they
 * must differ, so the scene itself is not altered. evaluate_if_flags stands apart and works on a
 * single command list.
 */
#include "kestrel/import/scenario/walker.hpp"

#include <algorithm>

namespace kestrel::import::scenario {
namespace {

bool holds_command(std::span<const SceneRecord> records, std::string_view name) {
    return std::ranges::any_of(records, [&](const SceneRecord& r) {
        return std::ranges::any_of(r.commands, [&](const ScenarioCommand& c) { return c.name == name; });
    });
}

bool holds_command(const SceneRecord& record, std::string_view name) {
    return holds_command(std::span<const SceneRecord>(&record, 1), name);
}

// The value of the command's first operand of that name when it is a battle map code.
std::optional<std::uint16_t> battle_map_operand(const ScenarioCommand& c, std::string_view operand) {
    const Operand* o = c.operand(operand);
    if (!o || !is_battle_map_code(o->value)) return std::nullopt;
    return o->value;
}

bool is_battle_end_to_battle_map(const ScenarioCommand& c) {
    return c.name == "battle_end" && battle_map_operand(c, "next_map");
}

// The block index must be in range. The block has to hold at least one in-battle record, and apart
// from those only kind 0; a single record of another kind rules it out.
bool is_battle_event_block(const Scene& scene, std::size_t block) {
    const auto records = scene.blocks[block].records.items();
    if (records.empty() || block_loads_battle_map(records)) return false;
    const bool any_in_battle =
        std::ranges::any_of(records, [](const SceneRecord& r) { return is_in_battle_kind(r.kind); });
    const bool only_run_or_in_battle = std::ranges::all_of(
        records, [](const SceneRecord& r) { return r.kind == 0 || is_in_battle_kind(r.kind); });
    return any_in_battle && only_run_or_in_battle;
}

SceneRecord with_commands(const SceneRecord& record, std::vector<ScenarioCommand> commands) {
    SceneRecord copy = record;
    copy.commands = CommandList(std::move(commands));
    return copy;
}

}  // namespace

// The span leads either into the scene or into this list's own vector, so both must outlive it.
std::span<const SceneRecord> RecordList::records() const {
    return std::visit([](const auto& r) { return std::span<const SceneRecord>(r); }, records_);
}

// Moves the records out when the list owns them, and copies them when it only views the scene.
std::vector<SceneRecord> RecordList::to_vector() && {
    if (auto* owned = std::get_if<std::vector<SceneRecord>>(&records_)) return std::move(*owned);
    const auto view = std::get<std::span<const SceneRecord>>(records_);
    return {view.begin(), view.end()};
}

bool block_loads_battle_map(std::span<const SceneRecord> records) {
    for (const SceneRecord& r : records) {
        // A battle_end counts as a map load only in these records. In kind 0 records from group 3
        // on, find_stage_seam may take it for a change of stage.
        const bool setup_record = r.kind == 0 && r.group <= 2;
        for (const ScenarioCommand& c : r.commands) {
            if (setup_record && is_battle_end_to_battle_map(c)) return true;
            if (c.name == "load_map" && battle_map_operand(c, "map")) return true;
        }
    }
    return false;
}

// True when this block loads the map but does not begin the battle, while the next one begins it
// and loads no map of its own. If the next block had a map, it would be a battle by itself.
bool battle_continues_in_next_block(const Scene& scene, std::size_t block) {
    if (block + 1 >= scene.blocks.size()) return false;
    const auto own = scene.blocks[block].records.items();
    const auto next = scene.blocks[block + 1].records.items();
    return block_loads_battle_map(own) && !holds_command(own, "begin_battle") &&
           holds_command(next, "begin_battle") && !block_loads_battle_map(next);
}

RecordList battle_block_records(const Scene& scene, std::size_t block) {
    const auto own = scene.blocks[block].records.items();
    if (!battle_continues_in_next_block(scene, block)) return RecordList(own);
    std::vector<SceneRecord> joined(own.begin(), own.end());
    const auto next = scene.blocks[block + 1].records.items();
    joined.insert(joined.end(), next.begin(), next.end());
    return RecordList(std::move(joined));
}

// The cursor is left behind the jump that was found, so another call with the same cursor goes on
// to the next one.
std::optional<std::size_t> next_event_block_jump(const Scene& scene, std::size_t own_block,
                                                 CommandCursor& cursor) {
    while (cursor.next < cursor.commands.size()) {
        const ScenarioCommand& c = cursor.commands[cursor.next++];
        if (c.name != "goto_block") continue;
        const Operand* target = c.operand("block");
        if (!target) continue;
        const std::size_t t = target->value;
        // The range test must come before the event block test, which indexes the scene without
        // checking.
        if (t == own_block || t >= scene.blocks.size() || !is_battle_event_block(scene, t)) continue;
        return t;
    }
    return std::nullopt;
}

std::optional<std::size_t> battle_event_block(const Scene& scene, std::size_t block) {
    const RecordList records = battle_block_records(scene, block);
    for (const SceneRecord& r : records) {
        // Only in-battle records are searched for the jump, though battle_block_with_event_block
        // later replaces jumps to that block in all records.
        if (!is_in_battle_kind(r.kind)) continue;
        CommandCursor cursor{r.commands.items()};
        if (auto t = next_event_block_jump(scene, block, cursor)) return t;
    }
    return std::nullopt;
}

bool battle_block_jumps_to_event_block(const Scene& scene, std::size_t block) {
    return battle_event_block(scene, block).has_value();
}

RecordList battle_block_with_event_block(const Scene& scene, std::size_t block) {
    RecordList battle = battle_block_records(scene, block);
    const auto target = battle_event_block(scene, block);
    if (!target) return battle;

    // The highest group is found before the records are moved out, because `battle` may be empty
    // afterwards.
    std::uint8_t highest = 0;
    for (const SceneRecord& r : battle)
        highest = std::max(highest, r.group);
    std::vector<SceneRecord> folded = std::move(battle).to_vector();
    for (SceneRecord& r : folded) {
        const bool jumps = std::ranges::any_of(r.commands, [&](const ScenarioCommand& c) {
            const Operand* t = c.operand("block");
            return c.name == "goto_block" && t && t->value == *target;
        });
        if (!jumps) continue;
        std::vector<ScenarioCommand> commands;
        for (const ScenarioCommand& c : r.commands) {
            const Operand* t = c.operand("block");
            if (c.name != "goto_block" || !t || t->value != *target) {
                commands.push_back(c);
                continue;
            }
            // The event block runs in place of the jump; the flag tells the folded records apart.
            commands.push_back({Operands{{"flag", 255, OperandKind::Flag}, {"clear", 0, OperandKind::Number}},
                                "set_flag", c.offset, 0x14});
            // Both new commands carry the offset of the jump they replace, so offsets are not
            // unique in the folded list and later commands move up by one index.
            commands.push_back({Operands{}, "leave_parallel", c.offset, 0x13});
        }
        r = with_commands(r, std::move(commands));
    }
    // Takes each record by value, because its group is changed and the scene must keep the old
    // one.
    for (SceneRecord r : scene.blocks[*target].records) {
        // Moves the event block's groups above those of the battle: if the highest is 4, its
        // groups 0 and 1 become 5 and 6.
        r.group = static_cast<std::uint8_t>(r.group + highest + 1);
        folded.push_back(std::move(r));
    }
    return RecordList(std::move(folded));
}

// Gives the block that each record of battle_block_with_event_block comes from, so it must add
// blocks in the same order. Three own records in block 2, two in block 3 and one in event block 7
// give 2 2 2 3 3 7. Replacing jumps changes commands but not the number of records.
std::vector<std::size_t> battle_record_blocks(const Scene& scene, std::size_t block) {
    std::vector<std::size_t> origins(scene.blocks[block].records.size(), block);
    if (battle_continues_in_next_block(scene, block))
        origins.resize(origins.size() + scene.blocks[block + 1].records.size(), block + 1);
    if (const auto target = battle_event_block(scene, block))
        origins.resize(origins.size() + scene.blocks[*target].records.size(), *target);
    return origins;
}

std::optional<StageSeam> find_stage_seam(std::span<const SceneRecord> records) {
    // Written as i + 1 < size so that an empty list does not wrap.
    for (std::size_t i = 0; i + 1 < records.size(); ++i) {
        const SceneRecord& r = records[i];
        const auto end = std::ranges::find_if(r.commands, is_battle_end_to_battle_map);
        if (end == r.commands.end()) continue;
        const SceneRecord& next = records[i + 1];
        // The sum is an int, so group 255 has no following group and does not match 0.
        if (next.group != r.group + 1 || !holds_command(next, "begin_battle")) continue;
        if (r.group < 3 || r.kind != 0) continue;
        // The operand is known to exist, since the search above accepts only a battle_end with a
        // battle map code in it.
        return StageSeam{i, end->operand("next_map")->value};
    }
    return std::nullopt;
}

RecordList battle_stage_records(const Scene& scene, std::size_t block, bool second_stage) {
    RecordList battle = battle_block_with_event_block(scene, block);
    const auto seam = find_stage_seam(battle.records());
    // Without a seam there is one stage, and the whole battle is returned whichever stage was
    // asked for.
    if (!seam) return battle;
    const auto records = battle.records();
    // The first stage stops before the seam record, which opens the second stage.
    if (!second_stage)
        return RecordList(std::vector<SceneRecord>(
            records.begin(), records.begin() + static_cast<std::ptrdiff_t>(seam->record)));

    const std::uint8_t lowered = records[seam->record].group;
    std::vector<SceneRecord> stage;
    for (const SceneRecord& r : records.subspan(seam->record)) {
        std::vector<ScenarioCommand> commands;
        // Drops the battle_end that leads to a map. The seam record goes down to group 0, where
        // block_loads_battle_map would count that command as a map load.
        std::ranges::copy_if(r.commands, std::back_inserter(commands),
                             [](const ScenarioCommand& c) { return !is_battle_end_to_battle_map(c); });
        SceneRecord copy = commands.size() == r.commands.size() ? r : with_commands(r, std::move(commands));
        // Groups are counted from the seam: with the seam in group 5, groups 5, 6 and 8 become 0,
        // 1 and 3, and lower ones stop at 0.
        copy.group = static_cast<std::uint8_t>(r.group > lowered ? r.group - lowered : 0);
        stage.push_back(std::move(copy));
    }
    return RecordList(std::move(stage));
}

// Marks commands and drops none: each gets whether all the guards over it hold, and which flags
// those guards test. The result points into `commands`, which must outlive it.
std::vector<GuardedCommand> evaluate_if_flags(std::span<const ScenarioCommand> commands,
                                              std::span<const std::uint8_t> route_flags) {
    struct Guard {
        bool holds;
        std::size_t countdown;
        std::vector<std::uint8_t> flags;
    };
    auto on_route = [&](std::uint8_t flag) {
        return std::ranges::find(route_flags, flag) != route_flags.end();
    };
    std::vector<Guard> active;
    std::vector<GuardedCommand> out;
    out.reserve(commands.size());
    for (const ScenarioCommand& c : commands) {
        GuardedCommand entry{&c, true, {}};
        for (const Guard& g : active) {
            entry.guards_hold = entry.guards_hold && g.holds;
            entry.guard_flags.insert(g.flags.begin(), g.flags.end());
        }
        // The mode of a guard is the number of commands it covers. With mode 2 at index 0, the
        // countdown is 2 when index 1 is marked and 1 at index 2; then it reaches 0 and index 3 is
        // free.
        for (Guard& g : active)
            --g.countdown;
        std::erase_if(active, [](const Guard& g) { return g.countdown == 0; });
        // Added after the countdown step, so a guard covers neither itself nor loses a command to
        // its own turn. Mode 0 covers nothing and is left out, which also keeps the countdown from
        // wrapping.
        if (const auto* guard = std::get_if<IfFlags>(&c.payload); guard && guard->mode > 0) {
            // Holds when every flag of the first list is on the route and none of the second is;
            // an empty list is no obstacle.
            Guard g{
                std::ranges::all_of(guard->first, on_route) && std::ranges::none_of(guard->second, on_route),
                guard->mode, guard->first};
            g.flags.insert(g.flags.end(), guard->second.begin(), guard->second.end());
            active.push_back(std::move(g));
        }
        out.push_back(std::move(entry));
    }
    return out;
}

}  // namespace kestrel::import::scenario
