/*
 * Forwards each named cue to the audio object together with the store; both pointers must be set.
 */
#include "kestrel/game/ui/cues.hpp"

#include "kestrel/game/audio.hpp"

namespace kestrel::game::ui {

void AudioCues::play_cue(std::string_view name) {
    audio_->play_cue(*store_, name);
}

}  // namespace kestrel::game::ui
