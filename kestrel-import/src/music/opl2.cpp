#include "kestrel/import/music/opl2.hpp"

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

constexpr std::uint16_t kSilent = 511;

std::uint16_t to_u16(double value) {
    return static_cast<std::uint16_t>(std::min(std::max(std::round(value), 0.0), 65535.0));
}

// The envelope step that rate `rate` with key-scale offset `s` makes at sample `n`; 0 when none is due.
std::uint32_t envelope_increment(std::uint32_t rate, std::uint32_t s, std::uint32_t n) {
    if (rate == 0) return 0;
    const std::uint32_t e = 4 * rate + s;
    std::uint32_t shift = 0;
    std::uint32_t row = 12;
    if (e < 52) {
        shift = 12 - (e >> 2);
        row = e & 3;
    } else if ((e >> 2) == 13) {
        row = 4 + (e & 3);
    } else if ((e >> 2) == 14) {
        row = 8 + (e & 3);
    }
    if ((n & ((1u << shift) - 1)) != 0) return 0;
    return kIncrement[row][(n >> shift) & 7];
}

std::uint16_t add_level(std::uint16_t level, std::uint32_t increment) {
    return static_cast<std::uint16_t>(std::min<std::uint32_t>(level + increment, kSilent));
}

}  // namespace

Opl2::Opl2() {
    for (int m = 0; m < 256; ++m) {
        const double angle = (m + 0.5) * std::numbers::pi / 512.0;
        log_sine_[m] = to_u16(-256.0 * std::log2(std::sin(angle)));
        exponent_[m] = to_u16(1024.0 * std::exp2(1.0 - m / 256.0));
    }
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

std::int32_t Opl2::operator_sample(Opl2Operator& op, std::uint16_t fnum, std::uint8_t block, std::uint8_t ksn,
                                   std::uint32_t tremolo, std::int32_t modulation) {
    // An operator that is Off stays at level 511 until a key-on, which also zeroes its phase, so its phase
    // and envelope need no stepping.
    if (op.state == EnvelopeState::Off) {
        op.prev = op.out;
        op.out = 0;
        return 0;
    }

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
    op.phase = (op.phase + ((((f << block) >> 1) * kMultiplier[op.mult]) >> 1)) & 0x7FFFF;

    const std::uint32_t s = op.ksr ? ksn : ksn >> 2;
    const std::uint32_t n = counter_;
    switch (op.state) {
        case EnvelopeState::Attack:
            if (op.ar != 0 && 4u * op.ar + s > 61) {
                op.level = 0;
            } else if (const std::uint32_t inc = envelope_increment(op.ar, s, n); inc != 0) {
                const std::int32_t level = op.level;
                const std::int32_t next = level + ((-(level + 1) * static_cast<std::int32_t>(inc)) >> 3);
                op.level = static_cast<std::uint16_t>(std::max(next, 0));
            }
            if (op.level == 0) op.state = EnvelopeState::Decay;
            break;
        case EnvelopeState::Decay: {
            op.level = add_level(op.level, envelope_increment(op.dr, s, n));
            const std::uint32_t sustain = op.sl == 15 ? 496u : op.sl * 16u;
            if (op.level >= sustain) op.state = EnvelopeState::Sustain;
            break;
        }
        case EnvelopeState::Sustain:
            if (!op.egt) op.level = add_level(op.level, envelope_increment(op.rr, s, n));
            break;
        case EnvelopeState::Release:
            op.level = add_level(op.level, envelope_increment(op.rr, s, n));
            if (op.level >= kSilent) op.state = EnvelopeState::Off;
            break;
        case EnvelopeState::Off:
            break;
    }

    std::int32_t output = 0;
    if (op.state == EnvelopeState::Off) {
        op.level = kSilent;
    } else {
        std::uint32_t scale = 0;
        if (op.ksl != 0) {
            const std::int32_t raw =
                block * 32 + static_cast<std::int32_t>(kKeyScaleLevel[fnum >> 6]) * 4 - 256;
            scale = static_cast<std::uint32_t>(std::max(raw, 0));
            if (op.ksl == 1) scale >>= 1;
            if (op.ksl == 2) scale >>= 2;
        }
        const std::uint32_t attenuation =
            std::min<std::uint32_t>(op.level + scale + op.tl * 4u + (op.am ? tremolo : 0u), kSilent);

        const std::uint32_t p = (op.phase >> 9) + static_cast<std::uint32_t>(modulation);
        bool negative = false;
        bool zero = false;
        if (!waveform_select_ || op.waveform == 0)
            negative = (p & 0x200) != 0;
        else if (op.waveform == 1)
            zero = (p & 0x200) != 0;
        else if (op.waveform == 3)
            zero = (p & 0x100) != 0;
        if (!zero) {
            const std::uint32_t i = (p & 0x100) ? (p & 0xFF) ^ 0xFF : p & 0xFF;
            const std::uint32_t v = log_sine_[i] + attenuation * 8;
            if (v <= 8190) {
                const std::int32_t magnitude =
                    static_cast<std::int32_t>((exponent_[v & 0xFF] * 2u) >> (v >> 8));
                output = negative ? -magnitude : magnitude;
            }
        }
    }
    op.prev = op.out;
    op.out = output;
    return output;
}

std::int32_t Opl2::next_sample() {
    ++counter_;
    if ((counter_ & 63) == 0) tremolo_pos_ = static_cast<std::uint8_t>((tremolo_pos_ + 1) % 210);
    if ((counter_ & 1023) == 0) vibrato_pos_ = static_cast<std::uint8_t>((vibrato_pos_ + 1) % 8);

    std::uint32_t tremolo = tremolo_pos_ < 105 ? tremolo_pos_ : 210u - tremolo_pos_;
    tremolo >>= tremolo_depth_ ? 2 : 4;

    std::int32_t sum = 0;
    for (int c = 0; c < 9; ++c) {
        const Opl2Channel& ch = channels_[c];
        Opl2Operator& mod = operators_[modulator_of(c)];
        Opl2Operator& car = operators_[carrier_of(c)];
        if (mod.state == EnvelopeState::Off && car.state == EnvelopeState::Off && mod.out == 0 &&
            car.out == 0 && mod.prev == 0 && car.prev == 0)
            continue;  // a silent channel whose stored outputs are already all 0
        const auto ksn = static_cast<std::uint8_t>(ch.block * 2 + ((ch.fnum >> (note_select_ ? 8 : 9)) & 1));
        const std::int32_t feedback = ch.feedback != 0 ? (mod.out + mod.prev) >> (9 - ch.feedback) : 0;
        const std::int32_t m = operator_sample(mod, ch.fnum, ch.block, ksn, tremolo, feedback);
        if (ch.connection == 1)
            sum += operator_sample(car, ch.fnum, ch.block, ksn, tremolo, 0) + m;
        else
            sum += operator_sample(car, ch.fnum, ch.block, ksn, tremolo, m);
    }
    return sum;
}

}  // namespace kestrel::import::music
