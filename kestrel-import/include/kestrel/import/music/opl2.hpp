#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// A two-operator FM chip of nine melodic channels, emulated with integers only. Only what the original's
// music uses is there: no percussion mode, timers, CSM or status register.

namespace kestrel::import::music {

enum class EnvelopeState : std::uint8_t { Attack, Decay, Sustain, Release, Off };

// Where an operator's phase input comes from: nothing, its modulator, or its own last two outputs.
enum class OperatorInput : std::uint8_t { None, Modulated, Feedback };

struct Opl2Operator {
    std::int32_t out = 0;
    std::int32_t prev = 0;
    std::uint32_t phase = 0;    // 19 bits
    std::uint16_t level = 511;  // attenuation in 0.1875 dB units; 511 is silent
    std::uint8_t mult = 0;
    std::uint8_t ksl = 0;
    std::uint8_t tl = 0;
    std::uint8_t ar = 0;
    std::uint8_t dr = 0;
    std::uint8_t sl = 0;
    std::uint8_t rr = 0;
    std::uint8_t waveform = 0;
    EnvelopeState state = EnvelopeState::Off;
    bool am = false;
    bool vib = false;
    bool egt = false;
    bool ksr = false;
};

struct Opl2Channel {
    std::uint16_t fnum = 0;  // 10 bits
    std::uint8_t block = 0;
    std::uint8_t feedback = 0;
    bool key = false;
    std::uint8_t connection = 0;  // 0: the modulator drives the carrier; 1: both are heard
};

class Opl2 {
  public:
    // 3,579,545 / 72 samples per second.
    static constexpr double kSampleRate = 3579545.0 / 72.0;

    Opl2();

    void write_register(std::uint8_t reg, std::uint8_t value);

    // Advances one sample; the sum of the nine channels, unclipped (within +-73,728).
    std::int32_t next_sample();

    // Advances `out.size()` samples, exactly as that many calls of `next_sample` would.
    void generate(std::span<std::int32_t> out);

    const std::array<std::uint16_t, 256>& log_sine() const { return log_sine_; }
    const std::array<std::uint16_t, 256>& exponent() const { return exponent_; }
    std::uint32_t sample_counter() const { return counter_; }
    std::uint8_t tremolo_position() const { return tremolo_pos_; }
    std::uint8_t vibrato_position() const { return vibrato_pos_; }
    const Opl2Operator& op(int index) const { return operators_[index]; }
    const Opl2Channel& channel(int index) const { return channels_[index]; }

    // Operator addressed by the low five bits of an operator register, or -1 for an offset without one.
    static int operator_index(std::uint8_t reg);
    static int modulator_of(int channel) { return channel + 3 * (channel / 3); }
    static int carrier_of(int channel) { return modulator_of(channel) + 3; }

  private:
    // One envelope rate as the sample counter applies it: an update is due when (n & mask) is 0, and adds
    // row[(n >> shift) & 7].
    struct Rate {
        std::uint32_t mask = 0;
        std::uint32_t shift = 0;
        const std::uint8_t* row = nullptr;
    };
    // What one operator's step needs of its registers and its channel, computed when they change.
    struct Derived {
        std::uint32_t phase_step = 0;
        std::uint32_t attenuation = 0;  // key-scale level and total level
        std::uint32_t am_mask = 0;      // all ones when tremolo applies
        std::uint32_t sustain = 0;
        bool instant_attack = false;
        const std::uint16_t* wave = nullptr;
        Rate attack, decay, release;
    };

    // Samples are made in runs of at most this many, operator by operator.
    static constexpr std::uint32_t kRun = 256;

    void set_key(int channel, bool on);
    void derive();
    // One operator's part in a run: where its phase input comes from and where its outputs go.
    struct Job {
        int index;
        const std::int32_t* modulation;
        std::uint32_t feedback_shift;
        std::int32_t* out;
    };
    template <OperatorInput input, bool accumulate>
    class Runner;
    // Steps `lanes` operators together through a run of `count` samples whose first has counter value
    // `first`.
    template <OperatorInput input, bool accumulate, std::size_t lanes>
    void run(const Job* jobs, const std::uint32_t* tremolo, std::uint32_t count, std::uint32_t first);
    Rate rate(std::uint32_t value, std::uint32_t s) const;

    std::array<std::uint16_t, 256> log_sine_{};
    std::array<std::uint16_t, 256> exponent_{};
    std::uint32_t counter_ = 0;
    std::uint8_t tremolo_pos_ = 0;  // 0..209
    std::uint8_t vibrato_pos_ = 0;  // 0..7
    std::array<Opl2Operator, 18> operators_{};
    std::array<Opl2Channel, 9> channels_{};
    bool tremolo_depth_ = false;
    bool vibrato_depth_ = false;
    bool note_select_ = false;
    bool waveform_select_ = false;

    // Tables derived from the two above: per waveform, the log-sine value of each phase index (bit 15 the
    // sign, 8191 for silence, which shifts every exponent out), and twice each exponent.
    std::array<std::array<std::uint16_t, 1024>, 4> waves_{};
    std::array<std::uint16_t, 256> doubled_exponent_{};
    std::array<Derived, 18> derived_{};
    bool stale_ = true;
};

}  // namespace kestrel::import::music
