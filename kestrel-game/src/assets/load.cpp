/*
 * Takes one asset from a list of candidate paths to a texture, an icon index or a sound without
 * blocking on the file reads. The caller polls a LoadJob repeatedly; its stage records how far it
 * has come, and one poll runs through as many stages as it can before it answers pending, failed
 * or ready. A failed read moves on to the next candidate, while a failed decode ends the load.
 * Pictures and icon indexes share a budget of decodes, which sounds do not draw on.
 */
#include "kestrel/game/assets/load.hpp"

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <system_error>

#include <fmt/format.h>

#include "kestrel/platform/image.hpp"

namespace kestrel::game::assets {
namespace {

LoadOutcome decode_texture(std::string_view key, std::span<const std::uint8_t> bytes,
                           platform::Renderer& renderer) {
    auto image = platform::decode_image(bytes);
    if (!image) return LoadFailed{describe_load_error(LoadErrorSource::Picture, image.error())};
    auto texture = renderer.create_texture(image->width, image->height, image->rgba);
    if (!texture) return LoadFailed{describe_load_error(LoadErrorSource::Other, texture.error())};
    (*texture)->set_filter(smooth_picture(key) ? platform::Filter::Linear : platform::Filter::Nearest);
    return TextureReady{TextureHandle(std::move(*texture))};
}

LoadOutcome decode_icon_index(std::span<const std::uint8_t> bytes) {
    // Checked before the bytes are viewed as text, so a bad byte is reported with its index under
    // the icon index's path.
    if (auto bad = utf8_error(bytes)) return LoadFailed{fmt::format("{}: {}", kIconIndexPath, *bad)};
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    auto index = IconIndex::from_toml_str(text);
    if (!index) return LoadFailed{fmt::format("{}: {}", kIconIndexPath, index.error())};
    return IconIndexReady{std::move(*index)};
}

bool continuation(std::uint8_t b) {
    return (b & 0xC0) == 0x80;
}

// The second byte a lead byte allows, which is narrower than 0x80..0xBF after E0, ED, F0 and F4.
bool second_fits(std::uint8_t lead, std::uint8_t b) {
    // E0 and F0 followed by a lower byte would spell a character that has a shorter form, ED
    // followed by A0 or more would be a surrogate, and F4 followed by 90 or more would pass
    // U+10FFFF.
    switch (lead) {
        case 0xE0:
            return b >= 0xA0 && b <= 0xBF;
        case 0xED:
            return b >= 0x80 && b <= 0x9F;
        case 0xF0:
            return b >= 0x90 && b <= 0xBF;
        case 0xF4:
            return b >= 0x80 && b <= 0x8F;
        default:
            return continuation(b);
    }
}

bool ogg_stream(std::span<const std::uint8_t> bytes) {
    constexpr std::uint8_t kCapture[4] = {'O', 'g', 'g', 'S'};
    // The size is tested first, since the comparison reads four bytes whatever the span holds.
    return bytes.size() >= 4 && std::equal(kCapture, kCapture + 4, bytes.begin());
}

// The sound decoded on a thread of its own, or here when no thread can be had.
std::future<std::expected<DecodedSound, std::string>> decode_in_background(std::string key, Bytes bytes) {
    // Shared, so that the fallback still has the bytes if starting the thread fails after taking them.
    const auto decode = [key = std::move(key), bytes = std::make_shared<const Bytes>(std::move(bytes))] {
        return decode_sound(key, *bytes);
    };
    try {
        // A future from std::async waits for its thread when destroyed, so dropping a job in this
        // stage blocks until the decode is over.
        return std::async(std::launch::async, decode);
    } catch (const std::system_error&) {
        std::promise<std::expected<DecodedSound, std::string>> done;
        // Decodes in the caller's thread and hands back a future that is already ready, so the
        // polling side needs no second path.
        done.set_value(decode());
        return done.get_future();
    }
}

}  // namespace

bool smooth_picture(std::string_view key) {
    return key.starts_with("portraits/") || key.starts_with("bg/") || key == "ui/title";
}

std::string describe_load_error(LoadErrorSource source, std::string_view text) {
    if (source == LoadErrorSource::Picture) return fmt::format("image: {}", text);
    return std::string(text);
}

// Gives nothing for valid text, the empty one included. A sequence cut off by the end is told
// apart from a wrong one: E2 82 alone is incomplete from index 0, while E2 82 41 is an invalid
// sequence of 2 bytes, because 41 cannot continue it.
std::optional<std::string> utf8_error(std::span<const std::uint8_t> bytes) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const std::uint8_t lead = bytes[i];
        // Stays 0 for a byte that can start no sequence: 80 to BF, C0, C1 and F5 to FF.
        std::size_t width = 0;
        if (lead < 0x80) {
            width = 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            width = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            width = 3;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            width = 4;
        }
        // The length of the bad sequence is that of its longest prefix that could still have been valid.
        std::size_t good = width == 0 ? 0 : 1;
        while (good < width) {
            if (i + good >= n) return fmt::format("incomplete utf-8 byte sequence from index {}", i);
            const std::uint8_t b = bytes[i + good];
            if (!(good == 1 ? second_fits(lead, b) : continuation(b))) break;
            ++good;
        }
        if (width == 0 || good < width)
            return fmt::format("invalid utf-8 sequence of {} bytes from index {}",
                               std::max<std::size_t>(good, 1), i);
        i += width;
    }
    return std::nullopt;
}

