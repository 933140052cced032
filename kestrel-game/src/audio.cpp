#include "kestrel/game/audio.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include <fmt/core.h>

#include "kestrel/game/assets/store.hpp"

namespace kestrel::game {
namespace {

// Fade steps of dt / length add up to a little more or less than a whole fade in floating point; so that a
// fade takes exactly its length in frames, a fade factor this close to its end counts as there.
constexpr float kFadeSlack = 1e-4f;

std::string cue_key(std::string_view name) {
    return fmt::format("sfx/{}", name);
}

std::string track_key(std::string_view name) {
    return fmt::format("bgm/{}", name);
}

}  // namespace

void Audio::play_cue(assets::AssetStore& store, std::string_view name) {
    std::string key = cue_key(name);
    if (!enabled_) {
        static_cast<void>(store.request_sound(key));
        return;
    }
    if (!(sfx_volume_ > 0)) return;
    if (std::ranges::find(cues_this_frame_, key) != cues_this_frame_.end()) return;
    // Not loaded yet: nothing plays and nothing is noted, so a later call plays it once it has loaded.
    const assets::SoundHandle sound = store.sound(key);
    if (!sound) return;
    out_->play(*sound, sfx_volume_, false);
    cues_this_frame_.push_back(std::move(key));
}

void Audio::play_music(std::string_view name) {
    requested_ = std::string(name);
    requested_loop_ = true;
}

void Audio::play_music_once(std::string_view name) {
    requested_ = std::string(name);
    requested_loop_ = false;
    if (current_ && current_->name == name) {
        out_->stop_music();
        current_.reset();
    }
}

void Audio::stop_music() {
    requested_.reset();
}

void Audio::set_reload_pending() {
    if (current_) current_->reload_pending = true;
}

bool Audio::keeps_current() const {
    return current_ && requested_ && current_->name == *requested_ && current_->looped == requested_loop_ &&
           !current_->reload_pending;
}

void Audio::update(float dt, assets::AssetStore& store, double now, bool any_input) {
    cues_this_frame_.clear();
    if (!enabled_) {
        if (!any_input) {
            if (requested_) static_cast<void>(store.request_sound(track_key(*requested_)));
            return;
        }
        enabled_ = true;
    }

    if (keeps_current()) {
        PlayingTrack& track = *current_;
        // The audio output moves from the intro to the loop on its own, sample for sample; this only
        // follows it.
        if (track.after_intro && now >= track.switch_at)
            track.sound = std::exchange(track.after_intro, nullptr);
        if (track.fade < 1) {
            track.fade += dt / kMusicFadeIn;
            if (track.fade > 1 - kFadeSlack) track.fade = 1;
        }
    } else if (current_) {
        current_->fade -= dt / kMusicFadeOut;
        if (!(current_->fade > kFadeSlack)) {
            out_->stop_music();
            const std::string key = track_key(current_->name);
            const bool reload = current_->reload_pending;
            current_.reset();
            if (reload || !requested_ || track_key(*requested_) != key) store.release_sound(key);
            start_requested(store, now);
        }
    } else {
        start_requested(store, now);
    }

    if (current_) {
        const float volume = std::min(std::max(current_->fade, 0.0f), 1.0f) * music_volume_;
        if (std::fabs(volume - current_->applied_volume) > 0.001f) {
            out_->set_music_volume(volume);
            current_->applied_volume = volume;
        }
    }
}

void Audio::start_requested(assets::AssetStore& store, double now) {
    if (!requested_) return;
    const std::string key = track_key(*requested_);
    switch (store.request_sound(key)) {
        case assets::AssetState::Loading:
            return;
        case assets::AssetState::Failed:
            // A looping request stays, silent: the store remembers the failure and loads nothing again.
            if (!requested_loop_) requested_.reset();
            return;
        case assets::AssetState::Ready:
            break;
    }
    PlayingTrack track;
    track.name = *requested_;
    track.looped = requested_loop_;
    assets::SoundHandle main = store.sound(key);
    if (const std::optional<assets::MusicIntro> intro = store.music_intro(key)) {
        out_->play_music(intro->sound, main, requested_loop_, 0);
        track.sound = intro->sound;
        track.after_intro = std::move(main);
        track.switch_at = now + intro->seconds;
    } else {
        out_->play_music(nullptr, main, requested_loop_, 0);
        track.sound = std::move(main);
    }
    current_ = std::move(track);
}

}  // namespace kestrel::game
