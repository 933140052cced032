#pragma once

#include "kestrel/game/gfx/text.hpp"

namespace kestrel::test {

// The kind's Galmuri font file as the setup script installs it into data/base/fonts/.
[[nodiscard]] platform::ReadResult read_font(game::gfx::FontKind kind);

// A Gfx with both Galmuri fonts installed; a font that cannot be read shows in its `font_errors`.
[[nodiscard]] game::gfx::Gfx galmuri_gfx(platform::Renderer& renderer, platform::Log& log,
                                         game::gfx::Canvas canvas);

}  // namespace kestrel::test
