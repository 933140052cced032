#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/import/install/folder.hpp"
#include "kestrel/import/music/render.hpp"
#include "kestrel/import/pack/report.hpp"

// The ten songs of the game's music, rendered from the install's music files into looping WAV files, for
// the conversion into the pack and for the game's background music job.

namespace kestrel::import::music {

// One row of the song table: the music key, the install's music file and the song's index in it.
struct Song {
    std::string_view key;
    std::string_view file;
    std::uint32_t index;
};

inline constexpr std::array<Song, 10> kSongs = {{
    {"title", "OVTUNE.Q9", 0},
    {"ending", "FINTUNE.Q9", 0},
    {"camp", "TUNES.Q9", 12},
    {"peace", "TUNES.Q9", 5},
    {"tension", "TUNES.Q9", 11},
    {"sad", "TUNES.Q9", 2},
    {"defeat", "TUNES.Q9", 4},
    {"battle", "TUNES.Q9", 18},
    {"enemy", "TUNES.Q9", 9},
    {"boss", "TUNES.Q9", 16},
}};

inline constexpr std::uint32_t kMusicRate = 22050;
inline constexpr double kMusicCapSeconds = 600.0;

using SongResult = std::expected<RenderedSong, std::string>;

// Receives each row's result in table order; returns whether to go on with the next row.
using SongCallback = std::function<bool(std::string_view key, std::string_view file, std::uint32_t index,
                                        const SongResult& result)>;

// Reads each music file of the table once, recording it in `sources`, then renders every row and hands it
// to `on_song`. Gives whether any music file was present (without one no row is rendered), or the first
// read error. `cancel` is read before every sequencer clock.
[[nodiscard]] std::expected<bool, install::FileError> render_song_table(
    const install::InstallFolder& folder, std::vector<install::SourceFile>& sources,
    const std::atomic<bool>& cancel, const SongCallback& on_song);

// The music job: opens the install folder and renders the song table. The error is the folder's open or
// read error as text, or "no music files in the install".
[[nodiscard]] std::expected<void, std::string> render_install_music(const std::filesystem::path& install,
                                                                    const std::atomic<bool>& cancel,
                                                                    const SongCallback& on_song);

// A file of the converted pack.
struct MusicFile {
    std::string path;  // pack-relative, "/"-separated
    std::vector<std::uint8_t> bytes;

    friend bool operator==(const MusicFile&, const MusicFile&) = default;
};

// What the conversion gathers from the rendered songs.
struct ConvertedMusic {
    std::vector<std::string> music;  // one line per song, for the conversion's report
    double seconds = 0.0;            // music time of every song, intros included
    std::vector<MusicFile> files;    // "bgm/{key}.wav"
};

// The conversion's callback: a song's error becomes a note of `report`; a song becomes its WAV file and a
// line of the music list. Always goes on.
bool on_song_rendered(pack::ImportReport& report, ConvertedMusic& music, std::string_view key,
                      std::string_view file, std::uint32_t index, const SongResult& result);

// The music job's progress: a song's key with its WAV file, or with "{file} song {index}: {error}".
// Returns whether to go on.
using MusicJobProgress =
    std::function<bool(std::string_view key, std::expected<std::vector<std::uint8_t>, std::string> song)>;

// The music job's callback: hands the song on to `progress`.
bool on_music_job_song(const MusicJobProgress& progress, std::string_view key, std::string_view file,
                       std::uint32_t index, const SongResult& result);

}  // namespace kestrel::import::music
