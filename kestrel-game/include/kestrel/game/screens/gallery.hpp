#pragma once

// The UI gallery opened by "--gallery": every widget, font, gauge, number format, dialog and sample picture
// of the toolkit on five pages, and a menu that opens the real screens. Its samples change only its own
// state; nothing here touches the settings or decides anything in the game.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/game/screen.hpp"

namespace kestrel::game {

class GalleryScreen final : public Screen {
  public:
    GalleryScreen();
    ~GalleryScreen() override;

    std::string_view name() const override { return "gallery"; }
    void enter(App& app, bool resumed) override;
    ScreenRequest update(App& app) override;
    void draw(App& app) override;

    [[nodiscard]] std::uint64_t page() const { return page_; }

  private:
    std::uint64_t page_ = 0;
};

// The loading screen's end in gallery mode.
[[nodiscard]] ScreenRequest replace_with_gallery_screen(std::unique_ptr<GalleryScreen> screen);

}  // namespace kestrel::game
