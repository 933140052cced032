/*
 * Turns a range spec into a single line of text for display: a named shape gives its name, a list
 * of offsets gives its pairs in brackets.
 */
#include "kestrel/import/convert/converted.hpp"

#include <fmt/format.h>

#include "overload.hpp"

namespace kestrel::import::convert {

std::string range_text(const variant::RangeSpec& range) {
    return std::visit(Overload{
                          [](const variant::RangeSpec::Shape& s) { return s.name; },
                          [](const variant::RangeSpec::Offsets& o) {
                              std::string out = "[";
                              // The separator goes before each pair but the first, so two pairs
                              // give "[(0, 1), (1, 0)]" and an empty list gives "[]".
                              for (std::size_t i = 0; i < o.offsets.size(); ++i)
                                  out += fmt::format("{}({}, {})", i == 0 ? "" : ", ", o.offsets[i][0],
                                                     o.offsets[i][1]);
                              return out + "]";
                          },
                      },
                      range.value);
}

}  // namespace kestrel::import::convert
