#include "kestrel/import/maps/terrain_tileset.hpp"

#include <algorithm>
#include <bit>
#include <limits>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "kestrel/import/maps/battle_maps.hpp"
#include "kestrel/import/maps/terrain_kinds.hpp"
#include "kestrel/import/pack/pack_toml.hpp"
#include "kestrel/import/palette/indexed_png.hpp"
#include "kestrel/toml/write.hpp"
#include "maps/step_maps.hpp"

namespace kestrel::import::maps {
namespace {

using planar::cell_pixels;
using planar::IndexedImage;

constexpr std::size_t tile_pixels = 2 * cell_pixels;
constexpr std::size_t tiles_per_row = 16;

struct ConnectEntry {
    std::string_view kind;
    std::span<const std::string_view> names;
};

constexpr std::string_view grass[] = {"grass"};
constexpr std::string_view forest[] = {"forest"};
constexpr std::string_view mountain[] = {"mountain"};
constexpr std::string_view wasteland[] = {"wasteland"};
constexpr std::string_view river[] = {"river", "bridge"};
constexpr std::string_view bridge[] = {"river"};
constexpr std::string_view wall[] = {"wall", "gate", "closed_gate"};
constexpr std::string_view castle[] = {"castle", "gate", "closed_gate", "wall"};
constexpr std::string_view cliff[] = {"cliff"};
constexpr std::string_view fence[] = {"fence"};

constexpr ConnectEntry connect_table[] = {
    {"grass", grass}, {"forest", forest}, {"mountain", mountain}, {"wasteland", wasteland},
    {"river", river}, {"bridge", bridge}, {"wall", wall},         {"castle", castle},
    {"cliff", cliff}, {"fence", fence},
};

// joins[k][n]: a cell of code k counts a neighbour of code n as joined.
using JoinTable = std::array<std::array<bool, terrain_kind_count>, terrain_kind_count>;

JoinTable join_table() {
    JoinTable joins{};
    for (std::size_t k = 0; k < terrain_kind_count; ++k) {
        const auto names = terrain_connect_list(terrain_kind_names[k]);
        if (!names) continue;
        for (std::size_t n = 0; n < terrain_kind_count; ++n)
            joins[k][n] = std::ranges::find(*names, terrain_kind_names[n]) != names->end();
    }
    return joins;
}

using BlockCounts = std::map<ChipBlock, std::uint64_t>;

// The block seen most often; on a tie the smallest, which the ascending walk meets first.
ChipBlock most_seen(const BlockCounts& counts) {
    auto chosen = counts.begin();
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it->second > chosen->second) chosen = it;
    return chosen->first;
}

std::uint32_t clamp_count(std::uint64_t n) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, std::numeric_limits<std::uint32_t>::max()));
}

ChipBlock cell_block(const ChipMap& map, std::size_t row, std::size_t column, std::uint8_t chip_set) {
    ChipBlock block{0, block_chips(map, row, column)};
    if (std::ranges::any_of(block.chips, [](std::uint8_t c) { return c >= common_bank_cells; }))
        block.chip_set = chip_set;
    return block;
}

// How often each block stands in a cell of one kind, under each neighbour mask.
using MaskCounts = std::array<BlockCounts, neighbour_masks>;

// Adds the map's cells of a kind to their kind's counts.
void count_blocks(const BankedChipMap& entry, std::array<MaskCounts, terrain_kind_count>& counts) {
    static const JoinTable joins = join_table();
    const ChipMap& map = entry.map;
    if (!grids_match(map)) return;
    const std::size_t columns = map.width / 2;
    const std::size_t rows = map.height / 2;
    const auto chip_set = static_cast<std::uint8_t>(entry.second_bank);
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < columns; ++c) {
            const std::uint8_t code = map.terrain[r * columns + c];
            if (code >= terrain_kind_count) continue;
            std::size_t mask = 0;
            if (terrain_connect_list(terrain_kind_names[code])) {
                // The map's edge counts as joined; a neighbour of code 18 and up never joins.
                const auto joined = [&](bool inside, std::size_t at) {
                    if (!inside) return true;
                    const std::uint8_t n = map.terrain[at];
                    return n < terrain_kind_count && joins[code][n];
                };
                if (joined(r > 0, (r - 1) * columns + c)) mask |= 1;
                if (joined(c + 1 < columns, r * columns + c + 1)) mask |= 2;
                if (joined(r + 1 < rows, (r + 1) * columns + c)) mask |= 4;
                if (joined(c > 0, r * columns + c - 1)) mask |= 8;
            }
            ++counts[code][mask][cell_block(map, r, c, chip_set)];
        }
    }
}

