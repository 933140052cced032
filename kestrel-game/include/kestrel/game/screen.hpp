#pragma once

// The one interface of every screen, the requests a screen answers its update with, and the application's
// fade between screens. Screens never own each other: the application keeps them on a stack and changes
// the stack by the requests.

#include <memory>
#include <optional>
#include <string_view>
#include <variant>

namespace kestrel::game {

class Screen;
class ScreenContext;
struct FlowEvent;
struct ScreenSnapshot;

using ScreenPtr = std::unique_ptr<Screen>;

// Canvas columns from `left`, `width` wide; a width of 0 stands for the whole canvas.
struct ToastColumn {
    float left = 0;
    float width = 0;
};

namespace request {
struct None {};
struct Push {
    ScreenPtr screen;
};
struct Pop {};
struct Replace {
    ScreenPtr screen;
};
// The event travels boxed, so that every screen sees only its name.
class Flow {
  public:
    explicit Flow(FlowEvent event);
    Flow(Flow&& other) noexcept;
    Flow& operator=(Flow&& other) noexcept;
    ~Flow();

    [[nodiscard]] FlowEvent& event() const { return *event_; }

  private:
    std::unique_ptr<FlowEvent> event_;
};
struct Quit {};
struct QuickSave {};
struct QuickLoad {};
}  // namespace request

// A screen's answer to its update. Push and Pop of an overlay, Quit and QuickSave act at once; the others
// act behind a fade.
struct ScreenRequest {
    using None = request::None;
    using Push = request::Push;
    using Pop = request::Pop;
    using Replace = request::Replace;
    using Flow = request::Flow;
    using Quit = request::Quit;
    using QuickSave = request::QuickSave;
    using QuickLoad = request::QuickLoad;
    std::variant<None, Push, Pop, Replace, Flow, Quit, QuickSave, QuickLoad> value;
};

// Seconds of the fade out and of the fade in.
inline constexpr float kFadeSeconds = 0.18f;

namespace transition {
struct Idle {};
struct FadingOut {
    ScreenRequest request;  // applied once the screen is black
    float progress = 0;
};
struct FadingIn {
    float progress = 0;
};
}  // namespace transition

struct Transition {
    using Idle = transition::Idle;
    using FadingOut = transition::FadingOut;
    using FadingIn = transition::FadingIn;
    std::variant<Idle, FadingOut, FadingIn> value;
};

// A screen of the game. `enter` runs when the screen is put on the stack (`resumed` false) and each time it
// becomes the top again because the screen above it was popped (`resumed` true). Only the top screen is
// updated, at most once a frame and never during a fade; every visible screen is drawn every frame. A
// dropped screen is destroyed without any call first.
class Screen {
  public:
    Screen() = default;
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;
    virtual ~Screen() = default;

    // A fixed kebab-case name.
    [[nodiscard]] virtual std::string_view name() const = 0;
    virtual void enter(ScreenContext& app, bool resumed);
    [[nodiscard]] virtual ScreenRequest update(ScreenContext& app) = 0;
    virtual void draw(ScreenContext& app) = 0;
    // The screens below stay visible and are drawn first; pushing or popping this screen takes no fade.
    [[nodiscard]] virtual bool is_overlay() const { return false; }
    // The screen lives inside the view of the pack's camp frame.
    [[nodiscard]] virtual bool in_game_frame() const { return false; }
    // Where the toasts start while this screen is the top one: below its title or tabs when it keeps
    // them at the top of the canvas.
    [[nodiscard]] virtual float toast_top() const { return 6; }
    // The canvas columns the toasts are centred in while this screen is the top one: the whole width
    // unless the screen keeps its middle at the toasts' height and gives a free column beside it.
    [[nodiscard]] virtual ToastColumn toast_column() const { return {}; }
    // What the saves must store of this screen; none for most screens. Changes nothing. A battle screen
    // answers BattleInProgress while its battle is undecided.
    [[nodiscard]] virtual std::optional<ScreenSnapshot> snapshot(const ScreenContext& app) const;
};

inline ScreenRequest push_request(ScreenPtr screen) {
    return {ScreenRequest::Push{std::move(screen)}};
}
inline ScreenRequest replace_request(ScreenPtr screen) {
    return {ScreenRequest::Replace{std::move(screen)}};
}
[[nodiscard]] ScreenRequest flow_request(FlowEvent event);

}  // namespace kestrel::game
