/*
 * Sends a generated tone through the Ogg encoder and decoder and checks that the bytes repeat, the
 * length survives and the sound stays close. Input of another format has to come back as an error.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "media.hpp"

namespace kestrel::media {
namespace {

TEST(Ogg, EncodingIsRepeatableAndDecodesToTheSameLength) {
    // One second at 22050 samples per second; 0.05 radians a sample makes a tone of about 175 Hz.
    std::vector<std::int16_t> tone(22050);
    for (std::size_t k = 0; k < tone.size(); ++k)
        tone[k] = static_cast<std::int16_t>(std::lround(8000.0 * std::sin(static_cast<double>(k) * 0.05)));
    const auto a = encode_ogg(tone, 22050), b = encode_ogg(tone, 22050);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(std::string(a->begin(), a->begin() + 4), "OggS");
    const auto back = decode_ogg(*a);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->size(), tone.size());
    double error = 0;
    for (std::size_t k = 0; k < tone.size(); ++k)
        error += std::abs(static_cast<double>((*back)[k] - tone[k]));
    // Vorbis is lossy, so the mean error is bounded instead, at a tenth of the tone's amplitude of
    // 8000.
    EXPECT_LT(error / static_cast<double>(tone.size()), 800.0);
}

TEST(Ogg, DecodingRefusesOtherBytes) {
    const auto r = decode_ogg(Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "vorbis: not an Ogg Vorbis stream");
}

}  // namespace
}  // namespace kestrel::media
