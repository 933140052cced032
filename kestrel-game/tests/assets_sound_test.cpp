/*
 * Checks how the bytes of a sound file become something the audio output can play. decode_sound
 * takes a WAV or Ogg file and either returns playable WAV bytes or refuses with a reason. The
 * asset key matters too: a "bgm/" key lets a forward loop in the file split it into an intro and a
 * loop part, while an "sfx/" key plays the file whole. create_sound_task then hands the decoded
 * parts to the output and is polled until the sounds exist. Most inputs are WAV files built from a
 * WavSpec, so each case states just the fields that differ from a plain file.
 */
#include "kestrel/game/assets/sound.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "kestrel/platform/vorbis.hpp"
#include "support/fake_platform.hpp"
#include "support/wav.hpp"

namespace kestrel::game::assets {
namespace {
namespace KESTREL_UNITY_ID {

using test::make_wav;
using test::u16_at;
using test::u32_at;
using test::WavSpec;

// Leaves everything but the length at the defaults of WavSpec, which the loop tests below count as
// 2 bytes a frame and 8000 frames a second.
WavSpec mono16(std::uint32_t frames) {
    WavSpec spec;
    spec.frames = frames;
    return spec;
}

// One input with the exact message it must be refused with; the name goes into the trace of a
// failing case.
struct Refusal {
    const char* name;
    Bytes bytes;
    std::string message;
};

TEST(DecodeSound, RefusesWhatCannotPlay) {
    WavSpec stereo_odd;
    stereo_odd.channels = 2;
    // A stereo frame takes two samples, so three of them end in the middle of the second frame.
    stereo_odd.data = Bytes(6, 1);  // three 16-bit samples
    WavSpec twelve;
    twelve.bits = 12;
    twelve.frames = 10;
    WavSpec three;
    three.channels = 3;
    three.frames = 4;
    WavSpec silent_rate = mono16(4);
    silent_rate.rate = 0;
    WavSpec wide_float;
    wide_float.format = 3;
    wide_float.bits = 64;
    wide_float.frames = 4;
    WavSpec adpcm = mono16(4);
    adpcm.format = 2;
    WavSpec odd_block = mono16(4);
    // One channel of 16 bits makes blocks of 2 bytes, so 3 contradicts the other fields of the
    // header.
    odd_block.block_align = 3;

    Bytes no_fmt;
    test::put_chunk(no_fmt, "data", Bytes(8, 0));
    Bytes cut_data = make_wav(mono16(100));
    // The header of the data chunk still claims the full length, so the chunk now reaches 10 bytes
    // past the end of the file.
    cut_data.resize(cut_data.size() - 10);
    Bytes no_data;
    test::put_chunk(no_data, "fmt ", test::fmt_body(mono16(0)));
    Bytes short_fmt;
    // A fmt body has at least 16 bytes. With 14 the file does not count as a WAV and is passed on
    // to the Ogg decoder.
    test::put_chunk(short_fmt, "fmt ", Bytes(14, 1));
    test::put_chunk(short_fmt, "data", Bytes(8, 0));
    // Every input not recognised as a WAV ends with this same message. A file with a usable fmt
    // chunk gets a WAV reason instead, even when its data chunk is missing.
    const std::string not_ogg = "cannot decode audio: not an Ogg stream (no capture pattern)";

    const std::vector<Refusal> cases = {
        {"stereo with an odd sample count", make_wav(stereo_odd),
         "stereo audio ends in the middle of a frame"},
        {"12-bit integers", make_wav(twelve), "cannot decode audio: 12 sample bits not supported for wav"},
        {"three channels", make_wav(three), "3 audio channels (only mono and stereo are supported)"},
        {"sample rate 0", make_wav(silent_rate), "audio sample rate is 0"},
        {"64-bit floats", make_wav(wide_float),
         "cannot decode audio: 64-bit float samples are not supported"},
        {"ADPCM", make_wav(adpcm), "cannot decode audio: unsupported wav format tag 0x0002"},
        {"block align off", make_wav(odd_block),
         "cannot decode audio: block align 3 does not fit 1 channels of 16 bits"},
        {"data chunk past the end", cut_data, "cannot decode audio: unexpected end of file inside a chunk"},
        {"no data chunk", test::riff(no_data),
         "cannot decode audio: unexpected end of file before the data chunk"},
        // Not a WAV after all: the Ogg decoder has its say.
        {"no fmt chunk", test::riff(no_fmt), not_ogg},
        {"fmt chunk too short", test::riff(short_fmt), not_ogg},
        {"plain text", Bytes{'h', 'e', 'l', 'l', 'o'}, not_ogg},
        {"nothing", Bytes{}, not_ogg},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = decode_sound("sfx/x", c.bytes);
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error(), c.message);
    }
}

TEST(DecodeSound, PlayableWavPassesUnchanged) {
    WavSpec mono8;
    mono8.bits = 8;
    mono8.frames = 33;
    WavSpec stereo24;
    stereo24.channels = 2;
    stereo24.bits = 24;
    stereo24.frames = 5;
    WavSpec float32;
    float32.format = 3;
    float32.bits = 32;
    float32.frames = 5;
    WavSpec extensible;
    extensible.format = 0xFFFE;
    extensible.channels = 2;
    extensible.frames = 7;
    WavSpec trailing_byte = mono16(0);
    // Nine bytes make four 16-bit samples and one byte over. A mono file may end this way, while
    // whole samples that leave a stereo frame unfinished are refused.
    trailing_byte.data = Bytes(9, 3);  // four samples and a stray byte
    for (const WavSpec& spec : {mono8, stereo24, float32, extensible, trailing_byte}) {
        // Packs format and bits into one number for the trace: format 3 with 32 bits shows as
        // 3032.
        SCOPED_TRACE(spec.format * 1000 + spec.bits);
        const Bytes wav = make_wav(spec);
        const auto decoded = decode_sound("sfx/x", wav);
        ASSERT_TRUE(decoded) << decoded.error();
        // The bytes come back as they went in, header and stray byte included, so nothing was
        // rebuilt on the way.
        EXPECT_EQ(decoded->main, wav);
        EXPECT_FALSE(decoded->intro);
    }
}

// The sample frames of a WAV made by `wav_from_parts` with a 16-byte fmt body.
Bytes frames_of(const Bytes& wav) {
    // These offsets hold for a 16-byte fmt body only: 12 bytes of RIFF header, 8 of chunk header,
    // 16 of body and 8 of data header put the samples at 44 and the data length at 40.
    EXPECT_EQ(u32_at(wav, 16), 16u);
    EXPECT_EQ(u32_at(wav, 40), wav.size() - 44);
    return Bytes(wav.begin() + 44, wav.end());
}

// Cuts out the frames from `from` up to but not including `to`. The default block of 2 bytes fits
// 16-bit mono.
Bytes frame_range(const Bytes& data, std::size_t from, std::size_t to, std::size_t block = 2) {
    return Bytes(data.begin() + static_cast<std::ptrdiff_t>(from * block),
                 data.begin() + static_cast<std::ptrdiff_t>(to * block));
}

TEST(DecodeSound, MusicWithAForwardLoopSplitsIntoIntroAndLoop) {
    WavSpec spec = mono16(8000);
    spec.loop_type = 0;
    spec.loop_start = 1000;
    // The end frame of a smpl loop is itself played, so the loop part runs from 1000 up to, but
    // not including, 5000.
    spec.loop_end = 4999;
    const Bytes data = test::data_body(spec);
    const auto decoded = decode_sound("bgm/theme", make_wav(spec));
    ASSERT_TRUE(decoded) << decoded.error();
    ASSERT_TRUE(decoded->intro);
    EXPECT_EQ(frames_of(decoded->intro->wav), frame_range(data, 0, 1000));
    // The intro is 1000 frames at 8000 a second, which is 0.125 seconds.
    EXPECT_DOUBLE_EQ(decoded->intro->seconds, 1000.0 / 8000.0);
    // The loop stops after its end frame; frames 5000 on are never played.
    EXPECT_EQ(frames_of(decoded->main), frame_range(data, 1000, 5000));
    // The loop part gets its own header around the fmt body of the source file, found at bytes 20
    // to 35, so both describe the samples alike.
    EXPECT_EQ(Bytes(decoded->main.begin() + 20, decoded->main.begin() + 36), test::fmt_body(spec));

    // The same file as an effect plays whole.
    const auto effect = decode_sound("sfx/theme", make_wav(spec));
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->main, make_wav(spec));
    EXPECT_FALSE(effect->intro);
}

TEST(DecodeSound, LoopSplitCases) {
    // A loop as the smpl chunk states it, with the split expected from it.
    struct Case {
        const char* name;
        std::uint32_t type, start, end;
        bool smpl_first;
        std::optional<std::pair<std::size_t, std::size_t>> loop;  // frames of the loop part; none: whole file
        std::size_t intro;                                        // frames of the intro (0: none)
    };
    // A file of 8000 frames is split only by a forward loop that starts inside the data and does
    // not end before its start. A loop over all of 0 to 7999 leaves nothing to cut, so the file
    // passes whole. One from 0 to 2999 drops the tail but has no intro. An end of 20000 is brought
    // back to the 8000 frames there are.
    const std::vector<Case> cases = {
        {"the whole file", 0, 0, 7999, false, std::nullopt, 0},
        {"from the start to an earlier frame", 0, 0, 2999, false, std::pair{0, 3000}, 0},
        {"start at the end of the data", 0, 8000, 9000, false, std::nullopt, 0},
        {"start after the end", 0, 9000, 9500, false, std::nullopt, 0},
        {"end before start", 0, 3000, 1000, false, std::nullopt, 0},
        {"alternating loop", 1, 1000, 4999, false, std::nullopt, 0},
        {"end past the data", 0, 1000, 20000, false, std::pair{1000, 8000}, 1000},
        {"smpl chunk before the data", 0, 10, 19, true, std::pair{10, 20}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WavSpec spec = mono16(8000);
        spec.loop_type = c.type;
        spec.loop_start = c.start;
        spec.loop_end = c.end;
        // The loop has to be found on either side of the data chunk, so the search can't stop at
        // the samples.
        spec.smpl_before_data = c.smpl_first;
        const Bytes wav = make_wav(spec);
        const Bytes data = test::data_body(spec);
        const auto decoded = decode_sound("bgm/x", wav);
        ASSERT_TRUE(decoded) << decoded.error();
        if (!c.loop) {
            // No split means the input itself, with its smpl chunk still in place.
            EXPECT_EQ(decoded->main, wav);
            EXPECT_FALSE(decoded->intro);
            continue;
        }
        EXPECT_EQ(frames_of(decoded->main), frame_range(data, c.loop->first, c.loop->second));
        // Checks presence both ways, and stops the case here so that the intro below is not read
        // from an empty optional.
        ASSERT_EQ(decoded->intro.has_value(), c.intro != 0);
        if (c.intro != 0) {
            EXPECT_EQ(frames_of(decoded->intro->wav), frame_range(data, 0, c.intro));
        }
    }
}

TEST(DecodeSound, LoopSplitNeedsWholeChunks) {
    WavSpec spec = mono16(100);
    Bytes chunks;
    test::put_chunk(chunks, "fmt ", test::fmt_body(spec));
    test::put_chunk(chunks, "data", test::data_body(spec));
    Bytes smpl = test::smpl_body(0, 10, 19);
    // The first loop record starts at byte 36 of the body and keeps its end frame 12 bytes in, at
    // byte 48. Cutting there leaves type and start readable but no end, and the music then plays
    // whole.
    smpl.resize(48);  // the loop's end frame is missing
    test::put_chunk(chunks, "smpl", smpl);
    const Bytes wav = test::riff(chunks);
    const auto decoded = decode_sound("bgm/x", wav);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->main, wav);

    // A "smpl" chunk that claims more than the file holds is cut at its end and still read.
    Bytes lying;
    test::put_chunk(lying, "fmt ", test::fmt_body(spec));
    test::put_chunk(lying, "data", test::data_body(spec));
    test::put_id(lying, "smpl");
    // Written by hand because put_chunk would store the true length. A data chunk that runs past
    // the end refuses the file, but here the loop fields are all present, so the split still
    // happens.
    test::put_u32(lying, 0xFFFFFFF0u);
    const Bytes body = test::smpl_body(0, 10, 19);
    lying.insert(lying.end(), body.begin(), body.end());
    const auto cut = decode_sound("bgm/x", test::riff(lying));
    ASSERT_TRUE(cut) << cut.error();
    EXPECT_TRUE(cut->intro);
}

TEST(DecodeSound, OggBecomesPcmWav) {
    for (const char* name : {"sound/tone-mono.ogg", "sound/tone-stereo.ogg"}) {
        SCOPED_TRACE(name);
        const Bytes ogg = test::test_file(name);
        auto decoder = platform::VorbisDecoder::open(ogg);
        ASSERT_TRUE(decoder) << decoder.error();
        std::size_t samples = 0;
        // Runs the decoder on its own first to learn how many samples to expect. An empty packet
        // marks the end of the stream.
        for (;;) {
            auto packet = decoder->next_packet();
            ASSERT_TRUE(packet) << packet.error();
            if (packet->empty()) break;
            samples += packet->size();
        }
        const std::uint32_t channels = decoder->channels();
        const std::uint32_t rate = decoder->sample_rate();
        // The samples of all channels are counted together, so dividing by the channels gives the
        // frames.
        EXPECT_NEAR(static_cast<double>(samples / channels), 2205.0, 64.0);

        // As music too: a decoded Ogg file carries no loop.
        const auto decoded = decode_sound("bgm/tone", ogg);
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_FALSE(decoded->intro);
        const Bytes& wav = decoded->main;
        // The result is a 44-byte header followed by 2 bytes for each sample.
        ASSERT_EQ(wav.size(), 44 + samples * 2);
        EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
        // The RIFF size leaves out the first 8 bytes of the file, so 36 of the 44 header bytes
        // count towards it.
        EXPECT_EQ(u32_at(wav, 4), samples * 2 + 36);
        EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
        EXPECT_EQ(u32_at(wav, 16), 16u);
        // Format tag 1 is integer PCM. The byte rate and block size that follow are derived from 2
        // bytes a sample: a mono file has blocks of 2 bytes, a stereo file blocks of 4.
        EXPECT_EQ(u16_at(wav, 20), 1u);
        EXPECT_EQ(u16_at(wav, 22), channels);
        EXPECT_EQ(u32_at(wav, 24), rate);
        EXPECT_EQ(u32_at(wav, 28), rate * channels * 2);
        EXPECT_EQ(u16_at(wav, 32), channels * 2);
        EXPECT_EQ(u16_at(wav, 34), 16u);
        EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
        EXPECT_EQ(u32_at(wav, 40), samples * 2);

        // The written WAV reads back as one.
        EXPECT_TRUE(decode_sound("sfx/tone", wav));
    }
}

TEST(DecodeSound, OggDecodingStopsAtTheCeiling) {
    const Bytes ogg = test::test_file("sound/tone-mono.ogg");
    // The tone has about 2205 samples, so a ceiling of 1000 stops it, while 1 << 20 lets the same
    // file through.
    const auto small = decode_sound("sfx/x", ogg, 1000);
    ASSERT_FALSE(small);
    EXPECT_EQ(small.error(), "audio file is too long");
    EXPECT_TRUE(decode_sound("sfx/x", ogg, 1 << 20));

    // A comment count whose table would wrap the decoder's 32-bit size is refused before decoding.
    Bytes lying = ogg;
    // A Vorbis comment packet starts with the byte 3 and the word "vorbis", 7 bytes in all.
    const std::string marker = "\x03vorbis";
    const auto found = std::search(lying.begin(), lying.end(), marker.begin(), marker.end());
    ASSERT_NE(found, lying.end());
    // After the marker comes the length of the vendor text as 4 bytes, then the text itself, then
    // the comment count. The count therefore sits at vendor + 4 + length.
    const auto vendor = static_cast<std::size_t>(found - lying.begin()) + 7;
    const std::size_t count = vendor + 4 + u32_at(lying, vendor);
    // Writes the count in little-endian order as 01 00 00 20. With entries of 8 bytes the table
    // would need 0x100000008 bytes, which 32 bits would hold as just 8.
    for (std::size_t i = 0; i < 4; ++i)
        lying[count + i] = static_cast<std::uint8_t>(0x20000001u >> (8 * i));
    const auto wrapped = decode_sound("sfx/x", lying);
    ASSERT_FALSE(wrapped);
    EXPECT_EQ(wrapped.error(), "cannot decode audio: invalid Vorbis comment header");

    // Damaged setup headers found by fuzzing, where the decoder once leaked what it had set up and asked
    // for a block of a negative size.
    for (const char* name : {"sound/damaged-setup.ogg", "sound/oversized-block.ogg"}) {
        SCOPED_TRACE(name);
        const auto damaged = decode_sound("sfx/x", test::test_file(name));
        ASSERT_FALSE(damaged);
        EXPECT_TRUE(damaged.error().starts_with("cannot decode audio: ")) << damaged.error();
    }

    // Inputs that once crashed the decoder: a comment packet after a page of no segments, which the decoder
    // reads with the lengths of the page before, counts that wrap or exceed its tables, lengths at the int
    // limit. Each is refused with a reason, as music and as an effect.
    const std::filesystem::path regression = std::filesystem::path(KESTREL_TEST_DATA) / "sound/regression";
    // Counts the files visited, since an empty directory would let the loop pass without having
    // checked anything.
    std::size_t seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(regression)) {
        SCOPED_TRACE(entry.path().filename().string());
        ++seen;
        const Bytes bytes = test::test_file("sound/regression/" + entry.path().filename().string());
        for (const char* key : {"bgm/x", "sfx/x"}) {
            const auto damaged = decode_sound(key, bytes);
            ASSERT_FALSE(damaged);
            EXPECT_TRUE(damaged.error().starts_with("cannot decode audio: ")) << damaged.error();
        }
    }
    EXPECT_GT(seen, 0u) << "the regression inputs are in " << regression;

