#pragma once

// Checks of the merged presentation frames: every area non-empty and inside its bounds (the canvas, or
// the status window's own picture), nothing drawn over the battle map, and the camp view and status
// picture within their size limits. Each check gives the first problem as a message, or nothing.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "kestrel/pack/presentation.hpp"

namespace kestrel::load {

using NamedArea = std::pair<std::string_view, pack::FrameArea>;

// The image must be a media key; then each area must have w, h >= 1 and lie inside `bounds`.
std::optional<std::string> check_frame_areas(std::string_view frame_key, std::string_view image,
                                             std::span<const NamedArea> areas, pack::SizePair bounds,
                                             std::string_view bounds_word);

std::optional<std::string> check_battle_frame(const pack::BattleFrame& frame, pack::SizePair canvas);
std::optional<std::string> check_camp_frame(const pack::CampFrame& frame, pack::SizePair canvas);
std::optional<std::string> check_status_frame(const pack::StatusFrame& frame, pack::SizePair canvas);

}  // namespace kestrel::load
