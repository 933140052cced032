#include "kestrel/import/music/opl2.hpp"
#include "kestrel/util/saturate.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kestrel::import::music {
namespace {

// Twice the chip's frequency factor, so that the half factor of `mult` 0 stays an integer.
constexpr std::uint32_t kMultiplier[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};
constexpr std::uint32_t kKeyScaleLevel[16] = {0, 32, 40, 45, 48, 51, 53, 55, 56, 58, 59, 60, 61, 62, 63, 64};
constexpr std::uint8_t kIncrement[13][8] = {
    {0, 1, 0, 1, 0, 1, 0, 1}, {0, 1, 0, 1, 1, 1, 0, 1}, {0, 1, 1, 1, 0, 1, 1, 1}, {0, 1, 1, 1, 1, 1, 1, 1},
    {1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 2, 1, 1, 1, 2}, {1, 2, 1, 2, 1, 2, 1, 2}, {1, 2, 2, 2, 1, 2, 2, 2},
    {2, 2, 2, 2, 2, 2, 2, 2}, {2, 2, 2, 4, 2, 2, 2, 4}, {2, 4, 2, 4, 2, 4, 2, 4}, {2, 4, 4, 4, 2, 4, 4, 4},
    {4, 4, 4, 4, 4, 4, 4, 4},
};

constexpr std::uint32_t kSilent = 511;

std::uint16_t to_u16(double value) {
    return util::sat_from_float<std::uint16_t>(std::round(value));
}

constexpr std::uint8_t kNoIncrement[8] = {};

}  // namespace

Opl2::Opl2() {
    for (int m = 0; m < 256; ++m) {
        const double angle = (m + 0.5) * std::numbers::pi / 512.0;
        log_sine_[m] = to_u16(-256.0 * std::log2(std::sin(angle)));
        exponent_[m] = to_u16(1024.0 * std::exp2(1.0 - m / 256.0));
    }
    for (std::uint32_t w = 0; w < 4; ++w) {
        for (std::uint32_t p = 0; p < 1024; ++p) {
            const bool negative = w == 0 && (p & 0x200);
            const bool zero = (w == 1 && (p & 0x200)) || (w == 3 && (p & 0x100));
            const std::uint32_t i = (p & 0x100) ? (p & 0xFF) ^ 0xFF : p & 0xFF;
            waves_[w][p] = zero ? std::uint16_t{8191}
                                : static_cast<std::uint16_t>(log_sine_[i] | (negative ? 0x8000 : 0));
        }
    }
    for (int m = 0; m < 256; ++m)
        doubled_exponent_[m] = static_cast<std::uint16_t>(exponent_[m] * 2);
}

Opl2::Rate Opl2::rate(std::uint32_t value, std::uint32_t s) const {
    if (value == 0) return {~0u, 0, kNoIncrement};  // never moves
    const std::uint32_t e = 4 * value + s;
    if (e < 52) {
        const std::uint32_t shift = 12 - (e >> 2);
        return {(1u << shift) - 1, shift, kIncrement[e & 3]};
    }
    if ((e >> 2) == 13) return {0, 0, kIncrement[4 + (e & 3)]};
    if ((e >> 2) == 14) return {0, 0, kIncrement[8 + (e & 3)]};
    return {0, 0, kIncrement[12]};
}

