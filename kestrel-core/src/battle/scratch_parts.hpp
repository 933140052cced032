#pragma once

// How the engine's files reach their part of a `Scratch`, and the part of the kept boards, whose types
// are all public.

#include <vector>

#include "kestrel/battle/board.hpp"
#include "kestrel/battle/scratch.hpp"

namespace kestrel::battle::detail {

// The part in `slot`, made at first need; called where `T` is known.
template <class T>
T& part(Part<T>& slot) {
    if (!slot) slot.reset(new T());
    return *slot;
}

struct KeptBoards {
    KeptBoard moves;    // the board a Move command's path is searched on
    KeptBoard targets;  // the board a Strategy command's targets are checked on
    // The terrain of the last board a computer plan filled, and what it was worked out from.
    std::vector<const pack::TerrainDef*> plan_terrain;
    KeptTerrain plan_terrain_source;
    // The storage a finished plan's board handed back, for the next plan's: a plan takes it while its
    // context is built and owns it from then on, so two live contexts never share one.
    Board spare_plan_board;
};

inline KeptBoards& kept_boards(Scratch& scratch) {
    return part(scratch.parts().boards);
}

}  // namespace kestrel::battle::detail
