#pragma once

// Test side: the pictures of GRPAK.Q9 (the camp and battle frames with their empty areas, the officer
// status window and the event pictures) and the archive that holds them all.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/planar_packer.hpp"
#include "support/tfdce_writer.hpp"

namespace kestrel::import::testing {

struct Picture {
    std::size_t width, height;
    std::vector<std::uint8_t> pixels;

    void fill(std::size_t x, std::size_t y, std::size_t w, std::size_t h, std::uint8_t colour) {
        for (std::size_t j = y; j < y + h; ++j)
            for (std::size_t i = x; i < x + w; ++i)
                pixels[j * width + i] = colour;
    }
    [[nodiscard]] std::vector<std::uint8_t> entry() const {
        return testing::encode_tfdce(testing::pack_planes(pixels, width, height),
                                     static_cast<std::uint8_t>(width / 8),
                                     static_cast<std::uint16_t>(height));
    }
};

inline Picture frame_with_hole(std::size_t x, std::size_t y, std::size_t w, std::size_t h) {
    Picture p{640, 400, std::vector<std::uint8_t>(640 * 400, 5)};
    p.fill(x, y, w, h, 0);
    return p;
}
inline Picture battle_frame() {
    return frame_with_hole(16, 32, 416, 352);
}
inline Picture camp_frame() {
    return frame_with_hole(17, 15, 511, 322);
}

// Boxes black inside, their edges drawn in colour 7 on a window of colour 3.
inline Picture status_window() {
    Picture p{512, 320, std::vector<std::uint8_t>(512 * 320, 3)};
    struct Box {
        std::size_t x, y, w, h;
    };
    for (const Box b : {Box{320, 16, 64, 80}, Box{16, 64, 32, 32}, Box{160, 64, 32, 32}, Box{16, 128, 32, 32},
                        Box{160, 128, 32, 32}, Box{16, 192, 32, 32}, Box{160, 192, 32, 32}}) {
        p.fill(b.x, b.y, b.w, b.h, 7);
        p.fill(b.x + 1, b.y + 1, b.w - 2, b.h - 2, 0);
    }
    return p;
}

inline Picture event_picture(std::size_t entry) {
    Picture p{224, 144, std::vector<std::uint8_t>(224 * 144)};
    for (std::size_t i = 0; i < p.pixels.size(); ++i)
        p.pixels[i] = static_cast<std::uint8_t>((i / 7 + entry) % 16);
    return p;
}

// The 34 entries of a complete GRPAK.Q9, encoded once.
inline const std::vector<std::vector<std::uint8_t>>& good_entries() {
    static const std::vector<std::vector<std::uint8_t>> entries = [] {
        std::vector<std::vector<std::uint8_t>> out = {camp_frame().entry(), battle_frame().entry(),
                                                      status_window().entry()};
        for (std::size_t e = 3; e <= 33; ++e)
            out.push_back(event_picture(e).entry());
        return out;
    }();
    return entries;
}

}  // namespace kestrel::import::testing
