/*
 * Checks the way from a song's bytes to 16-bit samples: a dry run finds the ticks where the tracks
 * loop and end, the loop finder joins their loop lengths, and the renderer makes an intro and a
 * main part from that. The songs are put together event by event, so the expected ticks can be
 * worked out by hand. The limits on length and rate are probed on both sides, with the exact error
 * text where a song is refused. The loop test also hashes the finished WAV, so even one changed
 * sample shows.
 */
#include "kestrel/import/music/render.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kestrel/import/music/song_assembler.hpp"
#include "kestrel/import/music/wav.hpp"
#include "support/fnv.hpp"
#include "support/music_files.hpp"

namespace kestrel::import::music {
namespace {
namespace KESTREL_UNITY_ID {

using assembler::Bytes;
using assembler::Instrument;
using assembler::SongBuilder;

// Passed where a render must run through. It is const, so no test can set it; the tests of
// cancelling use a local flag.
const std::atomic<bool> kGoOn{false};

// Seconds per tick at tempo 120: 65,536 / 21,597 clocks of 4,096 / 1,193,182 s.
constexpr double kClocksPerTick120 = 65536.0 / 21597.0;

// Gives the timing of a song that keeps one tempo up to its latest end tick. Loops ending at 97
// and 145 give 145 ticks and 440 clocks. The ends must be read before the vector is moved away.
SongTiming timing_at_tempo_120(std::vector<TrackLoop> tracks) {
    SongTiming timing;
    for (const TrackLoop& t : tracks)
        timing.ticks = std::max(timing.ticks, t.end_tick);
    timing.clocks = static_cast<std::uint64_t>(timing.ticks * kClocksPerTick120);
    timing.tracks = std::move(tracks);
    return timing;
}

// A loop's length is its end tick minus its loop tick: 96 and 144 first end together after 288
// ticks. The joint loop starts at the latest loop tick, as before it some track is still in its
// intro.
TEST(RenderSong, LoopPeriodIsTheCommonMultipleWithinTheCap) {
    struct Case {
        const char* name;
        std::vector<TrackLoop> tracks;
        double cap;
        std::optional<SongLoop> want;
    };
    // Without a limit on length, the refusal has to come from the overflow. The three lengths are
    // just below 2^32, so two of them still multiply to less than 2^64 and it takes the third to
    // go over.
    constexpr double kEndless = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"96 and 144", {{1, 97}, {1, 145}}, 600.0, SongLoop{1, 288}},
        {"latest loop start", {{40, 136}, {7, 151}}, 600.0, SongLoop{40, 288}},
        // 250,997 ticks at tempo 120 are about 2,615 s.
        {"499 and 503 exceed the cap", {{1, 500}, {1, 504}}, 600.0, std::nullopt},
        {"499 and 503 with room", {{1, 500}, {1, 504}}, 3000.0, SongLoop{1, 250997}},
        {"a loop of no length counts as 1", {{5, 5}, {1, 11}}, 600.0, SongLoop{5, 10}},
        {"the multiple overflows 64 bits",
         {{1, 4294967292u}, {2, 4294967281u}, {3, 4294967234u}},
         kEndless,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = find_song_loop(timing_at_tempo_120(c.tracks), c.cap);
        // This has to be fatal: once both sides agree, the test of got below guards the reads of
        // want as well.
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (!got) continue;
        EXPECT_EQ(got->start, c.want->start);
        EXPECT_EQ(got->period, c.want->period);
    }
}

// One track that first ends at tick `end_tick`: at tempo 255 with notes of 256 ticks.
Bytes song_ending_at(std::uint32_t end_tick) {
    SongBuilder b;
    auto& track = b.track(0).tempo(255);
    std::uint32_t tick = 1;
    // end_tick must be at least 2, as the subtraction is unsigned. Duration 0 means 256 ticks, and
    // 1 to 256 are left for the last note: for 174,782 the loop adds 682 notes and 189 ticks
    // remain.
    while (end_tick - tick > 256) {
        track.note(12, 0, 1);
        tick += 256;
    }
    track.note(12, static_cast<int>(end_tick - tick), 1).end();
    return b.build();
}

// The bound is one tick for each clock that fits into 600 s, whatever the song's tempo. A song
// exactly at the bound passes and one tick more fails.
TEST(RenderSong, DryRunBoundCountsTicks) {
    // floor(600 x 291.30419921875) = 174,782 ticks, about 1,821 s of music at tempo 120.
    const auto passes = dry_run_song(song_ending_at(174782), 600.0, kGoOn);
    ASSERT_TRUE(passes) << passes.error();
    EXPECT_EQ(passes->ticks, 174782u);
    ASSERT_EQ(passes->tracks.size(), 1u);
    EXPECT_EQ(passes->tracks[0].end_tick, 174782u);

    const auto fails = dry_run_song(song_ending_at(174783), 600.0, kGoOn);
    ASSERT_FALSE(fails);
    EXPECT_EQ(fails.error(), "does not reach its end within 600 s");
}

TEST(RenderSong, Refusals) {
    SongBuilder short_song;
    short_song.track(0).note(12, 4, 2).end();
    SongBuilder endless;
    endless.track(0).note(12, 4, 2).loop_point().raw({0xC0}).end();
    std::atomic<bool> stop{true};
    struct Case {
        const char* name;
        Bytes song;
        std::uint32_t rate;
        // A pointer, because an atomic can't be copied into the table.
        const std::atomic<bool>* cancel;
        std::string error;
    };
    // The song in the last case does end, at tick 200,000, but 600 s allow 174,782. The 14 zero
    // bytes are a complete track table, so that song loads and is refused only for having nothing
    // to play.
    const Case cases[] = {
        {"rate at the chip's", short_song.build(), 49716, &kGoOn,
         "49716 Hz is not below the chip's 49716 Hz"},
        {"no playing track", Bytes(14, 0), 22050, &kGoOn, "no track has any events"},
        {"cut track table", Bytes(13, 0), 22050, &kGoOn, "13 bytes: shorter than the track table"},
        {"a loop without notes", endless.build(), 22050, &kGoOn,
         "track 0: 100000 events without a note (a loop without notes?)"},
        {"cancelled", short_song.build(), 22050, &stop, "cancelled"},
        {"never ends", song_ending_at(200000), 22050, &kGoOn, "does not reach its end within 600 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = render_song(c.song, c.rate, 600.0, *c.cancel);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), c.error);
    }
    const auto highest = render_song(short_song.build(), 49715, 600.0, kGoOn);
    ASSERT_TRUE(highest) << highest.error();
    EXPECT_EQ(highest->rate, 49715u);
}

TEST(RenderSong, TickWindowStopsAtItsCap) {
    SongBuilder b;
    b.track(0).note(12, 200, 100).end();
    const Bytes song = b.build();
    // At tempo 120, 150 ticks last about 1.56 s, well over the cap of 0.25 s. The second call has
    // room enough, which leaves the flag as the cause of its refusal.
    const auto capped = render_tick_window(song, 22050, 0.25, 0, 150, kGoOn);
    ASSERT_FALSE(capped);
    EXPECT_EQ(capped.error(), "longer than 0.25 s");
    std::atomic<bool> stop{true};
    const auto cancelled = render_tick_window(song, 22050, 600.0, 0, 150, stop);
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error(), "cancelled");
}

TEST(RenderSong, TicksMapToChipTimeAndOutputLength) {
    // A silent song: every output sample is 0, and the window holds one output sample for each K =
    // 49,715.9 / 22,050 chip samples between the clocks that reach its two ticks. At tempo 120 a tick is
    // 65,536 / 21,597 clocks of 170.67 chip samples, so 96 ticks are close to one second.
    SongBuilder b;
    b.track(0).rest(255).end();
    const Bytes song = b.build();
    const auto window = render_tick_window(song, 22050, 600.0, 10, 106, kGoOn);
    ASSERT_TRUE(window) << window.error();
    const double seconds = 96 * kClocksPerTick120 * 4096.0 / 1193182.0;
    // Each end of the window falls on a whole clock, so two clocks of error are allowed: about
    // 22,051 samples, give or take 151.
    EXPECT_NEAR(static_cast<double>(window->size()), seconds * 22050, 22050 * 2 * 4096.0 / 1193182.0);
    for (std::int16_t s : *window)
        ASSERT_EQ(s, 0);
    const auto empty = render_tick_window(song, 22050, 600.0, 50, 50, kGoOn);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

// Two tracks whose loops last 96 and 144 ticks after an intro of `intro` ticks.
Bytes two_loop_song(int intro) {
    SongBuilder b;
    Instrument fm;
    fm.reg20_mod = 0x21;
    fm.reg20_car = 0x21;
    fm.reg_c0 = 0x0C;
    fm.reg40_mod = 0x1A;
    fm.reg40_car = 0x04;
    fm.reg60_mod = 0xF2;
    fm.reg60_car = 0xF3;
    fm.reg80_mod = 0x35;
    fm.reg80_car = 0x25;
    Instrument pad;
    pad.reg_c0 = 0x01;
    pad.reg20_mod = 0x42;
    pad.reg20_car = 0x81;
    pad.reg40_mod = 0x20;
    pad.reg40_car = 0x08;
    pad.reg60_mod = 0x83;
    pad.reg60_car = 0x74;
    pad.lfo_speed = 900;
    pad.lfo_shape = 2;
    pad.lfo_pitch = 30;
    pad.lfo_range = 5;
    pad.lfo_amplitude = 60;
    pad.trem_car = 10;
    pad.lfo_delay = 3;
    pad.lfo_enable = 1;
    const int lead = b.add_instrument(fm);
    const int soft = b.add_instrument(pad);

    auto& melody = b.track(0).instrument(lead).volume(20);
    // An intro of 0 must add no note, since duration 0 would last 256 ticks. The gate ends the
    // note 4 ticks before the loop point, so an intro has to be longer than 4.
    if (intro > 0) melody.note(36, intro, intro - 4);
    melody.loop_point();
    for (int n : {48, 52, 55, 60})
        melody.note(n, 24, 18);
    melody.end();

    auto& chords = b.track(1).instrument(soft).lfo_on();
    if (intro > 0) chords.rest(intro);
    chords.loop_point().slide_frames(2, 8).note(40, 72, 70).note(43, 72, 80).end();
    return b.build();
}

// The songs of the synthetic installs are heard, so that a conversion of one shows its music working.
TEST(RenderSong, TheTestInstallsSongsAreNotSilent) {
    for (int note : {12, 30}) {
        SCOPED_TRACE(note);
        const auto song = render_song(testing::tiny_song(note), 22050, 600.0, kGoOn);
        ASSERT_TRUE(song) << song.error();
        std::vector<std::int16_t> samples = song->intro;
        samples.insert(samples.end(), song->main.begin(), song->main.end());
        ASSERT_FALSE(samples.empty());
        // max gives back the sample and not its projection, so a negative peak keeps its sign and
        // needs abs again below. It also needs at least one sample, hence the assertion before it.
        const auto peak = std::ranges::max(samples, {}, [](std::int16_t s) { return std::abs(s); });
        EXPECT_GT(std::abs(peak), 2000);
    }
}

TEST(RenderSong, LoopsFitWithAndWithoutAnIntro) {
    struct Case {
        const char* name;
        int intro;
        std::size_t intro_size, main_size;
        std::uint64_t wav_hash;
    };
    // An intro of 48 ticks puts both loop points at tick 49; the main part is 288 ticks (3 s) either way.
    const Case cases[] = {
        {"from the start", 0, 0, 66157, 14349292419639462191u},
        {"after an intro", 48, 10976, 66157, 17163743793099708827u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto song = render_song(two_loop_song(c.intro), 22050, 600.0, kGoOn);
        ASSERT_TRUE(song) << song.error();
        EXPECT_TRUE(song->loops_fit);
        EXPECT_EQ(song->rate, 22050u);
        EXPECT_EQ(song->intro.size(), c.intro_size);
        EXPECT_EQ(song->main.size(), c.main_size);
        const auto wav = write_wav_with_loop(*song);
        // 44 bytes of header, 2 for each sample, and 68 more when there is an intro: 44 + 2 x
        // 77,133 + 68 = 154,378.
        EXPECT_EQ(wav.size(), 44 + 2 * (c.intro_size + c.main_size) + (c.intro_size > 0 ? 68 : 0));
        EXPECT_EQ(testing::fnv1a(std::span<const std::uint8_t>(wav)), c.wav_hash);
        const auto peak = std::max_element(song->main.begin(), song->main.end(),
                                           [](auto a, auto b) { return std::abs(a) < std::abs(b); });
        EXPECT_GT(std::abs(*peak), 2000) << "the song is heard";
    }
}

TEST(RenderSong, FallsBackToOnePassWhenThePeriodRendersTooLong) {
    // Both tracks loop at tick 301 after an intro at tempo 255; inside the loop the tempo is 30. The dry
    // run's average tick is short, so 288 ticks look like 4.8 s, within the 8 s cap; rendered, they last 12
    // s. The single pass to tick 445 lasts 7.5 s and fits.
    SongBuilder b;
    // The tempo belongs to the whole song, so the 30 set in this track slows the other one too.
    // The 300 ticks of intro are split in two because one duration can't exceed 256.
    auto& first = b.track(0).tempo(255).note(12, 150, 100).note(14, 150, 100).loop_point().tempo(30);
    first.note(24, 96, 90).end();
    b.track(1).rest(150).rest(150).loop_point().note(28, 144, 100).end();
    const Bytes song = b.build();

    const auto timing = dry_run_song(song, 8.0, kGoOn);
    ASSERT_TRUE(timing) << timing.error();
    const auto loop = find_song_loop(*timing, 8.0);
    ASSERT_TRUE(loop);
    EXPECT_EQ(loop->start, 301u);
    EXPECT_EQ(loop->period, 288u);

    const auto rendered = render_song(song, 22050, 8.0, kGoOn);
    ASSERT_TRUE(rendered) << rendered.error();
    // A single pass is not split at the loop point: everything up to tick 445 is in main, about
    // 1.5 s of intro at tempo 255 and 6 s at tempo 30.
    EXPECT_FALSE(rendered->loops_fit);
    EXPECT_TRUE(rendered->intro.empty());
    EXPECT_NEAR(rendered->main.size() / 22050.0, 7.5, 0.2);
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::music
