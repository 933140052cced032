/*
 * Looks pictures up by key and draws them, deciding what stands in when one isn't available. A
 * texture or icon that has failed gets a placeholder box made with its key, while one that is
 * neither ready nor failed draws nothing for now. Portraits differ: without a texture they show a
 * silhouette, whatever the cause.
 */
#include "kestrel/game/ui/pictures.hpp"

#include <algorithm>
#include <cmath>

#include "kestrel/game/ui/panel.hpp"

namespace kestrel::game::ui {

void draw_texture_or_placeholder(PictureContext& cx, std::string_view key, Rect rect, gfx::FitMode mode) {
    const assets::TextureAnswer answer = cx.pictures.texture(key);
    if (answer.state == assets::AssetState::Failed) {
        gfx::draw_placeholder_box(cx.gfx.renderer(), rect, key);
    } else if (answer.state == assets::AssetState::Ready) {
        gfx::draw_texture_fit(cx.gfx.renderer(), *answer.texture, rect, mode, platform::kWhite);
    }
}

void draw_texture_cell(PictureContext& cx, std::string_view key, float cw, float ch, std::uint32_t column,
                       std::uint32_t row, float x, float y, bool flip) {
    const assets::TextureAnswer answer = cx.pictures.texture(key);
    if (answer.state == assets::AssetState::Failed) {
        gfx::draw_placeholder_box(cx.gfx.renderer(), {x, y, cw, ch}, key);
    } else if (answer.state == assets::AssetState::Ready) {
        // The cell size doubles as the grid step: with cells of 32 by 48, column 2 and row 1 start
        // at 64, 48 in the texture.
        const Rect source{static_cast<float>(column) * cw, static_cast<float>(row) * ch, cw, ch};
        cx.gfx.renderer().draw_texture(*answer.texture, {std::round(x), std::round(y), cw, ch}, source,
                                       flip ? platform::Flip::Horizontal : platform::Flip::None,
                                       platform::kWhite);
    }
}

void draw_portrait_panel(PictureContext& cx, std::optional<std::string_view> id, Rect rect) {
    platform::Renderer& r = cx.gfx.renderer();
    draw_panel(r, rect, true, 1);
    // Insets the picture by 3 so the panel's frame stays visible; the lower bound keeps a tiny
    // rectangle from getting a negative size.
    const Rect inner{rect.x + 3, rect.y + 3, std::max(rect.w - 6, 0.0f), std::max(rect.h - 6, 0.0f)};
    gfx::draw_gradient_v(r, inner, gfx::rgb(42, 54, 104), gfx::rgb(16, 22, 58));
    // No id and no texture for the id both end in a null handle, and so in the silhouette.
    const assets::TextureHandle texture = id ? cx.pictures.portrait(*id) : nullptr;
    if (texture) {
        gfx::draw_texture_fit(r, *texture, inner, gfx::FitMode::Cover, platform::kWhite);
    } else {
        gfx::draw_silhouette(r, inner, 1);
    }
}

void draw_silhouette_opaque(platform::Renderer& r, Rect rect) {
    gfx::draw_silhouette(r, rect, 1);
}

void draw_icon(PictureContext& cx, std::string_view name, float x, float y) {
    // A cell without an atlas can't be drawn and falls through to the state check below.
    if (const std::optional<assets::IconCell> icon = cx.pictures.icon(name); icon && icon->atlas) {
        cx.gfx.renderer().draw_texture(*icon->atlas, {std::round(x), std::round(y), 16, 16}, icon->source,
                                       platform::Flip::None, platform::kWhite);
        return;
    }
    if (cx.pictures.icon_state(name) == assets::AssetState::Failed)
        gfx::draw_placeholder_box(cx.gfx.renderer(), {x + 2, y + 2, 12, 12}, name);
}

}  // namespace kestrel::game::ui
