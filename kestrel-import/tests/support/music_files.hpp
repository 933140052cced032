#pragma once

// Test side: music files of tiny songs, as the install keeps its music.

#include <cstdint>
#include <vector>

#include "kestrel/import/music/song_assembler.hpp"

namespace kestrel::import::testing {

// A plucked FM voice, loud enough that a song played with it is heard.
inline music::assembler::Instrument audible_voice() {
    music::assembler::Instrument fm;
    fm.reg20_mod = 0x21;
    fm.reg20_car = 0x21;
    fm.reg_c0 = 0x0C;
    fm.reg40_mod = 0x1A;
    fm.reg40_car = 0x04;
    fm.reg60_mod = 0xF2;
    fm.reg60_car = 0xF3;
    fm.reg80_mod = 0x35;
    fm.reg80_car = 0x25;
    return fm;
}

// A song of three short notes from `note` up that loops from its start: about a quarter of a second.
inline std::vector<std::uint8_t> tiny_song(int note) {
    music::assembler::SongBuilder b;
    const int voice = b.add_instrument(audible_voice());
    auto& track = b.track(0).instrument(voice).volume(20);
    for (int step : {0, 4, 7})
        track.note(36 + note % 24 + step, 8, 6);
    track.end();
    return b.build();
}

// A music file of `songs` tiny songs, each a note higher than the one before.
inline std::vector<std::uint8_t> music_file(int songs) {
    std::vector<std::vector<std::uint8_t>> list;
    for (int i = 0; i < songs; ++i)
        list.push_back(tiny_song(12 + i));
    return music::assembler::music_file(list);
}

}  // namespace kestrel::import::testing
