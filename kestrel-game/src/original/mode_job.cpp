/*
 * Runs a conversion on a worker thread and lets the owner poll for progress and the result. Worker
 * and owner share one state block: the worker fills in an outcome or a crash text, then sets
 * finished, and the owner reads them only after seeing that flag. A job that never had a thread
 * uses the same state, so polling works alike.
 */
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "kestrel/game/original/service.hpp"
#include "kestrel/game/shell/jobs.hpp"

namespace kestrel::game::original {

OriginalModeJob OriginalModeJob::start(std::string install, ConversionWork work) {
    auto state = std::make_shared<detail::ConversionState>();
    OriginalModeJob job(std::move(install), state);
    // The closure holds its own reference to the state, so a detached worker can still write after
    // the job is gone. The optional lets it destroy the work before it ends.
    auto body = [state, work = std::optional<ConversionWork>(std::move(work))]() mutable {
        shell::detail::name_this_thread("original-mode");
        const ConversionProgress progress = [&state](std::uint64_t steps) {
            state->progress.store(steps, std::memory_order_relaxed);
        };
        try {
            state->outcome = (*work)(progress);
        } catch (...) {
            state->crash = shell::detail::report_job_panic();
        }
        // The work's inputs go before the owner can see the end, so a finished worker holds none of them.
        work.reset();
        // Pairs with the acquire load in poll_result, making the outcome or crash text written
        // above visible to the owner.
        state->finished.store(true, std::memory_order_release);
    };
    try {
        job.thread_ = std::thread(std::move(body));
    } catch (const std::system_error& error) {
        // No worker exists here, so this thread may write the outcome, and the failure arrives
        // through poll_result like any other.
        state->outcome = std::unexpected(
            fmt::format("cannot start the conversion: {}", shell::detail::thread_start_error(error)));
        state->finished.store(true, std::memory_order_release);
    }
    return job;
}

OriginalModeJob OriginalModeJob::ended(std::string install, ConversionOutcome outcome) {
    auto state = std::make_shared<detail::ConversionState>();
    state->outcome = std::move(outcome);
    state->finished.store(true, std::memory_order_release);
    return OriginalModeJob(std::move(install), std::move(state));
}

OriginalModeJob& OriginalModeJob::operator=(OriginalModeJob&& other) noexcept {
    if (this != &other) {
        // Must come first: it reads the old state's finished flag to choose between joining and
        // detaching.
        release();
        install_ = std::move(other.install_);
        state_ = std::move(other.state_);
        thread_ = std::move(other.thread_);
    }
    return *this;
}

OriginalModeJob::~OriginalModeJob() {
    release();
}

// A finished worker is joined; one still running is left to end on its own.
void OriginalModeJob::release() {
    if (!thread_.joinable()) return;
    if (state_ && state_->finished.load(std::memory_order_acquire)) {
        thread_.join();
    } else {
        thread_.detach();
    }
}

// Relaxed order is enough, as the count guards no other data. Without a state it reads 0.
std::uint64_t OriginalModeJob::progress() const {
    return state_ ? state_->progress.load(std::memory_order_relaxed) : 0;
}

// Does not wait for a running conversion: nullopt means not finished, or already collected. The
// result is handed out once, and a crash is turned into an error outcome.
std::optional<ConversionOutcome> OriginalModeJob::poll_result() {
    if (!state_ || !state_->finished.load(std::memory_order_acquire)) return std::nullopt;
    // The worker has nothing left to do but to end.
    if (thread_.joinable()) thread_.join();
    if (state_->outcome) return std::exchange(state_->outcome, std::nullopt);
    if (state_->crash) {
        std::string crash = std::move(*state_->crash);
        state_->crash.reset();
        return std::unexpected(fmt::format("the conversion crashed: {}", crash));
    }
    return std::nullopt;
}

}  // namespace kestrel::game::original
