/*
 * Starts file reads and lets the caller poll them, in three patterns: the first of several
 * locations that can be read, a whole list joined in order, and a set of named files gathered as
 * they arrive. All three start their reads through store::open_file with a DataFiles. In the first
 * two a slot goes from in flight to done to taken, and the result is moved out once, so the caller
 * must keep what a poll hands over.
 */
#include "kestrel/game/assets/reads.hpp"

#include <set>

#include <fmt/format.h>

namespace kestrel::game::assets {
namespace {

// Fits the platform's file read to the task interface of the store, and owns that read.
class DiskRead final : public store::ReadTask {
  public:
    explicit DiskRead(std::unique_ptr<platform::FileRead> read) : read_(std::move(read)) {}
    std::optional<store::ReadResult> poll() override { return read_->poll(); }

  private:
    std::unique_ptr<platform::FileRead> read_;
};

}  // namespace

std::unique_ptr<store::ReadTask> disk_read_task(platform::FileLoader& files, const std::string& path) {
    return std::make_unique<DiskRead>(files.read(path));
}

store::DiskReadStart disk_reads(platform::FileLoader& files) {
    // Holds the loader by reference, so the loader must outlive this function and its copies.
    return [&files](const std::string& path) { return disk_read_task(files, path); };
}

store::DataFiles data_files(platform::FileLoader& files, const store::MemFs& memfs) {
    return {disk_reads(files), &memfs};
}

// The pointer leads into the slot and holds only until the slot is changed. Null means either
// still in flight or already taken.
const store::ReadResult* poll_read_slot(ReadSlot& slot) {
    if (auto* flight = std::get_if<ReadInFlight>(&slot)) {
        std::optional<store::ReadResult> result = flight->task->poll();
        if (!result) return nullptr;
        slot = ReadDone{std::move(*result)};
    }
    if (auto* done = std::get_if<ReadDone>(&slot)) return &done->result;
    return nullptr;
}

// Starts only the first path; the others wait in rest until the one before them fails. An empty
// list leaves the slot unset.
AnyLocationRead AnyLocationRead::open(std::vector<std::string> paths, const store::DataFiles& files) {
    AnyLocationRead read;
    read.rest.assign(std::make_move_iterator(paths.begin()), std::make_move_iterator(paths.end()));
    if (!read.rest.empty()) {
        read.slot = ReadInFlight{store::open_file(read.rest.front(), files)};
        read.rest.pop_front();
    }
    return read;
}

std::optional<store::ReadResult> poll_read_any_location(AnyLocationRead& read,
                                                        const store::DataFiles& files) {
    while (read.slot) {
        const store::ReadResult* result = poll_read_slot(*read.slot);
        // A taken slot ends here too, so polls after the success keep answering nothing.
        if (result == nullptr) return std::nullopt;
        if (*result) {
            // Handed over once, without a copy of what may be megabytes.
            store::ReadResult out = std::move(std::get<ReadDone>(*read.slot).result);
            read.slot = ReadTaken{};
            return out;
        }
        // Copied before the slot is replaced, which would destroy the result.
        read.errors.push_back(result->error());
        if (read.rest.empty()) {
            // With the slot empty, later polls skip the loop and give the same joined error again.
            read.slot.reset();
            break;
        }
        read.slot = ReadInFlight{store::open_file(read.rest.front(), files)};
        read.rest.pop_front();
    }
    // Only a list that was empty from the start gets here without an error.
    if (read.errors.empty()) read.errors.emplace_back(kNoLocation);
    return std::unexpected(fmt::format("{}", fmt::join(read.errors, "; ")));
}

std::vector<ReadSlot> open_all_locations(std::span<const std::string> paths, const store::DataFiles& files) {
    std::vector<ReadSlot> slots;
    slots.reserve(paths.size());
    for (const std::string& path : paths)
        slots.emplace_back(ReadInFlight{store::open_file(path, files)});
    return slots;
}

// Answers once no slot is in flight, with the results in the order of the slots and failed reads
// among them. A further call finds every slot taken and gives an empty list.
std::optional<std::vector<store::ReadResult>> poll_join_reads(std::vector<ReadSlot>& slots) {
    bool all_done = true;
    for (ReadSlot& slot : slots) {
        // Polled even when an earlier slot is still pending, so that all the reads move on.
        static_cast<void>(poll_read_slot(slot));
        if (std::holds_alternative<ReadInFlight>(slot)) all_done = false;
    }
    if (!all_done) return std::nullopt;
    std::vector<store::ReadResult> results;
    results.reserve(slots.size());
    for (ReadSlot& slot : slots) {
        if (auto* done = std::get_if<ReadDone>(&slot)) {
            results.push_back(std::move(done->result));
            slot = ReadTaken{};
        }
    }
    return results;
}

NamedReads open_named_files(std::string_view prefix, std::span<const std::string> names,
                            const store::DataFiles& files) {
    NamedReads reads;
    std::set<std::string_view> listed;
    for (const std::string& name : names) {
        // Names are compared as given, before slashes are stripped: "a" and "/a" count as two
        // reads, though both open the same path.
        if (!listed.insert(name).second) continue;
        std::string_view relative = name;
        while (relative.starts_with('/'))
            relative.remove_prefix(1);
        // The result is later filed under the name as given, not under the stripped path.
        reads.pending.emplace_back(name, store::open_file(fmt::format("{}{}", prefix, relative), files));
    }
    reads.total = reads.pending.size();
    return reads;
}

// True when nothing is pending, also for an empty set. Failed reads are filed in results like the
// others, and total keeps the count from the start.
bool poll_named_reads(NamedReads& reads) {
    std::size_t i = 0;
    while (i < reads.pending.size()) {
        std::optional<store::ReadResult> result = reads.pending[i].second->poll();
        if (!result) {
            ++i;
            continue;
        }
        reads.results.insert_or_assign(std::move(reads.pending[i].first), std::move(*result));
        // The last read takes the finished one's place and is polled next.
        if (i + 1 != reads.pending.size()) reads.pending[i] = std::move(reads.pending.back());
        reads.pending.pop_back();
    }
    return reads.pending.empty();
}

}  // namespace kestrel::game::assets
