#pragma once

// How hard the other camp can hit the acting unit, and its lord, in its next phase; and the memo tables
// a plan fills, kept from one plan to the next.

#include "kestrel/battle/ai/context.hpp"

namespace kestrel::battle::ai {

// Fills `danger` and `lord_threat` of a context whose board is built.
void add_foe_threat(AiContext& cx);

// A memo table of `tiles` slots, none computed, reusing a table an earlier context handed back.
std::vector<StrategyEvalMemo> ai_memo_table(std::size_t tiles);

}  // namespace kestrel::battle::ai
