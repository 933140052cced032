/*
 * Collects SDL's events into the window's input state once a frame, and wraps the window's size,
 * clipboard, fullscreen mode and clock. begin_frame drives it: it waits out the minimum frame
 * time, measures the frame, moves the input state on, then drains the event queue through handle.
 * There keys and mouse buttons are translated into the engine's own enums before they are stored.
 * Pointer and touch positions share the window's coordinates, the same units that size reports.
 */
#include "sdl_window.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "kestrel/text/utf8.hpp"

namespace kestrel::platform::sdl {

// Letters, digits 1 to 9 and F1 to F12 are mapped by their offset in the run, so those Key
// enumerators must stay consecutive and in SDL's order: SDL_SCANCODE_C is two past A and gives
// Key::A + 2. Scancodes name physical positions, so the keyboard layout does not change the
// result.
Key key_of(SDL_Scancode code) {
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z)
        return static_cast<Key>(static_cast<int>(Key::A) + (code - SDL_SCANCODE_A));
    // SDL orders the digit row 1..9 then 0.
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9)
        return static_cast<Key>(static_cast<int>(Key::Num1) + (code - SDL_SCANCODE_1));
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12)
        return static_cast<Key>(static_cast<int>(Key::F1) + (code - SDL_SCANCODE_F1));
    switch (code) {
        case SDL_SCANCODE_0:
            return Key::Num0;
        case SDL_SCANCODE_UP:
            return Key::Up;
        case SDL_SCANCODE_DOWN:
            return Key::Down;
        case SDL_SCANCODE_LEFT:
            return Key::Left;
        case SDL_SCANCODE_RIGHT:
            return Key::Right;
        case SDL_SCANCODE_RETURN:
            return Key::Enter;
        case SDL_SCANCODE_KP_ENTER:
            return Key::KeypadEnter;
        case SDL_SCANCODE_SPACE:
            return Key::Space;
        case SDL_SCANCODE_ESCAPE:
            return Key::Escape;
        case SDL_SCANCODE_BACKSPACE:
            return Key::Backspace;
        case SDL_SCANCODE_TAB:
            return Key::Tab;
        case SDL_SCANCODE_LSHIFT:
            return Key::LeftShift;
        case SDL_SCANCODE_RSHIFT:
            return Key::RightShift;
        case SDL_SCANCODE_LCTRL:
            return Key::LeftCtrl;
        case SDL_SCANCODE_RCTRL:
            return Key::RightCtrl;
        case SDL_SCANCODE_LALT:
            return Key::LeftAlt;
        case SDL_SCANCODE_RALT:
            return Key::RightAlt;
        case SDL_SCANCODE_LGUI:
            return Key::LeftSystem;
        case SDL_SCANCODE_RGUI:
            return Key::RightSystem;
        case SDL_SCANCODE_HOME:
            return Key::Home;
        case SDL_SCANCODE_END:
            return Key::End;
        case SDL_SCANCODE_PAGEUP:
            return Key::PageUp;
        case SDL_SCANCODE_PAGEDOWN:
            return Key::PageDown;
        case SDL_SCANCODE_INSERT:
            return Key::Insert;
        case SDL_SCANCODE_DELETE:
            return Key::Delete;
        default:
            // Keys without a mapping share this one value, so the input state cannot tell them
            // apart.
            return Key::Other;
    }
}

namespace {

// Appends the characters of SDL's UTF-8 text; a broken sequence becomes U+FFFD, one per byte.
void append_utf8(std::u32string& out, std::string_view text) {
    // After a broken byte decoding resumes at the very next one: 'a', 0xFF, 'b' gives 'a', U+FFFD,
    // 'b'.
    for (std::size_t pos = 0; pos < text.size();) {
        const auto decoded = text::decode(text, pos);
        out.push_back(decoded ? decoded->cp : U'\uFFFD');
        pos += decoded ? decoded->len : 1;
    }
}

// Empty for buttons the engine has no name for, such as the side buttons; handle then records no
// press but still moves the pointer.
std::optional<MouseButton> button_of(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT:
            return MouseButton::Left;
        case SDL_BUTTON_RIGHT:
            return MouseButton::Right;
        case SDL_BUTTON_MIDDLE:
            return MouseButton::Middle;
        default:
            return std::nullopt;
    }
}

}  // namespace

// Takes ownership of the window, which the destructor destroys. The counter read here is the zero
// of clock().
SdlWindow::SdlWindow(SDL_Window* window) : window_(window), start_(SDL_GetPerformanceCounter()) {}

SdlWindow::~SdlWindow() {
    SDL_DestroyWindow(window_);
}

void SdlWindow::begin_frame() {
    // A last_frame_ of 0 means no frame has begun yet, so the first call neither waits nor sets a
    // frame time.
    if (min_frame_ > 0 && last_frame_ != 0) {
        const double elapsed = static_cast<double>(SDL_GetPerformanceCounter() - last_frame_) /
                               static_cast<double>(SDL_GetPerformanceFrequency());
        // SDL_Delay takes whole milliseconds, so the fraction is cut off: a minimum of 0.0167 s
        // with 0.010 s elapsed waits 6 ms. The test keeps the difference positive for the unsigned
        // cast.
        if (elapsed < min_frame_) SDL_Delay(static_cast<Uint32>((min_frame_ - elapsed) * 1000));
    }
    // Read again after the wait, so that the frame time includes it.
    const Uint64 now = SDL_GetPerformanceCounter();
    if (last_frame_ != 0)
        frame_time_ = static_cast<float>(static_cast<double>(now - last_frame_) /
                                         static_cast<double>(SDL_GetPerformanceFrequency()));
    last_frame_ = now;
    // Must come before the polling, so that the events drained below count for the new frame.
    input_.next_frame();
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0)
        handle(event);
}