// Recomputes every operator's constants from the registers, the channels and the vibrato position.
void Opl2::derive() {
    for (int c = 0; c < 9; ++c) {
        const Opl2Channel& ch = channels_[c];
        const std::uint32_t fnum = ch.fnum;
        const std::uint32_t block = ch.block;
        const std::uint32_t ksn = block * 2 + ((fnum >> (note_select_ ? 8 : 9)) & 1);
        for (int index : {modulator_of(c), carrier_of(c)}) {
            const Opl2Operator& op = operators_[index];
            Derived& d = derived_[index];

            std::uint32_t f = fnum;
            if (op.vib) {
                std::uint32_t r = (fnum >> 7) & 7;
                if (vibrato_pos_ & 1) r >>= 1;
                if ((vibrato_pos_ & 3) == 0) r = 0;
                if (!vibrato_depth_) r >>= 1;
                if (vibrato_pos_ & 4)
                    f = fnum >= r ? fnum - r : 0;
                else
                    f = fnum + r;
            }
            d.phase_step = (((f << block) >> 1) * kMultiplier[op.mult]) >> 1;

            std::uint32_t scale = 0;
            if (op.ksl != 0) {
                const std::int32_t raw =
                    static_cast<std::int32_t>(block * 32 + kKeyScaleLevel[fnum >> 6] * 4) - 256;
                scale = static_cast<std::uint32_t>(std::max(raw, 0));
                if (op.ksl == 1) scale >>= 1;
                if (op.ksl == 2) scale >>= 2;
            }
            d.attenuation = scale + op.tl * 4u;
            d.am_mask = op.am ? ~0u : 0u;
            d.sustain = op.sl == 15 ? 496u : op.sl * 16u;

            const std::uint32_t s = op.ksr ? ksn : ksn >> 2;
            d.instant_attack = op.ar != 0 && 4u * op.ar + s > 61;
            d.attack = rate(op.ar, s);
            d.decay = rate(op.dr, s);
            d.release = rate(op.rr, s);
            d.wave = waves_[waveform_select_ ? op.waveform : 0].data();
        }
    }
    stale_ = false;
}

int Opl2::operator_index(std::uint8_t reg) {
    const int offset = reg & 0x1F;
    const int group = offset >> 3;
    const int position = offset & 7;
    if (group == 3 || position >= 6) return -1;
    return group * 6 + position;
}

void Opl2::set_key(int channel, bool on) {
    Opl2Channel& ch = channels_[channel];
    if (ch.key == on) return;
    ch.key = on;
    for (Opl2Operator* op : {&operators_[modulator_of(channel)], &operators_[carrier_of(channel)]}) {
        if (on) {
            op->phase = 0;
            op->state = EnvelopeState::Attack;
        } else if (op->state != EnvelopeState::Off) {
            op->state = EnvelopeState::Release;
        }
    }
}

void Opl2::write_register(std::uint8_t reg, std::uint8_t value) {
    stale_ = true;
    if (reg < 0x20) {
        if (reg == 0x01) waveform_select_ = (value & 0x20) != 0;
        if (reg == 0x08) note_select_ = (value & 0x40) != 0;
        return;
    }
    if (reg < 0xA0 || reg >= 0xE0) {
        const int index = operator_index(reg);
        if (index < 0) return;
        Opl2Operator& op = operators_[index];
        switch (reg & 0xE0) {
            case 0x20:
                op.am = (value & 0x80) != 0;
                op.vib = (value & 0x40) != 0;
                op.egt = (value & 0x20) != 0;
                op.ksr = (value & 0x10) != 0;
                op.mult = value & 0x0F;
                break;
            case 0x40:
                op.ksl = value >> 6;
                op.tl = value & 0x3F;
                break;
            case 0x60:
                op.ar = value >> 4;
                op.dr = value & 0x0F;
                break;
            case 0x80:
                op.sl = value >> 4;
                op.rr = value & 0x0F;
                break;
            default:  // 0xE0
                op.waveform = value & 0x03;
                break;
        }
        return;
    }
    if (reg == 0xBD) {
        tremolo_depth_ = (value & 0x80) != 0;
        vibrato_depth_ = (value & 0x40) != 0;
        return;
    }
    const int channel = reg & 0x0F;
    if (channel >= 9) return;
    Opl2Channel& ch = channels_[channel];
    switch (reg & 0xF0) {
        case 0xA0:
            ch.fnum = static_cast<std::uint16_t>((ch.fnum & 0x300) | value);
            break;
        case 0xB0:
            ch.fnum = static_cast<std::uint16_t>((ch.fnum & 0xFF) | ((value & 0x03) << 8));
            ch.block = (value >> 2) & 0x07;
            set_key(channel, (value & 0x20) != 0);
            break;
        case 0xC0:
            ch.feedback = (value >> 1) & 0x07;
            ch.connection = value & 0x01;
            break;
        default:  // 0xD0-0xDF
            break;
    }
}