// The seen mask closest to `m`: fewest differing bits, then more cells, then the smaller mask. Some mask
// must have been seen.
std::size_t closest_seen(std::size_t m, const std::array<std::uint64_t, neighbour_masks>& totals) {
    std::optional<std::size_t> best;
    for (std::size_t o = 0; o < neighbour_masks; ++o) {
        if (totals[o] == 0) continue;
        if (!best) {
            best = o;
            continue;
        }
        const int d = std::popcount(m ^ o);
        const int best_d = std::popcount(m ^ *best);
        if (d < best_d || (d == best_d && totals[o] > totals[*best])) best = o;
    }
    return *best;
}

// The statistics of one kind, or none when the maps hold no cell of it; `missing` gets the masks a
// joining kind never shows.
std::optional<TerrainStat> learn_kind(std::string_view kind, const MaskCounts& by_mask,
                                      std::vector<std::uint8_t>& missing) {
    std::array<std::uint64_t, neighbour_masks> totals{};
    std::uint64_t cells = 0;
    for (std::size_t m = 0; m < neighbour_masks; ++m) {
        for (const auto& [block, n] : by_mask[m])
            totals[m] += n;
        cells += totals[m];
    }
    if (cells == 0) return std::nullopt;
    TerrainStat stat{.fixed = !terrain_connect_list(kind), .blocks = {}, .cell_count = clamp_count(cells)};
    if (stat.fixed) {
        // A fixed kind was counted under mask 0 alone.
        stat.blocks[0] = most_seen(by_mask[0]);
        return stat;
    }
    for (std::size_t m = 0; m < neighbour_masks; ++m) {
        std::size_t chosen = m;
        if (totals[m] == 0) {
            missing.push_back(static_cast<std::uint8_t>(m));
            chosen = closest_seen(m, totals);
        }
        stat.blocks[m] = most_seen(by_mask[chosen]);
    }
    return stat;
}

// A tile key goes bare into a section header when TOML takes it so.
std::string key_text(std::string_view key) {
    const bool bare = !key.empty() && std::ranges::all_of(key, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '_';
    });
    return bare ? std::string(key) : toml::toml_quote(key);
}

constexpr std::string_view tileset_header =
    "# Battle-map terrain of the original mode, learned from the battle maps of the player's\n"
    "# copy by `kestrel-tools original pack` (do not edit; run the importer again). One 32-px tile\n"
    "# is one 2\u00d72-chip cell of the original maps, the grid units move on. An `auto` layer picks\n"
    "# the tile by the mask of orthogonal neighbours in `connect` (1 = north, 2 = east,\n"
    "# 4 = south, 8 = west; outside the map counts as connected, docs/ASSETS.md); each tile is\n"
    "# the block the original maps show most often for that terrain and mask.\n"
    "\n";

// The blocks in the order tiles first use them.
class BlockList {
  public:
    std::size_t index_of(const ChipBlock& block) {
        const auto [it, added] = index_.try_emplace(block, blocks_.size());
        if (added) blocks_.push_back(block);
        return it->second;
    }
    static std::string cell(std::size_t i) {
        return fmt::format("[{}, {}]", i % tiles_per_row, i / tiles_per_row);
    }
    std::vector<ChipBlock> take() { return std::move(blocks_); }

