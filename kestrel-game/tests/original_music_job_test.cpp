/*
 * Checks how converted songs travel from a worker into the running game. The worker sends named
 * messages that hold either song bytes or an error, and polling the job with the app's context
 * takes them over on the test thread. Accepted songs are stored in the mounted in-memory pack
 * under its music folder, while bad names, failed songs and crashes become warnings in the log. A
 * pack must therefore be installed in the memory file system before the job is polled, or its
 * songs have nowhere to go.
 */
#include "kestrel/game/original/music_job.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "kestrel/game/audio.hpp"
#include "kestrel/platform/log.hpp"
#include "kestrel/platform/platform.hpp"
#include "support/test_app.hpp"
#include "support/wav.hpp"
#include "temp_env.hpp"

namespace kestrel::game::original {
namespace {
namespace KESTREL_UNITY_ID {

using testing::eventually;

// A TestApp playing the base pack's looping track "title".
class MusicJobTest : public ::testing::Test {
  protected:
    MusicJobTest() {
        env.user_data_at(temp.path());
        test::WavSpec spec;
        // A short generated track is enough, since the tests look at the playback state and not at
        // the sound.
        spec.frames = 800;
        t.platform().files.add("pack/bgm/title.wav", test::make_wav(spec));
        t.start(t.screen("title"));
        t.app().audio().play_music("title");
        // The track loads over several frames, so up to 30 are stepped until it is current.
        for (int i = 0; i < 30 && !t.app().audio().current(); ++i)
            t.step();
    }

    // Polls as the frame step does until the job is finished.
    void finish(ConvertedMusicJob& job) {
        // Polling is also what applies the messages, so the pack and the log are complete only
        // after this returns.
        EXPECT_TRUE(eventually([&] { return job.poll(t.app().context()); }));
    }

    // Filtering by level and log target lets the tests compare whole lists without lines from
    // other parts of the game.
    std::vector<std::string> lines(platform::LogLevel level) {
        std::vector<std::string> out;
        for (const platform::LogRecord& r : t.log())
            if (r.level == level && r.target == platform::log_target::kOriginal) out.push_back(r.text);
        return out;
    }

    testing::TempDir temp;
    testing::ScopedEnv env;
    // Declared last and so destroyed first, while the folder and the environment it ran with are
    // still in place.
    test::TestApp t;
};

TEST_F(MusicJobTest, SongsJoinTheMountedPackAndRestartTheTrackPlaying) {
    ASSERT_TRUE(t.app().audio().current());
    ASSERT_TRUE(t.app().audio().current()->looped);
    // An empty file set is enough to count as a mounted pack with the root "original".
    t.app().memfs().install("original", {});
    // The failed song stands between two good ones, so the test also shows that one error does not
    // stop the rest: three messages, two added.
    auto job = ConvertedMusicJob::start([](shell::StreamContext<MusicMessage>& cx) {
        cx.send({"camp", store::Bytes{4}});
        cx.send({"boss", std::unexpected("TUNES.Q9 song 16: bad data")});
        cx.send({"title", store::Bytes{1, 2, 3}});
    });
    finish(*job);
    EXPECT_EQ(job->added(), 2u);
    EXPECT_EQ(t.app().memfs().lookup("original/bgm/title.wav"), store::MemLookup(store::MemFound{{1, 2, 3}}));
    EXPECT_EQ(t.app().memfs().lookup("original/bgm/camp.wav"), store::MemLookup(store::MemFound{{4}}));
    ASSERT_TRUE(t.app().audio().current());
    // Only "title" is playing, so it is the arrival of that song, sent last, that has to trigger
    // the reload.
    EXPECT_TRUE(t.app().audio().current()->reload_pending) << "the converted song replaces the one playing";
    EXPECT_EQ(lines(platform::LogLevel::Warning),
              (std::vector<std::string>{"original mode: music boss: TUNES.Q9 song 16: bad data"}));
    EXPECT_EQ(lines(platform::LogLevel::Info),
              (std::vector<std::string>{"original mode: 2 of the original's songs added"}));
}

TEST_F(MusicJobTest, SongsNamedOutsideTheMusicFolderAreDropped) {
    t.app().memfs().install("original", {});
    // The names are empty, hold a forward slash and hold a backslash. Each would give a path other
    // than a plain file in the music folder.
    auto job = ConvertedMusicJob::start([](shell::StreamContext<MusicMessage>& cx) {
        cx.send({"", store::Bytes{1}});
        cx.send({"a/b", store::Bytes{2}});
        cx.send({"..\\x", store::Bytes{3}});
        cx.send({"camp", store::Bytes{4}});
    });
    finish(*job);
    EXPECT_EQ(job->added(), 1u);
    EXPECT_EQ(t.app().memfs().lookup("original/bgm/camp.wav"), store::MemLookup(store::MemFound{{4}}));
    // Compared with the bytes that were sent, so this rules out that the dropped song was stored
    // under that name.
    EXPECT_NE(t.app().memfs().lookup("original/bgm/a/b.wav"), store::MemLookup(store::MemFound{{2}}));
    EXPECT_NE(t.app().memfs().lookup("original/bgm/.wav"), store::MemLookup(store::MemFound{{1}}));
    EXPECT_EQ(lines(platform::LogLevel::Warning),
              (std::vector<std::string>{
                  "original mode: music \"\": not a song name, dropped",
                  "original mode: music \"a/b\": not a song name, dropped",
                  "original mode: music \"..\\x\": not a song name, dropped",
              }));
}

TEST_F(MusicJobTest, FailuresOfTheWholeJobAreWarnings) {
    struct Case {
        const char* name;
        bool mounted;
        MusicWork work;
        std::string warning;
    };
    // The first case sends a good song with no pack to take it; the second throws before sending
    // anything.
    const Case cases[] = {
        {"no pack mounted", false,
         [](shell::StreamContext<MusicMessage>& cx) {
             cx.send({"title", store::Bytes{1}});
         },
         "original mode: music title: no pack mounted to add it to"},
        {"a crash", true, [](shell::StreamContext<MusicMessage>&) { throw std::runtime_error("chip fault"); },
         "original mode: music: rendering crashed: chip fault"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case compares the complete list of lines, so those of the case before must go.
        t.platform().log.clear();
        if (c.mounted) t.app().memfs().install("original", {});
        ::testing::internal::CaptureStderr();
        auto job = ConvertedMusicJob::start(c.work);
        finish(*job);
        (void)::testing::internal::GetCapturedStderr();
        EXPECT_EQ(job->added(), 0u);
        EXPECT_EQ(lines(platform::LogLevel::Warning), (std::vector<std::string>{c.warning}));
        // The summary is logged even when nothing was added.
        EXPECT_EQ(lines(platform::LogLevel::Info),
                  (std::vector<std::string>{"original mode: 0 of the original's songs added"}));
        // The first case sends the very track that is playing, yet a song that was not added must
        // not restart it.
        EXPECT_FALSE(t.app().audio().current()->reload_pending);
        // Unmounts the pack so that the next case starts without one.
        t.app().memfs().clear();
    }
}

TEST_F(MusicJobTest, TheInstallsMusicIsRenderedFromItsFolder) {
    const std::string gone = (temp.path() / "gone").string();
    t.app().memfs().install("original", {});
    // The missing folder is found out by the job itself, so it shows up as a warning after polling
    // and not as a failed start.
    auto job = spawn_install_music_job(gone);
    finish(*job);
    EXPECT_EQ(lines(platform::LogLevel::Warning),
              (std::vector<std::string>{"original mode: music: " + gone + ": No such file or directory"}));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game::original
