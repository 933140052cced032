/*
 * Lets an output that makes sounds at once also serve callers that poll: start_sound() does all
 * the work, and the first poll() hands over the result.
 */
#include "kestrel/platform/audio.hpp"

namespace kestrel::platform {
namespace {

class MadeSound final : public SoundCreation {
  public:
    explicit MadeSound(SoundResult result) : result_(std::move(result)) {}

    std::optional<SoundResult> poll() override {
        std::optional<SoundResult> out = std::move(result_);
        // A moved-from optional still holds a value, so without this later polls would answer
        // again.
        result_.reset();
        return out;
    }

  private:
    std::optional<SoundResult> result_;
};

}  // namespace

std::unique_ptr<SoundCreation> AudioOut::start_sound(std::vector<std::uint8_t> wav) {
    return std::make_unique<MadeSound>(create_sound(wav));
}

}  // namespace kestrel::platform
