#pragma once

#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kestrel/platform/audio.hpp"
#include "kestrel/platform/music.hpp"

namespace kestrel::platform::sdl {

// Samples in the device's format, in a buffer of their own size from SDL's allocator.
struct DevicePcm {
    struct Free {
        void operator()(Uint8* p) const { SDL_free(p); }
    };
    std::unique_ptr<Uint8, Free> data;
    Uint32 size = 0;
};

// The device's format: what every sound is converted to before it is mixed.
struct DeviceSpec {
    int frequency = MIX_DEFAULT_FREQUENCY;
    Uint16 format = MIX_DEFAULT_FORMAT;
    int channels = 2;
};

// The samples of a WAV file converted to the device's format, as the mixer's own WAV loader converts
// them, but kept in a buffer of the converted size: the converter works in one several times larger.
// Touches no state of the mixer, so it may run on any thread.
[[nodiscard]] std::expected<DevicePcm, std::string> convert_wav(std::span<const std::uint8_t> wav,
                                                                const DeviceSpec& device);

// A chunk over samples the sound owns; the chunk is freed first, then its samples.
class SdlSound final : public Sound {
  public:
    SdlSound(const void* owner, Mix_Chunk* chunk, DevicePcm pcm)
        : Sound(owner), chunk_(chunk), pcm_(std::move(pcm)) {}
    ~SdlSound() override { Mix_FreeChunk(chunk_); }
    [[nodiscard]] Mix_Chunk* native() const { return chunk_; }

  private:
    Mix_Chunk* chunk_;
    DevicePcm pcm_;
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
    // Converts the samples on a thread of their own; the chunk is made by the poll that finds them done.
    std::unique_ptr<SoundCreation> start_sound(std::vector<std::uint8_t> wav) override;
    // A chunk over converted samples; on the thread that owns the mixer.
    [[nodiscard]] SoundResult sound_from(std::expected<DevicePcm, std::string> pcm);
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
    DeviceSpec device_;
    int channels_ = 0;
    // The music is mixed by our own hook rather than SDL_mixer's music player, which knows no loop that
    // starts after an intro; the sounds it reads stay alive here until the stream lets go of them.
    std::unique_ptr<MusicMix> music_;
    std::shared_ptr<const Sound> music_intro_;
    std::shared_ptr<const Sound> music_main_;
};

}  // namespace kestrel::platform::sdl
