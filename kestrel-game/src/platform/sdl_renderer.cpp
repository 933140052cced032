#include "sdl_renderer.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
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

bool same_color(SDL_Color a, SDL_Color b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// Whether the triangles are a quad top left, top right, bottom right, bottom left (as 0 1 2, 0 2 3), upright
// on the pixels SDL puts its corners on, with one colour along its top, another along its bottom and one
// alpha. SDL's software rasteriser gives each row of such a quad one colour, at a cost per pixel of several
// divisions and a blended copy per triangle; draw_gradient gives the same rows at the cost of one copy.
bool gradient_quad(std::span<const SDL_Vertex> v, std::span<const int> indices) {
    static constexpr int kQuad[6] = {0, 1, 2, 0, 2, 3};
    if (v.size() != 4 || !std::ranges::equal(indices, kQuad)) return false;
    // Within this, SDL's fixed-point edge products stay inside an int.
    constexpr float kFar = 8192;
    for (const SDL_Vertex& p : v)
        if (!(std::fabs(p.position.x) < kFar) || !(std::fabs(p.position.y) < kFar)) return false;
    // SDL cuts each corner to a whole pixel toward zero.
    const auto cut = [](float f) { return static_cast<int>(f); };
    const bool upright =
        cut(v[0].position.y) == cut(v[1].position.y) && cut(v[2].position.y) == cut(v[3].position.y) &&
        cut(v[0].position.x) == cut(v[3].position.x) && cut(v[1].position.x) == cut(v[2].position.x) &&
        cut(v[1].position.x) > cut(v[0].position.x) && cut(v[2].position.y) > cut(v[0].position.y);
    // SDL fills a quad of one colour as a rectangle, which blends otherwise.
    return upright && same_color(v[0].color, v[1].color) && same_color(v[2].color, v[3].color) &&
           v[0].color.a == v[2].color.a && !same_color(v[0].color, v[2].color);
}

}  // namespace

SdlTexture::SdlTexture(SdlRenderer& renderer, SDL_Texture* texture, std::uint32_t width, std::uint32_t height)
    : RenderTarget(&renderer, width, height),
      renderer_(renderer),
      texture_(texture),
      version_(renderer.next_version()) {
    SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
}

SdlTexture::~SdlTexture() {
    renderer_.forget(*this);
    SDL_DestroyTexture(texture_);
}

void SdlTexture::changed() {
    version_ = renderer_.next_version();
}

