#pragma once

// The screen where the player points the game at their own install folder and switches original mode on or
// off: a main page with the saved folder's check, and a folder browser with a typed-path entry. Every look
// at the disk runs as a scan on a short-lived worker; the screen polls at most one a frame.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kestrel/game/gfx/text.hpp"
#include "kestrel/game/screen.hpp"
#include "kestrel/game/screens/original/scan.hpp"
#include "kestrel/game/ui/menu.hpp"

namespace kestrel::game {

namespace original {

struct StatusLine {
    std::string text;
    platform::Color color;
    bool operator==(const StatusLine&) const = default;
};

enum class MainEntry : std::uint8_t { PlayOriginal = 0, PlayBasePack = 1, ChooseFolder = 2, Back = 3 };

namespace browser_entry {
struct UseThisFolder {};
struct Candidate {
    SubFolder folder;
};
struct TypePath {};
struct Parent {};
struct Folder {
    SubFolder folder;
};
}  // namespace browser_entry

struct BrowserEntry {
    using UseThisFolder = browser_entry::UseThisFolder;
    using Candidate = browser_entry::Candidate;
    using TypePath = browser_entry::TypePath;
    using Parent = browser_entry::Parent;
    using Folder = browser_entry::Folder;
    std::variant<UseThisFolder, Candidate, TypePath, Parent, Folder> value;
};

namespace page {
struct Main {
    std::vector<MainEntry> entries;
};
struct Browse {
    std::vector<BrowserEntry> entries;
    std::optional<fs::path> folder;  // none: the drives
};
}  // namespace page
using OriginalPage = std::variant<page::Main, page::Browse>;

// Typed paths keep at most this many characters.
inline constexpr std::size_t kPathCap = 1024;

// The text, or its longest prefix that fits with "…" after it ("…" alone when nothing fits); body font.
[[nodiscard]] std::string fit_label_end(gfx::Gfx& gfx, std::string_view text, float width);
// The text, or "…" and its longest suffix that fits after it; body font.
[[nodiscard]] std::string fit_path_start(gfx::Gfx& gfx, std::string_view text, float width);
// At most 1024 characters, cut at a character boundary.
[[nodiscard]] std::string cap_path_text(std::string_view text);
// The clipboard's first line (a carriage return before its line feed dropped); none when it is blank.
[[nodiscard]] std::optional<std::string> clipboard_first_line(std::string_view clipboard);
// Why a folder that holds some of the install's files cannot be used, in Korean: what is there and what is
// missing. `files` are the names `original_files_in` found.
[[nodiscard]] std::string missing_original_text(std::span<const std::string> files);

}  // namespace original

class OriginalScreen final : public Screen {
  public:
    // `picker` opens straight on the browser, and leaving the browser closes the screen.
    explicit OriginalScreen(bool picker, original::ScanTools tools = original::default_scan_tools());

    std::string_view name() const override { return "original"; }
    void enter(ScreenContext& app, bool resumed) override;
    ScreenRequest update(ScreenContext& app) override;
    void draw(ScreenContext& app) override;

    [[nodiscard]] const std::vector<original::StatusLine>& lines() const { return lines_; }
    [[nodiscard]] const ui::Menu& menu() const { return menu_; }
    [[nodiscard]] const original::OriginalPage& page() const { return page_; }
    [[nodiscard]] const std::optional<std::string>& typed_path() const { return typed_path_; }
    // The typed path is the listed folder put there when the entry opened: the first key replaces it.
    [[nodiscard]] bool typed_path_prefilled() const { return typed_prefilled_; }
    [[nodiscard]] bool scanning() const { return job_.has_value(); }

  private:
    void show_main_page(ScreenContext& app);
    void original_status_text(ScreenContext& app);
    void original_folder_browser(ScreenContext& app, const original::FolderListing& listing,
                                 const std::optional<original::fs::path>& select);
    void open_folder_browser(ScreenContext& app, bool use_saved);
    void start_scan(ScreenContext& app, original::ScanRequest request, std::string display, bool blocking);
    void start_folder_listing(ScreenContext& app, std::optional<original::fs::path> folder,
                              std::optional<original::fs::path> select);
    ScreenRequest handle_scan_message(ScreenContext& app, original::ScanMessage message);
    // The clipboard's first line, handed on as a clipboard message.
    ScreenRequest paste_clipboard_path(ScreenContext& app);
    ScreenRequest leave_browser(ScreenContext& app);
    void list_parent(ScreenContext& app);
    void layout_menu(ScreenContext& app, ui::Menu menu);
    void add_status_lines(ScreenContext& app, std::string_view text, platform::Color color);
    ScreenRequest update_main(ScreenContext& app);
    ScreenRequest update_browser(ScreenContext& app);
    ScreenRequest update_path_entry(ScreenContext& app);
    void type_ahead(ScreenContext& app, char32_t c);
    void draw_backdrop(ScreenContext& app);

    std::optional<original::ProbeResult> status_;
    ui::Menu menu_;
    std::vector<original::StatusLine> lines_;
    original::OriginalPage page_{original::page::Main{}};
    std::optional<std::string> typed_path_;
    bool typed_prefilled_ = false;
    std::optional<original::ScanJob> job_;
    double job_started_ = 0;
    bool job_blocking_ = false;
    bool job_from_saved_ = false;
    bool picker_mode_;
    original::ScanTools tools_;
};

}  // namespace kestrel::game
