/*
 * Turns the bytes of a sound file into WAV bytes and creates sounds from them through the audio
 * output. decode_sound keeps a WAV as it is once its format has been checked, and decodes Ogg
 * Vorbis into 16-bit samples behind a WAV header. For keys under bgm/, a WAV with a forward loop
 * is then split into an intro and a looping part, each a complete WAV. SoundTask takes that result
 * and creates the intro first and the main sound after it, advancing only when polled.
 */
#include "kestrel/game/assets/sound.hpp"

#include <algorithm>
#include <limits>

#include <fmt/core.h>

#include "assets/wav.hpp"
#include "kestrel/platform/vorbis.hpp"
#include "kestrel/util/byte_reader.hpp"
#include "kestrel/util/saturate.hpp"

namespace kestrel::game::assets {
namespace {

// 12 bytes for RIFF, size and WAVE, 24 for the fmt chunk with its header, and 8 for the header of
// the data chunk.
constexpr std::size_t kHeaderBytes = 44;

// Low byte first, as WAV wants it; the buffer must already reach past the field.
void put_u16(Bytes& out, std::size_t at, std::uint16_t v) {
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put_u32(Bytes& out, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i)
        out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// The type takes four letters and the closing zero, which is not copied.
void put_id(Bytes& out, std::size_t at, const char (&id)[5]) {
    std::copy(id, id + 4, out.begin() + static_cast<std::ptrdiff_t>(at));
}
void append_u32(Bytes& out, std::uint32_t v) {
    for (int s = 0; s < 32; s += 8)
        out.push_back(static_cast<std::uint8_t>(v >> s));
}
void append_id(Bytes& out, const char (&id)[5]) {
    // Byte by byte: g++ 12's release build misreads a range insert into a freshly reserved vector as an
    // overflow.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(id[i]));
}

std::string cannot_decode(std::string_view reason) {
    return fmt::format("cannot decode audio: {}", reason);
}

std::expected<void, std::string> check_layout(std::uint32_t channels, std::uint32_t sample_rate) {
    if (channels != 1 && channels != 2)
        return std::unexpected(
            fmt::format("{} audio channels (only mono and stereo are supported)", channels));
    if (sample_rate == 0) return std::unexpected(std::string("audio sample rate is 0"));
    return {};
}

// Samples are counted over both channels, so 5 stereo samples are two frames and a half.
std::expected<void, std::string> check_frames(std::uint32_t channels, std::uint64_t samples) {
    if (channels == 2 && samples % 2 != 0)
        return std::unexpected(std::string("stereo audio ends in the middle of a frame"));
    return {};
}

// Reads the WAV's samples through (their values are not needed, only that they can be read).
std::expected<void, std::string> check_wav(const wav::File& file) {
    const wav::Format& f = file.format;
    if (auto layout = check_layout(f.channels, f.sample_rate); !layout) return layout;
    if (f.kind == wav::SampleKind::Integer && f.bits != 8 && f.bits != 16 && f.bits != 24 && f.bits != 32)
        return std::unexpected(cannot_decode(fmt::format("{} sample bits not supported for wav", f.bits)));
    if (f.kind == wav::SampleKind::Float && f.bits != 32)
        return std::unexpected(cannot_decode(fmt::format("{}-bit float samples are not supported", f.bits)));
    // The bit depths let through above make this 1 to 4, so the division below never meets a zero.
    const std::uint32_t sample_bytes = f.bits / 8u;
    // For 16-bit stereo this asks for 2 * 2 = 4 bytes a frame.
    if (f.block_align != f.channels * sample_bytes)
        return std::unexpected(cannot_decode(fmt::format("block align {} does not fit {} channels of {} bits",
                                                         f.block_align, f.channels, f.bits)));
    // The division drops a sample cut off at the end: 7 bytes of 16-bit mono count as 3.
    return check_frames(f.channels, file.data.size() / sample_bytes);
}

std::string too_long(std::uint32_t channels, std::uint32_t sample_rate) {
    // 2^31 samples a second make 2^32 bytes at two bytes each, one more than the header's 32-bit
    // byte rate can hold. The rate is then to blame, however short the file is.
    if (std::uint64_t{channels} * sample_rate >= (std::uint64_t{1} << 31))
        return fmt::format("audio sample rate {} is too high", sample_rate);
    return "audio file is too long";
}

// Decodes every packet after 44 bytes left for the header, and stops as soon as the samples would reach
// the ceiling, so a file that claims too much never gets its memory.
std::expected<Bytes, std::string> decode_ogg(std::span<const std::uint8_t> bytes,
                                             std::uint64_t max_pcm_bytes) {
    auto decoder = platform::VorbisDecoder::open(bytes);
    if (!decoder) return std::unexpected(cannot_decode(decoder.error()));
    const std::uint32_t channels = decoder->channels();
    const std::uint32_t rate = decoder->sample_rate();
    if (auto layout = check_layout(channels, rate); !layout) return std::unexpected(layout.error());
    // The header stays zero until the end, because its sizes are known only after the last packet.
    Bytes out(kHeaderBytes, 0);
    std::uint64_t samples = 0;
    for (;;) {
        auto packet = decoder->next_packet();
        if (!packet) return std::unexpected(cannot_decode(packet.error()));
        // An empty packet marks the end of the stream.
        if (packet->empty()) break;
        // Tested before the packet is added, at two bytes a sample. Reaching the ceiling already
        // fails: with a ceiling of 100 bytes, 49 samples pass and 50 do not.
        if ((samples + packet->size()) * 2 >= max_pcm_bytes) return std::unexpected(too_long(channels, rate));
        samples += packet->size();
        for (const std::int16_t s : *packet) {
            // Made unsigned first so that the shift works on the plain bits: -2 becomes FFFE and
            // is stored as FE, FF.
            const auto u = static_cast<std::uint16_t>(s);
            out.push_back(static_cast<std::uint8_t>(u));
            out.push_back(static_cast<std::uint8_t>(u >> 8));
        }
    }
    if (auto frames = check_frames(channels, samples); !frames) return std::unexpected(frames.error());
    // A short stream may end without meeting the ceiling, so the rate is tested here as well; the
    // byte rate written below then fits its field.
    if (std::uint64_t{channels} * rate >= (std::uint64_t{1} << 31))
        return std::unexpected(too_long(channels, rate));
    // The ceiling passed in must be low enough for this and the 36 added below to fit 32 bits.
    const auto data_bytes = static_cast<std::uint32_t>(samples * 2);
    put_id(out, 0, "RIFF");
    // The RIFF size leaves out its own id and size field, so it is 44 - 8 = 36 more than the data:
    // 1000 samples give 2000 and 2036.
    put_u32(out, 4, data_bytes + 36);
    put_id(out, 8, "WAVE");
    put_id(out, 12, "fmt ");
    put_u32(out, 16, 16);
    // Format 1 is plain integer PCM.
    put_u16(out, 20, 1);
    put_u16(out, 22, static_cast<std::uint16_t>(channels));
    put_u32(out, 24, rate);
    // Bytes per second, 176400 for stereo at 44100; the next field is the bytes per frame, here 4.
    put_u32(out, 28, rate * channels * 2);
    put_u16(out, 32, static_cast<std::uint16_t>(channels * 2));
    put_u16(out, 34, 16);
    put_id(out, 36, "data");
    put_u32(out, 40, data_bytes);
    return out;
}

// Views of chunk bodies without their 8-byte headers, unset for a kind that was not found. They
// point into the walked buffer, which must outlive them.
struct Chunks {
    std::optional<std::span<const std::uint8_t>> fmt;
    std::optional<std::span<const std::uint8_t>> data;
    std::optional<std::span<const std::uint8_t>> smpl;
};

// Every chunk whose header fits; a body that runs past the end is cut there, and a later chunk of the same
// kind replaces an earlier one.
Chunks walk_chunks(std::span<const std::uint8_t> w) {
    Chunks found;
    const std::uint64_t size = w.size();
    // The first chunk follows RIFF, the size and WAVE. The position has 64 bits, so adding a
    // claimed 32-bit size cannot wrap it round.
    std::uint64_t at = 12;
    util::ByteReader in(w);
    while (at + 8 <= size) {
        const auto pos = static_cast<std::size_t>(at);
        const std::uint64_t body_size = in.u32le_at(pos + 4);
        const std::uint64_t body_end = std::min(at + 8 + body_size, size);
        const auto body = w.subspan(pos + 8, static_cast<std::size_t>(body_end - at - 8));
        if (in.id_at(pos, "fmt ")) found.fmt = body;
        if (in.id_at(pos, "data")) found.data = body;
        if (in.id_at(pos, "smpl")) found.smpl = body;
        // Moves on by the claimed size, not the cut one, so a chunk that runs past the end also
        // ends the walk. Bodies of odd length are followed by a pad byte: a size of 5 moves on by
        // 14.
        at += 8 + body_size + (body_size & 1);
    }
    return found;
}

// The intro and loop of a WAV whose first "smpl" loop runs forward; none when the file should play whole.
std::optional<DecodedSound> split_loop(std::span<const std::uint8_t> w) {
    if (w.size() < 20 || !util::ByteReader(w).id_at(0, "RIFF") || !util::ByteReader(w).id_at(8, "WAVE"))
        return std::nullopt;
    const Chunks c = walk_chunks(w);
    if (!c.fmt || !c.data || !c.smpl) return std::nullopt;
    const std::span<const std::uint8_t> fmt = *c.fmt;
    const std::span<const std::uint8_t> smpl = *c.smpl;
    util::ByteReader in_fmt(fmt);
    util::ByteReader in_smpl(smpl);
    if (fmt.size() < 2) return std::nullopt;
    const std::uint16_t tag = in_fmt.u16le_at(0);
    // Integer PCM, float and the extensible format.
    if (tag != 1 && tag != 3 && tag != 0xFFFE) return std::nullopt;
    if (fmt.size() < 14) return std::nullopt;
    const std::uint32_t rate = in_fmt.u32le_at(4);
    const std::uint16_t block_align = in_fmt.u16le_at(12);
    if (rate == 0 || block_align == 0) return std::nullopt;
    // 52 bytes reach just past the first loop's end field. Offset 28 holds the number of loops and
    // 40 the type of the first, where 0 means forward.
    if (smpl.size() < 52 || in_smpl.u32le_at(28) == 0 || in_smpl.u32le_at(40) != 0) return std::nullopt;
    const std::uint64_t start = in_smpl.u32le_at(44);
    const std::uint64_t end = in_smpl.u32le_at(48);

    // Whole frames only; a partial one at the end is left out.
    const std::uint64_t frames = c.data->size() / block_align;
    // The loop's end names the last frame played, hence the 1. With 1000 frames and a loop from
    // 200 to 899, stop is 900: the main part gets 700 frames, the intro 200, and the last 100 are
    // dropped.
    const std::uint64_t stop = std::min(end + 1, frames);
    // An empty loop, or one that covers the whole file, needs no split. A loop from 0 that stops
    // early is still cut out, but has no intro.
    if (start >= stop || (start == 0 && end + 1 >= frames)) return std::nullopt;

    DecodedSound out;
    out.main = wav_from_parts(fmt, c.data->subspan(static_cast<std::size_t>(start * block_align),
                                                   static_cast<std::size_t>((stop - start) * block_align)));
    if (start != 0) out.intro = wav_intro(fmt, *c.data, static_cast<std::uint32_t>(start), block_align, rate);
    return out;
}

}  // namespace

std::expected<DecodedSound, std::string> decode_sound(std::string_view key,
                                                      std::span<const std::uint8_t> bytes) {
    return decode_sound(key, bytes, kMaxPcmBytes);
}

// The ceiling bounds only what an Ogg file decodes to; a WAV is not measured against it.
std::expected<DecodedSound, std::string> decode_sound(std::string_view key,
                                                      std::span<const std::uint8_t> bytes,
                                                      std::uint64_t max_pcm_bytes) {
    Bytes whole;
    auto file = wav::open(bytes);
    if (file) {
        if (auto checked = check_wav(*file); !checked) return std::unexpected(checked.error());
        // Every chunk is kept, since split_loop still needs the smpl chunk.
        whole.assign(bytes.begin(), bytes.end());
    } else if (!file.error().format) {
        // Only an error with format set lets the bytes be tried as Ogg; any other ends the
        // decoding here.
        return std::unexpected(cannot_decode(file.error().reason));
    } else {
        auto pcm = decode_ogg(bytes, max_pcm_bytes);
        if (!pcm) return std::unexpected(std::move(pcm.error()));
        whole = std::move(*pcm);
    }
    if (key.starts_with("bgm/")) {
        // Audio from decode_ogg plays whole, because the header written there is followed by no
        // smpl chunk.
        if (auto split = split_loop(whole)) return std::move(*split);
    }
    return DecodedSound{std::move(whole), std::nullopt};
}

Bytes wav_from_parts(std::span<const std::uint8_t> fmt, std::span<const std::uint8_t> data) {
    const std::uint64_t fmt_pad = fmt.size() & 1;
    const std::uint64_t data_pad = data.size() & 1;
    Bytes out;
    // 28 is the 12 bytes up to WAVE and two chunk headers of 8.
    out.reserve(static_cast<std::size_t>(28 + fmt.size() + fmt_pad + data.size() + data_pad));
    append_id(out, "RIFF");
    // 20 is WAVE and the two chunk headers. A fmt body of 16 and 2000 bytes of data give 2036.
    append_u32(out, util::sat_cast<std::uint32_t>(data.size() + data_pad + fmt.size() + fmt_pad + 20));
    append_id(out, "WAVE");
    append_id(out, "fmt ");
    append_u32(out, util::sat_cast<std::uint32_t>(fmt.size()));
    out.insert(out.end(), fmt.begin(), fmt.end());
    if (fmt_pad != 0) out.push_back(0);
    append_id(out, "data");
    // The chunk's own size leaves out the pad byte, while the RIFF size above counts it.
    append_u32(out, util::sat_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (data_pad != 0) out.push_back(0);
    return out;
}

WavIntro wav_intro(std::span<const std::uint8_t> fmt, std::span<const std::uint8_t> data, std::uint32_t start,
                   std::uint16_t block_align, std::uint32_t sample_rate) {
    // Multiplied in 64 bits, where the product cannot overflow, and cut to the data there is.
    const std::uint64_t bytes = std::min<std::uint64_t>(std::uint64_t{start} * block_align, data.size());
    // Taken from the loop's start frame: 66150 at a rate of 44100 is 1.5 seconds. A rate of 0
    // gives 0 instead of a division by zero.
    const double seconds = sample_rate == 0 ? 0.0 : static_cast<double>(start) / sample_rate;
    return {wav_from_parts(fmt, data.first(static_cast<std::size_t>(bytes))), seconds};
}

// Starts the first creation at once. With an intro, the main WAV waits in main_ until poll sees
// the intro made. The audio output is kept by pointer and must outlive the task.
SoundTask::SoundTask(platform::AudioOut& audio, DecodedSound decoded)
    : audio_(&audio), main_(std::move(decoded.main)) {
    if (decoded.intro) {
        intro_seconds_ = decoded.intro->seconds;
        creating_ = audio_->start_sound(std::move(decoded.intro->wav));
        creating_intro_ = true;
    } else {
        creating_ = audio_->start_sound(std::move(*main_));
        main_.reset();
    }
}

// Nothing means still working, but also that the outcome was already handed over, so the caller
// must keep the first answer it gets.
std::optional<std::expected<CreatedSound, std::string>> SoundTask::poll() {
    if (!creating_) return std::nullopt;
    std::optional<platform::SoundResult> made = creating_->poll();
    if (!made) return std::nullopt;
    creating_.reset();
    if (!*made) {
        // Either sound failing fails the pair, and whatever was made or waiting is dropped.
        intro_.reset();
        main_.reset();
        return std::unexpected(std::move(made->error()));
    }
    if (creating_intro_) {
        intro_ = std::move(**made);
        creating_intro_ = false;
        creating_ = audio_->start_sound(std::move(*main_));
        main_.reset();
        // Asks about the main sound at once instead of on the next poll; the flag is now false, so
        // this goes no deeper than one call.
        return poll();
    }
    CreatedSound done{std::move(**made), std::nullopt};
    if (intro_) done.intro = MusicIntro{std::move(intro_), intro_seconds_};
    return done;
}

SoundTask create_sound_task(platform::AudioOut& audio, DecodedSound decoded) {
    return SoundTask(audio, std::move(decoded));
}

}  // namespace kestrel::game::assets
