/*
 * Paints a scene from the state that the update side has left, without changing it. draw_scene
 * works from back to front: backdrop, portraits, picture, duel, fade, then the text, title, choice
 * or notice of the current state, the menu buttons and last an open overlay. The order is what
 * lets text stay readable over a faded stage. Title cards and notices work out their own opacity
 * from elapsed time, with timings that must match those in tick_state.
 */
#include <algorithm>
#include <cmath>

#include "kestrel/game/assets/store.hpp"
#include "kestrel/game/context.hpp"
#include "kestrel/game/gfx/draw.hpp"
#include "kestrel/game/gfx/text.hpp"
#include "kestrel/game/input.hpp"
#include "kestrel/game/screens/drama/drama.hpp"
#include "kestrel/game/ui/dialogue.hpp"
#include "kestrel/game/ui/panel.hpp"
#include "kestrel/game/ui/pictures.hpp"
#include "kestrel/load/loaded_pack.hpp"

namespace kestrel::game {
namespace {

using drama::Backdrop;
using drama::PlayState;
using gfx::FontKind;
using platform::Color;
using platform::Rect;

constexpr Color kGold{0.961f, 0.816f, 0.416f, 1};
constexpr Color kWhite{0.957f, 0.945f, 0.894f, 1};
constexpr Color kButtonText{0.663f, 0.690f, 0.831f, 1};

Color alpha(Color c, float a) {
    return gfx::with_alpha(c, a);
}

float clamp01(float v) {
    return std::min(std::max(v, 0.0f), 1.0f);
}

// Backdrops that are neither black nor an image draw nothing, which leaves whatever is already on
// the canvas visible.
void draw_backdrop(gfx::PictureContext& cx, const Backdrop& backdrop, Size area, float a) {
    if (std::holds_alternative<Backdrop::Black>(backdrop.value))
        cx.gfx.renderer().fill_rect({0, 0, static_cast<float>(area.w), static_cast<float>(area.h)},
                                    {0, 0, 0, a});
    else if (const std::string* image = backdrop.image())
        (void)gfx::draw_background(cx, *image, a);
}

void draw_title_card(gfx::Gfx& gfx, const drama::TitleCard& card, float w, float h) {
    // The lower of fade-out and fade-in: up over 0.8 s, full during the hold, down over the 0.7 s
    // after it. tick_state ends the card at hold + 0.7, just as this reaches 0.
    const float d = clamp01(
        std::min(1 - clamp01((card.elapsed - card.hold) / 0.7f), std::min(card.elapsed / 0.8f, 1.0f)));
    // The empty check also protects lines[0] and the unsigned n - 1 below.
    if (d <= 0 || card.lines.empty()) return;
    platform::Renderer& r = gfx.renderer();
    r.fill_rect({0, 0, w, h}, {0, 0, 0.02f, 0.5f * d});
    const std::size_t n = card.lines.size();
    // One line that is too wide at scale 2 puts all the lines after the first at scale 1, so they
    // keep one size.
    bool fits = true;
    for (std::size_t i = 1; i < n; ++i)
        fits = fits && gfx.measure_text(card.lines[i], FontKind::Main, 2) <= w - 40;
    const std::uint8_t scale = fits ? 2 : 1;
    const float step = fits ? 36.0f : 20.0f;
    // Centres the block, counting 48 for the heading and one step for each further line. Three
    // lines that fit, on a height of 360, take 2 * 36 + 48 = 120 and start at 120.
    const float top = std::round((h - (static_cast<float>(n - 1) * step + 48)) / 2);
    gfx.draw_text_aligned(card.lines[0], 0, top - 6, w, gfx::Align::Center,
                          {Color{0.1f, 0.03f, 0, 0.9f * d}, alpha(kGold, d), FontKind::Main, 3});
    const float w1 = gfx.measure_text(card.lines[0], FontKind::Main, 3);
    // The rules beside the heading grow outwards to 90 during the fade-in; at 0.4 s they are 45
    // long.
    const float length = std::min(card.elapsed / 0.8f, 1.0f) * 90;
    if (length > 0) {
        const float left_end = w / 2 - (w1 / 2 + 14);
        gfx::draw_gradient_h(r, {left_end - length, top + 18, length, 1}, alpha(kGold, 0),
                             alpha(kGold, 0.9f * d));
        const float right_start = w / 2 + w1 / 2 + 14;
        gfx::draw_gradient_h(r, {right_start, top + 18, length, 1}, alpha(kGold, 0.9f * d), alpha(kGold, 0));
    }
    for (std::size_t i = 1; i < n; ++i)
        gfx.draw_text_aligned(card.lines[i], 0, top + 46 + static_cast<float>(i - 1) * step, w,
                              gfx::Align::Center,
                              {Color{0, 0, 0, d}, alpha(kWhite, d), FontKind::Main, scale});
}

void draw_notice(gfx::PictureContext& cx, const drama::Notice& notice, float w, float h) {
    const float e = notice.elapsed;
    // Fades in over 0.3 s and out from 2.25 to 2.6 s, the same times tick_state uses to cut a
    // notice short and to end it.
    const float f = std::min(clamp01((2.6f - e) / 0.35f), std::min(e / 0.3f, 1.0f));
    if (f <= 0) return;
    gfx::Gfx& gfx = cx.gfx;
    platform::Renderer& r = gfx.renderer();
    const float top = std::round((h - 64) / 2) - 20;
    const Color outer{0.02f, 0.03f, 0.1f, 0.88f * f};
    const Color inner{0.1f, 0.13f, 0.36f, 0.9f * f};
    gfx::draw_gradient_h(r, {0, top, w / 2, 64}, outer, inner);
    gfx::draw_gradient_h(r, {w / 2, top, w / 2, 64}, inner, outer);
    r.fill_rect({0, top, w, 1}, alpha(kGold, f));
    r.fill_rect({0, top + 63, w, 1}, alpha(kGold, f));

    const bool joined = std::holds_alternative<drama::notice_kind::Joined>(notice.kind);
    const float picture_w = joined ? 44.0f : 22.0f;
    const float title_w = gfx.measure_text(notice.title, FontKind::Main, 2);
    const float detail_w = notice.detail ? gfx.measure_text(*notice.detail, FontKind::Main, 1) : 0.0f;
    // Centres the picture and text as one block, using the wider of the two text lines.
    const float x0 = std::round((w - (std::max(title_w, detail_w) + 10 + picture_w)) / 2);
    const float slide = 1 - std::min(e / 0.3f, 1.0f);
    // Slides in from 30 to the right, and cubing makes it slow down on arrival: at 0.15 s half the
    // time is left but only 0.125 * 30, rounded to 4.
    const float x = x0 + std::round(slide * slide * slide * 30);
    if (const auto* j = std::get_if<drama::notice_kind::Joined>(&notice.kind))
        gfx::draw_portrait(cx, j->portrait, {x, top + 4, 44, 55}, f, 1);
    else if (f > 0.5f)
        ui::draw_icon(cx, std::get<drama::notice_kind::Received>(notice.kind).icon, x + 3, top + 24);
    const Color shadow{0, 0, 0, f};
    gfx.draw_text(notice.title, x + picture_w + 10, top + (notice.detail ? 10.0f : 16.0f),
                  {shadow, alpha(kWhite, f), FontKind::Main, 2});
    if (notice.detail)
        gfx.draw_text(*notice.detail, x + picture_w + 10, top + 42,
                      {shadow, alpha(kGold, f), FontKind::Main, 1});
}

}  // namespace

void DramaScreen::draw(ScreenContext& app) {
    gfx::StorePictures pictures(app.assets);
    gfx::PictureContext pcx{app.gfx, pictures, app.game.get()};
    drama::DramaDrawContext cx{pcx, app.time, app.input.pointer, app.input.pointer_in_view()};
    draw_scene(cx);
}

void DramaScreen::draw_scene(drama::DramaDrawContext& cx) const {
    gfx::PictureContext& pcx = cx.pictures;
    gfx::Gfx& gfx = pcx.gfx;
    platform::Renderer& r = gfx.renderer();
    const Size area = gfx.canvas().screen_size();
    const float w = static_cast<float>(area.w);
    const float h = static_cast<float>(area.h);

    // Backdrop: an overlay scene's transparent stage shows the battle under a dim veil.
    const float t = stage.crossfade;
    // The old backdrop stays fully opaque under the new one, so the crossfade doesn't let the
    // canvas show through. If the new one is transparent nothing covers the old, so it has to fade
    // out by itself.
    if (t < 1)
        draw_backdrop(pcx, stage.previous_background, area, stage.background.transparent() ? 1 - t : 1.0f);
    draw_backdrop(pcx, stage.background, area, t);
    // The veil is at full strength as soon as the new backdrop is transparent, and fades away when
    // leaving a transparent one. A quarter of the way out it is 0.75, giving an opacity of 0.165.
    float veil = 0;
    if (stage.background.transparent())
        veil = 1;
    else if (t < 1 && stage.previous_background.transparent())
        veil = 1 - t;
    if (veil > 0) r.fill_rect({0, 0, w, h}, {0, 0, 0.03f, 0.22f * veil});

    // Portraits.
    const float pw =
        std::max(4 * std::floor(std::min((w - 32) / 3, 0.8f * std::min(h - 124, 130.0f)) / 4), 4.0f);
    const float ph = 1.25f * pw;
    // The side portraits sit at most 116 from the edges and move outwards on narrow screens to
    // clear the middle one by 8.
    const float left_centre = std::min(w / 2 - pw - 8, 116.0f);
    const std::array<float, 3> centres{left_centre, w / 2, w - left_centre};
    // The slot indexes the three centres and must be below 3. The portrait's bottom edge rests 84
    // above the bottom of the screen.
    const auto portrait_rect = [&](std::size_t slot) {
        return Rect{std::round(centres[slot] - pw / 2), h - 84 - ph, pw, ph};
    };
    // Drawn before the current slots, so a newcomer covers the portrait it replaces.
    for (const drama::FadingPortrait& f : stage.fading)
        if (f.slot < centres.size())
            gfx::draw_portrait(pcx, f.key, portrait_rect(f.slot), f.alpha, f.brightness);
    for (std::size_t i = 0; i < stage.slots.size(); ++i)
        if (const drama::PortraitSlot& slot = stage.slots[i]; slot.key)
            gfx::draw_portrait(pcx, *slot.key, portrait_rect(i), slot.alpha, slot.brightness);

    // Picture.
    if (stage.picture) {
        const assets::TextureAnswer pic = pcx.pictures.texture("pictures/" + *stage.picture);
        // A picture that isn't ready is left out for this frame. The size checks keep the scale
        // below from dividing by zero.
        if (pic.state == assets::AssetState::Ready && pic.texture && pic.texture->width() > 0 &&
            pic.texture->height() > 0) {
            const float tw = static_cast<float>(pic.texture->width());
            const float th = static_cast<float>(pic.texture->height());
            float s = std::min(0.8f * w / tw, 0.55f * h / th);
            // Enlarged pictures use whole steps so their pixels stay even, while shrunken ones
            // keep the exact fraction. On a 640 by 360 screen a 200 by 80 picture could grow by
            // 2.475 and is drawn at 2.
            if (s >= 1) s = std::floor(s);
            const float x = std::round((w - tw * s) / 2);
            const float y = std::round(0.08f * h);
            const float a = stage.picture_alpha;
            r.fill_rect({x - 3, y - 3, tw * s + 6, th * s + 6}, {0, 0, 0, 0.8f * a});
            gfx::draw_rect_outline(r, {x - 2, y - 2, tw * s + 4, th * s + 4}, alpha(kGold, a));
            r.draw_texture(*pic.texture, {x, y, tw * s, th * s}, std::nullopt, platform::Flip::None,
                           {1, 1, 1, a});
        }
    }

    // Duel.
    if (duel) {
        Rect duel_area;
        const pack::BattleFrame* frame = pcx.pack != nullptr && pcx.pack->manifest.presentation.battle_frame
                                             ? &*pcx.pack->manifest.presentation.battle_frame
                                             : nullptr;
        // Over a battle the duel fills the map area that the pack's frame defines. Otherwise it
        // gets a full-width strip that stops 72 above the bottom, and a very low screen gives
        // height 0, not a negative one.
        if (is_overlay() && frame != nullptr) {
            duel_area = {static_cast<float>(frame->map[0]), static_cast<float>(frame->map[1]),
                         static_cast<float>(frame->map[2]), static_cast<float>(frame->map[3])};
        } else {
            const float y = is_overlay() ? 38.0f : 22.0f;
            duel_area = {0, y, w, std::max(h - 72 - y, 0.0f)};
        }
        duel->draw(pcx, duel_area);
    }

    // Covers the stage but comes before the text, so dialogue and titles can be shown on a black
    // screen.
    if (stage.fade > 0) r.fill_rect({0, 0, w, h}, {0, 0, 0, std::min(stage.fade, 1.0f)});

    if (const auto* text = std::get_if<PlayState::Text>(&state.value)) {
        ui::draw_dialogue_box(pcx, text->shown.flow, cx.time, !fast_now);
    } else if (const auto* title = std::get_if<PlayState::Title>(&state.value)) {
        draw_title_card(gfx, title->card, w, h);
    } else if (const auto* choice = std::get_if<PlayState::Choice>(&state.value)) {
        // The last text stays visible under the options; tick_state clears it once an answer is
        // taken.
        if (kept_text) ui::draw_dialogue_box(pcx, kept_text->flow, cx.time, false);
        choice->dialog.draw(gfx, cx.time);
    } else if (const auto* notice = std::get_if<PlayState::Notice>(&state.value)) {
        draw_notice(pcx, notice->notice, w, h);
    }
    // A finished scene takes no more input, so its buttons and overlays aren't drawn either.
    if (state.is<PlayState::Finished>()) return;

    // The scene menu buttons.
    const bool dim = state.is<PlayState::Title>() || stage.fade > 0.5f;
    const float base = dim ? 0.25f : 0.6f;
    for (const ui::HitRegion& b : drama::scene_menu_layout(gfx, w, scene_menu_y())) {
        const Rect rect{b.x, b.y, b.w, b.h};
        // Uses fast_now instead of the toggle, so holding cancel, Ctrl or Tab lights the button as
        // well.
        const bool active = b.id == static_cast<std::uint8_t>(drama::SceneButton::FastForward) && fast_now;
        const bool hovered = cx.pointer_in_view && in_rect(cx.pointer, rect);
        ui::draw_panel(r, rect, dim, hovered || active ? 0.95f : base);
        const Rect inner{b.x + 2, b.y + 2, b.w - 4, b.h - 4};
        if (active) {
            // Pulses between 0.525 and 0.75, following a sine of the scene clock.
            const float p = (std::sin(4 * static_cast<float>(cx.time)) * 0.15f + 0.85f) * 0.75f;
            gfx::draw_gradient_v(r, inner, {0.490f, 0.612f, 1.0f, p}, {0.259f, 0.384f, 0.839f, p});
            r.fill_rect({inner.x, inner.y, inner.w, 1}, {1, 1, 1, 0.25f});
        } else if (hovered) {
            r.fill_rect(inner, {0.353f, 0.435f, 0.722f, 0.35f});
        }
        const Color label = active ? kGold : (hovered ? kWhite : alpha(kButtonText, dim ? 0.35f : 1.0f));
        gfx.draw_text_aligned(drama::scene_button_label(static_cast<drama::SceneButton>(b.id)), b.x, b.y + 1,
                              b.w, gfx::Align::Center, {std::nullopt, label, FontKind::Small, 1});
    }

    // Drawn last to lie above everything, including the menu buttons, which can't be clicked while
    // an overlay is open. The quick menu and the skip question darken the scene first.
    if (const auto* quick = std::get_if<drama::DramaOverlay::QuickMenu>(&overlay.value)) {
        r.fill_rect({0, 0, w, h}, {0, 0, 0, 0.4f});
        quick->dialog.draw(gfx, cx.time);
    } else if (const auto* skip = std::get_if<drama::DramaOverlay::SkipConfirm>(&overlay.value)) {
        r.fill_rect({0, 0, w, h}, {0, 0, 0, 0.4f});
        skip->dialog.draw(gfx, cx.time);
    } else if (const auto* view = std::get_if<drama::DramaOverlay::Backlog>(&overlay.value)) {
        view->view.draw(gfx);
    }
}

}  // namespace kestrel::game
