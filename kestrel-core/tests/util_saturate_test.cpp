/*
 * Checks integer arithmetic and conversions that stop at the ends of the target type instead of
 * wrapping. Sums and differences come first, then casts from `Wide` with an optional floor, then
 * casts from floating point, where NaN becomes zero and fractions are cut off.
 */
#include "kestrel/util/saturate.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace kestrel::util {
namespace {
namespace KESTREL_UNITY_ID {

template <class T>
constexpr T kMax = std::numeric_limits<T>::max();
template <class T>
constexpr T kMin = std::numeric_limits<T>::min();

TEST(Saturate, SumsAndDifferencesStopAtTheEnds) {
    EXPECT_EQ(sat_add(kMax<std::int64_t>, std::int64_t{1}), kMax<std::int64_t>);
    EXPECT_EQ(sat_add(kMin<std::int64_t>, std::int64_t{-1}), kMin<std::int64_t>);
    EXPECT_EQ(sat_add(std::int64_t{-5}, std::int64_t{3}), -2);
    EXPECT_EQ(sat_sub(kMin<std::int64_t>, std::int64_t{1}), kMin<std::int64_t>);
    // Negating the minimum gives 2^63, one more than the maximum, so even 0 minus something can
    // saturate.
    EXPECT_EQ(sat_sub(std::int64_t{0}, kMin<std::int64_t>), kMax<std::int64_t>);
    EXPECT_EQ(sat_add(kMax<std::uint32_t>, std::uint32_t{1}), kMax<std::uint32_t>);
    EXPECT_EQ(sat_add(kMax<std::uint64_t>, kMax<std::uint64_t>), kMax<std::uint64_t>);
    // Unsigned differences stop at 0 instead of wrapping to 4294967295.
    EXPECT_EQ(sat_sub(std::uint32_t{2}, std::uint32_t{3}), 0u);
    // The result keeps the first operand's type, whatever the second is.
    EXPECT_EQ(sat_add(std::int32_t{10}, kMin<std::int64_t>), kMin<std::int32_t>);
    EXPECT_EQ(sat_add(std::int32_t{10}, std::int64_t{-4}), 6);
}

TEST(Saturate, CastsKeepTheFloor) {
    // Four times the 64-bit maximum, so the cast gets a value that is truly out of range.
    const Wide big = Wide{kMax<std::int64_t>} * 4;
    EXPECT_EQ(sat_cast<std::int64_t>(big), kMax<std::int64_t>);
    EXPECT_EQ(sat_cast<std::int64_t>(-big), kMin<std::int64_t>);
    // The second argument is a lower bound: -7 is raised to 1, while 7 below passes unchanged.
    EXPECT_EQ(sat_cast<std::int32_t>(Wide{-7}, 1), 1);
    EXPECT_EQ(sat_cast<std::int32_t>(Wide{7}, 1), 7);
    EXPECT_EQ(sat_cast<std::int32_t>(big, 1), kMax<std::int32_t>);
    EXPECT_EQ(sat_cast<std::uint32_t>(Wide{-1}), 0u);
}

TEST(Saturate, FloatsCutTowardZeroAndNeverOverflow) {
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(sat_from_float<std::uint64_t>(nan), 0u);
    EXPECT_EQ(sat_from_float<std::uint64_t>(-1.5), 0u);
    EXPECT_EQ(sat_from_float<std::uint64_t>(2.9), 2u);
    // This is 2^64, one past the largest u64.
    EXPECT_EQ(sat_from_float<std::uint64_t>(18446744073709551616.0), kMax<std::uint64_t>);
    // The largest double below 2^64 is 2048 less than it, and must convert exactly, not saturate.
    EXPECT_EQ(sat_from_float<std::uint64_t>(18446744073709549568.0), 18446744073709549568u);
    EXPECT_EQ(sat_from_float<std::int64_t>(-inf), kMin<std::int64_t>);
    EXPECT_EQ(sat_from_float<std::int64_t>(9223372036854775808.0), kMax<std::int64_t>);
    // Cutting the fraction gives -32768, which still fits.
    EXPECT_EQ(sat_from_float<std::int16_t>(-32768.4), -32768);
    EXPECT_EQ(sat_from_float<std::int16_t>(-2.7), -2);
    EXPECT_EQ(sat_from_float<std::int16_t>(40000.0), 32767);
    EXPECT_EQ(sat_from_float<std::uint32_t>(4294967295.5), kMax<std::uint32_t>);
    EXPECT_EQ(sat_from_float<std::uint32_t>(inf), kMax<std::uint32_t>);
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::util