// One operator stepping through a run of samples, its state held in locals: phase, envelope, then output.
// With `accumulate` its outputs are added to the buffer instead of stored.
template <OperatorInput input, bool accumulate>
class Opl2::Runner {
  public:
    Runner(Opl2& chip, const Job& job)
        : op_(chip.operators_[job.index]),
          d_(chip.derived_[job.index]),
          doubled_exponent_(chip.doubled_exponent_.data()),
          modulation_(job.modulation),
          feedback_shift_(job.feedback_shift),
          out_(job.out),
          phase_(op_.phase),
          level_(op_.level),
          base_(level_ + d_.attenuation),
          state_(op_.state),
          last_(op_.out),
          before_(op_.prev) {}

    ~Runner() {
        op_.phase = phase_ & 0x7FFFF;
        op_.level = static_cast<std::uint16_t>(level_);
        op_.state = state_;
        op_.out = last_;
        op_.prev = before_;
    }

    // Sample i of the run, whose counter value is n.
    void sample(std::uint32_t i, std::uint32_t n, std::uint32_t tremolo) {
        if ((n & due_) == 0) [[unlikely]] {
            if (state_ == EnvelopeState::Off || envelope(n)) {
                // An operator that is Off stays at level 511 until a key-on, which also zeroes its phase,
                // so while it is Off its phase and envelope need no stepping; it outputs 0.
                put(i, 0);
                return;
            }
        } else {
            phase_ += d_.phase_step;
        }
        // Attenuations above 511 are not clamped: from 416 on every output is 0 anyway.
        const std::uint32_t attenuation = base_ + (tremolo & d_.am_mask);
        std::int32_t x = 0;
        if constexpr (input == OperatorInput::Feedback) x = (last_ + before_) >> feedback_shift_;
        if constexpr (input == OperatorInput::Modulated) x = modulation_[i];
        const std::uint32_t entry = d_.wave[((phase_ >> 9) + static_cast<std::uint32_t>(x)) & 0x3FF];
        // Above 8190 every exponent shifts out to 0, so the sum needs no clamp in 64 bits.
        const std::uint32_t v = (entry & 0x7FFF) + attenuation * 8;
        const std::int32_t sign = -static_cast<std::int32_t>(entry >> 15);
        const auto magnitude =
            static_cast<std::int32_t>(std::uint64_t{doubled_exponent_[v & 0xFF]} >> (v >> 8));
        put(i, (magnitude ^ sign) - sign);
    }

  private:
    void put(std::uint32_t i, std::int32_t output) {
        before_ = last_;
        last_ = output;
        if constexpr (accumulate)
            out_[i] += output;
        else
            out_[i] = output;
    }

