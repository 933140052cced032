#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>

namespace kestrel::platform {

// A sound held by an audio output; it must be released before that output. Releasing a sound stops it.
class Sound {
  public:
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;
    virtual ~Sound() = default;

    [[nodiscard]] const void* owner() const { return owner_; }

  protected:
    explicit Sound(const void* owner) : owner_(owner) {}

  private:
    const void* owner_;
};

// The audio output with its mixer; it mixes on its own thread. Volumes are 0..1.
class AudioOut {
  public:
    virtual ~AudioOut() = default;

    // A sound from the bytes of a WAV file.
    [[nodiscard]] virtual std::expected<std::unique_ptr<Sound>, std::string> create_sound(
        std::span<const std::uint8_t> wav) = 0;
    // Starts the sound; a sound may play several times at once. Nothing plays when every voice is busy.
    virtual void play(const Sound& sound, float volume, bool looped) = 0;
    // Changes the volume of every playing instance of the sound.
    virtual void set_volume(const Sound& sound, float volume) = 0;
    // Stops every playing instance of the sound.
    virtual void stop(const Sound& sound) = 0;
};

}  // namespace kestrel::platform
