#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Songs rendered through the sequencer and the chip, resampled from the chip's rate, as an intro played once
// and a main part that loops without a seam.

namespace kestrel::import::music {

struct RenderedSong {
    std::vector<std::int16_t> intro;  // played once
    std::vector<std::int16_t> main;   // the loop period, or the whole song when its loops do not fit
    std::uint32_t rate = 0;
    bool loops_fit = false;
};

// What a silent play of a song up to the end of its last track tells.
struct TrackLoop {
    std::uint32_t loop_tick = 1;
    std::uint32_t end_tick = 0;
};
struct SongTiming {
    std::uint64_t clocks = 0;
    std::uint32_t ticks = 0;
    std::vector<TrackLoop> tracks;  // the tracks that play, in track order
};

// The tick window that holds one loop period of every track: [start + period, start + 2 * period).
struct SongLoop {
    std::uint64_t start = 0;
    std::uint64_t period = 0;
};

// Plays the song without sound until every track has ended once, checking `cancel` before every clock.
[[nodiscard]] std::expected<SongTiming, std::string> dry_run_song(std::span<const std::uint8_t> song,
                                                                  double cap_seconds,
                                                                  const std::atomic<bool>& cancel);

// The common loop period of the tracks, or none when it overflows or lasts longer than `cap_seconds`.
std::optional<SongLoop> find_song_loop(const SongTiming& timing, double cap_seconds);

[[nodiscard]] std::expected<RenderedSong, std::string> render_song(std::span<const std::uint8_t> song,
                                                                   std::uint32_t rate, double cap_seconds,
                                                                   const std::atomic<bool>& cancel);

// The output samples from the chip time of `start_tick` up to that of `end_tick`; start tick 0 is time 0.
[[nodiscard]] std::expected<std::vector<std::int16_t>, std::string> render_tick_window(
    std::span<const std::uint8_t> song, std::uint32_t rate, double cap_seconds, std::uint64_t start_tick,
    std::uint64_t end_tick, const std::atomic<bool>& cancel);

[[nodiscard]] std::expected<std::vector<std::int16_t>, std::string> render_song_once(
    std::span<const std::uint8_t> song, std::uint32_t rate, double cap_seconds, std::uint64_t end_tick,
    const std::atomic<bool>& cancel);

}  // namespace kestrel::import::music
