/*
 * Gives the fake font text sizes from plain arithmetic, so expected layouts can be worked out by
 * hand.
 */
#include "support/recording.hpp"

#include "kestrel/text/utf8.hpp"

namespace kestrel::test {

platform::TextExtent FakeFont::measure(std::string_view text, std::uint16_t pixel_size, float scale) {
    const float size = static_cast<float>(pixel_size);
    // With the default ratio, two characters at size 12 and scale 1 give 20 wide, 12 high and a
    // baseline at 9.
    return {static_cast<float>(kestrel::text::count_chars(text)) * ratio_ * size * scale, size * scale,
            0.75f * size * scale};
}

platform::TextExtent FakeFont::draw(std::string_view text, Point baseline, std::uint16_t pixel_size,
                                    float scale, Color color) {
    if (calls_ != nullptr) calls_->push_back(TextDraw{std::string(text), baseline, pixel_size, scale, color});
    return measure(text, pixel_size, scale);
}

}  // namespace kestrel::test
