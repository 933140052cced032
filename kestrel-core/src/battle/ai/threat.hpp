#pragma once

// How hard the other camp can hit the acting unit, and its lord, in its next phase.

#include "kestrel/battle/ai/context.hpp"

namespace kestrel::battle::ai {

// Fills `danger` and `lord_threat` of a context whose board is built.
void add_foe_threat(AiContext& cx);

}  // namespace kestrel::battle::ai
