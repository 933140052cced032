#pragma once

// The arena of a TOML document: the JSON reader's, under the name the TOML value type declares.

#include "json/arena.hpp"
#include "kestrel/toml/value.hpp"

namespace kestrel::toml::detail {

class Arena : public json::detail::Arena {
  public:
    using json::detail::Arena::Arena;
};

}  // namespace kestrel::toml::detail
