#include "kestrel/game/ui/format.hpp"

#include <fmt/core.h>

#include "kestrel/game/gfx/text.hpp"

namespace kestrel::game::ui {

std::string format_time_ago(std::uint64_t saved_at, std::uint64_t now) {
    if (saved_at == 0) return "시각 모름";
    // Differences only: `now + 60` could wrap for a hand-edited time.
    if (saved_at > now && saved_at - now > 60) return civil_date(saved_at);
    const std::uint64_t age = saved_at > now ? 0 : now - saved_at;
    if (age < 60) return "방금 전";
    if (age <= 3599) return fmt::format("{}분 전", age / 60);
    if (age <= 86399) return fmt::format("{}시간 전", age / 3600);
    if (age <= 2591999) return fmt::format("{}일 전", age / 86400);
    return civil_date(saved_at);
}

std::string format_saved_at(std::uint64_t saved_at, std::uint64_t now) {
    if (saved_at == 0) return "시각 모름";
    std::string ago = format_time_ago(saved_at, now);
    std::string date = civil_date(saved_at);
    return ago == date ? date : fmt::format("{} ({})", ago, date);
}

std::string civil_date(std::uint64_t unix_seconds) {
    // Days since 1970-01-01 shifted to 0000-03-01, so that the leap day ends each 400-year era. Every value
    // stays unsigned and far below the 64-bit limit: the largest input is about 2.1e14 days.
    const std::uint64_t z = unix_seconds / 86400 + 719468;
    const std::uint64_t era = z / 146097;
    const std::uint64_t doe = z - era * 146097;                                       // [0, 146096]
    const std::uint64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // [0, 399]
    const std::uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);                // [0, 365]
    const std::uint64_t mp = (5 * doy + 2) / 153;                                     // [0, 11], March first
    const std::uint64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::uint64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::uint64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    return fmt::format("{:04}-{:02}-{:02}", year, month, day);
}

std::string format_ratio(std::int64_t a, std::int64_t b) {
    return fmt::format("{}/{}", gfx::format_grouped(a), gfx::format_grouped(b));
}

}  // namespace kestrel::game::ui
