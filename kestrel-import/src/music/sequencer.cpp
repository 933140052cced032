/*
 * Plays a song's tracks as a stream of chip register writes. Each call of clock() advances two
 * accumulators: one, set by the tempo, yields ticks on which tracks count down their notes and
 * read events, the other yields effect frames at a fixed rate for slides and the LFO. Both end in
 * queue(), and the caller collects and clears the writes. Shadow copies of the frequency and level
 * registers let unchanged values be skipped, so they must follow every write. A fault in a track
 * stops that track and leaves an error for the caller to take.
 */
#include "kestrel/import/music/sequencer.hpp"
#include "kestrel/util/byte_reader.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>

namespace kestrel::import::music {
namespace {

// Frequency numbers for the twelve semitones of one block. All are below 1024 and so fit the ten
// bits below the block number.
constexpr std::uint16_t kFrequency[12] = {343, 363, 385, 408, 432, 458, 485, 514, 544, 577, 611, 647};
// Added pitch for 0 to 12 semitones, on a scale where 32767 doubles the frequency: one semitone is
// 0.0595 x 32767 = 1948.
constexpr std::uint16_t kSlideRange[13] = {0,     1948,  4013,  6200,  8517,  10972, 13573,
                                           16328, 19247, 22340, 25617, 29089, 32767};
// The same scale as kSlideRange, indexed by an instrument's low four bits; the last two entries
// reach beyond an octave.
constexpr std::uint16_t kLfoRange[16] = {76,   114,   190,   266,   381,   766,   1948,  4013,
                                         8517, 10972, 16328, 19247, 22340, 32767, 40792, 59912};
constexpr std::size_t kInstrumentSize = 22;
constexpr int kEventLimit = 100000;

// The amount added to the 16-bit accumulator per clock. Tempo 120 gives 21597, a tick about every
// 3.03 clocks or 96 a second. Tempos are at most 255, which gives 45894 and still fits.
constexpr std::uint16_t tempo_step(std::uint32_t tempo) {
    return static_cast<std::uint16_t>(tempo * 17998 / 100);
}

// Wrapping 16-bit sum, read as signed.
constexpr std::int16_t add16(std::int32_t a, std::int32_t b) {
    return static_cast<std::int16_t>(
        static_cast<std::uint16_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b)));
}

// Shows that a 16-bit step has wrapped past the top, but also that it has crossed zero from below;
// zero counts as positive.
constexpr bool sign_changed(std::int32_t before, std::int32_t after) {
    return (before < 0) != (after < 0);
}

}  // namespace

// The file starts with a 16-bit count and one six-byte entry per song: a 32-bit offset, counted
// from the end of the table, and a 16-bit size. Three songs make a 20-byte header. The spans
// returned point into the file's bytes, so these must outlive them.
std::expected<std::vector<std::span<const std::uint8_t>>, std::string> parse_song_directory(
    std::span<const std::uint8_t> file) {
    if (file.size() < 2) return std::unexpected(std::string("shorter than its header"));
    util::ByteReader in(file);
    const std::uint64_t count = in.u16le_at(0);
    const std::uint64_t header = 6 * count + 2;
    std::vector<std::span<const std::uint8_t>> songs;
    songs.reserve(count);
    // The whole table is checked before any song's data, so that a cut table is reported as such rather
    // than as a song that runs past the file.
    for (std::uint64_t a = 0; a < count; ++a)
        if (6 * a + 8 > file.size())
            return std::unexpected(fmt::format("song {}: the table is cut short", a));
    for (std::uint64_t a = 0; a < count; ++a) {
        const std::uint64_t offset = in.u32le_at(2 + 6 * a);
        const std::uint64_t size = in.u16le_at(6 + 6 * a);
        const std::uint64_t start = header + offset;
        if (start + size > file.size())
            return std::unexpected(
                fmt::format("song {}: {} bytes at {} + {} run past the file", a, size, header, offset));
        songs.push_back(file.subspan(start, size));
    }
    return songs;
}

SongSequencer::SongSequencer(std::span<const std::uint8_t> song) : song_(song.begin(), song.end()) {}

