/*
 * Draws the sheet of each effect and a TOML table telling how to cut and play it. `make_effects`
 * asks `frame_of` for every frame of an id; that picks a drawing by the words in the id and runs
 * it on a blank image, which is then outlined and set into the row. A drawing keeps nothing from
 * one frame to the next: shapes follow from the frame number and from hashes, so nothing depends
 * on drawing order between frames.
 */
#include <cmath>
#include <functional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "media.hpp"

// Effect sheets: one row of frames each, shown centred on a map cell.

namespace kestrel::media {
namespace {

// The side of a small frame. The drawings place their shapes by fixed numbers meant for 32 pixels,
// so they would not follow a change here.
constexpr int S = 32;
constexpr int kFrames = 8;
constexpr float kPi = 3.14159265f;
using Draw = std::function<void(Image&, int frame)>;

// Runs from 0 at the first frame to exactly 1 at the last, 7/7, which needs at least two frames.
float progress(int frame) {
    return static_cast<float>(frame) / static_cast<float>(kFrames - 1);
}

void fire(Image& i, int f) {
    const float t = progress(f);
    // The flames are 8 high at both ends of the effect and near 22 in the middle frames.
    const float h = 8.0f + 14.0f * std::sin(t * kPi);
    for (int k = 0; k < 5; ++k) {
        // The hash takes the frame, so a tongue flickers sideways; its width below is hashed
        // without the frame and stays the same throughout.
        const float x = 8.0f + static_cast<float>(k) * 4.0f + (hash_unit(3, k, f) - 0.5f) * 2.0f;
        const float r = 3.0f + hash_unit(5, k) * 2.0f;
        const float top = 28.0f - h * (0.6f + 0.4f * hash_unit(7, k, f));
        const Point tongue[] = {{x - r, 28}, {x, top}, {x + r, 28}};
        polygon(i, tongue, c::red2);
        const Point inner[] = {{x - r * 0.5f, 28}, {x, top + h * 0.35f}, {x + r * 0.5f, 28}};
        polygon(i, inner, c::gold3);
    }
    // Sparks appear from the third frame and climb as t grows.
    if (f >= 2)
        for (int k = 0; k < 4; ++k)
            i.set(6 + static_cast<int>(hash32(9, k, f) % 20), 20 - static_cast<int>(t * 16.0f) + k * 2,
                  c::gold4);
}

void water(Image& i, int f) {
    const float t = progress(f);
    const float r = 3.0f + t * 12.0f;
    ellipse(i, 16, 22, r, r * 0.45f, t < 0.7f ? c::blue3 : c::blue2);
    // Clearing a smaller ellipse leaves a ring 2 pixels wide at the sides. The drops come
    // afterwards so that this cannot erase them.
    ellipse(i, 16, 22, r - 2.0f, (r - 2.0f) * 0.45f, c::clear);
    for (int k = 0; k < 6; ++k) {
        const float a = static_cast<float>(k) / 6.0f * 2.0f * kPi;
        const float d = t * 11.0f;
        // The drops rise up to 12 pixels by mid-effect and come down again while they spread
        // outwards.
        const float y = 20.0f - std::sin(t * kPi) * 12.0f + std::sin(a) * 2.0f;
        disc(i, 16.0f + std::cos(a) * d, y, 1.5f, k % 2 ? c::blue4 : c::blue5);
    }
}

void rock(Image& i, int f) {
    const float t = progress(f);
    for (int k = 0; k < 4; ++k) {
        const float x = 7.0f + static_cast<float>(k) * 6.0f;
        // Each stone is a little ahead of the one to its left: in frame 4 the two on the right
        // have landed, and in frame 5 all four.
        const float fall = std::min(1.0f, t * 1.6f + static_cast<float>(k) * 0.08f);
        const float y = -4.0f + fall * 28.0f;
        const Point r[] = {{x - 3, y + 3}, {x - 2, y - 2}, {x + 2, y - 3}, {x + 3, y + 2}};
        polygon(i, r, fall < 1.0f ? c::stone2 : c::stone1);
    }
    // Dust starts in frame 4, with the first landings.
    if (t > 0.55f)
        for (int k = 0; k < 6; ++k)
            i.set(4 + static_cast<int>(hash32(13, k) % 24), 28 - static_cast<int>((t - 0.55f) * 12.0f),
                  c::sand1);
}

void heal(Image& i, int f) {
    const float t = progress(f);
    for (int k = 0; k < 7; ++k) {
        const float x = 5.0f + static_cast<float>(hash32(17, k) % 22);
        // The crosses climb 26 pixels and start again at the bottom, each 5 pixels ahead of the
        // one before it.
        const float y = 28.0f - std::fmod(t * 26.0f + static_cast<float>(k) * 5.0f, 26.0f);
        i.fill_rect(static_cast<int>(x) - 1, static_cast<int>(y), 3, 1, c::leaf4);
        i.fill_rect(static_cast<int>(x), static_cast<int>(y) - 1, 1, 3, c::leaf4);
        i.set(static_cast<int>(x), static_cast<int>(y), c::white);
    }
    ellipse(i, 16, 26, 6.0f + t * 6.0f, 2.0f, c::leaf3);
    ellipse(i, 16, 26, 4.0f + t * 6.0f, 1.0f, c::clear);
}

void arrow(Image& i, int f) {
    const float t = progress(f);
    // The arrow flies through frames 0 to 4 and reaches x = 20; from frame 5 on it is drawn stuck
    // there, with marks of the impact.
    if (t < 0.6f) {
        const int x = static_cast<int>(t / 0.6f * 22.0f);
        line(i, x, 10 + x / 3, x + 8, 12 + x / 3, c::wood3);
        i.set(x + 9, 12 + x / 3, c::grey5);
        i.set(x, 9 + x / 3, c::white);
    } else {
        line(i, 20, 17, 25, 19, c::wood3);
        for (int k = 0; k < 4; ++k)
            i.set(22 + k - 2, 14 + k * 2, c::white);
    }
}

void slash(Image& i, int f) {
    const float t = progress(f);
    // The arc's tail turns from -2.4 to -0.4 radians. Ten points 0.12 apart follow it, and the
    // last three are the bright leading end.
    const float a0 = -2.4f + t * 2.0f;
    for (int k = 0; k < 10; ++k) {
        const float a = a0 + static_cast<float>(k) * 0.12f;
        const float r = 11.0f;
        const int x = 16 + static_cast<int>(std::cos(a) * r), y = 16 + static_cast<int>(std::sin(a) * r);
        i.set(x, y, k > 6 ? c::white : c::grey4);
        i.set(x + 1, y, k > 6 ? c::grey5 : c::grey3);
    }
}

void confuse(Image& i, int f) {
    for (int k = 0; k < 3; ++k) {
        // Three stars 2.1 radians apart, about a third of a circle, go round a flattened orbit.
        const float a = static_cast<float>(f) * 0.8f + static_cast<float>(k) * 2.1f;
        const float x = 16.0f + std::cos(a) * 9.0f, y = 10.0f + std::sin(a) * 3.0f;
        i.set(static_cast<int>(x), static_cast<int>(y), c::gold4);
        i.set(static_cast<int>(x) - 1, static_cast<int>(y), c::gold3);
        i.set(static_cast<int>(x) + 1, static_cast<int>(y), c::gold3);
        i.set(static_cast<int>(x), static_cast<int>(y) - 1, c::gold3);
        i.set(static_cast<int>(x), static_cast<int>(y) + 1, c::gold3);
    }
    // A spiral of ten dots, its radius growing from 2 to about 10, turned by half a radian each
    // frame.
    for (int k = 0; k < 10; ++k) {
        const float a = static_cast<float>(k) * 0.6f + static_cast<float>(f) * 0.5f;
        const float r = 2.0f + static_cast<float>(k) * 0.9f;
        i.set(16 + static_cast<int>(std::cos(a) * r), 20 + static_cast<int>(std::sin(a) * r * 0.6f), c::vio3);
    }
}

void morale(Image& i, int f, bool up) {
    const float t = progress(f);
    const std::uint8_t a = up ? c::gold3 : c::vio2, b = up ? c::gold4 : c::vio1;
    for (int k = 0; k < 3; ++k) {
        const int x = 8 + k * 8;
        // The travel wraps at 20 pixels. At the last frame t is 1 and the shift is back at its
        // first value, so the first and last frames match.
        const float shift = std::fmod(t * 20.0f + static_cast<float>(k) * 5.0f, 20.0f);
        const int y = up ? 26 - static_cast<int>(shift) : 6 + static_cast<int>(shift);
        const int d = up ? -1 : 1;
        for (int r = 0; r < 4; ++r)
            i.fill_rect(x - r, y - d * (3 - r), 2 * r + 1, 1, r == 0 ? b : a);
        i.fill_rect(x - 1, up ? y : y - 4, 3, 4, a);
    }
}

// The drawing of an effect id, by the words in it.
Draw drawing_of(const std::string& id) {
    // Tried from the top, and the first word found anywhere in the id wins, so an id holding both
    // `fire` and `arrow` is drawn as fire.
    const std::pair<const char*, Draw> rows[] = {
        {"morale_down", [](Image& i, int f) { morale(i, f, false); }},
        {"morale_up", [](Image& i, int f) { morale(i, f, true); }},
        {"fire", fire},
        {"water", water},
        {"rock", rock},
        {"heal", heal},
        {"confuse", confuse},
        {"arrow", arrow},
        {"slash", slash},
    };
    for (const auto& [word, draw] : rows)
        if (id.find(word) != std::string::npos) return draw;
    // An id with none of the words still gets a drawing.
    return heal;
}

// A big effect is three of the small one in a larger frame, the later two a frame behind.
Image frame_of(const std::string& id, int f, int size) {
    const Draw draw = drawing_of(id);
    Image frame(size, size);
    if (size == S) {
        draw(frame, f);
        return frame;
    }
    // Each row is x, y and a delay in frames. The parts reach 16 + 32 = 48 pixels, so these places
    // fit a frame of 48 and no smaller one.
    const int offsets[3][3] = {{8, 4, 0}, {0, 16, 1}, {16, 16, 2}};
    for (const auto& o : offsets) {
        // At frame 0 only the first part shows; at frame 7 the third has come no further than its
        // own frame 5.
        const int g = f - o[2];
        if (g < 0 || g >= kFrames) continue;
        Image part(S, S);
        draw(part, g);
        frame.blit(part, o[0], o[1]);
    }
    return frame;
}

}  // namespace

std::vector<MediaFile> make_effects(const PackNeeds& needs) {
    const std::vector<std::string>& effects = needs.effects;
    std::vector<MediaFile> files;
    std::string toml = "# Effect sheets of the base pack, drawn by tools/media-gen.\n[fx]\n";
    for (const std::string& id : effects) {
        // `frame_of` knows just these two sizes: 32 is drawn directly, and any other takes the
        // three-part layout made for 48.
        const int size = id.ends_with("_big") ? 48 : S;
        Image sheet(kFrames * size, size);
        for (int f = 0; f < kFrames; ++f) {
            Image frame = frame_of(id, f, size);
            // Outlined before it joins the row, so that no outline can spill into the neighbouring
            // frame.
            outline(frame, c::ink);
            sheet.blit(frame, f * size, 0);
        }
        files.push_back(picture_file(fmt::format("gfx/fx/{}.png", id), sheet));
        // Eight frames at 16 a second play for half a second; a `_big` id is listed with frame =
        // [48, 48].
        toml += fmt::format("{} = {{ frame = [{}, {}], frames = {}, fps = 16 }}\n", id, size, size, kFrames);
    }
    files.push_back({"gfx/fx/fx.toml", Bytes(toml.begin(), toml.end())});
    return files;
}

}  // namespace kestrel::media
