/*
 * Converts the screen frames, the status window and the event pictures of GRPAK.Q9 into PNG files
 * for the pack. The conversion decodes archive entries by fixed number and compares the frames and
 * the status window with the size and the black areas expected of them. A picture that fails is
 * recorded in the report's errors and the remaining ones are still tried, while an unreadable
 * install, an encoder failure or a sink failure ends the run with an ImportError. The flags and
 * names in the result are set only after the matching picture has been written.
 */
#include "kestrel/import/convert/ui_pictures.hpp"

#include <array>
#include <cstdint>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "kestrel/import/palette/indexed_png.hpp"
#include "kestrel/import/table6/archive.hpp"
#include "kestrel/import/tfdce/decode.hpp"

namespace kestrel::import::convert {

using pack::ImportError;
using pack::ImportReport;
using pack::ImportStatus;
using pack::OutputSink;

namespace {

constexpr std::string_view archive_name = "GRPAK.Q9";
constexpr std::string_view events_label = "event pictures";

// A rectangle in pixels: x and y are the top left corner, and the right and bottom edges are
// exclusive.
struct Area {
    std::size_t x, y, w, h;
};

std::string area_text(const Area& a) {
    return fmt::format("[{}, {}, {}, {}]", a.x, a.y, a.w, a.h);
}

struct ScreenFrame {
    std::string_view key;
    std::size_t entry;
    // Must be wholly colour 0 in the decoded picture, otherwise the frame is rejected.
    Area empty;
    std::string_view label;
    // Index into the bank's palettes; both frames use 1, whereas the status window and the event
    // pictures are written with 0.
    std::size_t palette;
};

// The empty areas must lie inside frame_width by frame_height, because all_black does no bounds
// check. The camp area, for example, ends at x = 17 + 511 = 528 and y = 15 + 322 = 337, within 640
// by 400.
constexpr std::array<ScreenFrame, 2> screen_frames = {{
    {"ui/orig_battle_frame", 1, {16, 32, 416, 352}, "battle frame", 1},
    {"ui/orig_camp_frame", 0, {17, 15, 511, 322}, "camp frame", 1},
}};
constexpr std::size_t frame_width = 640, frame_height = 400;

constexpr std::size_t status_entry = 2;
constexpr std::string_view status_key = "ui/orig_status";
constexpr std::size_t status_width = 512, status_height = 320;
// Outer rectangles, border included; check_status_window tests only what lies inside a one-pixel
// border.
constexpr std::array<Area, 7> status_boxes = {{
    {320, 16, 64, 80},
    {16, 64, 32, 32},
    {160, 64, 32, 32},
    {16, 128, 32, 32},
    {160, 128, 32, 32},
    {16, 192, 32, 32},
    {160, 192, 32, 32},
}};

// Both ends are inclusive, so the range covers 31 entries.
constexpr std::size_t first_event = 3, last_event = 33;

// Returns nothing when the size fits and the error text when it does not, so a filled result means
// failure.
std::optional<std::string> wrong_size(const planar::IndexedImage& picture, std::size_t width,
                                      std::size_t height) {
    if (picture.width == width && picture.height == height) return std::nullopt;
    return fmt::format("{}\u00d7{} pixels; the pack expects {}\u00d7{}", picture.width, picture.height, width,
                       height);
}

// True when every pixel of the rectangle, which the caller keeps inside the picture, is colour 0.
bool all_black(const planar::IndexedImage& picture, const Area& a) {
    for (std::size_t y = a.y; y < a.y + a.h; ++y)
        for (std::size_t x = a.x; x < a.x + a.w; ++x)
            if (picture.pixels[y * picture.width + x] != 0) return false;
    return true;
}

// Decodes in two steps, first the packed entry to bit planes, then the planes to one colour index
// per pixel. Errors of either step are flattened to text, to which the caller adds the archive
// name and the entry number.
std::expected<planar::IndexedImage, std::string> decode_entry(const table6::Table6Archive& archive,
                                                              std::size_t entry) {
    // The entry numbers are constants here but the archive's size comes from the file, so a short
    // archive has to be caught before the lookup.
    if (entry >= archive.size()) return std::unexpected(fmt::format("no entry {}", entry));
    auto planar = tfdce::tfdce_decode(archive.entry(entry));
    if (!planar) return std::unexpected(planar.error().text());
    auto pixels = planar::planar_to_pixels(planar->planes, static_cast<std::uint32_t>(planar->width),
                                           static_cast<std::uint32_t>(planar->height));
    if (!pixels) return std::unexpected(pixels.error().text());
    return std::move(*pixels);
}

}  // namespace

// The size test has to come first: the boxes are constants that fit a 512 by 320 picture, and in a
// smaller one all_black would read past the pixels.
std::optional<std::string> check_status_window(const planar::IndexedImage& picture) {
    if (auto size = wrong_size(picture, status_width, status_height)) return size;
    for (const Area& box : status_boxes) {
        // Leaves out the one-pixel border, so the box {320, 16, 64, 80} is tested as {321, 17, 62,
        // 78}. The sizes are unsigned, so a box must be at least 2 pixels wide and high.
        if (!all_black(picture, {box.x + 1, box.y + 1, box.w - 2, box.h - 2}))
            return fmt::format("the box {} is not black", area_text(box));
    }
    return std::nullopt;
}

std::vector<std::string> event_picture_labels_without_events(std::span<const std::string> labels) {
    std::vector<std::string> out;
    for (const std::string& label : labels)
        if (label != events_label) out.push_back(label);
    return out;
}

std::expected<UiPictures, ImportError> convert_ui_pictures(
    const install::InstallFolder& install, const std::expected<palette::PaletteBank, std::string>& palettes,
    OutputSink& sink, ImportReport report) {
    UiPictures out;
    out.report = std::move(report);
    // Refers into the result, so each return of out carries the report as filled so far.
    ImportReport& r = out.report;
    // Two layers of failure: an error means the install could not be read and ends the run, while
    // an empty value means the archive is absent, which is an ordinary result with the status
    // MissingSource.
    auto bytes = install.read_source(archive_name, r.sources);
    if (!bytes) return std::unexpected(ImportError{ImportError::InstallUnreadable{std::move(bytes).error()}});
    if (!*bytes) {
        r.status = ImportStatus::MissingSource;
        r.summary = fmt::format("{} missing", archive_name);
        return out;
    }
    // Set ahead of the early returns below; only a run that gets through all pictures replaces it.
    r.status = ImportStatus::Failed;
    // Tested after the archive was read, so an install without the archive is reported as a
    // missing source even if the palette is missing too.
    if (!palettes) {
        r.summary = "PRIME.EXE palette not found";
        r.errors.push_back(palettes.error());
        return out;
    }
    const auto archive = table6::Table6Archive::parse(**bytes);
    if (!archive) {
        r.summary = fmt::format("{} is not readable", archive_name);
        r.errors.push_back(fmt::format("{}: {}", archive_name, archive.error().text()));
        return out;
    }

    std::vector<std::string> labels;
    // Writes the picture; an encoder failure ends the conversion, as no later picture could fare better.
    const auto write = [&](const planar::IndexedImage& picture, std::size_t palette, std::string_view name,
                           std::string path) -> std::expected<void, ImportError> {
        auto png =
            palette::encode_indexed_png(picture, palettes->palettes[palette], false, png::Deflate::stored);
        if (!png) return std::unexpected(ImportError{ImportError::Io{std::string(name), png.error()}});
        if (auto w = sink.write(path, std::move(*png)); !w) return w;
        // Counted only once the sink has taken the picture, since the final status depends on this
        // number.
        r.outputs += 1;
        return {};
    };

    for (const ScreenFrame& frame : screen_frames) {
        auto picture = decode_entry(*archive, frame.entry);
        std::optional<std::string> failure;
        if (!picture)
            failure = picture.error();
        else if (auto size = wrong_size(*picture, frame_width, frame_height))
            failure = size;
        else if (!all_black(*picture, frame.empty))
            failure = fmt::format("the area {} is not empty", area_text(frame.empty));
        if (failure) {
            r.errors.push_back(
                fmt::format("{} entry {} ({}): {}", archive_name, frame.entry, frame.label, *failure));
            continue;
        }
        if (auto w = write(*picture, frame.palette, frame.key, fmt::format("gfx/{}.png", frame.key)); !w)
            return std::unexpected(std::move(w).error());
        // Reached only after a successful write, so the summary and the flags name nothing that
        // was skipped. Entry 1 sets the battle flag and any other entry the camp flag, so a third
        // frame in the table would need its own case.
        labels.emplace_back(frame.label);
        (frame.entry == 1 ? out.battle_frame : out.camp_frame) = true;
    }

    {
        auto picture = decode_entry(*archive, status_entry);
        std::optional<std::string> failure = picture ? check_status_window(*picture) : picture.error();
        if (failure) {
            r.errors.push_back(
                fmt::format("{} entry {} (status window): {}", archive_name, status_entry, *failure));
        } else {
            if (auto w = write(*picture, 0, status_key, fmt::format("gfx/{}.png", status_key)); !w)
                return std::unexpected(std::move(w).error());
            labels.emplace_back("status window");
            out.status_frame = true;
        }
    }

    for (std::size_t entry = first_event; entry <= last_event; ++entry) {
        // Two digits, so entry 3 becomes orig_03; the same name serves as the file name and as the
        // key in event_pictures.
        const std::string name = fmt::format("orig_{:02}", entry);
        auto picture = decode_entry(*archive, entry);
        if (!picture) {
            r.errors.push_back(
                fmt::format("{} entry {} (event picture): {}", archive_name, entry, picture.error()));
            continue;
        }
        if (auto w = write(*picture, 0, name, fmt::format("gfx/pictures/{}.png", name)); !w)
            return std::unexpected(std::move(w).error());
        out.event_pictures.insert(name);
    }
    if (!out.event_pictures.empty()) labels.emplace_back(events_label);

    // Looks at the whole error list, including errors that were already in the report passed in.
    // One bad entry among written pictures gives Partial, and errors without a single output give
    // Failed.
    r.status = r.errors.empty() ? ImportStatus::Extracted
                                : (r.outputs > 0 ? ImportStatus::Partial : ImportStatus::Failed);
    std::vector<std::string> pieces;
    // The event pictures get a piece of their own with a count, so their label must not appear
    // among the frames too.
    const std::vector<std::string> frames = event_picture_labels_without_events(labels);
    if (!frames.empty())
        pieces.push_back(
            fmt::format("{} (frames {}\u00d7{})", fmt::join(frames, ", "), frame_width, frame_height));
    if (!out.event_pictures.empty())
        pieces.push_back(fmt::format("{} event pictures (224\u00d7144)", out.event_pictures.size()));
    r.summary = pieces.empty() ? std::string("no screen frame converted")
                               : fmt::format("{}", fmt::join(pieces, ", "));
    return out;
}

}  // namespace kestrel::import::convert
