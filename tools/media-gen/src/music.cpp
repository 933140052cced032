/*
 * Composes music from nothing but a track's name and renders it to samples. The name is hashed
 * into a plan of sections, the plan is written out as seven lists of timed notes, and these are
 * trimmed, split and assembled into one song program, which the render functions later turn into
 * 16-bit audio. The choices come from hashes rather than a running random generator, so the same
 * name gives the same song whatever was composed before it. The part writers share one rule: a
 * chord fills exactly one bar in every part, since the tracks have to stay equally long to loop
 * together.
 */
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <map>
#include <string>

#include "kestrel/import/music/render.hpp"
#include "kestrel/import/music/song_assembler.hpp"
#include "media.hpp"

// The music: each song is a chord plan in sections, from which a bass line, two chord voices, a melody
// grown from a motif per section, a kick-and-snare part and a hi-hat part are written as the seven
// tracks of one song program for our OPL2 renderer.

namespace kestrel::media {
namespace {

namespace as = import::music::assembler;

// Divides evenly down to the sixteenth of 12 ticks that the gallop bass and the drum fills use, so
// no bar gains or loses a tick by rounding.
constexpr int kBeat = 48;  // ticks per beat at any tempo
constexpr int kBar = 4 * kBeat;
constexpr int kEighth = kBeat / 2;
// Every note of the last bar is let go this long before the loop comes round, and every track waits a
// moment before its first note, so the seam falls in silence.
constexpr int kSeamRest = kBeat;
// Inserted before the first note and taken back from the end by close_for_seam, so the length of
// the part stays the same.
constexpr int kLeadIn = 4;

// Time moves on by length, while gate says how much of it sounds. A gate below the length leaves a
// gap before the next note; a gate above it, which split_long writes, ties the note to the next
// one.
struct Note {
    int pitch = -1;       // MIDI number; -1 is a rest
    int length = 0;       // ticks
    int gate = 0;         // ticks sounding
    int instrument = -1;  // switch to this instrument first (drums)
};
using Part = std::vector<Note>;

enum class Mode { Major, Minor, Dorian };
enum class BassStyle { Pulse, Walk, Long, Gallop };
enum class DrumStyle { Rock, March, Sparse, Driving, None };
enum class PadStyle { Held, Arpeggio, Stabs };

// The number of degrees has to be even, because the melody is written in phrases of two bars while
// the other parts go bar by bar. An odd count would make the melody a bar longer than the rest.
struct Section {
    std::vector<int> degrees;  // one chord per bar, as scale degrees 0..6
    std::uint32_t seed = 1;    // the motif's seed
    int energy = 1;            // 0 quiet .. 2 full
};

// plan_for fills this by position, so a field that is moved or inserted here must be moved in
// those lists too.
struct Plan {
    int tempo = 120;
    int tonic = 57;  // MIDI
    Mode mode = Mode::Minor;
    BassStyle bass = BassStyle::Pulse;
    DrumStyle drums = DrumStyle::Rock;
    PadStyle pads = PadStyle::Held;
    int lead = 0;  // which lead patch
    std::vector<Section> form;
};

// Semitones above the tonic for the seven steps of the scale. Dorian differs from minor in the
// sixth step alone, 9 instead of 8.
std::array<int, 7> scale_of(Mode m) {
    switch (m) {
        case Mode::Major:
            return {0, 2, 4, 5, 7, 9, 11};
        case Mode::Minor:
            return {0, 2, 3, 5, 7, 8, 10};
        case Mode::Dorian:
            return {0, 2, 3, 5, 7, 9, 10};
    }
    return {0, 2, 4, 5, 7, 9, 11};
}

// The pitch of scale step `step` (any integer, 7 steps an octave) above the tonic.
int step_pitch(const Plan& p, int step) {
    const auto sc = scale_of(p.mode);
    // Division that rounds down for negative steps too, so idx stays within 0 to 6. Step -1 gives
    // octave -1 and idx 6, the seventh just below the tonic; step -7 gives octave -1 and idx 0.
    const int octave = step >= 0 ? step / 7 : -((-step + 6) / 7);
    const int idx = step - octave * 7;
    int pitch = p.tonic + 12 * octave + sc[static_cast<std::size_t>(idx)];
    // The dominant of a minor key takes the raised leading note.
    return pitch;
}

// The chord of a bar: three scale steps above its root degree (root, third, fifth).
std::array<int, 3> chord_steps(int degree) {
    // These are scale steps, not semitones, and they may pass the octave: degree 4 gives 4, 6 and
    // 8, and step_pitch carries the 8 over.
    return {degree, degree + 2, degree + 4};
}

// Here which is 0 for the root, 1 for the third and 2 for the fifth, and octave_shift moves the
// result by whole octaves.
int chord_pitch(const Plan& p, int degree, int which, int octave_shift) {
    int pitch = step_pitch(p, chord_steps(degree)[static_cast<std::size_t>(which)]) + 12 * octave_shift;
    // Raises the third of the chord on degree 4 by a semitone outside major. With tonic 57 in
    // minor that third is 57 + 10 = 67 and becomes 68, a semitone under the next tonic.
    // melody_part makes the same change, or the two would clash.
    if (p.mode != Mode::Major && degree % 7 == 4 && which == 1) pitch += 1;  // major dominant
    return pitch;
}

// One entry per bar of the whole form, so its size is the song's length in bars, which plan_for
// uses to measure playing time.
std::vector<int> bar_degrees(const Plan& p) {
    std::vector<int> out;
    for (const Section& s : p.form)
        out.insert(out.end(), s.degrees.begin(), s.degrees.end());
    return out;
}

void put(Part& part, int pitch, int length, int gate) {
    part.push_back({pitch, length, gate, -1});
}
void rest(Part& part, int length) {
    part.push_back({-1, length, 0, -1});
}

Part bass_part(const Plan& p) {
    Part part;
    for (const Section& s : p.form)
        for (int degree : s.degrees) {
            // Two octaves below the chord voices: with tonic 57 the first degree has its root at
            // 33. The styles below all open the bar on this root, which the held pads leave out.
            const int root = chord_pitch(p, degree, 0, -2), fifth = chord_pitch(p, degree, 2, -2);
            switch (p.bass) {
                case BassStyle::Pulse:
                    // Eight eighths, with the fourth and eighth jumping up an octave.
                    for (int k = 0; k < 8; ++k)
                        put(part, k % 4 == 3 ? root + 12 : root, kEighth, kEighth - 6);
                    break;
                case BassStyle::Walk:
                    put(part, root, kBeat, kBeat - 8);
                    put(part, fifth, kBeat, kBeat - 8);
                    put(part, root + 12, kBeat, kBeat - 8);
                    put(part, fifth, kBeat, kBeat - 8);
                    break;
                case BassStyle::Long:
                    put(part, root, 2 * kBeat, 2 * kBeat - 12);
                    put(part, s.energy > 0 ? fifth : root, 2 * kBeat, 2 * kBeat - 12);
                    break;
                case BassStyle::Gallop:
                    // An eighth and two sixteenths per beat, 24 + 12 + 12 = 48 ticks. The last
                    // sixteenth goes to the fifth on the second and fourth beats.
                    for (int k = 0; k < 4; ++k) {
                        put(part, root, kEighth, kEighth - 4);
                        put(part, root, kEighth / 2, kEighth / 2 - 3);
                        put(part, k % 2 ? fifth : root, kEighth / 2, kEighth / 2 - 3);
                    }
                    break;
            }
        }
    return part;
}

// Two chord voices: the upper one holds the third and fifth, the lower one the root, or breaks the chord.
std::array<Part, 2> chord_parts(const Plan& p) {
    std::array<Part, 2> parts;
    for (const Section& s : p.form)
        for (int degree : s.degrees) {
            // Quiet sections drop the pad's own rhythm for one held third and fifth, released a
            // little earlier than at full energy. Arpeggios are exempt and go on breaking the
            // chord.
            if (s.energy == 0 && p.pads != PadStyle::Arpeggio) {
                put(parts[0], chord_pitch(p, degree, 1, 0), kBar, kBar - 24);
                put(parts[1], chord_pitch(p, degree, 2, -1), kBar, kBar - 24);
                continue;
            }
            switch (p.pads) {
                case PadStyle::Held:
                    put(parts[0], chord_pitch(p, degree, 1, 0), kBar, kBar - 12);
                    put(parts[1], chord_pitch(p, degree, 2, -1), kBar, kBar - 12);
                    break;
                case PadStyle::Arpeggio: {
                    // Indices of chord tones, one per eighth. The root is played an octave higher,
                    // so on a major tonic chord the figure is 12, 4, 7, 4, 12, 7, 4, 7 semitones
                    // above the tonic.
                    static constexpr int order[8] = {0, 1, 2, 1, 0, 2, 1, 2};
                    for (int k = 0; k < 8; ++k)
                        put(parts[0], chord_pitch(p, degree, order[k], order[k] == 0 ? 1 : 0), kEighth,
                            kEighth - 4);
                    put(parts[1], chord_pitch(p, degree, 0, 0), kBar, kBar - 12);
                    break;
                }
                case PadStyle::Stabs:
                    // The rest falls on the beat and the chord tone on the eighth after it, while
                    // the lower voice keeps sustaining underneath.
                    for (int k = 0; k < 4; ++k) {
                        rest(parts[0], kEighth);
                        put(parts[0], chord_pitch(p, degree, 1, 0), kEighth, kEighth - 8);
                    }
                    put(parts[1], chord_pitch(p, degree, 2, -1), 2 * kBeat, 2 * kBeat - 12);
                    put(parts[1], chord_pitch(p, degree, 0, 0), 2 * kBeat, 2 * kBeat - 12);
                    break;
            }
        }
    return parts;
}

// Rhythms of two bars in eighths; each adds up to 16.
const std::vector<std::vector<int>>& rhythms() {
    // The sum of 16 is what keeps the melody as long as the other parts. The final entries are all
    // 4, so a phrase ends on a half note that starts on a beat.
    static const std::vector<std::vector<int>> r = {
        {2, 1, 1, 2, 2, 3, 1, 4}, {1, 1, 2, 2, 2, 2, 2, 4}, {3, 1, 2, 2, 3, 1, 4},    {2, 2, 1, 1, 2, 4, 4},
        {4, 2, 2, 3, 1, 4},       {1, 1, 1, 1, 2, 2, 4, 4}, {2, 1, 1, 1, 1, 2, 4, 4}, {3, 3, 2, 2, 2, 4},
    };
    return r;
}

// The melody: per section a two-bar motif (a rhythm and a contour), laid over the section's chords so
// that every note on a beat is a chord tone; the last two bars of a section close on the chord's root.
Part melody_part(const Plan& p, int octave) {
    Part part;
    for (const Section& s : p.form) {
        // The second argument of hash32 tells the draws of one seed apart: 1 picks the rhythm, 2
        // with the note's index picks the contour. The contour holds moves of -2 to 2 scale steps,
        // one per note of the rhythm.
        const auto& rhythm = rhythms()[hash32(s.seed, 1) % rhythms().size()];
        std::vector<int> contour;
        for (std::size_t k = 0; k < rhythm.size(); ++k)
            contour.push_back(static_cast<int>(hash32(s.seed, 2, static_cast<std::uint32_t>(k)) % 5) - 2);
        // Starts on the fifth above the octave's tonic. The position carries over from phrase to
        // phrase within the section, so the line moves on instead of starting afresh.
        int step = 7 * octave + 4;
        for (std::size_t bar = 0; bar < s.degrees.size(); bar += 2) {
            const bool closing = bar + 2 >= s.degrees.size();
            const bool answer = (bar / 2) % 2 == 1;  // the second phrase answers with the contour turned over
            int at = 0;
            for (std::size_t k = 0; k < rhythm.size(); ++k) {
                const int len = rhythm[k] * kEighth;
                // A phrase spans two chords, so the chord is looked up by the note's starting
                // time. In the rhythm 3 1 2 2 3 1 4 the fifth note starts at eighth 8 and already
                // belongs to the second bar. The min keeps the index inside the section.
                const std::size_t b = bar + static_cast<std::size_t>(at / kBar);
                const int degree = s.degrees[std::min(b, s.degrees.size() - 1)];
                step += answer ? -contour[k] : contour[k];
                // Keeps the line from wandering off: for octave 1 it stays within steps 6 to 16.
                // The snap below may still move it one step outside.
                step = std::min(std::max(step, 7 * octave - 1), 7 * octave + 9);
                if (at % kBeat == 0) {
                    // Snap to the nearest chord tone.
                    int best = step, dist = 99;
                    // Chord tones lie so close that one is at most a step away. The strict
                    // comparison keeps the first hit, so a tie goes downwards: step 8 over degree
                    // 0 has 7 and 9 equally near and becomes 7.
                    for (int d = -3; d <= 3; ++d) {
                        const int cand = step + d;
                        const int rel = ((cand - degree) % 7 + 7) % 7;
                        if ((rel == 0 || rel == 2 || rel == 4) && std::abs(d) < dist) {
                            best = cand;
                            dist = std::abs(d);
                        }
                    }
                    step = best;
                }
                if (closing && k + 1 == rhythm.size()) {
                    // Counts the steps down to the root of the chord in that bar, which need not
                    // be the tonic. Step 9 over degree 0 has rel 2 and falls to 7.
                    const int rel = ((step - degree) % 7 + 7) % 7;
                    step -= rel;  // land on the root
                }
                int pitch = step_pitch(p, step);
                // Steps 6, 13 and so on are the scale's seventh, the note that chord_pitch raises
                // as the third of the degree 4 chord.
                if (p.mode != Mode::Major && ((step - 6) % 7 + 7) % 7 == 0 && degree % 7 == 4) pitch += 1;
                // Quiet sections leave out every third note. The step has already moved, so the
                // notes around the gap are the same as they would be without it.
                if (s.energy == 0 && k % 3 == 2)
                    rest(part, len);
                else
                    put(part, pitch, len, len - (len >= kBeat ? 10 : 5));
                at += len;
            }
        }
    }
    return part;
}

// The second voice: in quiet sections it rests; otherwise long notes a third under the chord's top.
Part counter_part(const Plan& p) {
    Part part;
    for (const Section& s : p.form)
        for (std::size_t bar = 0; bar < s.degrees.size(); ++bar) {
            const int degree = s.degrees[bar];
            // Plays at energy 2 alone. The fifth takes 120 ticks with 96 sounding, then the third
            // takes 72 with 48 sounding, which together fill the 192 of the bar.
            if (s.energy < 2) {
                rest(part, kBar);
                continue;
            }
            put(part, chord_pitch(p, degree, 2, 1), 2 * kBeat + kEighth, 2 * kBeat);
            put(part, chord_pitch(p, degree, 1, 1), kBeat + kEighth, kBeat);
        }
    return part;
}

// The numbers that add_instrument returned for the three drum sounds, used by the notes to switch
// instruments.
struct Kit {
    int kick = 0, snare = 0, hat = 0;
};

// Carries the instrument with the hit, because kick and snare take turns on one track. The gate is
// kept at 1 or more so that even a very short hit sounds.
void drum(Part& part, int instrument, int pitch, int length) {
    part.push_back({pitch, length, std::max(length - 4, 1), instrument});
}

std::array<Part, 2> drum_parts(const Plan& p, const Kit& kit) {
    std::array<Part, 2> parts;
    constexpr int kick = 33, snare = 52, hat = 84;
    for (const Section& s : p.form)
        for (std::size_t bar = 0; bar < s.degrees.size(); ++bar) {
            Part& d = parts[0];
            Part& h = parts[1];
            // The last bar of a section that is not quiet ends in four sixteenths on the snare, 4
            // x 12 = 48 ticks, in place of its last beat. The sparse style ignores this.
            const bool fill = bar + 1 == s.degrees.size() && s.energy > 0;
            if (p.drums == DrumStyle::None || s.energy == 0) {
                // In a quiet section a style with drums keeps a single kick at the start of the
                // bar, while the style without drums gets a full rest. Both still fill the bar, so
                // the track keeps its length.
                if (p.drums != DrumStyle::None && s.energy == 0) {
                    drum(d, kit.kick, kick, kBar);
                } else {
                    rest(d, kBar);
                }
                rest(h, kBar);
                continue;
            }
            switch (p.drums) {
                case DrumStyle::Rock:
                case DrumStyle::Driving:
                    drum(d, kit.kick, kick, kBeat);
                    drum(d, kit.snare, snare, kBeat);
                    if (p.drums == DrumStyle::Driving) {
                        drum(d, kit.kick, kick, kEighth);
                        drum(d, kit.kick, kick, kEighth);
                    } else {
                        drum(d, kit.kick, kick, kBeat);
                    }
                    if (fill) {
                        for (int k = 0; k < 4; ++k)
                            drum(d, kit.snare, snare, kEighth / 2);
                    } else {
                        drum(d, kit.snare, snare, kBeat);
                    }
                    break;
                case DrumStyle::March:
                    drum(d, kit.kick, kick, kBeat);
                    drum(d, kit.snare, snare, kEighth);
                    drum(d, kit.snare, snare, kEighth);
                    drum(d, kit.kick, kick, kBeat);
                    for (int k = 0; k < (fill ? 4 : 2); ++k)
                        drum(d, kit.snare, snare, fill ? kEighth / 2 : kEighth);
                    break;
                case DrumStyle::Sparse:
                    drum(d, kit.kick, kick, 2 * kBeat);
                    drum(d, kit.snare, snare, 2 * kBeat);
                    break;
                case DrumStyle::None:
                    break;
            }
            // Eighths at full energy or in the driving style, quarters otherwise. Both counts
            // divide the bar evenly.
            const int hats = s.energy == 2 || p.drums == DrumStyle::Driving ? 8 : 4;
            for (int k = 0; k < hats; ++k)
                drum(h, kit.hat, hat, kBar / hats);
        }
    return parts;
}

// Lets every note of the last bar go `kSeamRest` ticks before the end, so the loop's seam is silent.
void close_for_seam(Part& part) {
    // The length is summed first because the cut is measured from the end of the part.
    int total = 0;
    for (const Note& n : part)
        total += n.length;
    int at = 0;
    for (Note& n : part) {
        // Cuts gates and leaves lengths alone, so nothing shifts in time. With 1536 ticks the
        // limit is 1488: a note at 1440 with gate 86 is cut to 48, and a hit at 1512 would get
        // less than nothing, so it becomes a rest.
        if (n.pitch >= 0 && at + n.gate > total - kSeamRest) {
            n.gate = std::max(0, total - kSeamRest - at);
            if (n.gate == 0) n.pitch = -1;
        }
        at += n.length;
    }
    // The lead-in comes out of the last event, which is silent by now.
    for (auto it = part.rbegin(); it != part.rend(); ++it) {
        // Takes the ticks from the last event long enough to spare them, normally the very last
        // one. The gate is capped again so that it does not reach past the shortened length.
        if (it->length > kLeadIn) {
            it->length -= kLeadIn;
            it->gate = std::min(it->gate, it->length);
            break;
        }
    }
    part.insert(part.begin(), Note{-1, kLeadIn, 0, -1});
}

// Instruments: register bytes of modulator and carrier.
as::Instrument patch(std::uint8_t m20, std::uint8_t c20, std::uint8_t c0, std::uint8_t m40, std::uint8_t c40,
                     std::uint8_t m60, std::uint8_t c60, std::uint8_t m80, std::uint8_t c80,
                     std::uint8_t mwave = 0, std::uint8_t cwave = 0) {
    // Arguments come in pairs, modulator before carrier, with the shared C0 byte after the first
    // pair. In the 0x40 bytes the low six bits attenuate on an OPL2, so a larger value there means
    // a quieter operator.
    as::Instrument i;
    i.reg20_mod = m20;
    i.reg20_car = c20;
    i.reg_c0 = c0;
    i.reg40_mod = m40;
    i.reg40_car = c40;
    i.reg60_mod = m60;
    i.reg60_car = c60;
    i.reg80_mod = m80;
    i.reg80_car = c80;
    i.wave_mod = mwave;
    i.wave_car = cwave;
    return i;
}

// plan_for draws numbers from 0 to 3; 0 and anything unexpected take the default patch.
as::Instrument lead_patch(int which) {
    switch (which) {
        case 1:
            return patch(0x61, 0x61, 0x06, 0x2A, 0x02, 0x82, 0x74, 0x27, 0x27);  // soft reed
        case 2:
            return patch(0x21, 0x22, 0x0A, 0x1A, 0x00, 0xF3, 0xF3, 0x17, 0x18, 2, 0);  // brass
        case 3:
            return patch(0x24, 0x21, 0x04, 0x28, 0x00, 0xF5, 0xF2, 0x47, 0x37);  // bell-like pluck
        default:
            return patch(0x21, 0x21, 0x0C, 0x20, 0x02, 0xF2, 0xF2, 0x17, 0x17, 1, 0);  // bright lead
    }
}

as::Instrument pad_patch() {
    return patch(0x21, 0x21, 0x08, 0x26, 0x06, 0x73, 0x63, 0x17, 0x17);
}
as::Instrument arp_patch() {
    return patch(0x23, 0x21, 0x06, 0x24, 0x04, 0xF4, 0xF4, 0x48, 0x38);
}
as::Instrument bass_patch() {
    return patch(0x21, 0x21, 0x0C, 0x18, 0x00, 0xF4, 0xF4, 0x27, 0x27);
}
as::Instrument kick_patch() {
    return patch(0x00, 0x01, 0x00, 0x0B, 0x00, 0xF8, 0xF6, 0xF8, 0xF8);
}
as::Instrument snare_patch() {
    return patch(0x0F, 0x00, 0x0E, 0x00, 0x04, 0xF7, 0xF7, 0xF8, 0xF8);
}
as::Instrument hat_patch() {
    return patch(0x0F, 0x0F, 0x0E, 0x00, 0x0C, 0xFA, 0xFA, 0xFA, 0xFA);
}

void emit(as::Track& t, const Part& part, int sounding_instrument) {
    // An instrument switch is written before its note, and a negative pitch becomes a rest of the
    // same length, so time runs on alike in both cases.
    for (const Note& n : part) {
        if (n.instrument >= 0) t.instrument(n.instrument);
        if (n.pitch < 0) {
            t.rest(n.length);
            continue;
        }
        // The sequencer's note numbers run an octave below the MIDI numbers.
        const int number = std::min(std::max(n.pitch - 12, 0), 95);
        // The number was clamped to 0 to 95 above, so a pitch beyond that range sounds at its
        // edge. The gate is at least 1 because the note has a pitch and is meant to be heard.
        t.note(number, n.length, std::max(n.gate, 1));
    }
    (void)sounding_instrument;
}

// Writes a long note as several notes of at most 255 ticks, tied by gates past their lengths.
Part split_long(const Part& part) {
    Part out;
    for (const Note& n : part) {
        // Notes up to 240 ticks pass unchanged; longer ones are cut into pieces of 192. A note of
        // 400 with gate 390 becomes 192, 192 and 16 ticks with gates 193, 193 and 6.
        if (n.length <= 240) {
            out.push_back(n);
            continue;
        }
        int left = n.length, gate_left = n.gate;
        bool first = true;
        while (left > 0) {
            const int len = std::min(left, 192);
            Note piece = n;
            piece.length = len;
            // The first piece has already switched the instrument, and the later ones carry on the
            // same sound.
            if (!first) piece.instrument = -1;
            if (n.pitch < 0) {
                piece.gate = 0;
            } else if (gate_left > len) {
                piece.gate = len + 1;  // tie into the next piece
            } else {
                piece.gate = std::max(gate_left, 0);
                // A piece that begins after the gate has run out is turned into a rest; emit would
                // otherwise give it a gate of 1 and strike it again.
                if (piece.gate == 0) piece.pitch = -1;
            }
            out.push_back(piece);
            left -= len;
            gate_left -= len;
            first = false;
        }
    }
    return out;
}

as::Bytes assemble(const Plan& p, bool loops) {
    as::SongBuilder b;
    const int lead = b.add_instrument(lead_patch(p.lead));
    // The second voice takes the reed, or the pluck when the lead is the reed itself, so the two
    // voices differ in sound.
    const int counter = b.add_instrument(lead_patch(p.lead == 1 ? 3 : 1));
    const int pad = b.add_instrument(p.pads == PadStyle::Arpeggio ? arp_patch() : pad_patch());
    const int pad2 = b.add_instrument(pad_patch());
    const int bass = b.add_instrument(bass_patch());
    // Braces evaluate from left to right, so the three numbers land in kick, snare and hat in that
    // order.
    const Kit kit{b.add_instrument(kick_patch()), b.add_instrument(snare_patch()),
                  b.add_instrument(hat_patch())};

    std::array<Part, 7> parts;
    parts[0] = melody_part(p, 1);
    parts[1] = counter_part(p);
    const auto chords = chord_parts(p);
    parts[2] = chords[0];
    parts[3] = chords[1];
    parts[4] = bass_part(p);
    const auto drums = drum_parts(p, kit);
    parts[5] = drums[0];
    parts[6] = drums[1];
    // Indexed by track like parts and volumes, so the three lists must keep one order. The -1
    // marks the drum tracks, which start on the kick and then switch with their notes.
    const int instruments[7] = {lead, counter, pad, pad2, bass, -1, -1};
    const int volumes[7] = {8, 30, 34, 40, 12, 10, 44};
    for (int t = 0; t < 7; ++t) {
        close_for_seam(parts[static_cast<std::size_t>(t)]);
        // Splitting follows closing, so the ties are worked out from the gates as already
        // shortened for the seam.
        const Part part = split_long(parts[static_cast<std::size_t>(t)]);
        as::Track& track = b.track(t);
        // The tempo is set once for the song, on the first track and before its first note.
        if (t == 0) track.tempo(p.tempo);
        if (instruments[t] >= 0)
            track.instrument(instruments[t]);
        else
            track.instrument(kit.kick);
        track.volume(volumes[t]);
        emit(track, part, instruments[t]);
        if (!loops) track.rest(kBar);  // the jingle rings out before the song ends
        track.end();
    }
    return b.build();
}

Section section(const std::vector<int>& degrees, std::uint32_t seed, int energy) {
    return {degrees, seed, energy};
}

enum class Family { Title, Pastoral, Tension, Sorrow, March, Ending, Battle, Enemy, Boss, Victory, Defeat };

// Eight-bar chord plans by character; a song takes its sections from its family's rows.
const std::vector<std::vector<int>>& progressions(Family f) {
    // Rows are scale degrees, one per bar. They may be of different lengths, but an even number of
    // entries is needed for the melody's phrases.
    static const std::vector<std::vector<int>> bright = {{0, 3, 4, 0, 5, 3, 4, 0}, {3, 4, 2, 5, 1, 4, 0, 0},
                                                         {0, 5, 3, 4, 0, 5, 1, 4}, {0, 4, 5, 3, 0, 4, 3, 4},
                                                         {5, 2, 3, 0, 5, 2, 1, 4}, {3, 4, 0, 5, 3, 4, 0, 0}};
    static const std::vector<std::vector<int>> dark = {{0, 0, 5, 6, 0, 0, 5, 4}, {3, 4, 0, 0, 3, 4, 5, 4},
                                                       {5, 5, 6, 6, 0, 0, 4, 4}, {3, 3, 4, 4, 5, 6, 4, 4},
                                                       {0, 5, 3, 4, 0, 5, 4, 0}, {0, 0, 1, 1, 0, 0, 6, 4},
                                                       {5, 5, 3, 3, 1, 1, 4, 4}, {0, 6, 5, 4, 0, 6, 5, 4}};
    static const std::vector<std::vector<int>> modal = {{0, 0, 5, 5, 3, 3, 4, 4},
                                                        {0, 3, 6, 2, 5, 3, 4, 4},
                                                        {5, 3, 0, 4, 5, 3, 4, 0},
                                                        {0, 6, 5, 4, 3, 4, 0, 0}};
    // The default serves tension, sorrow, battle, enemy and boss. Victory and defeat bring their
    // own chords and return from plan_for before it asks for rows.
    switch (f) {
        case Family::Pastoral:
        case Family::March:
        case Family::Ending:
        case Family::Victory:
            return bright;
        case Family::Title:
            return modal;
        default:
            return dark;
    }
}

Family family_of(const std::string& key) {
    struct Row {
        const char* word;
        Family family;
    };
    static constexpr Row rows[] = {
        {"victory", Family::Victory}, {"defeat", Family::Defeat},   {"final", Family::Boss},
        {"boss", Family::Boss},       {"title", Family::Title},     {"prologue", Family::Title},
        {"ending", Family::Ending},   {"camp", Family::Pastoral},   {"peace", Family::Pastoral},
        {"hope", Family::Pastoral},   {"march", Family::March},     {"sorrow", Family::Sorrow},
        {"sad", Family::Sorrow},      {"tension", Family::Tension}, {"order", Family::Tension},
        {"enemy", Family::Enemy},     {"battle", Family::Battle}};
    // Looks for the word anywhere in the key and takes the first row that fits, so the order
    // matters: a key with both final and battle becomes a boss song because that row stands
    // higher. A key with none of the words counts as tension.
    for (const Row& r : rows)
        if (key.find(r.word) != std::string::npos) return r.family;
    return Family::Tension;
}

Plan plan_for(const std::string& key) {
    const std::uint32_t s = hash_text(key);
    const Family family = family_of(key);
    Plan p;
    // One value per section, so this list also sets how many sections the form starts with.
    std::vector<int> energies;
    switch (family) {
        case Family::Title:
            p = {104, 55, Mode::Dorian, BassStyle::Long, DrumStyle::Sparse, PadStyle::Arpeggio, 1, {}};
            energies = {0, 1, 2, 1};
            break;
        case Family::Pastoral:
            p = {92, 53, Mode::Major, BassStyle::Walk, DrumStyle::Sparse, PadStyle::Arpeggio, 3, {}};
            energies = {1, 2, 1};
            break;
        case Family::Tension:
            p = {112, 50, Mode::Minor, BassStyle::Pulse, DrumStyle::Sparse, PadStyle::Held, 0, {}};
            energies = {0, 1, 2, 1};
            break;
        case Family::Sorrow:
            p = {80, 57, Mode::Minor, BassStyle::Long, DrumStyle::None, PadStyle::Held, 1, {}};
            energies = {0, 1, 1};
            break;
        case Family::March:
            p = {116, 55, Mode::Major, BassStyle::Walk, DrumStyle::March, PadStyle::Stabs, 2, {}};
            energies = {1, 2, 1, 2};
            break;
        case Family::Ending:
            p = {100, 53, Mode::Major, BassStyle::Walk, DrumStyle::Rock, PadStyle::Held, 2, {}};
            energies = {0, 1, 2, 2};
            break;
        case Family::Battle:
            p = {138, 52, Mode::Minor, BassStyle::Pulse, DrumStyle::Driving, PadStyle::Stabs, 2, {}};
            energies = {1, 2, 1, 2, 2};
            break;
        case Family::Enemy:
            p = {132, 50, Mode::Minor, BassStyle::Gallop, DrumStyle::March, PadStyle::Stabs, 0, {}};
            energies = {1, 2, 2, 1};
            break;
        case Family::Boss:
            p = {144, 47, Mode::Minor, BassStyle::Gallop, DrumStyle::Driving, PadStyle::Stabs, 2, {}};
            energies = {2, 2, 1, 2, 2};
            break;
        case Family::Victory:
            p = {120, 55, Mode::Major, BassStyle::Walk, DrumStyle::March, PadStyle::Held, 2, {}};
            // A single section of four bars, 8 seconds at tempo 120. The early return skips the
            // variation and the filling up to a minute below, which are meant for looping songs.
            p.form = {section({0, 3, 4, 0}, s + 1, 2)};
            return p;
        case Family::Defeat:
            p = {76, 52, Mode::Minor, BassStyle::Long, DrumStyle::None, PadStyle::Held, 1, {}};
            p.form = {section({0, 5, 3, 4, 4, 0}, s + 1, 0)};
            return p;
    }
    // Songs of one family differ by the name: their key, pace, voices and chord plans.
    if (key.find('_') != std::string::npos || (family != Family::Title && family != Family::Battle &&
                                               family != Family::Enemy && family != Family::Pastoral)) {
        // Reached by keys with an underscore, and by plain keys outside the title, battle, enemy
        // and pastoral families. The tonic moves by up to 3 semitones and the tempo by up to 8, so
        // a battle song runs at 130 to 146. Changing a draw number changes existing songs.
        p.tonic += static_cast<int>(hash32(s, 1) % 7) - 3;
        p.tempo += static_cast<int>(hash32(s, 2) % 17) - 8;
        p.lead = static_cast<int>(hash32(s, 3) % 4);
        if (family == Family::Battle || family == Family::Enemy) {
            const BassStyle basses[] = {BassStyle::Pulse, BassStyle::Gallop, BassStyle::Walk};
            const DrumStyle drums[] = {DrumStyle::Driving, DrumStyle::March, DrumStyle::Rock};
            p.bass = basses[hash32(s, 4) % 3];
            p.drums = drums[hash32(s, 5) % 3];
            // Gives about one fighting song in three the brighter sixth of the Dorian scale.
            if (hash32(s, 6) % 3 == 0) p.mode = Mode::Dorian;
        }
    }
    const auto& rows = progressions(family);
    // Sections take neighbouring rows from a hashed start, wrapping at the end: with 8 rows and a
    // start of 6, five sections use rows 6, 7, 0, 1 and 2.
    const std::size_t first = hash32(s, 7) % rows.size();
    for (std::size_t k = 0; k < energies.size(); ++k)
        p.form.push_back(
            section(rows[(first + k) % rows.size()], s + 1 + static_cast<std::uint32_t>(k), energies[k]));
    // At least a minute before the loop: go through the form again, section by section, with new
    // motifs, until the song lasts that long.
    const double bar_seconds = 4.0 * 60.0 / static_cast<double>(p.tempo);
    // A copy, because p.form grows inside the loop while the original sections are still being
    // read.
    const std::vector<Section> once = p.form;
    // At tempo 132 a bar lasts 1.82 seconds, so an enemy song of 32 bars has 58 seconds and gets
    // one more section, ending at about 73. The seed grows by 100 per pass, which gives repeated
    // chords a new melody.
    for (std::size_t k = 0; static_cast<double>(bar_degrees(p).size()) * bar_seconds < 61.0; ++k) {
        Section sec = once[k % once.size()];
        sec.seed += 100 * static_cast<std::uint32_t>(k / once.size() + 1);
        p.form.push_back(sec);
    }
    return p;
}

}  // namespace

std::vector<Song> compose_songs(const PackNeeds& needs) {
    std::vector<Song> songs;
    for (const std::string& key : needs.tracks) {
        // Compares the whole key, unlike family_of, which is content with a part of it.
        const bool loops = key != "victory" && key != "defeat";
        songs.push_back({key, loops, assemble(plan_for(key), loops)});
    }
    return songs;
}

std::expected<std::vector<std::int16_t>, std::string> render_track(const Song& song) {
    constexpr double cap = 600.0;
    const std::atomic<bool> cancel{false};
    // The dry run yields the tracks' timing, from which the loop or the end is found before any
    // samples are made. The flag stays false, so nothing cancels the work here.
    auto timing = import::music::dry_run_song(song.program, cap, cancel);
    if (!timing) return std::unexpected(timing.error());
    if (song.loops) {
        const auto loop = import::music::find_song_loop(*timing, cap);
        if (!loop) return std::unexpected(std::string("the tracks do not loop together"));
        // Takes the second pass of the loop: a loop starting at 0 with a period of 1536 ticks is
        // rendered from 1536 to 3072.
        return import::music::render_tick_window(song.program, kMusicRate, cap, loop->start + loop->period,
                                                 loop->start + 2 * loop->period, cancel);
    }
    // The tracks may end at different ticks, so the latest one decides how long the jingle is.
    std::uint32_t end = 0;
    for (const auto& t : timing->tracks)
        end = std::max(end, t.end_tick);
    auto once = import::music::render_song_once(song.program, kMusicRate, cap, end, cancel);
    if (!once) return once;
    // Fade the last 20 ms, so the jingle ends on silence whatever still rings.
    const std::size_t fade = std::min<std::size_t>(once->size(), kMusicRate / 50);
    // Counts back from the last sample, which is multiplied by 0, up to 440/441 at the start of
    // the fade. The product is formed in 32 bits because it would overflow 16, and a jingle
    // shorter than 441 samples is faded over its whole length.
    for (std::size_t k = 0; k < fade; ++k) {
        auto& v = (*once)[once->size() - 1 - k];
        v = static_cast<std::int16_t>(static_cast<std::int32_t>(v) * static_cast<std::int32_t>(k) /
                                      static_cast<std::int32_t>(fade));
    }
    return once;
}

std::expected<std::vector<std::int16_t>, std::string> render_opening(const Song& song, double seconds) {
    const std::atomic<bool> cancel{false};
    // 48 ticks a beat at 120 beats a minute make 96 a second. The count ignores the song's own
    // tempo, so 2 seconds ask for 192 ticks, one bar, of any song.
    const auto ticks = static_cast<std::uint64_t>(seconds * 96.0);  // ticks at 120 beats a minute
    return import::music::render_song_once(song.program, kMusicRate, 600.0, ticks, cancel);
}

}  // namespace kestrel::media
