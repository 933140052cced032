/*
 * Converts chip samples to output samples by placing a 128-tap filter around each output time.
 * Pushed samples collect in a buffer, and draining turns them into PCM between the two marks as
 * soon as enough later samples are present. The start has to be marked before anything comes out,
 * and samples no longer needed are dropped in batches along the way.
 */
#include "resample.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kestrel/import/music/opl2.hpp"
#include "kestrel/util/saturate.hpp"

namespace kestrel::import::music {
namespace {

constexpr std::int64_t kHistory = kFilterTaps - 1;  // chip samples kept before the capture starts
// Erasing from the front of a vector moves the remainder, so it is put off until this many samples
// can go at once.
constexpr std::int64_t kTrimBatch = 4096;

// Eight running sums in a fixed order: the result is the same whether or not the compiler vectorises it.
float dot(const float* __restrict taps, const float* __restrict x) {
    float acc[8] = {};
    for (int j = 0; j < kFilterTaps; j += 8)
        for (int l = 0; l < 8; ++l)
            acc[l] += taps[j + l] * x[j + l];
    return ((acc[0] + acc[1]) + (acc[2] + acc[3])) + ((acc[4] + acc[5]) + (acc[6] + acc[7]));
}

std::int16_t to_pcm(float sum) {
    return util::sat_from_float<std::int16_t>(std::round(sum));  // half away from zero
}

}  // namespace

void build_filter(FilterTable& table, double chip_per_output) {
    // The cutoff, in cycles per chip sample, lies a little below half the output rate. At 44100 Hz
    // the step is 1.127 and the cutoff 0.422. The narrow value takes over for steps above about
    // 11.6, where the fixed margin would eat up most of the band.
    const double wide = 0.5 / chip_per_output - 0.021484375;
    const double narrow = 0.25 / chip_per_output;
    const double cutoff = std::min(std::isnan(narrow) ? wide : std::max(wide, narrow), 0.478515625);
    constexpr double pi = std::numbers::pi;
    for (int p = 0; p < kFilterPhases; ++p) {
        // Phase 256 is a full sample on, so a fraction that rounds up to 1 has its own row and
        // needs no carry into the sample index.
        const double phi = p / 256.0;
        std::array<double, kFilterTaps> taps{};
        double sum = 0.0;
        for (int j = 0; j < kFilterTaps; ++j) {
            // Distance from the output time to the sample under tap j; in phase 0 it is zero at
            // tap 63.
            const double d = phi + 63.0 - j;
            const double x = 2.0 * cutoff * d;
            const double sinc = x == 0.0 ? 1.0 : std::sin(pi * x) / (pi * x);
            const double u = (d + 64.0) / 128.0;
            const double window =
                std::max(0.42 - 0.5 * std::cos(2.0 * pi * u) + 0.08 * std::cos(4.0 * pi * u), 0.0);
            taps[j] = window * sinc;
            sum += taps[j];
        }
        // Scaling by each phase's own sum gives every phase the same gain; otherwise a steady
        // input would ripple as the phase moves.
        for (int j = 0; j < kFilterTaps; ++j)
            table[p][j] = static_cast<float>(taps[j] * 2.0 / sum);
    }
}

Resampler::Resampler(std::uint32_t rate)
    : step_(Opl2::kSampleRate / rate),
      filter_(std::make_unique<FilterTable>()),
      samples_(kHistory, 0.0f),
      base_(-kHistory) {
    build_filter(*filter_, step_);
}

void Resampler::push(std::span<const std::int32_t> chip_samples) {
    for (std::int32_t s : chip_samples)
        samples_.push_back(static_cast<float>(s));
    count_ += static_cast<std::int64_t>(chip_samples.size());
}

void Resampler::mark_start() {
    if (!start_) start_ = count_;
}

void Resampler::mark_end() {
    if (!end_) end_ = count_;
}

double Resampler::time_of(std::uint64_t n) const {
    const auto start = static_cast<double>(*start_);
    // Multiplying from the start avoids adding up rounding errors. Sample 0 is handled apart
    // because zero times an infinite step would be NaN.
    return n == 0 ? start : start + static_cast<double>(n) * step_;
}

void Resampler::drain(std::vector<std::int16_t>& out) {
    if (start_) {
        for (;;) {
            const double tau = time_of(produced_);
            if (!std::isfinite(tau) || (end_ && tau >= static_cast<double>(*end_))) break;
            const double whole = std::floor(tau);
            const auto i0 = static_cast<std::int64_t>(whole);
            // The last tap reads sample i0 + 64, which must already have been pushed.
            if (count_ <= i0 + 64) break;
            const auto phase = static_cast<int>(std::round((tau - whole) * 256.0));
            out.push_back(to_pcm(dot((*filter_)[phase].data(), &samples_[i0 - 63 - base_])));
            ++produced_;
        }
    }
    trim();
}

bool Resampler::finished() const {
    return start_ && end_ && time_of(produced_) >= static_cast<double>(*end_);
}

// Keeps base_ plus the buffer size equal to count_. Before the start the newest 127 samples stay
// as history; afterwards everything from the next output's first tap on stays.
void Resampler::trim() {
    std::int64_t drop = 0;
    if (!start_) {
        if (static_cast<std::int64_t>(samples_.size()) >= kHistory + kTrimBatch)
            drop = static_cast<std::int64_t>(samples_.size()) - kHistory;
    } else {
        const double tau = time_of(produced_);
        if (!std::isfinite(tau)) return;
        drop = static_cast<std::int64_t>(std::floor(tau)) - 63 - base_;
        if (drop < kTrimBatch) return;
        // With a large step the next output may begin beyond the buffer, so no more is dropped
        // than is there.
        drop = std::min(drop, static_cast<std::int64_t>(samples_.size()));
    }
    if (drop <= 0) return;
    samples_.erase(samples_.begin(), samples_.begin() + drop);
    base_ += drop;
}

}  // namespace kestrel::import::music
