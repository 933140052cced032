#include "sdl_renderer.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>

#include <fmt/core.h>

namespace kestrel::platform::sdl {
namespace {

// The largest side we hand to SDL; it keeps width x 4 within an int for pitches.
constexpr std::uint32_t kMaxSide = 1u << 16;

Uint8 to_byte(float channel) {
    if (!(channel > 0)) return 0;  // also NaN
    if (channel >= 1) return 255;
    return static_cast<Uint8>(channel * 255.0f + 0.5f);
}

SDL_Color to_sdl(Color c) {
    return {to_byte(c.r), to_byte(c.g), to_byte(c.b), to_byte(c.a)};
}

void set_draw_color(SDL_Renderer* renderer, Color c) {
    const SDL_Color s = to_sdl(c);
    SDL_SetRenderDrawColor(renderer, s.r, s.g, s.b, s.a);
}

// Whether `pixels` target pixels show `texels` texels as whole squares of one size (at least 1).
bool whole_multiple(float pixels, int texels) {
    if (texels <= 0 || pixels < static_cast<float>(texels)) return false;
    const float k = pixels / static_cast<float>(texels);
    return std::fabs(k - std::round(k)) < 1e-4f;
}

bool finite(Rect r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.w) && std::isfinite(r.h);
}

}  // namespace

SdlTexture::SdlTexture(SdlRenderer& renderer, SDL_Texture* texture, std::uint32_t width, std::uint32_t height)
    : RenderTarget(&renderer, width, height), renderer_(renderer), texture_(texture) {
    SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
}

SdlTexture::~SdlTexture() {
    renderer_.forget(*this);
    SDL_DestroyTexture(texture_);
}

void SdlTexture::set_filter(Filter filter) {
    SDL_SetTextureScaleMode(texture_, filter == Filter::Nearest ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    filter_ = filter;
}

SdlRenderer::SdlRenderer(SDL_Renderer* renderer, SDL_Surface* surface)
    : renderer_(renderer), surface_(surface) {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

SdlRenderer::~SdlRenderer() {
    SDL_DestroyRenderer(renderer_);
    if (surface_ != nullptr) SDL_FreeSurface(surface_);
}

Size SdlRenderer::output_size() const {
    int w = 0;
    int h = 0;
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0) return {};
    return {static_cast<float>(w), static_cast<float>(h)};
}

std::expected<SDL_Texture*, std::string> SdlRenderer::make_native(std::uint32_t width, std::uint32_t height,
                                                                  int access) {
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide)
        return std::unexpected(fmt::format("cannot make a texture of {}x{} pixels", width, height));
    SDL_Texture* texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, access,
                                             static_cast<int>(width), static_cast<int>(height));
    if (texture == nullptr) return std::unexpected(std::string(SDL_GetError()));
    return texture;
}

std::expected<std::unique_ptr<Texture>, std::string> SdlRenderer::create_texture(
    std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) {
    if (rgba.size() != std::uint64_t{width} * height * 4)
        return std::unexpected(std::string("texture pixels do not match its size"));
    auto native = make_native(width, height, SDL_TEXTUREACCESS_STATIC);
    if (!native) return std::unexpected(std::move(native.error()));
    if (SDL_UpdateTexture(*native, nullptr, rgba.data(), static_cast<int>(width * 4)) != 0) {
        std::string error = SDL_GetError();
        SDL_DestroyTexture(*native);
        return std::unexpected(std::move(error));
    }
    auto texture = std::make_unique<SdlTexture>(*this, *native, width, height);
    bool opaque = true;
    for (std::size_t i = 3; i < rgba.size() && opaque; i += 4)
        opaque = rgba[i] == 255;
    texture->set_opaque(opaque);
    return texture;
}

