#pragma once

#include <compare>
#include <cstdint>

namespace kestrel::map {

// A map cell: x is the column and y the row, both from 0.
struct Pos {
    std::int32_t x = 0;
    std::int32_t y = 0;

    friend constexpr bool operator==(const Pos&, const Pos&) = default;
    friend constexpr auto operator<=>(const Pos&, const Pos&) = default;
};

}  // namespace kestrel::map