void SdlTexture::set_filter(Filter filter) {
    SDL_SetTextureScaleMode(texture_, filter == Filter::Nearest ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    filter_ = filter;
}

SdlRenderer::SdlRenderer(SDL_Renderer* renderer, SDL_Surface* surface)
    : renderer_(renderer), surface_(surface) {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    // Only a renderer that rasterises on the processor gains by repainting a part of the frame: a GPU
    // draws the whole of it in less time than the bookkeeping takes.
    SDL_RendererInfo info;
    retaining_ = SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    if (retaining_ && surface_ == nullptr) SDL_AddEventWatch(&SdlRenderer::watch, this);
}

int SdlRenderer::watch(void* self, SDL_Event* event) {
    // A window that changes size or shows again may come back with a new drawing surface.
    if (event->type == SDL_WINDOWEVENT && event->window.event != SDL_WINDOWEVENT_MOVED)
        static_cast<SdlRenderer*>(self)->window_shown_.valid = false;
    return 0;
}

SdlRenderer::~SdlRenderer() {
    if (retaining_ && surface_ == nullptr) SDL_DelEventWatch(&SdlRenderer::watch, this);
    retained_ = nullptr;
    holding_ = false;
    scratch_.reset();
    layer_.reset();
    prefix_.reset();
    if (gradient_texture_ != nullptr) SDL_DestroyTexture(gradient_texture_);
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
    if (retained_ == &texture) {
        retained_ = nullptr;
        holding_ = false;
        shown_valid_ = false;
        window_shown_.valid = false;
    } else {
        settle_if_drawn(texture);
    }
    if (target_ == &texture) {
        target_ = nullptr;
        SDL_SetRenderTarget(renderer_, nullptr);
    }
}

void SdlRenderer::set_target(RenderTarget* target) {
    // A target about to change must not change under calls held back that draw it.
    if (target != nullptr && target != retained_) settle_if_drawn(own(*target));
    if (target != nullptr) release_window_clear();
    SDL_Texture* native = target != nullptr ? own(*target).native() : nullptr;
    SDL_SetRenderTarget(renderer_, native);
    target_ = target;
}

SDL_FPoint SdlRenderer::to_pixels(Point p) const {
    return {(p.x + camera_.offset.x) * camera_.scale, (p.y + camera_.offset.y) * camera_.scale};
}

void SdlRenderer::clear(Color color) {
    if (retaining_ && target_ != nullptr && target_ == retained_) {
        // Nothing drawn before a clear shows after it: the new frame is held back until it is needed.
        pending_.clear = to_sdl(color);
        pending_.ops.clear();
        pending_.vertices.clear();
        pending_.indices.clear();
        holding_ = true;
        return;
    }
    if (retaining_ && target_ == nullptr) {
        // The window is cleared around the retained target shown in it, which may need only its changes.
        window_clear_ = to_sdl(color);
        window_clear_held_ = true;
        return;
    }
    set_draw_color(renderer_, color);
    SDL_RenderClear(renderer_);
    if (target_ != nullptr) static_cast<SdlTexture*>(target_)->changed();
}

SDL_Rect SdlRenderer::target_rect() const {
    if (target_ == nullptr) {
        const Size size = output_size();
        return {0, 0, static_cast<int>(size.w), static_cast<int>(size.h)};
    }
    return {0, 0, static_cast<int>(target_->width()), static_cast<int>(target_->height())};
}

namespace {

// The whole pixels that a rectangle, or a shape within the box, drawn at float pixels may touch.
SDL_Rect around(float x0, float y0, float x1, float y1, const SDL_Rect& limit, bool shape) {
    constexpr float kBig = 1 << 20;
    const auto edge = [&](float v) { return static_cast<int>(std::clamp(v, -kBig, kBig)); };
    // A rectangle on whole pixels touches exactly those; elsewhere SDL's rounding may reach one further,
    // and a rectangle of less than a pixel still fills one.
    const bool whole = !shape && x0 == std::floor(x0) && y0 == std::floor(y0) && x1 == std::floor(x1) &&
                       y1 == std::floor(y1);
    const int spare = whole ? 0 : 1;
    SDL_Rect r{edge(std::floor(x0)) - spare, edge(std::floor(y0)) - spare, 0, 0};
    r.w = std::max(edge(std::ceil(x1)), edge(std::ceil(x0)) + 1) + spare - r.x;
    r.h = std::max(edge(std::ceil(y1)), edge(std::ceil(y0)) + 1) + spare - r.y;
    SDL_Rect cut{};
    if (SDL_IntersectRect(&r, &limit, &cut) == SDL_FALSE) return {};
    return cut;
}

bool same_rect(const SDL_FRect& a, const SDL_FRect& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

bool same_rect(const SDL_Rect& a, const SDL_Rect& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

std::int64_t area(const SDL_Rect& r) {
    return std::int64_t{r.w} * r.h;
}

SDL_Rect unite(const SDL_Rect& a, const SDL_Rect& b) {
    const int x0 = std::min(a.x, b.x);
    const int y0 = std::min(a.y, b.y);
    return {x0, y0, std::max(a.x + a.w, b.x + b.w) - x0, std::max(a.y + a.h, b.y + b.h) - y0};
}

bool contains(const SDL_Rect& outer, const SDL_Rect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

// Joins rectangles that overlap or lie so close that one pass over both costs less than two; none of those
// left overlaps another.
void merge(std::vector<SDL_Rect>& rects) {
    constexpr std::int64_t kSlack = 32 * 32;
    for (bool joined = true; joined;) {
        joined = false;
        for (std::size_t i = 0; i < rects.size(); ++i) {
            for (std::size_t j = i + 1; j < rects.size();) {
                const SDL_Rect u = unite(rects[i], rects[j]);
                // Parts are repainted call by call, so they must not overlap.
                if (SDL_HasIntersection(&rects[i], &rects[j]) == SDL_TRUE ||
                    area(u) <= area(rects[i]) + area(rects[j]) + kSlack) {
                    rects[i] = u;
                    rects[j] = rects.back();
                    rects.pop_back();
                    joined = true;
                } else {
                    ++j;
                }
            }
        }
    }
}

}  // namespace

void SdlRenderer::release_window_clear() {
    if (!window_clear_held_) return;
    window_clear_held_ = false;
    window_shown_.valid = false;
    SDL_Texture* current = SDL_GetRenderTarget(renderer_);
    if (current != nullptr) SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, window_clear_.r, window_clear_.g, window_clear_.b, window_clear_.a);
    SDL_RenderClear(renderer_);
    if (current != nullptr) SDL_SetRenderTarget(renderer_, current);
}

bool SdlRenderer::show_retained_changes(const Op& op) {
    const Size size = output_size();
    const WindowShown now{true,
                          window_clear_,
                          op.dest,
                          op.color,
                          op.source,
                          static_cast<int>(size.w),
                          static_cast<int>(size.h),
                          op.flip};
    const bool plain = op.color.r == 255 && op.color.g == 255 && op.color.b == 255 && op.color.a == 255 &&
                       op.flip == SDL_FLIP_NONE && op.source.x == 0 && op.source.y == 0 &&
                       op.source.w == static_cast<int>(retained_->width()) &&
                       op.source.h == static_cast<int>(retained_->height()) &&
                       static_cast<float>(op.source.w) == op.dest.w &&
                       static_cast<float>(op.source.h) == op.dest.h;
    const bool again = window_clear_held_ && window_shown_.valid && !retained_changed_whole_ && plain &&
                       same_color(window_shown_.clear, now.clear) &&
                       same_rect(window_shown_.dest, now.dest) && window_shown_.width == now.width &&
                       window_shown_.height == now.height;
    retained_changed_whole_ = false;
    if (!again) {
        release_window_clear();
        retained_changes_.clear();
        window_shown_ = now;
        window_shown_.valid = plain;
        return false;
    }
    // The window still shows the last frame around the parts of the target that changed since: each part
    // is cleared and the target blended over it, as the whole window would be.
    window_clear_held_ = false;
    const int dx = static_cast<int>(op.dest.x);
    const int dy = static_cast<int>(op.dest.y);
    SDL_Texture* native = retained_->native();
    SDL_SetTextureBlendMode(native, op.blend);
    SDL_SetTextureColorMod(native, 255, 255, 255);
    SDL_SetTextureAlphaMod(native, 255);
    SDL_SetTextureScaleMode(native, op.scale);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, window_clear_.r, window_clear_.g, window_clear_.b, window_clear_.a);
    for (const SDL_Rect& part : retained_changes_) {
        const SDL_Rect to{part.x + dx, part.y + dy, part.w, part.h};
        SDL_RenderFillRect(renderer_, &to);
        SDL_RenderCopy(renderer_, native, &part, &to);
    }
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(
        native, retained_->filter() == Filter::Nearest ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    retained_changes_.clear();
    return true;
}

bool SdlRenderer::same(const Frame& a, const Op& x, const Frame& b, const Op& y) const {
    if (x.kind != y.kind || !same_color(x.color, y.color) || x.blend != y.blend) return false;
    switch (x.kind) {
        case Op::Kind::Fill:
            return same_rect(x.dest, y.dest);
        case Op::Kind::Copy:
            return x.texture == y.texture && x.version == y.version && same_rect(x.dest, y.dest) &&
                   same_rect(x.source, y.source) && x.scale == y.scale && x.blend == y.blend &&
                   x.flip == y.flip;
        case Op::Kind::Geometry: {
            if (x.vertex_count != y.vertex_count || x.index_count != y.index_count) return false;
            for (std::uint32_t i = 0; i < x.vertex_count; ++i) {
                const SDL_Vertex& v = a.vertices[x.first_vertex + i];
                const SDL_Vertex& w = b.vertices[y.first_vertex + i];
                if (v.position.x != w.position.x || v.position.y != w.position.y ||
                    !same_color(v.color, w.color))
                    return false;
            }
            return std::equal(a.indices.begin() + x.first_index,
                              a.indices.begin() + x.first_index + x.index_count,
                              b.indices.begin() + y.first_index);
        }
    }
    return false;
}

void SdlRenderer::submit(Op op, std::span<const SDL_Vertex> vertices, std::span<const int> indices) {
    const bool on_retained = retaining_ && target_ != nullptr && target_ == retained_;
    if (target_ == nullptr) {
        release_window_clear();
        window_shown_.valid = false;
    }
    if (on_retained && !holding_) retained_changed_whole_ = true;
    // Calls on the retained target are kept in the frame its pixels show, so that the next frame can be
    // told apart from it; held back while a frame is pending.
    Frame& frame = on_retained && (holding_ || shown_valid_) ? (holding_ ? pending_ : shown_) : immediate_;
    if (&frame == &immediate_) {
        frame.vertices.clear();
        frame.indices.clear();
    }
    op.first_vertex = static_cast<std::uint32_t>(frame.vertices.size());
    op.vertex_count = static_cast<std::uint32_t>(vertices.size());
    op.first_index = static_cast<std::uint32_t>(frame.indices.size());
    op.index_count = static_cast<std::uint32_t>(indices.size());
    frame.vertices.insert(frame.vertices.end(), vertices.begin(), vertices.end());
    frame.indices.insert(frame.indices.end(), indices.begin(), indices.end());
    if (&frame != &immediate_) frame.ops.push_back(op);
    if (holding_ && &frame == &pending_) return;
    run(frame, op);
    if (target_ != nullptr) static_cast<SdlTexture*>(target_)->changed();
}

void SdlRenderer::run(const Frame& frame, const Op& op) {
    switch (op.kind) {
        case Op::Kind::Fill:
            SDL_SetRenderDrawColor(renderer_, op.color.r, op.color.g, op.color.b, op.color.a);
            if (op.blend == SDL_BLENDMODE_NONE) SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
            SDL_RenderFillRectF(renderer_, &op.dest);
            if (op.blend == SDL_BLENDMODE_NONE) SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
            break;
        case Op::Kind::Geometry:
            if (op.gradient && draw_gradient(frame, op)) break;
            if (op.blend == SDL_BLENDMODE_NONE) SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
            SDL_RenderGeometry(renderer_, nullptr, frame.vertices.data() + op.first_vertex,
                               static_cast<int>(op.vertex_count), frame.indices.data() + op.first_index,
                               static_cast<int>(op.index_count));
            if (op.blend == SDL_BLENDMODE_NONE) SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
            break;
        case Op::Kind::Copy: {
            SDL_Texture* native = op.texture->native();
            SDL_SetTextureColorMod(native, op.color.r, op.color.g, op.color.b);
            SDL_SetTextureAlphaMod(native, op.color.a);
            SDL_SetTextureBlendMode(native, op.blend);
            const SDL_ScaleMode own_mode =
                op.texture->filter() == Filter::Nearest ? SDL_ScaleModeNearest : SDL_ScaleModeLinear;
            if (op.scale != own_mode) SDL_SetTextureScaleMode(native, op.scale);
            SDL_RenderCopyExF(renderer_, native, &op.source, &op.dest, 0.0, nullptr,
                              static_cast<SDL_RendererFlip>(op.flip));
            if (op.scale != own_mode) {
                // An accelerated renderer runs its queued draws later, with the filter the texture has
                // then: the copy must be run while this one is still set.
                SDL_RenderFlush(renderer_);
                SDL_SetTextureScaleMode(native, own_mode);
            }
            break;
        }
    }
}

bool SdlRenderer::draw_gradient(const Frame& frame, const Op& op) {
    SDL_Texture* const target = SDL_GetRenderTarget(renderer_);
    if (target == nullptr) return false;
    const SDL_Vertex* v = frame.vertices.data() + op.first_vertex;
    const int left = static_cast<int>(v[0].position.x);
    const int top = static_cast<int>(v[0].position.y);
    const int height = static_cast<int>(v[2].position.y) - top;
    const SDL_Rect quad{left, top, static_cast<int>(v[1].position.x) - left, height};
    // Only the pixels the target and its clip let through are made.
    SDL_Rect limit{0, 0, 0, 0};
    SDL_QueryTexture(target, nullptr, nullptr, &limit.w, &limit.h);
    SDL_Rect shown{};
    if (SDL_IntersectRect(&quad, &limit, &shown) == SDL_FALSE) return true;
    if (SDL_RenderIsClipEnabled(renderer_) == SDL_TRUE) {
        SDL_Rect clip{};
        SDL_RenderGetClipRect(renderer_, &clip);
        if (SDL_IntersectRect(&shown, &clip, &shown) == SDL_FALSE) return true;
    }
    if (gradient_texture_ == nullptr || gradient_w_ < shown.w || gradient_h_ < shown.h) {
        if (gradient_texture_ != nullptr) SDL_DestroyTexture(gradient_texture_);
        gradient_w_ = std::max(gradient_w_, shown.w);
        gradient_h_ = std::max(gradient_h_, shown.h);
        gradient_texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING,
                                              gradient_w_, gradient_h_);
        if (gradient_texture_ == nullptr) {
            gradient_w_ = gradient_h_ = 0;
            return false;
        }
        SDL_SetTextureScaleMode(gradient_texture_, SDL_ScaleModeNearest);
    }
    // SDL's weights at a row's pixel centres, in its half-pixel units and divided by the quad's width: the
    // top colour's weight falls from 2h - 1 to 1 over the rows while the bottom's rises, and the sum, cut
    // down, is SDL's colour there.
    const SDL_Color high = v[0].color;
    const SDL_Color low = v[2].color;
    const std::int64_t whole = 2 * std::int64_t{height};
    gradient_rows_.resize(std::size_t{static_cast<std::size_t>(shown.w)} * 4 *
                          static_cast<std::size_t>(shown.h));
    std::uint8_t* out = gradient_rows_.data();
    for (int y = shown.y; y < shown.y + shown.h; ++y) {
        const std::int64_t down = 2 * std::int64_t{y - top} + 1;
        const std::int64_t up = whole - down;
        const auto mix = [&](Uint8 a, Uint8 b) {
            return static_cast<std::uint8_t>((up * a + down * b) / whole);
        };
        const std::uint8_t pixel[4] = {mix(high.r, low.r), mix(high.g, low.g), mix(high.b, low.b), high.a};
        for (int x = 0; x < shown.w; ++x, out += 4)
            std::memcpy(out, pixel, 4);
    }
    const SDL_Rect from{0, 0, shown.w, shown.h};
    SDL_UpdateTexture(gradient_texture_, &from, gradient_rows_.data(), shown.w * 4);
    // A triangle's pixels reach the target through a blended copy of the same format: this one is the same.
    SDL_SetTextureBlendMode(gradient_texture_, op.blend);
    SDL_RenderCopy(renderer_, gradient_texture_, &from, &shown);
    return true;
}

void SdlRenderer::fill_rect(Rect rect, Color color) {
    if (!finite(rect) || !(rect.w > 0) || !(rect.h > 0)) return;
    const SDL_FPoint origin = to_pixels({rect.x, rect.y});
    Op op;
    op.kind = Op::Kind::Fill;
    op.dest = {origin.x, origin.y, rect.w * camera_.scale, rect.h * camera_.scale};
    op.color = to_sdl(color);
    // At full alpha blending gives the colour itself, which the software renderer writes far faster
    // unblended.
    // (A GPU blends as fast, and a change of mode only splits its batches.)
    op.blend = retaining_ && op.color.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
    op.bounds =
        around(op.dest.x, op.dest.y, op.dest.x + op.dest.w, op.dest.y + op.dest.h, target_rect(), false);
    submit(op, {}, {});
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
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const Vertex& v : vertices) {
        const SDL_FPoint p = to_pixels(v.position);
        vertices_.push_back({p, to_sdl(v.color), {0, 0}});
        x0 = std::fmin(x0, p.x);
        y0 = std::fmin(y0, p.y);
        x1 = std::fmax(x1, p.x);
        y1 = std::fmax(y1, p.y);
    }
    indices_.assign(indices.begin(), indices.end());
    Op op;
    op.kind = Op::Kind::Geometry;
    // Only the software renderer draws into a texture of the format draw_gradient copies from.
    op.gradient = retaining_ && target_ != nullptr && gradient_quad(vertices_, indices_);
    // Opaque everywhere, the shape's colours replace what lies below: the software renderer then paints them
    // straight in rather than through a blended copy.
    op.blend =
        retaining_ && std::ranges::all_of(vertices_, [](const SDL_Vertex& v) { return v.color.a == 255; })
            ? SDL_BLENDMODE_NONE
            : SDL_BLENDMODE_BLEND;
    // Points that are not numbers make the bounds the whole target.
    const SDL_Rect limit = target_rect();
    op.bounds = std::isfinite(x0 + y0 + x1 + y1) ? around(x0, y0, x1, y1, limit, true) : limit;
    submit(op, vertices_, indices_);
}

void SdlRenderer::draw_texture(const Texture& texture, Rect dest, std::optional<Rect> source, Flip flip,
                               Color tint) {
    const SdlTexture& own_texture = own(texture);
    if (!finite(dest) || (source && !finite(*source))) return;
    // The retained target shown elsewhere: its pixels must be what was drawn.
    if (&own_texture == retained_) settle();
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
    Op op;
    op.kind = Op::Kind::Copy;
    op.texture = &own_texture;
    op.version = own_texture.version();
    op.color = to_sdl(tint);
    op.source = src;
    op.dest = pixels;
    // Drawn at full alpha, an opaque texture's pixels replace the target's whatever the blending: without
    // it the software renderer takes its plain copying blitters.
    op.blend = own_texture.opaque() && op.color.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
    if (flip == Flip::Horizontal || flip == Flip::Both) op.flip |= SDL_FLIP_HORIZONTAL;
    if (flip == Flip::Vertical || flip == Flip::Both) op.flip |= SDL_FLIP_VERTICAL;
    // Magnified by a whole number, a smooth texture's pixels are drawn as hard squares: the linear filter
    // would only blur the edges of pixel art between them, which is what no picture shown at that scale
    // wants.
    const bool whole = own_texture.filter() == Filter::Linear && whole_multiple(pixels.w, src.w) &&
                       whole_multiple(pixels.h, src.h);
    op.scale = own_texture.filter() == Filter::Linear && !whole ? SDL_ScaleModeLinear : SDL_ScaleModeNearest;
    op.bounds = around(pixels.x, pixels.y, pixels.x + pixels.w, pixels.y + pixels.h, target_rect(), false);
    if (retaining_ && target_ == nullptr && &own_texture == retained_) {
        if (!show_retained_changes(op)) run(immediate_, op);
        return;
    }
    submit(op, {}, {});
}

void SdlRenderer::retain_frames(RenderTarget* target) {
    settle();
    retained_ = target != nullptr ? &const_cast<SdlTexture&>(own(*target)) : nullptr;
    shown_valid_ = false;
    holding_ = false;
    scratch_.reset();
    layer_.reset();
    layer_valid_ = false;
    prefix_.reset();
    prefix_count_ = 0;
    window_shown_.valid = false;
    retained_changed_whole_ = true;
}

void SdlRenderer::settle_if_drawn(const SdlTexture& texture) {
    if (!holding_) return;
    for (const Op& op : pending_.ops) {
        if (op.texture == &texture) {
            settle();
            return;
        }
    }
}

void SdlRenderer::settle() {
    if (!holding_ || retained_ == nullptr) return;
    holding_ = false;
    const SDL_Rect whole{0, 0, static_cast<int>(retained_->width()), static_cast<int>(retained_->height())};
    std::vector<SDL_Rect> damage;
    bool full = !shown_valid_ || !same_color(shown_.clear, pending_.clear);
    // The calls the new frame begins with as the last one did.
    stable_ = 0;
    if (!full) {
        const std::size_t n = shown_.ops.size();
        const std::size_t m = pending_.ops.size();
        while (stable_ < std::min(n, m) && same(shown_, shown_.ops[stable_], pending_, pending_.ops[stable_]))
            ++stable_;
        const auto add = [&](const Op& op) {
            if (op.bounds.w > 0 && op.bounds.h > 0) damage.push_back(op.bounds);
        };
        if (n == m) {
            for (std::size_t i = stable_; i < n; ++i) {
                if (same(shown_, shown_.ops[i], pending_, pending_.ops[i])) continue;
                add(shown_.ops[i]);
                add(pending_.ops[i]);
            }
        } else {
            const std::size_t p = stable_;
            std::size_t s = 0;
            while (p + s < std::min(n, m) &&
                   same(shown_, shown_.ops[n - 1 - s], pending_, pending_.ops[m - 1 - s]))
                ++s;
            for (std::size_t i = p; i < n - s; ++i)
                add(shown_.ops[i]);
            for (std::size_t i = p; i < m - s; ++i)
                add(pending_.ops[i]);
        }
        constexpr std::size_t kMostRects = 256;
        if (damage.size() > kMostRects) {
            SDL_Rect all = damage.front();
            for (const SDL_Rect& r : damage)
                all = unite(all, r);
            damage.assign(1, all);
        }
        merge(damage);
        std::int64_t total = 0;
        for (const SDL_Rect& r : damage)
            total += area(r);
        // Past about half of the target, a part costs about as much as the whole.
        full = 2 * total >= area(whole);
    }
    if (full || !damage.empty()) {
        SDL_SetRenderTarget(renderer_, retained_->native());
        if (prefix_count_ > stable_) prefix_count_ = 0;
        // Two frames in a row that begin alike are taken to begin alike for a while: what those calls draw
        // is kept whole, so that each part is repainted from there.
        if (!full && stable_ > prefix_count_ && stable_ == last_stable_ && !build_prefix(stable_))
            prefix_count_ = 0;
        full_ = full;
        if (!full_) repaint(damage);
        if (full_) {
            retained_changed_whole_ = true;
        } else {
            retained_changes_.insert(retained_changes_.end(), damage.begin(), damage.end());
            if (retained_changes_.size() > 512) retained_changed_whole_ = true;
        }
        if (full_) {
            SDL_RenderSetClipRect(renderer_, nullptr);
            std::size_t from = 0;
            if (prefix_ && prefix_count_ > 0) {
                copy_part(prefix_->native(), whole);
                from = prefix_count_;
            } else {
                SDL_SetRenderDrawColor(renderer_, pending_.clear.r, pending_.clear.g, pending_.clear.b,
                                       pending_.clear.a);
                SDL_RenderClear(renderer_);
            }
            for (std::size_t i = from; i < pending_.ops.size(); ++i)
                run(pending_, pending_.ops[i]);
        }
        SDL_SetRenderTarget(renderer_, target_ != nullptr ? own(*target_).native() : nullptr);
        retained_->changed();
    }
    last_stable_ = stable_;
    std::swap(shown_, pending_);
    shown_valid_ = true;
}

void SdlRenderer::copy_part(SDL_Texture* from, const SDL_Rect& part) {
    SDL_SetTextureBlendMode(from, SDL_BLENDMODE_NONE);
    SDL_SetTextureColorMod(from, 255, 255, 255);
    SDL_SetTextureAlphaMod(from, 255);
    SDL_SetTextureScaleMode(from, SDL_ScaleModeNearest);
    SDL_RenderCopy(renderer_, from, &part, &part);
}

std::expected<std::unique_ptr<SdlTexture>, std::string> SdlRenderer::make_like_retained() {
    auto native = make_native(retained_->width(), retained_->height(), SDL_TEXTUREACCESS_TARGET);
    if (!native) return std::unexpected(std::move(native.error()));
    return std::make_unique<SdlTexture>(*this, *native, retained_->width(), retained_->height());
}

bool SdlRenderer::build_prefix(std::size_t count) {
    if (!prefix_) {
        auto made = make_like_retained();
        if (!made) return false;
        prefix_ = std::move(*made);
        prefix_count_ = 0;
    }
    SDL_SetRenderTarget(renderer_, prefix_->native());
    if (prefix_count_ == 0) {
        SDL_SetRenderDrawColor(renderer_, pending_.clear.r, pending_.clear.g, pending_.clear.b,
                               pending_.clear.a);
        SDL_RenderClear(renderer_);
    }
    for (std::size_t k = prefix_count_; k < count; ++k)
        run(pending_, pending_.ops[k]);
    SDL_SetRenderTarget(renderer_, retained_->native());
    prefix_count_ = count;
    return true;
}

void SdlRenderer::repaint(const std::vector<SDL_Rect>& parts) {
    SDL_Texture* const retained = retained_->native();
    // The parts as the kept first calls of the frame leave them.
    const auto from_prefix = [&] {
        for (const SDL_Rect& part : parts) {
            SDL_RenderSetClipRect(renderer_, &part);
            copy_part(prefix_->native(), part);
        }
        return prefix_count_;
    };
    std::size_t i = 0;
    if (prefix_ && prefix_count_ > 0) {
        i = from_prefix();
    } else {
        // A clear fills the whole target whatever the clip; a fill without blending is the same in a part.
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer_, pending_.clear.r, pending_.clear.g, pending_.clear.b,
                               pending_.clear.a);
        for (const SDL_Rect& part : parts) {
            SDL_RenderSetClipRect(renderer_, &part);
            SDL_RenderFillRect(renderer_, &part);
        }
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    }
    std::vector<const SDL_Rect*> cut;
    for (; i < pending_.ops.size(); ++i) {
        const Op& op = pending_.ops[i];
        cut.clear();
        const bool resampled = op.kind == Op::Kind::Copy &&
                               (op.flip != SDL_FLIP_NONE || static_cast<float>(op.source.w) != op.dest.w ||
                                static_cast<float>(op.source.h) != op.dest.h);
        for (const SDL_Rect& part : parts) {
            if (SDL_HasIntersection(&op.bounds, &part) == SDL_FALSE) continue;
            if (resampled && !contains(part, op.bounds)) {
                cut.push_back(&part);
                continue;
            }
            SDL_RenderSetClipRect(renderer_, &part);
            run(pending_, op);
        }
        if (cut.empty()) continue;
        // SDL resamples a scaled copy that the clip cuts, so its pixels inside would move: the copy is drawn
        // whole elsewhere and only the parts are taken over.
        if (op.blend == SDL_BLENDMODE_NONE) {
            // Its pixels replace what lies below: drawn once, they serve every frame that draws it the same.
            if (!layer_) {
                auto made = make_like_retained();
                if (!made) {
                    full_ = true;
                    return;
                }
                layer_ = std::move(*made);
                layer_valid_ = false;
            }
            if (!layer_valid_ || !same(pending_, layer_op_, pending_, op)) {
                SDL_SetRenderTarget(renderer_, layer_->native());
                run(pending_, op);
                SDL_SetRenderTarget(renderer_, retained);
                layer_op_ = op;
                layer_valid_ = true;
            }
            const SDL_Rect dest{static_cast<int>(op.dest.x), static_cast<int>(op.dest.y),
                                static_cast<int>(op.dest.w), static_cast<int>(op.dest.h)};
            for (const SDL_Rect* part : cut) {
                SDL_Rect inside{};
                if (SDL_IntersectRect(part, &dest, &inside) == SDL_FALSE) continue;
                SDL_RenderSetClipRect(renderer_, part);
                copy_part(layer_->native(), inside);
            }
            continue;
        }
        if (i < stable_) {
            // Blended, but among the calls the frame begins with as the last one did: the whole target as
            // they leave it is kept, and this frame and the next start from it.
            if (!build_prefix(i + 1)) {
                full_ = true;
                return;
            }
            from_prefix();
            continue;
        }
        // Blended, it is drawn over a copy of the parts as they are.
        if (!scratch_) {
            auto made = make_like_retained();
            if (!made) {
                full_ = true;
                return;
            }
            scratch_ = std::move(*made);
        }
        SDL_SetRenderTarget(renderer_, scratch_->native());
        for (const SDL_Rect* part : cut)
            copy_part(retained, *part);
        run(pending_, op);
        SDL_SetRenderTarget(renderer_, retained);
        for (const SDL_Rect* part : cut) {
            SDL_RenderSetClipRect(renderer_, part);
            copy_part(scratch_->native(), *part);
        }
    }
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetTextureScaleMode(
        retained, retained_->filter() == Filter::Nearest ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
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
    if (target != nullptr && target == retained_) settle();
    if (target == nullptr) release_window_clear();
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
    release_window_clear();
    SDL_RenderPresent(renderer_);
}

}  // namespace kestrel::platform::sdl
