/*
 * Builds the renderer in the constructor body, over a surface as large as the scripted window, and
 * turns a failure into an exception.
 */
#include "support/headless.hpp"

#include <stdexcept>

#include "kestrel/platform/sdl.hpp"

namespace kestrel::test {

Headless::Headless(Size size) : window(size) {
    auto made = platform::make_surface_renderer(static_cast<std::uint32_t>(size.w),
                                                static_cast<std::uint32_t>(size.h));
    if (!made) throw std::runtime_error(made.error());
    renderer = std::move(*made);
}

}  // namespace kestrel::test
