/*
 * Checks what a run over the song table gives for real install folders, and how later callbacks
 * turn its results into report lines, notes and WAV bytes. A test builds an install, renders it
 * with a Recorder as the callback, and compares the recorded rows with rows_with, which derives
 * the expected list from kSongs. Trouble with one song or file is expected as that row's error
 * while the run goes on. The job-level test expects an error for the whole run instead.
 */
#include "kestrel/import/music/song_table.hpp"

#include <gtest/gtest.h>

#include "kestrel/import/music/song_assembler.hpp"
#include "kestrel/import/music/wav.hpp"
#include "support/install_builder.hpp"
#include "support/music_files.hpp"

namespace kestrel::import::music {
namespace {
namespace KESTREL_UNITY_ID {

using assembler::Bytes;
using install::InstallFolder;
using install::sha256_hex;
using install::SourceFile;
using testing::InstallBuilder;

// Passed as the cancel flag where a run must not be cancelled; being const, no test can set it.
const std::atomic<bool> kGoOn{false};

using testing::music_file;

// One callback result with the song reduced to its error text, so a whole run compares in a single
// EXPECT_EQ.
struct Row {
    std::string key;
    std::string file;
    std::uint32_t index;
    std::string error;  // empty for a rendered song
    friend bool operator==(const Row&, const Row&) = default;
};

std::ostream& operator<<(std::ostream& os, const Row& r) {
    return os << r.key << " " << r.file << " " << r.index << " [" << r.error << "]";
}

struct Recorder {
    std::vector<Row> rows;
    // The returned callback points back to this Recorder, which must stay alive and in place until
    // the run ends. Without go_on the answer is true for each song.
    SongCallback callback(std::function<bool(const Row&)> go_on = nullptr) {
        return [this, go_on](std::string_view key, std::string_view file, std::uint32_t index,
                             const SongResult& r) {
            // Stored before go_on is asked, so the song that stops a run is still recorded.
            rows.push_back({std::string(key), std::string(file), index, r ? "" : r.error()});
            if (r) {
                EXPECT_FALSE(r->main.empty()) << key;
            }
            return go_on ? go_on(rows.back()) : true;
        };
    }
};

// Gives one row per entry of kSongs, in table order, with an empty error unless its key is listed.
// A key that is not in the table is ignored, and of two texts for one key the later wins.
std::vector<Row> rows_with(std::initializer_list<std::pair<std::string_view, std::string_view>> errors) {
    std::vector<Row> rows;
    for (const Song& s : kSongs) {
        std::string error;
        for (const auto& [key, text] : errors)
            if (key == s.key) error = text;
        rows.push_back({std::string(s.key), std::string(s.file), s.index, error});
    }
    return rows;
}

TEST(SongTable, RendersEveryRowOfTheInstallsFiles) {
    InstallBuilder install;
    const Bytes tunes = music_file(18);  // songs 0 to 17: the "battle" row asks for song 18
    const Bytes ovtune = music_file(1);
    const Bytes fintune = music_file(1);
    // These names differ from the table's in case, so the lookup has to ignore case even where the
    // file system does not.
    install.file("tunes.q9", tunes);
    install.file("OvTune.Q9", ovtune);
    install.file("FINTUNE.Q9", fintune);
    const auto folder = InstallFolder::open(install.root());
    ASSERT_TRUE(folder);

    Recorder recorder;
    std::vector<SourceFile> sources;
    const auto present = render_song_table(*folder, sources, kGoOn, recorder.callback());
    ASSERT_TRUE(present) << present.error().text();
    EXPECT_TRUE(*present);
    EXPECT_EQ(recorder.rows, rows_with({{"battle", "TUNES.Q9 has no song 18"}}));
    // Each file once, in the order the table first names it, under the table's spelling.
    EXPECT_EQ(sources, (std::vector<SourceFile>{{"OVTUNE.Q9", sha256_hex(ovtune)},
                                                {"FINTUNE.Q9", sha256_hex(fintune)},
                                                {"TUNES.Q9", sha256_hex(tunes)}}));
}

TEST(SongTable, FileProblemsAreTheRowsResults) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, Bytes>> files;
        std::vector<Row> rows;
    };
    // Nineteen songs reach index 18, the one "battle" needs, so TUNES.Q9 causes no errors here and
    // the cases vary just the files of "title" and "ending".
    const Case cases[] = {
        {"only TUNES.Q9",
         {{"TUNES.Q9", music_file(19)}},
         rows_with({{"title", "the file is missing"}, {"ending", "the file is missing"}})},
        {"a file of one byte",
         {{"TUNES.Q9", music_file(19)}, {"OVTUNE.Q9", Bytes{1}}},
         rows_with({{"title", "shorter than its header"}, {"ending", "the file is missing"}})},
        {"a cut directory",
         {{"TUNES.Q9", music_file(19)}, {"FINTUNE.Q9", Bytes{2, 0, 0, 0, 0, 0, 0, 0}}},
         rows_with({{"title", "the file is missing"}, {"ending", "song 1: the table is cut short"}})},
        {"songs that do not render",
         {{"TUNES.Q9", music_file(19)},
          {"OVTUNE.Q9", assembler::music_file({Bytes(14, 0)})},
          {"FINTUNE.Q9", assembler::music_file({Bytes(5, 0)})}},
         rows_with(
             {{"title", "no track has any events"}, {"ending", "5 bytes: shorter than the track table"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstallBuilder install;
        for (const auto& [name, bytes] : c.files)
            install.file(name, bytes);
        const auto folder = InstallFolder::open(install.root());
        ASSERT_TRUE(folder);
        Recorder recorder;
        std::vector<SourceFile> sources;
        const auto present = render_song_table(*folder, sources, kGoOn, recorder.callback());
        ASSERT_TRUE(present);
        EXPECT_TRUE(*present);
        EXPECT_EQ(recorder.rows, c.rows);
        // A file that was read counts as a source even if its contents are unusable: the one-byte
        // OVTUNE.Q9 still makes two.
        EXPECT_EQ(sources.size(), c.files.size());
    }
}

TEST(SongTable, CallbackAndCancelFlagStopTheTable) {
    InstallBuilder install;
    install.file("TUNES.Q9", music_file(19));
    install.file("OVTUNE.Q9", music_file(1));
    const auto folder = InstallFolder::open(install.root());
    ASSERT_TRUE(folder);
    std::vector<SourceFile> sources;

    Recorder stopped;
    // "camp" is the third row, so the run ends after three calls. Stopping this way is not an
    // error.
    ASSERT_TRUE(render_song_table(*folder, sources, kGoOn,
                                  stopped.callback([](const Row& r) { return r.key != "camp"; })));
    ASSERT_EQ(stopped.rows.size(), 3u);
    EXPECT_EQ(stopped.rows.back().key, "camp");

    // Set after the first song: each later song of a present file fails before its first clock.
    std::atomic<bool> cancel{false};
    Recorder cancelled;
    ASSERT_TRUE(render_song_table(*folder, sources, cancel, cancelled.callback([&cancel](const Row&) {
        cancel = true;
        return true;
    })));
    // The flag is set during the call for "title", yet "ending" keeps its missing-file error
    // because it has no song to start. The rows from index 2 on belong to TUNES.Q9, which is
    // present, so they are cancelled.
    std::vector<Row> want = rows_with({{"ending", "the file is missing"}});
    for (std::size_t i = 2; i < want.size(); ++i)
        want[i].error = "cancelled";
    EXPECT_EQ(cancelled.rows, want);
}

TEST(SongTable, InstallMusicJobErrors) {
    // Shared by the four runs: the three failing ones must leave it empty, so the final count
    // belongs to the last run alone.
    Recorder recorder;
    InstallBuilder empty;
    empty.file("PRIME.EXE", "not music");
    const auto none = render_install_music(empty.root(), kGoOn, recorder.callback());
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), "no music files in the install");
    EXPECT_TRUE(recorder.rows.empty());

    const auto missing = render_install_music(empty.root() / "nowhere", kGoOn, recorder.callback());
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with((empty.root() / "nowhere").string() + ": ")) << missing.error();

    InstallBuilder huge;
    huge.file("OVTUNE.Q9", music_file(1));
    // One byte over the limit of 64 * 1024 * 1024. OVTUNE.Q9 is valid and first in the table, so
    // its song would be recorded if rendering began before the reads were done.
    huge.sparse_file("TUNES.Q9", 67108865);
    const auto unreadable = render_install_music(huge.root(), kGoOn, recorder.callback());
    ASSERT_FALSE(unreadable);
    EXPECT_TRUE(unreadable.error().ends_with(": 67108865 bytes is larger than the 67108864-byte limit"))
        << unreadable.error();
    EXPECT_TRUE(recorder.rows.empty()) << "a read error ends the job before any song";

    InstallBuilder good;
    good.file("OVTUNE.Q9", music_file(1));
    // One music file is enough to succeed. Songs of the missing files still reach the callback as
    // errors, hence a row per table entry.
    const auto done = render_install_music(good.root(), kGoOn, recorder.callback());
    EXPECT_TRUE(done) << done.error();
    EXPECT_EQ(recorder.rows.size(), kSongs.size());
}

RenderedSong samples(std::size_t intro, std::size_t main, bool loops_fit) {
    RenderedSong song;
    song.intro.assign(intro, 100);
    song.main.assign(main, -100);
    song.rate = kMusicRate;
    song.loops_fit = loops_fit;
    return song;
}

TEST(SongTable, ConversionCallbackWritesFilesLinesAndNotes) {
    struct Case {
        const char* name;
        RenderedSong song;
        std::string line;
    };
    // The length in the line is the main part alone: 44100 / 22050 = 2 s, with the intro's 33075 /
    // 22050 = 1.5 s named apart.
    const Case cases[] = {
        {"intro and loop", samples(33075, 44100, true),
         "title: OVTUNE.Q9 song 0, 2 s; a 1.5 s intro played once before it"},
        {"loop from the start", samples(0, 66150, true), "title: OVTUNE.Q9 song 0, 3 s"},
        {"single pass", samples(0, 110250, false),
         "title: OVTUNE.Q9 song 0, 5 s; its tracks' loops hardly fit together, so it is played once from the "
         "start "
         "and repeats with a seam"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pack::ImportReport report;
        ConvertedMusic music;
        // Starts above zero to show that lengths are added up. The first case gives 1.0 + 77175 /
        // 22050 = 4.5, intro included.
        music.seconds = 1.0;
        EXPECT_TRUE(on_song_rendered(report, music, "title", "OVTUNE.Q9", 0, c.song));
        EXPECT_EQ(music.music, std::vector<std::string>{c.line});
        EXPECT_DOUBLE_EQ(music.seconds,
                         1.0 + static_cast<double>(c.song.intro.size() + c.song.main.size()) / 22050);
        EXPECT_EQ(music.files, (std::vector<MusicFile>{{"bgm/title.wav", write_wav_with_loop(c.song)}}));
        EXPECT_TRUE(report.notes.empty());
    }
    pack::ImportReport report;
    ConvertedMusic music;
    // A failed song becomes a note and leaves no line or file; the answer is still true, so the
    // import goes on.
    EXPECT_TRUE(on_song_rendered(report, music, "battle", "TUNES.Q9", 18,
                                 std::unexpected("TUNES.Q9 has no song 18")));
    EXPECT_EQ(report.notes, std::vector<std::string>{"battle: TUNES.Q9 song 18: TUNES.Q9 has no song 18"});
    EXPECT_TRUE(music.music.empty());
    EXPECT_TRUE(music.files.empty());
}

TEST(SongTable, MusicJobCallbackPassesWavOrError) {
    std::vector<std::pair<std::string, std::expected<std::vector<std::uint8_t>, std::string>>> seen;
    bool go_on = true;
    const MusicJobProgress progress = [&](std::string_view key,
                                          std::expected<std::vector<std::uint8_t>, std::string> s) {
        seen.emplace_back(std::string(key), std::move(s));
        return go_on;
    };
    const RenderedSong song = samples(10, 20, true);
    EXPECT_TRUE(on_music_job_song(progress, "camp", "TUNES.Q9", 12, song));
    go_on = false;
    // The answer of progress is passed back for a failed song too. The error gains the file and
    // index because progress receives just the key.
    EXPECT_FALSE(on_music_job_song(progress, "boss", "TUNES.Q9", 16, std::unexpected("cancelled")));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, "camp");
    EXPECT_EQ(seen[0].second, write_wav_with_loop(song));
    EXPECT_EQ(seen[1].first, "boss");
    EXPECT_EQ(seen[1].second, std::unexpected(std::string("TUNES.Q9 song 16: cancelled")));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::music
