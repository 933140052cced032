#pragma once

// Trees that the save tests change before reading them back: the JSON library's own, since parsed
// documents do not change. Its compact form with sorted keys is the writer's.

#include <nlohmann/json.hpp>

#include <string>

#include "kestrel/json/record.hpp"

namespace kestrel::json::testing {

using Tree = nlohmann::json;

template <class T>
Tree tree_from(const T& v) {
    return Tree::parse(to_text(v));
}

inline std::string dump_tree(const Tree& t) {
    return t.dump();
}

}  // namespace kestrel::json::testing
