#pragma once

// What the battle's HUD keeps between frames: the pack's frame around the map with its hot areas, and the
// cells the enemy threatens, found again only when the battle has changed.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "kestrel/battle/state.hpp"
#include "kestrel/map/pos.hpp"
#include "kestrel/pack/presentation.hpp"

namespace kestrel::load {
struct LoadedPack;
}

namespace kestrel::game::battle_screen {

// The cells the enemy can reach and attack, and what the battle looked like when they were found.
struct DangerCache {
    std::vector<std::uint64_t> key;
    std::vector<map::Pos> cells;  // ascending (x, y)
    bool operator==(const DangerCache&) const = default;
};

class BattleHud {
  public:
    BattleHud() = default;
    explicit BattleHud(std::optional<pack::BattleFrame> frame) : frame_(std::move(frame)) {}

    // The pack's battle frame, if it has one.
    [[nodiscard]] const pack::BattleFrame* frame() const { return frame_ ? &*frame_ : nullptr; }
    [[nodiscard]] const std::optional<DangerCache>& danger() const { return danger_; }
    void set_danger(std::optional<DangerCache> danger) { danger_ = std::move(danger); }
    // With the setting off the cells go; in an idle player phase they are found again when the battle
    // changed since; otherwise they stay.
    void update_danger(const battle::BattleState& state, const load::LoadedPack& pack, bool enabled,
                       bool idle);

  private:
    std::optional<pack::BattleFrame> frame_;
    std::optional<DangerCache> danger_;
};

}  // namespace kestrel::game::battle_screen
