/*
 * Reads font files as raw bytes from the pack directory and installs both kinds in a new Gfx.
 * read_font returns a missing file as an error value, which galmuri_gfx hands on to load_fonts
 * instead of stopping.
 */
#include "support/fonts.hpp"

#include <fmt/core.h>

#include <fstream>
#include <iterator>

namespace kestrel::test {

platform::ReadResult read_font(game::gfx::FontKind kind) {
    const std::string path = fmt::format("{}/{}", KESTREL_PACK_DIR, game::gfx::font_path(kind));
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected(fmt::format("{}: missing (scripts/setup.sh installs the fonts)", path));
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The canvas is moved into the Gfx before either font is loaded.
game::gfx::Gfx galmuri_gfx(platform::Renderer& renderer, platform::Log& log, game::gfx::Canvas canvas) {
    game::gfx::Gfx gfx = game::gfx::Gfx::default_fonts(renderer, log, std::move(canvas));
    for (auto kind : {game::gfx::FontKind::Main, game::gfx::FontKind::Small})
        game::gfx::load_fonts(gfx, kind, read_font(kind));
    return gfx;
}

}  // namespace kestrel::test
