#pragma once

// The game's sound player: cues by name, at most one start of each per frame, and one music track at a
// time that fades in, fades out when replaced or stopped, plays its intro once before its loop and is
// loaded again when its file was replaced.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/game/assets/sound.hpp"
#include "kestrel/platform/audio.hpp"

namespace kestrel::game {

namespace assets {
class AssetStore;
}

// Seconds of a fade in and of a fade out.
inline constexpr float kMusicFadeIn = 0.4f;
inline constexpr float kMusicFadeOut = 0.6f;

struct PlayingTrack {
    std::string name;
    bool looped = false;
    assets::SoundHandle sound;        // playing now: the intro, or the whole track
    assets::SoundHandle after_intro;  // the loop that follows the intro; null once it plays
    double switch_at = 0;             // the window's clock when the intro ends
    float fade = 0;                   // 0..1
    float applied_volume = 0;
    bool reload_pending = false;  // the file was replaced: fade out, forget the sound, start again
};

class Audio {
  public:
    // `enabled` false is for platforms that allow sound only after a user gesture: until the first frame
    // with input, cues and music are only loaded ahead.
    explicit Audio(platform::AudioOut& out, bool enabled = true) : out_(&out), enabled_(enabled) {}

    void play_cue(assets::AssetStore& store, std::string_view name);
    // A looping track; the same track already looping goes on.
    void play_music(std::string_view name);
    // A track played once from its start, even when it is the current one.
    void play_music_once(std::string_view name);
    void stop_music();
    // Once per frame after the asset loads; `now` is the window's clock.
    void update(float dt, assets::AssetStore& store, double now, bool any_input);

    // Gains 0..1: master x bgm and master x sfx.
    void set_music_volume(float volume) { music_volume_ = volume; }
    void set_sfx_volume(float volume) { sfx_volume_ = volume; }
    [[nodiscard]] float music_volume() const { return music_volume_; }
    [[nodiscard]] float sfx_volume() const { return sfx_volume_; }

    [[nodiscard]] const std::optional<PlayingTrack>& current() const { return current_; }
    // The current track's file was replaced (the original music arriving): it fades out and starts again.
    void set_reload_pending();
    [[nodiscard]] const std::optional<std::string>& requested() const { return requested_; }
    [[nodiscard]] bool requested_loop() const { return requested_loop_; }
    [[nodiscard]] bool enabled() const { return enabled_; }
    [[nodiscard]] const std::vector<std::string>& cues_this_frame() const { return cues_this_frame_; }

  private:
    [[nodiscard]] bool keeps_current() const;
    void start_requested(assets::AssetStore& store, double now);

    platform::AudioOut* out_;
    std::vector<std::string> cues_this_frame_;
    std::optional<std::string> requested_;
    bool requested_loop_ = false;
    std::optional<PlayingTrack> current_;
    float music_volume_ = 0;
    float sfx_volume_ = 0;
    bool enabled_ = true;
};

}  // namespace kestrel::game