std::expected<SongSequencer, std::string> SongSequencer::create(std::span<const std::uint8_t> song) {
    if (song.size() < 14)
        return std::unexpected(fmt::format("{} bytes: shorter than the track table", song.size()));
    SongSequencer seq(song);
    util::ByteReader in(song);
    for (int t = 0; t < kTracks; ++t) {
        const std::size_t offset = in.u16le_at(2 * static_cast<std::uint64_t>(t));
        if (offset >= song.size())
            return std::unexpected(fmt::format("track {} starts at {}, past the song", t, offset));
        TrackState& track = seq.tracks_[t];
        // Offset 0 marks an unused track: it gets no position, and clock() passes it over.
        if (offset != 0) track.pos = offset;
        track.loop_point = offset;
    }
    // On the OPL2 this enables waveform selection, without which the instruments' 0xE0 writes
    // would have no effect; the 0xBD write selects melodic mode.
    seq.queue(0x01, 0x20);
    seq.queue(0x08, 0x40);
    seq.queue(0xBD, 0x00);
    for (int t = 0; t < kTracks; ++t)
        seq.reset_channel(t);
    return seq;
}

// The track must have an instrument. instrument() has checked that its 22 bytes lie inside the
// song.
std::uint8_t SongSequencer::instrument_byte(const TrackState& track, std::size_t index) const {
    return byte(*track.instrument + index);
}

void SongSequencer::queue(int reg, int value) {
    queue_.push_back({static_cast<std::uint8_t>(reg), static_cast<std::uint8_t>(value)});
}

// Silences a channel at once: key off, fastest release, full attenuation. The shadows are set to
// match, and clearing the upper flag bits keeps the LFO away until the next note.
void SongSequencer::reset_channel(int t) {
    TrackState& tr = tracks_[t];
    const int o = kOperatorOffset[t];
    tr.reg_a0 = 0;
    tr.reg_b0 = 0;
    queue(0xA0 + t, 0x00);
    queue(0xB0 + t, 0x00);
    queue(0x80 + o, 0x0F);
    queue(0x83 + o, 0x0F);
    queue(0x40 + o, 0x3F);
    queue(0x43 + o, 0x3F);
    tr.reg40_mod = 63;
    tr.reg40_car = 63;
    tr.flags &= 0x1F;
    tr.fx &= ~0x40;
    tr.release_left = 0;
}

void SongSequencer::set_frequency(int t, std::uint16_t word) {
    TrackState& tr = tracks_[t];
    // Compares everything but the key-on bit, which is kept as it stands. Block 4 with number 577
    // is 0x1241, so 0xA0 gets 0x41 and 0xB0 gets 0x12, or 0x32 while the key is on.
    if ((word & 0xDFFF) == (tr.reg_b0 & 0xDF) * 256 + tr.reg_a0) return;
    tr.reg_a0 = word & 0xFF;
    tr.reg_b0 = static_cast<std::uint8_t>((tr.reg_b0 & 0x20) | ((word >> 8) & 0xDF));
    queue(0xA0 + t, tr.reg_a0);
    queue(0xB0 + t, tr.reg_b0);
}

void SongSequencer::key_off(int t) {
    TrackState& tr = tracks_[t];
    tr.reg_b0 &= ~0x20;
    queue(0xB0 + t, tr.reg_b0);
    // Bit 0x40 stays set, so the LFO goes on shaping the release until release_left has run out.
    tr.flags &= ~0xA0;
    tr.fx &= ~0x40;
    tr.release_left = 255;
}

// Volume is an attenuation, halved to the chip's 0 to 63 range: volume 40 adds 20 to the carrier
// level. The modulator gets it only when the instrument's connection bit makes it audible as well;
// otherwise it would change the timbre.
void SongSequencer::update_levels(int t) {
    TrackState& tr = tracks_[t];
    if (!tr.instrument) return;
    const int v = std::min<int>(tr.volume, 127) >> 1;
    int b = instrument_byte(tr, 5) & 0x3F;
    if (instrument_byte(tr, 2) & 1) b = std::min(b + v, 63);
    tr.mod_tl = static_cast<std::uint8_t>(b);
    tr.car_tl = static_cast<std::uint8_t>(std::min((instrument_byte(tr, 6) & 0x3F) + v, 63));
    apply_tremolo_levels(t);
}

