/*
 * Turns a song into 16-bit PCM by driving the sequencer and the chip emulation clock by clock. A
 * silent dry run first finds the tick at which each playing track loops and ends; from these a
 * common loop start and period are worked out. If that loop fits the cap, the song is rendered as
 * an intro and one full period, otherwise once through to the latest track end. Each render builds
 * its own sequencer, chip and resampler, so windows share no state and replay the song from its
 * beginning.
 */
#include "kestrel/import/music/render.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "kestrel/import/music/opl2.hpp"
#include "kestrel/import/music/sequencer.hpp"
#include "kestrel/util/saturate.hpp"
#include "resample.hpp"

namespace kestrel::import::music {
namespace {

// Chip samples per sequencer clock: 49,715.90277777778 x 4,096 / 1,193,182.
constexpr double kChipSamplesPerClock = 170.66661898836705;
// The chip rate rounded down. Up to here the resampler's step stays above one chip sample per
// output sample.
constexpr std::uint32_t kHighestRate = 49715;

// floor(value) as a count; no count for a negative or NaN value, the largest for one beyond it.
std::uint64_t whole_count(double value) {
    return util::sat_from_float<std::uint64_t>(value);
}

// Divides before multiplying, so only a result that itself exceeds 64 bits is refused: for 6 and 4
// the step is 3 and the result 12. Neither argument may be zero, since b is also a divisor.
std::optional<std::uint64_t> checked_lcm(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t step = a / std::gcd(a, b);
    if (step > std::numeric_limits<std::uint64_t>::max() / b) return std::nullopt;
    return step * b;
}

// Passes the queued writes to the chip in the order they were made, then empties the queue;
// without that the next clock would send them again.
void apply(SongSequencer& seq, Opl2& chip) {
    for (const RegisterWrite& w : seq.writes())
        chip.write_register(w.reg, w.value);
    seq.clear_writes();
}

bool cancelled(const std::atomic<bool>& cancel) {
    return cancel.load(std::memory_order_relaxed);
}

}  // namespace

// Plays the song without a chip, throwing its writes away each clock so that the queue does not
// grow. It stops once every track that had a start position has reached its first end.
std::expected<SongTiming, std::string> dry_run_song(std::span<const std::uint8_t> song, double cap_seconds,
                                                    const std::atomic<bool>& cancel) {
    auto created = SongSequencer::create(song);
    if (!created) return std::unexpected(created.error());
    SongSequencer& seq = *created;
    // Tracks with no start position are left out because they are not clocked and so could not
    // end; waiting for them would run into the bound.
    std::vector<int> playing;
    for (int t = 0; t < SongSequencer::kTracks; ++t)
        if (seq.tracks()[t].pos) playing.push_back(t);
    if (playing.empty()) return std::unexpected(std::string("no track has any events"));

    // The bound counts ticks although the factor is the clock rate: a tick never takes less than a clock,
    // so the dry run allows at least the cap's length of music.
    const std::uint64_t bound = whole_count(cap_seconds * 291.30419921875);
    SongTiming timing;
    for (;;) {
        if (cancelled(cancel)) return std::unexpected(std::string("cancelled"));
        seq.clock();
        ++timing.clocks;
        seq.clear_writes();
        if (auto error = seq.take_error()) return std::unexpected(std::move(*error));
        if (seq.ticks() > bound)
            return std::unexpected(fmt::format("does not reach its end within {} s", cap_seconds));
        if (std::all_of(playing.begin(), playing.end(), [&](int t) { return seq.tracks()[t].ended; })) break;
    }
    timing.ticks = seq.ticks();
    for (int t : playing)
        timing.tracks.push_back({seq.tracks()[t].loop_tick, seq.tracks()[t].end_tick});
    return timing;
}

// The song repeats as a whole once the last track has entered its loop, with the least common
// multiple of the loop lengths as period. Loops over ticks 96 to 480 and 0 to 576 have lengths 384
// and 576, which gives start 96 and period 1152.
std::optional<SongLoop> find_song_loop(const SongTiming& timing, double cap_seconds) {
    // The dry run's average tick length, as the tempo may change during the song.
    const double seconds_per_tick = static_cast<double>(timing.clocks) * 4096.0 / 1193182.0 /
                                    static_cast<double>(std::max<std::uint32_t>(timing.ticks, 1));
    SongLoop loop{0, 1};
    for (const TrackLoop& track : timing.tracks) {
        loop.start = std::max<std::uint64_t>(loop.start, track.loop_tick);
        const std::int64_t length = std::int64_t{track.end_tick} - std::int64_t{track.loop_tick};
        // A loop of zero ticks counts as one, which keeps zero out of checked_lcm.
        const auto next =
            checked_lcm(loop.period, static_cast<std::uint64_t>(std::max<std::int64_t>(length, 1)));
        if (!next) return std::nullopt;
        loop.period = *next;
        if (cap_seconds < static_cast<double>(loop.period) * seconds_per_tick) return std::nullopt;
    }
    // The main window ends two periods after the start; a window past the tick range does not fit either.
    if (loop.period > (std::numeric_limits<std::uint64_t>::max() - loop.start) / 2) return std::nullopt;
    return loop;
}

std::expected<std::vector<std::int16_t>, std::string> render_tick_window(
    std::span<const std::uint8_t> song, std::uint32_t rate, double cap_seconds, std::uint64_t start_tick,
    std::uint64_t end_tick, const std::atomic<bool>& cancel) {
    auto created = SongSequencer::create(song);
    if (!created) return std::unexpected(created.error());
    SongSequencer& seq = *created;
    Opl2 chip;
    // The writes that create() queued have to reach the chip before the first clock adds its own.
    apply(seq, chip);

    Resampler resampler(rate);
    const std::uint64_t limit = whole_count(static_cast<double>(rate) * cap_seconds);
    // A window from tick 0 opens before the first clock, so it also holds the time that passes
    // until the first tick.
    bool started = start_tick == 0;
    bool ended = false;
    if (started) resampler.mark_start();
    double left = 0.0;  // chip samples before the next clock
    std::vector<std::int16_t> out;
    std::vector<std::int32_t> run;
    for (;;) {
        if (cancelled(cancel)) return std::unexpected(std::string("cancelled"));
        seq.clock();
        apply(seq, chip);
        if (auto error = seq.take_error()) return std::unexpected(std::move(*error));
        // The marks are set after this clock's writes but before its chip samples, so the window's
        // edges fall exactly where the sound of those ticks begins.
        if (!started && seq.ticks() >= start_tick) {
            resampler.mark_start();
            started = true;
        }
        if (!ended && seq.ticks() >= end_tick) {
            resampler.mark_end();
            ended = true;
        }
        // The fraction is carried over as a debt: the first three clocks take 171, 171 and 170
        // chip samples, 512 in all, so rounding does not shift the tempo.
        left += kChipSamplesPerClock;
        // The chip samples up to the next clock; the window may end inside them.
        std::size_t count = 0;
        for (; left > 0.0; left -= 1.0)
            ++count;
        run.resize(count);
        chip.generate(run);
        // Taking the run at once gives the output that taking it sample by sample would: an output sample
        // only depends on the chip samples, and once the window is finished no more are made.
        resampler.push(run);
        resampler.drain(out);
        // render_song recognises this error by its opening words, so they must stay the same in
        // both places.
        if (out.size() > limit) return std::unexpected(fmt::format("longer than {} s", cap_seconds));
        if (resampler.finished()) return out;
    }
}

std::expected<std::vector<std::int16_t>, std::string> render_song_once(std::span<const std::uint8_t> song,
                                                                       std::uint32_t rate, double cap_seconds,
                                                                       std::uint64_t end_tick,
                                                                       const std::atomic<bool>& cancel) {
    return render_tick_window(song, rate, cap_seconds, 0, end_tick, cancel);
}

std::expected<RenderedSong, std::string> render_song(std::span<const std::uint8_t> song, std::uint32_t rate,
                                                     double cap_seconds, const std::atomic<bool>& cancel) {
    if (rate > kHighestRate)
        return std::unexpected(fmt::format("{} Hz is not below the chip's {} Hz", rate,
                                           static_cast<std::uint32_t>(std::round(Opl2::kSampleRate))));
    auto timing = dry_run_song(song, cap_seconds, cancel);
    if (!timing) return std::unexpected(timing.error());

    RenderedSong result;
    result.rate = rate;
    if (const auto loop = find_song_loop(*timing, cap_seconds)) {
        // The second pass through the loop is taken, so notes still sounding from the end of the
        // first pass are heard at its start. With start 96 and period 1152 the window covers ticks
        // 1248 to 2400.
        auto main = render_tick_window(song, rate, cap_seconds, loop->start + loop->period,
                                       loop->start + 2 * loop->period, cancel);
        if (main) {
            // With a start of 0 or 1 there is nothing between tick 1 and the loop, and the intro
            // stays empty.
            if (loop->start >= 2) {
                auto intro = render_tick_window(song, rate, cap_seconds, 1, loop->start, cancel);
                if (!intro) return std::unexpected(intro.error());
                result.intro = std::move(*intro);
            }
            result.main = std::move(*main);
            result.loops_fit = true;
            return result;
        }
        // Only a window that is too long leads on to the single play-through; cancellation and
        // song errors end the render here.
        if (!main.error().starts_with("longer than")) return std::unexpected(main.error());
    }
    // Tracks that ended sooner go on looping until the last one is done.
    std::uint32_t last_end = 0;
    for (const TrackLoop& track : timing->tracks)
        last_end = std::max(last_end, track.end_tick);
    auto once = render_song_once(song, rate, cap_seconds, last_end, cancel);
    if (!once) return std::unexpected(once.error());
    result.main = std::move(*once);
    return result;
}

}  // namespace kestrel::import::music
