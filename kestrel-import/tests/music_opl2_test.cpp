#include "kestrel/import/music/opl2.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <random>
#include <vector>

#include "support/fnv.hpp"

namespace kestrel::import::music {
namespace {
namespace KESTREL_UNITY_ID {

struct Write {
    std::uint8_t reg;
    std::uint8_t value;
};

void write_all(Opl2& chip, std::initializer_list<Write> writes) {
    for (const Write& w : writes)
        chip.write_register(w.reg, w.value);
}

std::vector<std::int32_t> run(Opl2& chip, int samples) {
    std::vector<std::int32_t> out;
    for (int i = 0; i < samples; ++i)
        out.push_back(chip.next_sample());
    return out;
}

// Channel 0 with its modulator held silent: attack rate 0 keeps it at level 511, where even the loudest
// log-sine entry shifts out to 0, so the carrier plays unmodulated.
void silent_modulator(Opl2& chip) {
    write_all(chip, {{0x20, 0x00}, {0x40, 0x3F}, {0x60, 0x00}, {0x80, 0x00}, {0xC0, 0x00}});
}

// fnum 0x200 in block 4 with multiplier 1 (factor 2): the phase advances by ((0x200 << 4) >> 1) * 2 >> 1 =
// 4096 a sample, so the sine index p = phase >> 9 is 8n at sample n. Block 4 and fnum bit 9 give key-scale
// number 9 and, without ksr, the offset s = 2, so attack rate 15 (4 * 15 + 2 > 61) reaches level 0 at once.
void carrier_note(Opl2& chip, std::uint8_t ar_dr, std::uint8_t sl_rr, std::uint8_t reg20 = 0x01,
                  std::uint8_t b0 = 0x32) {
    write_all(chip, {{0x23, reg20}, {0x43, 0x00}, {0x63, ar_dr}, {0x83, sl_rr}, {0xA0, 0x00}, {0xB0, b0}});
}

TEST(Opl2, TablesAreBuiltWithTheirRounding) {
    const Opl2 chip;
    EXPECT_EQ(chip.log_sine()[0], 2137);
    EXPECT_EQ(chip.log_sine()[7], 1137);
    for (int m = 252; m < 256; ++m)
        EXPECT_EQ(chip.log_sine()[m], 0) << m;
    EXPECT_EQ(chip.exponent()[0], 2048);
    EXPECT_EQ(chip.exponent()[1], 2042);
    EXPECT_EQ(chip.exponent()[255], 1027);
    for (int m = 1; m < 256; ++m) {
        EXPECT_LE(chip.log_sine()[m], chip.log_sine()[m - 1]) << m;
        EXPECT_LT(chip.exponent()[m], chip.exponent()[m - 1]) << m;
    }
}

TEST(Opl2, OperatorOffsetsAndChannelOperators) {
    struct Case {
        std::uint8_t reg;
        int op;
    };
    const Case cases[] = {
        {0x20, 0},  {0x25, 5},  {0x26, -1}, {0x27, -1}, {0x28, 6},  {0x2D, 11}, {0x2E, -1}, {0x2F, -1},
        {0x30, 12}, {0x35, 17}, {0x36, -1}, {0x37, -1}, {0x38, -1}, {0x3F, -1}, {0x43, 3},  {0xF5, 17},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Opl2::operator_index(c.reg), c.op) << std::hex << int{c.reg};
    const int modulators[9] = {0, 1, 2, 6, 7, 8, 12, 13, 14};
    for (int c = 0; c < 9; ++c) {
        EXPECT_EQ(Opl2::modulator_of(c), modulators[c]) << c;
        EXPECT_EQ(Opl2::carrier_of(c), modulators[c] + 3) << c;
    }
}

TEST(Opl2, CarrierOnlyChannelMatchesTheHandWorkedSamples) {
    Opl2 chip;
    silent_modulator(chip);
    carrier_note(chip, 0xF0, 0x00);
    // Sample n: index 8n, log-sine 1091, 846, 701, ... and (exponent[v & 0xFF] * 2) >> (v >> 8).
    const std::int32_t want[] = {213, 414, 614, 811, 1007, 1201, 1391, 1579};
    const auto got = run(chip, 8);
    for (int n = 0; n < 8; ++n) {
        SCOPED_TRACE(n + 1);
        EXPECT_EQ(got[n], want[n]);
        const std::uint16_t v = chip.log_sine()[8 * (n + 1)];
        EXPECT_EQ(got[n], (chip.exponent()[v & 0xFF] * 2) >> (v >> 8));
    }
    EXPECT_EQ(chip.op(3).level, 0);
    EXPECT_EQ(chip.op(3).state, EnvelopeState::Sustain) << "sustain level 0 is reached at once";
    EXPECT_EQ(chip.op(0).state, EnvelopeState::Attack);
    EXPECT_EQ(chip.op(0).level, 511);

    // Index 256 mirrors to 255, log-sine 0: the peak of 4096. Index 512 has bit 9 set: the negative half,
    // starting at log-sine[0] = 2137, that is -(exponent[89] * 2 >> 8).
    const auto later = run(chip, 64);
    EXPECT_EQ(later[32 - 8 - 1], 4096);
    EXPECT_EQ(later[64 - 8 - 1], -((chip.exponent()[2137 & 0xFF] * 2) >> (2137 >> 8)));
    EXPECT_EQ(later[64 - 8 - 1], -12);
}

TEST(Opl2, ModulatorFeedbackFeedsItsLastTwoOutputs) {
    // Additive connection with feedback 7: the channel is the modulator alone (the carrier is held silent),
    // and its phase input is (out + prev) >> 2.
    Opl2 chip;
    write_all(chip, {{0x20, 0x01}, {0x40, 0x00}, {0x60, 0xF0}, {0x80, 0x00}, {0xC0, 0x0F}});
    write_all(chip, {{0x23, 0x01}, {0x43, 0x3F}, {0x63, 0x00}, {0xA0, 0x00}, {0xB0, 0x32}});
    // Sample 1: p = 8, 213. Sample 2: p = 16 + (213 >> 2) = 69, 1694. Sample 3: p = 24 + (1694 + 213) >> 2 =
    // 500, 289. Sample 4: p = 32 + 495 = 527 (bit 9: negative), -389. Sample 5: p = 40 + (-25) = 15, 389.
    const std::int32_t want[] = {213, 1694, 289, -389, 389};
    const auto got = run(chip, 5);
    for (int n = 0; n < 5; ++n)
        EXPECT_EQ(got[n], want[n]) << "sample " << n + 1;
}

TEST(Opl2, AttackFromSilenceAtTheFastestStepRate) {
    // Block 0 gives s = 0, so attack rate 15 is e = 60: row 12, an update of 4 every sample, each taking
    // level + ((-(level + 1) * 4) >> 3).
    Opl2 chip;
    silent_modulator(chip);
    carrier_note(chip, 0xF0, 0x00, 0x01, 0x22);
    const int want[] = {255, 127, 63, 31, 15, 7, 3, 1, 0};
    for (int n = 0; n < 9; ++n) {
        chip.next_sample();
        EXPECT_EQ(chip.op(3).level, want[n]) << "sample " << n + 1;
        EXPECT_EQ(chip.op(3).state, n < 8 ? EnvelopeState::Attack : EnvelopeState::Decay) << n + 1;
    }
}

TEST(Opl2, EnvelopeChangesStageAtTheSamplesTheRatesGive) {
    using S = EnvelopeState;
    struct Change {
        int sample;
        S state;
    };
    struct Case {
        const char* name;
        std::uint8_t ar_dr, sl_rr, reg20, b0;
        int key_off_after;  // 0: never
        std::vector<Change> changes;
        int samples;
        int final_level;
    };
    const Case cases[] = {
        // Decay rate 15 with s = 2 is row 12: +4 a sample; sustain level 1 is 16, reached at sample 5.
        {"fast decay to sl 1", 0xFF, 0x10, 0x21, 0x32, 0, {{1, S::Decay}, {5, S::Sustain}}, 200, 16},
        // sl 15 sustains at 496, not 240: 124 decay steps of 4.
        {"sl 15 at 496", 0xFF, 0xF0, 0x21, 0x32, 0, {{1, S::Decay}, {125, S::Sustain}}, 300, 496},
        // Block 0 gives s = 0: attack rate 15 takes 9 samples (the test above). Decay rate 1: e = 4, shift
        // 11, row 0; updates at multiples of 2048 add
        // row0[(n >> 11) & 7] = 1, 0, 1, 0 ..., so +1 every 4096 samples from sample 2048; 16 is reached at
        // 2048 + 15 * 4096.
        {"slow decay",
         0xF1,
         0x10,
         0x21,
         0x22,
         0,
         {{1, S::Attack}, {9, S::Decay}, {63488, S::Sustain}},
         64000,
         16},
        // Key off after sample 10; release rate 15 (row 12) adds 4 a sample and reaches 511 after 128.
        {"release to off",
         0xF0,
         0x0F,
         0x21,
         0x32,
         10,
         {{1, S::Decay}, {2, S::Sustain}, {11, S::Release}, {138, S::Off}},
         400,
         511},
        // Without egt a sustained note keeps fading at the release rate but stays in Sustain.
        {"sustain fades without egt", 0xF0, 0x0F, 0x01, 0x32, 0, {{1, S::Decay}, {2, S::Sustain}}, 1000, 511},
        // Attack rate 0 never moves the level.
        {"attack rate 0", 0x00, 0x00, 0x01, 0x32, 0, {{1, S::Attack}}, 1000, 511},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Opl2 chip;
        silent_modulator(chip);
        carrier_note(chip, c.ar_dr, c.sl_rr, c.reg20, c.b0);
        std::vector<Change> seen;
        for (int n = 1; n <= c.samples; ++n) {
            chip.next_sample();
            if (seen.empty() || seen.back().state != chip.op(3).state) seen.push_back({n, chip.op(3).state});
            if (n == c.key_off_after) chip.write_register(0xB0, c.b0 & ~0x20);
        }
        ASSERT_EQ(seen.size(), c.changes.size());
        for (std::size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].sample, c.changes[i].sample) << i;
            EXPECT_EQ(seen[i].state, c.changes[i].state) << i;
        }
        EXPECT_EQ(chip.op(3).level, c.final_level);
    }
}

TEST(Opl2, KeyRuleActsOnlyOnAChangeOfTheKeyBit) {
    Opl2 reference;
    Opl2 chip;
    for (Opl2* c : {&reference, &chip}) {
        silent_modulator(*c);
        carrier_note(*c, 0xF4, 0x44);
    }
    run(reference, 300);
    run(chip, 300);
    chip.write_register(0xB0, 0x32);  // key on again: no restart
    EXPECT_EQ(run(chip, 500), run(reference, 500));

    chip.write_register(0xB0, 0x12);  // key off
    reference.write_register(0xB0, 0x12);
    EXPECT_EQ(chip.op(3).state, EnvelopeState::Release);
    chip.write_register(0xB0, 0x12);  // key off again changes nothing
    EXPECT_EQ(run(chip, 500), run(reference, 500));

    const std::uint16_t released = chip.op(3).level;
    ASSERT_LT(released, 511);
    chip.write_register(0xB0, 0x32);
    EXPECT_EQ(chip.op(3).state, EnvelopeState::Attack);
    EXPECT_EQ(chip.op(3).phase, 0u);
    EXPECT_EQ(chip.op(3).level, released) << "the attack starts from the current attenuation";
}

TEST(Opl2, FrequencyHalvesKeepTheOtherHalf) {
    Opl2 chip;
    chip.write_register(0xB4, 0x1B);  // fnum bits 8-9 = 3, block 6
    chip.write_register(0xA4, 0x45);
    EXPECT_EQ(chip.channel(4).fnum, 0x345);
    EXPECT_EQ(chip.channel(4).block, 6);
    chip.write_register(0xB4, 0x01);
    EXPECT_EQ(chip.channel(4).fnum, 0x145);
    EXPECT_EQ(chip.channel(4).block, 0);
}

// A note on every channel that uses every operator feature: connections, feedback, waveforms, tremolo,
// vibrato, key scaling.
void play_every_channel(Opl2& chip) {
    write_all(chip, {{0x01, 0x20}, {0x08, 0x40}, {0xBD, 0xC0}});
    for (int c = 0; c < 9; ++c) {
        const int m = Opl2::modulator_of(c);
        const auto off = static_cast<std::uint8_t>((m / 6) * 8 + m % 6);
        const auto k = static_cast<std::uint8_t>(c);
        write_all(chip,
                  {{static_cast<std::uint8_t>(0x20 + off), static_cast<std::uint8_t>(0xC0 | (k + 1))},
                   {static_cast<std::uint8_t>(0x23 + off), static_cast<std::uint8_t>(0x30 | (k % 4))},
                   {static_cast<std::uint8_t>(0x40 + off), static_cast<std::uint8_t>((k << 6) | (8 + k))},
                   {static_cast<std::uint8_t>(0x43 + off), static_cast<std::uint8_t>(k * 3)},
                   {static_cast<std::uint8_t>(0x60 + off), static_cast<std::uint8_t>(0xF0 | k)},
                   {static_cast<std::uint8_t>(0x63 + off), static_cast<std::uint8_t>(0xC3 + k)},
                   {static_cast<std::uint8_t>(0x80 + off), static_cast<std::uint8_t>(0x25 + k)},
                   {static_cast<std::uint8_t>(0x83 + off), static_cast<std::uint8_t>(0x36 + k)},
                   {static_cast<std::uint8_t>(0xE0 + off), static_cast<std::uint8_t>(k % 4)},
                   {static_cast<std::uint8_t>(0xE3 + off), static_cast<std::uint8_t>((k + 1) % 4)},
                   {static_cast<std::uint8_t>(0xC0 + c), static_cast<std::uint8_t>((k % 8) << 1 | (k & 1))},
                   {static_cast<std::uint8_t>(0xA0 + c), static_cast<std::uint8_t>(0x41 + 17 * k)},
                   {static_cast<std::uint8_t>(0xB0 + c), static_cast<std::uint8_t>(0x21 + 4 * (k % 7))}});
    }
}

TEST(Opl2, IgnoredRegistersChangeNothing) {
    std::vector<std::uint8_t> ignored = {0x00, 0xBE, 0xBF};
    for (int r = 0x02; r < 0x20; ++r)
        if (r != 0x08) ignored.push_back(static_cast<std::uint8_t>(r));
    for (int r : {0xA9, 0xAF, 0xB9, 0xBC, 0xC9, 0xCF, 0xD0, 0xD8, 0xDF})
        ignored.push_back(static_cast<std::uint8_t>(r));
    for (int block : {0x20, 0x40, 0x60, 0x80, 0xE0})
        for (int offset : {0x06, 0x07, 0x0E, 0x0F, 0x16, 0x17, 0x18, 0x1C, 0x1F})
            ignored.push_back(static_cast<std::uint8_t>(block + offset));

    Opl2 reference;
    Opl2 chip;
    play_every_channel(reference);
    play_every_channel(chip);
    std::mt19937 rng(35);
    for (int round = 0; round < 40; ++round) {
        for (std::uint8_t reg : ignored)
            chip.write_register(reg, static_cast<std::uint8_t>(rng()));
        chip.write_register(0xBD, static_cast<std::uint8_t>(0xC0 | (rng() & 0x3F)));  // bits 0-5 ignored
        ASSERT_EQ(run(chip, 97), run(reference, 97)) << "round " << round;
    }
}

TEST(Opl2, WaveformsNeedTheirEnableBit) {
    const auto render = [](bool enable, std::uint8_t waveform) {
        Opl2 chip;
        chip.write_register(0x01, enable ? 0x20 : 0x00);
        silent_modulator(chip);
        chip.write_register(0xE3, waveform);
        carrier_note(chip, 0xF0, 0x00);
        return run(chip, 300);
    };
    const auto sine = render(false, 0);
    for (std::uint8_t w = 1; w < 4; ++w) {
        EXPECT_EQ(render(false, w), sine) << int{w};
        EXPECT_NE(render(true, w), sine) << int{w};
    }
    // Waveform 1 is the positive half only: silent where the sine is negative.
    const auto half = render(true, 1);
    for (std::size_t i = 0; i < sine.size(); ++i)
        EXPECT_EQ(half[i], sine[i] > 0 ? sine[i] : 0) << i;
}

TEST(Opl2, OutputStaysWithinItsBoundsUnderRandomRegisterStreams) {
    std::mt19937 rng(20240);
    for (int trial = 0; trial < 6; ++trial) {
        SCOPED_TRACE(trial);
        Opl2 chip;
        // Loud settings first, so that the random stream starts from sounding channels.
        play_every_channel(chip);
        for (int step = 0; step < 400; ++step) {
            for (int w = 0; w < 8; ++w) {
                const auto reg = static_cast<std::uint8_t>(0x20 + rng() % 0xE0);
                chip.write_register(reg, static_cast<std::uint8_t>(rng()));
            }
            for (int i = 0; i < 64; ++i) {
                const std::int32_t s = chip.next_sample();
                ASSERT_LE(s, 73728);
                ASSERT_GE(s, -73728);
                for (int op = 0; op < 18; ++op)
                    ASSERT_LE(std::abs(chip.op(op).out), 4096) << op;
            }
        }
    }
}

// Ten seconds of every channel, with one channel keyed off or on again on another note every quarter second,
// generated in runs of the given lengths between the writes (0: one next_sample call at a time).
std::vector<std::int32_t> ten_seconds(std::initializer_list<std::size_t> runs, Opl2& chip) {
    play_every_channel(chip);
    const std::size_t total = 497159;  // 10 s at the chip's rate
    std::vector<std::int32_t> samples(total);
    std::size_t n = 0;
    auto run = runs.begin();
    while (n < total) {
        if (n % 12429 == 12428) {
            const auto c = static_cast<std::uint8_t>((n / 12429) % 9);
            const bool on = (n / 12429 / 9) % 2 == 1;
            chip.write_register(static_cast<std::uint8_t>(0xA0 + c), static_cast<std::uint8_t>(n >> 4));
            chip.write_register(static_cast<std::uint8_t>(0xB0 + c),
                                static_cast<std::uint8_t>((on ? 0x20 : 0x00) | ((n >> 12) & 0x1F)));
        }
        const std::size_t to_write = 12428 - n % 12429 + (n % 12429 == 12428 ? 12429 : 0);
        std::size_t length = std::min({*run == 0 ? 1 : *run, to_write, total - n});
        if (*run == 0)
            samples[n] = chip.next_sample();
        else
            chip.generate(std::span<std::int32_t>(samples.data() + n, length));
        n += length;
        if (++run == runs.end()) run = runs.begin();
    }
    return samples;
}

TEST(Opl2, TenSecondsOfEveryChannelHashTheSame) {
    struct Case {
        const char* name;
        std::initializer_list<std::size_t> runs;
    };
    const Case cases[] = {
        {"one sample at a time", {0}},
        {"runs of every length", {1, 5, 97, 256, 300, 1023, 2000, 171, 170}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Opl2 chip;
        const auto samples = ten_seconds(c.runs, chip);
        EXPECT_EQ(chip.tremolo_position(), (samples.size() / 64) % 210);
        EXPECT_EQ(chip.vibrato_position(), (samples.size() / 1024) % 8);
        EXPECT_EQ(testing::fnv1a(std::span<const std::int32_t>(samples)), 11610043721318329577u);
        const auto loud =
            std::count_if(samples.begin(), samples.end(), [](std::int32_t s) { return std::abs(s) > 1000; });
        EXPECT_GT(loud, static_cast<std::ptrdiff_t>(samples.size() / 3)) << "the stream is heard";
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::music
