/*
 * Builds the duel pictures as PNG files in memory: strips of officer frames from ICNCHR.Q9, and
 * one stage per terrain, made of a backdrop above a ground from BTLMAP.Q9 drawn with chips of
 * BTLCHP.Q9. write_duel_backgrounds reads the archives and checks its inputs, then calls
 * mounted_officer_strip for the officers and stage_png, which calls duel_strip twice, for the
 * terrains. All pictures share one palette. A failed officer strip gives up the whole set, while a
 * failed terrain costs only its own files and an error line. The files go back to the caller,
 * which has to write them.
 */
#include "kestrel/import/convert/duel_backgrounds.hpp"

#include <array>
#include <set>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "kestrel/import/convert/portraits.hpp"
#include "kestrel/import/maps/chip_map.hpp"
#include "kestrel/import/palette/indexed_png.hpp"

namespace kestrel::import::convert {

using pack::ArchiveEntries;
using pack::ClassLookup;
using pack::DuelPictures;
using pack::ImportReport;
using pack::InstallArchive;
using pack::OutputFile;
using pack::read_install_archive;

namespace {

constexpr std::size_t frame = 96;
// Set n takes the ICNCHR.Q9 entries 15n to 15n + 14, so set 2 is entries 30 to 44.
constexpr std::size_t frames_per_set = 15;
constexpr std::size_t stage_width = 416, stage_height = 208;
constexpr std::size_t duel_palette = 1;

struct OfficerSet {
    std::uint16_t roster;
    std::uint16_t set;
};
// Roster numbers may share a set: 1 and 372 both use set 2, 2 and 373 both use set 3. Sets 0 and 1
// are left out here because they become left.png and right.png.
constexpr std::array<OfficerSet, 5> officer_sets = {{{1, 2}, {2, 3}, {4, 4}, {372, 2}, {373, 3}}};

// The index is the terrain code, which also indexes the backdrop and ground tables, so the order
// must not change. A code with an empty name gets no picture.
constexpr std::array<std::string_view, exe::terrain_count> terrain_names = {
    "plain", "forest",    "mountain", "river", "bridge",   "wall",    "castle",   "grass", "village", "cliff",
    "gate",  "wasteland", "fence",    "fort",  "barracks", "granary", "treasury", "house", "",        "",
};

struct StripShape {
    std::size_t bytes, width, height;
    std::string_view word;
};
// The byte count is width times height in chips, 46 × 5 = 230 and 66 × 8 = 528. Keep the three in
// step, since duel_strip checks an entry by the first and draws it by the other two.
constexpr StripShape shape(StripKind kind) {
    return kind == StripKind::Backdrop ? StripShape{230, 46, 5, "backdrop"}
                                       : StripShape{528, 66, 8, "ground"};
}

std::expected<std::vector<std::uint8_t>, std::string> png_of(const planar::IndexedImage& image,
                                                             const palette::Palette& palette,
                                                             bool transparent) {
    auto png = palette::encode_indexed_png(image, palette, transparent, png::Deflate::stored);
    if (!png) return std::unexpected(fmt::format("PNG encoding failed: {}", png.error()));
    return std::move(*png);
}

std::expected<std::vector<std::uint8_t>, std::string> stage_png(const ArchiveEntries& maps,
                                                                std::span<const std::uint8_t> chips,
                                                                const exe::TerrainSceneTables& tables,
                                                                std::size_t code,
                                                                const palette::Palette& palette) {
    // A code past the end of a table gives no strip number, which duel_strip turns into an error
    // instead of a read out of bounds.
    const auto byte = [&](const auto& table) -> std::optional<std::uint8_t> {
        if (code < table.size()) return table[code];
        return std::nullopt;
    };
    auto sky = duel_strip(maps, chips, byte(tables.backdrops), StripKind::Backdrop);
    if (!sky) return std::unexpected(std::move(sky).error());
    auto ground = duel_strip(maps, chips, byte(tables.grounds), StripKind::Ground);
    if (!ground) return std::unexpected(std::move(ground).error());
    // Strips may be wider than the stage, as only their left 416 pixels are used, but the heights
    // must add up to exactly 208. With 5 and 8 rows of chips that means 16 pixels a row: 80 + 128
    // = 208.
    if (sky->width < stage_width || ground->width < stage_width ||
        sky->height + ground->height != stage_height) {
        return std::unexpected(
            fmt::format("the sky ({}\u00d7{}) and ground ({}\u00d7{}) strips do not make a "
                        "{}\u00d7{} stage",
                        sky->width, sky->height, ground->width, ground->height, stage_width, stage_height));
    }
    planar::IndexedImage stage{.pixels = std::vector<std::uint8_t>(stage_width * stage_height),
                               .width = stage_width,
                               .height = stage_height};
    for (std::size_t y = 0; y < stage_height; ++y) {
        const planar::IndexedImage& from = y < sky->height ? *sky : *ground;
        // Rows below the sky count from the top of the ground: with a sky 80 high, stage row 80 is
        // ground row 0.
        const std::size_t fy = y < sky->height ? y : y - sky->height;
        // The step from row to row is the strip's own width, not the stage's, since the strip may
        // be wider.
        const auto row = from.pixels.begin() + static_cast<std::ptrdiff_t>(fy * from.width);
        std::copy(row, row + stage_width,
                  stage.pixels.begin() + static_cast<std::ptrdiff_t>(y * stage_width));
    }
    return png_of(stage, palette, false);
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> mounted_officer_strip(const ArchiveEntries& icons,
                                                                            const gfx::GraphicsFile& row,
                                                                            const palette::Palette& palette,
                                                                            std::uint16_t set) {
    // The frames stand side by side in one row, so the strip is 15 × 96 = 1440 pixels wide and 96
    // high.
    planar::IndexedImage strip{.pixels = std::vector<std::uint8_t>(frames_per_set * frame * frame),
                               .width = frames_per_set * frame,
                               .height = frame};
    for (std::size_t i = 0; i < frames_per_set; ++i) {
        const std::size_t n = frames_per_set * set + i;
        if (n >= icons.size()) return std::unexpected(fmt::format("ICNCHR.Q9 has no entry {}", n));
        const auto layout = row.probe(n, icons[n].size());
        if (!layout) return std::unexpected(fmt::format("ICNCHR.Q9 entry {}: not a 96\u00d796 frame", n));
        auto picture = gfx::decode_by_layout(*layout, icons[n]);
        if (!picture)
            return std::unexpected(fmt::format("ICNCHR.Q9 entry {}: {}", n, picture.error().text()));
        // The copy below reads 96 rows of 96 pixels, so the decoded size is checked even though a
        // layout was found.
        if (picture->width != frame || picture->height != frame) {
            return std::unexpected(fmt::format("ICNCHR.Q9 entry {}: {}\u00d7{}, not 96\u00d796", n,
                                               picture->width, picture->height));
        }
        for (std::size_t y = 0; y < frame; ++y) {
            const auto from = picture->pixels.begin() + static_cast<std::ptrdiff_t>(y * frame);
            // Row y of frame i starts at y * 1440 + i * 96: row 1 of frame 2 goes to pixel 1632.
            std::copy(from, from + frame,
                      strip.pixels.begin() + static_cast<std::ptrdiff_t>(y * strip.width + i * frame));
        }
    }
    return png_of(strip, palette, true);
}

std::expected<planar::IndexedImage, std::string> duel_strip(const ArchiveEntries& maps,
                                                            std::span<const std::uint8_t> chips,
                                                            std::optional<std::uint8_t> strip,
                                                            StripKind kind) {
    if (!strip) return std::unexpected(std::string("PRIME.EXE has no strip for the terrain"));
    if (*strip >= maps.size()) return std::unexpected(fmt::format("BTLMAP.Q9 has no entry {}", *strip));
    const StripShape s = shape(kind);
    const auto& entry = maps[*strip];
    // The exact size tells the two kinds apart, so a backdrop number that points at a ground entry
    // fails here rather than being drawn with the wrong shape.
    if (entry.size() != s.bytes)
        return std::unexpected(fmt::format("BTLMAP.Q9 entry {} is not a {} strip", *strip, s.word));
    auto picture = maps::render_chip_grid(entry, s.width, s.height, chips);
    if (!picture)
        return std::unexpected(fmt::format("BTLMAP.Q9 entry {}: {}", *strip, picture.error().text()));
    return std::move(*picture);
}

// The result has two layers: the outer error is a file error from reading an archive, the inner
// one a text saying why there are no pictures. Terrain failures and unusable officer ids are
// neither; they go to report.errors.
std::expected<DuelPictures, install::FileError> write_duel_backgrounds(
    const install::InstallFolder& install, const std::expected<palette::PaletteBank, std::string>& palettes,
    const std::expected<exe::TerrainSceneTables, std::string>& tables, const ClassLookup& lookup,
    ImportReport& report) {
    std::array<InstallArchive, 3> archives;
    const std::array<std::string_view, 3> names = {"ICNCHR.Q9", "BTLMAP.Q9", "BTLCHP.Q9"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        auto archive = read_install_archive(install, names[i], report);
        if (!archive) return std::unexpected(std::move(archive).error());
        archives[i] = std::move(*archive);
    }
    // Checked only after all three reads, so one unavailable archive does not keep the others from
    // being read. The dereferences below rely on this and on the two checks that follow.
    for (const InstallArchive& archive : archives)
        if (!archive) return DuelPictures(std::unexpected(archive.error()));
    if (!palettes) return DuelPictures(std::unexpected(palettes.error()));
    if (!tables) return DuelPictures(std::unexpected(tables.error()));
    const palette::Palette& palette = palettes->palettes[duel_palette];
    const ArchiveEntries& icons = *archives[0];
    const ArchiveEntries& maps = *archives[1];
    const ArchiveEntries& chips = *archives[2];
    const gfx::GraphicsFile& row = *gfx::find_graphics_file("ICNCHR.Q9");

    std::vector<OutputFile> files;
    for (std::uint16_t set = 0; set < 2; ++set) {
        auto strip = mounted_officer_strip(icons, row, palette, set);
        if (!strip) return DuelPictures(std::unexpected(std::move(strip).error()));
        files.emplace_back(set == 0 ? "gfx/duel/left.png" : "gfx/duel/right.png", std::move(*strip));
    }
    for (const OfficerSet& officer : officer_sets) {
        const auto found = lookup.officers.find(officer.roster);
        // An officer without an entry in the lookup is skipped without an error line; his strip is
        // optional.
        if (found == lookup.officers.end()) continue;
        // The id comes from the pack's data: only a plain name may become a file name under gfx/duel/.
        if (!is_plain_file_name(found->second)) {
            report.errors.push_back(
                fmt::format("duel strip of roster officer {}: the officer id \"{}\" is not a "
                            "plain file name",
                            officer.roster, found->second));
            continue;
        }
        auto strip = mounted_officer_strip(icons, row, palette, officer.set);
        if (!strip) return DuelPictures(std::unexpected(std::move(strip).error()));
        files.emplace_back(fmt::format("gfx/duel/{}.png", found->second), std::move(*strip));
    }
    // Every stage is drawn with chips[0], so without it no terrain could succeed.
    if (chips.empty()) return DuelPictures(std::unexpected(std::string("BTLCHP.Q9 has no entry")));

    std::set<std::string_view> written;
    std::vector<std::string> failures;
    for (std::size_t code = 0; code < terrain_names.size(); ++code) {
        std::vector<std::string_view> code_names;
        const auto add = [&](std::string_view name) {
            // A name is marked as written only once its stage has been made, so a failed code does
            // not use it up.
            if (!name.empty() && !written.contains(name)) {
                code_names.push_back(name);
                written.insert(name);
            }
        };
        if (terrain_names[code].empty()) continue;
        std::vector<std::string_view> wanted = {terrain_names[code]};
        // Some pictures serve two names: code 10 gives both terrain_gate.png and
        // terrain_closed_gate.png, and the plain is also the road.
        if (code == 10) wanted.push_back("closed_gate");
        if (terrain_names[code] == "plain") wanted.push_back("road");
        auto stage = stage_png(maps, chips[0], *tables, code, palette);
        if (!stage) {
            // The loop goes on, so the other terrains still get their files.
            failures.push_back(fmt::format("duel background of terrain code {}: {}", code, stage.error()));
            continue;
        }
        for (std::string_view name : wanted)
            add(name);
        // The bytes are copied, not moved, because a second name may need the same picture.
        for (std::string_view name : code_names)
            files.emplace_back(fmt::format("gfx/duel/terrain_{}.png", name), *stage);
    }
    report.errors.insert(report.errors.end(), failures.begin(), failures.end());
    return DuelPictures(std::move(files));
}

}  // namespace kestrel::import::convert
