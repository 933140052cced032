#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

#include "kestrel/game/original/service.hpp"
#include "kestrel/game/shell/jobs.hpp"
#include "temp_env.hpp"

namespace kestrel::game::original {
namespace {
namespace KESTREL_UNITY_ID {

namespace fs = std::filesystem;
using testing::eventually;

// Polls until the job answers, as the loading screen does once per frame.
ConversionOutcome finish(OriginalModeJob& job) {
    // The lambda stores each poll's answer here, because the successful poll hands the outcome
    // over and a second one would come back empty.
    std::optional<ConversionOutcome> outcome;
    EXPECT_TRUE(eventually([&] { return (outcome = job.poll_result()).has_value(); }));
    // If the wait gives up, the caller gets an ordinary error to compare instead of an empty
    // optional.
    return outcome.value_or(std::unexpected(std::string("no outcome")));
}

class OriginalModeJobTest : public ::testing::Test {
  protected:
    // Crash logs go below the user data folder, so each test gets a fresh one and can check
    // whether the log exists.
    OriginalModeJobTest() { env.user_data_at(temp.path()); }

    testing::TempDir temp;
    testing::ScopedEnv env;
};

TEST_F(OriginalModeJobTest, ProgressIsSeenWhileTheWorkerRunsAndTheResultOnce) {
    // Shared ownership keeps the gate and the name alive for the worker even if an assertion ends
    // the test early.
    auto gate = std::make_shared<std::atomic<bool>>(false);
    auto thread_name = std::make_shared<std::string>();
    OriginalModeJob job =
        OriginalModeJob::start("/games/x", [gate, thread_name](const ConversionProgress& progress) {
            *thread_name = shell::this_thread_name();
            // Reported before the gate is waited on, so the test can see progress 2 while no
            // result exists yet.
            progress(2);
            (void)eventually([&] { return gate->load(); });
            ConvertedPack pack;
            pack.files["pack.toml"] = {'i', 'd'};
            return ConversionOutcome(std::move(pack));
        });
    EXPECT_TRUE(eventually([&] { return job.progress() == 2; }));
    EXPECT_FALSE(job.poll_result()) << "running";
    gate->store(true);
    const ConversionOutcome outcome = finish(job);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->files.size(), 1u);
    // A plain string written by the worker, so it is read only after the outcome, which the worker
    // returns after writing it.
    EXPECT_EQ(*thread_name, "original-mode");
    EXPECT_FALSE(job.poll_result()) << "handed over once";
    EXPECT_FALSE(fs::exists(temp.path() / "VardenholmAscendant" / "crash.log"));
}

TEST_F(OriginalModeJobTest, AFatalErrorBecomesTheCrashText) {
    struct Case {
        const char* name;
        ConversionWork work;
        std::string text;
    };
    // The thrown int has no message to quote, hence the fixed text. The last case returns its
    // error, which must arrive without the crash prefix.
    const Case cases[] = {
        {"runtime_error",
         [](const ConversionProgress&) -> ConversionOutcome { throw std::runtime_error("bad archive"); },
         "the conversion crashed: bad archive"},
        {"not a text", [](const ConversionProgress&) -> ConversionOutcome { throw 7; },
         "the conversion crashed: unknown panic"},
        {"an error is no crash",
         [](const ConversionProgress&) -> ConversionOutcome { return std::unexpected("no PRIME.EXE"); },
         "no PRIME.EXE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStderr();
        OriginalModeJob job = OriginalModeJob::start("/games/x", c.work);
        EXPECT_EQ(finish(job), std::unexpected(c.text));
        (void)::testing::internal::GetCapturedStderr();
    }
    // The cases share one folder, so this shows that at least one of them wrote the log, not
    // which.
    EXPECT_TRUE(fs::exists(temp.path() / "VardenholmAscendant" / "crash.log"));
}

// The threads of this process.
std::size_t thread_count() {
    // Linux lists one entry per thread here, and the default-constructed iterator marks the end.
    return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/task"), {}));
}

// Nothing waits for a worker whose job was dropped: it runs to its end, and what it was given goes with it.
TEST_F(OriginalModeJobTest, ADroppedJobLeavesItsWorkerToEnd) {
    auto gate = std::make_shared<std::atomic<bool>>(false);
    auto input = std::make_shared<int>(1);
    // Counted before the start, so the worker is not part of the number to return to.
    const std::size_t threads = thread_count();
    {
        OriginalModeJob job = OriginalModeJob::start("/games/x", [gate, input](const ConversionProgress&) {
            (void)eventually([&] { return gate->load(); });
            return ConversionOutcome(ConvertedPack{});
        });
        // The worker must follow the move. Both job objects are then destroyed while the gate is
        // still closed, so a destructor that joined the thread would stall here.
        OriginalModeJob moved = std::move(job);
        EXPECT_FALSE(moved.poll_result());
    }
    gate->store(true);
    // The work function holds the second reference, so a count of 1 means that it has been
    // destroyed.
    EXPECT_TRUE(eventually([&] { return input.use_count() == 1; }));
    EXPECT_TRUE(eventually([&] { return thread_count() == threads; })) << "the worker has ended";
}

TEST_F(OriginalModeJobTest, AnEndedJobAnswersAtOnce) {
    OriginalModeJob job =
        OriginalModeJob::ended("/games/x", std::unexpected("cannot start the conversion: x"));
    // No worker has run, so progress is 0 and the first poll answers without waiting.
    EXPECT_EQ(job.progress(), 0u);
    const std::optional<ConversionOutcome> outcome = job.poll_result();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, std::unexpected(std::string("cannot start the conversion: x")));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game::original
