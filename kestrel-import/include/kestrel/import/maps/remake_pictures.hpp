#pragma once

// The remake art's picture of every converted battle map, gfx/remake/maps/<id>.png. Painting is the
// slowest work of a conversion, so the maps are shared out among a few threads; what is written never
// depends on them.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "kestrel/import/maps/maps_file.hpp"
#include "kestrel/import/pack/error.hpp"
#include "kestrel/import/pack/output.hpp"
#include "kestrel/import/pack/report.hpp"

namespace kestrel::import::maps {

// One map to paint; the grid stays owned by the maps hand-over.
struct MapPictureJob {
    std::uint64_t number = 0;
    const MapTerrainGrid* grid = nullptr;
};

// A map's PNG bytes, or why it has none.
struct MapPicture {
    std::uint64_t number = 0;
    std::expected<std::vector<std::uint8_t>, std::string> png;

    friend bool operator==(const MapPicture&, const MapPicture&) = default;
};

// The remake picture of the whole map, seeded by its number, as PNG bytes.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> paint_map_picture(
    const MapPictureJob& job);

// Takes jobs by fetch-and-add on `next` until it runs past the list and paints each; the results come in
// the order taken. A map whose painting throws gets "the drawing panicked" and the worker goes on.
[[nodiscard]] std::vector<MapPicture> remake_map_worker(std::atomic<std::size_t>& next,
                                                        std::span<const MapPictureJob> jobs);

// The threads for `maps` maps on a machine reporting `hardware` logical processors (0 when unknown):
// at least 1, at most 4.
[[nodiscard]] std::size_t map_picture_threads(std::size_t maps, unsigned hardware);

// Paints `maps` (converted maps by number) on up to four threads and, after all have joined, writes the
// pictures in ascending map number, counting them in `report`; each failed map leaves an error line and
// turns an extracted report partial. Only a failed write is an error.
[[nodiscard]] std::expected<void, pack::ImportError> draw_remake_map_pictures(
    const std::map<std::uint64_t, MapTerrainGrid>& maps, pack::OutputSink& sink, pack::ImportReport& report);

// `draw_remake_map_pictures` in two halves, so that the caller's thread can go on with other work while
// the maps are painted: the constructor starts the threads; `write` joins them and writes the pictures.
// The grids must outlive the painting; a painting dropped unwritten joins its threads and writes nothing.
class RemakeMapPainting {
  public:
    struct State;

    explicit RemakeMapPainting(const std::map<std::uint64_t, MapTerrainGrid>& maps);
    explicit RemakeMapPainting(std::unique_ptr<State> state);
    RemakeMapPainting(RemakeMapPainting&&) noexcept;
    RemakeMapPainting& operator=(RemakeMapPainting&&) noexcept;
    ~RemakeMapPainting();

    // Once only.
    [[nodiscard]] std::expected<void, pack::ImportError> write(pack::OutputSink& sink,
                                                               pack::ImportReport& report);

  private:
    std::unique_ptr<State> state_;
};

}  // namespace kestrel::import::maps
