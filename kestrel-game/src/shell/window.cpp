#include "kestrel/game/shell/window.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace kestrel::game::shell {
namespace {

struct Rgb {
    std::uint8_t r, g, b;
};

constexpr Rgb kBlue{28, 47, 120};
constexpr Rgb kEdge{20, 34, 90};
constexpr Rgb kCream{232, 217, 168};
constexpr Rgb kGold{184, 160, 96};
constexpr Rgb kRed{200, 64, 47};
constexpr Rgb kShade{150, 44, 34};

// The flag on a 32-unit design grid: what lies at the design point, if anything.
const Rgb* flag_at(float x, float y, bool detailed) {
    // The pole with a knob on its top.
    if (x >= 7 && x < 9 && y >= 5 && y < 27) return &kCream;
    if (detailed && x >= 6 && x < 10 && y >= 4 && y < 6) return &kCream;
    // The pennant narrows a little towards its end, where a swallow tail is cut into it.
    if (x < 9 || x >= 26) return nullptr;
    const float taper = (x - 9) * 0.12f;
    const float top = 6 + taper;
    const float bottom = 18 - taper;
    if (y < top || y >= bottom) return nullptr;
    const float middle = (top + bottom) / 2;
    if (x >= 21 && std::abs(y - middle) < (x - 21) * 0.9f) return nullptr;
    if (x >= 12 && x < 16 && y >= 10 && y < 14) return &kCream;
    if (detailed && y >= middle + 1) return &kShade;
    return &kRed;
}

}  // namespace

platform::Image window_icon(std::uint32_t size) {
    platform::Image image{size, size, std::vector<std::uint8_t>(std::size_t{size} * size * 4)};
    const bool detailed = size >= 32;
    const std::uint32_t ring = std::max<std::uint32_t>(size / 32, 1);
    const float unit = static_cast<float>(size) / 32;
    for (std::uint32_t y = 0; y < size; ++y) {
        for (std::uint32_t x = 0; x < size; ++x) {
            const std::uint32_t depth = std::min({x, y, size - 1 - x, size - 1 - y});
            const Rgb* c = &kBlue;
            if (depth < ring) {
                // Lit from the top left: cream there, gold on the shadowed sides.
                c = !detailed || std::min(x, y) == depth ? &kCream : &kGold;
                if (detailed && (size - 1 - x == depth || size - 1 - y == depth)) c = &kGold;
            } else if (detailed && depth < 2 * ring) {
                c = &kEdge;
            } else if (const Rgb* flag = flag_at((static_cast<float>(x) + 0.5f) / unit,
                                                 (static_cast<float>(y) + 0.5f) / unit, detailed)) {
                c = flag;
            }
            std::uint8_t* p = &image.rgba[(std::size_t{y} * size + x) * 4];
            p[0] = c->r;
            p[1] = c->g;
            p[2] = c->b;
            p[3] = 255;
        }
    }
    return image;
}

std::vector<platform::Image> window_icons() {
    return {window_icon(16), window_icon(32), window_icon(64)};
}

namespace {

void put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

// One image as an .ico entry holds it: a BITMAPINFOHEADER of twice the height (the colours, then the mask),
// the BGRA rows bottom up, then a 1-bit mask of rows padded to 4 bytes, all clear since the icon is opaque.
std::vector<std::uint8_t> icon_entry(const platform::Image& image) {
    std::vector<std::uint8_t> out;
    const std::uint32_t mask_row = (image.width + 31) / 32 * 4;
    put32(out, 40);
    put32(out, image.width);
    put32(out, image.height * 2);
    put16(out, 1);
    put16(out, 32);
    put32(out, 0);
    put32(out, image.width * image.height * 4 + mask_row * image.height);
    for (int i = 0; i < 4; ++i)
        put32(out, 0);
    for (std::uint32_t row = image.height; row-- > 0;) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const std::uint8_t* p = &image.rgba[(std::size_t{row} * image.width + x) * 4];
            out.insert(out.end(), {p[2], p[1], p[0], p[3]});
        }
    }
    out.resize(out.size() + std::size_t{mask_row} * image.height, 0);
    return out;
}

}  // namespace

std::vector<std::uint8_t> program_icon_file() {
    constexpr std::uint32_t kSizes[] = {16, 24, 32, 48, 64, 256};
    constexpr std::uint32_t kCount = std::size(kSizes);
    std::vector<std::vector<std::uint8_t>> entries;
    for (const std::uint32_t size : kSizes)
        entries.push_back(icon_entry(window_icon(size)));
    std::vector<std::uint8_t> out;
    put16(out, 0);
    put16(out, 1);
    put16(out, kCount);
    std::uint32_t offset = 6 + 16 * kCount;
    for (std::uint32_t i = 0; i < kCount; ++i) {
        // A side of 256 is written as 0.
        out.push_back(static_cast<std::uint8_t>(kSizes[i] & 0xff));
        out.push_back(static_cast<std::uint8_t>(kSizes[i] & 0xff));
        out.push_back(0);
        out.push_back(0);
        put16(out, 1);
        put16(out, 32);
        put32(out, static_cast<std::uint32_t>(entries[i].size()));
        put32(out, offset);
        offset += static_cast<std::uint32_t>(entries[i].size());
    }
    for (const auto& entry : entries)
        out.insert(out.end(), entry.begin(), entry.end());
    return out;
}

platform::WindowConfig window_config() {
    platform::WindowConfig config;
    config.title = "Vardenholm Ascendant";
    config.width = kWindowWidth;
    config.height = kWindowHeight;
    config.resizable = true;
    config.min_width = kMinWindowWidth;
    config.min_height = kMinWindowHeight;
    config.vsync = true;
    config.icons = window_icons();
    return config;
}

}  // namespace kestrel::game::shell
