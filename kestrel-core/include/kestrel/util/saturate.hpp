#pragma once

// Integer arithmetic that stops at the ends of the type's range instead of wrapping: loaded saves and
// packs may hold any value, and a total that wraps turns a rich army poor or a strong unit weak.

#include <concepts>
#include <cstdint>
#include <limits>

namespace kestrel::util {

// Every 64-bit integer and the exact sum, difference or product of two of them fit in 128 bits.
__extension__ typedef __int128 Wide;

// `v` kept within `lo` ..= the largest `To`.
template <std::integral To>
constexpr To sat_cast(Wide v, To lo = std::numeric_limits<To>::min()) {
    if (v < lo) return lo;
    if (v > std::numeric_limits<To>::max()) return std::numeric_limits<To>::max();
    return static_cast<To>(v);
}

// `a + b` and `a - b` kept within the range of `a`'s type.
template <std::integral T, std::integral U>
constexpr T sat_add(T a, U b) {
    return sat_cast<T>(Wide{a} + Wide{b});
}
template <std::integral T, std::integral U>
constexpr T sat_sub(T a, U b) {
    return sat_cast<T>(Wide{a} - Wide{b});
}

// A floating value cut toward zero into `To`: NaN gives 0, a value past either end that end.
template <std::integral To>
constexpr To sat_from_float(double v) {
    constexpr double lo = static_cast<double>(std::numeric_limits<To>::min());
    // Rounds up to a power of two for 64-bit types, so `>=` also catches the values that would not fit.
    constexpr double hi = static_cast<double>(std::numeric_limits<To>::max());
    if (v != v) return 0;
    if (v <= lo) return std::numeric_limits<To>::min();
    if (v >= hi) return std::numeric_limits<To>::max();
    return static_cast<To>(v);
}

}  // namespace kestrel::util
