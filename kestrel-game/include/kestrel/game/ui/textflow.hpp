#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/game/input.hpp"
#include "kestrel/game/store/settings.hpp"
#include "kestrel/platform/window.hpp"

namespace kestrel::game::gfx {
class Gfx;
}

// The typewriter text of the dialogue window: a text wrapped once to the box, cut into pages of three lines
// and revealed a character at a time. Characters are Unicode scalar values; a visible part always ends on a
// character boundary. Main thread only.
namespace kestrel::game::ui {

using Page = std::vector<std::string>;

inline constexpr std::size_t kLinesPerPage = 3;
// How long a fully shown page stays up under fast-forward before it turns.
inline constexpr float kSkipTurnDelay = 0.08f;

enum class FlowStep : std::uint8_t { Revealing = 0, Waiting = 1, Finished = 2 };

struct TextFlow {
    std::vector<Page> pages;  // never empty
    std::uint64_t page = 0;
    // Characters of the current page shown so far; the fraction carries over between frames.
    float shown = 0;
    std::optional<std::string> speaker;   // the name plate; absent for narration
    std::optional<std::string> portrait;  // the portrait key beside the box
    // The drawing area when the flow was built; the box keeps this layout for the flow's whole life.
    float area_w = 0;
    float area_h = 0;
    float idle = 0;  // seconds the current page has been fully shown
    bool centred = false;
    bool finished = false;

    // One frame: reveals at the speed setting (four times as fast while Z, Return or Space or the pointer
    // is held), shows the rest of the page on a confirm or a tap, turns the page on the next one. `skip`
    // is the owner's fast-forward: pages show at once and turn after a short wait, even when another
    // handler has taken this frame's input. `keys` are the window's, for the held keys.
    FlowStep update(Input& input, const platform::KeySet& keys, float dt, store::TextSpeed speed, bool skip);
};

// Consecutive runs of max(n, 1) lines; no lines give one page with one empty line.
[[nodiscard]] std::vector<Page> paginate_lines(std::vector<std::string> lines, std::size_t n);

// A spoken line: the text wrapped to the box beside the portrait (or to the full box without one) in the
// fewest lines. An empty name gives no name plate; an empty portrait key still takes the portrait's place.
[[nodiscard]] TextFlow build_dialogue_pages(gfx::Gfx& gfx, std::string_view speaker,
                                            std::optional<std::string_view> portrait, std::string_view text);
// A narration: no name plate, no portrait, its lines centred in the box.
[[nodiscard]] TextFlow build_narration_pages(gfx::Gfx& gfx, std::string_view text);

// The width a box's text is wrapped to in an area `area_w` wide.
[[nodiscard]] float dialogue_wrap_width(float area_w, bool with_portrait);

[[nodiscard]] std::size_t page_char_count(const Page& page);
// The whole characters of a reveal counter over `count`: a negative or NaN counter shows none.
[[nodiscard]] std::size_t revealed_chars(float shown, std::size_t count);
// The visible part of a page: whole lines while the budget lasts, then a prefix of the line it ends in.
[[nodiscard]] std::vector<std::string_view> visible_page_lines(const Page& page, float shown);
// Characters per second of a speed; none for the instant speed.
[[nodiscard]] std::optional<float> reveal_rate(store::TextSpeed speed);

[[nodiscard]] std::vector<std::string_view> textflow_visible_lines(const TextFlow& flow);
// A page without characters is never revealing.
[[nodiscard]] bool textflow_is_revealing(const TextFlow& flow);

}  // namespace kestrel::game::ui
