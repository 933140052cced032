/*
 * Checks that painting one new-art picture per map gives the same files and report however the
 * work is spread over threads. draw runs draw_remake_map_pictures_with on a fresh in-memory sink
 * and returns what came out, so two runs can be compared as values. MapPictureRun stands in for
 * the machine: it sets the processor count, how many threads may start and, where a test needs
 * faults, the painter. The last test calls a worker directly on a shared index.
 */
#include "kestrel/import/maps/remake_pictures.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "kestrel/import/art/remake.hpp"
#include "maps/remake_pictures_run.hpp"
#include "support/remake_maps.hpp"

namespace kestrel::import::maps {
namespace {
namespace KESTREL_UNITY_ID {

using Bytes = std::vector<std::uint8_t>;
using Grids = std::map<std::uint64_t, MapTerrainGrid>;

MapTerrainGrid grid(std::size_t width, std::size_t height, std::uint32_t seed) {
    return {width, height, testing::random_remake_cells(width, height, seed)};
}

// Small maps of mixed sizes, numbered with one and with three digits.
Grids sample_grids() {
    return {{1, grid(3, 2, 11)},  {4, grid(2, 2, 12)},  {7, grid(4, 3, 13)},  {12, grid(1, 1, 14)},
            {30, grid(3, 3, 15)}, {99, grid(2, 1, 16)}, {123, grid(5, 2, 17)}};
}

// A fast stand-in for the painter: bytes that name the map, with a fault on the maps asked for.
MapPainter fake_painter(std::set<std::uint64_t> throwing, std::set<std::uint64_t> failing = {}) {
    // The sets are captured by copy, since the painter is called after fake_painter has returned.
    // The number goes into one byte, so keep test maps below 256.
    return [throwing, failing](const MapPictureJob& job) -> std::expected<Bytes, std::string> {
        if (throwing.contains(job.number)) throw std::runtime_error("painter fault");
        if (failing.contains(job.number)) return std::unexpected("17 cells for a 4\u00d74 map");
        return Bytes{static_cast<std::uint8_t>(job.number), static_cast<std::uint8_t>(job.grid->width),
                     static_cast<std::uint8_t>(job.grid->height)};
    };
}

struct Outcome {
    pack::OutputFiles files;
    std::vector<std::string> written;
    pack::ImportReport report;
};

Outcome draw(const Grids& grids, const MapPictureRun& run, pack::ImportReport report = {}) {
    pack::OutputSink sink = pack::OutputSink::memory();
    auto done = draw_remake_map_pictures_with(grids, sink, report, run);
    // Painter faults go into the report, so a run with failing maps must return a value as well.
    EXPECT_TRUE(done.has_value());
    return {sink.files(), sink.written(), std::move(report)};
}

TEST(MapPictureThreads, AreFewestOfMapsProcessorsAndFour) {
    struct Case {
        std::size_t maps;
        unsigned hardware;
        std::size_t threads;
    };
    // The result is the smallest of maps, processors and 4, but at least 1: 3 maps on 8 processors
    // give 3, 10 maps on 16 give 4. The standard library reports 0 processors when it cannot tell,
    // and that must still leave one thread.
    const Case cases[] = {
        {0, 8, 1}, {1, 8, 1}, {3, 8, 3}, {10, 2, 2}, {10, 0, 1}, {10, 4, 4}, {10, 16, 4}, {2, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.maps << " maps, " << c.hardware << " processors");
        EXPECT_EQ(map_picture_threads(c.maps, c.hardware), c.threads);
    }
}

TEST(RemakeMapPictures, WriteTheSameFilesAndReportWhateverTheThreads) {
    const Grids grids = sample_grids();
    const Outcome one = draw(grids, {.hardware = 1});
    ASSERT_EQ(one.files.size(), grids.size());
    EXPECT_EQ(one.report.outputs, grids.size());
    EXPECT_EQ(one.report.status, pack::ImportStatus::Extracted);
    EXPECT_TRUE(one.report.errors.empty());
    // Written in map order; the loading screen finds the pictures by this prefix.
    const std::vector<std::string> paths = {"gfx/remake/maps/fld_01.png", "gfx/remake/maps/fld_04.png",
                                            "gfx/remake/maps/fld_07.png", "gfx/remake/maps/fld_12.png",
                                            "gfx/remake/maps/fld_30.png", "gfx/remake/maps/fld_99.png",
                                            "gfx/remake/maps/fld_123.png"};
    // The order is by number, not by file name: as text, fld_123 would come between fld_12 and
    // fld_30.
    EXPECT_EQ(one.written, paths);
    // Each picture is the whole map painted with the map's own seed, its image data stored as the
    // in-memory pack keeps it.
    const MapTerrainGrid& seven = grids.at(7);
    auto picture = art::paint_remake_map(seven.ids, 4, 3, art::remake_map_seed(7), {0, 0, 4, 3});
    ASSERT_TRUE(picture.has_value()) << picture.error();
    EXPECT_EQ(one.files.at("gfx/remake/maps/fld_07.png"),
              art::encode_rgba_png(*picture, png::Deflate::stored).value());

    // Seven maps on 16 processors are cut to four threads. Threads finish in an order that changes
    // from run to run, so results must be back in map order before they are written and reported.
    for (unsigned hardware : {2u, 4u, 16u}) {
        SCOPED_TRACE(hardware);
        const Outcome many = draw(grids, {.hardware = hardware});
        EXPECT_EQ(many.files, one.files);
        EXPECT_EQ(many.written, one.written);
        EXPECT_EQ(many.report, one.report);
    }
}

TEST(RemakeMapPictures, AThrowingMapCostsThatMapAlone) {
    Grids grids;
    for (std::uint64_t n = 1; n <= 12; ++n)
        grids.emplace(n, grid(1, 1, static_cast<std::uint32_t>(n)));
    for (unsigned hardware : {1u, 2u, 4u}) {
        SCOPED_TRACE(hardware);
        // Map 5 throws and map 9 returns an error. An exception that left a thread's function
        // would end the program, so it has to be caught for the single map; 12 - 2 = 10 pictures
        // remain.
        const Outcome out = draw(grids, {.hardware = hardware, .paint = fake_painter({5}, {9})});
        EXPECT_EQ(out.report.errors, (std::vector<std::string>{
                                         "FLDMAP.Q9 entry 5: new-art picture: the drawing panicked",
                                         "FLDMAP.Q9 entry 9: new-art picture: 17 cells for a 4\u00d74 map"}));
        EXPECT_EQ(out.report.outputs, 10u);
        EXPECT_EQ(out.files.size(), 10u);
        EXPECT_FALSE(out.files.contains("gfx/remake/maps/fld_05.png"));
        EXPECT_EQ(out.files.at("gfx/remake/maps/fld_06.png"), (Bytes{6, 1, 1}));
        EXPECT_EQ(out.report.status, pack::ImportStatus::Partial);
    }
}

TEST(RemakeMapPictures, FailuresTurnOnlyAnExtractedReportPartial) {
    const Grids grids = {{2, grid(1, 1, 1)}, {3, grid(1, 1, 2)}};
    struct Case {
        pack::ImportStatus before;
        std::set<std::uint64_t> failing;
        pack::ImportStatus after;
    };
    const Case cases[] = {
        {pack::ImportStatus::Extracted, {}, pack::ImportStatus::Extracted},
        {pack::ImportStatus::Extracted, {3}, pack::ImportStatus::Partial},
        {pack::ImportStatus::Partial, {3}, pack::ImportStatus::Partial},
        {pack::ImportStatus::Failed, {2, 3}, pack::ImportStatus::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << pack::status_text(c.before) << ", " << c.failing.size() << " failing");
        pack::ImportReport report;
        report.status = c.before;
        // A count from earlier work, to show that the pictures are added to it: with map 3
        // failing, 5 + 2 - 1 = 6.
        report.outputs = 5;
        if (c.before != pack::ImportStatus::Extracted) report.errors.emplace_back("an earlier line");
        const Outcome out = draw(grids, {.hardware = 2, .paint = fake_painter({}, c.failing)}, report);
        EXPECT_EQ(out.report.status, c.after);
        EXPECT_EQ(out.report.outputs, 5 + grids.size() - c.failing.size());
        // draw was given a copy, so report still holds the state from before the run.
        EXPECT_EQ(out.report.errors.size(), report.errors.size() + c.failing.size());
    }
}

// Which threads painted, for the runs where the system starts fewer threads than asked.
std::set<std::thread::id> painting_threads(const Grids& grids, const MapPictureRun& run, Outcome& out) {
    std::mutex guard;
    std::set<std::thread::id> ids;
    MapPictureRun recorded = run;
    // Several threads can call this at once, so the set needs the lock. It is released before
    // painting; held longer, it would let one thread paint at a time. The captures are locals, so
    // painting must be over when draw returns.
    recorded.paint = [&](const MapPictureJob& job) {
        {
            std::scoped_lock lock(guard);
            ids.insert(std::this_thread::get_id());
        }
        return paint_map_picture(job);
    };
    out = draw(grids, recorded);
    return ids;
}

TEST(RemakeMapPictures, RefusedThreadsLeaveTheWorkToFewerOrToTheCaller) {
    const Grids grids = sample_grids();
    const Outcome reference = draw(grids, {.hardware = 1});
    struct Case {
        const char* what;
        unsigned hardware;
        std::size_t startable;
        bool on_caller;
    };
    const Case cases[] = {
        {"no thread starts: the caller paints", 4, 0, true},
        {"one of four starts", 4, 1, false},
        {"three of four start", 4, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome out;
        const auto ids = painting_threads(grids, {.hardware = c.hardware, .startable = c.startable}, out);
        EXPECT_EQ(out.files, reference.files);
        EXPECT_EQ(out.report, reference.report);
        // An upper bound, since a quick thread can take all the jobs before another gets one. When
        // no thread starts, the caller counts as the one.
        EXPECT_LE(ids.size(), std::max<std::size_t>(c.startable, 1));
        EXPECT_EQ(ids.contains(std::this_thread::get_id()), c.on_caller);
    }
}

TEST(RemakeMapWorker, TakesJobsFromTheSharedIndexInOrder) {
    const Grids grids = sample_grids();
    // A job points at its grid, so grids must stay in place while the jobs are in use.
    std::vector<MapPictureJob> jobs;
    for (const auto& [number, g] : grids)
        jobs.push_back({number, &g});
    std::atomic<std::size_t> next{4};  // another worker took the first four
    const std::vector<MapPicture> results = remake_map_worker(next, jobs);
    // A worker takes an index by raising next and stops at one past the end. Here it gets 4, 5 and
    // 6, then 7 for seven jobs, so next ends at 8.
    EXPECT_GT(next.load(), jobs.size());
    ASSERT_EQ(results.size(), 3u);
    for (std::size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(results[i].number, jobs[4 + i].number);
        EXPECT_EQ(results[i].png, paint_map_picture(jobs[4 + i]));
    }
    // A grid the painter refuses is a failure of that map, with the painter's text.
    const MapTerrainGrid bad{4, 4, std::vector<std::string>(12, "plain")};
    // A 4 x 4 map needs 16 ids, and this one has 12.
    const MapPictureJob refused[] = {{8, &bad}};
    std::atomic<std::size_t> start{0};
    const std::vector<MapPicture> failed = remake_map_worker(start, refused);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].png, std::unexpected(std::string("12 cells for a 4\u00d74 map")));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::maps
