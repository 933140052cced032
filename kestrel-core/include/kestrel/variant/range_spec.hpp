#pragma once

// The reach of an attack or a strategy: a shape name or an explicit list of offsets.

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "kestrel/read/describe.hpp"

namespace kestrel::variant {

// A cell relative to the acting unit's own: column offset, then row offset.
using Offset = std::array<std::int32_t, 2>;

namespace range_spec {

// A predefined shape, kept exactly as written; the battle engine knows the names.
struct Shape {
    std::string name;
    bool operator==(const Shape&) const = default;
};

// The offsets in written order, duplicates kept.
struct Offsets {
    std::vector<Offset> offsets;
    bool operator==(const Offsets&) const = default;
};

}  // namespace range_spec

struct RangeSpec {
    using Shape = range_spec::Shape;
    using Offsets = range_spec::Offsets;

    std::variant<Shape, Offsets> value;

    bool operator==(const RangeSpec&) const = default;
};

constexpr auto describe(read::Tag<RangeSpec>) {
    return read::untagged("RangeSpec", &RangeSpec::value,  //
                          read::newtype("Shape", &RangeSpec::Shape::name),
                          read::newtype("Offsets", &RangeSpec::Offsets::offsets));
}

}  // namespace kestrel::variant
