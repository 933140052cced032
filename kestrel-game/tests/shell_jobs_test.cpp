/*
 * Runs real worker threads and checks what comes back from them. A plain job is polled until it is
 * finished and its outcome is then taken once; a streaming job sends messages through a channel,
 * which the test drains. An exception in a worker becomes error text in the first kind and a last
 * message, made by the caller's function, in the second. The fixture points the user folder at a
 * temporary one, so tests can also tell whether a crash record was written.
 */
#include "kestrel/game/shell/jobs.hpp"

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "temp_env.hpp"

namespace kestrel::game::shell {
namespace {
namespace KESTREL_UNITY_ID {

namespace fs = std::filesystem;
using testing::eventually;

// Crash records of the jobs go to a temporary user folder.
class Jobs : public ::testing::Test {
  protected:
    Jobs() { env.user_data_at(temp.path()); }

    // Waits for the job, then takes its outcome. The checks are EXPECT because ASSERT needs a
    // function that returns void.
    template <class T>
    static std::expected<T, std::string> finish(JobHandle<T>& handle) {
        EXPECT_TRUE(eventually([&] { return handle.is_finished(); }));
        auto outcome = handle.take();
        EXPECT_TRUE(outcome.has_value());
        EXPECT_FALSE(handle.take().has_value()) << "the outcome is taken once";
        // An empty outcome turns into an error here, so the caller's comparison fails instead of
        // reading a value that is not there.
        return outcome.value_or(std::unexpected(std::string("no outcome")));
    }

