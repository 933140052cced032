#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/platform/geometry.hpp"
#include "kestrel/platform/image.hpp"

namespace kestrel::platform {

// Keys by their place on a US layout. `Other` stands for every key without a name of its own, so that "any
// key went down" sees them too.
// clang-format off
enum class Key : std::uint8_t {
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Up, Down, Left, Right,
    Enter, KeypadEnter, Space, Escape, Backspace, Tab,
    LeftShift, RightShift, LeftCtrl, RightCtrl, LeftAlt, RightAlt,
    LeftSystem, RightSystem,  // the keys beside Alt that the system claims (logo or Command keys)
    Home, End, PageUp, PageDown, Insert, Delete,
    Other,
};
// clang-format on
inline constexpr std::size_t kKeyCount = static_cast<std::size_t>(Key::Other) + 1;

enum class MouseButton : std::uint8_t { Left, Right, Middle };
inline constexpr std::size_t kMouseButtonCount = 3;

// What went down, went up and is held, for keys or for buttons. A press and a release in one frame leave the
// thing pressed and released but not held.
template <typename Id, std::size_t N>
struct PressSet {
    std::bitset<N> pressed;
    std::bitset<N> released;
    std::bitset<N> held;

    [[nodiscard]] bool went_down(Id id) const { return pressed.test(index(id)); }
    [[nodiscard]] bool went_up(Id id) const { return released.test(index(id)); }
    [[nodiscard]] bool is_down(Id id) const { return held.test(index(id)); }
    [[nodiscard]] bool any_went_down() const { return pressed.any(); }

    void down(Id id) {
        pressed.set(index(id));
        held.set(index(id));
    }
    void up(Id id) {
        released.set(index(id));
        held.reset(index(id));
    }
    void next_frame() {
        pressed.reset();
        released.reset();
    }

  private:
    static std::size_t index(Id id) { return static_cast<std::size_t>(id); }
};

using KeySet = PressSet<Key, kKeyCount>;
using ButtonSet = PressSet<MouseButton, kMouseButtonCount>;

// A finger on a touch screen, by the system's id for it.
struct TouchPoint {
    std::int64_t id = 0;
    Point pos;

    bool operator==(const TouchPoint&) const = default;
};

// One frame of input as the window collected it since the previous frame. Positions are in window units.
struct WindowInput {
    KeySet keys;
    ButtonSet buttons;
    Point pointer;
    float wheel = 0;                  // vertical wheel motion of this frame; positive is away from the user
    bool close_requested = false;     // stays set once the user or the system asked the game to end
    bool window_closed = false;       // the ask came from the window's close button, not from a signal
    std::u32string typed;             // characters typed this frame, in order (text input, not key presses)
    std::vector<TouchPoint> touches;  // the fingers down now, in the order they came down
    bool touched = false;             // a finger came down, moved or lifted this frame

    // Forgets the edges, the wheel and the typed characters of the previous frame; held keys, buttons and
    // the pointer carry over, and so do the fingers still down.
    void next_frame() {
        keys.next_frame();
        buttons.next_frame();
        wheel = 0;
        typed.clear();
        touched = false;
    }

    // The first finger down acts as the left button and the pointer, so a tap is a click and a finger
    // moved while down is a drag; the fingers that join it are only listed.
    void touch_down(std::int64_t id, Point pos);
    void touch_move(std::int64_t id, Point pos);
    void touch_up(std::int64_t id, Point pos);
    // Whether `id` is the finger that drives the pointer.
    [[nodiscard]] bool leads(std::int64_t id) const { return lead_touch_ && *lead_touch_ == id; }

  private:
    std::optional<std::int64_t> lead_touch_;
};

struct WindowConfig {
    std::string title;
    std::uint32_t width = 0;  // client area in pixels
    std::uint32_t height = 0;
    bool resizable = true;
    bool vsync = false;        // each present waits for the display's refresh; frames never outrun it
    std::vector<Image> icons;  // the largest one is used where the system takes a single icon
    // The smallest client area the user can drag the window to; 0 leaves it to the system.
    std::uint32_t min_width = 0;
    std::uint32_t min_height = 0;
};

// The window and its input. High-DPI scaling is off, so window units are the default target's pixels.
class Window {
  public:
    virtual ~Window() = default;

    // Collects the input since the previous call and measures the frame time; called once per frame.
    virtual void begin_frame() = 0;
    [[nodiscard]] virtual const WindowInput& input() const = 0;

    [[nodiscard]] virtual Size size() const = 0;
    [[nodiscard]] virtual bool fullscreen() const = 0;
    virtual void set_fullscreen(bool on) = 0;
    // Seconds between the last two begin_frame calls (0 before the second).
    [[nodiscard]] virtual float frame_time() const = 0;
    // Seconds since the window opened.
    [[nodiscard]] virtual double clock() const = 0;
    // The clipboard's text: none when it holds no text, an error when the system cannot read it.
    [[nodiscard]] virtual std::expected<std::optional<std::string>, std::string> clipboard_text() const = 0;
};

}  // namespace kestrel::platform
