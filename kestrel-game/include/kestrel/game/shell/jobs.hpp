#pragma once

// Background jobs: long work on named worker threads that report to the main thread, which polls them
// once per frame. A job owns all its inputs; the worker shares nothing with the main thread but its result
// slot, its channel and its cancel flag. Nothing waits for a worker: a job whose owner went away runs to
// its end (or, when it streams, to its next look at the cancel flag) and its result is dropped.

#include <atomic>
#include <deque>
#include <exception>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

namespace kestrel::game::shell {

// The calling thread's name as the system keeps it (empty when it has none): what crash records and
// debuggers show.
[[nodiscard]] std::string this_thread_name();

// The text a job's fatal error becomes: its message (see `exception_message`), else "unknown panic".
[[nodiscard]] std::string panic_text(std::exception_ptr error);

namespace detail {

// Names the calling thread (cut to the 15 bytes Linux keeps, on every system alike).
void name_this_thread(std::string_view name);
// Writes the crash log for the exception being handled and returns its text.
std::string report_job_panic();
// The system's reason when a thread cannot be started.
std::string thread_start_error(const std::system_error& error);

template <class T>
struct JobSlot {
    std::atomic<bool> finished{false};
    std::optional<std::expected<T, std::string>> outcome;  // written once, before `finished`
};

}  // namespace detail

// The starter's side of a job: asks whether the worker has finished and then takes its outcome.
template <class T>
class JobHandle {
  public:
    explicit JobHandle(std::shared_ptr<detail::JobSlot<T>> slot) : slot_(std::move(slot)) {}

    [[nodiscard]] bool is_finished() const { return slot_->finished.load(std::memory_order_acquire); }

    // The job's result, or the text of the fatal error that ended it; none while the worker runs or once
    // the outcome has been taken.
    [[nodiscard]] std::optional<std::expected<T, std::string>> take() {
        if (!is_finished()) return std::nullopt;
        return std::exchange(slot_->outcome, std::nullopt);
    }

  private:
    std::shared_ptr<detail::JobSlot<T>> slot_;
};

// Starts `job` on a worker thread called `name`. A fatal error inside the job never ends the program: the
// crash log is written and the error's text becomes the outcome. Fails with the system's reason when no
// thread can be started.
template <class F>
[[nodiscard]] auto spawn_job(std::string name, F job)
    -> std::expected<JobHandle<std::invoke_result_t<F&>>, std::string> {
    using T = std::invoke_result_t<F&>;
    auto slot = std::make_shared<detail::JobSlot<T>>();
    // The Windows threads library cannot detach a thread that has already ended (ESRCH), so a quick job
    // could fail its own start: the worker waits at this gate until it is detached.
    auto gate = std::make_shared<std::mutex>();
    std::unique_lock hold(*gate);
    auto body = [name = std::move(name), slot, gate, work = std::optional<F>(std::move(job))]() mutable {
        { const std::lock_guard detached(*gate); }
        gate.reset();
        detail::name_this_thread(name);
        std::expected<T, std::string> outcome = std::unexpected(std::string());
        try {
            if constexpr (std::is_void_v<T>) {
                (*work)();
                outcome = {};
            } else {
                outcome = (*work)();
            }
        } catch (...) {
            outcome = std::unexpected(detail::report_job_panic());
        }
        // The job's inputs go before the owner can see the end, so a finished worker holds nothing of them.
        work.reset();
        slot->outcome = std::move(outcome);
        slot->finished.store(true, std::memory_order_release);
        slot.reset();
    };
    std::thread worker;
    try {
        worker = std::thread(std::move(body));
        worker.detach();
    } catch (const std::system_error& error) {
        hold.unlock();
        if (worker.joinable()) worker.join();
        return std::unexpected(detail::thread_start_error(error));
    }
    return JobHandle<T>(std::move(slot));
}

// ---- channels ----

namespace detail {
template <class T>
struct ChannelState {
    std::mutex mutex;
    std::deque<T> queue;
    bool receiver_gone = false;
};
}  // namespace detail

template <class T>
class Receiver;

// The sending end; copies send into the same channel.
template <class T>
class Sender {
  public:
    explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

    // False, and the message dropped, once the receiving end is gone.
    bool send(T message) const {
        std::lock_guard lock(state_->mutex);
        if (state_->receiver_gone) return false;
        state_->queue.push_back(std::move(message));
        return true;
    }