    testing::TempDir temp;
    // Members are initialised in the order of their declaration, so this has to stay below temp,
    // whose path it reads.
    fs::path crash_log = temp.path() / "VardenholmAscendant" / "crash.log";
    testing::ScopedEnv env;
};

TEST_F(Jobs, ResultReachesTheHandleFromANamedThread) {
    auto handle = spawn_job("background-read", [] { return this_thread_name(); });
    ASSERT_TRUE(handle.has_value());
    EXPECT_EQ(finish(*handle), "background-read");
    EXPECT_FALSE(fs::exists(crash_log));
}

// Jobs that end at once, before their start has returned: on Windows a thread that had already ended could
// not be detached, and the start ended the program.
TEST_F(Jobs, JobsThatEndAtOnceAllStart) {
    // All 200 handles are kept until every job has been started, and only then are the results
    // collected.
    std::vector<JobHandle<int>> handles;
    for (int i = 0; i < 200; ++i) {
        auto handle = spawn_job("quick", [i] { return i; });
        ASSERT_TRUE(handle.has_value()) << handle.error();
        handles.push_back(std::move(*handle));
    }
    // Each job returns its own number, so a result that reached the wrong handle would show.
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(finish(handles[static_cast<std::size_t>(i)]), i);
}

// A finished worker holds nothing of its job's inputs: looked at the moment the handle reports the end.
TEST_F(Jobs, WorkerReleasesItsInputs) {
    // The count is one for this pointer plus one for the copy captured by the job. It can fall
    // back to 1 only when the worker has destroyed that copy.
    auto input = std::make_shared<std::vector<int>>(std::vector<int>{1, 2, 3});
    auto handle = spawn_job("original-mode", [input] { return input->size(); });
    ASSERT_TRUE(handle.has_value());
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Spins without sleeping, so that the count is read right after the end is reported. A pause
    // here would give a worker that lets go too late the time to catch up and pass. The 30 seconds
    // keep a stuck job from hanging the test.
    while (!handle->is_finished() && std::chrono::steady_clock::now() < give_up) {
    }
    EXPECT_EQ(input.use_count(), 1);
    EXPECT_EQ(finish(*handle), 3u);
}

TEST_F(Jobs, FatalErrorBecomesText) {
    struct Case {
        const char* name;
        // One std::function type lets different lambdas share the table. Each spells out "-> int"
        // because a lambda that only throws would otherwise return void and not convert.
        std::function<int()> job;
        std::string text;
    };
    const Case cases[] = {
        {"runtime_error", []() -> int { throw std::runtime_error("bad archive"); }, "bad archive"},
        {"owned string", []() -> int { throw std::string("owned text"); }, "owned text"},
        {"literal", []() -> int { throw "fixed text"; }, "fixed text"},
        {"int", []() -> int { throw 7; }, "unknown panic"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStderr();
        // The capture has to start before this call, as the worker may throw before spawn_job has
        // returned.
        auto handle = spawn_job("original-mode", c.job);
        ASSERT_TRUE(handle.has_value());
        EXPECT_EQ(finish(*handle), std::unexpected(c.text));
        // finish has waited for the worker by now, so its message must already be in the captured
        // text.
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("panic: thread 'original-mode' ended by an exception"), std::string::npos) << log;
        EXPECT_TRUE(fs::exists(crash_log)) << "the crash log is written though the program goes on";
    }
}

TEST_F(Jobs, StreamingJobSendsInOrderAndItsFailureLast) {
    auto job = spawn_streaming_job<std::string>(
        "original-music",
        [](StreamContext<std::string>& cx) {
            cx.send("song 1");
            cx.send("song 2");
            // An int carries no text, so the function below receives "unknown panic" and its
            // result becomes the last message.
            throw 5;
        },
        [](const std::string& text) { return "rendering crashed: " + text; });
    ASSERT_TRUE(job.has_value());
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(eventually([&] { return job->is_finished(); }));
    (void)::testing::internal::GetCapturedStderr();
    std::vector<std::string> got;
    // Messages stay readable after the worker has ended; the first empty receive means that the
    // queue is drained.
    while (auto message = job->try_receive())
        got.push_back(*message);
    EXPECT_EQ(got, (std::vector<std::string>{"song 1", "song 2", "rendering crashed: unknown panic"}));
}

// Dropping the job stops its worker at the next look at the flag; what it had left is lost quietly.
TEST_F(Jobs, DroppingAStreamingJobStopsItsWorker) {
    // Shared with the worker, which may still be running when the job's scope ends, so neither
    // side may own the flag alone.
    auto stopped = std::make_shared<std::atomic<bool>>(false);
    auto sends_refused = std::make_shared<std::atomic<int>>(0);
    ::testing::internal::CaptureStderr();
    {
        auto job = spawn_streaming_job<int>(
            "original-music",
            [stopped, sends_refused](StreamContext<int>& cx) {
                // The flag is looked at once per song, so the worker ends at most one send and one
                // sleep after it is set. The sleep also keeps the queue from growing at full
                // speed.
                for (int song = 0; !cx.cancelled(); ++song) {
                    if (!cx.send(song)) ++*sends_refused;
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
                stopped->store(true);
            },
            [](const std::string&) { return -1; });
        ASSERT_TRUE(job.has_value());
        std::optional<int> first;
        // The condition stores the message while testing for it, so first holds the message that
        // ended the wait.
        EXPECT_TRUE(eventually([&] { return (first = job->try_receive()).has_value(); }));
        EXPECT_EQ(first, 0);
        // The job is still in scope, so its worker must be running. The end of this block destroys
        // the job, and nothing else tells the worker to stop.
        EXPECT_FALSE(stopped->load());
    }
    EXPECT_TRUE(eventually([&] { return stopped->load(); }));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "no message";
    EXPECT_FALSE(fs::exists(crash_log));
}

TEST(Channel, SendingToADroppedReceiverFails) {
    auto [sender, receiver] = make_channel<int>();
    EXPECT_TRUE(sender.send(1));
    EXPECT_EQ(receiver.try_receive(), 1);
    EXPECT_EQ(receiver.try_receive(), std::nullopt);
    { auto gone = std::move(receiver); }
    // The receiver was moved into a local whose block has ended, which destroys the receiving end
    // while the sender lives on.
    EXPECT_FALSE(sender.send(2));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game::shell
