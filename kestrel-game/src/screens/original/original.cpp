/*
 * Runs the screen where the player picks the original game's folder and switches between its
 * pictures and the base pack. page_ holds the main page or the folder browser, lines_ the text
 * above it, and menu_ the rows, whose indexes must match the page's entries. Folder reading goes
 * through a scan job: start_scan sets job_, update polls it, and handle_scan_message turns the
 * result into a new page, a toast, or a request to pop or reload. A blocking job holds back input
 * other than cancel, while the saved folder's check runs behind the main page. When typed_path_ is
 * set, the path entry takes the menu's place in the browser.
 */
#include "kestrel/game/screens/original/original.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <fmt/core.h>

#include "kestrel/game/assets/store.hpp"
#include "kestrel/game/context.hpp"
#include "kestrel/game/flow_event.hpp"
#include "kestrel/game/gfx/draw.hpp"
#include "kestrel/game/store/data_dirs.hpp"
#include "kestrel/game/store/memfs.hpp"
#include "kestrel/game/ui/cues.hpp"
#include "kestrel/game/ui/panel.hpp"
#include "kestrel/game/ui/toast.hpp"
#include "kestrel/platform/log.hpp"
#include "kestrel/text/path.hpp"
#include "kestrel/text/utf8.hpp"

namespace kestrel::game {

namespace original {
namespace {

using gfx::FontKind;
using gfx::rgb;
using platform::Key;

constexpr platform::Color kBackground = rgb(10, 13, 28);
constexpr platform::Color kTitle = rgb(245, 208, 106);
constexpr platform::Color kText = rgb(244, 241, 228);
constexpr platform::Color kHint = rgb(169, 176, 212);
constexpr platform::Color kGood = rgb(142, 240, 160);
constexpr platform::Color kBad = rgb(255, 138, 122);

constexpr std::string_view kEllipsis = "…";
constexpr std::string_view kDescription =
    "가지고 있는 원작(Kaldrum Vardenholm 한국어 DOS/V판·중국어 DOS판)의 설치 폴더를 고르면, 원작의 얼굴·유닛·"
    "지형·전투 맵 그림으로 플레이합니다. 원작 파일은 읽기만 하고, 변환한 그림은 저장하지 않고 실행할 때마다 "
    "다시 "
    "만듭니다. 아직 변환하지 못한 것은 기본 팩의 것을 씁니다.";
constexpr std::string_view kNoClipboardText = "클립보드에 텍스트가 없습니다";
constexpr std::string_view kPathEntryHint =
    "새 경로를 입력하거나 붙여 넣고(Ctrl+V) Enter — 지우기: Ctrl+Backspace · Esc: 목록으로";
constexpr std::string_view kNotUnicode =
    "폴더 경로에 저장할 수 없는 문자가 있습니다(유니코드가 아닌 이름). 폴더 이름을 바꾸거나 다른 곳으로 옮겨 "
    "주세요.";

// The byte offset where each character of a text begins, and the text's end.
std::vector<std::size_t> char_starts(std::string_view s) {
    // For "a가" the result is {0, 1, 4}: the last entry is the size, so there is one more entry
    // than there are characters. Empty text gives {0}.
    std::vector<std::size_t> out;
    for (std::size_t pos = 0; pos < s.size();) {
        out.push_back(pos);
        const auto decoded = text::decode(s, pos);
        // A byte that does not decode counts as one character of its own, so the loop still moves
        // on and ends on broken text.
        pos += decoded ? decoded->len : 1;
    }
    out.push_back(s.size());
    return out;
}

// Measures in the main font at scale 1, the same as draw() uses for the typed path and the path of
// a running scan, so text fitted with it fits there.
float body_width(gfx::Gfx& gfx, std::string_view s) {
    return gfx.measure_text(s, FontKind::Main, 1);
}

// An empty optional counts as not supported, so callers can pass a check that has not finished or
// was not made.
bool supported(const std::optional<original::ProbeResult>& result) {
    return result && std::holds_alternative<original::ProbeResult::Supported>(result->value);
}

// The pointer leads into the given result and must not outlive it. Any alternative other than
// Supported and Unsupported carries no identification here and gives null.
const import::edition::EditionIdentification* identification(const original::ProbeResult& result) {
    if (const auto* s = std::get_if<original::ProbeResult::Supported>(&result.value))
        return &s->identification;
    if (const auto* u = std::get_if<original::ProbeResult::Unsupported>(&result.value))
        return &u->identification;
    return nullptr;
}

// Covers 0 to 31, and 127 to 159, which is DEL and the C1 controls.
bool control_char(char32_t c) {
    return c < 32 || (c >= 127 && c <= 159);
}

}  // namespace

// Shortens from the end, for names whose beginning tells them apart. The result may still be wider
// than asked when the ellipsis alone does not fit.
std::string fit_label_end(gfx::Gfx& gfx, std::string_view s, float width) {
    if (body_width(gfx, s) <= width) return std::string(s);
    const std::vector<std::size_t> starts = char_starts(s);
    // The longest prefix is tried first. Three characters give four starts, so n runs 2, 1, 0: the
    // first try drops one character and the last keeps only the ellipsis.
    for (std::size_t n = starts.size() - 1; n-- > 0;) {
        std::string candidate = std::string(s.substr(0, starts[n])) + std::string(kEllipsis);
        if (body_width(gfx, candidate) <= width) return candidate;
    }
    return std::string(kEllipsis);
}

// Shortens from the front, because the end of a path names the folder itself and, while typing, is
// where the new characters appear.
std::string fit_path_start(gfx::Gfx& gfx, std::string_view s, float width) {
    if (body_width(gfx, s) <= width) return std::string(s);
    const float ellipsis = body_width(gfx, kEllipsis);
    const std::vector<std::size_t> starts = char_starts(s);
    // Starts at 1, since the whole text has already failed to fit. Each step drops one more
    // leading character, down to an empty suffix at the end offset.
    for (std::size_t i = 1; i < starts.size(); ++i) {
        const std::string_view suffix = s.substr(starts[i]);
        if (body_width(gfx, suffix) + ellipsis <= width) return std::string(kEllipsis) + std::string(suffix);
    }
    return std::string(kEllipsis);
}

// kPathCap counts characters rather than bytes, so the cut does not split a multi-byte character.
std::string cap_path_text(std::string_view s) {
    return std::string(s.substr(0, text::byte_offset_of_char(s, kPathCap)));
}

// Takes the text before the first newline, as a path is a single line. A blank first line gives
// nothing even if later lines have text, and spaces around a path are kept, as they may belong to
// it.
std::optional<std::string> clipboard_first_line(std::string_view clipboard) {
    std::string_view line = clipboard.substr(0, clipboard.find('\n'));
    // The carriage return is dropped only when a newline followed it: "C:\Games\r\nmore" gives
    // "C:\Games", while text without a newline is left as it is.
    if (line.size() < clipboard.size() && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (text::trim(line).empty()) return std::nullopt;
    return std::string(line);
}

// Picks the most telling reason first: a file that should have named the edition but did not, then
// the pair that should have, and last the case where neither is there. Names are compared exactly,
// including case.
std::string missing_original_text(std::span<const std::string> files) {
    const auto has = [&](std::string_view name) { return std::ranges::find(files, name) != files.end(); };
    if (has("VOL1.Q9I"))
        return "VOL1.Q9I는 있지만 지원하는 판본(한국어 DOS/V판·중국어 DOS판)의 것으로 알아보지 못했습니다";
    if (has("PRIME.EXE") && has("PLOT0.Q9"))
        return "PRIME.EXE와 PLOT0.Q9는 있지만 게임의 글자로 판본을 알아보지 못했습니다";
    // Names at most three files. Four files A to D read "A, B, C 등".
    std::string shown;
    for (std::size_t i = 0; i < files.size() && i < 3; ++i)
        shown += (i == 0 ? "" : ", ") + files[i];
    if (files.size() > 3) shown += " 등";
    return "원작 파일(" + shown +
           ")은 있지만 판본을 알아볼 파일(VOL1.Q9I, 또는 PRIME.EXE와 PLOT0.Q9)이 없습니다. 원작을 설치한 "
           "폴더를 고르세요";
}

}  // namespace original

using namespace original;

namespace {

bool system_held(const platform::KeySet& keys) {
    return keys.is_down(platform::Key::LeftSystem) || keys.is_down(platform::Key::RightSystem);
}

bool ctrl_or_system_held(const platform::KeySet& keys) {
    return keys.is_down(platform::Key::LeftCtrl) || keys.is_down(platform::Key::RightCtrl) ||
           system_held(keys);
}

ScreenRequest pop() {
    return {ScreenRequest::Pop{}};
}

void cue(ScreenContext& app, std::string_view name) {
    ui::AudioCues(app.audio, app.assets).play_cue(name);
}

}  // namespace

OriginalScreen::OriginalScreen(bool picker, ScanTools tools)
    : picker_mode_(picker), tools_(std::move(tools)) {
    // An empty menu stands in until a page is built and layout_menu replaces it.
    menu_ = ui::Menu::create({}, 1);
}

// Coming back from a screen above keeps the page, the cursor and any running job. A fresh entry
// starts at the browser in picker mode, and at the main page otherwise.
void OriginalScreen::enter(ScreenContext& app, bool resumed) {
    if (resumed) return;
    if (picker_mode_) {
        open_folder_browser(app, true);
    } else {
        show_main_page(app);
    }
}

// Each call replaces job_, so one scan at most is followed and an earlier one's result is no
// longer read. The start time lets draw() hold back the progress panel for short scans.
void OriginalScreen::start_scan(ScreenContext& app, ScanRequest request, std::string display, bool blocking) {
    job_ = spawn_scan_thread(tools_, std::move(request), std::move(display));
    job_started_ = app.time;
    job_blocking_ = blocking;
    // Cleared for each scan. open_folder_browser sets it again after this call, so setting it
    // before would be lost.
    job_from_saved_ = false;
}

// Drops the old verdict, since the saved folder may have changed, and checks it again without
// blocking the menu. The scan must start before the text is built, because original_status_text
// reads job_ to say that the check is running.
void OriginalScreen::show_main_page(ScreenContext& app) {
    status_.reset();
    job_.reset();
    if (const auto& saved = app.settings.original_dir) start_scan(app, scan::Status{*saved}, *saved, false);
    original_status_text(app);
}

void OriginalScreen::add_status_lines(ScreenContext& app, std::string_view s, platform::Color color) {
    // Text is drawn from x = 28, so 56 leaves the same margin on both sides. draw() uses the same
    // small font that the wrapping measures with.
    const float w = app.gfx.canvas().screen_size().w;
    for (std::string& line : gfx::wrap_text(app.gfx, s, FontKind::Small, 1, w - 56))
        lines_.push_back({std::move(line), color});
}

// Rebuilds lines_, page_ and menu_ together from the settings, status_ and job_. It runs again
// when the check ends, and the new menu does not keep the old cursor; handle_scan_message puts it
// back.
void OriginalScreen::original_status_text(ScreenContext& app) {
    lines_.clear();
    add_status_lines(app, kDescription, kHint);
    lines_.push_back({"", kText});
    if (const auto& saved = app.settings.original_dir) {
        add_status_lines(app, "원작 폴더: " + *saved, kText);
        if (status_) {
            add_status_lines(app, original::original_check_message(*status_),
                             supported(status_) ? kGood : kBad);
        } else {
            // With no verdict, a job still set means the check is running. No job means it failed.
            add_status_lines(app, job_ ? "판본을 확인하는 중…" : "판본을 확인하지 못했습니다", kHint);
        }
    } else {
        add_status_lines(app, "원작 폴더: 아직 고르지 않았습니다", kText);
    }
    // What is being played is judged by whether a root is mounted, not by the original_mode
    // setting, which takes effect through a reload.
    const bool mounted = app.memfs.root().has_value();
    if (mounted) {
        add_status_lines(app, "지금: 원작 모드로 플레이하고 있습니다", kTitle);
    } else if (app.data_dirs.chosen_by_player) {
        add_status_lines(
            app, "지금: --data로 지정한 팩으로 플레이하고 있습니다(원작 모드 설정은 적용되지 않습니다)",
            kTitle);
    } else {
        add_status_lines(app, "지금: 기본 팩으로 플레이하고 있습니다", kTitle);
    }

    // The first row offers the mode not in use now, so its kind can differ from one build to the
    // next.
    page::Main main;
    main.entries = {mounted ? MainEntry::PlayBasePack : MainEntry::PlayOriginal, MainEntry::ChooseFolder,
                    MainEntry::Back};
    std::vector<ui::MenuItem> items;
    // One item is pushed per entry in the same order, because update_main looks up the confirmed
    // row's index in entries.
    for (MainEntry entry : main.entries) {
        switch (entry) {
            case MainEntry::PlayOriginal:
                // This row can be chosen only once the saved folder's check has come back as
                // supported. Until then it is disabled.
                items.push_back(
                    {"원작 모드로 플레이", std::nullopt, std::nullopt, supported(status_), false});
                break;
            case MainEntry::PlayBasePack:
                items.push_back(ui::MenuItem::plain("기본 팩으로 플레이"));
                break;
            case MainEntry::ChooseFolder:
                items.push_back(ui::MenuItem::plain("원작 폴더 고르기…"));
                break;
            case MainEntry::Back:
                items.push_back(ui::MenuItem::plain("돌아가기"));
                break;
        }
    }
    ui::Menu menu = ui::Menu::create(std::move(items), 1);
    menu.scroll = 0;
    page_ = std::move(main);
    layout_menu(app, std::move(menu));
}

// Shows a finished listing as the browser page. select names a folder to put the cursor on, which
// is how climbing to a parent returns to the folder just left.
void OriginalScreen::original_folder_browser(ScreenContext& app, const FolderListing& listing,
                                             const std::optional<fs::path>& select) {
    lines_.clear();
    add_status_lines(app, "위치: " + folder_display_text(listing.folder), kText);
    const bool own_supported = supported(listing.own_probe);
    // The reader's evidence is in English and for whoever reads the log; the screen says it in Korean.
    if (listing.own_probe) {
        if (const auto* found = identification(*listing.own_probe))
            for (const std::string& line : found->evidence)
                app.log().info(platform::log_target::kOriginal,
                               fmt::format("{}: {}", folder_display_text(listing.folder), line));
    }
    const auto* unknown = listing.own_probe
                              ? std::get_if<original::ProbeResult::Unsupported>(&listing.own_probe->value)
                              : nullptr;
    // An unknown edition is told apart from a known but unsupported one: when some of the
    // install's files are present, saying which file is missing helps more than the general
    // verdict.
    const bool no_edition =
        unknown != nullptr && unknown->identification.id == import::edition::EditionId::unknown;
    // The first matching case gives the message: a folder that cannot be read, its own verdict, an
    // incomplete install, a candidate subfolder, then general advice. With an unknown edition,
    // some install files and also a candidate, the candidate's message is shown.
    if (!listing.subfolders) {
        add_status_lines(app, "이 폴더를 읽을 수 없습니다: " + listing.subfolders.error(), kBad);
    } else if (listing.own_probe && !(no_edition && !listing.original_files.empty())) {
        add_status_lines(app, original::original_check_message(*listing.own_probe),
                         own_supported ? kGood : kBad);
    } else if (!listing.candidate && !listing.original_files.empty()) {
        // Some of the install's files, but not what tells the edition: "이 폴더 사용" stays grey, and this
        // says why.
        add_status_lines(app, missing_original_text(listing.original_files), kBad);
    } else if (listing.candidate) {
        const std::string& name = listing.candidate->name;
        add_status_lines(
            app, "원작 파일은 " + name + " 폴더 안에 있습니다. \"" + name + " 폴더 사용\"을 고르세요.",
            kGood);
    } else {
        std::string hint =
            "원작 파일(VOL1.Q9I, FLDMAP.Q9 등)이 있는 폴더로 들어가세요. ★는 원작 파일이 있는 폴더입니다.";
        // With more subfolders than this, a missing star on a later row does not mean the folder
        // lacks the files, so the hint says so.
        if (listing.subfolders->size() > kStarredFolders)
            hint += fmt::format(" 폴더가 많아 이름순 앞 {}개에만 ★를 표시합니다.", kStarredFolders);
        hint += " 경로를 알면 \"경로 입력…\"이나 Ctrl+V로 붙여 넣을 수 있습니다.";
        add_status_lines(app, hint, kHint);
    }

    // A listing without a folder is the top level, where there is nothing to use and nothing
    // above. Typing a path is offered in every case, so the menu is not empty even when the folder
    // could not be read.
    page::Browse browse{{}, listing.folder};
    if (listing.folder) browse.entries.push_back({BrowserEntry::UseThisFolder{}});
    if (listing.candidate) browse.entries.push_back({BrowserEntry::Candidate{*listing.candidate}});
    browse.entries.push_back({BrowserEntry::TypePath{}});
    if (listing.folder) browse.entries.push_back({BrowserEntry::Parent{}});
    if (listing.subfolders)
        for (const SubFolder& sub : *listing.subfolders)
            browse.entries.push_back({BrowserEntry::Folder{sub}});

    const float label_width = app.gfx.canvas().screen_size().w - 100;
    std::vector<ui::MenuItem> items;
    // These remember rows by their index in entries. The loop pushes one item for each entry,
    // which keeps the two lists in step for update_browser and type_ahead.
    std::optional<std::size_t> candidate_row, first_folder, parent_row, selected;
    for (std::size_t i = 0; i < browse.entries.size(); ++i) {
        const auto& e = browse.entries[i].value;
        if (std::holds_alternative<BrowserEntry::UseThisFolder>(e)) {
            items.push_back({"이 폴더 사용", std::nullopt, std::nullopt, own_supported, false});
        } else if (const auto* c = std::get_if<BrowserEntry::Candidate>(&e)) {
            candidate_row = i;
            items.push_back({fit_label_end(app.gfx, c->folder.name + " 폴더 사용", label_width), "★",
                             std::nullopt, true, false});
        } else if (std::holds_alternative<BrowserEntry::TypePath>(e)) {
            items.push_back({"경로 입력…", std::nullopt, "Ctrl+V", true, false});
        } else if (std::holds_alternative<BrowserEntry::Parent>(e)) {
            parent_row = i;
            items.push_back({"..", std::nullopt, "상위 폴더", true, false});
        } else if (const auto* f = std::get_if<BrowserEntry::Folder>(&e)) {
            if (!first_folder) first_folder = i;
            if (select && !selected && f->folder.path == *select) selected = i;
            items.push_back({fit_label_end(app.gfx, f->folder.name, label_width),
                             f->folder.has_original_files ? std::optional<std::string>("★") : std::nullopt,
                             std::nullopt, true, false});
        }
    }
    // The folder just left comes first, then a candidate unless this folder is itself supported,
    // then the first subfolder, then the parent row. With rows use, type path, "..", A, an
    // unsupported folder starts on row 3, or on row 2 if A were not there. A supported folder
    // starts on row 0.
    std::size_t cursor = 0;
    if (selected) {
        cursor = *selected;
    } else if (candidate_row) {
        cursor = own_supported ? 0 : *candidate_row;
    } else if (!own_supported) {
        cursor = first_folder.value_or(parent_row.value_or(0));
    }

    ui::Menu menu = ui::Menu::create(std::move(items), 1);
    menu.prefix_width = 16;
    menu.wrap = false;
    menu.cursor = std::min<std::uint64_t>(cursor, menu.items.empty() ? 0 : menu.items.size() - 1);
    menu.scroll = 0;
    page_ = std::move(browse);
    layout_menu(app, std::move(menu));
}

// Places the menu under the text and becomes the owner of it. lines_ must be filled first, since
// its length sets the menu's top.
void OriginalScreen::layout_menu(ScreenContext& app, ui::Menu menu) {
    const Size screen = app.gfx.canvas().screen_size();
    // The text panel starts at 42 and is 12 per line plus 10 high, so it ends at 12n + 52; 8 more
    // gives the gap. update_path_entry and draw() repeat this sum and must change with it.
    const float top = 12.0f * static_cast<float>(lines_.size()) + 60;
    menu.x = 24;
    menu.y = top;
    menu.width = screen.w - 48;
    // Rows are 16 high. With a height of 360 and 5 lines, top is 120, 220 is left, and 13 rows
    // fit. The inner floor of 16 keeps a negative height from reaching the unsigned cast and
    // leaves at least one row.
    menu.visible_rows = std::max<std::uint64_t>(
        1, static_cast<std::uint64_t>(std::floor(std::max(screen.h - 8 - top - 12, 16.0f) / 16)));
    const std::uint64_t rows = menu.items.size();
    // The test for zero keeps rows - 1 from wrapping round to a huge number.
    if (rows > 0) menu.cursor = std::min(menu.cursor, rows - 1);
    // Scrolls just enough to show the cursor: with 13 visible rows and the cursor on 20, scroll
    // becomes 8 and rows 8 to 20 show. The last step stops the list from scrolling past its end.
    if (menu.cursor < menu.scroll) menu.scroll = menu.cursor;
    if (menu.cursor >= menu.scroll + menu.visible_rows) menu.scroll = menu.cursor + 1 - menu.visible_rows;
    menu.scroll = std::min(menu.scroll, rows > menu.visible_rows ? rows - menu.visible_rows : 0);
    menu_ = std::move(menu);
}

// Opens at the saved folder if asked and there is one, otherwise with no folder given. update
// calls it with false when the player gives up on a slow saved folder.
void OriginalScreen::open_folder_browser(ScreenContext& app, bool use_saved) {
    const auto& saved = app.settings.original_dir;
    if (use_saved && saved) {
        start_scan(app, scan::BrowserOpen{*saved}, *saved, true);
        job_from_saved_ = true;
    } else {
        start_scan(app, scan::BrowserOpen{std::nullopt}, "시작 위치", true);
    }
}

void OriginalScreen::start_folder_listing(ScreenContext& app, std::optional<fs::path> folder,
                                          std::optional<fs::path> select) {
    // The text is made before folder is moved into the request.
    std::string display = folder_display_text(folder);
    start_scan(app, scan::Listing{std::move(folder), std::move(select)}, std::move(display), true);
}

// Does nothing at the top level, where the page has no folder.
void OriginalScreen::list_parent(ScreenContext& app) {
    const auto* browse = std::get_if<page::Browse>(&page_);
    if (browse == nullptr || !browse->folder) return;
    const fs::path& folder = *browse->folder;
    fs::path parent = folder.parent_path();
    std::optional<fs::path> up;
    // The parent of a root path is the root itself, and a single relative name has an empty one.
    // In both cases up stays empty, which asks for the top level.
    if (!parent.empty() && parent != folder) up = std::move(parent);
    start_folder_listing(app, std::move(up), folder);
}

// In picker mode the browser is the whole screen, so leaving it closes the screen. Otherwise it
// goes back to the main page, which checks the saved folder again.
ScreenRequest OriginalScreen::leave_browser(ScreenContext& app) {
    if (picker_mode_) return pop();
    show_main_page(app);
    return {};
}

// Takes finished scans and also clipboard results, which paste_clipboard_path wraps as a message
// so that both report errors the same way. The caller must pass on the returned request, as it may
// close the screen or reload the game.
ScreenRequest OriginalScreen::handle_scan_message(ScreenContext& app, ScanMessage message) {
    const bool on_main = std::holds_alternative<page::Main>(page_);
    auto refuse = [&](std::string_view text) {
        cue(app, "error");
        ui::push_toast_str(app.toasts, text);
    };
    if (auto* failed = std::get_if<ScanMessage::Failed>(&message.value)) {
        refuse(failed->message);
        // On the main page the failed scan was opening the browser, so there is no listing to fall
        // back on. With a browser page up, the listing and any typed path stay as they were.
        if (on_main) {
            if (picker_mode_) return pop();
            show_main_page(app);
        }
        return {};
    }
    if (auto* status = std::get_if<ScanMessage::Status>(&message.value)) {
        status_ = std::move(status->result);
        if (const auto* main = std::get_if<page::Main>(&page_)) {
            // The entry under the cursor is remembered by its kind, not its row, so the player's
            // choice survives the rebuild of the menu.
            std::optional<MainEntry> kind;
            if (menu_.cursor < main->entries.size()) kind = main->entries[menu_.cursor];
            original_status_text(app);
            // Fetched again because original_status_text has replaced page_, and main now points
            // at the old content.
            const auto& entries = std::get<page::Main>(page_).entries;
            if (const auto it = std::ranges::find(entries, kind); kind && it != entries.end())
                menu_.select(static_cast<std::uint64_t>(it - entries.begin()));
        }
        return {};
    }
    if (auto* listing = std::get_if<ScanMessage::Listing>(&message.value)) {
        original_folder_browser(app, listing->listing, listing->select);
        return {};
    }
    if (auto* checked = std::get_if<ScanMessage::PathChecked>(&message.value)) {
        // A refused path leaves typed_path_ set, so the player can correct it and try again.
        if (!checked->result) {
            refuse(checked->result.error());
            return {};
        }
        cue(app, "confirm");
        // Must be cleared before the listing is shown, or update would go on sending input to the
        // path entry.
        typed_path_.reset();
        typed_prefilled_ = false;
        original_folder_browser(app, *checked->result, std::nullopt);
        return {};
    }
    if (auto* probed = std::get_if<ScanMessage::Probed>(&message.value)) {
        if (!std::holds_alternative<original::ProbeResult::Supported>(probed->result.value)) {
            refuse(original::original_check_message(probed->result));
            // Lists the folder again after a refusal, so the page shows what is there now.
            if (const auto* browse = std::get_if<page::Browse>(&page_))
                start_folder_listing(app, browse->folder, std::nullopt);
            return {};
        }
        // The settings hold the folder as text; a name that is not UTF-8 could not be found again.
        const auto folder = text::path_utf8(probed->path);
        if (!folder) {
            refuse(kNotUnicode);
            return {};
        }
        // Choosing a folder also turns original mode on. Both are saved before the reload is asked
        // for.
        app.settings.original_dir = *folder;
        app.settings.original_mode = true;
        app.save_settings();
        return flow_request({FlowEvent::Reload{}});
    }
    // std::get throws for any other alternative, so a new kind of message needs its own branch
    // above.
    auto& clipboard = std::get<ScanMessage::Clipboard>(message.value);
    if (!clipboard.result) {
        refuse(clipboard.result.error());
    } else if (!*clipboard.result) {
        refuse(kNoClipboardText);
    } else {
        // A paste over the folder the entry opened with replaces it, as typing does.
        const std::string kept = typed_prefilled_ ? std::string() : typed_path_.value_or("");
        typed_prefilled_ = false;
        // Appends to what was typed: "C:\Ga" and a pasted "mes" give "C:\Games". When pasted from
        // the browser there is nothing to keep, and setting typed_path_ is what opens the path
        // entry.
        typed_path_ = cap_path_text(kept + **clipboard.result);
    }
    return {};
}

ScreenRequest OriginalScreen::paste_clipboard_path(ScreenContext& app) {
    const auto clipboard = app.window().clipboard_text();
    // Starts as "no text", which stays true unless the window reports an error or hands over some
    // text.
    ScanMessage message{ScanMessage::Clipboard{std::optional<std::string>()}};
    if (!clipboard) {
        message = {ScanMessage::Clipboard{std::unexpected(clipboard.error())}};
    } else if (*clipboard) {
        message = {ScanMessage::Clipboard{clipboard_first_line(**clipboard)}};
    }
    return handle_scan_message(app, std::move(message));
}

ScreenRequest OriginalScreen::update(ScreenContext& app) {
    const platform::KeySet& keys = app.window().input().keys;
    if (job_ && job_blocking_) {
        // Read before the input is marked as consumed, as the next line would hide the key press
        // from this test.
        const bool cancel =
            !app.input.input_consumed && (keys.went_down(Key::Escape) || app.input.right_pressed);
        app.input.input_consumed = true;
        // The job is polled before cancel is acted on, so a result that arrives in the same frame
        // as the key press is used.
        std::optional<ScanMessage> message = poll_scan_job(*job_);
        if (message) {
            job_.reset();
            return handle_scan_message(app, std::move(*message));
        }
        if (!cancel) return {};
        cue(app, "cancel");
        job_.reset();
        // Giving up on the saved folder, for instance on a drive that does not answer, opens the
        // browser elsewhere. That new scan is not marked as saved, so a second cancel goes on to
        // the steps below.
        if (job_from_saved_) {
            open_folder_browser(app, false);
            return {};
        }
        // The main page here means that no listing has been shown yet, so there is no browser to
        // return to.
        if (std::holds_alternative<page::Main>(page_)) {
            if (picker_mode_) return pop();
            show_main_page(app);
        }
        return {};
    }
    if (job_) {
        // The saved folder's check is the one scan started without blocking. Control goes on to
        // the page below in the same frame, so the menu keeps answering.
        if (std::optional<ScanMessage> message = poll_scan_job(*job_)) {
            // Cleared before the text is rebuilt, because original_status_text would otherwise
            // still say that the check is running.
            job_.reset();
            if (auto* failed = std::get_if<ScanMessage::Failed>(&message->value)) {
                // A failed check of the saved folder is told once and leaves it unchecked; showing the main
                // page again would start the same check and fail again on every frame.
                cue(app, "error");
                ui::push_toast_str(app.toasts, failed->message);
                if (std::holds_alternative<page::Main>(page_)) original_status_text(app);
            } else {
                (void)handle_scan_message(app, std::move(*message));
            }
        }
    }
    // The path entry is not a page of its own: page_ stays Browse under it, and a set typed_path_
    // decides which of the two gets the input.
    if (std::holds_alternative<page::Main>(page_)) return update_main(app);
    if (typed_path_) return update_path_entry(app);
    return update_browser(app);
}

ScreenRequest OriginalScreen::update_main(ScreenContext& app) {
    ui::AudioCues cues(app.audio, app.assets);
    const ui::MenuEvent event = menu_.update(app.input, app.gfx, cues);
    if (event.kind == ui::MenuEvent::Kind::Cancelled) return pop();
    if (event.kind != ui::MenuEvent::Kind::Confirmed) return {};
    const auto& entries = std::get<page::Main>(page_).entries;
    if (event.index >= entries.size()) return {};
    switch (entries[event.index]) {
        case MainEntry::PlayOriginal:
        case MainEntry::PlayBasePack:
            // Both play rows share this code and differ only in the value stored. The change is
            // seen after the reload.
            app.settings.original_mode = entries[event.index] == MainEntry::PlayOriginal;
            app.save_settings();
            return flow_request({FlowEvent::Reload{}});
        case MainEntry::ChooseFolder:
            open_folder_browser(app, true);
            return {};
        case MainEntry::Back:
            return pop();
    }
    return {};
}

// Jumps to the next folder whose name starts with c. The caller must pass a folded character,
// because the names are folded before they are compared.
void OriginalScreen::type_ahead(ScreenContext& app, char32_t c) {
    const auto& entries = std::get<page::Browse>(page_).entries;
    const std::size_t n = std::min<std::size_t>(entries.size(), menu_.items.size());
    if (n == 0) return;
    const std::string wanted = text::encode(c);
    // Starts one row below the cursor and wraps, reaching the cursor's own row last: with 5 rows
    // and the cursor on 3 the order is 4, 0, 1, 2, 3. Typing the same letter again therefore steps
    // through the matches.
    for (std::size_t k = 1; k <= n; ++k) {
        const std::size_t row = (menu_.cursor + k) % n;
        const auto* folder = std::get_if<BrowserEntry::Folder>(&entries[row].value);
        if (folder != nullptr && fold_text(folder->folder.name).starts_with(wanted)) {
            menu_.select(row);
            cue(app, "cursor");
            return;
        }
    }
}

ScreenRequest OriginalScreen::update_browser(ScreenContext& app) {
    const platform::WindowInput& window = app.window().input();
    const platform::KeySet& keys = window.keys;
    Input& input = app.input;
    if (ctrl_or_system_held(keys) && !input.input_consumed && keys.went_down(Key::V)) {
        input.input_consumed = true;
        return paste_clipboard_path(app);
    }
    // This refers into page_. The scans started below leave page_ alone until a later update
    // delivers their result, and leave_browser, which may replace it, is followed by a return.
    const auto& browse = std::get<page::Browse>(page_);
    if (keys.went_down(Key::Backspace) && !input.input_consumed) {
        // Backspace climbs; at the drives there is nothing above, and it must not close the browser as
        // the cancel key it also is.
        input.input_consumed = true;
        if (!browse.folder) return {};
        cue(app, "cancel");
        list_parent(app);
        return {};
    }
    // Text typed while a system key is held belongs to a shortcut and must not move the cursor.
    if (!system_held(keys)) {
        for (const char32_t c : window.typed) {
            // Neither x nor z jumps to a folder, in either case, and spaces and control characters
            // are skipped too.
            if (control_char(c) || text::is_white_space(c) || c == U'x' || c == U'X' || c == U'z' ||
                c == U'Z')
                continue;
            type_ahead(app, fold_char(c));
        }
    }
    if (!input.input_consumed) {
        // A page is as many rows as are visible. Both directions stop at the ends, and the test in
        // PageUp keeps the unsigned subtraction from wrapping: from row 2 with a step of 13 it
        // goes to 0.
        const std::uint64_t step = std::max<std::uint64_t>(menu_.visible_rows, 1);
        if (keys.went_down(Key::PageDown) && !menu_.items.empty()) {
            menu_.select(std::min<std::uint64_t>(menu_.cursor + step, menu_.items.size() - 1));
        } else if (keys.went_down(Key::PageUp)) {
            menu_.select(menu_.cursor > step ? menu_.cursor - step : 0);
        }
    }
    ui::AudioCues cues(app.audio, app.assets);
    const ui::MenuEvent event = menu_.update(input, app.gfx, cues);
    if (event.kind == ui::MenuEvent::Kind::Cancelled) return leave_browser(app);
    if (event.kind != ui::MenuEvent::Kind::Confirmed || event.index >= browse.entries.size()) return {};
    const auto& entry = browse.entries[event.index].value;
    if (std::holds_alternative<BrowserEntry::UseThisFolder>(entry)) {
        // Nothing is saved here. The settings change in handle_scan_message once a probe has come
        // back as supported.
        if (browse.folder) start_scan(app, scan::Check{*browse.folder}, path_text(*browse.folder), true);
    } else if (const auto* candidate = std::get_if<BrowserEntry::Candidate>(&entry)) {
        fs::path path = candidate->folder.path;
        start_scan(app, scan::Check{path}, path_text(path), true);
    } else if (std::holds_alternative<BrowserEntry::TypePath>(entry)) {
        // The entry opens with the current folder filled in. At the top level it opens empty and
        // is not marked as prefilled, as there is nothing for the first key to replace.
        typed_path_ = browse.folder ? path_text(*browse.folder) : std::string();
        typed_prefilled_ = !typed_path_->empty();
    } else if (std::holds_alternative<BrowserEntry::Parent>(entry)) {
        list_parent(app);
    } else if (const auto* folder = std::get_if<BrowserEntry::Folder>(&entry)) {
        // Copied, because the entry stays in page_ and on screen while the new listing is read.
        fs::path path = folder->folder.path;
        start_folder_listing(app, std::move(path), std::nullopt);
    }
    return {};
}

ScreenRequest OriginalScreen::update_path_entry(ScreenContext& app) {
    const platform::WindowInput& window = app.window().input();
    const platform::KeySet& keys = window.keys;
    Input& input = app.input;
    // The text is taken out for editing, and each return that keeps the entry open must put it
    // back. Cancel leaves typed_path_ empty, and that is what closes the entry.
    std::string typed = std::move(*typed_path_);
    typed_path_.reset();
    // Backspace can arrive as a typed character 8 or 127, or just as a key. The key is counted
    // only when no such character came, so one press does not delete twice.
    std::size_t deletions = 0;
    const bool system = system_held(keys);
    for (const char32_t c : window.typed) {
        if (c == 127 || c == 8) {
            ++deletions;
            typed_prefilled_ = false;
        } else if (!control_char(c) && !system) {
            // The first character typed over the folder the entry opened with starts a new path: a typed
            // absolute path must not land after it.
            if (typed_prefilled_) typed.clear();
            typed_prefilled_ = false;
            text::append(typed, c);
        }
    }
    const bool chord = ctrl_or_system_held(keys) && !input.input_consumed;
    // With Ctrl or a system key held, Backspace clears the whole text and the single deletions
    // counted above are not applied.
    if (chord && keys.went_down(Key::Backspace)) {
        typed.clear();
        typed_prefilled_ = false;
    } else {
        if (deletions == 0 && !input.input_consumed && keys.went_down(Key::Backspace)) {
            deletions = 1;
            typed_prefilled_ = false;
        }
        for (; deletions > 0 && !typed.empty(); --deletions) {
            const std::vector<std::size_t> starts = char_starts(typed);
            // The last entry is the end of the text, so the one before it is where the last
            // character begins: "a가" has {0, 1, 4} and is cut to 1 byte. The text is not empty
            // here, so there are at least two entries.
            typed.resize(starts[starts.size() - 2]);
        }
    }
    typed = cap_path_text(typed);
    if (chord && keys.went_down(Key::V)) {
        input.input_consumed = true;
        // The text goes back first because the clipboard message appends to typed_path_.
        typed_path_ = std::move(typed);
        return paste_clipboard_path(app);
    }
    // Typed characters have been taken in by now. What consumed input holds back is cancel, Enter
    // and the pointer.
    if (input.input_consumed) {
        typed_path_ = std::move(typed);
        return {};
    }
    const Size screen = app.gfx.canvas().screen_size();
    const float top = 12.0f * static_cast<float>(lines_.size()) + 60;
    const Point p = input.pointer;
    // The same box that draw() paints, 24 from each side and 44 high from top. A left press
    // anywhere else closes the entry.
    const bool outside = p.x < 24 || p.x > screen.w - 24 || p.y < top || p.y > top + 44;
    const bool cancel = keys.went_down(Key::Escape) || input.right_pressed || (input.left_pressed && outside);
    const bool enter = keys.went_down(Key::Enter) || keys.went_down(Key::KeypadEnter);
    // Marked as consumed so that the same Escape or Enter is not acted on again elsewhere.
    input.input_consumed = true;
    if (cancel) {
        cue(app, "cancel");
        typed_prefilled_ = false;
        return {};
    }
    if (enter) {
        const auto& browse = std::get<page::Browse>(page_);
        // The text is copied into the request and stays in the entry, so it is still there to edit
        // if the path is refused.
        start_scan(app, scan::TypedPath{typed, browse.folder}, typed, true);
    }
    typed_path_ = std::move(typed);
    return {};
}

// The title's picture fills the canvas at a whole scale behind the panels, veiled in the screen's colour so
// that the text over it stays plain to read; the drawn backdrop while the picture is not there.
void OriginalScreen::draw_backdrop(ScreenContext& app) {
    gfx::Gfx& gfx = app.gfx;
    platform::Renderer& r = gfx.renderer();
    const Size screen = gfx.canvas().screen_size();
    const assets::TextureAnswer picture = app.assets.texture("ui/title");
    ui::draw_picture_or_backdrop(r,
                                 picture.state == assets::AssetState::Ready ? picture.texture.get() : nullptr,
                                 screen.w, screen.h, app.time);
    r.fill_rect({0, 0, screen.w, screen.h}, gfx::with_alpha(kBackground, 0.72f));
}

// Paints from back to front: backdrop, title, text panel, then the menu or the path entry, and
// last the panel of a running scan.
void OriginalScreen::draw(ScreenContext& app) {
    gfx::Gfx& gfx = app.gfx;
    platform::Renderer& r = gfx.renderer();
    const Size screen = gfx.canvas().screen_size();
    r.clear(kBackground);
    draw_backdrop(app);
    const bool on_main = std::holds_alternative<page::Main>(page_);
    gfx.draw_text(on_main ? "원작 데이터" : "원작 폴더 고르기", 24, 14,
                  {platform::Color{0, 0, 0, 0.7f}, kTitle, FontKind::Main, 2});
    const float n = static_cast<float>(lines_.size());
    if (!lines_.empty()) {
        ui::draw_panel(r, {18, 42, screen.w - 36, 12 * n + 10}, false, 1);
        for (std::size_t i = 0; i < lines_.size(); ++i)
            gfx.draw_text(lines_[i].text, 28, 48 + 12 * static_cast<float>(i),
                          {std::nullopt, lines_[i].color, FontKind::Small, 1});
    }
    if (!typed_path_) {
        menu_.draw(gfx, app.time);
    } else {
        // The entry box takes the menu's place, at the top that layout_menu computes and
        // update_path_entry tests the pointer against.
        const float top = 12 * n + 60;
        ui::draw_panel(r, {24, top, screen.w - 48, 44}, false, 1);
        gfx.draw_text(kPathEntryHint, 30, top + 6, {std::nullopt, kHint, FontKind::Small, 1});
        // The folder the entry opened with is shown dim until a key replaces it.
        const bool caret = std::fmod(app.time, 1.0) < 0.5;
        // The text starts at 30 and may be screen.w - 72 wide, so it ends by screen.w - 42. That
        // leaves 18 before the box's edge for the caret, which shows during the first half of each
        // second.
        gfx.draw_text(fit_path_start(gfx, *typed_path_, screen.w - 72) + (caret ? "_" : " "), 30, top + 22,
                      {std::nullopt, typed_prefilled_ ? kHint : kText, FontKind::Main, 1});
    }
    // Scans that end within 0.3 seconds show no panel, which keeps it from flashing on every
    // folder change.
    if (job_ && job_blocking_ && app.time - job_started_ >= 0.3) {
        ui::draw_panel(r, {24, screen.h - 52, screen.w - 48, 44}, false, 1);
        // Cycles through one, two and three dots, half a second each: at 1.2 seconds floor(2.4) is
        // 2, which gives three.
        const int dots = 1 + static_cast<int>(std::fmod(std::floor(2 * app.time), 3.0));
        const std::string caption =
            "읽는 중" + std::string(static_cast<std::size_t>(dots), '.') +
            " — Esc·우클릭: " + (job_from_saved_ ? "저장된 폴더를 건너뛰고 홈 폴더에서 열기" : "취소");
        gfx.draw_text(caption, 30, screen.h - 46, {std::nullopt, kHint, FontKind::Small, 1});
        gfx.draw_text(fit_path_start(gfx, job_->display, screen.w - 60), 30, screen.h - 30,
                      {std::nullopt, kText, FontKind::Main, 1});
    }
}

}  // namespace kestrel::game
