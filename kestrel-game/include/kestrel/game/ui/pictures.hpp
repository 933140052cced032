#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "kestrel/game/gfx/pictures.hpp"

// Pictures by asset key for menus and lists: a fitted picture, one cell of a sheet, a portrait panel and
// icons of the icon atlas, each with its stand-in when the picture failed and nothing while it loads.
namespace kestrel::game::ui {

using gfx::PictureContext;
using gfx::Rect;

void draw_texture_or_placeholder(PictureContext& cx, std::string_view key, Rect rect, gfx::FitMode mode);
// The cell (column, row) of a sheet of cw x ch cells at (round(x), round(y)), mirrored when `flip` is set.
void draw_texture_cell(PictureContext& cx, std::string_view key, float cw, float ch, std::uint32_t column,
                       std::uint32_t row, float x, float y, bool flip);
// A dim panel with the portrait cropped to fill it, or a silhouette while there is none.
void draw_portrait_panel(PictureContext& cx, std::optional<std::string_view> id, Rect rect);
void draw_silhouette_opaque(platform::Renderer& r, Rect rect);
// The icon's 16 x 16 cell at (round(x), round(y)); a small placeholder box once it is known to be missing.
void draw_icon(PictureContext& cx, std::string_view name, float x, float y);

}  // namespace kestrel::game::ui
