#pragma once

#include <cstdint>
#include <optional>

#include "kestrel/game/input.hpp"

namespace kestrel::campaign {
struct OfficerState;
}
namespace kestrel::load {
struct LoadedPack;
}
namespace kestrel::pack {
struct StatusFrame;
}

// What the officers screen's update and drawing share: where the detail page's portrait and ability rows lie.
namespace kestrel::game::camp {

// The three ability rows, 14 high from y 154, span x 122 to 284; the left half steps down, the right up.
inline constexpr float kAbilityLeft = 122;
inline constexpr float kAbilityRight = 284;
inline constexpr float kAbilityTop = 154;
inline constexpr float kAbilityRow = 14;
inline constexpr float kAbilitySplit = 203;
// Where the detail page puts the lord's crown, beside his name.
inline constexpr float kLordIconLeft = 96;
// The portrait on the detail page, clicked for the hidden command on the lord's page: its inside is one
// and a half times a 64 x 80 portrait, which is drawn doubled and cut to it rather than small in a wide
// margin.
inline constexpr platform::Rect kDetailPortrait{14, 34, 100, 124};

// The ability row under the point (0 strength, 1 intellect, 2 leadership), edges included.
[[nodiscard]] std::optional<std::uint8_t> ability_row_at(Point p);
// The officer's strength, intellect or leadership.
[[nodiscard]] std::int32_t ability_value(const campaign::OfficerState& officer, std::uint8_t stat);
// The pack's status window; none without a pack or a window.
[[nodiscard]] const pack::StatusFrame* status_frame_of(const load::LoadedPack* pack);

}  // namespace kestrel::game::camp
