#pragma once

// The running state of one whole-pack check: the findings so far and the sets every section looks
// names up in, built once from the pack.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/check/diagnostic.hpp"
#include "kestrel/load/loaded_pack.hpp"

namespace kestrel::check {

// Texts borrowed from the pack under check, in byte order.
using NameSet = std::set<std::string_view, std::less<>>;

struct PackCheck {
    std::vector<Diagnostic> diagnostics;
    const load::LoadedPack& pack;
    NameSet families;    // the family of every class
    NameSet move_types;  // the move type of every class
    // Officers that can ever be in the player's army: the campaign's starting officers and every officer
    // a scene's @join adds.
    NameSet army;
    bool foot_passable = false;  // some terrain has a cost for "foot"

    explicit PackCheck(const load::LoadedPack& pack);
};

// Records one finding. Findings are never removed or reordered afterwards.
void push_diagnostic(PackCheck& check, Severity severity, std::string_view subject, std::string message);

}  // namespace kestrel::check
