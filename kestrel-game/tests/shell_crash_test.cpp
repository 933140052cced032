#include "kestrel/game/shell/crash.hpp"

#include <csignal>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include "temp_env.hpp"

namespace kestrel::game::shell {
namespace {
namespace KESTREL_UNITY_ID {

namespace fs = std::filesystem;
using testing::read_file;

// Out of line, so that the noexcept caller below is not seen to throw.
[[gnu::noinline]] void throw_error(const char* message) {
    throw std::runtime_error(message);
}

// An exception that escapes a noexcept function ends the program through the terminate handler.
void crash_with(const char* message) noexcept {
    throw_error(message);
}

class CrashLog : public ::testing::Test {
  protected:
    CrashLog() {
        // A death test's statement runs in a child: forked on Linux, but on Windows a new run of this program
        // that builds the fixture again, with a temporary folder of its own. The parent hands its folder down
        // in the environment, so that the child's record lands where the parent reads it.
        if (const auto parent = testing::ScopedEnv::value(kParentFolder)) {
            appdata = text::path_from_utf8(*parent);
        } else {
            env.set(kParentFolder, appdata);
        }
        dir = appdata / "VardenholmAscendant";
        log = dir / "crash.log";
        env.user_data_at(appdata);
    }

    // The record's headline, then the rest.
    static std::pair<std::string, std::string> split(const std::string& record) {
        const auto end = record.find('\n');
        return {record.substr(0, end), end == std::string::npos ? "" : record.substr(end + 1)};
    }
    static void expect_headline(const std::string& line) {
        const std::string_view prefix = "Vardenholm Ascendant 0.8.1 crashed at unix time ";
        ASSERT_TRUE(line.starts_with(prefix)) << line;
        const std::string seconds = line.substr(prefix.size());
        EXPECT_TRUE(!seconds.empty() && seconds[0] != '0' &&
                    seconds.find_first_not_of("0123456789") == std::string::npos)
            << line;
    }

    static constexpr const char* kParentFolder = "KESTREL_CRASH_TEST_APPDATA";
    testing::TempDir temp;
    fs::path appdata = temp.path() / "missing" / "appdata";  // neither folder exists yet
    fs::path dir;
    fs::path log;
    testing::ScopedEnv env;
};

TEST_F(CrashLog, WritesOneRecordAndReplacesIt) {
    ::testing::internal::CaptureStderr();
    write_crash_log("first\nsecond line");
    write_crash_log("again");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "panic: first\nsecond line\ncrash report written to " + log.string() + "\npanic: again\n" +
                  "crash report written to " + log.string() + "\n");
    const auto [headline, rest] = split(read_file(log).value());
    expect_headline(headline);
    EXPECT_EQ(rest, "again\n");
}

TEST_F(CrashLog, WithoutUserDirectoryOnlyLogs) {
    env.user_data_at(std::nullopt);
    ::testing::internal::CaptureStderr();
    write_crash_log("boom");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "panic: boom\n");
    EXPECT_FALSE(fs::exists(temp.path() / "missing"));
}

TEST_F(CrashLog, UnwritableFolderIsReported) {
    testing::write_file(temp.path() / "missing", "a file where the folder should go");
    ::testing::internal::CaptureStderr();
    write_crash_log("boom");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "panic: boom\ncannot write crash report " + log.string() + ": Not a directory\n");
}

TEST_F(CrashLog, UncaughtExceptionDeathLeavesItsReport) {
    EXPECT_DEATH(
        {
            install_panic_hook();
            crash_with("first crash");
        },
        "crash report written to .*crash\\.log");
    EXPECT_DEATH(
        {
            install_panic_hook();
            std::thread([] { throw std::logic_error("second crash"); }).join();
        },
        "panic: thread '.*' ended by an exception of type std::logic_error");

    const std::string record = read_file(log).value();
    const auto [headline, rest] = split(record);
    expect_headline(headline);
    EXPECT_NE(rest.find("ended by an exception of type std::logic_error\nwhat(): second crash\n"),
              std::string::npos)
        << rest;
    EXPECT_EQ(rest.find("first crash"), std::string::npos) << "the second crash replaces the first";
    EXPECT_TRUE(record.ends_with("second crash\n")) << "one line break after the report, and no abort record";
}

// A fault the program cannot go on from: on Linux a fatal signal, on Windows a hardware exception that
// nothing handles (raised on a thread of its own, away from the test runner's own exception handling).
TEST_F(CrashLog, FatalFaultDeathLeavesAShortRecord) {
#ifdef _WIN32
    const std::string what = "fatal exception 0xC000001D (EXCEPTION_ILLEGAL_INSTRUCTION)";
    EXPECT_DEATH(
        {
            install_panic_hook();
            std::thread([] {
                ::RaiseException(EXCEPTION_ILLEGAL_INSTRUCTION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
            }).join();
        },
        "panic: fatal exception 0xC000001D \\(EXCEPTION_ILLEGAL_INSTRUCTION\\)\ncrash report written to "
        ".*crash\\.log");
#else
    const std::string what = "fatal signal 4 (SIGILL)";
    EXPECT_DEATH(
        {
            install_panic_hook();
            std::raise(SIGILL);
        },
        "panic: fatal signal 4 \\(SIGILL\\)\ncrash report written to .*crash\\.log");
#endif
    const auto [headline, rest] = split(read_file(log).value());
    expect_headline(headline);
    EXPECT_EQ(rest, what + "\n");
}

TEST(PanicReport, NamesTypeAndMessage) {
    const auto report = [](auto value) { return panic_report(std::make_exception_ptr(value)); };
    EXPECT_TRUE(report(std::runtime_error("bad"))
                    .ends_with(" ended by an exception of type std::runtime_error\nwhat(): bad"));
    EXPECT_TRUE(report(42).ends_with(" ended by an exception of type int")) << report(42);
    EXPECT_TRUE(report("text").ends_with("\nwhat(): text"));
    EXPECT_EQ(exception_message(std::make_exception_ptr(std::string("owned"))), "owned");
    EXPECT_EQ(exception_message(std::make_exception_ptr(3.5)), std::nullopt);
    EXPECT_EQ(exception_message(nullptr), std::nullopt);
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game::shell
