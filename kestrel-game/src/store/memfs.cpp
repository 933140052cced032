/*
 * Serves files held in memory under one root path and sends paths outside that root to the disk
 * reader. Stored names and looked-up paths both pass through `normalize_path`, so different
 * spellings of one path meet at the same key. `root_` doubles as the installed flag: until
 * `install` sets it, `insert` refuses files and `lookup` sends everything to disk.
 */
#include "kestrel/game/store/memfs.hpp"

#include <fmt/core.h>

namespace kestrel::game::store {
namespace {

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

class FinishedRead final : public ReadTask {
  public:
    explicit FinishedRead(ReadResult result) : result_(std::move(result)) {}
    std::optional<ReadResult> poll() override {
        std::optional<ReadResult> out = std::move(result_);
        // A moved-from optional still counts as holding a value, so without the reset a second
        // poll would hand out an emptied result.
        result_.reset();
        return out;
    }

  private:
    std::optional<ReadResult> result_;
};

}  // namespace

// Works on the text alone and never asks the disk, so links are not resolved. Both slash kinds
// separate: `a\b/./../c` becomes `a/c`.
std::string normalize_path(std::string_view path) {
    std::size_t leading = 0;
    while (leading < path.size() && is_separator(path[leading]))
        ++leading;
    // Two or more leading separators stay two, which keeps a network path such as `\\server\share`
    // apart from a rooted one.
    const std::string_view prefix = leading == 0 ? "" : leading == 1 ? "/" : "//";

    std::vector<std::string_view> stack;
    std::size_t start = leading;
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !is_separator(path[end]))
            ++end;
        const std::string_view piece = path.substr(start, end - start);
        start = end + 1;
        if (piece.empty() || piece == ".") continue;
        if (piece != "..") {
            stack.push_back(piece);
        } else if (!stack.empty() && stack.back() != ".." && !stack.back().ends_with(':')) {
            stack.pop_back();
        } else if (prefix.empty() && (stack.empty() || stack.back() == "..")) {
            stack.push_back(piece);
        }
        // Otherwise the ".." would climb above a drive or the root: dropped.
    }

    std::string out(prefix);
    for (std::size_t i = 0; i < stack.size(); ++i) {
        if (i > 0) out += '/';
        out += stack[i];
    }
    return out;
}

void MemFs::install(std::string_view root, std::map<std::string, Bytes> files) {
    // The closing slash stops root `x/orig` from also matching `x/original/a.png`.
    root_ = normalize_path(root) + "/";
    files_.clear();
    files_.reserve(files.size());
    for (auto& [path, bytes] : files)
        files_.insert_or_assign(normalize_path(path), std::move(bytes));
}

bool MemFs::insert(std::string_view path, Bytes bytes) {
    if (!root_) return false;
    files_.insert_or_assign(normalize_path(path), std::move(bytes));
    return true;
}

// A path under the root that is not stored is reported missing, not looked for on disk.
MemLookup MemFs::lookup(std::string_view path) const {
    if (!root_) return MemDisk{std::string(path)};
    std::string p = normalize_path(path);
    if (!p.starts_with(*root_)) return MemDisk{std::move(p)};
    const auto it = files_.find(p.substr(root_->size()));
    if (it == files_.end()) return MemMissing{};
    return MemFound{it->second};
}

std::optional<std::string> MemFs::root() const {
    if (!root_) return std::nullopt;
    std::string_view root = *root_;
    while (root.ends_with('/'))
        root.remove_suffix(1);
    return std::string(root);
}

void MemFs::clear() {
    root_.reset();
    files_.clear();
}

std::unique_ptr<ReadTask> finished_read(ReadResult result) {
    return std::make_unique<FinishedRead>(std::move(result));
}

// Callers get a task in each case; a missing file shows up as an error from the first `poll`, not
// here.
std::unique_ptr<ReadTask> open_file(std::string_view path, const DataFiles& files) {
    MemLookup found =
        files.memfs != nullptr ? files.memfs->lookup(path) : MemLookup{MemDisk{std::string(path)}};
    if (auto* disk = std::get_if<MemDisk>(&found)) return files.disk(disk->path);
    if (auto* file = std::get_if<MemFound>(&found)) return finished_read(std::move(file->bytes));
    return finished_read(std::unexpected(fmt::format("{}: not in the converted original pack", path)));
}

}  // namespace kestrel::game::store
