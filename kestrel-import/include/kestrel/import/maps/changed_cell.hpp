#pragma once

// Battle events that change one map cell (a gate that shuts, a bridge that goes up): the cell's new chips
// and terrain code by the game's own rule, its new terrain id, and its pictures in both art styles.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrel/import/exe/tables.hpp"
#include "kestrel/import/maps/maps_file.hpp"
#include "kestrel/import/maps/terrain_tileset.hpp"

namespace kestrel::import::maps {

// A cell's four chips, top-left in the low byte, then top-right, bottom-left and bottom-right, and its
// terrain code.
struct CellState {
    std::uint32_t chips = 0;
    std::uint8_t terrain = 0;

    friend bool operator==(const CellState&, const CellState&) = default;
};

// The state the battle's earlier changes left each cell in, by (x, y).
using CellOverrides = std::map<std::pair<std::int32_t, std::int32_t>, CellState>;

// The game's rule for changing a cell by `operation` (its top bit ignored) with the tables of the
// executable; `chip_set` is 0 for maps of the first chip set, 1 for the second. Nothing when the cell's
// terrain does not take the operation.
[[nodiscard]] std::expected<std::optional<CellState>, std::string> apply_map_cell_operation(
    const exe::MapCellTables& tables, std::uint32_t chips, std::uint8_t terrain, std::uint8_t chip_set,
    std::uint8_t operation);

// The pack terrain of a terrain code: none for codes that are no kind or terrain the pack lacks.
[[nodiscard]] std::optional<std::string_view> pack_terrain_of_code(std::uint8_t code, const TerrainIds& ids);

using MapCellTablesRead = std::expected<exe::MapCellTables, std::string>;
using PictureBytes = std::vector<std::uint8_t>;

// What every battle's changed cells are drawn from; all of it outlives the calls.
struct ChangedCellSources {
    const std::optional<MapsHandOver>& maps;  // none when no battle map was converted
    const MapCellTablesRead& cell_tables;
    const SceneTablesRead& scenes;  // for the list of second chip-set maps
    const TerrainIds& terrain_ids;  // the pack's
    bool remake_art = false;        // the player chose the remake art
};

// The pictures of changed cells of all battles, by picture name; a remake picture that could not be
// painted keeps its error text.
struct ChangedCellPictures {
    std::map<std::string, PictureBytes, std::less<>> original;
    std::map<std::string, std::expected<PictureBytes, std::string>, std::less<>> remake;
};

// The battle the calls belong to; `overrides` starts empty for each battle.
struct ChangedCellBattle {
    std::uint64_t map_number = 0;
    std::string map_id;
    CellOverrides overrides;
};

// The set_terrain action's terrain id and picture name.
struct CellChange {
    std::string terrain;
    std::string picture;

    friend bool operator==(const CellChange&, const CellChange&) = default;
};
using CellChangeResult = std::expected<std::optional<CellChange>, std::string>;

// Changes cell (x, y) of the battle's map by `operation`, building on the battle's earlier changes, and
// draws it in the original art and, with the remake art, in that too. Nothing when the operation does not
// apply to the cell; an error text for a call that cannot be carried out.
[[nodiscard]] CellChangeResult draw_changed_cell_picture(const ChangedCellSources& sources,
                                                         ChangedCellBattle& battle,
                                                         ChangedCellPictures& pictures, std::int32_t x,
                                                         std::int32_t y, std::uint8_t operation);

// (x, y, chip byte) for one battle.
using CellChangeLookup = std::function<CellChangeResult(std::int32_t, std::int32_t, std::uint8_t)>;

// `draw_changed_cell_picture` bound to a battle on map `map_number`, with overrides of its own; what the
// sources refer to and the pictures must outlive it.
[[nodiscard]] CellChangeLookup cell_change_lookup(const ChangedCellSources& sources,
                                                  ChangedCellPictures& pictures, std::uint64_t map_number);

}  // namespace kestrel::import::maps
