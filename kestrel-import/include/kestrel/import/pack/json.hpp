#pragma once

// The JSON forms of the conversion's records, members in field order.

#include "kestrel/import/pack/manifest.hpp"
#include "kestrel/import/pack/report.hpp"
#include "kestrel/json/ordered.hpp"

namespace kestrel::import::pack {

// `status`, `requested`, `summary`, `outputs`, then `sources`, `notes` and `errors` only when not empty.
[[nodiscard]] json::OrderedValue to_json(const ImportReport& report);

// Every field; `base_fingerprint`, `officers`, `unmatched_officers` and, in their records, `stand_ins`,
// `notes`, `added` and `changes` are left out when absent, empty or false.
[[nodiscard]] json::OrderedValue to_json(const OriginalPackManifest& manifest);

}  // namespace kestrel::import::pack
