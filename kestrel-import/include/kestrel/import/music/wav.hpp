#pragma once

#include <cstdint>
#include <vector>

#include "kestrel/import/music/render.hpp"

namespace kestrel::import::music {

// A mono 16-bit RIFF/WAVE file of the intro followed by the main part. With an intro, a "smpl" chunk marks
// the main part as an endless forward loop; without one the player loops the whole file.
std::vector<std::uint8_t> write_wav_with_loop(const RenderedSong& song);

}  // namespace kestrel::import::music
