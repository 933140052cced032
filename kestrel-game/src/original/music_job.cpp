/*
 * Brings the songs rendered from an install into the running game while it plays. A worker streams
 * one message per song, holding a name and either WAV bytes or an error text, and poll() takes
 * them in on the caller's side, since only receive() touches the screen context. An empty name
 * marks trouble that belongs to no single song. The caller keeps calling poll() until it answers
 * true, which needs both an ended stream and an empty pending_.
 */
#include "kestrel/game/original/music_job.hpp"

#include <filesystem>
#include <utility>

#include <fmt/format.h>

#include "kestrel/game/assets/store.hpp"
#include "kestrel/game/audio.hpp"
#include "kestrel/import/music/song_table.hpp"
#include "kestrel/platform/log.hpp"
#include "kestrel/text/path.hpp"

namespace kestrel::game::original {
namespace {

namespace target = platform::log_target;

}  // namespace

// Never answers null: when the worker cannot be started, the reason is kept as a message without a
// name, and the first poll() logs it the same way as an error from the worker.
std::unique_ptr<ConvertedMusicJob> ConvertedMusicJob::start(MusicWork work) {
    std::unique_ptr<ConvertedMusicJob> job(new ConvertedMusicJob());
    auto stream = shell::spawn_streaming_job<MusicMessage>(
        "original-music", std::move(work), [](const std::string& text) {
            return MusicMessage{"", std::unexpected(fmt::format("rendering crashed: {}", text))};
        });
    if (stream) {
        job->stream_.emplace(std::move(*stream));
    } else {
        job->start_failure_.push_back(
            {"", std::unexpected(fmt::format("cannot start rendering: {}", stream.error()))});
    }
    return job;
}

bool ConvertedMusicJob::poll(ScreenContext& app) {
    // Looked at before the messages are taken, so that nothing can arrive after the last one taken.
    const bool ended = !stream_ || stream_->is_finished();
    // The exchange empties the list, so a start failure is logged by one poll() only.
    for (MusicMessage& message : std::exchange(start_failure_, {}))
        receive(app, std::move(message));
    while (stream_) {
        std::optional<MusicMessage> message = stream_->try_receive();
        if (!message) break;
        receive(app, std::move(*message));
    }
    // done_ keeps the total from being logged again on later polls. After a failed start there is
    // no stream, so the first poll() already gets here, with 0 songs added.
    if (ended && !done_) {
        app.log().info(target::kOriginal,
                       fmt::format("original mode: {} of the original's songs added", added_));
        done_ = true;
    }
    assets::evict_converted_music(pending_, app.assets);
    // Can stay false after the total was logged, for as long as names remain in pending_.
    return done_ && pending_.empty();
}

// Each refusal logs a warning and drops only this message, so one bad song does not stop the rest.
void ConvertedMusicJob::receive(ScreenContext& app, MusicMessage message) {
    if (!message.song) {
        if (message.name.empty()) {
            app.log().warning(target::kOriginal,
                              fmt::format("original mode: music: {}", message.song.error()));
        } else {
            app.log().warning(target::kOriginal,
                              fmt::format("original mode: music {}: {}", message.name, message.song.error()));
        }
        return;
    }
    // A song lands only as a file right under "bgm/": a name that could climb out of it or name a
    // sub-folder is refused.
    if (message.name.empty() || message.name.find_first_of("/\\") != std::string::npos ||
        message.name.find("..") != std::string::npos) {
        app.log().warning(target::kOriginal,
                          fmt::format("original mode: music \"{}\": not a song name, dropped", message.name));
        return;
    }
    if (!app.memfs.insert(fmt::format("bgm/{}.wav", message.name), std::move(*message.song))) {
        app.log().warning(target::kOriginal,
                          fmt::format("original mode: music {}: no pack mounted to add it to", message.name));
        return;
    }
    // Comes after the insert, so the new file is already there when a reload is asked for. A track
    // that plays once is left to finish as it is.
    const std::optional<PlayingTrack>& playing = app.audio.current();
    if (playing && playing->name == message.name && playing->looped) app.audio.set_reload_pending();
    // Moves the name away, so it has to follow the comparison with the playing track.
    pending_.push_back(std::move(message.name));
    ++added_;
}

std::unique_ptr<ConvertedMusicJob> spawn_install_music_job(std::string install) {
    return ConvertedMusicJob::start(
        [install = std::move(install)](shell::StreamContext<MusicMessage>& context) {
            const import::music::MusicJobProgress progress =
                [&context](std::string_view key, std::expected<std::vector<std::uint8_t>, std::string> song) {
                    // The answer of send() goes back to the renderer through the progress
                    // callback.
                    return context.send({std::string(key), std::move(song)});
                };
            auto rendered = import::music::render_install_music(
                text::path_from_utf8(install), context.cancel_flag(),
                [&progress](std::string_view key, std::string_view file, std::uint32_t index,
                            const import::music::SongResult& result) {
                    return import::music::on_music_job_song(progress, key, file, index, result);
                });
            // An error of the whole run goes out without a name, after the songs already sent,
            // which stay added.
            if (!rendered) context.send({"", std::unexpected(std::move(rendered.error()))});
        });
}

}  // namespace kestrel::game::original
