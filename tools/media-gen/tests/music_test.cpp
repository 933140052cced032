/*
 * Composes songs and checks them as programs, without rendering a sample: a dry run gives each
 * track's end tick and the song's length. The first test uses the real pack's needs, the second a
 * list of names made up here.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>

#include "kestrel/import/music/render.hpp"
#include "media.hpp"

namespace kestrel::media {
namespace {

TEST(Music, EveryTrackKeyHasASongAndTheLoopingOnesLastAMinute) {
    const auto songs = compose_songs(read_pack_needs(KESTREL_PACK_DIR));
    std::set<std::string> keys;
    for (const Song& s : songs)
        keys.insert(s.key);
    for (const char* key : {"title", "ending", "defeat", "battle", "victory", "camp", "enemy"})
        EXPECT_TRUE(keys.contains(key)) << key;
    // The dry run takes a cancel flag; it stays false, so no song is cut short by it.
    const std::atomic<bool> cancel{false};
    for (const Song& song : songs) {
        SCOPED_TRACE(song.key);
        EXPECT_EQ(song.loops, song.key != "victory" && song.key != "defeat");
        const auto timing = import::music::dry_run_song(song.program, 600.0, cancel);
        ASSERT_TRUE(timing) << timing.error();
        // All seven tracks end together, so the song's loop is one pass through it.
        ASSERT_EQ(timing->tracks.size(), 7u);
        for (const auto& t : timing->tracks)
            EXPECT_EQ(t.end_tick, timing->tracks.front().end_tick);
        // One clock is 4096 / 1193182 of a second, about 3.43 ms, so a looping song needs at least
        // 17479 clocks to reach the minute.
        const double seconds = static_cast<double>(timing->clocks) * 4096.0 / 1193182.0;
        if (song.loops)
            EXPECT_GE(seconds, 60.0);
        else
            EXPECT_LT(seconds, 30.0);
    }
}

TEST(Music, TracksOfOneKindStillDifferByName) {
    PackNeeds needs;
    // The middle name shares a word with each of its neighbours, and still no neighbouring pair
    // may get the same program.
    needs.tracks = {"battle", "battle_harbour", "harbour_watch"};
    const auto songs = compose_songs(needs);
    ASSERT_EQ(songs.size(), 3u);
    for (const Song& s : songs)
        EXPECT_TRUE(s.loops);
    EXPECT_NE(songs[0].program, songs[1].program);
    EXPECT_NE(songs[1].program, songs[2].program);
}

}  // namespace
}  // namespace kestrel::media
