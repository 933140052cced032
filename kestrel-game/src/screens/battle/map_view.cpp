// The map canvas and its sources: the terrain file, the map picture or the tile set, and the map before a
// kept replay's changes.

#include <algorithm>
#include <utility>

#include <fmt/core.h>

#include "kestrel/game/assets/store.hpp"
#include "kestrel/game/screens/battle/battle.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/pack/battle.hpp"
#include "kestrel/platform/log.hpp"

namespace kestrel::game::battle_screen {

namespace {

std::optional<std::string> map_picture_of(const pack::BattleDef* def) {
    if (def != nullptr && def->map.image) return fmt::format("maps/{}", *def->map.image);
    return std::nullopt;
}

}  // namespace

// The images are copied, so the view can show another set than the state's while an earlier map is
// on show.
MapView::MapView(const battle::BattleState& state, float cell_size)
    : canvas_(MapCanvas::reset(state.map.width, state.map.height, cell_size)), images_(state.map_images) {}

void MapView::open(const BattleContext& ctx, const pack::BattleDef* def) {
    terrain_file_ = PendingText::open(ctx.dirs, ctx.files, kTerrainArtFile);
    if (auto picture = map_picture_of(def)) picture_ = std::move(picture);
}

// update draws this earlier map until settle or terrain_changed drops it.
void MapView::show_before(const battle::BattleState& before) {
    images_ = before.map_images;
    before_ = before.map;
}

// Returns the tile set's cell size only when it differs from the caller's; still reading, failed
// and unchanged all give nothing.
std::optional<float> MapView::poll_terrain(const BattleContext& ctx, const battle::BattleState& state,
                                           float cell_size) {
    auto read = terrain_file_.poll();
    if (!read) return std::nullopt;
    // Set even if the read failed, since update draws nothing before it.
    terrain_read_ = true;
    auto tiles = *read ? load_battle_tileset(**read)
                       : std::expected<TilesetRead, std::string>(std::unexpected(read->error()));
    if (!tiles) {
        ctx.log.warning(kLogTarget, pack::tile_set_unavailable(tiles.error()));
        return std::nullopt;
    }
    for (const std::string& warning : tiles->warnings)
        ctx.log.warning(kLogTarget, fmt::format("{}: {}", kTerrainArtFile, warning));
    static_cast<void>(ctx.assets.texture(tiles->tileset.texture_key));
    const float size = tiles->tileset.tile_size;
    tileset_ = std::move(tiles->tileset);
    if (size == cell_size) return std::nullopt;
    canvas_ = MapCanvas::reset(state.map.width, state.map.height, size);
    return size;
}

void MapView::update(const BattleContext& ctx, platform::Renderer& renderer, const battle::BattleState& state,
                     const load::LoadedPack& pack, float cell_size) {
    // Kept because the block below clears the mark, and this call must still go on to draw.
    const bool dirty = dirty_;
    if (dirty_ && canvas_.built()) {
        dirty_ = false;
        canvas_ = MapCanvas::reset(state.map.width, state.map.height, cell_size);
    }
    if ((canvas_.built() && !dirty) || !terrain_read_) return;
    const map::BattleMap& m = before_ ? *before_ : state.map;
    if (picture_) {
        const assets::TextureAnswer picture = ctx.assets.texture(*picture_);
        if (picture.state == assets::AssetState::Loading) return;
        // A picture is used only at the canvas's exact size; one pixel off and the tile set is
        // drawn instead.
        if (picture.state == assets::AssetState::Ready && picture.texture &&
            static_cast<float>(picture.texture->width()) == canvas_.size.w &&
            static_cast<float>(picture.texture->height()) == canvas_.size.h) {
            canvas_.use_picture(picture.texture);
            picture_art_ = static_cast<std::uint8_t>(ctx.art);
            return;
        }
        if (picture.state == assets::AssetState::Ready && picture.texture)
            ctx.log.warning(
                kLogTarget,
                fmt::format("gfx/{}.png is {}x{} pixels, the map needs {}x{}; drawing the tileset", *picture_,
                            picture.texture->width(), picture.texture->height(), canvas_.size.w,
                            canvas_.size.h));
        else
            ctx.log.warning(kLogTarget,
                            fmt::format("gfx/{}.png unavailable; drawing the tileset", *picture_));
        // Forgotten so that later calls neither ask for it again nor repeat the warning.
        picture_.reset();
    }
    if (tileset_) {
        const assets::TextureAnswer atlas = ctx.assets.texture(tileset_->texture_key);
        if (atlas.state == assets::AssetState::Loading) return;
        if (atlas.state == assets::AssetState::Ready && atlas.texture) {
            canvas_.build(renderer, ctx.log, m, MapArt{pack, &*tileset_, atlas.texture.get()});
            return;
        }
    }
    // Without a tile set, or when its texture failed, the map is drawn from the pack alone.
    canvas_.build(renderer, ctx.log, m, MapArt{pack});
}

// Ends the view of the earlier map: the current map and images take over, and the canvas is marked
// to be drawn again. Without an earlier map there is nothing to do.
void MapView::settle(const battle::BattleState& state) {
    if (!before_) return;
    before_.reset();
    dirty_ = true;
    images_ = state.map_images;
}

// Brings one cell's image up to date; images elsewhere are left as they are, even where the state
// has moved on.
void MapView::terrain_changed(map::Pos cell, const battle::BattleState& state) {
    if (before_) {
        before_.reset();
        dirty_ = true;
    }
    // Removed first so that the cell does not end up with two images.
    std::erase_if(images_, [&](const battle::MapImage& m) { return m.pos == cell; });
    const auto& shown = state.map_images;
    const auto it = std::ranges::find_if(shown, [&](const battle::MapImage& m) { return m.pos == cell; });
    if (it != shown.end())
        images_.push_back(*it);
    else
        dirty_ = canvas_.built();
}

void MapView::art_chosen(store::ArtStyle art, const battle::BattleState& state, const pack::BattleDef* def,
                         float cell_size) {
    // At 2 no picture is on record as drawn, so there is nothing to replace; a picture of the same
    // style stays too.
    if (picture_art_ == 2 || picture_art_ == static_cast<std::uint8_t>(art)) return;
    picture_art_ = 2;
    canvas_ = MapCanvas::reset(state.map.width, state.map.height, cell_size);
    picture_ = map_picture_of(def);
}

}  // namespace kestrel::game::battle_screen
