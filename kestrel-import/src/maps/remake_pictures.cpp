/*
 * Paints a picture for each map on a few threads and writes them from the caller's thread. Workers
 * take jobs through one shared atomic index and append to result lists of their own, so no lock is
 * needed. Writing joins the workers first, adds an error for each map without a result, sorts by
 * map number and only then touches the sink and the report. The jobs point into the caller's maps,
 * which must stay alive and unchanged until the workers are joined.
 */
#include "kestrel/import/maps/remake_pictures.hpp"

#include <algorithm>
#include <iterator>
#include <memory>
#include <system_error>
#include <thread>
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

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> paint_map_picture(const MapPictureJob& job) {
    const MapTerrainGrid& grid = *job.grid;
    // The seed is made from the map's number, so the thread and the order of drawing do not affect
    // it.
    auto picture = art::paint_remake_map(grid.ids, grid.width, grid.height, art::remake_map_seed(job.number),
                                         {0, 0, grid.width, grid.height});
    if (!picture) return std::unexpected(std::move(picture.error()));
    auto png = art::encode_rgba_png(*picture, png::Deflate::stored);
    if (!png) return std::unexpected(fmt::format("PNG encoding failed: {}", png.error()));
    return std::move(*png);
}

void run_map_worker(std::atomic<std::size_t>& next, std::span<const MapPictureJob> jobs,
                    const MapPainter& paint, std::vector<MapPicture>& out) {
    // Each fetch_add hands an index to one worker, and a worker stops at its first index past the
    // end: with 3 jobs and 2 workers, next ends at 5.
    for (std::size_t i = next.fetch_add(1); i < jobs.size(); i = next.fetch_add(1)) {
        // The error is set before painting, so a painter that throws leaves it in place as this
        // map's answer.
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

// Gives at least one thread, even for no maps or for a processor count of 0, which
// hardware_concurrency returns when it is unknown. On 8 processors, 10 maps get 4 threads and 3
// maps get 3.
std::size_t map_picture_threads(std::size_t maps, unsigned hardware) {
    return std::min(
        {std::max<std::size_t>(maps, 1), std::max<std::size_t>(hardware, 1), max_picture_threads});
}

// The jobs, the shared index and each thread's results, which the threads fill until they are joined.
struct RemakeMapPainting::State {
    MapPictureRun run;
    std::vector<MapPictureJob> jobs;
    std::atomic<std::size_t> next{0};
    std::vector<std::vector<MapPicture>> slots;
    // Declared last so that it is destroyed first: a jthread joins in its destructor, while the
    // jobs, index and slots its worker uses still exist.
    std::vector<std::jthread> threads;

    void body(std::size_t slot) noexcept {
        // Nothing may leave a thread: the maps it had not answered for are reported after the join.
        try {
            run_map_worker(next, jobs, run.paint, slots[slot]);
        } catch (...) {
        }
    }

    // Starts up to `count` threads; those the system refuses leave the work to the others, or to the
    // caller when it starts none.
    void start(std::size_t count) {
        // All slots are made before the first thread starts, as a later resize could move a list
        // that a worker is appending to.
        slots.resize(count);
        threads.reserve(count);
        try {
            for (std::size_t i = 0; i < count; ++i) {
                if (i >= run.startable)
                    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
                threads.emplace_back([this, i] { body(i); });
            }
        } catch (const std::system_error&) {
            // Fewer threads share the same index; the work still gets done.
        }
    }

    // Every result, in the order of the threads' start and then of the maps each took.
    std::vector<MapPicture> join() {
        // Slot 0 exists here because start is given a count of at least one.
        if (threads.empty()) body(0);
        for (std::jthread& t : threads)
            t.join();
        threads.clear();
        std::vector<MapPicture> results;
        for (std::vector<MapPicture>& slot : slots)
            std::ranges::move(slot, std::back_inserter(results));
        return results;
    }
};

RemakeMapPainting start_remake_map_pictures_with(const std::map<std::uint64_t, MapTerrainGrid>& maps,
                                                 MapPictureRun run) {
    // The workers keep the address of this State, so it lives on the heap, and moving a
    // RemakeMapPainting moves just the pointer.
    auto state = std::make_unique<RemakeMapPainting::State>();
    state->run = std::move(run);
    state->jobs.reserve(maps.size());
    for (const auto& [number, grid] : maps)
        state->jobs.push_back({number, &grid});
    state->start(map_picture_threads(state->jobs.size(), state->run.hardware));
    return RemakeMapPainting(std::move(state));
}

RemakeMapPainting::RemakeMapPainting(const std::map<std::uint64_t, MapTerrainGrid>& maps)
    : RemakeMapPainting(start_remake_map_pictures_with(maps, {})) {}
RemakeMapPainting::RemakeMapPainting(std::unique_ptr<State> state) : state_(std::move(state)) {}
RemakeMapPainting::RemakeMapPainting(RemakeMapPainting&&) noexcept = default;
RemakeMapPainting& RemakeMapPainting::operator=(RemakeMapPainting&&) noexcept = default;
// Defaulted here, where State is complete. Dropping an unwritten painting still waits for the
// workers, which do not look at the stop request and go on through the remaining jobs.
RemakeMapPainting::~RemakeMapPainting() = default;

std::expected<void, pack::ImportError> RemakeMapPainting::write(pack::OutputSink& sink,
                                                                pack::ImportReport& report) {
    std::vector<MapPicture> results = state_->join();
    add_missing(state_->jobs, results);
    // Sorting makes the order of files and error lines independent of which worker was quicker.
    std::ranges::stable_sort(results, {}, &MapPicture::number);

    for (MapPicture& r : results) {
        if (!r.png) {
            report.errors.push_back(
                fmt::format("FLDMAP.Q9 entry {}: new-art picture: {}", r.number, r.png.error()));
            continue;
        }
        // A failed write ends the run with the later pictures unwritten, while a failed painting
        // costs one map.
        if (auto w = sink.write(fmt::format("gfx/remake/maps/{}.png", map_id(r.number)), std::move(*r.png));
            !w)
            return std::unexpected(std::move(w.error()));
        ++report.outputs;
    }
    // Errors already in the report count as well, and only Extracted is lowered, so a Failed
    // status stays.
    if (!report.errors.empty() && report.status == pack::ImportStatus::Extracted)
        report.status = pack::ImportStatus::Partial;
    return {};
}

std::expected<void, pack::ImportError> draw_remake_map_pictures_with(
    const std::map<std::uint64_t, MapTerrainGrid>& maps, pack::OutputSink& sink, pack::ImportReport& report,
    const MapPictureRun& run) {
    return start_remake_map_pictures_with(maps, run).write(sink, report);
}

std::expected<void, pack::ImportError> draw_remake_map_pictures(
    const std::map<std::uint64_t, MapTerrainGrid>& maps, pack::OutputSink& sink, pack::ImportReport& report) {
    return draw_remake_map_pictures_with(maps, sink, report, {});
}

}  // namespace kestrel::import::maps
