#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "kestrel/import/art/picture.hpp"

namespace kestrel::import::art {

// Sprite name to the pixels of its rectangle.
using ArtSheet = std::map<std::string, RgbaPicture, std::less<>>;
using ArtSheetResult = std::expected<ArtSheet, std::string>;

// Decodes the PNG and cuts it up by the atlas text: one sprite a line, "name x y w h", blank lines and
// lines starting with `#` skipped. The first bad line ends the loading with its text.
[[nodiscard]] ArtSheetResult load_art_sheet(std::span<const std::uint8_t> png, std::string_view atlas);

// A sheet loaded by its first user, once, on whichever thread asks first; the result, sheet or error text,
// is kept unchanged for the life of the object and read without locks afterwards.
class LazyArtSheet {
  public:
    explicit LazyArtSheet(std::function<ArtSheetResult()> load) : load_(std::move(load)) {}
    const ArtSheetResult& get() const;

  private:
    std::function<ArtSheetResult()> load_;
    mutable std::once_flag once_;
    mutable ArtSheetResult result_;
};

// The built-in sheets of the remake art: map objects (256 x 96, 18 sprites) and unit frames (192 x 800,
// 25 rows of 6 frames). The first call loads the sheet; every call answers the stored result.
const ArtSheetResult& init_objects_art();
const ArtSheetResult& init_units_art();

// The units sheet's rows, top to bottom: the kinds of its sprites "<kind>_<side>_<frame>".
inline constexpr std::array<std::string_view, 20> remake_unit_kinds = {
    "short_infantry", "long_infantry", "archer",   "crossbow", "bandit",   "brigand",        "outlaw",
    "martial",        "tribe",         "sorcerer", "band",     "civilian", "light_cavalry",  "heavy_cavalry",
    "guard_cavalry",  "chariot",       "catapult", "supply",   "beast",    "status_confused"};
inline constexpr std::array<std::string_view, 3> remake_unit_sides = {"player", "ally", "enemy"};

// The officers of the base pack who have map icons of their own: the officer, the class family the icon
// serves (empty for any family), the original's icon entry and the sprite key. Their frames follow the
// kinds' rows in the units sheet, in this order.
struct OfficerIcon {
    std::string_view officer;
    std::string_view family;
    std::uint16_t entry;
    std::string_view sprite_key;
};
inline constexpr std::array<OfficerIcon, 5> officer_icons = {{
    {"eiren", "short_infantry", 38, "officer_eiren_short_infantry"},
    {"eiren", "long_infantry", 39, "officer_eiren_long_infantry"},
    {"eiren", "chariot", 40, "officer_eiren_chariot"},
    {"zarka", "", 45, "officer_zarka"},
    {"valtar", "", 46, "officer_valtar"},
}};

}  // namespace kestrel::import::art
