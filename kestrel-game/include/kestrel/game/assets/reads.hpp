#pragma once

// Small reading tools over `open_file`: the disk read behind it, the first readable file among several
// places, one file read at every place at once, and a batch of named files. Everything is polled once per
// frame on the main thread.

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "kestrel/game/store/memfs.hpp"
#include "kestrel/platform/files.hpp"

namespace kestrel::game::assets {

// The window shell's asynchronous read of a whole file; its error names the path and the reason.
[[nodiscard]] std::unique_ptr<store::ReadTask> disk_read_task(platform::FileLoader& files,
                                                              const std::string& path);
// `disk_read_task` on these files, in the form `open_file` takes. The loader must outlive it.
[[nodiscard]] store::DiskReadStart disk_reads(platform::FileLoader& files);
// The game's data files: the in-memory map in front of these files on disk. Both must outlive it.
[[nodiscard]] store::DataFiles data_files(platform::FileLoader& files, const store::MemFs& memfs);

struct ReadInFlight {
    std::unique_ptr<store::ReadTask> task;
};
struct ReadDone {
    store::ReadResult result;
};
struct ReadTaken {};
using ReadSlot = std::variant<ReadInFlight, ReadDone, ReadTaken>;

// Polls an in-flight slot once, keeping its result when it has finished. The stored result while the slot
// is done (valid until the slot changes); null while it is in flight or once its result has been taken.
[[nodiscard]] const store::ReadResult* poll_read_slot(ReadSlot& slot);

// Reads the first of several paths that can be read.
struct AnyLocationRead {
    std::optional<ReadSlot> slot;
    std::vector<std::string> errors;
    std::deque<std::string> rest;

    // The first path opened at once, the others kept in order.
    [[nodiscard]] static AnyLocationRead open(std::vector<std::string> paths, const store::DataFiles& files);
};

inline constexpr std::string_view kNoLocation = "no location to read the file from";

// None while a read is in flight; then the bytes of the first readable path, or the reasons of every path
// joined by "; " ("no location to read the file from" when there was none). The bytes are handed over
// once: later polls answer nothing.
[[nodiscard]] std::optional<store::ReadResult> poll_read_any_location(AnyLocationRead& read,
                                                                      const store::DataFiles& files);

// Opens every path at once.
[[nodiscard]] std::vector<ReadSlot> open_all_locations(std::span<const std::string> paths,
                                                       const store::DataFiles& files);
// None until every read has finished; then their results in the order of the slots, taken out of them.
[[nodiscard]] std::optional<std::vector<store::ReadResult>> poll_join_reads(std::vector<ReadSlot>& slots);

struct NamedReads {
    std::vector<std::pair<std::string, std::unique_ptr<store::ReadTask>>> pending;
    std::map<std::string, store::ReadResult> results;
    std::size_t total = 0;  // distinct names in the batch
};

// Reads prefix + name (its leading "/" dropped) for every distinct name.
[[nodiscard]] NamedReads open_named_files(std::string_view prefix, std::span<const std::string> names,
                                          const store::DataFiles& files);
// Polls every pending read once; true when none is left.
[[nodiscard]] bool poll_named_reads(NamedReads& reads);

}  // namespace kestrel::game::assets
