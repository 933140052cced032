/*
 * Checks two log sinks: one writes only the message and a newline to standard error, the other
 * keeps whole records in order until cleared.
 */
#include "kestrel/platform/log.hpp"

#include <gtest/gtest.h>

namespace kestrel::platform {
namespace {
namespace KESTREL_UNITY_ID {

TEST(Log, StandardErrorGetsTheTextAlone) {
    StderrLog log;
    ::testing::internal::CaptureStderr();
    log.warning(log_target::kApp, "unknown argument `--x`");
    // Braces in a message must come through literally, not be taken as a format placeholder.
    log.error(log_target::kGfx, "{} braces stay as they are");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "unknown argument `--x`\n{} braces stay as they are\n");
}

TEST(Log, CaptureKeepsLevelTargetAndText) {
    CaptureLog log;
    log.info(log_target::kPlatform, "one");
    log.error(log_target::kAssets, "two");
    EXPECT_EQ(log.records(), (std::vector<LogRecord>{{LogLevel::Info, "kestrel_game::platform", "one"},
                                                     {LogLevel::Error, "kestrel_game::assets", "two"}}));
    log.clear();
    EXPECT_TRUE(log.records().empty());
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::platform
