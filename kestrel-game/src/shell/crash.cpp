#include "kestrel/game/shell/crash.hpp"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <thread>
#include <typeinfo>

#include <cxxabi.h>
#include <fcntl.h>
#include <fmt/core.h>
#include <sys/stat.h>
#include <time.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "kestrel/game/shell/jobs.hpp"
#include "kestrel/game/store/storage.hpp"
#include "kestrel/platform/log.hpp"
#include "kestrel/text/path.hpp"

namespace kestrel::game::shell {
namespace {

// Everything here is trivially destructible: a worker may crash while the program's statics are being
// destroyed at exit.

// Held while a record is written, so the records of two crashing threads cannot interleave.
std::atomic_flag writing = ATOMIC_FLAG_INIT;
// Set once the record of a crash that ends the process is written, so the abort that follows it (or a
// fatal signal of another thread) does not replace it with a shorter one.
std::atomic<bool> final_record_written{false};
std::atomic<bool> installed{false};

std::terminate_handler previous_terminate = nullptr;

void acquire_writer() {
    while (writing.test_and_set(std::memory_order_acquire))
        std::this_thread::yield();
}

void release_writer() {
    writing.clear(std::memory_order_release);
}

std::uint64_t unix_seconds() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

std::string demangled(const std::type_info* type) {
    if (type == nullptr) return "an unknown type";
    int status = 0;
    char* name = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    if (status != 0 || name == nullptr) return type->name();
    std::string out(name);
    std::free(name);
    return out;
}

std::string thread_name() {
    std::string name = this_thread_name();
    return name.empty() ? "unnamed" : name;
}

// Flushed at once: the Windows C runtime buffers stderr fully when it is a file or a pipe, and a process
// that an unhandled exception ends does not flush it, so the crash's lines would be lost.
void print_stderr(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

#ifdef _WIN32
std::error_code write_file(const std::filesystem::path& path, std::string_view bytes) {
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {static_cast<int>(::GetLastError()), std::system_category()};
    std::error_code error;
    while (!bytes.empty()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr)) {
            error = {static_cast<int>(::GetLastError()), std::system_category()};
            break;
        }
        bytes.remove_prefix(written);
    }
    if (!::CloseHandle(file) && !error) error = {static_cast<int>(::GetLastError()), std::system_category()};
    return error;
}
#else
std::error_code write_file(const std::filesystem::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return {errno, std::system_category()};
    std::error_code error;
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            error = {errno, std::system_category()};
            break;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    if (::close(fd) != 0 && !error) error = {errno, std::system_category()};
    return error;
}
#endif

void write_record(std::string_view text, bool ends_process) {
    // The crash path has no application to hand it a logger; the standard error logger holds no state.
    platform::StderrLog log;
    log.error(platform::log_target::kPlatform, fmt::format("panic: {}", text));
    std::fflush(stderr);  // as print_stderr does
    const auto dir = store::user_data_dir();
    if (!dir) return;
    const std::string content = fmt::format("{}{}\n{}\n", kCrashHeadline, unix_seconds(), text);
    const std::filesystem::path path = *dir / kCrashLogName;

    acquire_writer();
    std::error_code error;
    std::filesystem::create_directories(*dir, error);
    if (!error) error = write_file(path, content);
    if (ends_process) final_record_written.store(true);
    release_writer();

    if (error) {
        print_stderr(
            fmt::format("cannot write crash report {}: {}\n", text::path_text(path), error.message()));
    } else {
        print_stderr(fmt::format("crash report written to {}\n", text::path_text(path)));
    }
}

#ifdef _WIN32

// ---- the fatal-fault record on Windows: a hardware exception that nothing handled, or an abort ----

// The record's folder and path, kept from installation as for the signal handler on Linux.
std::filesystem::path* fault_dir = nullptr;
std::filesystem::path* fault_path = nullptr;
LPTOP_LEVEL_EXCEPTION_FILTER previous_filter = nullptr;
void (*previous_abort)(int) = SIG_DFL;

const char* exception_name(DWORD code) {
    switch (code) {
        case EXCEPTION_ACCESS_VIOLATION:
            return "EXCEPTION_ACCESS_VIOLATION";
        case EXCEPTION_STACK_OVERFLOW:
            return "EXCEPTION_STACK_OVERFLOW";
        case EXCEPTION_ILLEGAL_INSTRUCTION:
            return "EXCEPTION_ILLEGAL_INSTRUCTION";
        case EXCEPTION_INT_DIVIDE_BY_ZERO:
            return "EXCEPTION_INT_DIVIDE_BY_ZERO";
        case EXCEPTION_IN_PAGE_ERROR:
            return "EXCEPTION_IN_PAGE_ERROR";
        case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
            return "EXCEPTION_ARRAY_BOUNDS_EXCEEDED";
        case EXCEPTION_DATATYPE_MISALIGNMENT:
            return "EXCEPTION_DATATYPE_MISALIGNMENT";
        case EXCEPTION_PRIV_INSTRUCTION:
            return "EXCEPTION_PRIV_INSTRUCTION";
        default:
            return "exception";
    }
}

// Writes the short record once, whichever fault comes first.
void write_fault_record(const std::string& what) {
    acquire_writer();
    const bool first = !final_record_written.exchange(true);
    if (first) print_stderr(fmt::format("panic: {}\n", what));
    std::error_code error;
    if (first && fault_path != nullptr) {
        std::filesystem::create_directories(*fault_dir, error);
        if (!error)
            error = write_file(*fault_path, fmt::format("{}{}\n{}\n", kCrashHeadline, unix_seconds(), what));
    }
    release_writer();
    if (!first || fault_path == nullptr) return;
    if (error) {
        print_stderr(
            fmt::format("cannot write crash report {}: {}\n", text::path_text(*fault_path), error.message()));
    } else {
        print_stderr(fmt::format("crash report written to {}\n", text::path_text(*fault_path)));
    }
}

LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* info) {
    const DWORD code = info->ExceptionRecord->ExceptionCode;
    try {
        write_fault_record(
            fmt::format("fatal exception 0x{:08X} ({})", static_cast<unsigned>(code), exception_name(code)));
    } catch (...) {
    }
    // Hand the exception to the filter that was there before (without one the system ends the process).
    return previous_filter != nullptr ? previous_filter(info) : EXCEPTION_CONTINUE_SEARCH;
}

