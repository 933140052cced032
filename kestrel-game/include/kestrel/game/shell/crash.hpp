#pragma once

// The crash handler: a fatal error leaves its report in "crash.log" in the user data directory.

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace kestrel::game::shell {

inline constexpr std::string_view kCrashLogName = "crash.log";
// The first line of the record, followed by the whole seconds since 1970 (0 when the clock is earlier).
inline constexpr std::string_view kCrashHeadline = "Vardenholm Ascendant 0.8.1 crashed at unix time ";

// Installs `crash_panic_hook` as the terminate handler, keeping the one installed before it, and a handler
// of the fatal signals (segmentation fault, bus error, arithmetic fault, illegal instruction, abort) that
// writes a short record and then hands the signal to the handler it replaced. Installing twice is the
// same as once. The signal record goes to the user data directory as it was at installation.
void install_panic_hook();

// The terminate handler: writes the current exception's report with `write_crash_log`, then runs the
// previous handler.
[[noreturn]] void crash_panic_hook();

// Logs "panic: <text>" and replaces "crash.log" with one record: the headline, the text and a line break.
// Says on standard error where the record went, or why it could not be written. Without a user data
// directory only the log line is written. Records of different threads never mix in the file.
void write_crash_log(std::string_view text) noexcept;

// The report of an error that ended a thread: the thread's name, the exception's type and its message.
[[nodiscard]] std::string panic_report(std::exception_ptr error);

// The message an exception carries: `what()` of a std::exception, or the text of a thrown string or
// string literal; none for anything else.
[[nodiscard]] std::optional<std::string> exception_message(std::exception_ptr error);

}  // namespace kestrel::game::shell
