// Feeds arbitrary bytes to the battle-map reader; a map that reads is painted from a bank of 90 cells
// and tallied, which either works with the map's own sizes or reports a chip outside the bank.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <variant>
#include <vector>

#include "kestrel/import/maps/chip_map.hpp"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestrel::import::maps;
    using kestrel::import::planar::cell_bytes;
    auto map = parse_chip_map(std::span(data, size));
    if (!map) {
        check(!map.error().text().empty());
        return 0;
    }
    check(map->width > 0 && map->height > 0 && map->width % 2 == 0 && map->height % 2 == 0);
    check(map->chips.size() == map->width * map->height && map->terrain.size() == map->chips.size() / 4);

    static const std::vector<std::uint8_t> bank(90 * cell_bytes, 0);
    auto image = render_chip_grid(map->chips, map->width, map->height, bank);
    if (image) {
        check(image->width == 16 * map->width && image->height == 16 * map->height);
        check(image->pixels.size() == image->width * image->height);
    } else {
        const auto* tile = std::get_if<MapError::Tile>(&image.error().kind);
        check(tile != nullptr && tile->chip >= 90);
    }

    const std::array<std::size_t, 3> sizes{80, 10, 40};
    const std::vector<BankedChipMap> maps{{*map, 1}, {*map, 2}, {*map, 7}};
    const auto tallies = tally_chip_terrain(maps, sizes);
    check(tallies.size() == 130);
    std::uint64_t counted = 0;
    for (const auto& t : tallies) {
        for (auto n : t.counts)
            counted += n;
    }
    check(counted <= 3 * map->chips.size());
    return 0;
}
