#pragma once

// Camp sub-screens run for real over a stand-in hub.

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "kestrel/game/audio.hpp"
#include "support/test_app.hpp"

namespace kestrel::test {

// Starts a fake "hub" whose first update pushes the screen `make` builds, runs until the push has settled,
// and returns the screen on top as an `S` (none when it is not one).
template <class S>
const S* open_over_hub(TestApp& t, std::function<game::ScreenPtr()> make) {
    auto hub = t.screen("hub");
    hub->answers.push_back([make = std::move(make)] { return game::push_request(make()); });
    t.start(std::move(hub));
    t.steps(10, 0.1f);
    return dynamic_cast<const S*>(t.app().top());
}

// Each key tapped in a frame of its own; the cues of the last frame.
inline std::vector<std::string> press_keys(TestApp& t, std::initializer_list<platform::Key> keys) {
    for (platform::Key key : keys) {
        t.tap(key);
        t.step();
    }
    return t.app().audio().cues_this_frame();
}

// A click at a canvas point in a frame of its own; the cues of that frame.
inline std::vector<std::string> click_at(TestApp& t, platform::Point p) {
    t.click(p);
    t.step();
    return t.app().audio().cues_this_frame();
}

}  // namespace kestrel::test
