#pragma once

// What a story scene shows behind its texts: the background with its crossfade, a picture in the middle,
// three portrait slots that light the speaker, and a fade to black. Steps of the scene runner change it,
// either at once or through timed transitions that `update` runs. The record beside it keeps the steps
// that rebuild the stage, so that a save of a scene in the middle can put the same picture back.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kestrel/drama/runner.hpp"

namespace kestrel::game::drama {

// Terrain id by officer id, for the duel backgrounds of a scene raised in a battle.
using Terrain = std::map<std::string, std::string, std::less<>>;

namespace backdrop {
// Nothing is drawn: the screen below shows through.
struct Transparent {
    bool operator==(const Transparent&) const = default;
};
struct Black {
    bool operator==(const Black&) const = default;
};
// The texture "bg/{name}".
struct Image {
    std::string name;
    bool operator==(const Image&) const = default;
};
}  // namespace backdrop

struct Backdrop {
    using Transparent = backdrop::Transparent;
    using Black = backdrop::Black;
    using Image = backdrop::Image;
    std::variant<Transparent, Black, Image> value;

    [[nodiscard]] bool transparent() const { return std::holds_alternative<Transparent>(value); }
    [[nodiscard]] const std::string* image() const {
        const Image* i = std::get_if<Image>(&value);
        return i ? &i->name : nullptr;
    }
    bool operator==(const Backdrop&) const = default;
};

struct PortraitSlot {
    std::optional<std::string> key;
    float alpha = 0;
    float brightness = 1;
    bool operator==(const PortraitSlot&) const = default;
};

// A portrait that left its slot and fades out where it stood.
struct FadingPortrait {
    std::uint8_t slot = 0;  // 0 left, 1 centre, 2 right
    std::string key;
    float alpha = 0;
    float brightness = 1;
    bool operator==(const FadingPortrait&) const = default;
};

namespace highlight {
struct Everyone {
    bool operator==(const Everyone&) const = default;
};
struct Portrait {
    std::string key;
    bool operator==(const Portrait&) const = default;
};
struct Nobody {
    bool operator==(const Nobody&) const = default;
};
}  // namespace highlight

// Which portraits the text on screen lights: all, the one showing the speaker's key, or none.
struct Highlight {
    using Everyone = highlight::Everyone;
    using Portrait = highlight::Portrait;
    using Nobody = highlight::Nobody;
    std::variant<Everyone, Portrait, Nobody> value;
    bool operator==(const Highlight&) const = default;
};

// Whether the step is one of these kinds.
template <class... Kinds>
[[nodiscard]] bool step_is(const kestrel::drama::Step& step) {
    return (std::holds_alternative<Kinds>(step.value) || ...);
}

// Brightness of a portrait the text does not light.
inline constexpr float kDimmedPortrait = 0.45f;

struct Stage {
    std::vector<FadingPortrait> fading;  // oldest first
    std::array<PortraitSlot, 3> slots;   // left, centre, right
    std::optional<std::string> picture;  // "pictures/{}"
    Backdrop background;
    Backdrop previous_background;
    float crossfade = 1;  // 1 = done
    float fade = 0;       // 0 clear, 1 black
    float fade_target = 0;
    float picture_alpha = 0;
    float picture_target = 0;

    // Black, or transparent over a battle; the crossfade complete.
    [[nodiscard]] static Stage create(bool transparent);

    // A step that changes the stage; other steps change nothing. `instant` skips the transition.
    void apply(const kestrel::drama::Step& step, bool instant);
    // Runs the transitions by dt x speed. The crossfade waits while the background is not ready.
    void update(float dt, float speed, bool background_ready, const Highlight& highlight);
    // Every transition at its end; brightness is left as it is.
    void finish_transitions();

    bool operator==(const Stage&) const = default;
};

// The steps that rebuild the stage, the text step on screen and the last narration or line.
struct StageRecord {
    std::vector<kestrel::drama::Step> steps;
    std::optional<kestrel::drama::Step> shown;
    std::optional<kestrel::drama::Step> last_text;

    void record(const kestrel::drama::Step& step);

    bool operator==(const StageRecord&) const = default;
};

// The texture name under "duel/" of a duel's background: "terrain" stands for the terrain under the left
// officer, else under the right one.
[[nodiscard]] std::optional<std::string> scene_background_key(const std::optional<std::string>& bg,
                                                              std::string_view left, std::string_view right,
                                                              const Terrain& terrain);

}  // namespace kestrel::game::drama
