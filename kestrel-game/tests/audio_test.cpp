/*
 * Drives the audio controller against a headless platform and checks the log of events its output
 * receives. Requests only record what is wanted; frames do the rest, since each frame advances the
 * clock, finishes queued loads and then updates the music. A track that is not yet loaded
 * therefore needs two frames to start: one to ask the store for it, one to find it loaded. The
 * expectations count frames against a 0.4 s fade in and a 0.6 s fade out, so frame lengths and
 * frame counts must change together.
 */
#include "kestrel/game/audio.hpp"

#include <gtest/gtest.h>

#include "kestrel/game/assets/store.hpp"
#include "kestrel/game/store/data_dirs.hpp"
#include "kestrel/game/store/memfs.hpp"
#include "kestrel/platform/platform.hpp"
#include "support/headless.hpp"
#include "support/wav.hpp"

namespace kestrel::game {
namespace {
namespace KESTREL_UNITY_ID {

using test::AudioEvent;
using Kind = AudioEvent::Kind;

// Without `loop` the spec keeps its default loop fields. With it, both bounds are frame indices
// and the end is inclusive: {2000, 5999} loops 4000 frames.
store::Bytes tone(std::uint32_t frames,
                  std::optional<std::pair<std::uint32_t, std::uint32_t>> loop = std::nullopt) {
    test::WavSpec spec;
    spec.frames = frames;
    if (loop) {
        spec.loop_type = 0;
        spec.loop_start = loop->first;
        spec.loop_end = loop->second;
    }
    return test::make_wav(spec);
}

class AudioTest : public ::testing::Test {
  protected:
    // The two volumes differ, so the level in an event shows which of them was applied.
    void SetUp() override {
        audio.set_music_volume(0.5f);
        audio.set_sfx_volume(0.8f);
    }

    // One frame as the frame step runs it: the window, the loads, then the music.
    void frame(float dt = 0.1f, bool any_input = false) {
        h.window.set_frame_time(dt);
        h.window.begin_frame();
        // Loads must finish before the update: a sound asked for in one frame is then ready for
        // the music step of the next. Swapped, each start would come a frame later and the frame
        // counts below would no longer hold.
        store.poll_loads();
        audio.update(dt, store, h.window.clock(), any_input);
    }

    std::vector<AudioEvent> events_of(Kind kind) const {
        std::vector<AudioEvent> out;
        for (const AudioEvent& e : h.audio.events())
            if (e.kind == kind) out.push_back(e);
        return out;
    }

    // Replays the whole event log to get the level the output was last left at: a start or a
    // volume change sets it, a stop brings it to 0, and it is 0 if nothing was ever started.
    float music_level() const {
        float level = 0;
        for (const AudioEvent& e : h.audio.events()) {
            if (e.kind == Kind::Music) level = e.volume;
            if (e.kind == Kind::MusicVolume) level = e.volume;
            if (e.kind == Kind::MusicStop) level = 0;
        }
        return level;
    }

