#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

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

using SoundResult = std::expected<std::unique_ptr<Sound>, std::string>;

// A sound being made from WAV bytes, which it owns until it has finished. It never blocks: each poll answers
// nothing while the work goes on and the result once, when it has finished.
class SoundCreation {
  public:
    virtual ~SoundCreation() = default;
    [[nodiscard]] virtual std::optional<SoundResult> poll() = 0;
};

// The audio output with its mixer; it mixes on its own thread. Volumes are 0..1.
//
// Besides the sounds it plays one music stream: an optional intro once, then a main sound, which repeats
// without a gap between its last sample and its first when looped. The stream keeps its sounds alive while
// it holds them.
class AudioOut {
  public:
    virtual ~AudioOut() = default;

    // False when no device could be opened: then every sound is refused for that one reason, and asking for
    // sounds at all only fills the log.
    [[nodiscard]] virtual bool has_device() const { return true; }

    // A sound from the bytes of a WAV file.
    [[nodiscard]] virtual SoundResult create_sound(std::span<const std::uint8_t> wav) = 0;
    // The same, for an output that may finish it later; this one makes the sound at once.
    [[nodiscard]] virtual std::unique_ptr<SoundCreation> start_sound(std::vector<std::uint8_t> wav);
    // Starts the sound; a sound may play several times at once. Nothing plays when every voice is busy.
    virtual void play(const Sound& sound, float volume, bool looped) = 0;
    // Changes the volume of every playing instance of the sound.
    virtual void set_volume(const Sound& sound, float volume) = 0;
    // Stops every playing instance of the sound.
    virtual void stop(const Sound& sound) = 0;

    // Replaces the music stream: `intro` (may be null) once, then `main`, once or repeating.
    virtual void play_music(std::shared_ptr<const Sound> intro, std::shared_ptr<const Sound> main,
                            bool looped, float volume) = 0;
    virtual void set_music_volume(float volume) = 0;
    // Silences the music stream and lets go of its sounds.
    virtual void stop_music() = 0;
};

}  // namespace kestrel::platform
