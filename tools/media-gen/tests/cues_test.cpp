/*
 * Synthesises every named sound cue and checks its length, loudness and ends, then checks the
 * bytes of the WAV wrapper on four known samples.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "media.hpp"

namespace kestrel::media {
namespace {

TEST(Cues, AreShortCleanAndBelowFullScale) {
    ASSERT_EQ(cue_names().size(), 22u);
    for (const std::string& name : cue_names()) {
        SCOPED_TRACE(name);
        const auto samples = synthesise_cue(name);
        ASSERT_FALSE(samples.empty());
        EXPECT_LE(samples.size(), 2u * kCueRate);
        int peak = 0;
        for (std::int16_t s : samples)
            peak = std::max(peak, std::abs(static_cast<int>(s)));
        // Integer division puts the limits at 29490 and 16383, so a peak has to lie from 16384 to
        // 29489.
        EXPECT_LT(peak, 32767 * 9 / 10);
        EXPECT_GT(peak, 32767 / 2);
        // Starts and stops on silence: no click at either end.
        EXPECT_EQ(samples.front(), 0);
        EXPECT_EQ(samples.back(), 0);
    }
    EXPECT_TRUE(synthesise_cue("no_such_cue").empty());
}

TEST(Cues, WavFilesAreMono16BitPcm) {
    const Bytes wav = mono_wav({0, 1000, -1000, 0}, kCueRate);
    // A 44-byte header, then four samples of two bytes each.
    ASSERT_EQ(wav.size(), 44u + 8u);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(wav[22], 1);   // one channel
    EXPECT_EQ(wav[34], 16);  // bits
    EXPECT_EQ(wav[40], 8);   // data bytes
    // The second sample starts at 44 + 2 = 46; 1000 is 0x03E8, stored low byte first.
    EXPECT_EQ(wav[46], 0xE8);
    EXPECT_EQ(wav[47], 0x03);
}

}  // namespace
}  // namespace kestrel::media
