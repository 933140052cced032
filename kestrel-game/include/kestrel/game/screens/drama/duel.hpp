#pragma once

// A one-on-one duel inside a story scene: two fighters on a small side-view stage, moving in steps of 16
// logical pixels and changing poses as the scene's duel acts ask. The acts queue motion frames that play
// one every 0.07 s.

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrel/game/gfx/pictures.hpp"
#include "kestrel/script/stage.hpp"

namespace kestrel::game::drama {

// The logical stage and its grid.
inline constexpr float kDuelStageW = 416;
inline constexpr float kDuelStageH = 208;
inline constexpr float kDuelCell = 96;
inline constexpr float kDuelUnit = 16;
inline constexpr float kDuelFrameSeconds = 0.07f;
// A fighter stands on the stage while his position lies in this range.
inline constexpr std::int32_t kDuelMinPos = -3;
inline constexpr std::int32_t kDuelMaxPos = 27;
inline constexpr std::int32_t kDuelHomeLeft = 7;
inline constexpr std::int32_t kDuelHomeRight = 13;
inline constexpr std::uint8_t kPoseStand = 0;
inline constexpr std::uint8_t kPoseFall = 12;

struct DuelFrame {
    std::int32_t pos = 0;
    std::uint8_t pose = 0;
    bool turned = false;
    bool operator==(const DuelFrame&) const = default;
};

struct DuelFighter {
    std::string officer;
    std::int32_t pos = 0;
    bool turned = false;  // facing away from the opponent
    bool offstage = false;
    std::uint8_t pose = 0;  // cell of the sprite sheet
    bool operator==(const DuelFighter&) const = default;
};

struct DuelView {
    std::array<DuelFighter, 2> fighters;                    // left, right
    std::deque<std::pair<std::uint8_t, DuelFrame>> frames;  // side index and frame, still to play
    std::optional<std::string> background;                  // under "duel/"
    float timer = 0;

    [[nodiscard]] static DuelView create(std::string left, std::string right,
                                         std::optional<std::string> background);

    // Queues the act's frames for that side; the name of its sound cue.
    std::string_view act(script::DuelSide side, script::DuelAct act);
    // Plays the frames whose time has come, or every queued frame at once.
    void update(float dt, bool all_at_once);
    // Into the rectangle, at the largest whole scale that fits when that is at least 1.
    void draw(gfx::PictureContext& cx, gfx::Rect area) const;

    bool operator==(const DuelView&) const = default;
};

// The textures the view can draw: both fighters' sheets, the two fallback sheets and the background.
[[nodiscard]] std::vector<std::string> duel_texture_keys(const DuelView& view);

}  // namespace kestrel::game::drama