LoadOutcome poll_load_job(LoadJob& job, unsigned& decodes, const LoadContext& cx) {
    for (;;) {
        if (std::holds_alternative<JobStart>(job.stage)) {
            // Reached at once for an empty list, or after the last candidate failed; the text then
            // joins the errors of all the reads in the order they were tried.
            if (job.candidates.empty()) return LoadFailed{fmt::format("{}", fmt::join(job.errors, "; "))};
            std::string path = std::move(job.candidates.front());
            job.candidates.pop_front();
            job.stage = JobReading{store::open_file(path, cx.files)};
        } else if (auto* reading = std::get_if<JobReading>(&job.stage)) {
            std::optional<store::ReadResult> read = reading->read->poll();
            if (!read) return LoadPending{};
            if (!*read) {
                job.errors.push_back(std::move(read->error()));
                // Back to the start for the next candidate, within this same call.
                job.stage = JobStart{};
            } else if (job.kind == JobKind::Sound && ogg_stream(**read)) {
                // A Vorbis song takes longer to decode than a frame lasts: it decodes on a thread of its
                // own.
                job.stage = JobDecodingSound{decode_in_background(job.key, std::move(**read))};
            } else if (job.kind == JobKind::Sound) {
                // Other sounds decode as soon as they arrive, outside the budget of pictures: a WAV file
                // is only checked and split.
                auto decoded = decode_sound(job.key, **read);
                if (!decoded) return LoadFailed{std::move(decoded.error())};
                job.stage = JobCreatingSound{cx.now, create_sound_task(cx.audio, std::move(*decoded))};
            } else {
                job.stage = JobDecoding{std::move(**read)};
            }
        } else if (auto* decoding = std::get_if<JobDecoding>(&job.stage)) {
            // The bytes stay in the stage, so a later poll with budget left goes on from here
            // without reading again.
            if (decodes >= kDecodesPerFrame) return LoadPending{};
            ++decodes;
            // Moved out before the stage is replaced, because that assignment destroys what
            // decoding points to.
            const Bytes bytes = std::move(decoding->bytes);
            job.stage = JobStart{};
            switch (job.kind) {
                case JobKind::Texture:
                    return decode_texture(job.key, bytes, cx.renderer);
                case JobKind::IconIndex:
                    return decode_icon_index(bytes);
                // The reading stage sends sounds down its own two branches, so they do not arrive
                // here from it.
                case JobKind::Sound:
                    break;
            }
            return LoadFailed{"unexpected decode stage"};
        } else if (auto* sound = std::get_if<JobDecodingSound>(&job.stage)) {
            // A wait of zero only asks whether the thread is done.
            if (sound->decoded.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
                return LoadPending{};
            // A future gives its value once, so both ways on from here replace the stage.
            auto decoded = sound->decoded.get();
            if (!decoded) {
                job.stage = JobStart{};
                return LoadFailed{std::move(decoded.error())};
            }
            // The timeout counts from here, so the time spent decoding on the thread is not part
            // of it.
            job.stage = JobCreatingSound{cx.now, create_sound_task(cx.audio, std::move(*decoded))};
        } else {
            auto& creating = std::get<JobCreatingSound>(job.stage);
            auto made = creating.task.poll();
            if (made) {
                if (!*made) return LoadFailed{describe_load_error(LoadErrorSource::Other, made->error())};
                return SoundReady{std::move((*made)->main), std::move((*made)->intro)};
            }
            // Tested only after the poll above came back empty, so a sound that is finished late
            // is still accepted.
            if (cx.now - creating.started > kSoundTimeout) return LoadFailed{"audio decoding timed out"};
            return LoadPending{};
        }
    }
}

}  // namespace kestrel::game::assets
