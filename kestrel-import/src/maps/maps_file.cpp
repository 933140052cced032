#include "kestrel/import/maps/maps_file.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "kestrel/import/maps/terrain_kinds.hpp"
#include "kestrel/import/pack/pack_toml.hpp"
#include "kestrel/import/palette/indexed_png.hpp"
#include "kestrel/import/text/legacy.hpp"
#include "kestrel/text/utf8.hpp"
#include "kestrel/toml/write.hpp"
#include "maps/step_maps.hpp"

namespace kestrel::import::maps {
namespace {

using pack::comment_text;
using pack::SubstituteCell;
using toml::toml_quote;

constexpr std::uint8_t cliff_code = 9;
// Double-byte characters of both editions' encodings start with a byte of this or more.
constexpr std::uint8_t double_byte_lead = 160;

constexpr std::string_view maps_header =
    "# Battle maps of the original mode, converted from FLDMAP.Q9 of the player's copy by\n"
    "# `kestrel-tools original pack` (do not edit; run the importer again). A battle plays on one\n"
    "# with `[map] use = \"<id>\"`; the id keeps the map's entry number, which the scenario\n"
    "# scripts use. Each map has a picture layer, gfx/maps/<id>.png (the map's 16-px chips as\n"
    "# the game draws them, so one 32-px tile is one 2\u00d72-chip cell), and a rules grid made\n"
    "# from the map's terrain bytes: one character per cell, the original terrain code in\n"
    "# base 36 (docs/reverse-engineering/FORMATS.md \u00a710.4), with `legend` naming its terrain.\n";

constexpr std::string_view new_art_terrain[] = {
    "plain", "grass", "forest", "wasteland", "cliff",   "mountain", "castle",   "river",    "wall",
    "fort",  "fence", "house",  "bridge",    "village", "granary",  "barracks", "treasury", "closed_gate"};

char legend_char(std::uint8_t code) {
    return "0123456789abcdefgh"[code];
}

// The tally of one chip of a group, kept in (group, chip) order by tally_chip_terrain.
const TerrainTally* find_tally(std::span<const TerrainTally> tally, std::uint8_t group, std::size_t chip) {
    const auto it = std::ranges::lower_bound(tally, std::pair{group, chip}, {}, [](const TerrainTally& t) {
        return std::pair{t.bank, t.chip};
    });
    if (it == tally.end() || it->bank != group || it->chip != chip) return nullptr;
    return &*it;
}

// The name's line of the name entry, or none past its end.
std::span<const std::uint8_t> name_bytes(const BattleMaps& battle, std::size_t number) {
    if (number >= battle.text_lines.size()) return {};
    return battle.text_lines[number];
}

std::string map_entry_text(const NumberedChipMap& m, std::string_view full, std::string_view shown,
                           std::uint8_t chip_set, const RulesGrid& grid) {
    const std::string id = map_id(m.entry);
    // Names come from the player's files: a control character in one must not break its comment line.
    const std::string name_text =
        full.empty() ? std::string("no name")
                     : fmt::format("{} (the game shows \"{}\")", comment_text(full), comment_text(shown));
    std::string out = fmt::format("\n# FLDMAP.Q9 entry {}: {}, {}\u00d7{} cells, chip set {}\n", m.entry,
                                  name_text, m.map.width / 2, m.map.height / 2, chip_set);
    for (const SubstituteCell& s : grid.stand_ins) {
        out += fmt::format(
            "# cell [{}, {}]: terrain code {} has no pack terrain; code {} ({}) is used\n", s.cell[0],
            s.cell[1], s.code, s.used,
            s.code == off_map_code ? "the off-map code, impassable in the original" : "what its chips show");
    }
    std::vector<std::string> legend;
    for (const auto& [c, terrain] : grid.legend)
        legend.push_back(fmt::format("{} = {}", toml_quote(std::string_view(&c, 1)), toml_quote(terrain)));
    out += fmt::format("[[map]]\nid = {}\nname = {}\nimage = {}\nlegend = {{ {} }}\nrows = '''\n{}'''\n",
                       toml_quote(id), toml_quote(full), toml_quote(id), fmt::join(legend, ", "), grid.rows);
    return out;
}

// The terrain id of every cell, row-major, through the grid's legend.
MapTerrainGrid terrain_grid(const ChipMap& map, const RulesGrid& grid) {
    MapTerrainGrid cells{.width = map.width / 2, .height = map.height / 2, .ids = {}};
    cells.ids.reserve(cells.width * cells.height);
    for (const char c : grid.rows)
        if (c != '\n') cells.ids.push_back(grid.legend.at(c));
    return cells;
}

// The notes of a maps file written: missing names, the stand-in cells, and what the maps are for.
void add_closing_notes(pack::ImportReport& report, bool named, std::size_t stand_ins) {
    if (!named) report.notes.emplace_back("FLDMAP.Q9 has no name entry; the maps have no names");
    if (stand_ins != 0) {
        report.notes.push_back(fmt::format(
            "{} cells have a terrain code without pack terrain; they get the terrain their chips are drawn "
            "with elsewhere, or cliff for the off-map code {} (listed per map in {} and {})",
            stand_ins, off_map_code, pack::kManifestFile, "maps/original.toml"));
    }
    report.notes.emplace_back(
        "the base battles re-staged as the original battles use them (`battles`); the other maps wait for "
        "the chapters the base pack does not have yet");
}

}  // namespace

std::optional<std::uint8_t> substitute_terrain_code(std::span<const TerrainTally> tally,
                                                    const std::array<std::uint8_t, 4>& chips,
                                                    std::uint8_t chip_set) {
    std::array<std::uint64_t, terrain_kind_count> sums{};
    for (const std::uint8_t code : chips) {
        const bool common = code < common_bank_cells;
        const TerrainTally* t =
            find_tally(tally, common ? 0 : chip_set, common ? code : code - common_bank_cells);
        if (!t) continue;
        for (std::size_t k = 0; k < terrain_kind_count; ++k)
            sums[k] += t->counts[k];
    }
    // The first of equal sums: the smaller code wins a tie.
    const auto best = std::ranges::max_element(sums);
    if (*best == 0) return std::nullopt;
    return static_cast<std::uint8_t>(best - sums.begin());
}

std::expected<RulesGrid, std::string> map_rules_grid(const ChipMap& map, std::uint8_t chip_set,
                                                     std::span<const TerrainTally> tally,
                                                     const TerrainIds& ids) {
    const std::size_t columns = map.width / 2;
    const std::size_t rows = map.height / 2;
    if (!grids_match(map)) {
        return std::unexpected(fmt::format("map of {}\u00d7{} chips with {} chip and {} terrain codes",
                                           map.width, map.height, map.chips.size(), map.terrain.size()));
    }
    RulesGrid grid;
    grid.rows.reserve((columns + 1) * rows);
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < columns; ++c) {
            const std::uint8_t k = map.terrain[r * columns + c];
            std::uint8_t used = k;
            if (k == off_map_code) {
                used = cliff_code;
                grid.stand_ins.push_back({{c, r}, k, used});
            } else if (k >= terrain_kind_count) {
                const auto stand_in = substitute_terrain_code(tally, block_chips(map, r, c), chip_set);
                if (!stand_in) {
                    return std::unexpected(fmt::format(
                        "cell ({}, {}) has terrain code {} and chips that no terrain is drawn with", c, r,
                        k));
                }
                used = *stand_in;
                grid.stand_ins.push_back({{c, r}, k, used});
            }
            const std::string_view id = terrain_id_of_code(used);
            if (!ids.contains(id)) {
                return std::unexpected(fmt::format(
                    "terrain code {} is `{}`, which the pack's terrain does not have{}", used, id,
                    id == "closed_gate" ? " (the terrain rules add it: see the `rules` report)" : ""));
            }
            const char glyph = legend_char(used);
            grid.rows += glyph;
            grid.legend.try_emplace(glyph, id);
        }
        grid.rows += '\n';
    }
    return grid;
}