  private:
    std::shared_ptr<detail::ChannelState<T>> state_;
};

// The receiving end, polled without blocking. Dropping it discards what is still queued.
template <class T>
class Receiver {
  public:
    explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            close();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { close(); }

    [[nodiscard]] std::optional<T> try_receive() {
        std::lock_guard lock(state_->mutex);
        if (state_->queue.empty()) return std::nullopt;
        T message = std::move(state_->queue.front());
        state_->queue.pop_front();
        return message;
    }

  private:
    void close() {
        if (!state_) return;
        std::deque<T> dropped;
        {
            std::lock_guard lock(state_->mutex);
            state_->receiver_gone = true;
            dropped.swap(state_->queue);
        }
        state_.reset();
    }

    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
[[nodiscard]] std::pair<Sender<T>, Receiver<T>> make_channel() {
    auto state = std::make_shared<detail::ChannelState<T>>();
    return {Sender<T>(state), Receiver<T>(state)};
}

// ---- streaming jobs ----

// What a streaming job is given: its channel and the flag its owner sets to stop it.
template <class Msg>
class StreamContext {
  public:
    StreamContext(Sender<Msg> sender, std::shared_ptr<const std::atomic<bool>> cancel)
        : sender_(std::move(sender)), cancel_(std::move(cancel)) {}

    // A job looks at this between pieces of its work and returns when it is set.
    [[nodiscard]] bool cancelled() const { return cancel_->load(std::memory_order_acquire); }
    // The flag itself, for work that looks at it deep inside its loops.
    [[nodiscard]] const std::atomic<bool>& cancel_flag() const { return *cancel_; }
    // False once the owner has dropped the job.
    bool send(Msg message) const { return sender_.send(std::move(message)); }

  private:
    Sender<Msg> sender_;
    std::shared_ptr<const std::atomic<bool>> cancel_;
};

// A job that sends its results as they come. Dropping it sets the cancel flag and drops the receiving
// end: the worker stops at its next look at the flag, and what it still had to send is lost.
template <class Msg>
class StreamingJob {
  public:
    StreamingJob(Receiver<Msg> receiver, std::shared_ptr<std::atomic<bool>> cancel, JobHandle<void> handle)
        : receiver_(std::move(receiver)), cancel_(std::move(cancel)), handle_(std::move(handle)) {}
    StreamingJob(StreamingJob&&) noexcept = default;
    StreamingJob& operator=(StreamingJob&& other) noexcept {
        if (this != &other) {
            stop();
            receiver_ = std::move(other.receiver_);
            cancel_ = std::move(other.cancel_);
            handle_ = std::move(other.handle_);
        }
        return *this;
    }
    StreamingJob(const StreamingJob&) = delete;
    StreamingJob& operator=(const StreamingJob&) = delete;
    ~StreamingJob() { stop(); }

    [[nodiscard]] std::optional<Msg> try_receive() { return receiver_.try_receive(); }
    [[nodiscard]] bool is_finished() const { return handle_.is_finished(); }

  private:
    void stop() {
        if (cancel_) cancel_->store(true, std::memory_order_release);
    }

    Receiver<Msg> receiver_;
    std::shared_ptr<std::atomic<bool>> cancel_;
    JobHandle<void> handle_;
};

// Starts `job(StreamContext<Msg>&)` on a worker called `name`. When the job fails fatally, the crash log
// is written and `on_panic(text)` is sent as the job's last message.
template <class Msg, class F, class OnPanic>
[[nodiscard]] std::expected<StreamingJob<Msg>, std::string> spawn_streaming_job(std::string name, F job,
                                                                                OnPanic on_panic) {
    auto [sender, receiver] = make_channel<Msg>();
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto handle =
        spawn_job(std::move(name), [context = StreamContext<Msg>(sender, cancel), job = std::move(job),
                                    on_panic = std::move(on_panic)]() mutable {
            try {
                job(context);
            } catch (...) {
                context.send(on_panic(detail::report_job_panic()));
            }
        });
    if (!handle) return std::unexpected(std::move(handle.error()));
    return StreamingJob<Msg>(std::move(receiver), std::move(cancel), std::move(*handle));
}

}  // namespace kestrel::game::shell