std::expected<std::unique_ptr<RenderTarget>, std::string> SdlRenderer::create_target(std::uint32_t width,
                                                                                     std::uint32_t height) {
    auto native = make_native(width, height, SDL_TEXTUREACCESS_TARGET);
    if (!native) return std::unexpected(std::move(native.error()));
    auto texture = std::make_unique<SdlTexture>(*this, *native, width, height);
    // SDL leaves a new target's pixels undefined.
    SDL_Texture* previous = SDL_GetRenderTarget(renderer_);
    SDL_SetRenderTarget(renderer_, *native);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
    SDL_RenderClear(renderer_);
    SDL_SetRenderTarget(renderer_, previous);
    return texture;
}

const SdlTexture& SdlRenderer::own(const Texture& texture) const {
    if (texture.owner() != this) throw std::logic_error("texture drawn by a renderer that did not make it");
    return static_cast<const SdlTexture&>(texture);
}

void SdlRenderer::forget(const SdlTexture& texture) {
    if (target_ == &texture) {
        target_ = nullptr;
        SDL_SetRenderTarget(renderer_, nullptr);
    }
}

void SdlRenderer::set_target(RenderTarget* target) {
    SDL_Texture* native = target != nullptr ? own(*target).native() : nullptr;
    SDL_SetRenderTarget(renderer_, native);
    target_ = target;
}

SDL_FPoint SdlRenderer::to_pixels(Point p) const {
    return {(p.x + camera_.offset.x) * camera_.scale, (p.y + camera_.offset.y) * camera_.scale};
}

void SdlRenderer::clear(Color color) {
    set_draw_color(renderer_, color);
    SDL_RenderClear(renderer_);
}

void SdlRenderer::fill_rect(Rect rect, Color color) {
    if (!finite(rect) || !(rect.w > 0) || !(rect.h > 0)) return;
    const SDL_FPoint origin = to_pixels({rect.x, rect.y});
    const SDL_FRect pixels{origin.x, origin.y, rect.w * camera_.scale, rect.h * camera_.scale};
    set_draw_color(renderer_, color);
    SDL_RenderFillRectF(renderer_, &pixels);
}

void SdlRenderer::draw_line(Point from, Point to, float thickness, Color color) {
    const float dx = to.x - from.x;
    const float dy = to.y - from.y;
    const float length = std::hypot(dx, dy);
    if (!(thickness > 0) || !(length > 0) || !std::isfinite(length)) return;
    const float half = thickness * 0.5f / length;
    const Point normal{-dy * half, dx * half};
    const Vertex corners[4] = {
        {from + normal, color}, {to + normal, color}, {to - normal, color}, {from - normal, color}};
    static constexpr std::uint32_t kQuad[6] = {0, 1, 2, 0, 2, 3};
    draw_triangles(corners, kQuad);
}

void SdlRenderer::draw_triangles(std::span<const Vertex> vertices, std::span<const std::uint32_t> indices) {
    if (vertices.empty() || indices.empty() || indices.size() % 3 != 0) return;
    if (vertices.size() > static_cast<std::size_t>(INT_MAX) ||
        indices.size() > static_cast<std::size_t>(INT_MAX))
        return;
    for (std::uint32_t index : indices)
        if (index >= vertices.size()) return;
    vertices_.clear();
    for (const Vertex& v : vertices)
        vertices_.push_back({to_pixels(v.position), to_sdl(v.color), {0, 0}});
    indices_.assign(indices.begin(), indices.end());
    SDL_RenderGeometry(renderer_, nullptr, vertices_.data(), static_cast<int>(vertices_.size()),
                       indices_.data(), static_cast<int>(indices_.size()));
}

