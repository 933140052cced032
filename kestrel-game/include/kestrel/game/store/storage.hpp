#pragma once

// The per-user record store: the settings record and the saved games, each kept under a short text key.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace kestrel::game::store {

// The folder that holds the user's records inside the per-user data location.
inline constexpr std::string_view kUserDataFolder = "VardenholmAscendant";

// Why the unavailable store refuses every write.
inline constexpr std::string_view kNoUserDataDir = "no user data directory (APPDATA / HOME is not set)";

// Far above any record the game writes (a long battle with its replay stays below a megabyte): a file
// larger than this is refused by its size before it is read into memory.
inline constexpr std::uintmax_t kMaxRecordBytes = 16 * 1024 * 1024;

struct StorageError {
    std::string key;  // the key the operation was given, also when it was not a valid key
    std::string message;

    // "key: message", the form every caller shows.
    std::string text() const { return key + ": " + message; }

    friend bool operator==(const StorageError&, const StorageError&) = default;
};

// Read, write, remove and describe small records by key. A key is 1 to 64 bytes of a-z, 0-9, '_' and '-'.
class Storage {
  public:
    virtual ~Storage() = default;

    // The stored bytes, or none when nothing is stored under the key.
    [[nodiscard]] virtual std::expected<std::optional<std::string>, StorageError> read(
        std::string_view key) const = 0;
    [[nodiscard]] virtual std::expected<void, StorageError> write(std::string_view key,
                                                                  std::string_view bytes) = 0;
    // Removing a key that holds nothing succeeds.
    [[nodiscard]] virtual std::expected<void, StorageError> remove(std::string_view key) = 0;
    // Where the records are kept, for the user.
    [[nodiscard]] virtual std::string describe() const = 0;
    // Moves the record out of the way as "<key>.json.corrupt", or "<key>.json.corrupt.2" and on when earlier
    // copies are kept, so that the next write destroys nothing the user may want back; answers the kept
    // file's name. A store that keeps no files refuses.
    [[nodiscard]] virtual std::expected<std::string, StorageError> set_aside(std::string_view key);
};

// Each record is the file "<key>.json" in one directory; nothing is cached. A write goes to
// "<key>.json.tmp" first and replaces the record only once its bytes are on the disk, so a record is
// either the old one or the new one, never half of either.
class FileStorage final : public Storage {
  public:
    explicit FileStorage(std::filesystem::path dir) : dir_(std::move(dir)) {}

    const std::filesystem::path& dir() const { return dir_; }

    [[nodiscard]] std::expected<std::optional<std::string>, StorageError> read(
        std::string_view key) const override;
    [[nodiscard]] std::expected<void, StorageError> write(std::string_view key,
                                                          std::string_view bytes) override;
    [[nodiscard]] std::expected<void, StorageError> remove(std::string_view key) override;
    [[nodiscard]] std::string describe() const override;
    [[nodiscard]] std::expected<std::string, StorageError> set_aside(std::string_view key) override;

  private:
    std::filesystem::path dir_;
};

// Stands in when there is no per-user location: reads find nothing, writes and removes fail.
class UnavailableStorage final : public Storage {
  public:
    explicit UnavailableStorage(std::string reason = std::string(kNoUserDataDir))
        : reason_(std::move(reason)) {}

    const std::string& reason() const { return reason_; }

    [[nodiscard]] std::expected<std::optional<std::string>, StorageError> read(
        std::string_view key) const override;
    [[nodiscard]] std::expected<void, StorageError> write(std::string_view key,
                                                          std::string_view bytes) override;
    [[nodiscard]] std::expected<void, StorageError> remove(std::string_view key) override;
    [[nodiscard]] std::string describe() const override;

  private:
    std::string reason_;
};

// The per-user data directory (not created here), with the folder `VardenholmAscendant` appended to the
// first variable set to an absolute path: on Windows `APPDATA` alone; elsewhere `APPDATA`, else
// `XDG_DATA_HOME`, else `HOME` joined with ".local/share". None when no variable qualifies.
[[nodiscard]] std::optional<std::filesystem::path> user_data_dir();

// A `FileStorage` over the user data directory, or an `UnavailableStorage` without one. Never fails.
[[nodiscard]] std::unique_ptr<Storage> open_user_storage();

// Fails with "invalid storage key" when the key breaks the key rule.
[[nodiscard]] std::expected<void, StorageError> validate_storage_key(std::string_view key);

// The record file of a key: the directory joined with "<key>.json".
[[nodiscard]] std::expected<std::filesystem::path, StorageError> storage_key_path(
    const std::filesystem::path& dir, std::string_view key);

// The error of an I/O failure: "<context>: <the system's description of the error>".
[[nodiscard]] StorageError storage_error(std::string_view key, std::string_view context,
                                         std::error_code error);

}  // namespace kestrel::game::store
