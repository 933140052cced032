/*
 * Builds a mono 16-bit PCM WAV file in memory from a rendered song, the intro followed directly by
 * the main part. If there is an intro, a "smpl" chunk after the samples marks the main part as the
 * loop. Writer puts each number low byte first, as RIFF requires.
 */
#include "kestrel/import/music/wav.hpp"

#include <string_view>

namespace kestrel::import::music {
namespace {

// Appends to a vector it only refers to, so the vector must outlive it.
class Writer {
  public:
    explicit Writer(std::vector<std::uint8_t>& out) : out_(out) {}
    void tag(std::string_view four) {
        for (char c : four)
            out_.push_back(static_cast<std::uint8_t>(c));
    }
    void u16(std::uint32_t v) {
        out_.push_back(static_cast<std::uint8_t>(v));
        out_.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    // Low half first: 0x12345678 becomes the bytes 78 56 34 12.
    void u32(std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }

  private:
    std::vector<std::uint8_t>& out_;
};

}  // namespace

std::vector<std::uint8_t> write_wav_with_loop(const RenderedSong& song) {
    // The counts are 32-bit fields of the file: they wrap like them.
    const auto intro = static_cast<std::uint32_t>(song.intro.size());
    const auto total = static_cast<std::uint32_t>(intro + song.main.size());
    // With no intro there is no loop chunk, and the `total - 1` below is not reached for an empty
    // song.
    const bool loop_chunk = intro > 0;

    std::vector<std::uint8_t> bytes;
    bytes.reserve(44 + 2 * (song.intro.size() + song.main.size()) + (loop_chunk ? 68 : 0));
    Writer w(bytes);
    w.tag("RIFF");
    // The RIFF size leaves out its own first 8 bytes, hence 36 rather than 44. The loop chunk adds
    // an 8-byte header and 60 bytes of body. 100 samples with a loop give 36 + 200 + 68 = 304.
    w.u32(36 + 2 * total + (loop_chunk ? 68 : 0));
    w.tag("WAVE");
    w.tag("fmt ");
    w.u32(16);
    w.u16(1);  // PCM
    w.u16(1);  // mono
    w.u32(song.rate);
    w.u32(song.rate * 2);
    w.u16(2);
    w.u16(16);
    w.tag("data");
    w.u32(2 * total);
    for (const auto* part : {&song.intro, &song.main})
        for (std::int16_t s : *part)
            w.u16(static_cast<std::uint16_t>(s));
    if (loop_chunk) {
        w.tag("smpl");
        w.u32(60);
        w.u32(0);  // manufacturer
        w.u32(0);  // product
        // Nanoseconds per sample, 22675 at a rate of 44100; a rate of 0 is replaced by 1 to avoid
        // dividing by zero.
        w.u32(1000000000u / (song.rate == 0 ? 1 : song.rate));
        w.u32(60);  // MIDI unity note
        w.u32(0);   // pitch fraction
        w.u32(0);   // SMPTE format
        w.u32(0);   // SMPTE offset
        w.u32(1);   // one loop
        w.u32(0);   // sampler data
        w.u32(0);   // cue point id
        w.u32(0);   // forward
        w.u32(intro);
        // The loop's end is the last sample played, not one past it: an intro of 100 and a main
        // part of 400 loop from 100 to 499.
        w.u32(total - 1);
        w.u32(0);  // fraction
        w.u32(0);  // endless
    }
    return bytes;
}

}  // namespace kestrel::import::music
