#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kestrel/game/ui/cues.hpp"

namespace kestrel::test {

// Keeps the names of the cues played, in order.
class RecordingCues final : public game::ui::CuePlayer {
  public:
    void play_cue(std::string_view name) override { played.emplace_back(name); }
    std::vector<std::string> played;
};

}  // namespace kestrel::test
