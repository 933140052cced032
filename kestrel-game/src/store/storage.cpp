#include "kestrel/game/store/storage.hpp"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <utility>

#include <fcntl.h>
#include <fmt/core.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "kestrel/game/store/places.hpp"
#include "kestrel/text/path.hpp"

namespace kestrel::game::store {
namespace {

constexpr std::size_t kMaxKeyBytes = 64;
constexpr std::string_view kInvalidKey = "invalid storage key";
// Copies of unreadable records kept for the player; past this many the record is no longer moved aside.
constexpr std::uint32_t kMaxKeptCopies = 99;

bool is_key_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// An absolute path from an environment variable, taken as the OS gives it.
std::optional<std::filesystem::path> absolute_env(const char* name) {
    auto path = env_path(name);
    if (!path || !path->is_absolute()) return std::nullopt;
    return path;
}

std::string shown(const std::filesystem::path& path) {
    return text::path_text(path);
}

// The file primitives of a write, in each system's own calls: a new file is created, never opened through
// what already stands at its name; the record is put in place by one rename that replaces the old file (or
// a link at its name) without following it.
#ifdef _WIN32

std::error_code last_error() {
    return {static_cast<int>(::GetLastError()), std::system_category()};
}

std::uint64_t own_process() {
    return ::GetCurrentProcessId();
}

bool process_gone(std::uint64_t pid) {
    HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) return ::GetLastError() == ERROR_INVALID_PARAMETER;
    const bool ended = ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    ::CloseHandle(process);
    return ended;
}

// A plain file, not a link; the folder under APPDATA is the user's own, so there is no owner to compare.
bool own_plain_file(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error)) && !error;
}

class File {
  public:
    explicit File(HANDLE handle) : handle_(handle) {}
    File(File&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File() {
        if (open()) ::CloseHandle(handle_);
    }
    bool open() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }
    std::error_code close() {
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return ::CloseHandle(handle) ? std::error_code{} : last_error();
    }

  private:
    HANDLE handle_;
};

// Creates the file; none with `exists` true when something already has the name.
std::expected<File, std::error_code> create_new(const std::filesystem::path& path, bool& exists) {
    File file(
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.open()) return file;
    const DWORD why = ::GetLastError();
    exists = why == ERROR_FILE_EXISTS || why == ERROR_ALREADY_EXISTS;
    return std::unexpected(std::error_code(static_cast<int>(why), std::system_category()));
}

// Writes every byte and flushes them to the device.
std::error_code write_synced(File file, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file.get(), bytes.data(), chunk, &written, nullptr)) return last_error();
        bytes.remove_prefix(written);
    }
    if (!::FlushFileBuffers(file.get())) return last_error();
    return file.close();
}

std::error_code read_whole(const std::filesystem::path& path, std::string& out) {
    File file(::CreateFileW(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.open()) return last_error();
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.get(), &size)) return last_error();
    if (size.QuadPart > 0 && static_cast<std::uint64_t>(size.QuadPart) > kMaxRecordBytes)
        return std::make_error_code(std::errc::file_too_large);
    char buffer[1 << 14];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) return last_error();
        if (got == 0) return {};
        out.append(buffer, got);
        if (out.size() > kMaxRecordBytes) return std::make_error_code(std::errc::file_too_large);
    }
}

std::error_code replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return {};
    return last_error();
}

std::error_code delete_file(const std::filesystem::path& path) {
    if (::DeleteFileW(path.c_str())) return {};
    return last_error();
}

// The rename was written through already.
void sync_directory(const std::filesystem::path&) {}

#else

std::error_code last_error() {
    return {errno, std::system_category()};
}

std::uint64_t own_process() {
    return static_cast<std::uint64_t>(::getpid());
}

bool process_gone(std::uint64_t pid) {
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// A plain file (not a link) that this user owns.
bool own_plain_file(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
}

// Closes a descriptor on every path out of a write.
class File {
  public:
    explicit File(int fd) : fd_(fd) {}
    File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool open() const { return fd_ >= 0; }
    int get() const { return fd_; }
    // Closes now, so that a failing close is seen.
    std::error_code close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 ? std::error_code{} : last_error();
    }

  private:
    int fd_;
};

std::expected<File, std::error_code> create_new(const std::filesystem::path& path, bool& exists) {
    File file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (file.open()) return file;
    exists = errno == EEXIST;
    return std::unexpected(last_error());
}