    // The sample's phase step and envelope, then which samples the envelope waits for. Between updates of
    // its rate the envelope cannot change: its stage only moves when its level does, or on the sample after
    // a change of stage. So the stage machine runs on a run's first sample, on samples where (n & due) is 0
    // and on the sample after a change (a due of 0). True when the operator is now Off.
    bool envelope(std::uint32_t n) {
        phase_ += d_.phase_step;
        const auto increment = [n](const Rate& r) -> std::uint32_t {
            return (n & r.mask) == 0 ? r.row[(n >> r.shift) & 7] : 0;
        };
        const EnvelopeState was = state_;
        switch (state_) {
            case EnvelopeState::Attack:
                if (d_.instant_attack) {
                    level_ = 0;
                } else if (const std::uint32_t inc = increment(d_.attack); inc != 0) {
                    const auto l = static_cast<std::int32_t>(level_);
                    level_ = static_cast<std::uint32_t>(
                        std::max(l + ((-(l + 1) * static_cast<std::int32_t>(inc)) >> 3), 0));
                }
                if (level_ == 0) state_ = EnvelopeState::Decay;
                break;
            case EnvelopeState::Decay:
                level_ = std::min(level_ + increment(d_.decay), kSilent);
                if (level_ >= d_.sustain) state_ = EnvelopeState::Sustain;
                break;
            case EnvelopeState::Sustain:
                if (!op_.egt) level_ = std::min(level_ + increment(d_.release), kSilent);
                break;
            case EnvelopeState::Release:
                level_ = std::min(level_ + increment(d_.release), kSilent);
                if (level_ >= kSilent) state_ = EnvelopeState::Off;
                break;
            case EnvelopeState::Off:
                break;
        }
        base_ = level_ + d_.attenuation;
        if (state_ != was || state_ == EnvelopeState::Off)
            due_ = 0;
        else if (state_ == EnvelopeState::Attack)
            due_ = d_.attack.mask;
        else if (state_ == EnvelopeState::Decay)
            due_ = d_.decay.mask;
        else if (state_ == EnvelopeState::Sustain && op_.egt)
            due_ = ~0u;
        else
            due_ = d_.release.mask;
        return state_ == EnvelopeState::Off;
    }

    Opl2Operator& op_;
    const Derived& d_;
    const std::uint16_t* doubled_exponent_;
    const std::int32_t* modulation_;
    std::uint32_t feedback_shift_;
    std::int32_t* out_;
    std::uint32_t phase_;  // kept to 19 bits only when stored: every use takes bits 9-18
    std::uint32_t level_;
    std::uint32_t base_;  // level and the operator's constant attenuation
    EnvelopeState state_;
    std::int32_t last_;
    std::int32_t before_;
    std::uint32_t due_ = 0;  // 0 on the first sample: the stage machine runs
};

// Several operators of different channels in one loop, so that their dependency chains (the feedback of a
// modulator runs from each sample to the next) overlap.
template <OperatorInput input, bool accumulate, std::size_t lanes>
void Opl2::run(const Job* jobs, const std::uint32_t* tremolo, std::uint32_t count, std::uint32_t first) {
    if constexpr (lanes == 1) {
        Runner<input, accumulate> a(*this, jobs[0]);
        for (std::uint32_t i = 0; i < count; ++i)
            a.sample(i, first + i, tremolo[i]);
    } else if constexpr (lanes == 2) {
        Runner<input, accumulate> a(*this, jobs[0]);
        Runner<input, accumulate> b(*this, jobs[1]);
        for (std::uint32_t i = 0; i < count; ++i) {
            a.sample(i, first + i, tremolo[i]);
            b.sample(i, first + i, tremolo[i]);
        }
    } else {
        static_assert(lanes == 3);
        Runner<input, accumulate> a(*this, jobs[0]);
        Runner<input, accumulate> b(*this, jobs[1]);
        Runner<input, accumulate> c(*this, jobs[2]);
        for (std::uint32_t i = 0; i < count; ++i) {
            a.sample(i, first + i, tremolo[i]);
            b.sample(i, first + i, tremolo[i]);
            c.sample(i, first + i, tremolo[i]);
        }
    }
}

