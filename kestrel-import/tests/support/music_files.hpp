#pragma once

// Test side: music files of tiny songs, as the install keeps its music.

#include <cstdint>
#include <vector>

#include "kestrel/import/music/song_assembler.hpp"

namespace kestrel::import::testing {

// A song of one short note that loops from its start: a few hundredths of a second.
inline std::vector<std::uint8_t> tiny_song(int note) {
    music::assembler::SongBuilder b;
    b.track(0).note(note, 4, 3).end();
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
