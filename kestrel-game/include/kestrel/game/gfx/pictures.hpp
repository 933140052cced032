#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kestrel/game/assets/store.hpp"
#include "kestrel/game/gfx/draw.hpp"
#include "kestrel/game/gfx/text.hpp"

namespace kestrel::load {
struct LoadedPack;
}

// The data pack's pictures by asset key, drawn so that a missing one never leaves a hole: portraits fall back
// to "portraits/_unknown", then to a name card, a missing background to the painted scene, a missing sprite
// sheet to a placeholder box. A picture still loading is not drawn.
namespace kestrel::game::gfx {

// What the drawing asks of the asset store, in the store's own terms; tests answer it with fakes. A query
// never waits: it answers Loading and the store loads the picture in the background; a failure is final.
class Pictures {
  public:
    virtual ~Pictures() = default;
    [[nodiscard]] virtual assets::TextureAnswer texture(std::string_view key) = 0;
    // The other portrait variant of the key when that one is ready, so that a switch of the portrait setting
    // keeps the old picture until the new one has loaded; requests nothing.
    [[nodiscard]] virtual assets::TextureHandle other_variant_texture(std::string_view key) const = 0;
    // The portrait picture, the other variant's while it loads, "portraits/_unknown" when it failed.
    [[nodiscard]] virtual assets::TextureHandle portrait(std::string_view id) = 0;
    [[nodiscard]] virtual std::optional<assets::IconCell> icon(std::string_view name) = 0;
    [[nodiscard]] virtual assets::AssetState icon_state(std::string_view name) = 0;
};

// The asset store itself.
class StorePictures final : public Pictures {
  public:
    explicit StorePictures(assets::AssetStore& store) : store_(&store) {}

    assets::TextureAnswer texture(std::string_view key) override { return store_->texture(key); }
    assets::TextureHandle other_variant_texture(std::string_view key) const override {
        return store_->other_variant_texture(key);
    }
    assets::TextureHandle portrait(std::string_view id) override { return store_->portrait(id); }
    std::optional<assets::IconCell> icon(std::string_view name) override { return store_->icon(name); }
    assets::AssetState icon_state(std::string_view name) override { return store_->icon_state(name); }

  private:
    assets::AssetStore* store_;
};

// Everything a picture call draws with.
struct PictureContext {
    Gfx& gfx;
    Pictures& pictures;
    const load::LoadedPack* pack = nullptr;  // the officers whose names the name card shows
};

struct PortraitPicture {
    enum class Kind : std::uint8_t { Texture, Loading, Failed };
    Kind kind = Kind::Loading;
    assets::TextureHandle texture;  // set exactly for Texture
};

struct NameCardText {
    std::string main;     // the hanja when the officer has one, else the name (the id itself when unknown)
    std::string caption;  // the name under the hanja; empty otherwise

    bool operator==(const NameCardText&) const = default;
};

// "portraits/{id}", the other variant while it loads, then "portraits/_unknown".
[[nodiscard]] PortraitPicture portrait_lookup(PictureContext& cx, std::string_view id);
// The officer whose id is the portrait id, else the first in id order whose portrait is.
[[nodiscard]] NameCardText portrait_names(const load::LoadedPack* pack, std::string_view id);

// A framed portrait with a drop shadow; without an id a silhouette. Nothing at alpha <= 0 or below 4 x 4.
void draw_portrait(PictureContext& cx, std::optional<std::string_view> id, Rect rect, float alpha,
                   float brightness);
// The card that stands for a portrait neither the pack nor the unknown portrait can show: short names stacked
// large, longer ones wrapped small, a caption at the bottom.
void draw_name_card(PictureContext& cx, std::string_view id, Rect rect, float alpha, float brightness);
// A head, a topknot, shoulders and a body in dark blue.
void draw_silhouette(platform::Renderer& r, Rect rect, float alpha);

// "bg/{name}" over the whole screen, or the painted scene when it failed; false while it loads.
bool draw_background(PictureContext& cx, std::string_view name, float alpha);

// Frame `frame` (of rows 0 to 3 of the first column) of the 4 x 6 sheet "units/{sprite}_{variant}", standing
// on (x, y), centred, never taller than 32 units.
void draw_unit_sprite(PictureContext& cx, std::string_view sprite, std::string_view variant, float x, float y,
                      std::uint32_t frame);

}  // namespace kestrel::game::gfx