// Writes both total-level registers from the base levels and the tremolo attenuations, when they change.
void SongSequencer::apply_tremolo_levels(int t) {
    TrackState& tr = tracks_[t];
    const int o = kOperatorOffset[t];
    const auto level = [](std::uint8_t shadow, int base, int trem) {
        // The tremolo removes a share of the loudness left above silence. Base 23 leaves 40; with
        // tremolo 64 of 127, 20 of it goes and the level becomes 43. The two key-scaling bits come
        // from the shadow.
        const int x = 63 - base;
        const int kept = std::max(x - x * trem / 127, 0);
        return static_cast<std::uint8_t>((shadow & 0xC0) | (63 - kept));
    };
    const std::uint8_t mod = level(tr.reg40_mod, tr.mod_tl, tr.mod_trem);
    if (mod != tr.reg40_mod) {
        tr.reg40_mod = mod;
        queue(0x40 + o, mod);
    }
    const std::uint8_t car = level(tr.reg40_car, tr.car_tl, tr.car_trem);
    if (car != tr.reg40_car) {
        tr.reg40_car = car;
        queue(0x43 + o, car);
    }
}

void SongSequencer::note(int t, int number) {
    TrackState& tr = tracks_[t];
    // A gate of zero is a rest. Forgetting the last note makes the next one set its pitch anew.
    if (tr.gate == 0) {
        tr.last_note = 0xFF;
        if (tr.flags & 0x80) key_off(t);
    } else {
        const int m = number + tr.transpose;
        int block = 7;
        int semitone = 0;
        int id = 0;
        // Notes outside the eight blocks are folded by octaves into the lowest or highest one: -5
        // plays semitone 7 of block 0, and 100 plays semitone 4 of block 7.
        if (m < 0) {
            block = 0;
            semitone = ((m % 12) + 12) % 12;
            id = semitone;
        } else if (m <= 95) {
            block = m / 12;
            semitone = m % 12;
            id = m;
        } else {
            semitone = m % 12;
            id = 84 + semitone;
        }
        const bool tied = (tr.flags & 0x20) != 0;
        // A tied note of the same pitch simply sounds on, and one of another pitch changes the
        // frequency without a new attack. An untied note goes through key off first, because the
        // chip starts an attack only when the key bit goes from off to on.
        if (!tied || id != tr.last_note) {
            if ((tr.flags & 0x80) && !tied) key_off(t);
            tr.last_note = static_cast<std::uint8_t>(id);
            const auto word = static_cast<std::uint16_t>(block * 1024 + kFrequency[semitone]);
            set_frequency(t, word);
            tr.base_freq = word;
            if (!tied) {
                tr.reg_b0 |= 0x20;
                queue(0xB0 + t, tr.reg_b0);
                tr.flags |= 0xC0;
                // Both low bits set is the state in which lfo() starts afresh, delay included.
                tr.fx |= 0x03;
                tr.release_left = 0;
            }
            tr.fx &= ~0x40;
        }
        // A slide command only arms the slide; it starts here with the note that follows. The
        // armed bit is cleared below, so it serves one note.
        if (tr.flags & 0x02) tr.fx |= 0x40;
    }
    tr.wait = tr.duration;
    tr.gate_left = tr.gate;
    tr.flags &= ~0x22;
    // A gate longer than the duration is still running when the next note comes, which ties the
    // two.
    if (tr.gate > tr.duration) tr.flags |= 0x20;
}

// Bends from base_freq rather than from the current register, so repeated calls do not add up.
// Amount and range are fractions of 32767. With both at full, 577 becomes 1154, which is halved to
// 577 one block higher; at full downwards it becomes 288 in the same block.
std::uint16_t SongSequencer::bend(int t, std::int32_t amount, std::uint32_t range) {
    TrackState& tr = tracks_[t];
    const std::uint64_t f = tr.base_freq & 0x3FF;
    std::uint32_t block = (tr.base_freq >> 10) & 7;
    std::uint64_t bent = 0;
    if (amount >= 0) {
        bent = f + (static_cast<std::uint64_t>(amount) * f / 32767) * range / 32767;
        if (bent >= 1024) {
            std::uint32_t s = 0;
            while ((bent >> s) >= 1024)
                ++s;
            if (block + s <= 7) {
                block += s;
                bent >>= s;
            } else {
                // There is no block above 7, so the pitch stops at the highest number.
                block = 7;
                bent = 1023;
            }
        }
    } else {
        const std::uint64_t down =
            static_cast<std::uint64_t>(-static_cast<std::int64_t>(amount)) * range / 32767;
        bent = f * 32767 / (down + 32767);
    }
    const auto word = static_cast<std::uint16_t>(block * 1024 + bent);
    set_frequency(t, word);
    return word;
}

