#pragma once

#include <SDL.h>
#include <SDL_mixer.h>

#include <optional>
#include <string>

#include "kestrel/platform/audio.hpp"

namespace kestrel::platform::sdl {

class SdlSound final : public Sound {
  public:
    SdlSound(const void* owner, Mix_Chunk* chunk) : Sound(owner), chunk_(chunk) {}
    ~SdlSound() override { Mix_FreeChunk(chunk_); }
    [[nodiscard]] Mix_Chunk* native() const { return chunk_; }

  private:
    Mix_Chunk* chunk_;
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

    std::expected<std::unique_ptr<Sound>, std::string> create_sound(
        std::span<const std::uint8_t> wav) override;
    void play(const Sound& sound, float volume, bool looped) override;
    void set_volume(const Sound& sound, float volume) override;
    void stop(const Sound& sound) override;

  private:
    [[nodiscard]] Mix_Chunk* own(const Sound& sound) const;

    std::optional<std::string> unavailable_;
    int channels_ = 0;
};

}  // namespace kestrel::platform::sdl
