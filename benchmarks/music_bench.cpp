// Music rendering: the FM chip alone on a register stream of a seven-track song, the same stream on a
// packaged emulator for comparison, and whole songs rendered at 22,050 Hz. The counter "music_x" is the
// number of seconds of music made per second of wall time.

#include <adplug/emuopl.h>
#include <adplug/kemuopl.h>
#include <adplug/nemuopl.h>
#include <adplug/wemuopl.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "kestrel/import/music/opl2.hpp"
#include "kestrel/import/music/render.hpp"
#include "kestrel/import/music/sequencer.hpp"
#include "kestrel/import/music/song_assembler.hpp"

namespace {

using namespace kestrel::import::music;

constexpr double kSeconds = 10.0;
constexpr double kChipSamplesPerClock = 170.66661898836705;

// Seven tracks on every kind of instrument: both connections, feedback, waveforms, the five LFO shapes and
// slides, with chords, fast runs and long notes.
assembler::Bytes busy_song() {
    assembler::SongBuilder b;
    for (int t = 0; t < 7; ++t) {
        assembler::Instrument inst;
        inst.reg20_mod = static_cast<std::uint8_t>(0x21 + 0x40 * (t % 2) + t % 4);
        inst.reg20_car = static_cast<std::uint8_t>(0x01 + 0x80 * (t % 3 == 0));
        inst.reg_c0 = static_cast<std::uint8_t>(((t + 2) % 8) << 1 | (t % 2));
        inst.wave_mod = static_cast<std::uint8_t>(t % 4);
        inst.wave_car = static_cast<std::uint8_t>((t + 1) % 4);
        inst.reg40_mod = static_cast<std::uint8_t>(0x40 | (0x10 + t));
        inst.reg40_car = static_cast<std::uint8_t>(t);
        inst.reg60_mod = static_cast<std::uint8_t>(0xA2 + 0x10 * (t % 4));
        inst.reg60_car = static_cast<std::uint8_t>(0xC3 + t);
        inst.reg80_mod = static_cast<std::uint8_t>(0x34 + t);
        inst.reg80_car = static_cast<std::uint8_t>(0x25 + t);
        inst.lfo_speed = static_cast<std::uint16_t>(600 + 300 * t);
        inst.lfo_shape = static_cast<std::uint8_t>(t % 5);
        inst.lfo_pitch = static_cast<std::int8_t>(10 + 5 * t);
        inst.lfo_range = static_cast<std::uint8_t>(t + 2);
        inst.lfo_amplitude = static_cast<std::int8_t>(t % 2 ? -40 : 50);
        inst.trem_mod = static_cast<std::uint8_t>(t);
        inst.trem_car = static_cast<std::uint8_t>(15 - t);
        inst.lfo_delay = static_cast<std::uint8_t>(t % 3);
        inst.lfo_enable = 1;
        auto& track = b.track(t).instrument(b.add_instrument(inst)).volume(10 + 8 * t).lfo_on().loop_point();
        for (int bar = 0; bar < 8; ++bar) {
            const int root = 36 + 12 * (t % 3) + (bar * 5) % 12;
            if (t == 6) track.slide_frames(bar % 2 ? 3 : -2, 6);
            for (int step = 0; step < (t < 2 ? 8 : 4); ++step)
                track.note(root + (step * (t + 3)) % 12, t < 2 ? 12 : 24, t < 2 ? 9 : 22);
        }
        track.end();
    }
    return b.build();
}

struct TimedWrite {
    std::uint32_t sample;
    std::uint8_t reg;
    std::uint8_t value;
};

// The song's register writes with the chip sample before which each is applied, as the renderer times them.
struct Stream {
    std::vector<TimedWrite> writes;
    std::uint32_t samples = 0;
};

Stream record_stream(const assembler::Bytes& song, double seconds) {
    Stream stream;
    stream.samples = static_cast<std::uint32_t>(seconds * Opl2::kSampleRate);
    auto seq = SongSequencer::create(song).value();
    const auto take = [&](std::uint32_t at) {
        for (const RegisterWrite& w : seq.writes())
            stream.writes.push_back({at, w.reg, w.value});
        seq.clear_writes();
    };
    take(0);
    double left = 0.0;
    for (std::uint32_t n = 0; n < stream.samples; ++n) {
        if (left <= 0.0) {
            seq.clock();
            take(n);
            left += kChipSamplesPerClock;
        }
        left -= 1.0;
    }
    return stream;
}

const Stream& stream() {
    static const Stream s = record_stream(busy_song(), kSeconds);
    return s;
}

void report(benchmark::State& state, double seconds_per_iteration) {
    state.counters["music_x"] = benchmark::Counter(
        seconds_per_iteration * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Opl2Chip(benchmark::State& state) {
    const Stream& s = stream();
    std::vector<std::int32_t> buffer(s.samples);
    for (auto _ : state) {
        Opl2 chip;
        std::uint32_t done = 0;
        for (const TimedWrite& w : s.writes) {
            if (w.sample > done) {
                chip.generate(std::span<std::int32_t>(buffer.data() + done, w.sample - done));
                done = w.sample;
            }
            chip.write_register(w.reg, w.value);
        }
        chip.generate(std::span<std::int32_t>(buffer.data() + done, s.samples - done));
        benchmark::DoNotOptimize(buffer.data());
    }
    report(state, kSeconds);
}
BENCHMARK(BM_Opl2Chip)->Unit(benchmark::kMillisecond);

// The packaged emulators take the same writes at the same sample positions and render the samples between
// them in one call, at the chip's own rate.
void run_packaged(benchmark::State& state, const std::function<std::unique_ptr<Copl>()>& make) {
    const Stream& s = stream();
    std::vector<short> buffer(2 * static_cast<std::size_t>(s.samples) + 16);
    for (auto _ : state) {
        std::unique_ptr<Copl> chip = make();
        chip->init();
        std::uint32_t done = 0;
        for (const TimedWrite& w : s.writes) {
            if (w.sample > done) {
                chip->update(buffer.data(), static_cast<int>(w.sample - done));
                done = w.sample;
            }
            chip->write(w.reg, w.value);
        }
        chip->update(buffer.data(), static_cast<int>(s.samples - done));
        benchmark::DoNotOptimize(buffer.data());
    }
    report(state, kSeconds);
}

constexpr int kPackagedRate = 49716;

void BM_PackagedEmuopl(benchmark::State& state) {
    run_packaged(state, [] { return std::make_unique<CEmuopl>(kPackagedRate, true, false); });
}
BENCHMARK(BM_PackagedEmuopl)->Unit(benchmark::kMillisecond);

void BM_PackagedKemuopl(benchmark::State& state) {
    run_packaged(state, [] { return std::make_unique<CKemuopl>(kPackagedRate, true, false); });
}
BENCHMARK(BM_PackagedKemuopl)->Unit(benchmark::kMillisecond);

void BM_PackagedWemuopl(benchmark::State& state) {
    run_packaged(state, [] { return std::make_unique<CWemuopl>(kPackagedRate, true, false); });
}
BENCHMARK(BM_PackagedWemuopl)->Unit(benchmark::kMillisecond);

void BM_PackagedNemuopl(benchmark::State& state) {
    run_packaged(state, [] { return std::make_unique<CNemuopl>(kPackagedRate); });
}
BENCHMARK(BM_PackagedNemuopl)->Unit(benchmark::kMillisecond);

const std::atomic<bool> kGoOn{false};

// A whole song as the music job renders it: dry run, the main loop period and the intro at 22,050 Hz.
void BM_RenderSong22050(benchmark::State& state) {
    const assembler::Bytes song = busy_song();
    double seconds = 0.0;
    for (auto _ : state) {
        auto rendered = render_song(song, 22050, 600.0, kGoOn);
        if (!rendered) {
            state.SkipWithError(rendered.error().c_str());
            return;
        }
        seconds = static_cast<double>(rendered->intro.size() + rendered->main.size()) / 22050.0;
        benchmark::DoNotOptimize(rendered);
    }
    state.counters["song_s"] = seconds;
    report(state, seconds);
}
BENCHMARK(BM_RenderSong22050)->Unit(benchmark::kMillisecond);

// Chip and resampler alone: ten seconds from time 0.
void BM_RenderWindow22050(benchmark::State& state) {
    const assembler::Bytes song = busy_song();
    const auto ticks = static_cast<std::uint64_t>(kSeconds * 96.0);  // tempo 120: 96 ticks a second
    double seconds = 0.0;
    for (auto _ : state) {
        auto samples = render_tick_window(song, 22050, 600.0, 0, ticks, kGoOn);
        if (!samples) {
            state.SkipWithError(samples.error().c_str());
            return;
        }
        seconds = static_cast<double>(samples->size()) / 22050.0;
        benchmark::DoNotOptimize(samples);
    }
    report(state, seconds);
}
BENCHMARK(BM_RenderWindow22050)->Unit(benchmark::kMillisecond);

}  // namespace
