#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <variant>
#include <vector>

#include "kestrel/import/scenario/scene.hpp"

// Walks a decoded scene the way its battles are laid out: a battle's definition may run over two blocks,
// its in-battle events may sit in a block of their own that its triggers jump to, and one block may
// stage two battles in a row.

namespace kestrel::import::scenario {

// A map code of a battle map: 0x3000 + the battle map number (the high nibble decides).
[[nodiscard]] constexpr bool is_battle_map_code(std::uint16_t code) {
    return (code & 0xF000) == 0x3000;
}

// unit_contact, unit_at_cell, battle_won, battle_lost, turn, unit_in_area and unit_defeated.
[[nodiscard]] constexpr bool is_in_battle_kind(std::uint8_t kind) {
    return kind <= 12 && ((0x1BD0u >> kind) & 1u) != 0;
}

// A battle's records: either a view of one block's own records or a list of its own. The scene a view
// looks into must outlive it.
class RecordList {
  public:
    explicit RecordList(std::span<const SceneRecord> view) : records_(view) {}
    explicit RecordList(std::vector<SceneRecord> owned) : records_(std::move(owned)) {}

    [[nodiscard]] std::span<const SceneRecord> records() const;
    [[nodiscard]] bool owned() const { return std::holds_alternative<std::vector<SceneRecord>>(records_); }
    // The records as a list of their own, copied when this is a view.
    [[nodiscard]] std::vector<SceneRecord> to_vector() &&;

    [[nodiscard]] std::size_t size() const { return records().size(); }
    [[nodiscard]] const SceneRecord& operator[](std::size_t i) const { return records()[i]; }
    [[nodiscard]] auto begin() const { return records().begin(); }
    [[nodiscard]] auto end() const { return records().end(); }

  private:
    std::variant<std::span<const SceneRecord>, std::vector<SceneRecord>> records_;
};

// Where a second battle starts in a record list: the record with its battle_end and that map code.
struct StageSeam {
    std::size_t record = 0;
    std::uint16_t map = 0;

    friend bool operator==(const StageSeam&, const StageSeam&) = default;
};

// One command with the verdict of the if_flags guards that govern it.
struct GuardedCommand {
    const ScenarioCommand* command = nullptr;  // into the record walked
    bool guards_hold = true;
    std::set<std::uint8_t> guard_flags;
};

// Commands taken one at a time from a script; next is the index of the next one to look at.
struct CommandCursor {
    std::span<const ScenarioCommand> commands;
    std::size_t next = 0;
};

[[nodiscard]] bool block_loads_battle_map(std::span<const SceneRecord> records);
// Block i loads a battle map without starting it, and block i + 1 starts it without loading one.
[[nodiscard]] bool battle_continues_in_next_block(const Scene& scene, std::size_t block);
// Block i's records, with block i + 1's after them when the battle goes on there.
[[nodiscard]] RecordList battle_block_records(const Scene& scene, std::size_t block);
// The next goto_block from the cursor to a battle-event block other than `own_block`; the cursor is
// left after it.
[[nodiscard]] std::optional<std::size_t> next_event_block_jump(const Scene& scene, std::size_t own_block,
                                                               CommandCursor& cursor);
// The event block that the battle of block i jumps to from an in-battle record, if any.
[[nodiscard]] std::optional<std::size_t> battle_event_block(const Scene& scene, std::size_t block);
[[nodiscard]] bool battle_block_jumps_to_event_block(const Scene& scene, std::size_t block);
// The battle's records with its event block folded in: each jump to it becomes set_flag 255 and
// leave_parallel, and its records follow with their groups raised past the battle's.
[[nodiscard]] RecordList battle_block_with_event_block(const Scene& scene, std::size_t block);
// For each record of battle_block_with_event_block, the block it came from.
[[nodiscard]] std::vector<std::size_t> battle_record_blocks(const Scene& scene, std::size_t block);
[[nodiscard]] std::optional<StageSeam> find_stage_seam(std::span<const SceneRecord> records);
// The records of the first or second battle staged by block i; a block without a second stage gives
// the same records for both.
[[nodiscard]] RecordList battle_stage_records(const Scene& scene, std::size_t block, bool second_stage);
// One entry per command, in order: whether the if_flags guards around it hold for the route's flags.
[[nodiscard]] std::vector<GuardedCommand> evaluate_if_flags(std::span<const ScenarioCommand> commands,
                                                            std::span<const std::uint8_t> route_flags);

}  // namespace kestrel::import::scenario
