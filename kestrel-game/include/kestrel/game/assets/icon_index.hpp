#pragma once

// The icon atlas index, "gfx/ui/icons.toml": the cell size of the atlas picture "ui/icons" and the cell of
// every icon by name.

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>

#include "kestrel/read/describe.hpp"

namespace kestrel::game::assets {

inline constexpr std::string_view kIconIndexPath = "gfx/ui/icons.toml";

struct IconIndex {
    std::uint32_t tile_size = 16;  // edge of one cell in pixels
    // icon name -> [column, row], from 0 at the top left; elements after the second are ignored
    std::map<std::string, std::array<std::uint32_t, 2>, std::less<>> icons;

    bool operator==(const IconIndex&) const = default;

    // The whole file as UTF-8 text; the error is the TOML reader's rendered error.
    [[nodiscard]] static std::expected<IconIndex, std::string> from_toml_str(std::string_view text);
};

constexpr auto describe(read::Tag<IconIndex>) {
    using read::field;
    return read::record("IconIndex", read::lenient,  //
                        field("tile_size", &IconIndex::tile_size, read::defaulted(std::uint32_t{16})),
                        field("icons", &IconIndex::icons));
}

}  // namespace kestrel::game::assets