  private:
    std::map<ChipBlock, std::size_t> index_;
    std::vector<ChipBlock> blocks_;
};

}  // namespace

std::optional<std::span<const std::string_view>> terrain_connect_list(std::string_view kind) {
    for (const ConnectEntry& e : connect_table)
        if (e.kind == kind) return e.names;
    return std::nullopt;
}

bool connect_name_allowed(std::string_view name, const TerrainIds& ids) {
    return ids.contains(name) || (name == "closed_gate" && ids.contains("gate"));
}

LearnedTerrain learn_terrain_blocks(std::span<const BankedChipMap> maps) {
    std::array<MaskCounts, terrain_kind_count> counts{};
    for (const BankedChipMap& entry : maps)
        count_blocks(entry, counts);
    LearnedTerrain learned;
    for (std::size_t code = 0; code < terrain_kind_count; ++code) {
        const std::string kind(terrain_kind_names[code]);
        std::vector<std::uint8_t> missing;
        const auto stat = learn_kind(kind, counts[code], missing);
        if (!stat) continue;
        learned.stats.emplace(kind, *stat);
        if (!missing.empty()) learned.missing_masks.emplace(kind, std::move(missing));
    }
    return learned;
}

std::expected<TilesetText, std::string> compose_tileset_text(const LearnedTerrain& learned,
                                                             std::span<const TerrainTileRef> terrain) {
    TerrainIds ids;
    for (const TerrainTileRef& t : terrain)
        ids.emplace(t.id);

    TilesetText out;
    std::string& text = out.text;
    text = tileset_header;
    text += fmt::format("tile_size = {}\n", tile_pixels);
    text += "image = \"terrain.png\"\n";
    BlockList blocks;
    std::set<std::string_view> written;
    for (const TerrainTileRef& t : terrain) {
        if (!written.insert(t.tile).second) continue;
        std::string_view kind = t.id;
        if (std::ranges::find(terrain_kind_names, t.id) == terrain_kind_names.end()) {
            kind = "plain";
            out.notes.push_back(
                t.id == "road"
                    ? fmt::format("`{}`: the original has no such terrain; drawn with the `{}` tile", t.tile,
                                  kind)
                    : fmt::format("`{}`: unknown to the original, drawn as plain", t.tile));
        }
        auto stat = learned.stats.find(kind);
        if (stat == learned.stats.end()) {
            stat = learned.stats.find("plain");
            if (stat == learned.stats.end())
                return std::unexpected("the battle maps have no plain cell to stand in for missing terrain");
            out.notes.push_back(
                fmt::format("`{}`: no `{}` cell in the original maps, drawn as plain", t.tile, kind));
        }
        const auto& [used, s] = *stat;
        // The id comes from the pack: a control character in it must not break the comment line.
        text += fmt::format("\n# {}: {}, {} cells in the original maps\n", pack::comment_text(t.id), used,
                            s.cell_count);
        text += fmt::format("[tiles.{}]\nlayers = [\n", key_text(t.tile));
        if (s.fixed) {
            text += fmt::format("  {{ cells = [{}] }},\n", BlockList::cell(blocks.index_of(s.blocks[0])));
        } else {
            std::vector<std::string> cells;
            for (const ChipBlock& b : s.blocks)
                cells.push_back(BlockList::cell(blocks.index_of(b)));
            std::vector<std::string> names;
            const auto joins = terrain_connect_list(used);
            for (const std::string_view name : *joins)
                if (connect_name_allowed(name, ids)) names.push_back(toml::toml_quote(name));
            text += fmt::format("  {{ auto = [{}], connect = [{}] }},\n", fmt::join(cells, ", "),
                                fmt::join(names, ", "));
        }
        text += "]\n";
    }
    out.blocks = blocks.take();
    return out;
}