std::string decode_map_name(bool big5, std::span<const std::uint8_t> bytes) {
    return std::string(kestrel::text::trim(text::decode_legacy_text(bytes, big5)));
}

std::string shown_map_name(bool big5, std::span<const std::uint8_t> bytes) {
    std::size_t end = 0;
    while (end + 1 < bytes.size() && bytes[end] >= double_byte_lead)
        end += 2;
    return decode_map_name(big5, bytes.first(end));
}

bool has_no_new_art(std::string_view terrain_id) {
    return std::ranges::find(new_art_terrain, terrain_id) == std::end(new_art_terrain);
}

std::expected<std::optional<MapsHandOver>, pack::ImportError> write_maps_file(
    const install::InstallFolder& install, bool big5, const PaletteBankRead& palettes,
    const SceneTablesRead& scenes, const TerrainIds& ids, bool tileset_built, pack::OutputSink& sink,
    pack::ImportReport& report) {
    report.status = pack::ImportStatus::Failed;
    if (!tileset_built) {
        report.summary = "not written: the 32-px tileset could not be built";
        report.errors.emplace_back(
            "the map pictures are drawn at 32 px per tile; without the tileset the pack would use the base "
            "pack's 16-px tiles");
        return std::nullopt;
    }
    auto read = read_step_maps(install, palettes, scenes, report);
    if (!read) return std::unexpected(std::move(read.error()));
    if (!*read) return std::nullopt;
    BattleMaps& battle = **read;

    MapsHandOver out;
    for (std::size_t set = 1; set <= 2; ++set) {
        auto bank = chip_bank_from_entry(battle.chip_entries, set);
        if (!bank) {
            report.summary = "chip banks not readable";
            report.errors.push_back(fmt::format("FLDCHP.Q9 set {}: {}", set, bank.error().text()));
            return std::nullopt;
        }
        out.chip_banks[set - 1] = std::move(*bank);
    }
    out.palette = palettes->palettes[battle_palette];
    const std::vector<BankedChipMap> banked = with_chip_sets(battle.maps, scenes->second_chipset_maps);
    const auto chips_of = [&](std::size_t entry) {
        return entry < battle.chip_entries.size() ? battle.chip_entries[entry].size() / planar::cell_bytes
                                                  : 0;
    };
    const std::vector<TerrainTally> tally =
        tally_chip_terrain(banked, {common_bank_cells, chips_of(1), chips_of(2)});

    const auto picture = [&](const ChipMap& map,
                             std::uint8_t chip_set) -> std::expected<std::vector<std::uint8_t>, std::string> {
        auto image = render_chip_grid(map.chips, map.width, map.height, out.chip_banks[chip_set - 1]);
        if (!image) return std::unexpected(image.error().text());
        auto png = palette::encode_indexed_png(*image, out.palette, false, png::Deflate::stored);
        if (!png) return std::unexpected(fmt::format("PNG encoding failed: {}", png.error()));
        return std::move(*png);
    };

    std::string text(maps_header);
    std::set<std::string, std::less<>> without_art;
    std::size_t stand_ins = 0;
    for (std::size_t i = 0; i < battle.maps.size(); ++i) {
        const NumberedChipMap& m = battle.maps[i];
        const auto chip_set = static_cast<std::uint8_t>(banked[i].second_bank);
        auto grid = map_rules_grid(m.map, chip_set, tally, ids);
        auto png = grid ? picture(m.map, chip_set) : std::unexpected(grid.error());
        if (!png) {
            report.errors.push_back(fmt::format("FLDMAP.Q9 entry {}: {}", m.entry, png.error()));
            continue;
        }
        const std::string id = map_id(m.entry);
        const std::string full = decode_map_name(big5, name_bytes(battle, m.entry));
        const std::string shown = shown_map_name(big5, name_bytes(battle, m.entry));
        if (auto w = sink.write(fmt::format("gfx/maps/{}.png", id), std::move(*png)); !w)
            return std::unexpected(std::move(w.error()));
        ++report.outputs;
        text += map_entry_text(m, full, shown, chip_set, *grid);

        MapTerrainGrid cells = terrain_grid(m.map, *grid);
        for (const std::string& terrain : cells.ids)
            if (has_no_new_art(terrain)) without_art.insert(terrain);
        out.terrain.emplace(m.entry, std::move(cells));
        stand_ins += grid->stand_ins.size();
        out.records.push_back({.number = m.entry,
                               .id = id,
                               .name = full,
                               .cells = {m.map.width / 2, m.map.height / 2},
                               .chip_set = chip_set,
                               .stand_ins = std::move(grid->stand_ins)});
    }
    if (out.records.empty()) {
        report.summary = "no battle map could be converted";
        return std::nullopt;
    }
    if (!without_art.empty()) {
        report.notes.push_back(
            fmt::format("the new art has no drawing for terrain {}; those cells show the ground around them",
                        fmt::join(without_art, ", ")));
    }
    if (auto w = sink.write("maps/original.toml", std::string_view(text)); !w)
        return std::unexpected(std::move(w.error()));
    ++report.outputs;
    report.status = report.errors.empty() ? pack::ImportStatus::Extracted : pack::ImportStatus::Partial;
    report.summary =
        fmt::format("{} battle maps (picture layer + rules grid), {} cells with a stand-in terrain",
                    out.records.size(), stand_ins);
    add_closing_notes(report, !battle.text_lines.empty(), stand_ins);
    out.maps = std::move(battle.maps);
    return out;
}

}  // namespace kestrel::import::maps
