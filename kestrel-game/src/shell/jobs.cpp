#include "kestrel/game/shell/jobs.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

#include <filesystem>

#include "kestrel/game/shell/crash.hpp"
#include "kestrel/text/path.hpp"

namespace kestrel::game::shell {

std::string panic_text(std::exception_ptr error) {
    return exception_message(error).value_or("unknown panic");
}

#ifdef _WIN32
namespace {

// Thread descriptions came with Windows 10 (1607): looked up, so that an older system only goes without.
template <class F>
F kernel_function(const char* name) {
    const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    return kernel == nullptr ? nullptr
                             : reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(kernel, name)));
}

}  // namespace

// Windows keeps a thread's name as its description. (The threads library's own names cannot serve: a
// detached thread, as every job's is, refuses to be named there.)
std::string this_thread_name() {
    using Get = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    static const Get get = kernel_function<Get>("GetThreadDescription");
    PWSTR wide = nullptr;
    if (get == nullptr || FAILED(get(::GetCurrentThread(), &wide)) || wide == nullptr) return {};
    std::string name = text::path_string(std::filesystem::path(wide));
    ::LocalFree(wide);
    return name;
}
#else
std::string this_thread_name() {
    char name[64] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof name) != 0) return {};
    return name;
}
#endif

namespace detail {

void name_this_thread(std::string_view name) {
    // Linux keeps 15 bytes of a thread's name and refuses a longer one.
    constexpr std::size_t kMaxName = 15;
    const std::string kept(name.substr(0, kMaxName));
#ifdef _WIN32
    using Set = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    static const Set set = kernel_function<Set>("SetThreadDescription");
    if (set != nullptr) (void)set(::GetCurrentThread(), text::path_from_utf8(kept).c_str());
#else
    (void)pthread_setname_np(pthread_self(), kept.c_str());
#endif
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
}  // namespace kestrel::game::shell
