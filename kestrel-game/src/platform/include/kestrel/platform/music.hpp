#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kestrel::platform {

// Walks the samples of a music stream: the intro once, then the main part, and the main part again from its
// first frame right after its last while looped. It hands out pieces of the parts' own buffers, so the mixer
// copies straight from them; it neither allocates nor locks, and may run on the audio thread.
class MusicReader {
  public:
    MusicReader() = default;
    // Both parts hold whole frames of `frame_bytes` bytes; a trailing partial frame is left out.
    MusicReader(std::span<const std::uint8_t> intro, std::span<const std::uint8_t> main, bool looped,
                std::size_t frame_bytes);

    // The next stretch of at most `max_bytes` (whole frames only), or an empty piece when the stream has
    // ended or `max_bytes` holds no frame.
    [[nodiscard]] std::span<const std::uint8_t> next(std::size_t max_bytes);
    [[nodiscard]] bool finished() const;

  private:
    std::span<const std::uint8_t> intro_;
    std::span<const std::uint8_t> main_;
    bool looped_ = false;
    std::size_t frame_bytes_ = 1;
    bool in_intro_ = false;
    std::size_t position_ = 0;  // bytes into the part being played
    bool ended_ = true;
};

}  // namespace kestrel::platform
