#pragma once

#include <array>
#include <compare>
#include <cstdint>

#include "kestrel/read/describe.hpp"

namespace kestrel::map {

// A map cell: x is the column and y the row, both from 0.
struct Pos {
    std::int32_t x = 0;
    std::int32_t y = 0;

    friend constexpr bool operator==(const Pos&, const Pos&) = default;
    friend constexpr auto operator<=>(const Pos&, const Pos&) = default;
};

}  // namespace kestrel::map

namespace kestrel::read {

// A position is the array [x, y]: in a record's own key the first two of at least two integers count; in a
// variant's buffered fields it must hold exactly two.
template <>
struct ValueReader<map::Pos> {
    [[nodiscard]] static bool read(const toml::Value& v, map::Pos& out, Context& cx);
};
// And it is written as that array.
template <>
struct ValueWriter<map::Pos> {
    static constexpr std::array<std::int32_t, 2> form(const map::Pos& p) { return {p.x, p.y}; }
};

}  // namespace kestrel::read