// Writes every byte to an open file and syncs them to the device.
std::error_code write_synced(File file, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(file.get(), bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    if (::fsync(file.get()) != 0) return last_error();
    return file.close();
}

std::error_code read_whole(const std::filesystem::path& path, std::string& out) {
    File file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.open()) return last_error();
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return last_error();
    if (info.st_size > 0 && static_cast<std::uintmax_t>(info.st_size) > kMaxRecordBytes)
        return std::make_error_code(std::errc::file_too_large);
    char buffer[1 << 14];
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        if (n == 0) return {};
        out.append(buffer, static_cast<std::size_t>(n));
        if (out.size() > kMaxRecordBytes) return std::make_error_code(std::errc::file_too_large);
    }
}

std::error_code replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? std::error_code{} : last_error();
}

std::error_code delete_file(const std::filesystem::path& path) {
    return ::unlink(path.c_str()) == 0 ? std::error_code{} : last_error();
}

// Makes a rename inside the directory durable. Best effort: the record is already in place.
void sync_directory(const std::filesystem::path& dir) {
    File file(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (file.open()) (void)::fsync(file.get());
}

#endif

// Every write has a temporary file of its own, `<key>.json.<pid>-<n>.tmp`, created exclusively: two copies
// of the game on one user folder, or two writes of one key, never write into each other's file, so the
// rename always moves a whole record into place.
std::atomic<std::uint64_t> next_temp_number{0};

std::string temp_prefix(std::string_view key) {
    return fmt::format("{}.json.", key);
}

// The process that owns a temporary file of `key`, read from its name; none for any other file.
std::optional<std::uint64_t> temp_owner(std::string_view name, std::string_view key) {
    const std::string prefix = temp_prefix(key);
    if (!name.starts_with(prefix) || !name.ends_with(".tmp")) return std::nullopt;
    const std::string_view middle = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    const std::size_t dash = middle.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == middle.size()) return std::nullopt;
    std::uint64_t pid = 0;
    const auto [end, ec] = std::from_chars(middle.data(), middle.data() + dash, pid);
    if (ec != std::errc{} || end != middle.data() + dash || pid == 0) return std::nullopt;
    for (const char c : middle.substr(dash + 1))
        if (c < '0' || c > '9') return std::nullopt;
    return pid;
}

// Removes the temporary files of `key` that a write of an earlier run left behind when it was killed: only
// files this user owns, named by a process that no longer runs. A file of a live process, of another user
// or of another name is left alone.
void remove_stale_temps(const std::filesystem::path& dir, std::string_view key) {
    std::error_code error;
    for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        const std::string name = text::path_text(it->path().filename());
        const auto owner = temp_owner(name, key);
        if (!owner || *owner == own_process() || !process_gone(*owner)) continue;
        if (!own_plain_file(it->path())) continue;
        (void)delete_file(it->path());
    }
}

// Creates a temporary file for `key` that no other write uses.
std::expected<std::pair<File, std::filesystem::path>, std::error_code> create_temp(
    const std::filesystem::path& dir, std::string_view key) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::uint64_t n = next_temp_number.fetch_add(1, std::memory_order_relaxed);
        std::filesystem::path path = dir / fmt::format("{}{}-{}.tmp", temp_prefix(key), own_process(), n);
        bool exists = false;
        auto file = create_new(path, exists);
        if (file) return std::pair{std::move(*file), std::move(path)};
        if (!exists) return std::unexpected(file.error());
    }
    return std::unexpected(std::make_error_code(std::errc::file_exists));
}

}  // namespace

std::optional<std::filesystem::path> user_data_dir() {
    if (auto dir = absolute_env("APPDATA")) return *dir / kUserDataFolder;
#ifdef _WIN32
    // Windows keeps per-user data under APPDATA alone.
    return std::nullopt;
#else
    if (auto dir = absolute_env("XDG_DATA_HOME")) return *dir / kUserDataFolder;
    if (auto dir = absolute_env("HOME")) return *dir / ".local" / "share" / kUserDataFolder;
    return std::nullopt;
#endif
}

std::unique_ptr<Storage> open_user_storage() {
    if (auto dir = user_data_dir()) return std::make_unique<FileStorage>(std::move(*dir));
    return std::make_unique<UnavailableStorage>();
}

std::expected<void, StorageError> validate_storage_key(std::string_view key) {
    bool ok = !key.empty() && key.size() <= kMaxKeyBytes;
    for (char c : key)
        ok = ok && is_key_byte(c);
    if (!ok) return std::unexpected(StorageError{std::string(key), std::string(kInvalidKey)});
    return {};
}

