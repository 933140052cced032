#pragma once

#include <array>
#include <cstdint>

// A two-operator FM chip of nine melodic channels, emulated with integers only. Only what the original's
// music uses is there: no percussion mode, timers, CSM or status register.

namespace kestrel::import::music {

enum class EnvelopeState : std::uint8_t { Attack, Decay, Sustain, Release, Off };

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

    // One operator's step: phase, envelope, then output. `ksn` is the channel's key-scale number, `tremolo`
    // the current tremolo attenuation and `modulation` the phase offset from the modulator or feedback.
    std::int32_t operator_sample(Opl2Operator& op, std::uint16_t fnum, std::uint8_t block, std::uint8_t ksn,
                                 std::uint32_t tremolo, std::int32_t modulation);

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
    void set_key(int channel, bool on);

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
};

}  // namespace kestrel::import::music
