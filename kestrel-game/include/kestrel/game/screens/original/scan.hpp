#pragma once

// The file-system side of choosing the install folder: listing folders for the browser, the quick test
// whether a folder looks like an install, where the browser starts, typed paths, and the background scans
// that run them on a short-lived worker so that the frame never waits for a slow disk.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kestrel/game/original/service.hpp"
#include "kestrel/game/shell/jobs.hpp"

namespace kestrel::game::original {

namespace fs = std::filesystem;

// One folder the browser can enter. `name` is the file name as text (bytes that are not UTF-8 shown as
// U+FFFD), or the whole path for a drive.
struct SubFolder {
    std::string name;
    fs::path path;
    bool has_original_files = false;
};

// Only the first this many sub-folders get the install test (and a candidate is only looked for when there
// are no more than this many).
inline constexpr std::size_t kStarredFolders = 300;
// A listing keeps at most this many sub-folders.
inline constexpr std::size_t kListedFolders = 1000;

struct FolderListing {
    std::expected<std::vector<SubFolder>, std::string> subfolders;
    std::optional<original::ProbeResult>
        own_probe;                       // the listed folder itself, when it looks like an install
    std::optional<fs::path> folder;      // none: the list of drives
    std::optional<SubFolder> candidate;  // the one sub-folder holding a supported install
    // The install's files in the listed folder itself (upper case, sorted), so that a folder holding only
    // some of them can say what is missing.
    std::vector<std::string> original_files;
};

using ProbeFn = std::function<original::ProbeResult(const std::string& folder)>;

// The folder's sub-folders sorted for the browser; none: the drives.
[[nodiscard]] std::expected<std::vector<SubFolder>, std::string> read_subfolders(
    const std::optional<fs::path>& folder);
// The folder holds one of the install's marker files (names in any case).
[[nodiscard]] bool looks_like_original_folder(const fs::path& folder);
// The names (upper case, sorted) of the files in the folder that belong to an install: the archives
// (".Q9", ".Q9I") and PRIME.EXE.
[[nodiscard]] std::vector<std::string> original_files_in(const fs::path& folder);
[[nodiscard]] FolderListing list_folder(const std::optional<fs::path>& folder, const ProbeFn& probe);
// The saved folder or its nearest existing ancestor, else the home folder, else the working directory;
// none: the drives.
[[nodiscard]] std::optional<fs::path> browser_start_folder(const std::optional<std::string>& saved);
// A typed or pasted path as a folder: quotes and blanks removed, relative paths taken inside `base`, a file
// standing for the folder that holds it.
[[nodiscard]] std::expected<fs::path, std::string> resolve_typed_path(std::string_view text,
                                                                      const std::optional<fs::path>& base);
// A path's text as the player sees it (bytes that are not UTF-8 shown as U+FFFD).
[[nodiscard]] std::string path_text(const fs::path& path);
// "드라이브" for the list of drives.
[[nodiscard]] std::string folder_display_text(const std::optional<fs::path>& folder);
// Lower case by the Unicode simple mapping, with no locale, for sorting and type-ahead.
[[nodiscard]] char32_t fold_char(char32_t c);
[[nodiscard]] std::string fold_text(std::string_view text);

// What a scan answers.
namespace scan_message {
struct Status {
    original::ProbeResult result;
};
struct Listing {
    FolderListing listing;
    std::optional<fs::path> select;
};
struct PathChecked {
    std::expected<FolderListing, std::string> result;
};
struct Probed {
    original::ProbeResult result;
    fs::path path;
};
struct Clipboard {
    std::expected<std::optional<std::string>, std::string> result;
};
struct Failed {
    std::string message;
};
}  // namespace scan_message

struct ScanMessage {
    using Status = scan_message::Status;
    using Listing = scan_message::Listing;
    using PathChecked = scan_message::PathChecked;
    using Probed = scan_message::Probed;
    using Clipboard = scan_message::Clipboard;
    using Failed = scan_message::Failed;
    std::variant<Status, Listing, PathChecked, Probed, Clipboard, Failed> value;
};

// The five scans and their inputs, which the worker owns.
namespace scan {
struct Listing {
    std::optional<fs::path> folder;
    std::optional<fs::path> select;
};
struct Check {
    fs::path path;
};
struct BrowserOpen {
    std::optional<std::string> saved;
};
struct Status {
    std::string saved;
};
struct TypedPath {
    std::string text;
    std::optional<fs::path> base;
};
}  // namespace scan
using ScanRequest =
    std::variant<scan::Listing, scan::Check, scan::BrowserOpen, scan::Status, scan::TypedPath>;

// The scan's work, as the worker runs it.
[[nodiscard]] ScanMessage run_scan(const ScanRequest& request, const ProbeFn& probe);

using ScanWork = std::function<ScanMessage()>;
using ScanStarter = std::function<std::expected<shell::JobHandle<ScanMessage>, std::string>(ScanWork work)>;

// How scans reach the disk and start their threads; the default probes with `probe_install_folder` and
// starts a thread "background-read".
struct ScanTools {
    ProbeFn probe;
    ScanStarter start;
};
[[nodiscard]] ScanTools default_scan_tools();
// The same with the probe of the service; the workers keep the service alive while they run.
[[nodiscard]] ScanTools scan_tools_over(std::shared_ptr<original::OriginalModeService> service);

// A running scan with the text the reading bar shows. Dropping it abandons the worker, which runs to its
// end unobserved.
struct ScanJob {
    std::string display;
    std::expected<shell::JobHandle<ScanMessage>, std::string> handle;
};

[[nodiscard]] ScanJob spawn_scan_thread(const ScanTools& tools, ScanRequest request, std::string display);
// Never waits: none while the worker runs, else its message (a start failure or a crash as `Failed`).
[[nodiscard]] std::optional<ScanMessage> poll_scan_job(ScanJob& job);

}  // namespace kestrel::game::original
