#pragma once

// The arena of a JSON document, under the name the JSON value type declares.

#include "kestrel/json/value.hpp"
#include "util/arena.hpp"

namespace kestrel::json::detail {

using util::ChunkCache;

class Arena : public util::Arena {
  public:
    using util::Arena::Arena;
};

}  // namespace kestrel::json::detail