std::expected<std::filesystem::path, StorageError> storage_key_path(const std::filesystem::path& dir,
                                                                    std::string_view key) {
    if (auto valid = validate_storage_key(key); !valid) return std::unexpected(std::move(valid.error()));
    return dir / fmt::format("{}.json", key);
}

StorageError storage_error(std::string_view key, std::string_view context, std::error_code error) {
    return {std::string(key), fmt::format("{}: {}", context, error.message())};
}

std::expected<std::optional<std::string>, StorageError> FileStorage::read(std::string_view key) const {
    auto path = storage_key_path(dir_, key);
    if (!path) return std::unexpected(std::move(path.error()));
    std::string bytes;
    if (const std::error_code error = read_whole(*path, bytes)) {
        if (error == std::errc::no_such_file_or_directory) return std::optional<std::string>{};
        return std::unexpected(storage_error(key, fmt::format("cannot read {}", shown(*path)), error));
    }
    return std::optional<std::string>(std::move(bytes));
}

std::expected<void, StorageError> FileStorage::write(std::string_view key, std::string_view bytes) {
    auto path = storage_key_path(dir_, key);
    if (!path) return std::unexpected(std::move(path.error()));
    std::error_code error;
    std::filesystem::create_directories(dir_, error);
    if (error)
        return std::unexpected(storage_error(key, fmt::format("cannot create {}", shown(dir_)), error));

    remove_stale_temps(dir_, key);
    auto temp = create_temp(dir_, key);
    if (!temp)
        return std::unexpected(
            storage_error(key, fmt::format("cannot write {}", shown(*path)), temp.error()));
    const std::filesystem::path& temp_path = temp->second;
    error = write_synced(std::move(temp->first), bytes);
    if (!error) error = replace_file(temp_path, *path);
    if (error) {
        (void)delete_file(temp_path);
        return std::unexpected(storage_error(key, fmt::format("cannot write {}", shown(*path)), error));
    }
    sync_directory(dir_);
    return {};
}

std::expected<void, StorageError> FileStorage::remove(std::string_view key) {
    auto path = storage_key_path(dir_, key);
    if (!path) return std::unexpected(std::move(path.error()));
    if (const std::error_code error = delete_file(*path);
        error && error != std::errc::no_such_file_or_directory) {
        return std::unexpected(storage_error(key, fmt::format("cannot delete {}", shown(*path)), error));
    }
    return {};
}

std::expected<std::string, StorageError> Storage::set_aside(std::string_view key) {
    if (auto valid = validate_storage_key(key); !valid) return std::unexpected(std::move(valid.error()));
    return std::unexpected(StorageError{std::string(key), "this store keeps no copies"});
}

std::expected<std::string, StorageError> FileStorage::set_aside(std::string_view key) {
    auto path = storage_key_path(dir_, key);
    if (!path) return std::unexpected(std::move(path.error()));
    const std::string first = path->filename().string() + ".corrupt";
    for (std::uint32_t n = 1; n <= kMaxKeptCopies; ++n) {
        std::string name = n == 1 ? first : fmt::format("{}.{}", first, n);
        const std::filesystem::path kept = dir_ / name;
        std::error_code error;
        if (std::filesystem::exists(std::filesystem::symlink_status(kept, error))) continue;
        if (const std::error_code moved = replace_file(*path, kept))
            return std::unexpected(
                storage_error(key, fmt::format("cannot move {} aside", shown(*path)), moved));
        sync_directory(dir_);
        return name;
    }
    return std::unexpected(StorageError{
        std::string(key),
        fmt::format("cannot move {} aside: {} copies are kept already", shown(*path), kMaxKeptCopies)});
}

std::string FileStorage::describe() const {
    return shown(dir_);
}

std::expected<std::optional<std::string>, StorageError> UnavailableStorage::read(std::string_view key) const {
    if (auto valid = validate_storage_key(key); !valid) return std::unexpected(std::move(valid.error()));
    return std::optional<std::string>{};
}

std::expected<void, StorageError> UnavailableStorage::write(std::string_view key, std::string_view) {
    return std::unexpected(StorageError{std::string(key), reason_});
}

std::expected<void, StorageError> UnavailableStorage::remove(std::string_view key) {
    return std::unexpected(StorageError{std::string(key), reason_});
}

std::string UnavailableStorage::describe() const {
    return fmt::format("(unavailable: {})", reason_);
}

}  // namespace kestrel::game::store
