// A retained frame target repaints only where a frame differs from the last, and the window takes only those
// parts of it; the pixels of both must be exactly those of a target drawn whole every frame and shown whole,
// whatever changed between frames.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "kestrel/platform/renderer.hpp"
#include "support/headless.hpp"

namespace kestrel::platform {
namespace {
namespace KESTREL_UNITY_ID {

constexpr std::uint32_t kWidth = 480;
constexpr std::uint32_t kHeight = 270;

// One drawing call of a frame, in canvas units with the camera's scale applied by the renderer.
struct Call {
    enum class Kind { Fill, Gradient, Line, Picture, Sheet, Page } kind;
    Rect rect;
    Color color;
    Flip flip = Flip::None;
    int texture = 0;
};

// The same textures made on each renderer.
struct Side {
    test::Headless h{{kWidth, kHeight}};
    std::unique_ptr<RenderTarget> target;
    std::vector<std::unique_ptr<Texture>> textures;
    std::unique_ptr<RenderTarget> page;
};

std::vector<std::uint8_t> picture(std::uint32_t w, std::uint32_t h, std::uint32_t seed, bool opaque) {
    std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4);
    std::mt19937 random(seed);
    for (std::size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = static_cast<std::uint8_t>(random());
    for (std::size_t i = 3; i < rgba.size(); i += 4)
        rgba[i] = opaque ? 255 : static_cast<std::uint8_t>(i % 7 == 0 ? 0 : rgba[i]);
    return rgba;
}

void make(Side& s, bool retain) {
    Renderer& r = *s.h.renderer;
    s.target = *r.create_target(kWidth, kHeight);
    if (retain) r.retain_frames(s.target.get());
    s.textures.push_back(*r.create_texture(16, 16, picture(16, 16, 1, true)));
    s.textures.push_back(*r.create_texture(24, 12, picture(24, 12, 2, false)));
    s.textures.push_back(*r.create_texture(160, 90, picture(160, 90, 3, true)));
    s.textures.back()->set_filter(Filter::Linear);
    s.textures.push_back(*r.create_texture(7, 5, picture(7, 5, 4, false)));
    s.page = *r.create_target(32, 32);
}

Call random_call(std::mt19937& random) {
    // Canvas units of a 160 x 90 canvas, a little past its edges.
    std::uniform_real_distribution<float> x(-10, 165);
    std::uniform_real_distribution<float> y(-10, 95);
    std::uniform_real_distribution<float> size(1, 60);
    std::uniform_real_distribution<float> unit(0, 1);
    Call c;
    c.kind = static_cast<Call::Kind>(random() % 6);
    // Whole and fractional positions and sizes both.
    const bool whole = random() % 2 == 0;
    c.rect = {x(random), y(random), size(random), size(random)};
    if (whole)
        c.rect = {std::floor(c.rect.x), std::floor(c.rect.y), std::floor(c.rect.w), std::floor(c.rect.h)};
    c.color = {unit(random), unit(random), unit(random), random() % 3 == 0 ? 1.0f : unit(random)};
    c.flip = static_cast<Flip>(random() % 4);
    c.texture = static_cast<int>(random() % 4);
    return c;
}

void draw(Side& s, const Call& c) {
    Renderer& r = *s.h.renderer;
    switch (c.kind) {
        case Call::Kind::Fill:
            r.fill_rect(c.rect, c.color);
            break;
        case Call::Kind::Gradient: {
            // Half of them keep one alpha, as the menus' highlights do.
            const Color other{c.color.b, c.color.r, c.color.g,
                              c.flip == Flip::None || c.flip == Flip::Both ? c.color.a : c.color.a * 0.5f};
            const Vertex v[4] = {{{c.rect.x, c.rect.y}, c.color},
                                 {{c.rect.x + c.rect.w, c.rect.y}, c.color},
                                 {{c.rect.x + c.rect.w, c.rect.y + c.rect.h}, other},
                                 {{c.rect.x, c.rect.y + c.rect.h}, other}};
            const std::uint32_t quad[6] = {0, 1, 2, 0, 2, 3};
            r.draw_triangles(v, quad);
            break;
        }
        case Call::Kind::Line:
            r.draw_line({c.rect.x, c.rect.y}, {c.rect.x + c.rect.w, c.rect.y + c.rect.h / 3}, 2.5f, c.color);
            break;
        case Call::Kind::Picture:
            r.draw_texture(*s.textures[static_cast<std::size_t>(c.texture)], c.rect, std::nullopt, c.flip,
                           c.color);
            break;
        case Call::Kind::Sheet:
            // A cell of a sheet at its own size times the camera's scale, as sprites are drawn.
            r.draw_texture(*s.textures[1], {c.rect.x, c.rect.y, 8, 6}, Rect{8, 6, 8, 6}, c.flip,
                           {1, 1, 1, c.color.a});
            break;
        case Call::Kind::Page:
            r.draw_texture(*s.page, c.rect, std::nullopt, Flip::None, kWhite);
            break;
    }
}

// Draws a page target anew, as screens draw their own layers between frames.
void repaint_page(Side& s, int round) {
    Renderer& r = *s.h.renderer;
    r.set_target(s.page.get());
    r.set_camera({});
    r.clear({0, 0, 0, 0});
    r.fill_rect({static_cast<float>(round % 20), 4, 10, 10}, {1, 0.5f, 0.2f, 0.8f});
}

std::size_t differing(const Image& a, const Image& b) {
    if (a.rgba.size() != b.rgba.size()) return a.rgba.size() + b.rgba.size();
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.rgba.size(); ++i)
        n += a.rgba[i] != b.rgba[i] ? 1 : 0;
    return n;
}

TEST(RetainedFrames, RepaintedPartsMatchAWholeRedrawAtEveryScale) {
    for (const float scale : {1.0f, 2.0f, 3.0f}) {
        SCOPED_TRACE(scale);
        Side plain;
        Side kept;
        make(plain, false);
        make(kept, true);
        std::mt19937 random(84);
        std::vector<Call> calls;
        for (int i = 0; i < 60; ++i)
            calls.push_back(random_call(random));
        for (int round = 0; round < 40; ++round) {
            SCOPED_TRACE(round);
            // Most frames change a few calls, some none, some add or drop calls, some repaint the page.
            const int change = round % 5 == 4 ? 0 : static_cast<int>(random() % 4);
            for (int k = 0; k < change; ++k) {
                const std::size_t at = random() % calls.size();
                if (random() % 3 == 0) {
                    calls[at].rect.x += 1;
                    calls[at].color.a *= 0.9f;
                } else {
                    calls[at] = random_call(random);
                }
            }
            if (round % 7 == 3) calls.insert(calls.begin() + random() % calls.size(), random_call(random));
            if (round % 11 == 5) calls.erase(calls.begin() + random() % calls.size());
            for (Side* s : {&plain, &kept}) {
                if (round % 6 == 2) repaint_page(*s, round);
                Renderer& r = *s->h.renderer;
                r.set_target(s->target.get());
                r.set_camera({scale, {}});
                r.clear(kBlack);
                for (const Call& c : calls)
                    draw(*s, c);
                r.set_camera({});
            }
            // Most frames are read back as the tests do, then all are shown in the window as the game does:
            // cleared to the bars' colour with the target blended over it.
            if (round % 3 != 1) {
                const auto a = plain.h.renderer->read_pixels(plain.target.get());
                const auto b = kept.h.renderer->read_pixels(kept.target.get());
                ASSERT_TRUE(a && b);
                ASSERT_EQ(differing(*a, *b), 0u);
            }
            for (Side* s : {&plain, &kept}) {
                Renderer& r = *s->h.renderer;
                r.set_target(nullptr);
                r.clear({0.02f, 0.025f, 0.05f, 1});
                r.draw_texture(*s->target, {0, 0, kWidth, kHeight}, std::nullopt, Flip::None, kWhite);
            }
            const auto a = plain.h.renderer->read_pixels(nullptr);
            const auto b = kept.h.renderer->read_pixels(nullptr);
            ASSERT_TRUE(a && b);
            ASSERT_EQ(differing(*a, *b), 0u);
        }
    }
}

// A vertical gradient of one alpha is drawn from rows of its own on the software renderer; SDL's triangles,
// given as six corners of their own so that nothing takes them for a quad, are what it must equal.
TEST(RetainedFrames, GradientsOfOneAlphaMatchSdlTriangles) {
    struct Case {
        Rect rect;
        Color top;
        Color bottom;
    };
    const Color blue{125 / 255.0f, 156 / 255.0f, 1, 0.64f};
    const Color deep{66 / 255.0f, 98 / 255.0f, 214 / 255.0f, 0.64f};
    const Case cases[] = {
        {{20, 30, 100, 16}, blue, deep},                                          // a menu's cursor row
        {{20.5f, 30.25f, 99.6f, 15.7f}, blue, deep},                              // off whole pixels
        {{0, 0, 160, 40}, {0.02f, 0.03f, 0.1f, 0.55f}, {0.02f, 0.03f, 0.1f, 0}},  // fading to nothing
        {{10, 10, 40, 1}, blue, deep},                                            // one row
        {{10, 10, 1, 40}, blue, deep},                                            // one column
        {{-12, -7, 50, 30}, blue, deep},                                          // past the top left
        {{140, 80, 50, 30}, blue, deep},                                          // past the bottom right
        {{5, 5, 60, 70}, {1, 0, 0, 1}, {0, 0, 1, 1}},                             // opaque
        {{5, 5, 60, 70}, {1, 1, 1, 0}, {0, 0, 0, 0}},                             // invisible
        {{30, 20, 64, 48}, {0.9f, 0.2f, 0.1f, 0.3f}, {0.1f, 0.8f, 0.4f, 0.9f}},   // two alphas
    };
    for (const float scale : {1.0f, 2.0f, 3.0f}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << "scale " << scale << " at " << c.rect.x << "," << c.rect.y);
            const Vertex corners[4] = {{{c.rect.x, c.rect.y}, c.top},
                                       {{c.rect.x + c.rect.w, c.rect.y}, c.top},
                                       {{c.rect.x + c.rect.w, c.rect.y + c.rect.h}, c.bottom},
                                       {{c.rect.x, c.rect.y + c.rect.h}, c.bottom}};
            const std::uint32_t quad[6] = {0, 1, 2, 0, 2, 3};
            const Vertex apart[6] = {corners[0], corners[1], corners[2], corners[0], corners[2], corners[3]};
            const std::uint32_t each[6] = {0, 1, 2, 3, 4, 5};
            std::vector<Image> shown;
            for (const bool as_quad : {true, false}) {
                Side s;
                make(s, false);
                Renderer& r = *s.h.renderer;
                r.set_target(s.target.get());
                r.set_camera({scale, {}});
                r.clear({0.1f, 0.2f, 0.3f, 1});
                // Something of every alpha below, for the blend to show its rounding.
                r.draw_texture(*s.textures[1], {0, 0, 160, 90}, std::nullopt, Flip::None, kWhite);
                if (as_quad)
                    r.draw_triangles(corners, quad);
                else
                    r.draw_triangles(apart, each);
                auto pixels = r.read_pixels(s.target.get());
                ASSERT_TRUE(pixels);
                shown.push_back(std::move(*pixels));
            }
            EXPECT_EQ(differing(shown[0], shown[1]), 0u);
        }
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::platform