std::expected<IndexedImage, std::string> draw_tileset(std::span<const ChipBlock> blocks,
                                                      const ChipPictures& chips) {
    const std::size_t rows = std::max<std::size_t>(1, (blocks.size() + tiles_per_row - 1) / tiles_per_row);
    IndexedImage image{.pixels = std::vector<std::uint8_t>(tiles_per_row * tile_pixels * rows * tile_pixels),
                       .width = tiles_per_row * tile_pixels,
                       .height = rows * tile_pixels};
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const ChipBlock& block = blocks[i];
        const auto& bank = chips[block.chip_set == 2 ? 1 : 0];
        const std::size_t x0 = (i % tiles_per_row) * tile_pixels;
        const std::size_t y0 = (i / tiles_per_row) * tile_pixels;
        for (std::size_t q = 0; q < 4; ++q) {
            const std::uint8_t code = block.chips[q];
            if (code >= bank.size())
                return std::unexpected(
                    fmt::format("chip {} outside the bank of set {}", code, block.chip_set));
            const IndexedImage& chip = bank[code];
            std::uint8_t* to =
                image.pixels.data() + (y0 + (q / 2) * cell_pixels) * image.width + x0 + (q % 2) * cell_pixels;
            for (std::size_t y = 0; y < cell_pixels; ++y)
                std::copy_n(chip.pixels.data() + y * cell_pixels, cell_pixels, to + y * image.width);
        }
    }
    return image;
}

std::expected<void, pack::ImportError> write_terrain_tileset(
    const install::InstallFolder& install, const PaletteBankRead& palettes, const SceneTablesRead& scenes,
    std::span<const TerrainTileRef> terrain, pack::OutputSink& sink, pack::ImportReport& report) {
    auto read = read_step_maps(install, palettes, scenes, report);
    if (!read) return std::unexpected(std::move(read.error()));
    if (!*read) return {};
    const BattleMaps& battle = **read;
    if (battle.maps.empty()) {
        report.summary = "FLDMAP.Q9 holds no readable battle map";
        return {};
    }
    const auto not_built = [&](std::string error) -> std::expected<void, pack::ImportError> {
        report.summary = "tileset not built";
        report.errors.push_back(std::move(error));
        return {};
    };

    const LearnedTerrain learned =
        learn_terrain_blocks(with_chip_sets(battle.maps, scenes->second_chipset_maps));
    ChipPictures chips;
    for (std::size_t set = 1; set <= 2; ++set) {
        auto bank = chip_bank_from_entry(battle.chip_entries, set);
        if (!bank) return not_built(fmt::format("FLDCHP.Q9 set {}: {}", set, bank.error().text()));
        auto pictures = decode_chip_bank(*bank);
        if (!pictures) return not_built(pictures.error().text());
        chips[set - 1] = std::move(*pictures);
    }
    auto composed = compose_tileset_text(learned, terrain);
    if (!composed) return not_built(std::move(composed.error()));
    auto picture = draw_tileset(composed->blocks, chips);
    if (!picture) return not_built(std::move(picture.error()));
    auto png = palette::encode_indexed_png(*picture, palettes->palettes[battle_palette], false,
                                           png::Deflate::stored);
    if (!png) return not_built(fmt::format("PNG encoding failed: {}", png.error()));

    if (auto w = sink.write("gfx/tiles/terrain.png", std::move(*png)); !w) return w;
    if (auto w = sink.write("gfx/tiles/terrain.toml", std::string_view(composed->text)); !w) return w;
    report.outputs += 2;
    report.status = report.errors.empty() ? pack::ImportStatus::Extracted : pack::ImportStatus::Partial;
    report.summary = fmt::format("{} terrain tiles from {} battle maps ({} distinct 32-px blocks)",
                                 learned.stats.size(), battle.maps.size(), composed->blocks.size());
    for (std::string& note : composed->notes)
        report.notes.push_back(std::move(note));
    for (const auto& [kind, masks] : learned.missing_masks) {
        report.notes.push_back(fmt::format(
            "`{}`: neighbour masks {} never occur in the maps; the closest observed mask's tile is used",
            kind, fmt::join(masks, ", ")));
    }
    return {};
}

}  // namespace kestrel::import::maps
