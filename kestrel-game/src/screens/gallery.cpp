#include "kestrel/game/screens/gallery.hpp"

#include "kestrel/game/app.hpp"
#include "kestrel/game/ui/panel.hpp"

namespace kestrel::game {

GalleryScreen::GalleryScreen() = default;
GalleryScreen::~GalleryScreen() = default;

void GalleryScreen::enter(App&, bool) {}

ScreenRequest GalleryScreen::update(App&) {
    return {};
}

void GalleryScreen::draw(App& app) {
    platform::Renderer& r = app.gfx.renderer();
    const Size screen = app.gfx.canvas().screen_size();
    r.fill_rect({0, 0, screen.w, screen.h}, gfx::rgb(10, 13, 28));
    ui::draw_backdrop(r, screen.w, screen.h, app.time);
}

ScreenRequest replace_with_gallery_screen(std::unique_ptr<GalleryScreen> screen) {
    return replace_request(std::move(screen));
}

}  // namespace kestrel::game
