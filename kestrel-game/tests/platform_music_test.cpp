#include "kestrel/platform/music.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace kestrel::platform {
namespace {
namespace KESTREL_UNITY_ID {

using Bytes = std::vector<std::uint8_t>;

// Everything the reader hands out in pieces of at most `step` bytes, up to `limit` bytes.
Bytes drain(MusicReader& reader, std::size_t step, std::size_t limit) {
    Bytes out;
    while (out.size() < limit) {
        const auto piece = reader.next(std::min(step, limit - out.size()));
        if (piece.empty()) break;
        out.insert(out.end(), piece.begin(), piece.end());
    }
    return out;
}

TEST(MusicReader, PlaysTheIntroOnceThenRepeatsTheLoopWithoutAGap) {
    const Bytes intro{1, 1, 2, 2, 3, 3};
    const Bytes loop{10, 10, 11, 11, 12, 12, 13, 13};
    Bytes expected = intro;
    for (int i = 0; i < 4; ++i)
        expected.insert(expected.end(), loop.begin(), loop.end());
    // However the mixer cuts its buffers, the frames come out in the same order.
    for (const std::size_t step : {2u, 4u, 6u, 7u, 64u}) {
        SCOPED_TRACE(step);
        MusicReader reader(intro, loop, true, 2);
        EXPECT_EQ(drain(reader, step, expected.size()), expected);
        EXPECT_FALSE(reader.finished());
    }
}

TEST(MusicReader, OnceEndsAfterTheMainPart) {
    const Bytes intro{1, 2};
    const Bytes main{3, 4, 5};  // the odd byte is no frame
    MusicReader reader(intro, main, false, 2);
    EXPECT_TRUE(reader.next(1).empty());  // room for no frame
    EXPECT_EQ(drain(reader, 8, 100), (Bytes{1, 2, 3, 4}));
    EXPECT_TRUE(reader.finished());
    EXPECT_TRUE(reader.next(8).empty());

    MusicReader silent({}, {}, true, 4);
    EXPECT_TRUE(silent.finished());
    EXPECT_TRUE(silent.next(8).empty());
    const Bytes alone{7, 7};
    MusicReader intro_only(alone, {}, true, 2);
    EXPECT_EQ(drain(intro_only, 8, 100), (Bytes{7, 7}));
    EXPECT_TRUE(intro_only.finished());
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::platform
