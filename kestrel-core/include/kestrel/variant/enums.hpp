#pragma once

// Plain enumerations shared by pack and save files: one byte each, one exact text per variant.

#include <cstdint>

#include "kestrel/read/describe.hpp"

namespace kestrel::variant {

// A status a strategy can put on a unit.
enum class StatusKind : std::uint8_t { Confused };

constexpr auto describe(read::Tag<StatusKind>) {
    return read::enumeration<StatusKind>("StatusKind", "confused");
}

}  // namespace kestrel::variant
