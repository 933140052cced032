/*
 * Works out what a battle's operation does to one map cell and draws the result. The cell's
 * current chips and terrain come from the battle's overrides or, the first time, from the map; the
 * operation changes them, the new state is stored back, and the pictures are made from it.
 * Operations in one battle thus build on each other and must be applied in order. The pictures
 * gather in a store that the caller owns, where one name stands for one original picture.
 */
#include "kestrel/import/maps/changed_cell.hpp"

#include <algorithm>
#include <array>

#include <fmt/core.h>

#include "kestrel/import/art/remake.hpp"
#include "kestrel/import/maps/terrain_kinds.hpp"
#include "kestrel/import/palette/indexed_png.hpp"
#include "maps/step_maps.hpp"

namespace kestrel::import::maps {
namespace {

using Chips = std::array<std::uint8_t, 4>;

// The lowest byte is chip 0: 0x04030201 unpacks to 1, 2, 3, 4, and pack_chips reverses this.
Chips unpack(std::uint32_t chips) {
    return {static_cast<std::uint8_t>(chips), static_cast<std::uint8_t>(chips >> 8),
            static_cast<std::uint8_t>(chips >> 16), static_cast<std::uint8_t>(chips >> 24)};
}

std::uint32_t pack_chips(const Chips& c) {
    return std::uint32_t{c[0]} | std::uint32_t{c[1]} << 8 | std::uint32_t{c[2]} << 16 |
           std::uint32_t{c[3]} << 24;
}

const NumberedChipMap* find_map(const MapsHandOver& maps, std::uint64_t number) {
    const auto it = std::ranges::find(maps.maps, number, &NumberedChipMap::entry);
    return it == maps.maps.end() ? nullptr : &*it;
}

// The changed cell from the original's chips, as a 32 x 32 indexed PNG.
std::expected<PictureBytes, std::string> original_cell_picture(const MapsHandOver& maps,
                                                               std::uint8_t chip_set, std::uint32_t chips) {
    const Chips grid = unpack(chips);
    // Here the chip set counts from 1, while apply_map_cell_operation takes it from 0.
    auto image = render_chip_grid(grid, 2, 2, maps.chip_banks[chip_set == 2 ? 1 : 0]);
    if (!image) return std::unexpected(image.error().text());
    return palette::encode_indexed_png(*image, maps.palette, false, png::Deflate::stored);
}

// The name of the picture: a different picture drawn for the same cell and operation earlier in the
// conversion keeps its name, and this one takes the first free counter from 2.
std::string picture_name(const ChangedCellPictures& pictures, const std::string& base,
                         const PictureBytes& png) {
    // A name that already holds the same bytes can be used again, so repeating a picture adds no
    // new name. A third different picture for `base` becomes `base_3`.
    const auto holds_other = [&](const std::string& name) {
        const auto it = pictures.original.find(name);
        return it != pictures.original.end() && it->second != png;
    };
    std::string name = base;
    for (std::uint64_t counter = 2; holds_other(name); ++counter)
        name = fmt::format("{}_{}", base, counter);
    return name;
}

// The battle map's terrain ids with every cell the battle changed so far, painted at (x, y).
std::expected<PictureBytes, std::string> remake_cell_picture(const MapTerrainGrid& terrain,
                                                             const ChangedCellBattle& battle,
                                                             const TerrainIds& ids, std::int32_t x,
                                                             std::int32_t y) {
    // Works on a copy, so that one battle's changes do not reach the shared terrain grid.
    std::vector<std::string> grid = terrain.ids;
    for (const auto& [cell, state] : battle.overrides) {
        const auto [cx, cy] = cell;
        const auto id = pack_terrain_of_code(state.terrain, ids);
        // A cell without a known terrain id keeps the id from the grid. The negative tests come
        // before the casts, which would turn -1 into a huge number.
        if (!id || cx < 0 || cy < 0 || static_cast<std::size_t>(cx) >= terrain.width ||
            static_cast<std::size_t>(cy) >= terrain.height)
            continue;
        const std::size_t at = static_cast<std::size_t>(cy) * terrain.width + static_cast<std::size_t>(cx);
        if (at < grid.size()) grid[at] = *id;
    }
    auto picture =
        art::paint_remake_map(grid, terrain.width, terrain.height, art::remake_map_seed(battle.map_number),
                              {static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y), 1, 1});
    if (!picture) return std::unexpected(std::move(picture.error()));
    auto png = art::encode_rgba_png(*picture, png::Deflate::stored);
    if (!png) return std::unexpected(fmt::format("PNG encoding failed: {}", png.error()));
    return std::move(*png);
}

}  // namespace

