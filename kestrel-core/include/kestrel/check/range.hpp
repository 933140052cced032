#pragma once

// The offsets of an attack or strategy range, as the checks need them.

#include <optional>
#include <vector>

#include "kestrel/variant/range_spec.hpp"

namespace kestrel::check {

// The offsets a range covers: a list form as written (order and repeats kept), a shape name by its table
// (rows from the top, left to right in each row); none for a name that is no shape.
std::optional<std::vector<variant::Offset>> range_offsets(const variant::RangeSpec& range);

}  // namespace kestrel::check
