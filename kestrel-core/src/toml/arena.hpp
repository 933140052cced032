#pragma once

// The arena of a TOML document, under the name the TOML value type declares.

#include "kestrel/toml/value.hpp"
#include "util/arena.hpp"

namespace kestrel::toml::detail {

class Arena : public util::Arena {
  public:
    using util::Arena::Arena;
};

}  // namespace kestrel::toml::detail
