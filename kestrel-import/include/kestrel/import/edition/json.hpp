#pragma once

// The JSON form of an edition identification, as the converted pack's manifest holds it.

#include "kestrel/import/edition/identify.hpp"
#include "kestrel/json/ordered.hpp"

namespace kestrel::import::edition {

// An object with `id`, `name`, `confidence`, `evidence` and, only when true, `forced`, in that order.
[[nodiscard]] json::OrderedValue to_json(const EditionIdentification& identification);

}  // namespace kestrel::import::edition
