#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::platform {

enum class LogLevel : std::uint8_t { Error, Warning, Info };

// The module a record comes from. Targets are not printed; they let tests and filters tell records apart.
namespace log_target {
inline constexpr std::string_view kApp = "kestrel_game::app";
inline constexpr std::string_view kAssets = "kestrel_game::assets";
inline constexpr std::string_view kFlow = "kestrel_game::flow";
inline constexpr std::string_view kGfx = "kestrel_game::gfx";
inline constexpr std::string_view kOriginal = "kestrel_game::original";
inline constexpr std::string_view kPlatform = "kestrel_game::platform";
inline constexpr std::string_view kLoading = "kestrel_game::screens::loading";
inline constexpr std::string_view kCredits = "kestrel_game::screens::credits";
inline constexpr std::string_view kToast = "kestrel_game::ui::toast";
}  // namespace log_target

// The one logger of the program, handed to whoever logs. Implementations may be called from any thread.
class Log {
  public:
    virtual ~Log() = default;
    virtual void write(LogLevel level, std::string_view target, std::string_view text) = 0;

    void error(std::string_view target, std::string_view text) { write(LogLevel::Error, target, text); }
    void warning(std::string_view target, std::string_view text) { write(LogLevel::Warning, target, text); }
    void info(std::string_view target, std::string_view text) { write(LogLevel::Info, target, text); }
};

// Writes each record to standard error as its text alone, followed by a line break.
class StderrLog final : public Log {
  public:
    void write(LogLevel level, std::string_view target, std::string_view text) override;
};

struct LogRecord {
    LogLevel level = LogLevel::Info;
    std::string target;
    std::string text;

    bool operator==(const LogRecord&) const = default;
};

// Keeps every record in memory, for tests.
class CaptureLog final : public Log {
  public:
    void write(LogLevel level, std::string_view target, std::string_view text) override;
    [[nodiscard]] std::vector<LogRecord> records() const;
    void clear();

  private:
    mutable std::mutex mutex_;
    std::vector<LogRecord> records_;
};

}  // namespace kestrel::platform
