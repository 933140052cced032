/*
 * Lists folders for a browser, marks those that hold known game files, and does so in a job so
 * that the caller need not wait on the disk. spawn_scan_thread packs a request and a copy of the
 * probe into the job, run_scan turns the request into one message there, and poll_scan_job fetches
 * it on the caller's side. Listings are put together by list_folder from the sorted subfolders,
 * the matching file names and at most one probe. To list_folder an absent folder means the drives.
 * Failures to open a folder or start a job travel as std::expected values.
 */
#include "kestrel/game/screens/original/scan.hpp"

#include <algorithm>
#include <array>
#include <system_error>

#include "kestrel/game/store/places.hpp"
#include "kestrel/text/case.hpp"
#include "kestrel/text/path.hpp"
#include "kestrel/text/utf8.hpp"

namespace kestrel::game::original {

namespace {

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The size test must come first, because std::equal reads as many characters from b as a holds.
// Bytes outside A to Z compare as they are, so UTF-8 sequences have to match exactly.
bool equals_ascii_nocase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii_lower(x) == ascii_lower(y);
           });
}

// The error_code overload does not throw, so a path that is missing or cannot be queried simply
// counts as no folder.
bool is_folder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

std::vector<SubFolder> drives() {
    std::vector<SubFolder> out;
    for (fs::path& root : store::drive_roots())
        out.push_back({path_text(root), std::move(root), false});
    return out;
}

}  // namespace

char32_t fold_char(char32_t c) {
    return text::to_lower(c);
}

// Builds a sort key for names. A byte that does not decode becomes U+FFFD and reading goes on one
// byte later, so a broken name still gets a key and the loop still ends.
std::string fold_text(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t pos = 0; pos < s.size();) {
        const auto decoded = text::decode(s, pos);
        text::append(out, decoded ? fold_char(decoded->cp) : U'\uFFFD');
        pos += decoded ? decoded->len : 1;
    }
    return out;
}

std::string path_text(const fs::path& path) {
    return text::path_text(path);
}

std::string folder_display_text(const std::optional<fs::path>& folder) {
    return folder ? path_text(*folder) : std::string("드라이브");
}

// Any of the first three names settles the answer at once. PLOT0.Q9 and PRIME.EXE count only
// together, and since the directory order is not fixed, both flags are gathered until the end. A
// folder that cannot be opened gives false.
bool looks_like_original_folder(const fs::path& folder) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) return false;
    bool plot = false;
    bool prime = false;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        const std::string name = text::path_text(it->path().filename());
        if (equals_ascii_nocase(name, "VOL1.Q9I") || equals_ascii_nocase(name, "FLDMAP.Q9") ||
            equals_ascii_nocase(name, "vardenholm1_launcher.exe"))
            return true;
        plot = plot || equals_ascii_nocase(name, "PLOT0.Q9");
        prime = prime || equals_ascii_nocase(name, "PRIME.EXE");
        if (error) break;
    }
    return plot && prime;
}

// Names are raised to ASCII upper case before the suffix tests and are returned that way, so
// "plot0.q9" comes out as "PLOT0.Q9". They suit display and comparison; on a case-sensitive file
// system they may not open the file.
std::vector<std::string> original_files_in(const fs::path& folder) {
    std::vector<std::string> out;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) return out;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        std::string name = text::path_text(it->path().filename());
        for (char& c : name)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (name.ends_with(".Q9") || name.ends_with(".Q9I") || name == "PRIME.EXE") out.push_back(name);
        if (error) break;
    }
    std::ranges::sort(out);
    return out;
}

