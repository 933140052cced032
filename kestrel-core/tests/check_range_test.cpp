/*
 * Checks how range_offsets turns a RangeSpec into tile offsets. Named shapes go through the named
 * helper and are tested for size, row order, tips and exact spelling, while explicit lists must
 * come back untouched. A name that matches no shape gives an empty optional, so a test has to
 * check or know the name before it dereferences the result.
 */
#include "kestrel/check/range.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace kestrel::check {
namespace {

using variant::Offset;
using variant::RangeSpec;

std::optional<std::vector<Offset>> named(std::string name) {
    return range_offsets(RangeSpec{RangeSpec::Shape{std::move(name)}});
}

TEST(RangeOffsets, ShapeSizes) {
    const std::pair<std::string, std::size_t> sizes[] = {
        {"self", 1},      {"adjacent4", 4}, {"adjacent8", 8}, {"archer", 8},   {"crossbow", 16},
        {"catapult", 24}, {"range8", 9},    {"range12", 13},  {"range20", 21}, {"range28", 29}};
    for (const auto& [name, size] : sizes) {
        SCOPED_TRACE(name);
        auto offsets = named(name);
        ASSERT_TRUE(offsets.has_value());
        EXPECT_EQ(offsets->size(), size);
        bool centre = std::ranges::find(*offsets, Offset{0, 0}) != offsets->end();
        EXPECT_EQ(centre, name == "self" || name.starts_with("range"));
        EXPECT_TRUE(std::ranges::is_sorted(*offsets, [](const Offset& a, const Offset& b) {
            // Compares the row first, then the column, so {1, -1} sorts before {-2, 0} because -1
            // is less than 0.
            return std::pair(a[1], a[0]) < std::pair(b[1], b[0]);
        }));
    }
}

TEST(RangeOffsets, RowOrderFromTheTop) {
    EXPECT_EQ(named("archer"),
              (std::vector<Offset>{{0, -2}, {-1, -1}, {1, -1}, {-2, 0}, {2, 0}, {-1, 1}, {1, 1}, {0, 2}}));
    EXPECT_EQ(named("adjacent4"), (std::vector<Offset>{{0, -1}, {-1, 0}, {1, 0}, {0, 1}}));
}

TEST(RangeOffsets, ShapesWithAxisTips) {
    auto catapult = *named("catapult");
    for (Offset tip : {Offset{0, -3}, Offset{-3, 0}, Offset{3, 0}, Offset{0, 3}})
        EXPECT_NE(std::ranges::find(catapult, tip), catapult.end());
    EXPECT_EQ(std::ranges::find(catapult, Offset{1, 0}), catapult.end());
    auto crossbow = *named("crossbow");
    // The crossbow shape leaves out the straight tip at distance 3 but keeps {1, 2}, which is also
    // three steps away.
    EXPECT_EQ(std::ranges::find(crossbow, Offset{0, 3}), crossbow.end());
    EXPECT_NE(std::ranges::find(crossbow, Offset{1, 2}), crossbow.end());
}

TEST(RangeOffsets, NamesMatchExactly) {
    for (std::string name : {"Range8", "range 8", "range8 ", "", "ranged"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(named(name).has_value());
    }
}

TEST(RangeOffsets, ListAsWritten) {
    // Out of row order, with a repeat and the centre, so sorting or removing duplicates would
    // fail.
    std::vector<Offset> list{{1, 0}, {0, 0}, {1, 0}};
    EXPECT_EQ(range_offsets(RangeSpec{RangeSpec::Offsets{list}}), list);
    EXPECT_EQ(range_offsets(RangeSpec{RangeSpec::Offsets{}}), std::vector<Offset>{});
}

}  // namespace
}  // namespace kestrel::check