std::expected<std::optional<CellState>, std::string> apply_map_cell_operation(
    const exe::MapCellTables& tables, std::uint32_t chips, std::uint8_t terrain, std::uint8_t chip_set,
    std::uint8_t operation) {
    // The top bit of the operation is ignored, so 0x81 acts as 1.
    const std::size_t p = operation & 0x7Fu;
    if (p > 3)
        return std::unexpected(fmt::format("map-cell operation {} is not one the game knows (0\u20133)", p));
    const std::array<std::uint8_t, 4>& t = tables.terrain_codes;
    Chips cell = unpack(chips);
    // Operation 2 runs whatever the terrain is, and it returns a state even when no chip matched
    // the change table.
    if (p == 2) {
        // A later pair of the change table sees the chip as an earlier pair left it.
        const std::size_t pairs = std::min(tables.swap_from.size(), tables.swap_to.size());
        for (std::uint8_t& chip : cell)
            for (std::size_t i = 0; i < pairs; ++i)
                if (chip == tables.swap_from[i]) chip = tables.swap_to[i];
        const bool bridge = std::ranges::find(cell, tables.bridge_chip) != cell.end();
        return CellState{pack_chips(cell), bridge ? t[3] : terrain};
    }
    // Operations 0, 1 and 3 apply when the cell has the terrain code of the same index; the empty
    // result means that nothing changes.
    if (terrain != t[p]) return std::nullopt;
    // Each chip set keeps four little-endian 16-bit offsets, one per operation; only the low byte moves a
    // chip.
    const std::uint8_t offset = tables.chip_offsets[chip_set == 0 ? 0 : 1][2 * p];
    const std::array<std::uint8_t, 4>& f = tables.fixed_chips;
    // The chips f[0] and f[2] are replaced outright; the others move by the offset modulo 256, so
    // an offset of 0xFF moves a chip down by one.
    for (std::uint8_t& chip : cell) {
        if (chip == f[0])
            chip = f[1];
        else if (chip == f[2])
            chip = f[3];
        else
            chip = static_cast<std::uint8_t>(chip + offset);
    }
    // p ^ 1 picks the partner code: operation 0 leaves code 1, operation 1 leaves code 0, and
    // operation 3 leaves code 2.
    return CellState{pack_chips(cell), t[p ^ 1]};
}

// Empty for a code outside the table and for a terrain id that the given set does not contain.
std::optional<std::string_view> pack_terrain_of_code(std::uint8_t code, const TerrainIds& ids) {
    if (code >= terrain_kind_count) return std::nullopt;
    const std::string_view id = terrain_id_of_code(code);
    if (!ids.contains(id)) return std::nullopt;
    return id;
}

// Returns an error text, an empty result when the operation changes nothing, or the new terrain
// with the picture's name.
CellChangeResult draw_changed_cell_picture(const ChangedCellSources& sources, ChangedCellBattle& battle,
                                           ChangedCellPictures& pictures, std::int32_t x, std::int32_t y,
                                           std::uint8_t operation) {
    if (!sources.maps) return std::unexpected("the battle maps were not read");
    if (!sources.cell_tables) return std::unexpected(sources.cell_tables.error());
    if (!sources.scenes) return std::unexpected(sources.scenes.error());
    const MapsHandOver& maps = *sources.maps;
    const NumberedChipMap* found = find_map(maps, battle.map_number);
    if (!found || !grids_match(found->map))
        return std::unexpected(fmt::format("battle map {} was not read", battle.map_number));
    const ChipMap& map = found->map;
    // A cell is 2 x 2 chips, so the cell grid is half the chip grid each way.
    const std::size_t width = map.width / 2, height = map.height / 2;
    if (x < 0 || y < 0 || static_cast<std::size_t>(x) >= width || static_cast<std::size_t>(y) >= height)
        return std::unexpected("outside the map");
    const auto column = static_cast<std::size_t>(x), row = static_cast<std::size_t>(y);

    // The entry stays even when the operation fails or changes nothing.
    const auto [entry, added] = battle.overrides.try_emplace(
        {x, y}, CellState{pack_chips(block_chips(map, row, column)), map.terrain[row * width + column]});
    // The entry was filled from the map only if the cell had none; on a later operation it holds
    // what the earlier one left.
    const std::uint8_t chip_set = map_chip_set(battle.map_number, sources.scenes->second_chipset_maps);
    auto changed = apply_map_cell_operation(*sources.cell_tables, entry->second.chips, entry->second.terrain,
                                            static_cast<std::uint8_t>(chip_set - 1), operation);
    if (!changed) return std::unexpected(std::move(changed.error()));
    if (!*changed) return std::nullopt;
    // Stored before the drawing, because the remake picture reads the overrides. A failure further
    // down therefore leaves the change in place.
    entry->second = **changed;

    const std::uint8_t code = entry->second.terrain;
    const auto terrain = pack_terrain_of_code(code, sources.terrain_ids);
    if (!terrain) return std::unexpected(fmt::format("terrain code {} has no pack terrain", code));
    auto png = original_cell_picture(maps, chip_set, entry->second.chips);
    if (!png) return std::unexpected(std::move(png.error()));

    const std::string name =
        picture_name(pictures, fmt::format("{}_{}_{}_{}", battle.map_id, x, y, operation & 0x7Fu), *png);
    pictures.original.insert_or_assign(name, std::move(*png));

    // Drawn once per name. The result goes into the store as it is, so a failed drawing does not
    // fail this call.
    if (sources.remake_art && !pictures.remake.contains(name)) {
        const auto grid = maps.terrain.find(battle.map_number);
        if (grid == maps.terrain.end())
            return std::unexpected(fmt::format("battle map {} has no terrain grid", battle.map_number));
        pictures.remake.emplace(name, remake_cell_picture(grid->second, battle, sources.terrain_ids, x, y));
    }
    return CellChange{std::string(*terrain), name};
}

// Each lookup starts a battle with no changes and keeps it inside the callable, so successive
// calls add up. The picture store is held by reference and has to outlive the callable.
CellChangeLookup cell_change_lookup(const ChangedCellSources& sources, ChangedCellPictures& pictures,
                                    std::uint64_t map_number) {
    ChangedCellBattle battle{map_number, map_id(map_number), {}};
    return [sources, &pictures, battle = std::move(battle)](std::int32_t x, std::int32_t y,
                                                            std::uint8_t operation) mutable {
        return draw_changed_cell_picture(sources, battle, pictures, x, y, operation);
    };
}

}  // namespace kestrel::import::maps