// Failing to open the folder is an error with the system's message, while an empty folder is a
// success with no rows.
std::expected<std::vector<SubFolder>, std::string> read_subfolders(const std::optional<fs::path>& folder) {
    if (!folder) return drives();
    std::error_code error;
    fs::directory_iterator it(*folder, error);
    if (error) return std::unexpected(error.message());
    struct Entry {
        std::string key;            // the name folded to lower case
        std::string name;           // as shown
        fs::path::string_type raw;  // the name as the system spells it
        fs::path path;
    };
    std::vector<Entry> entries;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        const fs::path& path = it->path();
        fs::path::string_type raw = path.filename().native();
        // The cheap tests on the first character run before is_folder, which spares a file system
        // query for entries starting with a dot or a dollar sign.
        if (!raw.empty() && raw[0] != '.' && raw[0] != '$' && is_folder(path)) {
            std::string name = text::path_text(path.filename());
            // Braced initialisers are evaluated left to right, so the key is folded from name
            // before name is moved away. Swapping the first two members would fold a moved-from
            // string.
            entries.push_back({fold_text(name), std::move(name), std::move(raw), path});
        }
        // An entry the system cannot go past ends the reading; what was read stays.
        if (error) break;
    }
    // Directory order is unspecified, so the list is sorted by folded key. Names that fold alike,
    // such as "Games" and "games", are told apart by their raw spelling, which keeps their order
    // the same on each reading.
    std::ranges::stable_sort(entries, [](const Entry& a, const Entry& b) {
        if (a.key != b.key) return a.key < b.key;
        return a.raw < b.raw;
    });
    // Cutting after the sort keeps the first names in sorted order, not the first ones the system
    // happened to return.
    if (entries.size() > kListedFolders) entries.resize(kListedFolders);
    std::vector<SubFolder> out;
    out.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Checking a row opens that folder, so the short circuit limits this work to the first
        // kStarredFolders rows. Later rows stay unstarred without having been looked at.
        const bool starred = i < kStarredFolders && looks_like_original_folder(entries[i].path);
        out.push_back({std::move(entries[i].name), std::move(entries[i].path), starred});
    }
    return out;
}

// Probes at most once. A folder that itself looks right is probed directly; otherwise a lone
// starred subfolder is probed and becomes the candidate if the result is Supported. Lists longer
// than kStarredFolders are passed over, because their later rows were not examined and a count of
// one would prove nothing. Drives carry no stars, so they yield no candidate.
FolderListing list_folder(const std::optional<fs::path>& folder, const ProbeFn& probe) {
    FolderListing listing{read_subfolders(folder), std::nullopt, folder, std::nullopt, {}};
    if (folder) listing.original_files = original_files_in(*folder);
    if (folder && looks_like_original_folder(*folder)) {
        listing.own_probe = probe(text::path_string(*folder));
    } else if (listing.subfolders && !listing.subfolders->empty() &&
               listing.subfolders->size() <= kStarredFolders) {
        const auto& subs = *listing.subfolders;
        if (std::ranges::count_if(subs, &SubFolder::has_original_files) == 1) {
            const SubFolder& starred = *std::ranges::find_if(subs, &SubFolder::has_original_files);
            const original::ProbeResult result = probe(text::path_string(starred.path));
            if (std::holds_alternative<original::ProbeResult::Supported>(result.value))
                listing.candidate = starred;
        }
    }
    return listing;
}

// Climbs from the saved path to the nearest folder that still exists: if "/data/games/old" is
// gone, "/data/games" is tried next. An empty parent, or a root that is its own parent, ends the
// climb. Then come the home folder and the working directory; with neither, the result is empty
// and the browser shows the drives.
std::optional<fs::path> browser_start_folder(const std::optional<std::string>& saved) {
    if (saved && !saved->empty()) {
        for (fs::path path = text::path_from_utf8(*saved);;) {
            if (is_folder(path)) return path;
            fs::path parent = path.parent_path();
            if (parent.empty() || parent == path) break;
            path = std::move(parent);
        }
    }
    if (auto home = store::home_folder()) return home;
    std::error_code error;
    fs::path current = fs::current_path(error);
    if (!error && is_folder(current)) return current;
    return std::nullopt;
}

