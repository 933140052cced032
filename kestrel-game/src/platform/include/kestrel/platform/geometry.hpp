#pragma once

// Plain value types shared by every platform interface and the drawing code above it.
namespace kestrel::platform {

struct Point {
    float x = 0;
    float y = 0;

    friend constexpr bool operator==(const Point&, const Point&) = default;
    friend constexpr Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
};

struct Size {
    float w = 0;
    float h = 0;

    friend constexpr bool operator==(const Size&, const Size&) = default;
};

// x, y is the top left corner; y grows downward.
struct Rect {
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;

    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// Straight (not premultiplied) RGBA, each channel in 0..1.
struct Color {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 1;

    friend constexpr bool operator==(const Color&, const Color&) = default;
};

inline constexpr Color kWhite{1, 1, 1, 1};
inline constexpr Color kBlack{0, 0, 0, 1};

}  // namespace kestrel::platform