    // Streams cut inside their headers fail with the decoder's reason.
    for (const std::size_t keep : {std::size_t{30}, ogg.size() / 2}) {
        SCOPED_TRACE(keep);
        const Bytes cut(ogg.begin(), ogg.begin() + static_cast<std::ptrdiff_t>(keep));
        const auto decoded = decode_sound("sfx/x", cut);
        ASSERT_FALSE(decoded);
        EXPECT_TRUE(decoded.error().starts_with("cannot decode audio: ")) << decoded.error();
        // The prefix "cannot decode audio: " has 21 characters, so a longer message shows that a
        // reason comes after it.
        EXPECT_GT(decoded.error().size(), 21u);
    }
}

TEST(WavParts, PadsOddChunksAndCountsThemInTheRiffSize) {
    // Both bodies are odd and get a pad byte: 12 + (8 + 17 + 1) + (8 + 3 + 1) = 50. The RIFF size
    // is 42 with the pads counted, while the chunk lengths stay 17 and 3 without them. The padded
    // fmt body moves the data header to 38.
    const Bytes fmt(17, 0xAB);
    const Bytes data{1, 2, 3};
    const Bytes wav = wav_from_parts(fmt, data);
    ASSERT_EQ(wav.size(), 50u);
    EXPECT_EQ(u32_at(wav, 4), 42u);
    EXPECT_EQ(u32_at(wav, 16), 17u);
    EXPECT_EQ(wav[37], 0);  // pad after the fmt body
    EXPECT_EQ(std::string(wav.begin() + 38, wav.begin() + 42), "data");
    EXPECT_EQ(u32_at(wav, 42), 3u);
    EXPECT_EQ(Bytes(wav.begin() + 46, wav.begin() + 49), data);
    EXPECT_EQ(wav[49], 0);

    // Takes the first 5 frames of 4 bytes out of the 40 bytes given, so 20 bytes of data. At 10
    // frames a second they last 0.5 seconds.
    const WavIntro intro = wav_intro(fmt, Bytes(40, 9), 5, 4, 10);
    EXPECT_EQ(u32_at(intro.wav, 42), 20u);
    EXPECT_DOUBLE_EQ(intro.seconds, 0.5);
}

