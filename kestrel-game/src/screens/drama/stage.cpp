/*
 * Holds what a drama scene currently shows and how it is changing: apply() turns one script step
 * into new state and targets, and update() then moves fades, portraits and pictures toward those
 * targets. Passing instant, or calling finish_transitions(), skips the fading. StageRecord works
 * apart from the stage; it condenses the steps given to it, dropping entries that a later step
 * overrides and keeping the rest in order. scene_background_key() turns a scene's background name
 * into an asset key.
 */
#include "kestrel/game/screens/drama/stage.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include <fmt/core.h>

namespace kestrel::game::drama {
namespace {

using kestrel::drama::Step;

// Seconds of the transitions at speed 1.
constexpr float kCrossfadeSeconds = 0.6f;
constexpr float kFadeSeconds = 0.6f;
constexpr float kPortraitSeconds = 0.25f;
constexpr float kPictureSeconds = 0.25f;
constexpr float kBrightnessSeconds = 0.18f;

// By at most `step`, never past the target.
float towards(float value, float target, float step) {
    // The clamp makes the result equal the target exactly: 0.95 moved by 0.1 towards 1 gives 1,
    // not 1.05. update() relies on this when it compares the picture's alpha with 0.
    if (value < target) return std::min(value + step, target);
    if (value > target) return std::max(value - step, target);
    return value;
}

std::size_t slot_index(script::Slot slot) {
    return static_cast<std::size_t>(slot);
}

float brightness_for(const PortraitSlot& slot, const Highlight& highlight) {
    if (std::holds_alternative<Highlight::Everyone>(highlight.value)) return 1;
    if (const auto* lit = std::get_if<Highlight::Portrait>(&highlight.value))
        return slot.key == lit->key ? 1.0f : kDimmedPortrait;
    return kDimmedPortrait;
}

template <class... Kinds>
void remove_kinds(std::vector<Step>& steps) {
    std::erase_if(steps, [](const Step& s) { return (std::holds_alternative<Kinds>(s.value) || ...); });
}

}  // namespace

Stage Stage::create(bool transparent) {
    Stage stage;
    stage.background = transparent ? Backdrop{Backdrop::Transparent{}} : Backdrop{Backdrop::Black{}};
    stage.previous_background = stage.background;
    return stage;
}

void Stage::apply(const Step& step, bool instant) {
    if (const auto* bg = std::get_if<Step::Background>(&step.value)) {
        Backdrop next = bg->key ? Backdrop{Backdrop::Image{*bg->key}} : Backdrop{Backdrop::Black{}};
        if (next == background) return;
        // If a crossfade is still running, the backdrop it was leaving is dropped, and the one it
        // was heading for becomes the start of the new fade.
        previous_background = std::exchange(background, std::move(next));
        crossfade = instant ? 1.0f : 0.0f;
    } else if (const auto* pic = std::get_if<Step::Picture>(&step.value)) {
        if (!pic->key) {
            // Only the target changes, because the key is needed while the picture fades; update()
            // clears it once the alpha is 0.
            picture_target = 0;
            if (instant) picture_alpha = 0;
            return;
        }
        // A different picture starts from 0, while the same one asked for again during its
        // fade-out rises from the alpha it has.
        if (picture != pic->key) {
            picture = *pic->key;
            picture_alpha = 0;
        }
        picture_target = 1;
        if (instant) picture_alpha = 1;
    } else if (const auto* show = std::get_if<Step::Show>(&step.value)) {
        const std::size_t i = slot_index(show->slot);
        if (i >= slots.size()) return;
        PortraitSlot& slot = slots[i];
        if (slot.key == show->portrait) return;
        // The outgoing portrait is copied with its present alpha and brightness, so it fades from
        // how it looks now while the slot already holds the new one.
        if (slot.key && !instant)
            fading.push_back({static_cast<std::uint8_t>(i), *slot.key, slot.alpha, slot.brightness});
        if (slot.key) slot.brightness = 1;
        slot.key = show->portrait;
        slot.alpha = instant ? 1.0f : 0.0f;
    } else if (const auto* hide = std::get_if<Step::Hide>(&step.value)) {
        const auto hide_slot = [&](std::size_t i) {
            PortraitSlot& slot = slots[i];
            if (slot.key && !instant)
                fading.push_back({static_cast<std::uint8_t>(i), *slot.key, slot.alpha, slot.brightness});
            slot = PortraitSlot{};
        };
        if (hide->slot) {
            if (slot_index(*hide->slot) < slots.size()) hide_slot(slot_index(*hide->slot));
        } else {
            for (std::size_t i = 0; i < slots.size(); ++i)
                hide_slot(i);
        }
    } else if (std::holds_alternative<Step::FadeOut>(step.value)) {
        fade_target = 1;
        if (instant) fade = 1;
    } else if (std::holds_alternative<Step::FadeIn>(step.value)) {
        fade_target = 0;
        if (instant) fade = 0;
    }
}

void Stage::update(float dt, float speed, bool background_ready, const Highlight& highlight) {
    const float a = dt * speed;
    // The crossfade waits for the new background, while everything below keeps moving. A dt of
    // 0.06 at speed 1 adds 0.1.
    if (background_ready) crossfade = std::min(crossfade + a / kCrossfadeSeconds, 1.0f);
    for (PortraitSlot& slot : slots) {
        if (!slot.key) continue;
        slot.alpha = towards(slot.alpha, 1, a / kPortraitSeconds);
        slot.brightness = towards(slot.brightness, brightness_for(slot, highlight), a / kBrightnessSeconds);
    }
    for (FadingPortrait& f : fading)
        f.alpha = towards(f.alpha, 0, a / kPortraitSeconds);
    std::erase_if(fading, [](const FadingPortrait& f) { return f.alpha <= 0; });
    fade = towards(fade, fade_target, a / kFadeSeconds);
    picture_alpha = towards(picture_alpha, picture_target, a / kPictureSeconds);
    if (picture_alpha == 0 && picture_target == 0) picture.reset();
}

// Brightness is left alone, as its target depends on the highlight that update() receives.
void Stage::finish_transitions() {
    fade = fade_target;
    crossfade = 1;
    picture_alpha = picture_target;
    fading.clear();
    for (PortraitSlot& slot : slots)
        if (slot.key) slot.alpha = 1;
}

void StageRecord::record(const Step& step) {
    using S = Step;
    shown.reset();
    if (step_is<S::Title, S::Narration, S::Line, S::Joined, S::Received>(step)) shown = step;
    if (step_is<S::Wait, S::FadeOut, S::FadeIn, S::Title, S::Narration, S::Line, S::Joined, S::Received,
                S::DuelAct>(step))
        last_text.reset();
    // Has to follow the reset above: Narration and Line are in both lists and must end up stored.
    if (step_is<S::Narration, S::Line>(step)) last_text = step;

    if (step_is<S::Background>(step)) {
        remove_kinds<S::Background>(steps);
        steps.push_back(step);
    } else if (step_is<S::Picture>(step)) {
        remove_kinds<S::Picture>(steps);
        steps.push_back(step);
    } else if (step_is<S::FadeOut, S::FadeIn>(step)) {
        remove_kinds<S::FadeOut, S::FadeIn>(steps);
        steps.push_back(step);
    } else if (step_is<S::Duel>(step)) {
        remove_kinds<S::Duel, S::DuelAct, S::DuelEnd>(steps);
        steps.push_back(step);
    } else if (step_is<S::DuelEnd>(step)) {
        // An ended duel leaves nothing in the list, so the end step is not stored either.
        remove_kinds<S::Duel, S::DuelAct, S::DuelEnd>(steps);
    } else if (step_is<S::Show, S::Hide, S::DuelAct>(step)) {
        steps.push_back(step);
    }
}

std::optional<std::string> scene_background_key(const std::optional<std::string>& bg, std::string_view left,
                                                std::string_view right, const Terrain& terrain) {
    if (!bg) return std::nullopt;
    if (*bg != "terrain") return bg;
    // The left officer's terrain wins; the right one counts when the left has no entry.
    for (std::string_view officer : {left, right})
        if (const auto it = terrain.find(officer); it != terrain.end())
            return fmt::format("terrain_{}", it->second);
    return std::nullopt;
}

}  // namespace kestrel::game::drama
