#pragma once

// Documents built in code whose members come out in the order they were added (manifests), for the
// tools that write them. Reading and saves use kestrel/json/value.hpp.

#include <string>

#include <nlohmann/json.hpp>

namespace kestrel::json {

using OrderedValue = nlohmann::ordered_json;

// The compact and pretty forms of kestrel/json/write.hpp, members in insertion order.
std::string write_compact(const OrderedValue& value);
std::string write_pretty(const OrderedValue& value);

}  // namespace kestrel::json
