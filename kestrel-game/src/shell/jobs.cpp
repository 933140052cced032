#include "kestrel/game/shell/jobs.hpp"

#include <pthread.h>

#include "kestrel/game/shell/crash.hpp"

namespace kestrel::game {

std::string panic_text(std::exception_ptr error) {
    return exception_message(error).value_or("unknown panic");
}

namespace detail {

void name_this_thread(std::string_view name) {
    // The system keeps 15 bytes of a thread's name and refuses a longer one.
    constexpr std::size_t kMaxName = 15;
    const std::string kept(name.substr(0, kMaxName));
    (void)pthread_setname_np(pthread_self(), kept.c_str());
}

std::string report_job_panic() {
    const std::exception_ptr error = std::current_exception();
    write_crash_log(panic_report(error));
    return panic_text(error);
}

std::string thread_start_error(const std::system_error& error) {
    return error.code().message();
}

}  // namespace detail
}  // namespace kestrel::game