extern "C" void on_abort_signal(int sig) {
    try {
        write_fault_record(fmt::format("fatal signal {} (SIGABRT)", SIGABRT));
    } catch (...) {
    }
    std::signal(sig, previous_abort == SIG_ERR ? SIG_DFL : previous_abort);
    std::raise(sig);
}

void remember_signal_path() {
    const auto dir = store::user_data_dir();
    if (!dir) return;
    fault_dir = new std::filesystem::path(*dir);
    fault_path = new std::filesystem::path(*dir / kCrashLogName);
}

void install_fault_handlers() {
    // Room on the stack for the filter after a stack overflow.
    ULONG reserve = 64 * 1024;
    (void)::SetThreadStackGuarantee(&reserve);
    previous_filter = ::SetUnhandledExceptionFilter(on_unhandled_exception);
    previous_abort = std::signal(SIGABRT, on_abort_signal);
}

#else

// ---- the fatal-signal record: async-signal-safe calls only ----

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction previous_actions[std::size(kFatalSignals)];

// The record's folder and path for the signal handler, which may not allocate; empty without a folder.
constexpr std::size_t kPathCapacity = 4096;
char signal_dir[kPathCapacity];
char signal_path[kPathCapacity];

// A stack for the signal handler, so that a stack overflow is still recorded.
constexpr std::size_t kAltStackSize = 64 * 1024;
alignas(16) char alt_stack[kAltStackSize];

struct SignalText {
    char data[512];
    std::size_t size = 0;

    void add(const char* s) {
        while (*s != '\0' && size < sizeof data)
            data[size++] = *s++;
    }
    void add(std::string_view s) {
        for (char c : s)
            if (size < sizeof data) data[size++] = c;
    }
    void add(std::uint64_t n) {
        char digits[20];
        std::size_t count = 0;
        do {
            digits[count++] = static_cast<char>('0' + n % 10);
            n /= 10;
        } while (n != 0);
        while (count > 0 && size < sizeof data)
            data[size++] = digits[--count];
    }
};

void write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void write_stderr(const SignalText& t) {
    write_all(STDERR_FILENO, t.data, t.size);
}

const char* signal_name(int sig) {
    switch (sig) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGFPE:
            return "SIGFPE";
        case SIGILL:
            return "SIGILL";
        case SIGABRT:
            return "SIGABRT";
        default:
            return "signal";
    }
}

// Creates the folder and every missing parent.
void make_dirs(char* dir) {
    for (char* p = dir + 1; *p != '\0'; ++p) {
        if (*p != '/') continue;
        *p = '\0';
        (void)::mkdir(dir, 0755);
        *p = '/';
    }
    (void)::mkdir(dir, 0755);
}

