#pragma once

// A scene whose battle has every part the battle walkers and the finder look for: a prelude block with
// one setup per route (flag 7 set or clear), a battle header in one block with its begin in the next,
// an event block that the battle's triggers jump to, and a second stage. Battle map `map` is fought
// first and `map` + 1 in the second stage.
//
// Blocks: 0 prelude; 1 header (rosters, load_map); 2 begin, triggers, treasure, the seam and the
// second stage; 3 the event block.

#include <cstdint>
#include <vector>

#include "support/scene_assembler.hpp"

namespace kestrel::import::testing {

inline std::vector<BlockSpec> two_stage_battle_scene(std::uint8_t map = 4) {
    constexpr std::uint8_t run = 0, unit_at_cell = 6, turn = 9, unit_defeated = 12;
    const auto code = [](unsigned m) { return static_cast<std::uint16_t>(0x3000 + (m & 0xFF)); };
    std::vector<BlockSpec> blocks(4);
    blocks[0] = {
        {{run,
          0,
          {if_flags(1, {}, {7}), battle_setup(100, {setup_slot(1, {}, 2, 3), setup_slot(2, 7, 4, 5)}, 20),
           if_flags(1, {7}), battle_setup(100, {setup_slot(1), setup_slot(3, 7)}, 25)}}}};
    blocks[1] = {{{run,
                   0,
                   {battle_roster(false, {roster_slot(100, {}, 10, 11), roster_slot(101, 7)}),
                    if_flags(1, {7}), battle_roster(true, {roster_slot(50)}), op("load_map", {code(map)})}}}};
    blocks[2] = {{
        {run, 1, {op("begin_battle")}},
        {turn, 2, {op("join_battle", {31}), op("goto_block", {3})}, false, false, 5, 0},
        {unit_at_cell,
         2,
         {op("add_item", {5}), op("data", {2, 300})},
         false,
         false,
         9u << 24 | 8u << 16 | 0x400},
        {run,
         3,
         {battle_setup(200, {setup_slot(1)}, 15), battle_roster(false, {roster_slot(200)}),
          op("battle_end", {code(map + 1)})}},
        {run, 4, {battle_roster(true, {roster_slot(60)}), op("begin_battle")}},
        {unit_defeated, 5, {op("join_battle", {30}), op("goto_block", {3})}, true, false, 200, 1},
    }};
    blocks[3] = {
        {{turn, 0, {if_flags(1, {7}), op("join_battle", {40}), op("end_event")}}, {run, 1, {op("nop")}}}};
    return blocks;
}

}  // namespace kestrel::import::testing