// A carry out of the 16-bit accumulator is a tick, so there is at most one per clock. The 8-bit
// one carries 54 times in 256 clocks, about 61 frames a second at any tempo. Ticks go first, so a
// note is already in place for this clock's effects.
void SongSequencer::clock() {
    const std::uint32_t tempo_sum = std::uint32_t{tempo_acc_} + tempo_step_;
    tempo_acc_ = static_cast<std::uint16_t>(tempo_sum);
    if (tempo_sum > 0xFFFF) {
        ++ticks_;
        for (int t = 0; t < kTracks; ++t)
            if (tracks_[t].pos) tick_track(t);
    }
    const std::uint32_t effects_sum = std::uint32_t{effects_acc_} + 54;
    effects_acc_ = static_cast<std::uint8_t>(effects_sum);
    if (effects_sum > 0xFF) {
        effects_frame();
        ++frames_;
    }
}

void SongSequencer::tick_track(int t) {
    TrackState& tr = tracks_[t];
    --tr.wait;
    if (tr.wait != 0) {
        // The gate is not counted on the tick that ends the note. With a duration of 10, gate 9
        // releases the key on the ninth tick, while gate 10 leaves it to the next note.
        if (tr.gate_left != 0 && --tr.gate_left == 0) key_off(t);
        return;
    }
    read_events(t);
}

void SongSequencer::read_events(int t) {
    TrackState& tr = tracks_[t];
    int others = 0;
    while (tr.pos) {
        if (event(t, *tr.pos)) return;
        // Commands take no time, so a loop without notes would spin here forever. The limit stops
        // the track and reports it.
        if (++others >= kEventLimit && tr.pos) {
            tr.pos.reset();
            error_ = fmt::format("track {}: 100000 events without a note (a loop without notes?)", t);
        }
    }
}

// Carries out the event at p and returns true for a note or rest, which ends reading for this
// tick. Reading past the song's end counts as 0xFF, the end of the track.
bool SongSequencer::event(int t, std::size_t p) {
    TrackState& tr = tracks_[t];
    const std::uint8_t op = p < song_.size() ? song_[p] : 0xFF;
    if (op < 0x60) {
        tr.duration = byte(p + 1);
        tr.gate = byte(p + 2);
        tr.pos = p + 3;
        note(t, op);
        return true;
    }
    // The short form reuses the duration and gate of the last full note.
    if (op < 0xC0) {
        tr.pos = p + 1;
        note(t, op - 0x60);
        return true;
    }
    tr.pos = p + 1;
    if (op < 0xD0) return false;
    if (op == 0xD0) {
        if (!tr.repeat_start) tr.repeat_start = p + 1;
        return false;
    }
    if (op < 0xE0) {
        if (!tr.repeat_start) return false;
        // The first arrival loads the count, later ones lower it, and zero goes on past the
        // command. 0xD2 jumps back twice, so the section plays three times.
        if (tr.repeat_count == 0) {
            tr.repeat_exit = p + 1;
            tr.repeat_count = op & 0x0F;
        } else {
            --tr.repeat_count;
        }
        if (tr.repeat_count != 0)
            tr.pos = *tr.repeat_start;
        else
            tr.repeat_start.reset();
        return false;
    }
    if (op < 0xEE) {
        tr.pos = p + 2;
        return false;
    }
    const std::uint8_t b1 = byte(p + 1);
    switch (op) {
        case 0xEE:
        case 0xEF: {
            const std::uint8_t bit = op == 0xEE ? 0x80 : 0x40;
            reg_bd_ = static_cast<std::uint8_t>((b1 & 1) ? reg_bd_ | bit : reg_bd_ & ~bit);
            queue(0xBD, reg_bd_);
            tr.pos = p + 2;
            break;
        }
        case 0xF0:
            tr.volume = b1 & 0x7F;
            tr.pos = p + 2;
            update_levels(t);
            break;
        case 0xF1: {
            // Converts a timer-style value to a tempo: 220 gives 78125 / (18 x 36) = 120. The
            // divisor is at least 18.
            const std::uint32_t q = (78125u / (18u * (256u - b1))) % 256;
            if (q != 0) {
                tempo_ = static_cast<std::uint16_t>(q);
                tempo_step_ = tempo_step(q);
                tempo_acc_ = 0;
            }
            tr.pos = p + 2;
            break;
        }
        case 0xF2:
            // Zero is ignored because ticks would stop for good, and with them the dry run's way
            // to its bound.
            if (b1 != 0) {
                tempo_ = b1;
                tempo_step_ = tempo_step(b1);
                tempo_acc_ = 0;
            }
            tr.pos = p + 2;
            break;
        case 0xF3:
            tr.pos = p + 2;
            break;
        case 0xF4:
            // The position moves on before the call, since instrument() clears it on an error and
            // must have the last word.
            tr.pos = p + 3;
            instrument(t, p);
            break;
        case 0xF5:
            tr.pos = p + 3;
            break;
        case 0xF6:
        case 0xF7:
            tr.pos = p + 3;
            slide(t, op, p);
            break;
        case 0xF8:
            if (!(tr.fx & 0x80)) {
                tr.flags |= 0x08;
                if (tr.flags & 0x04) tr.fx |= 0x83;
            }
            break;
        case 0xF9:
            if (tr.fx & 0x80) {
                tr.flags &= ~0x08;
                tr.fx &= ~0x80;
                if (tr.flags >= 0x40) {
                    set_frequency(t, tr.base_freq);
                    tr.mod_trem = 0;
                    tr.car_trem = 0;
                    update_levels(t);
                }
            }
            break;
        case 0xFD:
            // A count of 1 means the last pass, which is left early for the place behind the
            // repeat command.
            if (tr.repeat_count == 1) {
                tr.repeat_count = 0;
                tr.repeat_start.reset();
                tr.pos = tr.repeat_exit;
            }
            break;
        case 0xFE:
            tr.loop_point = p + 1;
            // Loop and end ticks describe the first pass only; later passes must not overwrite
            // them.
            if (!tr.ended) tr.loop_tick = ticks_;
            break;
        case 0xFF:
            if (!tr.ended) {
                tr.ended = true;
                tr.end_tick = ticks_;
            }
            // Without a loop command this is the track's own start.
            tr.pos = tr.loop_point;
            break;
        default:  // 0xFA-0xFC
            break;
    }
    return false;
}

