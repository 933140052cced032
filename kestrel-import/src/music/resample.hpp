#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// Band-limited resampling of chip samples to the output rate: a 128-tap windowed-sinc filter in 257 phases.
// Its translation unit is built without floating-point contraction, so the output does not depend on whether
// the compiler fuses multiplies and adds.

namespace kestrel::import::music {

inline constexpr int kFilterPhases = 257;
inline constexpr int kFilterTaps = 128;

using FilterTable = std::array<std::array<float, kFilterTaps>, kFilterPhases>;

// The filter for `chip_per_output` chip samples per output sample; each phase's taps sum to 2.
void build_filter(FilterTable& table, double chip_per_output);

class Resampler {
  public:
    explicit Resampler(std::uint32_t rate);

    void push(std::span<const std::int32_t> chip_samples);
    // Capture starts (or ends) at the time of the next chip sample to be pushed.
    void mark_start();
    void mark_end();
    // Appends every output sample whose look-ahead is there.
    void drain(std::vector<std::int16_t>& out);
    bool finished() const;

    const FilterTable& filter() const { return *filter_; }

  private:
    double time_of(std::uint64_t n) const;
    void trim();

    double step_;  // chip samples per output sample
    std::unique_ptr<FilterTable> filter_;
    std::vector<float> samples_;  // chip samples from index base_ on
    std::int64_t base_;
    std::int64_t count_ = 0;  // chip samples pushed
    std::optional<std::int64_t> start_;
    std::optional<std::int64_t> end_;
    std::uint64_t produced_ = 0;
};

}  // namespace kestrel::import::music
