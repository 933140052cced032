#pragma once

// The whole-pack checker: every fault or doubt that the readers cannot see because it spans records or
// files, reported instead of failing.

#include <vector>

#include "kestrel/check/diagnostic.hpp"
#include "kestrel/load/loaded_pack.hpp"

namespace kestrel::check {

// The pack's errors and warnings in the order they were found: game rules, terrain, classes, strategies,
// items, officers, maps, battles, scenes, campaign, campaign nodes, flags. Never fails; only reads.
[[nodiscard]] std::vector<Diagnostic> check_pack(const load::LoadedPack& pack);

}  // namespace kestrel::check