void SongSequencer::instrument(int t, std::size_t p) {
    TrackState& tr = tracks_[t];
    const auto relative = static_cast<std::int16_t>(byte(p + 1) | (byte(p + 2) << 8));
    // The offset is signed and counts from the command byte: bytes 0x9C 0xFF at position 500 mean
    // -100, so the instrument is at 400.
    const std::int64_t at = static_cast<std::int64_t>(p) + relative;
    if (at < 0 || static_cast<std::uint64_t>(at) + kInstrumentSize > song_.size()) {
        tr.pos.reset();
        error_ = fmt::format("track {}: the instrument at {} is outside the song", t, at);
        return;
    }
    tr.instrument = static_cast<std::size_t>(at);
    reset_channel(t);
    const int o = kOperatorOffset[t];
    const int regs[11] = {0x20 + o, 0x23 + o, 0xC0 + t, 0xE0 + o, 0xE3 + o, 0x40 + o,
                          0x43 + o, 0x60 + o, 0x63 + o, 0x80 + o, 0x83 + o};
    for (std::size_t i = 0; i < 11; ++i)
        queue(regs[i], instrument_byte(tr, i));
    // The raw level bytes have just been queued, so the shadows take them over; update_levels()
    // then writes only what the track's volume changes.
    tr.reg40_mod = instrument_byte(tr, 5);
    tr.reg40_car = instrument_byte(tr, 6);
    tr.transpose = static_cast<std::int8_t>(instrument_byte(tr, 11));
    tr.fx &= ~0x80;
    tr.flags &= ~0x04;
    if (instrument_byte(tr, 21) != 0) {
        tr.flags |= 0x04;
        // If the LFO was switched on earlier, a new instrument that has one starts it straight
        // away.
        if (tr.flags & 0x08) {
            tr.fx |= 0x80;
            tr.fx_count = 0;
            tr.fx_dir = 1;
            tr.fx_value = 0;
        }
    }
    tr.mod_trem = 0;
    tr.car_trem = 0;
    update_levels(t);
}

