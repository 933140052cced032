#pragma once

// Assembles songs and music files: tracks of events by name, instruments laid out after the tracks, and the
// directory of a music file. The tests build their songs with it, and so does the media generator.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

namespace kestrel::import::music::assembler {

using Bytes = std::vector<std::uint8_t>;

// One 22-byte instrument record; the fields are named after their registers and LFO parameters.
struct Instrument {
    std::uint8_t reg20_mod = 0x01, reg20_car = 0x01;
    std::uint8_t reg_c0 = 0x00;
    std::uint8_t wave_mod = 0, wave_car = 0;
    std::uint8_t reg40_mod = 0x10, reg40_car = 0x00;
    std::uint8_t reg60_mod = 0xF4, reg60_car = 0xF4;
    std::uint8_t reg80_mod = 0x24, reg80_car = 0x24;
    std::int8_t transpose = 0;
    std::uint16_t lfo_speed = 0;
    std::uint8_t lfo_shape = 0;
    std::int8_t lfo_pitch = 0;
    std::uint8_t lfo_range = 0;
    std::int8_t lfo_amplitude = 0;
    std::uint8_t trem_mod = 0, trem_car = 0;
    std::uint8_t lfo_delay = 0;
    std::uint8_t lfo_enable = 0;

    std::array<std::uint8_t, 22> bytes() const {
        return {reg20_mod,
                reg20_car,
                reg_c0,
                wave_mod,
                wave_car,
                reg40_mod,
                reg40_car,
                reg60_mod,
                reg60_car,
                reg80_mod,
                reg80_car,
                static_cast<std::uint8_t>(transpose),
                static_cast<std::uint8_t>(lfo_speed & 0xFF),
                static_cast<std::uint8_t>(lfo_speed >> 8),
                lfo_shape,
                static_cast<std::uint8_t>(lfo_pitch),
                lfo_range,
                static_cast<std::uint8_t>(lfo_amplitude),
                trem_mod,
                trem_car,
                lfo_delay,
                lfo_enable};
    }
};

class Track {
  public:
    // A note with its own duration and gate (events 0x00-0x5F).
    Track& note(int number, int duration, int gate) { return put({number, duration, gate}); }
    // A note with the current duration and gate (events 0x60-0xBF).
    Track& short_note(int number) { return put({0x60 + number}); }
    // A note of gate 0: silence that keys off a sounding note.
    Track& rest(int duration) { return put({0, duration, 0}); }
    Track& repeat_start() { return put({0xD0}); }
    Track& repeat_end(int count) { return put({0xD0 | count}); }
    Track& repeat_break() { return put({0xFD}); }
    Track& loop_point() { return put({0xFE}); }
    Track& end() { return put({0xFF}); }
    Track& tremolo_depth(int on) { return put({0xEE, on}); }
    Track& vibrato_depth(int on) { return put({0xEF, on}); }
    Track& volume(int v) { return put({0xF0, v}); }
    Track& timer_tempo(int b) { return put({0xF1, b}); }
    Track& tempo(int bpm) { return put({0xF2, bpm}); }
    Track& slide(int semitones, int length) { return put({0xF6, semitones & 0xFF, length}); }
    Track& slide_frames(int semitones, int frames) { return put({0xF7, semitones & 0xFF, frames}); }
    Track& lfo_on() { return put({0xF8}); }
    Track& lfo_off() { return put({0xF9}); }
    // The instrument of the song's list at `index`; its offset is filled in when the song is assembled.
    Track& instrument(int index) {
        fixups_.push_back({bytes_.size(), index});
        return put({0xF4, 0, 0});
    }
    // An instrument event with a raw relative offset, wherever it points.
    Track& instrument_at(int relative) { return put({0xF4, relative & 0xFF, (relative >> 8) & 0xFF}); }
    Track& raw(std::initializer_list<int> bytes) { return put(bytes); }

    const Bytes& bytes() const { return bytes_; }
    const std::vector<std::pair<std::size_t, int>>& fixups() const { return fixups_; }

  private:
    Track& put(std::initializer_list<int> bytes) {
        for (int b : bytes)
            bytes_.push_back(static_cast<std::uint8_t>(b));
        return *this;
    }
    Bytes bytes_;
    std::vector<std::pair<std::size_t, int>> fixups_;
};

class SongBuilder {
  public:
    int add_instrument(const Instrument& instrument) {
        instruments_.push_back(instrument);
        return static_cast<int>(instruments_.size()) - 1;
    }
    Track& track(int t) {
        if (!tracks_[t]) tracks_[t].emplace();
        return *tracks_[t];
    }

    // The track table, the tracks in order, then the instruments.
    Bytes build() const {
        Bytes song(14, 0);
        std::array<std::size_t, 7> starts{};
        for (int t = 0; t < 7; ++t) {
            if (!tracks_[t]) continue;
            starts[t] = song.size();
            song[2 * t] = static_cast<std::uint8_t>(starts[t]);
            song[2 * t + 1] = static_cast<std::uint8_t>(starts[t] >> 8);
            song.insert(song.end(), tracks_[t]->bytes().begin(), tracks_[t]->bytes().end());
        }
        std::vector<std::size_t> records;
        for (const Instrument& i : instruments_) {
            records.push_back(song.size());
            const auto bytes = i.bytes();
            song.insert(song.end(), bytes.begin(), bytes.end());
        }
        for (int t = 0; t < 7; ++t) {
            if (!tracks_[t]) continue;
            for (const auto& [at, index] : tracks_[t]->fixups()) {
                const std::size_t p = starts[t] + at;
                const auto relative = static_cast<std::uint16_t>(records.at(index) - p);
                song[p + 1] = static_cast<std::uint8_t>(relative);
                song[p + 2] = static_cast<std::uint8_t>(relative >> 8);
            }
        }
        return song;
    }

  private:
    std::array<std::optional<Track>, 7> tracks_;
    std::vector<Instrument> instruments_;
};

// A music file: the song count, one (offset, size) entry per song, then the songs back to back.
inline Bytes music_file(const std::vector<Bytes>& songs) {
    Bytes file;
    const auto put16 = [&file](std::size_t v) {
        file.push_back(static_cast<std::uint8_t>(v));
        file.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    put16(songs.size());
    std::size_t offset = 0;
    for (const Bytes& s : songs) {
        put16(offset & 0xFFFF);
        put16(offset >> 16);
        put16(s.size());
        offset += s.size();
    }
    for (const Bytes& s : songs)
        file.insert(file.end(), s.begin(), s.end());
    return file;
}

}  // namespace kestrel::import::music::assembler
