#pragma once

// The unit-sprites step: unit sheets made from the original's battle-map icons in FLDCHR.Q9, the
// units.toml that names them, and the same sheets in the remake art where it has a drawing.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/import/art/picture.hpp"
#include "kestrel/import/gfx/catalogue.hpp"
#include "kestrel/import/install/folder.hpp"
#include "kestrel/import/pack/error.hpp"
#include "kestrel/import/pack/install_archive.hpp"
#include "kestrel/import/pack/output.hpp"
#include "kestrel/import/pack/report.hpp"
#include "kestrel/import/palette/bank.hpp"
#include "kestrel/import/planar/pixels.hpp"

namespace kestrel::import::convert {

// A FLDCHR.Q9 entry as a 32 x 64 icon (two frames one above the other), decoded by the catalogue row's
// layout; or "FLDCHR.Q9 has no entry {}", "FLDCHR.Q9 entry {}: not an icon", "FLDCHR.Q9 entry {}: {}".
[[nodiscard]] std::expected<planar::IndexedImage, std::string> map_icon_picture(
    const pack::ArchiveEntries& entries, const gfx::GraphicsFile& row, std::size_t entry);

// The 128 x 192 sheet of an icon: 4 columns by 6 rows of 32 x 32 frames, the even rows the first frame and
// the odd rows the second, columns 1 and 2 mirrored left to right.
[[nodiscard]] std::expected<planar::IndexedImage, std::string> unit_sheet(const planar::IndexedImage& icon);

// An entry's unit sheet as PNG, drawn with `palette`, index 0 transparent.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> map_icon_sheet_png(
    const pack::ArchiveEntries& entries, const gfx::GraphicsFile& row, std::size_t entry,
    const palette::Palette& palette);

// An officer icon: the family it serves (empty for any family) and its sprite key.
struct MadeOfficerIcon {
    std::string_view officer;
    std::string_view family;
    std::string_view sprite_key;
};
struct MadeStatusIcon {
    std::string_view status;
    std::string_view sprite_key;
};

// The status icons the original has: a sheet for the player and allies and one for enemies.
struct StatusIcon {
    std::string_view status;
    std::uint16_t friendly_entry;
    std::uint16_t enemy_entry;
    std::string_view sprite_key;
};
inline constexpr StatusIcon status_icons[] = {{"confused", 43, 44, "status_confused"}};

[[nodiscard]] std::string units_toml_text(std::span<const MadeOfficerIcon> officers,
                                          std::span<const MadeStatusIcon> statuses);

// A remake sheet by its name ("<key>_<side>"): its picture, none without a drawing, or an error text.
using RemakeSheetPainter =
    std::expected<std::optional<art::RgbaPicture>, std::string> (*)(std::string_view name);

[[nodiscard]] std::expected<std::optional<std::vector<std::uint8_t>>, std::string> remake_sheet_png(
    const std::expected<std::optional<art::RgbaPicture>, std::string>& picture);

// Fills `report`. Fails only when FLDCHR.Q9 cannot be read or the sink refuses a file.
[[nodiscard]] std::expected<pack::ImportReport, pack::ImportError> convert_unit_sprites(
    const install::InstallFolder& install, const std::expected<palette::PaletteBank, std::string>& palettes,
    std::span<const std::string> class_sprite_keys, bool tileset_built, pack::OutputSink& sink,
    pack::ImportReport report, RemakeSheetPainter painter = nullptr);

}  // namespace kestrel::import::convert