void SongSequencer::slide(int t, std::uint8_t opcode, std::size_t p) {
    TrackState& tr = tracks_[t];
    const auto semitones = static_cast<std::int8_t>(byte(p + 1));
    const std::uint32_t b2 = byte(p + 2);
    if (semitones < 0)
        tr.fx |= 0x04;
    else
        tr.fx &= ~0x04;
    const int size = std::abs(static_cast<int>(semitones));
    std::uint32_t frames = b2 + 1;
    if (opcode == 0xF6) {
        // Turns a length in ticks into effect frames at the current tempo; zero stands for 256
        // ticks. 48 ticks at tempo 120 make 60000 / 1920 = 31 frames, about half a second either
        // way. For 0xF7 the byte gives the frames directly.
        const std::uint32_t span = b2 != 0 ? b2 * 1250 : 320000;
        frames = std::max<std::uint32_t>(1, span / (std::max<std::uint32_t>(tempo_, 1) * 16));
    }
    tr.fx_step = static_cast<std::uint16_t>(32768 / frames);
    // A distance above an octave has no table entry and leaves the pitch unchanged.
    tr.fx_range = size <= 12 ? kSlideRange[size] : 0;
    tr.fx_count = 0;
    tr.fx_dir = 1;
    tr.fx_value = 0;
    tr.flags |= 0x02;
    set_frequency(t, tr.base_freq);
    tr.mod_trem = 0;
    tr.car_trem = 0;
    update_levels(t);
}

void SongSequencer::effects_frame() {
    for (int t = 0; t < kTracks; ++t) {
        TrackState& tr = tracks_[t];
        // A slide takes precedence, and the LFO waits until it is done.
        if (tr.fx & 0x40) {
            if (tr.fx_value != 32767) {
                const std::int16_t next = add16(tr.fx_value, tr.fx_step);
                // The value only rises from zero, so a change of sign means it has passed the top
                // and is held there.
                tr.fx_value = sign_changed(tr.fx_value, next) ? std::int16_t{32767} : next;
            }
            const std::int32_t amount = (tr.fx & 0x04) ? -tr.fx_value : tr.fx_value;
            const std::uint16_t word = bend(t, amount, tr.fx_range);
            if (tr.fx_value == 32767) {
                // The pitch reached becomes the base, so that a later LFO swings around it.
                tr.base_freq = word;
                tr.fx &= ~0x40;
            }
        } else if (!tr.instrument) {
        } else if (!(tr.fx & 0x80)) {
            ++tr.fx_count;
        } else if (tr.flags < 0x40) {
            // With no note since the channel's reset, the LFO is held at its starting state.
            tr.fx |= 0x03;
            ++tr.fx_count;
        } else {
            lfo(t);
        }
    }
}