void Opl2::generate(std::span<std::int32_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        // The first sample of a run moves the counters. A vibrato step only ever starts a run, so every
        // operator's phase step stays the same within it.
        ++counter_;
        if ((counter_ & 63) == 0) tremolo_pos_ = static_cast<std::uint8_t>((tremolo_pos_ + 1) % 210);
        if ((counter_ & 1023) == 0) {
            vibrato_pos_ = static_cast<std::uint8_t>((vibrato_pos_ + 1) % 8);
            stale_ = true;
        }
        if (stale_) derive();
        const std::uint32_t first = counter_;
        const std::uint32_t to_vibrato = ((first | 1023u) + 1u) - first;
        const auto count = static_cast<std::uint32_t>(
            std::min<std::size_t>({out.size() - done, std::size_t{kRun}, std::size_t{to_vibrato}}));

        std::uint32_t tremolo[kRun];
        const unsigned shift = tremolo_depth_ ? 2 : 4;
        for (std::uint32_t i = 0; i < count; ++i) {
            if (i > 0 && ((first + i) & 63) == 0)
                tremolo_pos_ = static_cast<std::uint8_t>((tremolo_pos_ + 1) % 210);
            tremolo[i] = (tremolo_pos_ < 105 ? tremolo_pos_ : 210u - tremolo_pos_) >> shift;
        }
        counter_ = first + count - 1;

        // Every modulator runs first, into its channel's buffer; feedback modulators run in threes and twos,
        // so that their chains from sample to sample overlap.
        std::int32_t mod_out[9][kRun];
        int channels[9];
        int sounding = 0;
        Job feedback[9];
        int feedbacks = 0;
        for (int c = 0; c < 9; ++c) {
            const Opl2Operator& mod = operators_[modulator_of(c)];
            const Opl2Operator& car = operators_[carrier_of(c)];
            if (mod.state == EnvelopeState::Off && car.state == EnvelopeState::Off && mod.out == 0 &&
                car.out == 0 && mod.prev == 0 && car.prev == 0)
                continue;  // a silent channel whose stored outputs are already all 0
            channels[sounding++] = c;
            const Job job{modulator_of(c), nullptr, 9u - channels_[c].feedback, mod_out[c]};
            if (channels_[c].feedback != 0)
                feedback[feedbacks++] = job;
            else
                run<OperatorInput::None, false, 1>(&job, tremolo, count, first);
        }
        int j = 0;
        for (; feedbacks - j >= 3 && feedbacks - j != 4; j += 3)
            run<OperatorInput::Feedback, false, 3>(feedback + j, tremolo, count, first);
        for (; feedbacks - j >= 2; j += 2)
            run<OperatorInput::Feedback, false, 2>(feedback + j, tremolo, count, first);
        if (j < feedbacks) run<OperatorInput::Feedback, false, 1>(feedback + j, tremolo, count, first);

        // Then the carriers, each adding to the sum, two at a time, and the modulators that are heard
        // themselves.
        std::int32_t* sum = out.data() + done;
        std::fill(sum, sum + count, 0);
        Job modulated[9];
        Job plain[9];
        int fm = 0;
        int additive = 0;
        for (int k = 0; k < sounding; ++k) {
            const int c = channels[k];
            if (channels_[c].connection == 1) {
                plain[additive++] = {carrier_of(c), nullptr, 0, sum};
                for (std::uint32_t i = 0; i < count; ++i)
                    sum[i] += mod_out[c][i];
            } else {
                modulated[fm++] = {carrier_of(c), mod_out[c], 0, sum};
            }
        }
        for (j = 0; fm - j >= 2; j += 2)
            run<OperatorInput::Modulated, true, 2>(modulated + j, tremolo, count, first);
        if (j < fm) run<OperatorInput::Modulated, true, 1>(modulated + j, tremolo, count, first);
        for (j = 0; additive - j >= 2; j += 2)
            run<OperatorInput::None, true, 2>(plain + j, tremolo, count, first);
        if (j < additive) run<OperatorInput::None, true, 1>(plain + j, tremolo, count, first);
        done += count;
    }
}

std::int32_t Opl2::next_sample() {
    std::int32_t sample = 0;
    generate(std::span<std::int32_t>(&sample, 1));
    return sample;
}

}  // namespace kestrel::import::music
