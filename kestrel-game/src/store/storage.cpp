#include "kestrel/game/store/storage.hpp"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <fmt/core.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrel::game {
namespace {

constexpr std::size_t kMaxKeyBytes = 64;
constexpr std::string_view kInvalidKey = "invalid storage key";
// Copies of unreadable records kept for the player; past this many the record is no longer moved aside.
constexpr std::uint32_t kMaxKeptCopies = 99;

bool is_key_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

std::error_code last_error() {
    return {errno, std::system_category()};
}

// An absolute path from an environment variable, taken as the OS gives it.
std::optional<std::filesystem::path> absolute_env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    std::filesystem::path path(value);
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

// Closes a descriptor on every path out of a write.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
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

// Every write has a temporary file of its own, `<key>.json.<pid>-<n>.tmp`, created exclusively: two copies
// of the game on one user folder, or two writes of one key, never write into each other's file, so the
// rename always moves a whole record into place.
std::atomic<std::uint64_t> next_temp_number{0};

std::string temp_prefix(std::string_view key) {
    return fmt::format("{}.json.", key);
}

// The process that owns a temporary file of `key`, read from its name; none for any other file.
std::optional<pid_t> temp_owner(std::string_view name, std::string_view key) {
    const std::string prefix = temp_prefix(key);
    if (!name.starts_with(prefix) || !name.ends_with(".tmp")) return std::nullopt;
    const std::string_view middle = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    const std::size_t dash = middle.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == middle.size()) return std::nullopt;
    long long pid = 0;
    const auto [end, ec] = std::from_chars(middle.data(), middle.data() + dash, pid);
    if (ec != std::errc{} || end != middle.data() + dash || pid <= 0) return std::nullopt;
    for (const char c : middle.substr(dash + 1))
        if (c < '0' || c > '9') return std::nullopt;
    return static_cast<pid_t>(pid);
}

// Removes the temporary files of `key` that a write of an earlier run left behind when it was killed: only
// files this user owns, named by a process that no longer runs. A file of a live process, of another user
// or of another name is left alone.
void remove_stale_temps(const std::filesystem::path& dir, std::string_view key) {
    std::error_code error;
    for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        const auto owner = temp_owner(name, key);
        if (!owner || *owner == ::getpid()) continue;
        if (::kill(*owner, 0) == 0 || errno != ESRCH) continue;
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
            continue;
        (void)::unlink(it->path().c_str());
    }
}

// Creates a temporary file for `key` that no other write uses.
std::expected<std::pair<int, std::filesystem::path>, std::error_code> create_temp(
    const std::filesystem::path& dir, std::string_view key) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::uint64_t n = next_temp_number.fetch_add(1, std::memory_order_relaxed);
        std::filesystem::path path = dir / fmt::format("{}{}-{}.tmp", temp_prefix(key), ::getpid(), n);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) return std::pair{fd, std::move(path)};
        if (errno != EEXIST) return std::unexpected(last_error());
    }
    return std::unexpected(std::make_error_code(std::errc::file_exists));
}

// Writes every byte to an open file and syncs them to the device.
std::error_code write_synced(int descriptor, std::string_view bytes) {
    Fd fd(descriptor);
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    if (::fsync(fd.get()) != 0) return last_error();
    return fd.close();
}

// A record past this size is no save of this game: it is refused by its size before its bytes are held, and a
// file that grows while it is read stops there too.
std::error_code read_whole(const std::filesystem::path& path, std::string& out) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return last_error();
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return last_error();
    if (info.st_size > 0 && static_cast<std::uintmax_t>(info.st_size) > kMaxRecordBytes)
        return std::make_error_code(std::errc::file_too_large);
    char buffer[1 << 14];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        if (n == 0) return {};
        out.append(buffer, static_cast<std::size_t>(n));
        if (out.size() > kMaxRecordBytes) return std::make_error_code(std::errc::file_too_large);
    }
}

// Makes a rename inside the directory durable. Best effort: the record is already in place.
void sync_directory(const std::filesystem::path& dir) {
    Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) (void)::fsync(fd.get());
}

}  // namespace

std::optional<std::filesystem::path> user_data_dir() {
    if (auto dir = absolute_env("APPDATA")) return *dir / kUserDataFolder;
    if (auto dir = absolute_env("XDG_DATA_HOME")) return *dir / kUserDataFolder;
    if (auto dir = absolute_env("HOME")) return *dir / ".local" / "share" / kUserDataFolder;
    return std::nullopt;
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
        return std::unexpected(storage_error(key, fmt::format("cannot read {}", path->string()), error));
    }
    return std::optional<std::string>(std::move(bytes));
}

std::expected<void, StorageError> FileStorage::write(std::string_view key, std::string_view bytes) {
    auto path = storage_key_path(dir_, key);
    if (!path) return std::unexpected(std::move(path.error()));
    std::error_code error;
    std::filesystem::create_directories(dir_, error);
    if (error)
        return std::unexpected(storage_error(key, fmt::format("cannot create {}", dir_.string()), error));

    remove_stale_temps(dir_, key);
    auto temp = create_temp(dir_, key);
    if (!temp)
        return std::unexpected(
            storage_error(key, fmt::format("cannot write {}", path->string()), temp.error()));
    const std::filesystem::path& temp_path = temp->second;
    error = write_synced(temp->first, bytes);
    if (!error && ::rename(temp_path.c_str(), path->c_str()) != 0) error = last_error();
    if (error) {
        (void)::unlink(temp_path.c_str());
        return std::unexpected(storage_error(key, fmt::format("cannot write {}", path->string()), error));
    }
    sync_directory(dir_);
    return {};
}

std::expected<void, StorageError> FileStorage::remove(std::string_view key) {
    auto path = storage_key_path(dir_, key);
    if (!path) return std::unexpected(std::move(path.error()));
    if (::unlink(path->c_str()) != 0 && errno != ENOENT) {
        return std::unexpected(
            storage_error(key, fmt::format("cannot delete {}", path->string()), last_error()));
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
        std::filesystem::rename(*path, kept, error);
        if (error)
            return std::unexpected(
                storage_error(key, fmt::format("cannot move {} aside", path->string()), error));
        sync_directory(dir_);
        return name;
    }
    return std::unexpected(StorageError{
        std::string(key),
        fmt::format("cannot move {} aside: {} copies are kept already", path->string(), kMaxKeptCopies)});
}

std::string FileStorage::describe() const {
    return dir_.string();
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

}  // namespace kestrel::game
