/*
 * Turns cue names into WAV files. `make_cues` goes through the names; for each, `synthesise_cue`
 * looks up a recipe, hands it a silent buffer of the recipe's length, and the recipe adds tones
 * and noise on top of one another. Levels within a recipe are only relative, since the finished
 * buffer is scaled by its own peak. Noise starts from fixed seeds, so a recipe gives the same
 * random sequence on each run.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include <fmt/format.h>

#include "kestrel/import/music/wav.hpp"
#include "media.hpp"

// The sound cues: short sounds built from oscillators, two-operator FM, filtered noise and envelopes, each
// peak-normalised below full scale and faded in and out over a few milliseconds so that no cue clicks.

namespace kestrel::media {
namespace {

constexpr double kRate = kCueRate;
constexpr double kTwoPi = 6.283185307179586;

// A 32-bit xorshift generator. Zero would stay zero for ever, so the seed's lowest bit is forced
// on; an even seed therefore gives the same sequence as the odd one after it, 64 the same as 65.
class Noise {
  public:
    explicit Noise(std::uint32_t seed) : state_(seed | 1u) {}
    double next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        // The low 24 bits run from 0 to 16777215; divided by 8388607.5 that is 0 to 2, and so -1
        // to 1 after the subtraction.
        return static_cast<double>(state_ & 0xFFFFFFu) / 8388607.5 - 1.0;
    }

  private:
    std::uint32_t state_;
};

// Samples are doubles so that layers can add up past full scale before the peak is measured.
struct Buffer {
    std::vector<double> s;
    explicit Buffer(double seconds) : s(static_cast<std::size_t>(seconds * kRate), 0.0) {}
    // Turns seconds into a sample index held between 0 and the buffer's size. A layer that runs
    // past the cue is thus cut off instead of written beyond the end.
    std::size_t at(double t) const {
        return std::min(s.size(), static_cast<std::size_t>(std::max(t, 0.0) * kRate));
    }
};

// An attack then an exponential fall with time constant `decay` seconds.
double env(double t, double attack, double decay) {
    if (t < 0) return 0;
    // An attack of 0 never reaches this division, since t is at least 0 here.
    if (t < attack) return t / attack;
    return std::exp(-(t - attack) / decay);
}

// A tone from `start` for `length` seconds, its pitch gliding from f0 to f1; `mod` is the FM index and
// `ratio` the modulator's frequency ratio (0: a plain sine).
void tone(Buffer& b, double start, double length, double f0, double f1, double gain, double decay,
          double mod = 0, double ratio = 1, double attack = 0.004) {
    // The phases are summed sample by sample and not worked out from f * t, so the wave stays
    // unbroken while the pitch glides.
    double phase = 0, mphase = 0;
    const std::size_t i0 = b.at(start), i1 = b.at(start + length);
    for (std::size_t i = i0; i < i1; ++i) {
        const double t = static_cast<double>(i - i0) / kRate;
        // The glide is linear in hertz: from 700 to 380, the middle of the tone is at 540.
        const double f = f0 + (f1 - f0) * (t / length);
        mphase += kTwoPi * f * ratio / kRate;
        phase += kTwoPi * f / kRate;
        // The envelope scales the FM index as well as the loudness, so a tone loses its overtones
        // as it dies away.
        const double e = env(t, attack, decay);
        // Fade the tone's own end so it never stops on a step.
        const double tail = std::min(1.0, (length - t) / 0.01);
        b.s[i] += gain * e * tail * std::sin(phase + mod * e * std::sin(mphase));
    }
}

// Noise through a one-pole low-pass whose cutoff glides from c0 to c1 (0..1 of the smoothing range).
void noise(Buffer& b, double start, double length, double c0, double c1, double gain, double decay,
           std::uint32_t seed, double attack = 0.002, bool high = false) {
    Noise n(seed);
    double lp = 0;
    const std::size_t i0 = b.at(start), i1 = b.at(start + length);
    for (std::size_t i = i0; i < i1; ++i) {
        const double t = static_cast<double>(i - i0) / kRate;
        const double k = c0 + (c1 - c0) * (t / length);
        const double x = n.next();
        // With k at 1 the noise passes unchanged; the smaller k is, the duller the sound.
        lp += k * (x - lp);
        const double tail = std::min(1.0, (length - t) / 0.01);
        // `high` takes what the low-pass left out, so a rising cutoff thins the noise instead of
        // brightening it.
        b.s[i] += gain * env(t, attack, decay) * tail * (high ? x - lp : lp);
    }
}

// A note lasts four decays, by when its envelope is down to about 2 percent. Notes overlap if the
// step is shorter: in `heal` they start 0.09 s apart and last 0.48 s.
void arpeggio(Buffer& b, double start, std::initializer_list<double> notes, double step, double gain,
              double decay, double mod = 0.8, double ratio = 2) {
    double t = start;
    for (double f : notes) {
        tone(b, t, decay * 4, f, f, gain, decay, mod, ratio);
        t += step;
    }
}

using Maker = std::function<void(Buffer&)>;

// Each name maps to the cue's length in seconds and its recipe. The table is built on the first
// call and kept. A layer added to a recipe needs a length that covers it, as the buffer does not
// grow.
const std::map<std::string, std::pair<double, Maker>>& makers() {
    static const std::map<std::string, std::pair<double, Maker>> table = {
        {"cursor", {0.05, [](Buffer& b) { tone(b, 0, 0.05, 1320, 1320, 0.5, 0.015, 0.6, 3); }}},
        {"confirm",
         {0.16,
          [](Buffer& b) {
              tone(b, 0, 0.07, 660, 660, 0.5, 0.03, 0.9, 2);
              tone(b, 0.06, 0.1, 990, 990, 0.5, 0.04, 0.9, 2);
          }}},
        {"cancel", {0.14, [](Buffer& b) { tone(b, 0, 0.14, 700, 380, 0.5, 0.05, 1.2, 1); }}},
        {"error",
         {0.26,
          [](Buffer& b) {
              // The second buzz starts at 0.13 s, 30 ms after the first has ended, so two are
              // heard.
              tone(b, 0, 0.1, 180, 170, 0.5, 0.08, 3.0, 1);
              tone(b, 0.13, 0.12, 160, 150, 0.5, 0.08, 3.0, 1);
          }}},
        {"step",
         {0.07,
          [](Buffer& b) {
              noise(b, 0, 0.07, 0.08, 0.04, 1.2, 0.02, 11);
              tone(b, 0, 0.06, 110, 80, 0.3, 0.02);
          }}},
        {"hit",
         {0.18,
          [](Buffer& b) {
              noise(b, 0, 0.16, 0.5, 0.1, 0.8, 0.04, 21);
              tone(b, 0, 0.16, 160, 90, 0.6, 0.05);
          }}},
        {"hit_heavy",
         {0.36,
          [](Buffer& b) {
              noise(b, 0, 0.34, 0.6, 0.05, 0.9, 0.08, 31);
              tone(b, 0, 0.34, 110, 45, 0.8, 0.12, 1.5, 0.5);
          }}},
        {"slash", {0.22, [](Buffer& b) { noise(b, 0, 0.22, 0.05, 0.9, 0.8, 0.09, 41, 0.05, true); }}},
        {"arrow",
         {0.34,
          [](Buffer& b) {
              noise(b, 0, 0.22, 0.2, 0.6, 0.5, 0.1, 51, 0.08, true);
              // The thud and its burst of noise start at 0.22 s, just as the swish ends.
              tone(b, 0.22, 0.12, 220, 140, 0.6, 0.03);
              noise(b, 0.22, 0.1, 0.3, 0.1, 0.5, 0.02, 52);
          }}},
        {"fire",
         {0.7,
          [](Buffer& b) {
              noise(b, 0, 0.7, 0.08, 0.03, 1.2, 0.3, 61, 0.05);
              Noise n(62);
              // Fourteen crackles, 45 ms apart and shifted by up to 10 ms either way by `n`. The
              // last starts at 0.625 s at the latest and ends within the 0.7 s.
              for (int k = 0; k < 14; ++k)
                  noise(b, 0.03 + 0.045 * k + 0.01 * n.next(), 0.02, 0.8, 0.8, 0.5, 0.005, 63 + k);
          }}},
        {"water",
         {0.55,
          [](Buffer& b) {
              // Each drop starts and ends higher than the one before, and lasts 0.12 s at a
              // spacing of 0.08 s, so neighbours overlap.
              for (int k = 0; k < 5; ++k)
                  tone(b, 0.08 * k, 0.12, 300 + 90 * k, 900 + 60 * k, 0.35, 0.05, 0.5, 1.5);
              noise(b, 0, 0.55, 0.3, 0.1, 0.25, 0.2, 71, 0.05);
          }}},
        {"rock",
         {0.65,
          [](Buffer& b) {
              noise(b, 0, 0.65, 0.05, 0.02, 1.5, 0.3, 81, 0.03);
              for (int k = 0; k < 4; ++k)
                  tone(b, 0.12 * k, 0.15, 90 - 8 * k, 50, 0.5, 0.05, 2.0, 0.7);
          }}},
        {"heal",
         {0.8,
          [](Buffer& b) {
              arpeggio(b, 0, {523.25, 659.25, 783.99, 1046.5}, 0.09, 0.35, 0.12, 0.6, 4);
          }}},
        {"morale_up",
         {0.55,
          [](Buffer& b) {
              // The last note starts at 0.24 s and would last to 0.56 s; the buffer ends it at
              // 0.55 s, and the final fade of the whole cue keeps that cut from clicking.
              arpeggio(b, 0, {392, 493.88, 587.33, 783.99}, 0.08, 0.4, 0.08, 1.5, 1);
          }}},
        {"morale_down",
         {0.6,
          [](Buffer& b) {
              arpeggio(b, 0, {587.33, 493.88, 415.3, 349.23}, 0.11, 0.4, 0.09, 1.5, 1);
          }}},
        {"confuse",
         {0.65,
          [](Buffer& b) {
              // Ratios just off 1 put the modulator slightly out of tune, 505 Hz against 500 at
              // the start, which makes the tone waver.
              tone(b, 0, 0.65, 500, 420, 0.35, 0.25, 4.0, 1.01);
              tone(b, 0.05, 0.6, 630, 700, 0.25, 0.25, 3.0, 0.99);
          }}},
        {"retreat",
         {0.55,
          [](Buffer& b) {
              tone(b, 0, 0.55, 520, 160, 0.5, 0.25, 1.0, 1);
              noise(b, 0, 0.5, 0.05, 0.02, 0.4, 0.2, 91, 0.05);
          }}},
        {"victory",
         {1.7,
          [](Buffer& b) {
              arpeggio(b, 0, {523.25, 659.25, 783.99}, 0.12, 0.35, 0.08, 1.2, 1);
              // The closing chord enters after the third note has started and lasts exactly to the
              // cue's end at 1.7 s.
              tone(b, 0.4, 1.3, 1046.5, 1046.5, 0.4, 0.45, 1.2, 1, 0.01);
              tone(b, 0.4, 1.3, 783.99, 783.99, 0.25, 0.45, 1.0, 1, 0.01);
              tone(b, 0.4, 1.3, 261.63, 261.63, 0.3, 0.5, 0.5, 1, 0.01);
          }}},
        {"defeat",
         {1.9,
          [](Buffer& b) {
              arpeggio(b, 0, {440, 415.3, 392, 349.23}, 0.3, 0.35, 0.2, 0.8, 1);
              tone(b, 1.2, 0.7, 174.61, 170, 0.35, 0.3, 0.6, 1, 0.02);
          }}},
        {"levelup",
         {0.95,
          [](Buffer& b) {
              arpeggio(b, 0, {523.25, 587.33, 659.25, 783.99, 880, 1046.5}, 0.06, 0.3, 0.06, 1.0, 2);
              // The six notes start every 0.06 s up to 0.30 s, so this high one falls on the next
              // beat.
              tone(b, 0.36, 0.58, 1567.98, 1567.98, 0.2, 0.2, 0.4, 3.5);
          }}},
        {"treasure",
         {0.75,
          [](Buffer& b) {
              tone(b, 0, 0.35, 1318.5, 1318.5, 0.35, 0.12, 0.5, 3.5);
              tone(b, 0.12, 0.6, 1975.5, 1975.5, 0.3, 0.2, 0.5, 3.5);
          }}},
        {"phase",
         {0.9,
          [](Buffer& b) {
              tone(b, 0, 0.9, 220, 220, 0.45, 0.35, 2.5, 1.4, 0.005);
              tone(b, 0, 0.9, 330, 330, 0.2, 0.25, 1.5, 1.4, 0.005);
          }}},
    };
    return table;
}

}  // namespace

// An unknown name gives no samples at all, not an error.
std::vector<std::int16_t> synthesise_cue(const std::string& name) {
    const auto& table = makers();
    const auto found = table.find(name);
    if (found == table.end()) return {};
    Buffer b(found->second.first);
    found->second.second(b);
    // Normalise to a peak of 0.7 of full scale, then fade both ends to exact silence.
    double peak = 0;
    for (double v : b.s)
        peak = std::max(peak, std::fabs(v));
    // A silent buffer has no peak to divide by and stays silent.
    const double gain = peak > 0 ? 0.7 / peak : 0;
    const std::size_t n = b.s.size();
    // Counted in samples, and capped so that a very short cue is not faded over more samples than
    // it has.
    const std::size_t fade_in = std::min<std::size_t>(44, n), fade_out = std::min<std::size_t>(220, n);
    std::vector<std::int16_t> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        double v = b.s[i] * gain;
        if (i < fade_in) v *= static_cast<double>(i) / static_cast<double>(fade_in);
        // The last sample is multiplied by 0, the first of a 220-sample fade by 219/220.
        if (i + fade_out >= n) v *= static_cast<double>(n - 1 - i) / static_cast<double>(fade_out);
        // At a gain of 0.7 the largest value is about 22937, well inside 16 bits.
        out[i] = static_cast<std::int16_t>(std::lround(v * 32767.0));
    }
    return out;
}

Bytes mono_wav(const std::vector<std::int16_t>& samples, std::uint32_t rate) {
    // Without an intro the writer leaves out the loop chunk: a plain PCM file.
    return import::music::write_wav_with_loop({.intro = {}, .main = samples, .rate = rate});
}

std::vector<MediaFile> make_cues() {
    std::vector<MediaFile> files;
    // The list of names decides what is written; a recipe whose name is not listed makes no file.
    for (const std::string& name : cue_names())
        files.push_back({fmt::format("sfx/{}.wav", name), mono_wav(synthesise_cue(name), kCueRate)});
    return files;
}

}  // namespace kestrel::media
