#pragma once

#include <SDL.h>
#include <SDL_mixer.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "kestrel/platform/audio.hpp"
#include "kestrel/platform/music.hpp"

namespace kestrel::platform::sdl {

class SdlSound final : public Sound {
  public:
    SdlSound(const void* owner, Mix_Chunk* chunk) : Sound(owner), chunk_(chunk) {}
    ~SdlSound() override { Mix_FreeChunk(chunk_); }
    [[nodiscard]] Mix_Chunk* native() const { return chunk_; }

  private:
    Mix_Chunk* chunk_;
};

// The music stream as the mixer's music hook reads it on the audio thread.
struct MusicMix {
    std::mutex mutex;
    MusicReader reader;
    int volume = 0;  // 0..SDL_MIX_MAXVOLUME
    SDL_AudioFormat format = AUDIO_S16SYS;
    std::size_t frame_bytes = 4;
};

// SDL_mixer on an opened audio device, or, when the device could not be opened, an output that refuses to
// make sounds with that reason.
class SdlAudio final : public AudioOut {
  public:
    // Opens the device; `unavailable()` tells why it could not be.
    SdlAudio();
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;
    ~SdlAudio() override;

    [[nodiscard]] const std::optional<std::string>& unavailable() const { return unavailable_; }
    [[nodiscard]] bool has_device() const override { return !unavailable_; }

    std::expected<std::unique_ptr<Sound>, std::string> create_sound(
        std::span<const std::uint8_t> wav) override;
    void play(const Sound& sound, float volume, bool looped) override;
    void set_volume(const Sound& sound, float volume) override;
    void stop(const Sound& sound) override;

    void play_music(std::shared_ptr<const Sound> intro, std::shared_ptr<const Sound> main, bool looped,
                    float volume) override;
    void set_music_volume(float volume) override;
    void stop_music() override;

  private:
    [[nodiscard]] Mix_Chunk* own(const Sound& sound) const;

    std::optional<std::string> unavailable_;
    int channels_ = 0;
    // The music is mixed by our own hook rather than SDL_mixer's music player, which knows no loop that
    // starts after an intro; the sounds it reads stay alive here until the stream lets go of them.
    std::unique_ptr<MusicMix> music_;
    std::shared_ptr<const Sound> music_intro_;
    std::shared_ptr<const Sound> music_main_;
};

}  // namespace kestrel::platform::sdl
