/*
 * Paints a small RGBA picture in memory, testing each pixel against simple shapes, then uploads it
 * through the given renderer and returns the texture in a handle; a failed upload is thrown as
 * std::runtime_error.
 */
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "kestrel/game/assets/load.hpp"
#include "kestrel/platform/renderer.hpp"

namespace kestrel::test {

// A 64 x 80 stand-in portrait: a warm face and shoulders on a blue-grey ground, framed by one light pixel.
inline game::assets::TextureHandle make_portrait(platform::Renderer& renderer) {
    constexpr int w = 64;
    constexpr int h = 80;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w * h * 4));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &rgba[static_cast<std::size_t>((y * w + x) * 4)];
            const int dx = x - 32;
            const int dy = y - 30;
            // Integer test for an ellipse around (32, 30): 14 * 14 * 4 is 784, so it reaches 14
            // pixels sideways and 16 up or down (16 * 16 * 3 = 768).
            const bool face = dx * dx * 4 + dy * dy * 3 <= 14 * 14 * 4;
            const bool body = y >= 52 && dx * dx <= (y - 40) * (y - 40);
            const bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1;
            // The frame is tested first because the shoulders widen to the picture's sides from y
            // = 72 and would otherwise paint over it.
            if (edge) {
                p[0] = p[1] = p[2] = 220;
            } else if (face) {
                p[0] = 232, p[1] = static_cast<std::uint8_t>(190 - y), p[2] = 150;
            } else if (body) {
                p[0] = 120, p[1] = 40, p[2] = static_cast<std::uint8_t>(40 + y);
            } else {
                p[0] = static_cast<std::uint8_t>(60 + y), p[1] = 80,
                p[2] = static_cast<std::uint8_t>(120 + x);
            }
            p[3] = 255;
        }
    auto texture = renderer.create_texture(w, h, rgba);
    if (!texture) throw std::runtime_error(texture.error());
    return game::assets::TextureHandle(std::move(*texture));
}

}  // namespace kestrel::test
