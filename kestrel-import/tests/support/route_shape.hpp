#pragma once

// Test side: a route tree written out on one line, a leaf as its battle id and a branch as
// "(flag ? then : else)", so that a whole tree compares as one text.

#include <string>
#include <variant>

#include "kestrel/import/scenario/chapter_campaign.hpp"

namespace kestrel::import::testing {

inline std::string route_shape(const scenario::RouteTree& tree) {
    if (const auto* leaf = std::get_if<scenario::RouteTree::Leaf>(&tree.value)) return leaf->battle;
    const auto& b = std::get<scenario::RouteTree::Branch>(tree.value);
    return "(" + b.flag + " ? " + route_shape(*b.set) + " : " + route_shape(*b.clear) + ")";
}

}  // namespace kestrel::import::testing
