/*
 * Renders the songs of kSongs from the music files of an install and hands each outcome to a
 * callback. render_song_table first reads every file the table names, then renders row by row;
 * render_install_music does the same from a bare path and turns failures into text. A song that
 * cannot be rendered travels as an error inside its SongResult and does not stop the others, while
 * a file that fails to read ends the whole run. The two functions at the end are the receiving
 * side: one gathers WAV files and notes for a pack, the other passes each song on to a job's
 * progress function.
 */
#include "kestrel/import/music/song_table.hpp"

#include <fmt/format.h>

#include <map>
#include <optional>

#include "kestrel/import/music/sequencer.hpp"
#include "kestrel/import/music/wav.hpp"

namespace kestrel::import::music {
namespace {

// Every failure becomes this row's own result, so the caller can report it and go on with the next
// row.
SongResult render_row(const Song& row, const std::optional<install::Bytes>& file,
                      const std::atomic<bool>& cancel) {
    if (!file) return std::unexpected(std::string("the file is missing"));
    if (file->size() < 2) return std::unexpected(std::string("shorter than its header"));
    const auto songs = parse_song_directory(*file);
    if (!songs) return std::unexpected(songs.error());
    // The index counts from zero: a directory of 5 songs accepts 0 to 4, and 5 is refused here
    // before the lookup below could run past the end.
    if (row.index >= songs->size())
        return std::unexpected(fmt::format("{} has no song {}", row.file, row.index));
    return render_song((*songs)[row.index], kMusicRate, kMusicCapSeconds, cancel);
}

}  // namespace

std::expected<bool, install::FileError> render_song_table(const install::InstallFolder& folder,
                                                          std::vector<install::SourceFile>& sources,
                                                          const std::atomic<bool>& cancel,
                                                          const SongCallback& on_song) {
    // An empty optional records a file that was looked for and is absent, which render_row later
    // reports for each row that names it.
    std::map<std::string_view, std::optional<install::Bytes>> files;
    bool any = false;
    for (const Song& row : kSongs) {
        // Several rows may name the same file; it is read once and shared by them.
        if (files.contains(row.file)) continue;
        auto read = folder.read_source(row.file, sources);
        if (!read) return std::unexpected(std::move(read.error()));
        any = any || read->has_value();
        files.emplace(row.file, std::move(*read));
    }
    // One present file is enough to go on. With none, the callback is not called at all and false
    // tells the caller so.
    if (!any) return false;
    for (const Song& row : kSongs) {
        const SongResult result = render_row(row, files.at(row.file), cancel);
        // A false from the callback ends the loop early, and the function still returns true. The
        // cancel flag is not tested here, only handed to the renderer.
        if (!on_song(row.key, row.file, row.index, result)) break;
    }
    return true;
}

std::expected<void, std::string> render_install_music(const std::filesystem::path& install,
                                                      const std::atomic<bool>& cancel,
                                                      const SongCallback& on_song) {
    const auto folder = install::InstallFolder::open(install);
    if (!folder) return std::unexpected(folder.error().text());
    // render_song_table needs a list to work with; this caller has no use for it afterwards.
    std::vector<install::SourceFile> sources;
    const auto present = render_song_table(*folder, sources, cancel, on_song);
    if (!present) return std::unexpected(present.error().text());
    if (!*present) return std::unexpected(std::string("no music files in the install"));
    return {};
}

bool on_song_rendered(pack::ImportReport& report, ConvertedMusic& music, std::string_view key,
                      std::string_view file, std::uint32_t index, const SongResult& result) {
    // A failed song leaves a note and returns true, so the remaining songs are still rendered.
    if (!result) {
        report.notes.push_back(fmt::format("{}: {} song {}: {}", key, file, index, result.error()));
        return true;
    }
    const RenderedSong& song = *result;
    // One sample per frame, so samples divided by the rate give seconds: at a rate of 44100, 66150
    // samples would be 1.5 s.
    const double intro = static_cast<double>(song.intro.size()) / kMusicRate;
    const double main = static_cast<double>(song.main.size()) / kMusicRate;
    music.seconds += intro + main;
    std::string suffix;
    // Loops that do not fit take precedence: the intro is then not mentioned, even if there is
    // one.
    if (!song.loops_fit)
        suffix =
            "; its tracks' loops hardly fit together, so it is played once from the start and repeats with a "
            "seam";
    else if (!song.intro.empty())
        suffix = fmt::format("; a {:.1f} s intro played once before it", intro);
    music.music.push_back(fmt::format("{}: {} song {}, {:.0f} s{}", key, file, index, main, suffix));
    music.files.push_back({fmt::format("bgm/{}.wav", key), write_wav_with_loop(song)});
    return true;
}

bool on_music_job_song(const MusicJobProgress& progress, std::string_view key, std::string_view file,
                       std::uint32_t index, const SongResult& result) {
    // Whatever progress returns goes back as the callback's answer, so the job itself decides
    // whether rendering continues.
    if (!result)
        return progress(key, std::unexpected(fmt::format("{} song {}: {}", file, index, result.error())));
    return progress(key, write_wav_with_loop(*result));
}

}  // namespace kestrel::import::music
