/*
 * Measures and draws text from caches kept per pixel size. Both walk the characters and add up
 * cached advances; draw() also fetches each glyph, which on first use is rasterised by the derived
 * class and packed into an atlas page by place(). Glyphs refer to their page by index, because the
 * page list may move in memory as it grows.
 */
#include "glyph_font.hpp"

#include <algorithm>

#include "kestrel/text/utf8.hpp"

namespace kestrel::platform::sdl {
namespace {

// The smallest side of a page; a glyph that does not fit gets a larger page.
constexpr int kPageSide = 512;
constexpr int kPadding = 1;  // transparent pixels between glyphs, so that linear filtering does not bleed

// Calls f for every character of the text; an ill-formed byte is U+FFFD.
template <class F>
void for_each_char(std::string_view text, F&& f) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto d = text::decode(text, i);
        if (d) {
            f(d->cp);
            i += d->len;
        } else {
            f(U'\uFFFD');
            // Moving on by a single byte keeps the loop going and lets decoding recover at the
            // very next byte.
            ++i;
        }
    }
}

}  // namespace

// Updates the pages that exist; filter_ is remembered for those place() creates later.
void GlyphFont::set_filter(Filter filter) {
    filter_ = filter;
    for (auto& [size, cache] : sizes_)
        for (Page& page : cache.pages)
            page.texture->set_filter(filter);
}

// The reference stays valid while other sizes are added, since std::map does not move its entries.
// Line metrics are asked for once per size.
GlyphFont::SizeCache& GlyphFont::size_cache(std::uint16_t pixel_size) {
    auto it = sizes_.find(pixel_size);
    if (it == sizes_.end()) {
        it = sizes_.emplace(pixel_size, SizeCache{}).first;
        it->second.line = line_metrics(pixel_size);
    }
    return it->second;
}

// Kept apart from the glyphs, so measuring a text rasterises nothing and makes no texture.
int GlyphFont::cached_advance(SizeCache& cache, char32_t cp, std::uint16_t pixel_size) {
    const auto it = cache.advances.find(cp);
    if (it != cache.advances.end()) return it->second;
    const int a = advance(cp, pixel_size);
    cache.advances.emplace(cp, a);
    return a;
}

// A glyph that could not be placed is cached too, so it is not tried again on every draw.
const GlyphFont::Glyph& GlyphFont::cached_glyph(SizeCache& cache, char32_t cp, std::uint16_t pixel_size) {
    const auto it = cache.glyphs.find(cp);
    if (it != cache.glyphs.end()) return it->second;
    return cache.glyphs.emplace(cp, place(cache, rasterise(cp, pixel_size))).first->second;
}

