#pragma once

// The duel view's pictures from the original's battle-scene graphics: the mounted-officer strips of
// ICNCHR.Q9 and one stage per terrain, backdrop over ground, drawn from BTLMAP.Q9 and BTLCHP.Q9.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "kestrel/import/exe/tables.hpp"
#include "kestrel/import/gfx/catalogue.hpp"
#include "kestrel/import/install/folder.hpp"
#include "kestrel/import/pack/class_lookup.hpp"
#include "kestrel/import/pack/install_archive.hpp"
#include "kestrel/import/pack/output.hpp"
#include "kestrel/import/pack/report.hpp"
#include "kestrel/import/palette/bank.hpp"
#include "kestrel/import/planar/pixels.hpp"

namespace kestrel::import::convert {

// The 15 frames of mounted-officer set `set` (entries 15 set ...) side by side, 1440 x 96, as PNG with
// index 0 transparent; or why not.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> mounted_officer_strip(
    const pack::ArchiveEntries& icons, const gfx::GraphicsFile& row, const palette::Palette& palette,
    std::uint16_t set);

enum class StripKind : std::uint8_t { Backdrop, Ground };

// A backdrop (46 x 5 cells) or ground (66 x 8 cells) strip, the BTLMAP.Q9 entry named by `strip`, drawn
// with the cells of `chips`.
[[nodiscard]] std::expected<planar::IndexedImage, std::string> duel_strip(const pack::ArchiveEntries& maps,
                                                                          std::span<const std::uint8_t> chips,
                                                                          std::optional<std::uint8_t> strip,
                                                                          StripKind kind);

// The duel pictures (pack::DuelPictures). A failed terrain goes to the report's errors and costs only that
// terrain.
[[nodiscard]] std::expected<pack::DuelPictures, install::FileError> write_duel_backgrounds(
    const install::InstallFolder& install, const std::expected<palette::PaletteBank, std::string>& palettes,
    const std::expected<exe::TerrainSceneTables, std::string>& tables, const pack::ClassLookup& lookup,
    pack::ImportReport& report);

}  // namespace kestrel::import::convert
