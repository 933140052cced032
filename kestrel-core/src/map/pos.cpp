/*
 * Reads a position by way of a two-integer array and assigns the output only after both numbers
 * have been read.
 */
#include "kestrel/map/pos.hpp"

#include <array>

#include "kestrel/read/reader.hpp"

namespace kestrel::read {

bool ValueReader<map::Pos>::read(const toml::Value& v, map::Pos& out, Context& cx) {
    std::array<std::int32_t, 2> xy{};
    if (!read_value(v, xy, cx)) return false;
    out = {xy[0], xy[1]};
    return true;
}

}  // namespace kestrel::read
