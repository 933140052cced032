#include "kestrel/import/maps/remake_pictures.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include <fmt/core.h>

#include "kestrel/import/art/remake.hpp"
#include "kestrel/import/maps/terrain_kinds.hpp"
#include "maps/remake_pictures_run.hpp"

namespace kestrel::import::maps {
namespace {

constexpr std::size_t max_picture_threads = 4;
constexpr std::string_view panicked = "the drawing panicked";

// Every map that no worker answered for: its thread died between two maps.
void add_missing(std::span<const MapPictureJob> jobs, std::vector<MapPicture>& results) {
    std::vector<std::uint64_t> answered;
    answered.reserve(results.size());
    for (const MapPicture& r : results)
        answered.push_back(r.number);
    std::ranges::sort(answered);
    for (const MapPictureJob& job : jobs)
        if (!std::ranges::binary_search(answered, job.number))
            results.push_back({job.number, std::unexpected(std::string(panicked))});
}

// Paints on `count` threads, or on this one when the system starts none, and hands back every result in
// the order of the threads' start and then of the maps each took.
std::vector<MapPicture> paint_on_threads(std::span<const MapPictureJob> jobs, std::size_t count,
                                         const MapPictureRun& run) {
    std::atomic<std::size_t> next{0};
    std::vector<std::vector<MapPicture>> slots(count);
    const auto body = [&](std::size_t slot) noexcept {
        // Nothing may leave a thread: the maps it had not answered for are reported after the join.
        try {
            run_map_worker(next, jobs, run.paint, slots[slot]);
        } catch (...) {
        }
    };
    {
        std::vector<std::jthread> threads;
        threads.reserve(count);
        try {
            for (std::size_t i = 0; i < count; ++i) {
                if (i >= run.startable)
                    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
                threads.emplace_back(body, i);
            }
        } catch (const std::system_error&) {
            // Fewer threads share the same index; the work still gets done.
        }
        if (threads.empty()) body(0);
        for (std::jthread& t : threads)
            t.join();
    }
    std::vector<MapPicture> results;
    for (std::vector<MapPicture>& slot : slots)
        std::ranges::move(slot, std::back_inserter(results));
    return results;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> paint_map_picture(const MapPictureJob& job) {
    const MapTerrainGrid& grid = *job.grid;
    auto picture = art::paint_remake_map(grid.ids, grid.width, grid.height, art::remake_map_seed(job.number),
                                         {0, 0, grid.width, grid.height});
    if (!picture) return std::unexpected(std::move(picture.error()));
    auto png = art::encode_rgba_png(*picture);
    if (!png) return std::unexpected(fmt::format("PNG encoding failed: {}", png.error()));
    return std::move(*png);
}

void run_map_worker(std::atomic<std::size_t>& next, std::span<const MapPictureJob> jobs,
                    const MapPainter& paint, std::vector<MapPicture>& out) {
    for (std::size_t i = next.fetch_add(1); i < jobs.size(); i = next.fetch_add(1)) {
        MapPicture result{jobs[i].number, std::unexpected(std::string(panicked))};
        try {
            result.png = paint(jobs[i]);
        } catch (...) {
            // One map's fault costs that map alone, whichever thread drew it.
        }
        out.push_back(std::move(result));
    }
}

std::vector<MapPicture> remake_map_worker(std::atomic<std::size_t>& next,
                                          std::span<const MapPictureJob> jobs) {
    std::vector<MapPicture> out;
    run_map_worker(next, jobs, paint_map_picture, out);
    return out;
}

std::size_t map_picture_threads(std::size_t maps, unsigned hardware) {
    return std::min(
        {std::max<std::size_t>(maps, 1), std::max<std::size_t>(hardware, 1), max_picture_threads});
}

std::expected<void, pack::ImportError> draw_remake_map_pictures_with(
    const std::map<std::uint64_t, MapTerrainGrid>& maps, pack::OutputSink& sink, pack::ImportReport& report,
    const MapPictureRun& run) {
    std::vector<MapPictureJob> jobs;
    jobs.reserve(maps.size());
    for (const auto& [number, grid] : maps)
        jobs.push_back({number, &grid});

    std::vector<MapPicture> results =
        paint_on_threads(jobs, map_picture_threads(jobs.size(), run.hardware), run);
    add_missing(jobs, results);
    std::ranges::stable_sort(results, {}, &MapPicture::number);

    for (MapPicture& r : results) {
        if (!r.png) {
            report.errors.push_back(
                fmt::format("FLDMAP.Q9 entry {}: new-art picture: {}", r.number, r.png.error()));
            continue;
        }
        if (auto w = sink.write(fmt::format("gfx/remake/maps/{}.png", map_id(r.number)), std::move(*r.png));
            !w)
            return std::unexpected(std::move(w.error()));
        ++report.outputs;
    }
    if (!report.errors.empty() && report.status == pack::ImportStatus::Extracted)
        report.status = pack::ImportStatus::Partial;
    return {};
}

std::expected<void, pack::ImportError> draw_remake_map_pictures(
    const std::map<std::uint64_t, MapTerrainGrid>& maps, pack::OutputSink& sink, pack::ImportReport& report) {
    return draw_remake_map_pictures_with(maps, sink, report, {});
}

}  // namespace kestrel::import::maps
