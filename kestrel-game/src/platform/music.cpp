/*
 * A byte cursor moves through the current part; a piece stops at that part's end, and the
 * following call switches or rewinds, so no piece spans two parts.
 */
#include "kestrel/platform/music.hpp"

#include <algorithm>

namespace kestrel::platform {
namespace {

std::span<const std::uint8_t> whole_frames(std::span<const std::uint8_t> part, std::size_t frame_bytes) {
    return part.first(part.size() - part.size() % frame_bytes);
}

}  // namespace

// A frame size of 0 becomes 1, since the remainders here and in next() divide by it.
MusicReader::MusicReader(std::span<const std::uint8_t> intro, std::span<const std::uint8_t> main, bool looped,
                         std::size_t frame_bytes)
    : looped_(looped), frame_bytes_(std::max<std::size_t>(frame_bytes, 1)) {
    intro_ = whole_frames(intro, frame_bytes_);
    main_ = whole_frames(main, frame_bytes_);
    in_intro_ = !intro_.empty();
    ended_ = intro_.empty() && main_.empty();
}

bool MusicReader::finished() const {
    return ended_;
}

std::span<const std::uint8_t> MusicReader::next(std::size_t max_bytes) {
    // With 4-byte frames, a max_bytes of 10 leaves room for 8.
    const std::size_t room = max_bytes - max_bytes % frame_bytes_;
    if (ended_ || room == 0) return {};
    std::span<const std::uint8_t> part = in_intro_ ? intro_ : main_;
    if (position_ == part.size()) {
        // The end of a part: the intro hands over to the main part, the main part starts again or stops.
        position_ = 0;
        if (in_intro_) {
            in_intro_ = false;
        } else if (!looped_) {
            ended_ = true;
            return {};
        }
        part = main_;
        // An intro without a main part ends here, even when looped.
        if (part.empty()) {
            ended_ = true;
            return {};
        }
    }
    const std::size_t take = std::min(room, part.size() - position_);
    const std::span<const std::uint8_t> piece = part.subspan(position_, take);
    position_ += take;
    // An unlooped main part ends with its last piece, so finished() needs no further, empty call.
    if (!in_intro_ && !looped_ && position_ == part.size()) ended_ = true;
    return piece;
}

}  // namespace kestrel::platform
