#include "kestrel/import/convert/unit_sprites.hpp"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "kestrel/import/art/remake.hpp"
#include "kestrel/import/art/sheet.hpp"
#include "kestrel/import/pack/families.hpp"
#include "kestrel/import/palette/indexed_png.hpp"

namespace kestrel::import::convert {

using pack::ArchiveEntries;
using pack::family_code;
using pack::family_ids;
using pack::ImportError;
using pack::ImportReport;
using pack::ImportStatus;
using pack::OutputSink;
using pack::read_install_archive;

namespace {

constexpr std::string_view icons_file = "FLDCHR.Q9";
constexpr std::size_t frame = 32;
constexpr std::array<std::string_view, 3> sides = {"player", "ally", "enemy"};
// Every picture of the battle map is drawn with the executable's second palette.
constexpr std::size_t map_palette = 1;

using Bytes = std::vector<std::uint8_t>;

std::expected<Bytes, std::string> indexed_png(const planar::IndexedImage& image,
                                              const palette::Palette& palette) {
    auto png = palette::encode_indexed_png(image, palette, true, png::Deflate::stored);
    if (!png) return std::unexpected(fmt::format("PNG encoding failed: {}", png.error()));
    return std::move(*png);
}

// The sheets of one sprite key: player, ally, enemy.
struct KeySheets {
    std::string key;
    std::array<Bytes, 3> sheets;
};

}  // namespace

std::expected<planar::IndexedImage, std::string> map_icon_picture(const ArchiveEntries& entries,
                                                                  const gfx::GraphicsFile& row,
                                                                  std::size_t entry) {
    if (entry >= entries.size()) return std::unexpected(fmt::format("{} has no entry {}", icons_file, entry));
    const auto layout = row.probe(entry, entries[entry].size());
    if (!layout) return std::unexpected(fmt::format("{} entry {}: not an icon", icons_file, entry));
    auto picture = gfx::decode_by_layout(*layout, entries[entry]);
    if (!picture)
        return std::unexpected(fmt::format("{} entry {}: {}", icons_file, entry, picture.error().text()));
    return std::move(*picture);
}

std::expected<planar::IndexedImage, std::string> unit_sheet(const planar::IndexedImage& icon) {
    if (icon.width != frame || icon.height != 2 * frame) {
        return std::unexpected(fmt::format("map icon of {}\u00d7{}, expected {}\u00d7{}", icon.width,
                                           icon.height, frame, 2 * frame));
    }
    planar::IndexedImage sheet{
        .pixels = std::vector<std::uint8_t>(4 * frame * 6 * frame), .width = 4 * frame, .height = 6 * frame};
    for (std::size_t r = 0; r < 6; ++r) {
        const std::size_t source_top = (r % 2) * frame;
        for (std::size_t c = 0; c < 4; ++c) {
            const bool mirrored = c == 1 || c == 2;
            for (std::size_t y = 0; y < frame; ++y) {
                for (std::size_t x = 0; x < frame; ++x) {
                    const std::size_t sx = mirrored ? frame - 1 - x : x;
                    sheet.pixels[(r * frame + y) * sheet.width + c * frame + x] =
                        icon.pixels[(source_top + y) * frame + sx];
                }
            }
        }
    }
    return sheet;
}

std::expected<Bytes, std::string> map_icon_sheet_png(const ArchiveEntries& entries,
                                                     const gfx::GraphicsFile& row, std::size_t entry,
                                                     const palette::Palette& palette) {
    auto icon = map_icon_picture(entries, row, entry);
    if (!icon) return std::unexpected(std::move(icon).error());
    auto sheet = unit_sheet(*icon);
    if (!sheet) return std::unexpected(std::move(sheet).error());
    return indexed_png(*sheet, palette);
}

std::string units_toml_text(std::span<const MadeOfficerIcon> officers,
                            std::span<const MadeStatusIcon> statuses) {
    std::string out =
        "# Unit sprites of the original mode: the battle-map icons of FLDCHR.Q9, written by\n"
        "# `kestrel-tools original pack` (do not edit; run the importer again). 32\u00d732 frames stand on\n"
        "# the 32-px tiles of gfx/tiles/terrain.toml. Layout and side colours: unit_sheet in\n"
        "# kestrel-import/src/pack/unit_sprites.cpp.\n";
    const auto sprite = [&](std::string_view key) {
        out += fmt::format("\n[sprites.{}]\nframe = [32, 32]\nanchor = [16, 31]\n", key);
    };
    for (std::string_view family : family_ids)
        sprite(family);
    for (const MadeOfficerIcon& icon : officers)
        sprite(icon.sprite_key);
    for (const MadeStatusIcon& icon : statuses)
        sprite(icon.sprite_key);
    std::string_view previous;
    for (const MadeOfficerIcon& icon : officers) {
        if (icon.officer != previous) out += fmt::format("\n[officers.{}]\n", icon.officer);
        previous = icon.officer;
        if (icon.family.empty())
            out += fmt::format("\"*\" = \"{}\"\n", icon.sprite_key);
        else
            out += fmt::format("{} = \"{}\"\n", icon.family, icon.sprite_key);
    }
    if (!statuses.empty()) {
        out += "\n[statuses]\n";
        for (const MadeStatusIcon& icon : statuses)
            out += fmt::format("{} = \"{}\"\n", icon.status, icon.sprite_key);
    }
    return out;
}

std::expected<std::optional<Bytes>, std::string> remake_sheet_png(
    const std::expected<std::optional<art::RgbaPicture>, std::string>& picture) {
    if (!picture) return std::unexpected(picture.error());
    if (!*picture) return std::optional<Bytes>{};
    auto png = art::encode_rgba_png(**picture, png::Deflate::stored);
    if (!png) return std::unexpected(fmt::format("PNG encoding failed: {}", png.error()));
    return std::optional<Bytes>(std::move(*png));
}

std::expected<ImportReport, ImportError> convert_unit_sprites(
    const install::InstallFolder& install, const std::expected<palette::PaletteBank, std::string>& palettes,
    std::span<const std::string> class_sprite_keys, bool tileset_built, OutputSink& sink, ImportReport report,
    RemakeSheetPainter painter) {
    if (painter == nullptr) painter = &art::remake_unit_sheet;
    report.status = ImportStatus::Failed;
    const auto fail = [&](std::string summary, std::string error) {
        report.summary = std::move(summary);
        report.errors.push_back(std::move(error));
        return report;
    };

    std::vector<std::string_view> foreign;
    for (const std::string& key : class_sprite_keys)
        if (!family_code(key)) foreign.push_back(key);
    if (!foreign.empty()) {
        return fail(
            "the pack has classes the original does not",
            fmt::format("no original icons for the sprite keys {}; units.toml replaces the base pack's as a "
                        "whole, so no unit sheets were written",
                        fmt::join(foreign, ", ")));
    }
    if (!tileset_built) {
        return fail(
            "not written: the 32-px tileset could not be built",
            "the original unit frames are sized for 32-px tiles; without the tileset they would stand on "
            "the base pack's 16-px tiles");
    }
    if (!palettes) return fail("no palette", palettes.error());
    const palette::Palette& palette = palettes->palettes[map_palette];

    auto archive = read_install_archive(install, icons_file, report);
    if (!archive)
        return std::unexpected(ImportError{ImportError::InstallUnreadable{std::move(archive).error()}});
    if (!*archive) {
        if (archive->error() == fmt::format("{} missing", icons_file)) {
            report.status = ImportStatus::MissingSource;
            report.summary = archive->error();
            return report;
        }
        return fail(fmt::format("{} invalid", icons_file), archive->error());
    }
    const ArchiveEntries& entries = **archive;
    const gfx::GraphicsFile& row = *gfx::find_graphics_file(icons_file);

    std::vector<KeySheets> families;
    for (std::size_t code = 0; code < family_ids.size(); ++code) {
        auto friendly = map_icon_sheet_png(entries, row, 2 * code, palette);
        if (!friendly) {
            report.errors.push_back(fmt::format("{}: {}", family_ids[code], friendly.error()));
            continue;
        }
        auto enemy = map_icon_sheet_png(entries, row, 2 * code + 1, palette);
        if (!enemy) {
            report.errors.push_back(fmt::format("{}: {}", family_ids[code], enemy.error()));
            continue;
        }
        families.push_back({std::string(family_ids[code]), {*friendly, *friendly, std::move(*enemy)}});
    }
    if (!report.errors.empty()) {
        report.summary = fmt::format("{} does not hold every class icon", icons_file);
        return report;
    }

    std::vector<MadeOfficerIcon> officers;
    std::vector<KeySheets> officer_sheets;
    for (const art::OfficerIcon& icon : art::officer_icons) {
        auto sheet = map_icon_sheet_png(entries, row, icon.entry, palette);
        if (!sheet) {
            report.notes.push_back(fmt::format("{}: {}; {} is drawn with the class icon instead",
                                               icon.sprite_key, sheet.error(), icon.officer));
            continue;
        }
        officers.push_back({icon.officer, icon.family, icon.sprite_key});
        officer_sheets.push_back({std::string(icon.sprite_key), {*sheet, *sheet, std::move(*sheet)}});
    }

    std::vector<MadeStatusIcon> statuses;
    std::vector<KeySheets> status_sheets;
    for (const StatusIcon& icon : status_icons) {
        auto friendly = map_icon_sheet_png(entries, row, icon.friendly_entry, palette);
        auto enemy = friendly ? map_icon_sheet_png(entries, row, icon.enemy_entry, palette) : friendly;
        if (!enemy) {
            report.notes.push_back(fmt::format("{}: {}; {} units are drawn with their usual icon instead",
                                               icon.sprite_key, enemy.error(), icon.status));
            continue;
        }
        statuses.push_back({icon.status, icon.sprite_key});
        status_sheets.push_back({std::string(icon.sprite_key), {*friendly, *friendly, std::move(*enemy)}});
    }

    // Statuses, families, officers: the same order for the original sheets and the remake ones.
    std::vector<const KeySheets*> all;
    for (const auto* group : {&status_sheets, &families, &officer_sheets})
        for (const KeySheets& k : *group)
            all.push_back(&k);
    for (const KeySheets* k : all) {
        for (std::size_t s = 0; s < sides.size(); ++s) {
            if (auto w = sink.write(fmt::format("gfx/units/{}_{}.png", k->key, sides[s]), k->sheets[s]); !w)
                return std::unexpected(std::move(w).error());
            report.outputs += 1;
        }
    }
    if (auto w = sink.write("gfx/units/units.toml", units_toml_text(officers, statuses)); !w)
        return std::unexpected(std::move(w).error());
    report.outputs += 1;

    std::vector<std::string> undrawn;
    for (const KeySheets* k : all) {
        for (std::string_view side : sides) {
            const std::string name = fmt::format("{}_{}", k->key, side);
            auto png = remake_sheet_png(painter(name));
            if (!png) {
                report.errors.push_back(fmt::format("{}: new-art sheet: {}", name, png.error()));
            } else if (!*png) {
                undrawn.push_back(name);
            } else {
                if (auto w = sink.write(fmt::format("gfx/{}/{}.png", "remake", fmt::format("units/{}", name)),
                                        std::move(**png));
                    !w)
                    return std::unexpected(std::move(w).error());
                report.outputs += 1;
            }
        }
    }
    if (!undrawn.empty()) {
        report.notes.push_back(
            fmt::format("no new-art drawing for {}; the new art shows the original's sheets there",
                        fmt::join(undrawn, ", ")));
    }
    report.status = ImportStatus::Extracted;
    report.summary = fmt::format("{} classes, {} officer icons and {} status icon(s), 32\u00d732 frames",
                                 families.size(), officers.size(), statuses.size());
    return report;
}

}  // namespace kestrel::import::convert
