/*
 * Renders the install's songs, hands the files to the sink and fills in the report. Everything is
 * rendered into memory before the first write, so an unreadable install leaves the sink untouched.
 * Only that and a failed write return an error; other outcomes are told by the report's status.
 */
#include "kestrel/import/convert/music.hpp"

#include <atomic>
#include <cmath>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "kestrel/import/music/song_table.hpp"

namespace kestrel::import::convert {

using pack::ImportError;
using pack::ImportReport;
using pack::ImportStatus;
using pack::OutputSink;

std::expected<ImportReport, ImportError> convert_music(const install::InstallFolder& install,
                                                       const load::BaseGameData& chain, OutputSink& sink,
                                                       ImportReport report) {
    if (!chain.music_flag) {
        report.status = ImportStatus::Unsupported;
        report.summary = kMusicNotRendered;
        return report;
    }
    music::ConvertedMusic converted;
    // Constant and false, so the renderer is never asked to stop through it.
    const std::atomic<bool> never{false};
    auto present = music::render_song_table(
        install, report.sources, never,
        [&](std::string_view key, std::string_view file, std::uint32_t index, const music::SongResult& song) {
            return music::on_song_rendered(report, converted, key, file, index, song);
        });
    if (!present)
        return std::unexpected(ImportError{ImportError::InstallUnreadable{std::move(present.error())}});
    // Reading went well but found no music, which is a normal report and not an error.
    if (!*present) {
        report.status = ImportStatus::MissingSource;
        report.summary = "no music files";
        return report;
    }
    for (music::MusicFile& file : converted.files) {
        if (auto wrote = sink.write(file.path, std::move(file.bytes)); !wrote)
            return std::unexpected(std::move(wrote.error()));
        // Counted only after the write succeeded, as the status below depends on it.
        ++report.outputs;
    }
    report.notes.insert(report.notes.end(), converted.music.begin(), converted.music.end());
    report.summary = fmt::format("{} songs, {:.0f} s at {} Hz", converted.files.size(),
                                 std::round(converted.seconds), music::kMusicRate);
    if (report.errors.empty()) {
        report.status = ImportStatus::Extracted;
    } else {
        // With error lines, one output is enough for Partial; none means Failed.
        report.status = report.outputs > 0 ? ImportStatus::Partial : ImportStatus::Failed;
    }
    return report;
}

}  // namespace kestrel::import::convert
