#pragma once

// How hard the other camp can hit the acting unit, and its lord, in its next phase; and the memo tables
// a plan fills, kept from one plan to the next.

#include "kestrel/battle/ai/context.hpp"

namespace kestrel::battle::ai {

// Fills `danger` and `lord_threat` of a context whose board and reachable tiles are built, leaving out the
// foes that cannot strike any of those tiles.
void add_foe_threat(AiContext& cx);

// Adds the foes `add_foe_threat` left out.
void add_left_out_threat(const AiContext& cx);

// A memo table of `tiles` slots, none computed, reusing a table an earlier context handed back to the
// scratch.
std::vector<StrategyEvalMemo> ai_memo_table(Scratch& scratch, std::size_t tiles);

}  // namespace kestrel::battle::ai
