#pragma once

// What each rules converter hands back, and the texts that their notes share.

#include <expected>
#include <string>
#include <vector>

#include "kestrel/variant/range_spec.hpp"

namespace kestrel::import::convert {

// The records of one rules file, in the chain's order, and one note per value that changed.
template <class T>
struct Converted {
    std::vector<T> records;
    std::vector<std::string> notes;

    friend bool operator==(const Converted&, const Converted&) = default;
};

// The converted records, or the one text that says why the file cannot be converted.
template <class T>
using ConvertResult = std::expected<Converted<T>, std::string>;

// A range as the notes show it: the shape name, or the offsets as "[(1, 0), (0, -1)]" ("[]" when empty).
[[nodiscard]] std::string range_text(const variant::RangeSpec& range);

}  // namespace kestrel::import::convert
