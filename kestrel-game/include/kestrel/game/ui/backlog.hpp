#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kestrel/game/input.hpp"
#include "kestrel/game/ui/cues.hpp"
#include "kestrel/platform/window.hpp"

namespace kestrel::game::gfx {
class Gfx;
}

// The read-only view of the recent lines of a drama scene ("최근 대사"), and two small input helpers the
// drama screen uses beside it.
namespace kestrel::game::ui {

struct BacklogEntry {
    std::string text;
    std::optional<std::string> speaker;  // the display name

    bool operator==(const BacklogEntry&) const = default;
};

struct BacklogLine {
    enum class Kind : std::uint8_t { Speaker, Text, Gap };
    Kind kind = Kind::Text;
    std::string text;  // empty for a gap

    bool operator==(const BacklogLine&) const = default;
};

// Laid out once from the entries; scrolls over them until the player closes it. The owner drops it when
// `update` answers true.
struct BacklogView {
    std::vector<BacklogLine> lines;  // oldest first
    float x = 28;
    float y = 14;
    float w = 0;
    float h = 0;
    float content_height = 0;
    float scroll = 0;  // within [0, max_scroll()]

    // Sized to the screen, opened at the bottom so the newest lines show.
    [[nodiscard]] static BacklogView create(gfx::Gfx& gfx, std::span<const BacklogEntry> entries);

    // True when the view is to close: confirm, cancel, the right button or a click anywhere ("cancel").
    // Otherwise the keys, Page Up and Page Down (from the window's `keys`), the wheel and a drag scroll it.
    [[nodiscard]] bool update(Input& input, const platform::KeySet& keys, CuePlayer& cues);
    void draw(gfx::Gfx& gfx) const;

    [[nodiscard]] float inner_left() const { return x + 8; }
    [[nodiscard]] float inner_width() const;
    [[nodiscard]] float list_top() const { return y + 30; }
    [[nodiscard]] float view_height() const;
    [[nodiscard]] float max_scroll() const;
    // What Page Up and Page Down move by.
    [[nodiscard]] float page_step() const { return view_height() - 16; }
};

// One clickable rectangle; id 255 stands for no region.
struct HitRegion {
    std::uint8_t id = kNoRegion;
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;

    static constexpr std::uint8_t kNoRegion = 255;

    bool operator==(const HitRegion&) const = default;
};

// The first region from `cursor` on that holds the point (edges included) and whose id is not 255; the
// cursor moves past it, or to the end with an id-255 answer when there is none.
[[nodiscard]] HitRegion find_hit_region(std::span<const HitRegion> regions, std::size_t& cursor,
                                        platform::Point point);

// Whether the key went down this frame, and false once a handler has taken the frame's input.
[[nodiscard]] bool key_pressed_if_enabled(const Input& input, const platform::KeySet& keys,
                                          platform::Key key);

}  // namespace kestrel::game::ui
