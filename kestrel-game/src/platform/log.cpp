#include "kestrel/platform/log.hpp"

#include <cstdio>

#include <fmt/core.h>

namespace kestrel::platform {

void StderrLog::write(LogLevel, std::string_view, std::string_view text) {
    // One call, so that records from several threads do not interleave within a line.
    fmt::print(stderr, "{}\n", text);
}

void CaptureLog::write(LogLevel level, std::string_view target, std::string_view text) {
    const std::lock_guard lock(mutex_);
    records_.push_back({level, std::string(target), std::string(text)});
}

std::vector<LogRecord> CaptureLog::records() const {
    const std::lock_guard lock(mutex_);
    return records_;
}

void CaptureLog::clear() {
    const std::lock_guard lock(mutex_);
    records_.clear();
}

}  // namespace kestrel::platform
