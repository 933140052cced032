#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <mutex>
#include <stop_token>
#include <system_error>
#include <thread>

#include <fmt/core.h>

#include "kestrel/platform/files.hpp"
#include "kestrel/text/path.hpp"

namespace kestrel::platform {
namespace {

std::string reason_of(int error) {
    return std::generic_category().message(error);
}

// Past this a file's room grows as it is read.
constexpr std::uintmax_t kMostRoomAhead = std::uintmax_t{1} << 30;

// The data paths are UTF-8 text; the file is opened by its wide name on Windows, where a narrow name would
// go through the ANSI code page and lose a Hangul folder name.
std::FILE* open_for_reading(const std::filesystem::path& path) {
#ifdef _WIN32
    return ::_wfopen(path.c_str(), L"rb");
#else
    return std::fopen(path.c_str(), "rb");
#endif
}

ReadResult read_whole_file(const std::string& text) {
    const std::filesystem::path path = kestrel::text::path_from_utf8(text);
    std::FILE* file = open_for_reading(path);
    if (file == nullptr) {
        const int error = errno;
        // Windows refuses to open a folder with "Permission denied"; Linux opens it and fails the read with
        // "Is a directory": the player reads the second on both.
        std::error_code no_status;
        const bool folder = std::filesystem::is_directory(path, no_status);
        return std::unexpected(fmt::format("{}: {}", text, reason_of(folder ? EISDIR : error)));
    }
    std::vector<std::uint8_t> bytes;
    // Room for the whole of a plain file at once: the bytes are often kept as read (a font is megabytes),
    // and a vector grown by doubling would keep up to twice that. A file that changes meanwhile still
    // reads; what is no plain file (a device, a directory) gets no room in advance.
    std::error_code no_size;
    const std::uintmax_t size =
        std::filesystem::is_regular_file(path, no_size) ? std::filesystem::file_size(path, no_size) : 0;
    if (!no_size && size > 0 && size <= kMostRoomAhead) bytes.reserve(static_cast<std::size_t>(size));
    std::uint8_t chunk[65536];
    for (;;) {
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, file);
        bytes.insert(bytes.end(), chunk, chunk + got);
        if (got < sizeof chunk) break;
    }
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    std::fclose(file);
    if (failed) return std::unexpected(fmt::format("{}: {}", text, reason_of(error)));
    return bytes;
}

// A read shared between its handle and the worker; `done` is written under the loader's mutex.
struct Job {
    std::string path;
    std::optional<ReadResult> result;
    bool done = false;
};

struct Queue {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::deque<std::shared_ptr<Job>> jobs;
};

class DiskRead final : public FileRead {
  public:
    DiskRead(std::shared_ptr<Queue> queue, std::shared_ptr<Job> job)
        : queue_(std::move(queue)), job_(std::move(job)) {}

    std::optional<ReadResult> poll() override {
        if (!job_) return std::nullopt;
        const std::lock_guard lock(queue_->mutex);
        if (!job_->done) return std::nullopt;
        std::optional<ReadResult> result = std::move(job_->result);
        job_.reset();
        return result;
    }

  private:
    std::shared_ptr<Queue> queue_;
    std::shared_ptr<Job> job_;
};

class DiskLoader final : public FileLoader {
  public:
    DiskLoader() : queue_(std::make_shared<Queue>()), worker_([this](std::stop_token stop) { run(stop); }) {}

    ~DiskLoader() override {
        worker_.request_stop();
        worker_.join();
        const std::lock_guard lock(queue_->mutex);
        for (auto& job : queue_->jobs) {
            job->result = std::unexpected(fmt::format("{}: the file loader was closed", job->path));
            job->done = true;
        }
        queue_->jobs.clear();
    }

    std::unique_ptr<FileRead> read(const std::string& path) override {
        auto job = std::make_shared<Job>();
        job->path = path;
        {
            const std::lock_guard lock(queue_->mutex);
            queue_->jobs.push_back(job);
        }
        queue_->wake.notify_one();
        return std::make_unique<DiskRead>(queue_, std::move(job));
    }

  private:
    void run(std::stop_token stop) {
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock lock(queue_->mutex);
                queue_->wake.wait(lock, stop, [&] { return !queue_->jobs.empty(); });
                if (stop.stop_requested()) return;
                job = queue_->jobs.front();
                queue_->jobs.pop_front();
            }
            ReadResult result = read_whole_file(job->path);
            const std::lock_guard lock(queue_->mutex);
            job->result = std::move(result);
            job->done = true;
        }
    }

    std::shared_ptr<Queue> queue_;
    std::jthread worker_;
};

}  // namespace

std::unique_ptr<FileLoader> make_disk_loader() {
    return std::make_unique<DiskLoader>();
}

}  // namespace kestrel::platform
