#pragma once

// The in-memory file map: the files of the converted original-mode pack, readable as if they lay on disk
// under one directory, and `open_file`, through which every data file is opened.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace kestrel::game::store {

using Bytes = std::vector<std::uint8_t>;

// Makes "/" the only separator, drops empty pieces and "." and resolves "..": a leading "/" stays as
// "/", two or more as "//"; ".." never climbs above a drive ("D:") nor above the root of an absolute path,
// and piles up at the front of a relative one. a\b\..\c gives a/c; D:\..\x gives D:/x.
[[nodiscard]] std::string normalize_path(std::string_view path);

// The answer of `MemFs::lookup`.
struct MemDisk {
    std::string path;  // read this path from the disk
    friend bool operator==(const MemDisk&, const MemDisk&) = default;
};
struct MemFound {
    Bytes bytes;  // a copy of the file
    friend bool operator==(const MemFound&, const MemFound&) = default;
};
struct MemMissing {  // under the root, but not one of the converted files
    friend bool operator==(const MemMissing&, const MemMissing&) = default;
};
using MemLookup = std::variant<MemDisk, MemFound, MemMissing>;

// The files of the converted original-mode pack under one root. The App holds the game's one map and hands
// it to whatever opens data files; only the main thread reads it: workers hand their files to the main
// thread rather than read through the map.
class MemFs {
  public:
    // Mounts these files under the root, replacing whatever was mounted before.
    void install(std::string_view root, std::map<std::string, Bytes> files);
    // Stores a file that arrived after mounting; false (and nothing kept) when nothing is mounted.
    [[nodiscard]] bool insert(std::string_view path, Bytes bytes);
    [[nodiscard]] MemLookup lookup(std::string_view path) const;
    // The root without its trailing "/"; none when nothing is mounted.
    [[nodiscard]] std::optional<std::string> root() const;
    void clear();

  private:
    std::optional<std::string> root_;               // normalised, followed by "/"
    std::unordered_map<std::string, Bytes> files_;  // by normalised pack-relative path
};

// Either the file's bytes or the reason it could not be read.
using ReadResult = std::expected<Bytes, std::string>;

// A whole-file read that may still be in flight, polled once per frame.
class ReadTask {
  public:
    virtual ~ReadTask() = default;
    // None while the read is in flight; the result once, when it has finished.
    [[nodiscard]] virtual std::optional<ReadResult> poll() = 0;
};

// Starts the platform's asynchronous read of a file on disk.
using DiskReadStart = std::function<std::unique_ptr<ReadTask>(const std::string& path)>;

// A read that has already finished.
[[nodiscard]] std::unique_ptr<ReadTask> finished_read(ReadResult result);

// Where data files are opened: the disk, and the in-memory map in front of it when one is given.
struct DataFiles {
    // Disk alone, and so for every opener of data files that knows of no map.
    DataFiles(DiskReadStart disk_reads, const MemFs* mem = nullptr)
        : disk(std::move(disk_reads)), memfs(mem) {}

    DiskReadStart disk;
    const MemFs* memfs;
};

// Opens a data file: from the in-memory map for paths under its root (a file the conversion did not make
// fails at once with "<path>: not in the converted original pack"), else from the disk.
[[nodiscard]] std::unique_ptr<ReadTask> open_file(std::string_view path, const DataFiles& files);

}  // namespace kestrel::game::store
