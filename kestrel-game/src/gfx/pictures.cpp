/*
 * Draws portraits, name cards, backgrounds and unit sprites from textures that may be ready, still
 * loading or failed. Each drawing function asks for its texture by a key built from a prefix and a
 * name, and picks its substitute by the answer: loading leaves the picture out or borrows another
 * variant, while failure leads to a name card, a painted scene or a marked box. Because the state
 * is asked for on each call, a picture appears on a later draw once it is ready.
 */
#include "kestrel/game/gfx/pictures.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/core.h>

#include "kestrel/game/gfx/scene.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/text/utf8.hpp"

namespace kestrel::game::gfx {
namespace {

constexpr std::string_view kUnknownPortrait = "portraits/_unknown";
constexpr Color kSilhouette = rgb(10, 15, 44);

// The characters of a text as separate texts (an ill-formed byte stays a one-byte text).
std::vector<std::string_view> split_chars(std::string_view s) {
    // The pieces are views into the given text, which must outlive them.
    std::vector<std::string_view> out;
    for (std::size_t i = 0; i < s.size();) {
        const auto d = text::decode(s, i);
        const std::size_t len = d ? d->len : 1;
        out.push_back(s.substr(i, len));
        i += len;
    }
    return out;
}

void draw_card_text(Gfx& gfx, const NameCardText& names, Rect rect, float a, Color gold, bool caption) {
    // Leaves 4 units free on each side, and 14 more below when a caption follows.
    const float iw = rect.w - 8;
    const float ih = rect.h - 8 - (caption ? 14.0f : 0.0f);
    const std::vector<std::string_view> chars = split_chars(names.main);
    const auto n = static_cast<float>(chars.size());
    // Five or more characters are too many for a column and are wrapped into centred lines of the
    // small font, 12 units apart.
    if (chars.size() >= 5) {
        const std::vector<std::string> lines = wrap_text(gfx, names.main, FontKind::Small, 1, iw);
        const auto count = static_cast<float>(lines.size());
        const TextStyle style{std::nullopt, gold, FontKind::Small, 1};
        for (std::size_t k = 0; k < lines.size(); ++k) {
            const float lw = gfx.measure_text(lines[k], FontKind::Small, 1);
            gfx.draw_text(lines[k], rect.x + 4 + std::round((iw - lw) * 0.5f),
                          rect.y + 4 + (ih - 12 * count) * 0.5f + 12 * static_cast<float>(k), style);
        }
        return;
    }
    std::uint8_t s = 1;
    // The limits match the layout below: a character at size s is taken as 12 * s wide and steps
    // down by 12 * s + 2, so 38 at size 3 and 26 at size 2. Three characters in a height of 92
    // miss 114 but pass 78 and get size 2; what fits neither gets size 1.
    if (iw >= 36 && ih >= 38 * n) {
        s = 3;
    } else if (iw >= 24 && ih >= 26 * n) {
        s = 2;
    }
    const float fs = s;
    const float step = 12 * fs + 2;
    float y = std::round(rect.y + 4 + (ih - n * step) * 0.5f - (4 * fs - 2) * 0.5f);
    const TextStyle style{Color{0, 0, 0, 0.8f * a}, gold, FontKind::Main, s};
    for (std::string_view c : chars) {
        const float cw = gfx.measure_text(c, FontKind::Main, s);
        gfx.draw_text(c, rect.x + 4 + std::round((iw - cw) * 0.5f), y, style);
        y += step;
    }
}

}  // namespace

// Tries the portrait itself, then the shared unknown portrait. Failed comes back only when both
// have failed, so a name card never flashes up while something is still loading.
PortraitPicture portrait_lookup(PictureContext& cx, std::string_view id) {
    const std::string key = fmt::format("portraits/{}", id);
    assets::TextureAnswer answer = cx.pictures.texture(key);
    switch (answer.state) {
        case assets::AssetState::Ready:
            return {PortraitPicture::Kind::Texture, std::move(answer.texture)};
        case assets::AssetState::Loading:
            // The other variant of the same picture bridges the wait, so the frame need not stay
            // empty.
            if (assets::TextureHandle other = cx.pictures.other_variant_texture(key))
                return {PortraitPicture::Kind::Texture, std::move(other)};
            return {PortraitPicture::Kind::Loading, nullptr};
        case assets::AssetState::Failed:
            break;
    }
    assets::TextureAnswer unknown = cx.pictures.texture(kUnknownPortrait);
    switch (unknown.state) {
        case assets::AssetState::Ready:
            return {PortraitPicture::Kind::Texture, std::move(unknown.texture)};
        case assets::AssetState::Loading:
            return {PortraitPicture::Kind::Loading, nullptr};
        case assets::AssetState::Failed:
            break;
    }
    return {PortraitPicture::Kind::Failed, nullptr};
}

NameCardText portrait_names(const load::LoadedPack* pack, std::string_view id) {
    if (pack == nullptr) return {std::string(id), {}};
    const pack::OfficerDef* officer = nullptr;
    if (const auto it = pack->officers.find(id); it != pack->officers.end()) {
        officer = &it->second;
    } else {
        // No officer has this id, so it may name a portrait that an officer uses under a different
        // id. The first match in the order of the map gives the name when several share one
        // portrait.
        for (const auto& [officer_id, def] : pack->officers)
            if (def.portrait.value_or(officer_id) == id) {
                officer = &def;
                break;
            }
    }
    if (officer == nullptr) return {std::string(id), {}};
    // The caption is filled only when the main text is the hanja; otherwise the name would appear
    // twice.
    if (!officer->hanja.empty()) return {officer->hanja, officer->name};
    return {officer->name, {}};
}

void draw_silhouette(platform::Renderer& r, Rect rect, float alpha) {
    const Color c = with_alpha(kSilhouette, 0.9f * unit_clamp(alpha));
    // The figure scales with the rectangle: in 100x100 the head has radius 20 round (50, 38), the
    // shoulders widen from y = 54 to the bottom edge, and the body block starts at y = 74.
    const float cx = rect.x + 0.5f * rect.w;
    const float cy = rect.y + 0.38f * rect.h;
    const float radius = 0.2f * rect.w;
    const float bottom = rect.y + rect.h;
    fill_circle(r, {cx, cy}, radius, c);
    r.fill_rect({cx - 0.35f * radius, cy - 1.45f * radius, 0.7f * radius, 0.6f * radius}, c);
    fill_triangle(r, {cx, cy + 0.8f * radius}, {rect.x + 0.05f * rect.w, bottom},
                  {rect.x + rect.w - 0.05f * rect.w, bottom}, c);
    const float body_top = cy + 1.8f * radius;
    r.fill_rect({rect.x + 0.12f * rect.w, body_top, 0.76f * rect.w, bottom - body_top}, c);
}

void draw_portrait(PictureContext& cx, std::optional<std::string_view> id, Rect rect, float alpha,
                   float brightness) {
    const float a = unit_clamp(alpha);
    // Two units go to the frame on each side, so anything under 4 has no inside. The negated tests
    // turn NaN away as well.
    if (!(a > 0) || !(rect.w >= 4) || !(rect.h >= 4)) return;
    platform::Renderer& r = cx.gfx.renderer();
    // The shadow goes first, offset by 3, so that the portrait covers all of it but the right and
    // lower edges.
    r.fill_rect({rect.x + 3, rect.y + 3, rect.w, rect.h}, {0, 0, 0, 0.45f * a});
    const Rect inner{rect.x + 2, rect.y + 2, rect.w - 4, rect.h - 4};
    const float b = unit_clamp(brightness);
    draw_gradient_v(r, inner, with_alpha(scaled(rgb(42, 54, 104), b), a),
                    with_alpha(scaled(rgb(16, 22, 58), b), a));
    if (!id) {
        draw_silhouette(r, inner, a);
        // The silhouette has a fixed colour, so it is dimmed by a black layer: at brightness 0.6
        // the layer has 0.4 of the portrait's alpha. Textures are dimmed through their tint
        // instead.
        if (b < 1) r.fill_rect(inner, {0, 0, 0, (1 - b) * a});
    } else {
        const PortraitPicture picture = portrait_lookup(cx, *id);
        if (picture.kind == PortraitPicture::Kind::Texture) {
            draw_texture_fit(r, *picture.texture, inner, FitMode::Cover, {b, b, b, a});
        } else if (picture.kind == PortraitPicture::Kind::Failed) {
            // A picture still loading matches neither branch and shows the gradient alone.
            draw_name_card(cx, *id, inner, a, b);
        }
    }
    // The frame comes after the picture and overlays its border.
    draw_rect_outline(r, rect, rgb(3, 6, 26, a));
    // Even at brightness 0 the frame keeps 0.4 of its colour, and the highlight below keeps 0.5,
    // so a dimmed portrait still has a visible edge.
    const float l = 0.6f * b + 0.4f;
    if (rect.w - 2 > 0 && rect.h - 2 > 0)
        draw_rect_outline(r, {rect.x + 1, rect.y + 1, rect.w - 2, rect.h - 2},
                          with_alpha(scaled(rgb(141, 155, 216), l), a));
    r.fill_rect({rect.x + 1, rect.y + 1, rect.w - 2, 1},
                with_alpha(scaled(rgb(230, 236, 255), 0.5f * b + 0.5f), a));
}

void draw_name_card(PictureContext& cx, std::string_view id, Rect rect, float alpha, float brightness) {
    const NameCardText names = portrait_names(cx.pack, id);
    const float al = unit_clamp(alpha);
    // Taken as it comes, not clamped; draw_portrait passes a value already held to 0 to 1.
    const float b = brightness;
    platform::Renderer& r = cx.gfx.renderer();
    draw_gradient_v(r, rect, with_alpha(scaled(rgb(44, 37, 82), b), al),
                    with_alpha(scaled(rgb(17, 13, 38), b), al));
    const Color gold = with_alpha(scaled(rgb(245, 208, 106), 0.65f * b + 0.35f), al);
    if (rect.w > 20 && rect.h > 20)
        draw_rect_outline(r, {rect.x + 3, rect.y + 3, rect.w - 6, rect.h - 6},
                          with_alpha(gold, unit_clamp(0.35f * alpha)));
    // Decided once, because draw_card_text must leave room for exactly the caption that is drawn
    // below.
    const bool caption = !names.caption.empty() && rect.h >= 60;
    draw_card_text(cx.gfx, names, rect, alpha, gold, caption);
    if (!caption) return;
    const float cw = cx.gfx.measure_text(names.caption, FontKind::Small, 1);
    const Color body = with_alpha(scaled(rgb(244, 241, 228), 0.6f * b + 0.4f), al);
    cx.gfx.draw_text(names.caption, rect.x + std::round((rect.w - cw) * 0.5f), rect.y + rect.h - 16,
                     {std::nullopt, body, FontKind::Small, 1});
}

// Returns false, with nothing drawn, while the picture is loading. True means the screen has been
// painted, be it with the picture or with the placeholder scene.
bool draw_background(PictureContext& cx, std::string_view name, float alpha) {
    const assets::TextureAnswer answer = cx.pictures.texture(fmt::format("bg/{}", name));
    const Size screen = cx.gfx.canvas().screen_size();
    switch (answer.state) {
        case assets::AssetState::Loading:
            return false;
        case assets::AssetState::Ready:
            draw_texture_fit(cx.gfx.renderer(), *answer.texture, {0, 0, screen.w, screen.h}, FitMode::Cover,
                             {1, 1, 1, unit_clamp(alpha)});
            return true;
        case assets::AssetState::Failed:
            break;
    }
    draw_scene_placeholder(cx.gfx.renderer(), screen.w, screen.h, name, alpha);
    return true;
}

// The point (x, y) is the middle of the sprite's lower edge, for the placeholder box too.
void draw_unit_sprite(PictureContext& cx, std::string_view sprite, std::string_view variant, float x, float y,
                      std::uint32_t frame) {
    const std::string key = fmt::format("units/{}_{}", sprite, variant);
    const assets::TextureAnswer answer = cx.pictures.texture(key);
    platform::Renderer& r = cx.gfx.renderer();
    if (answer.state == assets::AssetState::Loading) return;
    if (answer.state == assets::AssetState::Failed) {
        draw_placeholder_box(r, {x - 7, y - 14, 14, 14}, key);
        return;
    }
    // The sheet is divided into 4 columns and 6 rows. A texture too small for that gives a zero
    // cell and is not drawn.
    const std::uint32_t fw = answer.texture->width() / 4;
    const std::uint32_t fh = answer.texture->height() / 6;
    if (fw < 1 || fh < 1) return;
    // The smallest whole divisor that brings the cell to 32 units or less: a height of 32 gives 1,
    // 48 gives 2 and is drawn 24 high, 64 gives 2 and is drawn 32 high.
    const std::uint32_t k = std::max<std::uint32_t>((fh + 31) / 32, 1);
    const float dw = static_cast<float>(fw) / static_cast<float>(k);
    const float dh = static_cast<float>(fh) / static_cast<float>(k);
    // The frame number wraps over the first four rows of the first column, so frame 5 shows row 1.
    const Rect source{0, static_cast<float>(fh * (frame & 3)), static_cast<float>(fw),
                      static_cast<float>(fh)};
    r.draw_texture(*answer.texture, {std::round(x - dw * 0.5f), std::round(y - dh), dw, dh}, source,
                   platform::Flip::None, platform::kWhite);
}

}  // namespace kestrel::game::gfx
