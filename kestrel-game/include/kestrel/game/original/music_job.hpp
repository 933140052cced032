#pragma once

// The rendering of the original's music for the mounted pack, on the worker "original-music". The frame
// step polls it: each finished song becomes "bgm/{name}.wav" of the in-memory pack and replaces the
// base pack's song of that name.

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/game/context.hpp"
#include "kestrel/game/shell/jobs.hpp"
#include "kestrel/game/store/memfs.hpp"

namespace kestrel::game::original {

// One song's WAV file or why it failed; an empty name speaks of the whole job.
struct MusicMessage {
    std::string name;
    std::expected<store::Bytes, std::string> song;
};

using MusicWork = std::function<void(shell::StreamContext<MusicMessage>&)>;

class ConvertedMusicJob final : public OriginalMusicJob {
  public:
    // Starts `work` on its worker. A fatal error inside it arrives as "rendering crashed: {}"; a worker
    // that cannot be started as "cannot start rendering: {}", and the job then ends at its first poll.
    [[nodiscard]] static std::unique_ptr<ConvertedMusicJob> start(MusicWork work);

    // Adds the songs that arrived to the in-memory pack, restarts the track playing when its song came,
    // drops the old sounds from the store and logs the failures; true once the worker has ended and
    // every old sound is gone.
    [[nodiscard]] bool poll(ScreenContext& app) override;

    [[nodiscard]] std::size_t added() const { return added_; }

  private:
    ConvertedMusicJob() = default;
    void receive(ScreenContext& app, MusicMessage message);

    std::optional<shell::StreamingJob<MusicMessage>> stream_;  // absent when no worker could be started
    std::vector<MusicMessage> start_failure_;
    std::vector<std::string> pending_;  // songs added whose old sounds are still to be dropped
    std::size_t added_ = 0;
    bool done_ = false;
};

// Renders the songs of the install folder.
[[nodiscard]] std::unique_ptr<ConvertedMusicJob> spawn_install_music_job(std::string install);

}  // namespace kestrel::game::original