void SdlRenderer::draw_texture(const Texture& texture, Rect dest, std::optional<Rect> source, Flip flip,
                               Color tint) {
    const SdlTexture& own_texture = own(texture);
    if (!finite(dest) || (source && !finite(*source))) return;
    SDL_Rect src{0, 0, static_cast<int>(texture.width()), static_cast<int>(texture.height())};
    if (source) {
        // Rounded and cut to the texture, so that the conversions stay in range.
        const auto edge = [](float v, std::uint32_t limit) {
            return static_cast<int>(std::min(std::max(std::round(v), 0.0f), static_cast<float>(limit)));
        };
        const int x0 = edge(source->x, texture.width());
        const int y0 = edge(source->y, texture.height());
        const int x1 = edge(source->x + source->w, texture.width());
        const int y1 = edge(source->y + source->h, texture.height());
        if (x1 <= x0 || y1 <= y0) return;
        src = {x0, y0, x1 - x0, y1 - y0};
    }
    // The edges snap to whole pixels of the target, so that a texture placed on a pixel boundary in drawing
    // units lands there exactly rather than one pixel early through float error and SDL's truncation.
    const SDL_FPoint origin = to_pixels({dest.x, dest.y});
    const SDL_FPoint corner = to_pixels({dest.x + dest.w, dest.y + dest.h});
    const float left = std::round(origin.x);
    const float top = std::round(origin.y);
    const SDL_FRect pixels{left, top, std::round(corner.x) - left, std::round(corner.y) - top};
    if (!(pixels.w > 0) || !(pixels.h > 0)) return;
    const SDL_Color t = to_sdl(tint);
    SDL_SetTextureColorMod(own_texture.native(), t.r, t.g, t.b);
    SDL_SetTextureAlphaMod(own_texture.native(), t.a);
    // Drawn at full alpha, an opaque texture's pixels replace the target's whatever the blending: without
    // it the software renderer takes its plain copying blitters.
    SDL_SetTextureBlendMode(own_texture.native(),
                            own_texture.opaque() && t.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    int flips = SDL_FLIP_NONE;
    if (flip == Flip::Horizontal || flip == Flip::Both) flips |= SDL_FLIP_HORIZONTAL;
    if (flip == Flip::Vertical || flip == Flip::Both) flips |= SDL_FLIP_VERTICAL;
    // Magnified by a whole number, a smooth texture's pixels are drawn as hard squares: the linear filter
    // would only blur the edges of pixel art between them, which is what no picture shown at that scale
    // wants.
    const bool whole = own_texture.filter() == Filter::Linear && whole_multiple(pixels.w, src.w) &&
                       whole_multiple(pixels.h, src.h);
    if (whole) SDL_SetTextureScaleMode(own_texture.native(), SDL_ScaleModeNearest);
    SDL_RenderCopyExF(renderer_, own_texture.native(), &src, &pixels, 0.0, nullptr,
                      static_cast<SDL_RendererFlip>(flips));
    if (whole) {
        // An accelerated renderer runs its queued draws later, with the filter the texture has then: the
        // copy must be run while the nearest one is still set.
        SDL_RenderFlush(renderer_);
        SDL_SetTextureScaleMode(own_texture.native(), SDL_ScaleModeLinear);
    }
}

std::expected<Image, std::string> SdlRenderer::read_pixels(const RenderTarget* target) {
    Image image;
    if (target != nullptr) {
        image.width = target->width();
        image.height = target->height();
    } else {
        const Size size = output_size();
        image.width = static_cast<std::uint32_t>(size.w);
        image.height = static_cast<std::uint32_t>(size.h);
    }
    if (image.width == 0 || image.height == 0) return std::unexpected(std::string("nothing to read"));
    image.rgba.resize(std::size_t{image.width} * image.height * 4);
    SDL_Texture* previous = SDL_GetRenderTarget(renderer_);
    SDL_SetRenderTarget(renderer_, target != nullptr ? own(*target).native() : nullptr);
    const int status = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, image.rgba.data(),
                                            static_cast<int>(image.width * 4));
    std::string error = status != 0 ? SDL_GetError() : "";
    SDL_SetRenderTarget(renderer_, previous);
    if (status != 0) return std::unexpected(std::move(error));
    return image;
}

void SdlRenderer::present() {
    SDL_RenderPresent(renderer_);
}

}  // namespace kestrel::platform::sdl