    // Must stay declared before `store` and `audio`, which are both initialised from it.
    test::Headless h{{16, 16}};
    assets::AssetStore store{store::DataDirs::create("p", {}), h.platform()};
    Audio audio{h.audio};
};

TEST_F(AudioTest, ACueStartsOncePerFrame) {
    h.files.add("p/sfx/confirm.wav", tone(10));
    audio.play_cue(store, "confirm");  // not loaded yet: nothing plays and nothing is noted
    EXPECT_TRUE(audio.cues_this_frame().empty());
    frame();
    audio.play_cue(store, "confirm");
    audio.play_cue(store, "confirm");
    // Two calls in one frame leave a single Play event, at the effects volume of 0.8.
    EXPECT_EQ(h.audio.events(), (std::vector<AudioEvent>{{Kind::Play, 1, 0.8f, false}}));
    frame();
    audio.set_sfx_volume(0.3f);
    audio.play_cue(store, "confirm");
    EXPECT_EQ(events_of(Kind::Play).size(), 2u);
    EXPECT_FLOAT_EQ(events_of(Kind::Play).back().volume, 0.3f);

    // Muted effects skip cues without loading them.
    audio.set_sfx_volume(0);
    audio.play_cue(store, "cancel");
    // An empty queue shows that the muted cue returned before asking the store for its file.
    EXPECT_EQ(store.queued_jobs(), 0u);
    EXPECT_EQ(events_of(Kind::Play).size(), 2u);
}

TEST_F(AudioTest, TheSameLoopingTrackGoesOnAndAOneShotRestarts) {
    h.files.add("p/bgm/march.wav", tone(100));
    audio.play_music("march");
    frame();  // asked for
    EXPECT_FALSE(audio.current());
    frame();  // loaded and started
    ASSERT_TRUE(audio.current());
    // The track starts at volume 0 because its fade begins at 0; later updates raise it.
    EXPECT_EQ(events_of(Kind::Music), (std::vector<AudioEvent>{{Kind::Music, 1, 0, true, 0}}));
    // At 0.1 s a frame the fade gains 0.25 each time, so it is full after four frames and the
    // fifth shows that it stops at 1.
    for (int i = 0; i < 5; ++i)
        frame();
    EXPECT_FLOAT_EQ(audio.current()->fade, 1.0f);
    EXPECT_FLOAT_EQ(music_level(), 0.5f);
    audio.play_music("march");
    frame();
    EXPECT_EQ(events_of(Kind::Music).size(), 1u);

    // Unlike a switch between loops, this stops the playing track inside the call, with no fade
    // out. The sound is still loaded, so one frame is enough to start it again.
    audio.play_music_once("march");
    EXPECT_FALSE(audio.current());
    EXPECT_EQ(h.audio.events().back().kind, Kind::MusicStop);
    frame();
    ASSERT_EQ(events_of(Kind::Music).size(), 2u);
    EXPECT_FALSE(events_of(Kind::Music).back().looped);
    EXPECT_FLOAT_EQ(audio.current()->fade, 0);
}

TEST_F(AudioTest, ASwitchFadesOutThenFadesIn) {
    h.files.add("p/bgm/a.wav", tone(100));
    h.files.add("p/bgm/b.wav", tone(100));
    audio.play_music("a");
    for (int i = 0; i < 6; ++i)
        frame();
    ASSERT_FLOAT_EQ(music_level(), 0.5f);

    audio.play_music("b");
    // 0.6 s of frames take the old track to silence; only then is the new one asked for.
    int frames = 0;
    while (audio.current() && audio.current()->name == "a") {
        frame(0.05f);
        ++frames;
        // The queue stays empty while the old track fades; the frame that drops it is also the one
        // that asks for the new one.
        EXPECT_EQ(store.queued_jobs(), audio.current() ? 0u : 1u) << frames;
        ASSERT_LT(frames, 100);
    }
    EXPECT_EQ(frames, 12);
    EXPECT_EQ(events_of(Kind::MusicStop).size(), 1u);
    frame(0.05f);  // b has loaded
    ASSERT_TRUE(audio.current());
    EXPECT_EQ(audio.current()->name, "b");
    frames = 0;
    while (audio.current()->fade < 1) {
        frame(0.05f);
        ++frames;
        ASSERT_LT(frames, 100);
    }
    EXPECT_EQ(frames, 8);  // 0.4 s
    EXPECT_FLOAT_EQ(music_level(), 0.5f);
    // A sound the store still held would not be reported as loading again.
    EXPECT_EQ(store.request_sound("bgm/a"), assets::AssetState::Loading);  // released when it was left

    audio.stop_music();
    for (int i = 0; i < 6; ++i)
        frame();
    EXPECT_FALSE(audio.current());
    EXPECT_FLOAT_EQ(music_level(), 0);
}

TEST_F(AudioTest, AnIntroPlaysOnceThenTheLoopWithoutAFade) {
    // 8000 frames a second: an intro of 0.25 s before a loop of 0.5 s.
    h.files.add("p/bgm/theme.wav", tone(8000, std::pair{2000u, 5999u}));
    audio.play_music("theme");
    frame();
    frame();
    ASSERT_TRUE(audio.current());
    // A copy, because the current track is changed in place when the intro ends.
    const PlayingTrack started = *audio.current();
    ASSERT_TRUE(started.after_intro);
    const auto music = events_of(Kind::Music);
    ASSERT_EQ(music.size(), 1u);
    // The output gets both parts in one event. Until the switch, `sound` is the intro and
    // `after_intro` the loop.
    EXPECT_EQ(music[0].intro, test::FakeAudio::id_of(*started.sound));
    EXPECT_EQ(music[0].sound, test::FakeAudio::id_of(*started.after_intro));
    EXPECT_TRUE(music[0].looped);
    // 2000 frames at 8000 a second are 0.25 s. Frames of 0.1 s put the clock at 0.1 and 0.2 s past
    // the start, still in the intro, and the third at 0.3 s passes the end.
    EXPECT_DOUBLE_EQ(started.switch_at, h.window.clock() + 0.25);

    frame();
    frame();
    EXPECT_TRUE(audio.current()->after_intro);
    frame();  // the clock reaches the intro's end
    EXPECT_FALSE(audio.current()->after_intro);
    EXPECT_EQ(audio.current()->sound, started.after_intro);
    EXPECT_EQ(events_of(Kind::Music).size(), 1u);  // the output moved on by itself
    EXPECT_TRUE(events_of(Kind::MusicStop).empty());
    // Three frames of 0.25 each: the fade runs on across the switch instead of starting over.
    EXPECT_FLOAT_EQ(audio.current()->fade, 0.75f);
}

TEST_F(AudioTest, AVolumeChangeReachesThePlayingTrackNextFrame) {
    h.files.add("p/bgm/a.wav", tone(100));
    audio.play_music("a");
    for (int i = 0; i < 6; ++i)
        frame();
    const std::size_t before = h.audio.events().size();
    frame();
    EXPECT_EQ(h.audio.events().size(), before);  // unchanged volumes are not set again
    audio.set_music_volume(0.2f);
    frame();
    EXPECT_EQ(h.audio.events().back(), (AudioEvent{Kind::MusicVolume, 0, 0.2f, false}));

    // Muted music still runs: the track goes on silently.
    audio.set_music_volume(0);
    frame();
    EXPECT_FLOAT_EQ(music_level(), 0);
    EXPECT_TRUE(audio.current());
}

TEST_F(AudioTest, AReplacedFileOfTheLoopingTrackIsLoadedAgain) {
    h.files.add("p/bgm/a.wav", tone(100));
    audio.play_music("a");
    for (int i = 0; i < 6; ++i)
        frame();
    const assets::SoundHandle old_sound = audio.current()->sound;

    // The new rendering arrives: the store forgets the old sound and the track is marked.
    h.files.add("p/bgm/a.wav", tone(300));
    std::vector<std::string> delivered{"a"};
    assets::evict_converted_music(delivered, store);
    EXPECT_TRUE(delivered.empty());
    audio.set_reload_pending();
    // Six frames of 0.1 s fade the old sound out; the last of them also asks for the new file,
    // which the next frame starts.
    for (int i = 0; i < 6; ++i)
        frame();
    EXPECT_FALSE(audio.current());
    frame();
    ASSERT_TRUE(audio.current());
    EXPECT_NE(audio.current()->sound, old_sound);
    EXPECT_EQ(test::FakeAudio::bytes_of(*audio.current()->sound).size(), tone(300).size());
    EXPECT_FALSE(audio.current()->reload_pending);
    EXPECT_FLOAT_EQ(audio.current()->fade, 0);
}

TEST_F(AudioTest, AFailedTrackRequest) {
    audio.play_music_once("missing");
    frame();
    frame();
    EXPECT_FALSE(audio.requested());  // a one-shot is forgotten
    audio.play_music("missing");
    frame();
    frame();
    EXPECT_EQ(audio.requested(), "missing");  // a loop stays requested, silent, and is not read again
    EXPECT_FALSE(audio.current());
    // Listed once, although two separate calls asked for the same track.
    EXPECT_EQ(store.failed(), (std::vector<std::string>{"bgm/missing"}));
}

TEST_F(AudioTest, WithoutAGestureSoundIsOnlyLoadedAhead) {
    h.files.add("p/bgm/a.wav", tone(100));
    h.files.add("p/sfx/cursor.wav", tone(10));
    // Shares the fixture's output but starts disabled. The steps are written out below because
    // `frame` would update the fixture's own `audio` instead.
    Audio gated(h.audio, false);
    gated.set_music_volume(1);
    gated.set_sfx_volume(1);
    gated.play_music("a");
    gated.play_cue(store, "cursor");
    // Only the cue is queued: `play_music` is not given the store, so its track waits for an
    // update.
    EXPECT_EQ(store.queued_jobs(), 1u);
    h.window.begin_frame();
    store.poll_loads();
    gated.update(0.1f, store, h.window.clock(), false);
    EXPECT_EQ(store.queued_jobs(), 1u);  // the track is asked for ahead
    store.poll_loads();
    gated.play_cue(store, "cursor");
    EXPECT_TRUE(h.audio.events().empty());
    // The input enables sound, and the track loaded ahead starts within the same update.
    gated.update(0.1f, store, h.window.clock(), true);
    EXPECT_TRUE(gated.enabled());
    EXPECT_EQ(events_of(Kind::Music).size(), 1u);
    gated.play_cue(store, "cursor");
    EXPECT_EQ(events_of(Kind::Play).size(), 1u);
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game
