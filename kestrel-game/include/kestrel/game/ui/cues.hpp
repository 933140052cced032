#pragma once

#include <string_view>

namespace kestrel::game {
class Audio;
namespace assets {
class AssetStore;
}
}  // namespace kestrel::game

// The sound cues a widget plays ("cursor", "confirm", "cancel", "error"), behind one call so that widgets
// need neither the audio nor the asset store and tests can listen in.
namespace kestrel::game::ui {

class CuePlayer {
  public:
    virtual ~CuePlayer() = default;
    virtual void play_cue(std::string_view name) = 0;
};

// The game's audio with the store it loads the cues from.
class AudioCues final : public CuePlayer {
  public:
    AudioCues(Audio& audio, assets::AssetStore& store) : audio_(&audio), store_(&store) {}
    void play_cue(std::string_view name) override;

  private:
    Audio* audio_;
    assets::AssetStore* store_;
};

}  // namespace kestrel::game::ui
