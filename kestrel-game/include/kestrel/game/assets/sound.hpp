#pragma once

// The sound half of a load: checking and decoding a sound file into WAV bytes the audio output accepts,
// splitting looped music into its intro and its loop, and handing the result to the audio output.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/platform/audio.hpp"

namespace kestrel::game::assets {

using Bytes = std::vector<std::uint8_t>;
using SoundHandle = std::shared_ptr<platform::Sound>;

struct WavIntro {
    Bytes wav;       // a complete WAV file of the frames before the loop
    double seconds;  // their length
};

struct DecodedSound {
    Bytes main;  // a complete WAV file: the whole sound, or the loop of a split music track
    std::optional<WavIntro> intro;
};

// Decoded Ogg Vorbis samples must leave room for the 44-byte header in a 32-bit RIFF size.
inline constexpr std::uint64_t kMaxPcmBytes = 4294967252;

// Checks a WAV file (handed on unchanged) or decodes an Ogg Vorbis one to 16-bit PCM WAV; a "bgm/" key's
// WAV with a forward loop in its "smpl" chunk is split into intro and loop. Fails with the fixed message.
[[nodiscard]] std::expected<DecodedSound, std::string> decode_sound(std::string_view key,
                                                                    std::span<const std::uint8_t> bytes);
// The same with another ceiling on the decoded Ogg Vorbis sample bytes (`kMaxPcmBytes` above).
[[nodiscard]] std::expected<DecodedSound, std::string> decode_sound(std::string_view key,
                                                                    std::span<const std::uint8_t> bytes,
                                                                    std::uint64_t max_pcm_bytes);

// A WAV file of exactly a "fmt " chunk with this body and a "data" chunk with these samples.
[[nodiscard]] Bytes wav_from_parts(std::span<const std::uint8_t> fmt, std::span<const std::uint8_t> data);

// The frames before `start` as a WAV file, and their length in seconds.
[[nodiscard]] WavIntro wav_intro(std::span<const std::uint8_t> fmt, std::span<const std::uint8_t> data,
                                 std::uint32_t start, std::uint16_t block_align, std::uint32_t sample_rate);

struct MusicIntro {
    SoundHandle sound;
    double seconds;
};

struct CreatedSound {
    SoundHandle main;
    std::optional<MusicIntro> intro;
};

// Hands a decoded sound to the audio output: the intro first (when there is one), then the main part.
class SoundTask {
  public:
    SoundTask(platform::AudioOut& audio, DecodedSound decoded);

    // None while a creation is under way; then the sounds, or the audio output's error (a sound already
    // made is dropped with it). Nothing after that.
    [[nodiscard]] std::optional<std::expected<CreatedSound, std::string>> poll();

  private:
    platform::AudioOut* audio_;
    std::optional<Bytes> main_;  // until its creation starts
    double intro_seconds_ = 0;
    std::unique_ptr<platform::SoundCreation> creating_;
    bool creating_intro_ = false;
    SoundHandle intro_;
};

[[nodiscard]] SoundTask create_sound_task(platform::AudioOut& audio, DecodedSound decoded);

}  // namespace kestrel::game::assets
