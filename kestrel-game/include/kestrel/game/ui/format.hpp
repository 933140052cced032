#pragma once

#include <cstdint>
#include <string>

// Texts of dates, ages and amounts that several screens show.
namespace kestrel::game::ui {

// How long ago a record was written, in Korean: "방금 전", "{}분 전", "{}시간 전", "{}일 전" up to 30 days,
// the date beyond that or for a time more than a minute ahead, "시각 모름" for 0. Any two values work.
[[nodiscard]] std::string format_time_ago(std::uint64_t saved_at, std::uint64_t now);

// The UTC day of Unix seconds as "YYYY-MM-DD" (the year zero-padded to at least four digits).
[[nodiscard]] std::string civil_date(std::uint64_t unix_seconds);

// When a record was written, as a slot's detail shows it: how long ago with the date in brackets, the date
// alone where how long ago is told by the date itself, "시각 모름" for 0.
[[nodiscard]] std::string format_saved_at(std::uint64_t saved_at, std::uint64_t now);

// "a/b" with both numbers in comma-grouped digits.
[[nodiscard]] std::string format_ratio(std::int64_t a, std::int64_t b);

}  // namespace kestrel::game::ui
