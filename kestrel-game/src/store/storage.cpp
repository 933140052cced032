#include "kestrel/game/store/storage.hpp"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <fmt/core.h>
#include <unistd.h>

namespace kestrel::game {
namespace {

constexpr std::size_t kMaxKeyBytes = 64;
constexpr std::string_view kInvalidKey = "invalid storage key";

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

// Writes every byte and syncs them to the device.
std::error_code write_synced(const std::filesystem::path& path, std::string_view bytes) {
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.get() < 0) return last_error();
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

std::error_code read_whole(const std::filesystem::path& path, std::string& out) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return last_error();
    char buffer[1 << 14];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        if (n == 0) return {};
        out.append(buffer, static_cast<std::size_t>(n));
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

    const std::filesystem::path temp = dir_ / fmt::format("{}.json.tmp", key);
    error = write_synced(temp, bytes);
    if (!error && ::rename(temp.c_str(), path->c_str()) != 0) error = last_error();
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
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
