/*
 * Checks the text for saved times, calendar dates and ratios against tables of exact strings. The
 * clock is passed in as a number of seconds, so no result depends on when the tests run. Elapsed
 * times become minutes, hours or days and give way to a date after 30 days, which ties the
 * relative texts to the calendar arithmetic tested further down. Unsigned extremes are included
 * because subtracting in the wrong direction would wrap around.
 */
#include "kestrel/game/ui/format.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace kestrel::game::ui {
namespace {
namespace KESTREL_UNITY_ID {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// The date is not told twice where how long ago is itself the date.
TEST(FormatSavedAt, HowLongAgoAndTheDateOnce) {
    constexpr std::uint64_t now = 1'700'000'000;  // 2023-11-14 22:13:20 UTC
    struct Case {
        std::uint64_t saved_at;
        const char* text;
    };
    const Case cases[] = {
        {0, "시각 모름"},
        {now - 7200, "2시간 전 (2023-11-14)"},
        {now - 40 * 86400, "2023-10-05"},
        {now + 86400, "2023-11-15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved_at);
        EXPECT_EQ(format_saved_at(c.saved_at, now), c.text);
    }
}

TEST(FormatTimeAgo, FromJustNowToTheDate) {
    constexpr std::uint64_t now = 1'700'000'000;  // 2023-11-14 22:13:20 UTC
    struct Case {
        std::uint64_t saved_at;
        std::uint64_t now;
        const char* text;
    };
    // Whole units are rounded down: 3599 s is 59 minutes and 86399 s is 23 hours. At 2592000 s,
    // exactly 30 days, the date replaces the count. A stored 0 means an unknown time, so it is
    // tested before any difference is taken.
    const Case cases[] = {
        {0, now, "시각 모름"},
        {now, now, "방금 전"},
        {now - 59, now, "방금 전"},
        {now - 60, now, "1분 전"},
        {now - 3599, now, "59분 전"},
        {now - 3600, now, "1시간 전"},
        {now - 86399, now, "23시간 전"},
        {now - 86400, now, "1일 전"},
        {now - 2591999, now, "29일 전"},
        {now - 2592000, now, "2023-10-15"},
        {now + 60, now, "방금 전"},  // a little ahead counts as now
        {now + 61, now, "2023-11-14"},
        // Hand-edited records: any value is shown without overflow.
        {kMax, now, "584554051223-11-09"},
        {kMax, kMax, "방금 전"},
        {kMax, kMax - 61, "584554051223-11-09"},
        {1, kMax, "1970-01-01"},
        {5, 0, "방금 전"},  // the clock before 1970 reads 0
        {100, 0, "1970-01-01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.saved_at << " at " << c.now);
        EXPECT_EQ(format_time_ago(c.saved_at, c.now), c.text);
    }
}

TEST(CivilDate, ProlepticGregorianUtcDays) {
    struct Case {
        std::uint64_t seconds;
        const char* date;
    };
    const Case cases[] = {
        {0, "1970-01-01"},
        {86399, "1970-01-01"},
        {86400, "1970-01-02"},
        {951782400, "2000-02-29"},  // the first second of the leap day of a 400-year
        {951868800, "2000-03-01"},
        {4107542400, "2100-03-01"},  // 2100 is no leap year
        {4107456000, "2100-02-28"},
        {253402300799, "9999-12-31"},
        {253402300800, "10000-01-01"},
        {kMax, "584554051223-11-09"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(civil_date(c.seconds), c.date);
    }
}

TEST(FormatRatio, GroupedDigitsBothSides) {
    EXPECT_EQ(format_ratio(0, 0), "0/0");
    EXPECT_EQ(format_ratio(1234, 1000000), "1,234/1,000,000");
    EXPECT_EQ(format_ratio(-5, 12), "-5/12");
    // The magnitude of this minimum is one more than the largest signed 64-bit value, so plainly
    // negating it before grouping the digits would overflow.
    EXPECT_EQ(format_ratio(std::numeric_limits<std::int64_t>::min(), 999), "-9,223,372,036,854,775,808/999");
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game::ui
