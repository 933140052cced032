#pragma once

// One queued load of the asset store: a picture, a sound or the icon index, with the paths to try in
// order. A job reads its candidates one after another until one can be read, then decodes it.

#include <cstdint>
#include <deque>
#include <expected>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kestrel/game/assets/icon_index.hpp"
#include "kestrel/game/assets/sound.hpp"
#include "kestrel/game/store/memfs.hpp"
#include "kestrel/platform/audio.hpp"
#include "kestrel/platform/renderer.hpp"

namespace kestrel::game::assets {

using TextureHandle = std::shared_ptr<platform::Texture>;

enum class JobKind : std::uint8_t { Texture, Sound, IconIndex };

struct JobStart {};
struct JobReading {
    std::unique_ptr<store::ReadTask> read;
};
struct JobDecoding {  // read; waits for the frame's decode budget
    Bytes bytes;
};
struct JobDecodingSound {  // read; decoding on a thread of its own
    std::future<std::expected<DecodedSound, std::string>> decoded;
};
struct JobCreatingSound {
    double started;  // the window's clock when the creation began
    SoundTask task;
};
using JobStage = std::variant<JobStart, JobReading, JobDecoding, JobDecodingSound, JobCreatingSound>;

struct LoadJob {
    JobKind kind = JobKind::Texture;
    std::string key;  // the slot key (a picture's art-variant key); empty for the icon index
    JobStage stage;
    std::deque<std::string> candidates;  // full paths not yet tried, the next one first
    std::vector<std::string> errors;     // why each tried candidate could not be read
};

struct LoadPending {};
struct TextureReady {
    TextureHandle texture;
};
struct SoundReady {
    SoundHandle main;
    std::optional<MusicIntro> intro;
};
struct IconIndexReady {
    IconIndex index;
};
struct LoadFailed {
    std::string message;
};
using LoadOutcome = std::variant<LoadPending, TextureReady, SoundReady, IconIndexReady, LoadFailed>;

// What a job needs of the platform in one poll.
struct LoadContext {
    const store::DataFiles& files;
    platform::Renderer& renderer;
    platform::AudioOut& audio;
    double now;  // the window's clock, in seconds
};

// Pictures and the icon index decoded per frame, over all jobs.
inline constexpr unsigned kDecodesPerFrame = 2;
// A sound the audio output has not made within this many seconds fails.
inline constexpr double kSoundTimeout = 15.0;

// Advances the job as far as it goes without waiting. `decodes` counts the decodes of this frame.
[[nodiscard]] LoadOutcome poll_load_job(LoadJob& job, unsigned& decodes, const LoadContext& cx);

enum class LoadErrorSource : std::uint8_t { Files, Picture, Other };

// A platform error as a job reports it: "image: {}" for the picture decoder; the file loader's texts
// already name the path and the reason, and any other error is its own text.
[[nodiscard]] std::string describe_load_error(LoadErrorSource source, std::string_view text);

// Whether a picture is scaled smoothly: portraits, backgrounds and the title picture.
[[nodiscard]] bool smooth_picture(std::string_view key);

// "invalid utf-8 sequence of {} bytes from index {}" or "incomplete utf-8 byte sequence from index {}";
// none for valid UTF-8.
[[nodiscard]] std::optional<std::string> utf8_error(std::span<const std::uint8_t> bytes);

}  // namespace kestrel::game::assets
