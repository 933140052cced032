/*
 * Pins the bytes that write_wav_with_loop produces by building the expected fields by hand and
 * comparing. A song without an intro must be a plain 16-bit mono WAV, while one with an intro must
 * end in a smpl chunk that marks the main part as the loop. The little-endian helpers append to a
 * buffer, so their calls must follow the order of the fields.
 */
#include "kestrel/import/music/wav.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace kestrel::import::music {
namespace {
namespace KESTREL_UNITY_ID {

using Bytes = std::vector<std::uint8_t>;

void tag(Bytes& out, std::string_view four) {
    out.insert(out.end(), four.begin(), four.end());
}
void u16(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void u32(Bytes& out, std::uint32_t v) {
    u16(out, v & 0xFFFF);
    u16(out, v >> 16);
}

// The intro falls from -1000 and the main part rises from 0, so swapped or shifted parts show up.
RenderedSong ramp(std::size_t intro, std::size_t main, std::uint32_t rate) {
    RenderedSong song;
    song.rate = rate;
    for (std::size_t i = 0; i < intro; ++i)
        song.intro.push_back(static_cast<std::int16_t>(-1000 - static_cast<int>(i)));
    for (std::size_t i = 0; i < main; ++i)
        song.main.push_back(static_cast<std::int16_t>(i * 37));
    song.loops_fit = true;
    return song;
}

TEST(WavWithLoop, HeaderAndSamplesWithoutAnIntro) {
    const RenderedSong song = ramp(0, 3, 22050);
    Bytes want;
    tag(want, "RIFF");
    // The RIFF size leaves out its own first 8 bytes: the file has 44 + 6, less 8 is 42.
    u32(want, 36 + 6);
    tag(want, "WAVE");
    tag(want, "fmt ");
    u32(want, 16);
    u16(want, 1);
    u16(want, 1);
    u32(want, 22050);
    u32(want, 44100);
    u16(want, 2);
    u16(want, 16);
    tag(want, "data");
    u32(want, 6);
    for (int v : {0, 37, 74})
        u16(want, static_cast<std::uint32_t>(v));
    EXPECT_EQ(write_wav_with_loop(song), want);
}

TEST(WavWithLoop, SmplChunkMarksTheMainPartAfterAnIntro) {
    const RenderedSong song = ramp(100, 1000, 22050);
    const Bytes wav = write_wav_with_loop(song);
    ASSERT_EQ(wav.size(), 44u + 2 * 1100 + 68);

    Bytes head;
    tag(head, "RIFF");
    u32(head, 36 + 2 * 1100 + 68);
    tag(head, "WAVE");
    tag(head, "fmt ");
    u32(head, 16);
    u16(head, 1);
    u16(head, 1);
    u32(head, 22050);
    u32(head, 44100);
    u16(head, 2);
    u16(head, 16);
    tag(head, "data");
    u32(head, 2200);
    EXPECT_EQ(Bytes(wav.begin(), wav.begin() + 44), head);
    // Intro samples first, then the main part, little-endian.
    EXPECT_EQ(wav[44], static_cast<std::uint8_t>(-1000 & 0xFF));
    EXPECT_EQ(wav[45], static_cast<std::uint8_t>((-1000 >> 8) & 0xFF));
    // The second main sample, after 44 header bytes and 100 intro samples of 2 bytes each.
    EXPECT_EQ(wav[44 + 200 + 2], 37);

    Bytes smpl;
    tag(smpl, "smpl");
    // After the chunk size of 60, the sample period is 1000000000 / 22050, cut to 45351 ns. The
    // one loop runs from sample 100 to 1099, both included, and the closing play count of 0 means
    // endless.
    for (std::uint32_t v : {60u, 0u, 0u, 45351u, 60u, 0u, 0u, 0u, 1u, 0u, 0u, 0u, 100u, 1099u, 0u, 0u})
        u32(smpl, v);
    EXPECT_EQ(Bytes(wav.end() - 68, wav.end()), smpl);
}

TEST(WavWithLoop, SamplePeriodOfOddRates) {
    struct Case {
        std::uint32_t rate;
        std::uint32_t period;
    };
    // The division rounds down: 1000000000 / 44100 is 22675.7, stored as 22675. Rate 0 must not
    // divide by zero and gives the period of rate 1.
    for (const Case& c : {Case{0, 1000000000}, Case{1, 1000000000}, Case{44100, 22675}, Case{49715, 20114}}) {
        SCOPED_TRACE(c.rate);
        const Bytes wav = write_wav_with_loop(ramp(1, 1, c.rate));
        // The period sits 16 bytes into the 68-byte chunk, after the tag, the size and two 4-byte
        // fields.
        const std::size_t at = wav.size() - 68 + 16;
        EXPECT_EQ(wav[at] | (wav[at + 1] << 8) | (wav[at + 2] << 16) |
                      (static_cast<std::uint32_t>(wav[at + 3]) << 24),
                  c.period);
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::music