TEST(SoundTask, MakesTheIntroThenTheLoop) {
    test::FakeAudio audio;
    DecodedSound decoded{Bytes{1, 2}, WavIntro{Bytes{3}, 0.25}};
    SoundTask task = create_sound_task(audio, decoded);
    // The answer has two layers: the outer one is empty while the output is still working, and the
    // inner one holds either the sound or the reason it was refused.
    auto made = task.poll();
    ASSERT_TRUE(made);
    ASSERT_TRUE(*made) << made->error();
    ASSERT_TRUE((*made)->intro);
    EXPECT_EQ(test::FakeAudio::bytes_of(*(*made)->intro->sound), Bytes{3});
    // The intro carries the id 1, so it was made before the loop part.
    EXPECT_EQ(test::FakeAudio::id_of(*(*made)->intro->sound), 1);
    EXPECT_DOUBLE_EQ((*made)->intro->seconds, 0.25);
    EXPECT_EQ(test::FakeAudio::bytes_of(*(*made)->main), (Bytes{1, 2}));
    // The result is handed over once; a finished task has nothing more to give.
    EXPECT_FALSE(task.poll());

    // A slow output keeps the task waiting; a refusal ends it with the output's reason.
    audio.hold_sounds(true);
    SoundTask slow = create_sound_task(audio, DecodedSound{Bytes{1}, std::nullopt});
    EXPECT_FALSE(slow.poll());
    audio.hold_sounds(false);
    // The task picks up where it waited: once the output is released, the next poll delivers the
    // sound without a new task.
    auto late = slow.poll();
    ASSERT_TRUE(late && *late);
    EXPECT_FALSE((*late)->intro);

    audio.refuse_sounds("no device");
    SoundTask refused = create_sound_task(audio, decoded);
    auto failed = refused.poll();
    ASSERT_TRUE(failed);
    ASSERT_FALSE(*failed);
    EXPECT_EQ(failed->error(), "no device");
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game::assets
