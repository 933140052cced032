#pragma once

// What the tests and the benchmark change in a run of the map-picture threads: the processor count it
// sees, how many threads the system lets it start, and the painter.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "kestrel/import/maps/remake_pictures.hpp"

namespace kestrel::import::maps {

using MapPainter = std::function<std::expected<std::vector<std::uint8_t>, std::string>(const MapPictureJob&)>;

struct MapPictureRun {
    unsigned hardware = std::thread::hardware_concurrency();
    // Starting thread number `startable` and later fails as a refused thread would.
    std::size_t startable = std::numeric_limits<std::size_t>::max();
    MapPainter paint = paint_map_picture;
};

// `remake_map_worker` with another painter, appending to `out` so that what it finished survives a throw.
void run_map_worker(std::atomic<std::size_t>& next, std::span<const MapPictureJob> jobs,
                    const MapPainter& paint, std::vector<MapPicture>& out);

// The painting of `maps` started with the run's settings.
[[nodiscard]] RemakeMapPainting start_remake_map_pictures_with(
    const std::map<std::uint64_t, MapTerrainGrid>& maps, MapPictureRun run);

[[nodiscard]] std::expected<void, pack::ImportError> draw_remake_map_pictures_with(
    const std::map<std::uint64_t, MapTerrainGrid>& maps, pack::OutputSink& sink, pack::ImportReport& report,
    const MapPictureRun& run);

}  // namespace kestrel::import::maps