// Waits a little for a record being written by another thread; gives up rather than hang when this very
// thread was interrupted while writing.
bool try_acquire_writer_from_signal() {
    const timespec pause{0, 1'000'000};
    for (int i = 0; i < 2000; ++i) {
        if (!writing.test_and_set(std::memory_order_acquire)) return true;
        ::nanosleep(&pause, nullptr);
    }
    return false;
}

void write_signal_record(int sig) {
    SignalText what;
    what.add("fatal signal ");
    what.add(static_cast<std::uint64_t>(sig));
    what.add(" (");
    what.add(signal_name(sig));
    what.add(")");

    SignalText line;
    line.add("panic: ");
    line.add(std::string_view(what.data, what.size));
    line.add("\n");
    write_stderr(line);
    if (signal_path[0] == '\0') return;

    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    SignalText record;
    record.add(kCrashHeadline);
    record.add(static_cast<std::uint64_t>(now.tv_sec < 0 ? 0 : now.tv_sec));
    record.add("\n");
    record.add(std::string_view(what.data, what.size));
    record.add("\n");

    make_dirs(signal_dir);
    SignalText result;
    const int fd = ::open(signal_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        result.add("cannot write crash report ");
        result.add(signal_path);
        result.add(": errno ");
        result.add(static_cast<std::uint64_t>(errno));
        result.add("\n");
    } else {
        write_all(fd, record.data, record.size);
        ::close(fd);
        result.add("crash report written to ");
        result.add(signal_path);
        result.add("\n");
    }
    write_stderr(result);
}

extern "C" void on_fatal_signal(int sig) {
    const int saved_errno = errno;
    if (try_acquire_writer_from_signal()) {
        if (!final_record_written.exchange(true)) write_signal_record(sig);
        release_writer();
    }
    // Hand the signal to whoever handled it before (the default action ends the process).
    for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
        if (kFatalSignals[i] == sig) ::sigaction(sig, &previous_actions[i], nullptr);
    }
    ::raise(sig);
    errno = saved_errno;
}

void remember_signal_path() {
    signal_dir[0] = '\0';
    signal_path[0] = '\0';
    const auto dir = store::user_data_dir();
    if (!dir) return;
    const std::string d = dir->string();
    const std::string p = (*dir / kCrashLogName).string();
    if (d.empty() || p.size() >= kPathCapacity) return;
    std::memcpy(signal_dir, d.c_str(), d.size() + 1);
    std::memcpy(signal_path, p.c_str(), p.size() + 1);
}

void install_fault_handlers() {
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
        stack_t ours{};
        ours.ss_sp = alt_stack;
        ours.ss_size = sizeof alt_stack;
        (void)::sigaltstack(&ours, nullptr);
    }
    struct sigaction action {};
    action.sa_handler = on_fatal_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK;
    for (std::size_t i = 0; i < std::size(kFatalSignals); ++i)
        ::sigaction(kFatalSignals[i], &action, &previous_actions[i]);
}

#endif

}  // namespace

std::optional<std::string> exception_message(std::exception_ptr error) {
    if (!error) return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return std::string(e.what());
    } catch (const std::string& s) {
        return s;
    } catch (const char* s) {
        return s == nullptr ? std::nullopt : std::optional<std::string>(s);
    } catch (...) {
    }
    return std::nullopt;
}

std::string panic_report(std::exception_ptr error) {
    const std::string thread = thread_name();
    if (!error) return fmt::format("thread '{}' called terminate without an active exception", thread);
    std::string out = fmt::format("thread '{}' ended by an exception of type {}", thread,
                                  demangled(error.__cxa_exception_type()));
    if (auto message = exception_message(error)) out += fmt::format("\nwhat(): {}", *message);
    return out;
}

void write_crash_log(std::string_view text) noexcept {
    try {
        write_record(text, false);
    } catch (...) {
        // Out of memory while reporting a crash: nothing more can be done.
    }
}

void crash_panic_hook() {
    try {
        write_record(panic_report(std::current_exception()), true);
    } catch (...) {
    }
    if (previous_terminate != nullptr) previous_terminate();
    std::abort();
}

void install_panic_hook() {
    if (installed.exchange(true)) return;
    previous_terminate = std::set_terminate(crash_panic_hook);
    remember_signal_path();
    install_fault_handlers();
}

}  // namespace kestrel::game::shell