void SdlWindow::handle(const SDL_Event& event) {
    switch (event.type) {
        // The system's quit signals (SIGINT, SIGTERM) come as SDL_QUIT alone; the close button first as
        // the window's close event.
        case SDL_QUIT:
            input_.close_requested = true;
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                input_.close_requested = true;
                // Set for the close event alone, which lets a reader tell the close button from a
                // quit signal.
                input_.window_closed = true;
            } else if (event.window.event == SDL_WINDOWEVENT_SHOWN ||
                       event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                apply_minimum_size();
            }
            break;
        case SDL_KEYDOWN:
            // Held keys repeat in the input state, not here.
            if (event.key.repeat == 0) input_.keys.down(key_of(event.key.keysym.scancode));
            break;
        case SDL_KEYUP:
            input_.keys.up(key_of(event.key.keysym.scancode));
            break;
        case SDL_TEXTINPUT:
            // Appended, as several text events can arrive within one frame.
            append_utf8(input_.typed, event.text.text);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // The system's mouse copy of a touch: the finger events below already stand for it.
            if (event.button.which == SDL_TOUCH_MOUSEID) break;
            if (auto button = button_of(event.button.button)) {
                if (event.type == SDL_MOUSEBUTTONDOWN)
                    input_.buttons.down(*button);
                else
                    input_.buttons.up(*button);
            }
            // Taken from the click as well, so that a press lands at its own position even without
            // a motion event before it.
            input_.pointer = {static_cast<float>(event.button.x), static_cast<float>(event.button.y)};
            break;
        case SDL_MOUSEMOTION:
            if (event.motion.which == SDL_TOUCH_MOUSEID) break;
            input_.pointer = {static_cast<float>(event.motion.x), static_cast<float>(event.motion.y)};
            break;
        case SDL_MOUSEWHEEL: {
            const float y = event.wheel.preciseY;
            // A flipped direction means the system has reversed the values; negating undoes that,
            // so a flipped -1.5 adds 1.5. Steps add up, and preciseY keeps their fractions.
            input_.wheel += event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -y : y;
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // The system's touch copy of the mouse: the mouse events stand for it.
            if (event.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
            // Finger positions come as fractions of the window.
            const Size window = size();
            // A finger at x = 0.5 in a window 800 wide lands at 400.
            const Point at{event.tfinger.x * window.w, event.tfinger.y * window.h};
            const auto id = static_cast<std::int64_t>(event.tfinger.fingerId);
            if (event.type == SDL_FINGERDOWN)
                input_.touch_down(id, at);
            else if (event.type == SDL_FINGERMOTION)
                input_.touch_move(id, at);
            else
                input_.touch_up(id, at);
            break;
        }
        default:
            break;
    }
}

// The values are kept because handle applies them again when the window is shown or resized.
void SdlWindow::set_minimum_size(int w, int h) {
    min_w_ = w;
    min_h_ = h;
    apply_minimum_size();
}

// Some window managers under X11 only take the size hints of a window that is mapped, and drop them when
// the window is resized: the minimum is given again each time.
void SdlWindow::apply_minimum_size() {
    // Unless both sides are positive, SDL is not called and the window keeps the minimum it had.
    if (min_w_ <= 0 || min_h_ <= 0) return;
    SDL_SetWindowMinimumSize(window_, min_w_, min_h_);
}

Size SdlWindow::size() const {
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return {static_cast<float>(w), static_cast<float>(h)};
}

// Gives the text, an empty optional when there is none, or SDL's message when the read failed.
std::expected<std::optional<std::string>, std::string> SdlWindow::clipboard_text() const {
    if (SDL_HasClipboardText() == SDL_FALSE) return std::optional<std::string>();
    // SDL keeps its last error until it is cleared; an old one would make an empty clipboard look
    // like a failed read below.
    SDL_ClearError();
    char* text = SDL_GetClipboardText();
    if (text == nullptr) return std::unexpected(std::string(SDL_GetError()));
    std::string copy(text);
    // SDL allocated the text, so it goes back through SDL_free once copied.
    SDL_free(text);
    // SDL answers an empty text both for an empty clipboard and for a failed read.
    if (copy.empty()) {
        const char* error = SDL_GetError();
        if (error != nullptr && *error != 0) return std::unexpected(std::string(error));
        return std::optional<std::string>();
    }
    return std::optional<std::string>(std::move(copy));
}

bool SdlWindow::fullscreen() const {
    // SDL's desktop fullscreen flag contains this bit, so the test holds for both kinds of
    // fullscreen.
    return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
}

void SdlWindow::set_fullscreen(bool on) {
    // Desktop fullscreen covers the screen without changing the display mode.
    SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

// Seconds since construction. The counters are subtracted as integers first, so no precision is
// lost to their large absolute values.
double SdlWindow::clock() const {
    return static_cast<double>(SDL_GetPerformanceCounter() - start_) /
           static_cast<double>(SDL_GetPerformanceFrequency());
}

}  // namespace kestrel::platform::sdl