std::expected<fs::path, std::string> resolve_typed_path(std::string_view typed,
                                                        const std::optional<fs::path>& base) {
    constexpr std::string_view kEmpty = "경로를 입력해 주세요";
    std::string_view s = text::trim(typed);
    if (s.empty()) return std::unexpected(std::string(kEmpty));
    // Removes at most one pair of each quote, double before single, and trims again inside. The
    // size test keeps a lone quote character from being taken as both ends.
    for (const char quote : {'"', '\''}) {
        if (s.size() >= 2 && s.front() == quote && s.back() == quote) {
            s = text::trim(s.substr(1, s.size() - 2));
            if (s.empty()) return std::unexpected(std::string(kEmpty));
        }
    }
    const std::string shown(s);
    // The drive reading is tried first; other text is taken as a UTF-8 path. A relative path is
    // joined to base, and without a base fs::absolute resolves it against the working directory.
    fs::path path = store::typed_drive_root(shown).value_or(text::path_from_utf8(shown));
    if (path.is_relative() && base) path = *base / path;
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    if (error) return std::unexpected(shown + ": " + error.message());
    absolute = absolute.lexically_normal();
    if (is_folder(absolute)) return absolute;
    // A typed file leads to the folder that holds it, so "/data/game/PRIME.EXE" gives
    // "/data/game".
    if (fs::exists(absolute, error)) {
        // A trailing separator leaves an empty file name, whose parent is the path itself.
        fs::path parent = absolute.parent_path();
        if (!parent.empty() && is_folder(parent)) return parent;
    }
    return std::unexpected("폴더를 찾을 수 없습니다: " + shown);
}

// Each request kind yields one message. The select and path values are handed back unchanged, so
// the receiver can match the answer to what it asked. The last branch takes the remaining kind, a
// typed path, and lists the folder as soon as the text resolves.
ScanMessage run_scan(const ScanRequest& request, const ProbeFn& probe) {
    return std::visit(
        [&](const auto& r) -> ScanMessage {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, scan::Listing>) {
                return {ScanMessage::Listing{list_folder(r.folder, probe), r.select}};
            } else if constexpr (std::is_same_v<R, scan::Check>) {
                return {ScanMessage::Probed{probe(text::path_string(r.path)), r.path}};
            } else if constexpr (std::is_same_v<R, scan::BrowserOpen>) {
                return {
                    ScanMessage::Listing{list_folder(browser_start_folder(r.saved), probe), std::nullopt}};
            } else if constexpr (std::is_same_v<R, scan::Status>) {
                return {ScanMessage::Status{probe(r.saved)}};
            } else {
                auto folder = resolve_typed_path(r.text, r.base);
                if (!folder) return {ScanMessage::PathChecked{std::unexpected(std::move(folder.error()))}};
                return {ScanMessage::PathChecked{list_folder(*folder, probe)}};
            }
        },
        request);
}

ScanTools default_scan_tools() {
    return {
        [](const std::string& folder) { return original::probe_install_folder(folder); },
        [](ScanWork work) { return shell::spawn_job("background-read", std::move(work)); },
    };
}

// Replaces just the probe and keeps the default way of starting jobs. The lambda owns a share of
// the service, so a probe copied into a running job keeps the service alive. A null service leaves
// the default probe in place.
ScanTools scan_tools_over(std::shared_ptr<original::OriginalModeService> service) {
    ScanTools tools = default_scan_tools();
    if (service) {
        tools.probe = [service = std::move(service)](const std::string& folder) {
            return service->probe_original_folder(folder);
        };
    }
    return tools;
}

// The job owns its request and probe, so it does not depend on tools or the caller's request after
// this returns. A failed start is stored in the handle and surfaces through poll_scan_job.
ScanJob spawn_scan_thread(const ScanTools& tools, ScanRequest request, std::string display) {
    auto handle =
        tools.start([request = std::move(request), probe = tools.probe] { return run_scan(request, probe); });
    if (!handle) handle = std::unexpected("작업 스레드를 시작하지 못했습니다: " + handle.error());
    return {std::move(display), std::move(handle)};
}

// An empty result means there is no outcome yet and the caller should poll again. A job that never
// started and one that ended in an error both become Failed, with the text kept.
std::optional<ScanMessage> poll_scan_job(ScanJob& job) {
    if (!job.handle) return ScanMessage{ScanMessage::Failed{job.handle.error()}};
    auto outcome = job.handle->take();
    if (!outcome) return std::nullopt;
    if (!*outcome) return ScanMessage{ScanMessage::Failed{"읽다가 오류가 났습니다: " + outcome->error()}};
    return std::move(**outcome);
}

}  // namespace kestrel::game::original