// Every early return leaves page at -1, which draw() skips. Only the last page is ever filled;
// room left on earlier ones stays unused.
GlyphFont::Glyph GlyphFont::place(SizeCache& cache, const GlyphBitmap& bitmap) {
    Glyph glyph;
    glyph.left = bitmap.left;
    glyph.top = bitmap.top;
    if (bitmap.width <= 0 || bitmap.height <= 0 ||
        bitmap.coverage.size() !=
            static_cast<std::size_t>(bitmap.width) * static_cast<std::size_t>(bitmap.height))
        return glyph;
    // A 10 x 14 bitmap takes an 11 x 15 cell, so the next glyph on the shelf starts 11 pixels
    // further right.
    const int w = bitmap.width + kPadding;
    const int h = bitmap.height + kPadding;

    // The open shelf of the last page, a new shelf below it, or a new page.
    Page* page = cache.pages.empty() ? nullptr : &cache.pages.back();
    // With the cursor at 505 on a 512 page, a cell 11 wide would end at 516, so a shelf opens
    // below: from shelf_y 0 and height 15 to shelf_y 15.
    if (page != nullptr && page->cursor_x + w > static_cast<int>(page->texture->width())) {
        page->shelf_y += page->shelf_height;
        page->shelf_height = 0;
        page->cursor_x = 0;
    }
    if (page == nullptr || page->shelf_y + h > static_cast<int>(page->texture->height()) ||
        w > static_cast<int>(page->texture->width())) {
        // A cell 601 wide and 40 high gets a page of 601 x 512.
        const int side_w = std::max(kPageSide, w);
        const int side_h = std::max(kPageSide, h);
        // Starts fully transparent, which the padding relies on: only the glyph's own area is
        // uploaded later.
        const std::vector<std::uint8_t> clear(static_cast<std::size_t>(side_w) * side_h * 4, 0);
        auto texture = renderer_.create_texture(static_cast<std::uint32_t>(side_w),
                                                static_cast<std::uint32_t>(side_h), clear);
        if (!texture) return glyph;  // drawn as nothing; the advance still counts
        (*texture)->set_filter(filter_);
        cache.pages.push_back(Page{std::move(*texture), 0, 0, 0});
        // Taken anew, as push_back may have moved the pages.
        page = &cache.pages.back();
    }

    std::vector<std::uint8_t> rgba(bitmap.coverage.size() * 4);
    for (std::size_t i = 0; i < bitmap.coverage.size(); ++i) {
        rgba[i * 4] = 255;
        rgba[i * 4 + 1] = 255;
        rgba[i * 4 + 2] = 255;
        rgba[i * 4 + 3] = bitmap.coverage[i];
    }
    const SDL_Rect area{page->cursor_x, page->shelf_y, bitmap.width, bitmap.height};
    SDL_Texture* native = static_cast<const SdlTexture&>(*page->texture).native();
    // The cursor has not moved yet, so after a failed upload the next glyph reuses this spot.
    if (SDL_UpdateTexture(native, &area, rgba.data(), bitmap.width * 4) != 0) return glyph;

    glyph.page = static_cast<int>(cache.pages.size()) - 1;
    glyph.x = page->cursor_x;
    glyph.y = page->shelf_y;
    glyph.width = bitmap.width;
    glyph.height = bitmap.height;
    page->cursor_x += w;
    page->shelf_height = std::max(page->shelf_height, h);
    return glyph;
}

// Sums whole pixels and scales once: advances 7 and 8 at scale 0.5 give 7.5. An empty text has
// width 0 but the full line height.
TextExtent GlyphFont::measure(std::string_view text, std::uint16_t pixel_size, float scale) {
    SizeCache& cache = size_cache(pixel_size);
    int width = 0;
    for_each_char(text, [&](char32_t cp) { width += cached_advance(cache, cp, pixel_size); });
    return {static_cast<float>(width) * scale, static_cast<float>(cache.line.height) * scale,
            static_cast<float>(cache.line.ascent) * scale};
}

TextExtent GlyphFont::draw(std::string_view text, Point baseline, std::uint16_t pixel_size, float scale,
                           Color color) {
    SizeCache& cache = size_cache(pixel_size);
    int pen = 0;
    for_each_char(text, [&](char32_t cp) {
        const int a = cached_advance(cache, cp, pixel_size);
        const Glyph& g = cached_glyph(cache, cp, pixel_size);
        if (g.page >= 0) {
            // With baseline.x 100, pen 20, left 1 and scale 0.5 the glyph starts at 110.5; a top
            // of -12 puts it 6 units above the baseline.
            const Rect dest{baseline.x + static_cast<float>(pen + g.left) * scale,
                            baseline.y + static_cast<float>(g.top) * scale,
                            static_cast<float>(g.width) * scale, static_cast<float>(g.height) * scale};
            const Rect source{static_cast<float>(g.x), static_cast<float>(g.y), static_cast<float>(g.width),
                              static_cast<float>(g.height)};
            renderer_.draw_texture(*cache.pages[static_cast<std::size_t>(g.page)].texture, dest, source,
                                   Flip::None, color);
        }
        // Also moves past glyphs with nothing to draw, such as a space, which keeps the width
        // equal to that of measure().
        pen += a;
    });
    return {static_cast<float>(pen) * scale, static_cast<float>(cache.line.height) * scale,
            static_cast<float>(cache.line.ascent) * scale};
}

}  // namespace kestrel::platform::sdl