void SongSequencer::lfo(int t) {
    TrackState& tr = tracks_[t];
    // Counts down the 255 frames after a key off, then silences the channel.
    if (tr.release_left != 0 && --tr.release_left == 0) reset_channel(t);

    const std::uint32_t speed = instrument_byte(tr, 12) | (instrument_byte(tr, 13) << 8);
    tr.fx_step = static_cast<std::uint16_t>(speed);
    tr.fx_range = kLfoRange[instrument_byte(tr, 16) & 0x0F];
    const auto set_state = [&tr](int state) { tr.fx = static_cast<std::uint8_t>((tr.fx & ~0x03) | state); };
    if (speed == 0) {
        set_state(3);
        ++tr.fx_count;
        return;
    }
    const std::uint8_t raw_shape = instrument_byte(tr, 14);
    switch (tr.fx & 0x03) {
        case 0:
            ++tr.fx_count;
            return;
        case 1:
            if (--tr.fx_count != 0) return;
            tr.fx_dir = 1;
            tr.fx_value = 0;
            set_state(2);
            break;
        case 3: {
            set_state(1);
            const std::uint32_t delay = instrument_byte(tr, 20);
            // A delay of 5 waits 17 frames before the LFO runs. A delay of 1 starts the wave from
            // zero at once, and 0 takes the count from the common frame counter and leaves the
            // value alone, except for the one-shot ramp, which has to begin at the bottom.
            if (delay >= 2) {
                tr.fx_count = static_cast<std::uint16_t>(4 * delay - 3);
                return;
            }
            if (delay == 1 || raw_shape == 4) {
                tr.fx_count = 0;
                tr.fx_dir = 1;
                tr.fx_value = 0;
            } else {
                tr.fx_count = frames_;
            }
            set_state(2);
            break;
        }
        default:
            break;
    }

    const std::int32_t l = static_cast<std::int32_t>(speed);
    std::int32_t out = 0;
    switch (raw_shape >= 5 ? 0 : raw_shape) {
        case 1: {  // square
            // Half a wave in frames: speed 4000 gives 8 frames high and 8 low. High speeds would
            // give zero, hence the minimum of 1.
            const std::uint32_t period = std::max<std::uint32_t>(32767 / speed, 1);
            if ((tr.fx_count / period) & 1) {
                tr.fx_value = -32768;
                out = -32767;
            } else {
                tr.fx_value = 32767;
                out = 32767;
            }
            break;
        }
        case 2: {  // bounce: turns round where the next step would overflow
            const std::int32_t step =
                static_cast<std::int16_t>(static_cast<std::uint16_t>(2 * l * tr.fx_dir));
            const std::int32_t next = tr.fx_value + step;
            if (next < -32768 || next > 32767)
                tr.fx_dir = static_cast<std::int16_t>(-tr.fx_dir);
            else
                tr.fx_value = static_cast<std::int16_t>(next);
            out = tr.fx_value;
            break;
        }
        case 3: {  // random, a new value every period
            // Setting the lowest bit keeps the divisor from being zero; speed 8000 gives 5 frames.
            // The random value is shared between tracks, so a draw for one moves the sequence on
            // for the others.
            const std::int32_t period = static_cast<std::int32_t>(32767 / speed) | 1;
            if (static_cast<std::int16_t>(tr.fx_count) % period == 0) random_ = (random_ * 899) % 32767;
            out = random_;
            break;
        }
        case 4: {  // one-shot ramp that stops at the top
            if (tr.fx_value != 32767) {
                const std::int16_t next = add16(tr.fx_value, l * tr.fx_dir);
                tr.fx_value = sign_changed(tr.fx_value, next) ? std::int16_t{32767} : next;
            }
            out = tr.fx_value;
            break;
        }
        default: {  // reflect
            const std::int16_t next = add16(tr.fx_value, l * tr.fx_dir);
            // A rising ramp that flips its sign at the top instead of wrapping: from 30000 with
            // speed 4000 it goes to -30000 and climbs again.
            tr.fx_value = sign_changed(tr.fx_value, next) ? add16(0, -tr.fx_value) : next;
            out = tr.fx_value;
            break;
        }
    }
    if (out == -32768) out = -32767;

    // Depth is signed, so a negative one turns the wave upside down. Depth 64 of 127 at the peak
    // gives 16512, which with range 1948 raises 577 to 594, half a semitone.
    const std::int32_t depth = static_cast<std::int8_t>(instrument_byte(tr, 15));
    bend(t, depth * out / 127, tr.fx_range);

    // The tremolo needs the wave as an unsigned 16-bit value. Square becomes 0 or 65535, and the
    // doubled shapes span 0 to 65534. The others are reinterpreted as they are, so -1 reads as
    // 65535.
    std::int32_t wave = out;
    if (raw_shape == 1)
        wave = out < 0 ? -1 : 0;
    else if (raw_shape == 2)
        wave = 2 * std::abs(out);
    else if (raw_shape == 4)
        wave = 2 * out;
    std::int32_t amplitude = static_cast<std::int8_t>(instrument_byte(tr, 17));
    if (amplitude < 0) {
        amplitude = (-amplitude) & 0x7F;
        // Inverting all bits swaps loud and quiet, 0 for 65535.
        wave = ~wave;
    }
    // The result is at most 127, the full scale apply_tremolo_levels() divides by. Each operator
    // takes its own share in fifteenths: 8 of 127 gives 67.
    const std::uint32_t k = static_cast<std::uint16_t>(wave) * static_cast<std::uint32_t>(amplitude) / 65534;
    tr.mod_trem = static_cast<std::uint8_t>((instrument_byte(tr, 18) & 0x0F) * k / 15);
    tr.car_trem = static_cast<std::uint8_t>((instrument_byte(tr, 19) & 0x0F) * k / 15);
    apply_tremolo_levels(t);
    ++tr.fx_count;
}

}  // namespace kestrel::import::music
