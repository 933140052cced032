#pragma once

#include <cstdint>
#include <string_view>

#include "kestrel/game/gfx/draw.hpp"

// The painted scene that stands in for a missing background picture, and the hills and hashes it is made of.
namespace kestrel::game::gfx {

enum class BackdropKind : std::uint8_t { Plain = 0, Landscape = 1, Night = 2, Hall = 3 };

struct BackdropPalette {
    Color top;
    Color bottom;
    BackdropKind kind = BackdropKind::Plain;

    friend constexpr bool operator==(const BackdropPalette&, const BackdropPalette&) = default;
};

// A well-mixed value in [0, 1] for a 32-bit key: the same key always gives the same value.
[[nodiscard]] float hash_unit(std::uint32_t k);

// The named palettes ("camp", "night", "palace", ...; matched case-sensitively); any other name gets a
// landscape in a colour hashed from the name.
[[nodiscard]] BackdropPalette backdrop_palette(std::string_view name);

struct RidgeDivisors {
    float d1 = 11;
    float d2 = 27;
    float d3 = 61;
};

// One layer of hills filled down to `height`, shaped by three sines whose phases come from the seed.
void draw_ridge(platform::Renderer& r, float width, float height, std::uint32_t seed, float base,
                float amplitude, Color color, RidgeDivisors divisors);

// The scene painted for a missing background: the palette's sky, then by kind stars, hills and mist, or a
// hall of pillars and lanterns, then shades at the top and bottom. The same name paints the same scene.
void draw_scene_placeholder(platform::Renderer& r, float width, float height, std::string_view name,
                            float alpha);

}  // namespace kestrel::game::gfx
