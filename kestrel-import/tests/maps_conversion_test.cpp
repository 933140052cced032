// The tileset and maps-file steps over one synthetic pair of battle-map archives, end to end: the files
// they write, byte for byte, the pictures decoded again, and the pack they make loaded over the
// repository's base pack.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base_pack_fixture.hpp"
#include "kestrel/import/maps/maps_file.hpp"
#include "kestrel/import/maps/terrain_tileset.hpp"
#include "kestrel/import/pack/pack_toml.hpp"
#include "kestrel/import/png/read.hpp"
#include "kestrel/import/text/legacy.hpp"
#include "kestrel/load/art.hpp"
#include "kestrel/load/loader.hpp"
#include "kestrel/load/memory_reader.hpp"
#include "kestrel/pack/art.hpp"
#include "support/battle_map_writer.hpp"
#include "support/install_builder.hpp"
#include "support/planar_packer.hpp"

namespace kestrel::import::maps {
namespace {
namespace KESTREL_UNITY_ID {

using Block = std::array<std::uint8_t, 4>;
using Bytes = std::vector<std::uint8_t>;

// Chips of noise, so a chip drawn in the wrong place or from the wrong bank shows.
struct Bank {
    Bytes entry;
    std::vector<Bytes> pixels;  // each chip's 256 indices
};

Bank noise_bank(std::size_t chips, std::uint32_t seed) {
    Bank bank;
    bank.entry = testing::noise_cells(chips, seed, &bank.pixels);
    return bank;
}

struct Map {
    std::uint8_t columns, rows;
    std::vector<std::uint8_t> codes;
    std::vector<Block> blocks;

    Bytes chips() const { return testing::cell_chips(columns, rows, blocks); }
    Bytes entry() const { return testing::chip_map_entry(2 * columns, 2 * rows, chips(), codes); }
};

constexpr Block plain{0, 1, 2, 3}, forest{4, 5, 6, 7}, river{8, 9, 10, 11}, bridge{80, 81, 82, 83},
    village{12, 13, 14, 15}, wall{16, 17, 18, 19}, gate{20, 21, 22, 23}, castle{24, 25, 26, 27},
    grass{28, 29, 30, 31}, second_plain{80, 80, 81, 81};

// Map 0 (chip set 1): forests, a river under a bridge, walls around a gate. Map 1 (chip set 2): a plain of
// set-2 chips, a code 18 drawn with forest chips, the off-map code and a castle. Entry 2 does not read.
// Map 3: one grass cell. Entry 4 names the maps.
const Map map0{4,
               3,
               {1, 1, 0, 3, 0, 8, 0, 4, 5, 10, 5, 3},
               {forest, forest, plain, river, plain, village, plain, bridge, wall, gate, wall, river}};
const Map map1{2, 2, {0, 18, 255, 6}, {second_plain, forest, plain, castle}};
const Map map3{1, 1, {7}, {grass}};

std::string auto_of(std::size_t column) {
    std::vector<std::string> cells(16, "[" + std::to_string(column) + ", 0]");
    return fmt::format("[{}]", fmt::join(cells, ", "));
}

std::string section(std::string_view id, std::string_view kind, int cells, std::string_view key,
                    std::string_view layer) {
    return fmt::format("\n# {}: {}, {} cells in the original maps\n[tiles.{}]\nlayers = [\n  {{ {} }},\n]\n",
                       id, kind, cells, key, layer);
}

std::string expected_tileset() {
    std::string t =
        "# Battle-map terrain of the original mode, learned from the battle maps of the player's\n"
        "# copy by `kestrel-tools original pack` (do not edit; run the importer again). One 32-px tile\n"
        "# is one 2\u00d72-chip cell of the original maps, the grid units move on. An `auto` layer picks\n"
        "# the tile by the mask of orthogonal neighbours in `connect` (1 = north, 2 = east,\n"
        "# 4 = south, 8 = west; outside the map counts as connected, docs/ASSETS.md); each tile is\n"
        "# the block the original maps show most often for that terrain and mask.\n"
        "\n"
        "tile_size = 32\n"
        "image = \"terrain.png\"\n";
    const std::string plain_cells = "cells = [[0, 0]]";
    t += section("plain", "plain", 4, "plain", plain_cells);
    t += section("road", "plain", 4, "road", plain_cells);
    t += section("grass", "grass", 1, "grass", "auto = " + auto_of(1) + ", connect = [\"grass\"]");
    t += section("forest", "forest", 2, "forest", "auto = " + auto_of(2) + ", connect = [\"forest\"]");
    t += section("mountain", "plain", 4, "mountain", plain_cells);
    t +=
        section("river", "river", 2, "river", "auto = " + auto_of(3) + ", connect = [\"river\", \"bridge\"]");
    t += section("bridge", "bridge", 1, "bridge", "auto = " + auto_of(4) + ", connect = [\"river\"]");
    t += section("cliff", "plain", 4, "cliff", plain_cells);
    t += section("wall", "wall", 2, "wall",
                 "auto = " + auto_of(5) + ", connect = [\"wall\", \"gate\", \"closed_gate\"]");
    t += section("castle", "castle", 1, "castle",
                 "auto = " + auto_of(6) + ", connect = [\"castle\", \"gate\", \"closed_gate\", \"wall\"]");
    t += section("gate", "gate", 1, "gate", "cells = [[7, 0]]");
    for (const char* id : {"fence", "fort", "barracks", "granary", "treasury", "house"})
        t += section(id, "plain", 4, id, plain_cells);
    t += section("village", "village", 1, "village", "cells = [[8, 0]]");
    t += section("wasteland", "plain", 4, "wasteland", plain_cells);
    return t;
}

constexpr std::string_view expected_maps_file =
    "# Battle maps of the original mode, converted from FLDMAP.Q9 of the player's copy by\n"
    "# `kestrel-tools original pack` (do not edit; run the importer again). A battle plays on one\n"
    "# with `[map] use = \"<id>\"`; the id keeps the map's entry number, which the scenario\n"
    "# scripts use. Each map has a picture layer, gfx/maps/<id>.png (the map's 16-px chips as\n"
    "# the game draws them, so one 32-px tile is one 2\u00d72-chip cell), and a rules grid made\n"
    "# from the map's terrain bytes: one character per cell, the original terrain code in\n"
    "# base 36 (docs/reverse-engineering/FORMATS.md \u00a710.4), with `legend` naming its terrain.\n"
    "\n"
    "# FLDMAP.Q9 entry 0: 평원 (the game shows \"평원\"), 4\u00d73 cells, chip set 1\n"
    "[[map]]\n"
    "id = \"fld_00\"\n"
    "name = \"평원\"\n"
    "image = \"fld_00\"\n"
    "legend = { \"0\" = \"plain\", \"1\" = \"forest\", \"3\" = \"river\", \"4\" = \"bridge\", \"5\" = "
    "\"wall\", "
    "\"8\" = \"village\", \"a\" = \"closed_gate\" }\n"
    "rows = '''\n"
    "1103\n"
    "0804\n"
    "5a53\n"
    "'''\n"
    "\n"
    "# FLDMAP.Q9 entry 1: 숲 A (the game shows \"숲\"), 2\u00d72 cells, chip set 2\n"
    "# cell [1, 0]: terrain code 18 has no pack terrain; code 1 (what its chips show) is used\n"
    "# cell [0, 1]: terrain code 255 has no pack terrain; code 9 (the off-map code, impassable in the "
    "original) is used\n"
    "[[map]]\n"
    "id = \"fld_01\"\n"
    "name = \"숲 A\"\n"
    "image = \"fld_01\"\n"
    "legend = { \"0\" = \"plain\", \"1\" = \"forest\", \"6\" = \"castle\", \"9\" = \"cliff\" }\n"
    "rows = '''\n"
    "01\n"
    "96\n"
    "'''\n"
    "\n"
    "# FLDMAP.Q9 entry 3: 강 (the game shows \"강\"), 1\u00d71 cells, chip set 1\n"
    "[[map]]\n"
    "id = \"fld_03\"\n"
    "name = \"강\"\n"
    "image = \"fld_03\"\n"
    "legend = { \"7\" = \"grass\" }\n"
    "rows = '''\n"
    "7\n"
    "'''\n";

constexpr std::string_view broken_entry =
    "FLDMAP.Q9 entry 2: battle map: 3 bytes, expected 22 (2 + 4\u00d74 \u00d7 5/4)";

palette::PaletteBank test_palettes() {
    palette::PaletteBank bank;
    for (std::size_t p = 0; p < bank.palettes.size(); ++p)
        for (std::size_t i = 0; i < 48; ++i)
            bank.palettes[p][i] = static_cast<std::uint8_t>(p * 20 + i);
    return bank;
}

std::string text_of(const pack::OutputSink& sink, const std::string& path) {
    const auto& bytes = sink.files().at(path);
    return {bytes.begin(), bytes.end()};
}

// Every pixel of a decoded picture is the pixel of the chip that should lie there; `chip_at` gives the
// chip's pixels for chip position (x, y) of the picture.
template <class ChipAt>
void expect_chips(const png::PngImage& png, std::size_t chips_wide, std::size_t chips_high, ChipAt chip_at) {
    ASSERT_EQ(png.width, 16 * chips_wide);
    ASSERT_EQ(png.height, 16 * chips_high);
    for (std::size_t y = 0; y < png.height; ++y) {
        for (std::size_t x = 0; x < png.width; ++x) {
            const Bytes* chip = chip_at(x / 16, y / 16);
            const std::uint8_t want = chip ? (*chip)[(y % 16) * 16 + x % 16] : 0;
            ASSERT_EQ(png.pixels[y * png.width + x], want) << "pixel " << x << ", " << y;
        }
    }
}

class MapsConversion : public load::BasePack {
  protected:
    void SetUp() override {
        load::BasePack::SetUp();
        common_ = noise_bank(80, 1);
        set1_ = noise_bank(4, 2);
        set2_ = noise_bank(2, 3);
        Bytes names;
        for (const char* line : {"평원\r\n", "숲 A\r\n", "\r\n", "강\r\n"}) {
            const Bytes b = *text::encode_euc_kr(line);
            names.insert(names.end(), b.begin(), b.end());
        }
        install_.file("FLDMAP.Q9", testing::write_entries_ls11(
                                       {map0.entry(), map1.entry(), Bytes{4, 4, 1}, map3.entry(), names}));
        install_.file("FLDCHP.Q9", testing::write_entries_ls11({common_.entry, set1_.entry, set2_.entry}));
        for (const auto& t : pack().terrain) {
            terrain_.push_back({t.id, t.tile.value_or(t.id)});
            ids_.insert(t.id);
        }
    }

    // The chip of code `code` in a map of chip set `set`.
    const Bytes& chip(std::uint8_t code, std::uint8_t set) const {
        if (code < 80) return common_.pixels.at(code);
        return (set == 2 ? set2_ : set1_).pixels.at(code - 80);
    }

    Bank common_, set1_, set2_;
    testing::InstallBuilder install_;
    std::vector<TerrainTileRef> terrain_;
    TerrainIds ids_;
};

TEST_F(MapsConversion, TilesetAndMapsFileOfTheSameMaps) {
    const auto folder = install::InstallFolder::open(install_.root());
    ASSERT_TRUE(folder.has_value());
    const PaletteBankRead palettes = test_palettes();
    exe::TerrainSceneTables scenes;
    scenes.second_chipset_maps = {1, 40};
    const SceneTablesRead scene_tables = scenes;
    pack::OutputSink sink = pack::OutputSink::memory();

    pack::ImportReport tiles;
    ASSERT_TRUE(write_terrain_tileset(*folder, palettes, scene_tables, terrain_, sink, tiles).has_value());
    EXPECT_EQ(tiles.status, pack::ImportStatus::Partial);
    EXPECT_EQ(tiles.summary, "9 terrain tiles from 3 battle maps (9 distinct 32-px blocks)");
    EXPECT_EQ(tiles.errors, std::vector<std::string>{std::string(broken_entry)});
    EXPECT_EQ(tiles.outputs, 2u);
    std::vector<std::string> notes{"`road`: the original has no such terrain; drawn with the `plain` tile"};
    for (const char* kind :
         {"mountain", "cliff", "fence", "fort", "barracks", "granary", "treasury", "house", "wasteland"})
        notes.push_back(fmt::format("`{0}`: no `{0}` cell in the original maps, drawn as plain", kind));
    const std::pair<const char*, std::set<int>> seen[] = {{"bridge", {7}},     {"castle", {6}},
                                                          {"forest", {9, 11}}, {"grass", {15}},
                                                          {"river", {7}},      {"wall", {12, 14}}};
    for (const auto& [kind, masks] : seen) {
        std::vector<int> missing;
        for (int m = 0; m < 16; ++m)
            if (!masks.contains(m)) missing.push_back(m);
        notes.push_back(fmt::format(
            "`{}`: neighbour masks {} never occur in the maps; the closest observed mask's tile is used",
            kind, fmt::join(missing, ", ")));
    }
    EXPECT_EQ(tiles.notes, notes);
    EXPECT_EQ(text_of(sink, "gfx/tiles/terrain.toml"), expected_tileset());

    // The tileset picture: the nine blocks in tile order; the bridge's set-1 chips from the bank of set 1.
    const std::vector<Block> tile_blocks{plain, grass, forest, river, bridge, wall, castle, gate, village};
    const auto sheet = png::decode_png(sink.files().at("gfx/tiles/terrain.png"));
    ASSERT_TRUE(sheet.has_value()) << sheet.error();
    const palette::Palette battle = test_palettes().palettes[1];
    EXPECT_EQ(sheet->palette, Bytes(battle.begin(), battle.end()));
    EXPECT_FALSE(sheet->transparency.has_value());
    expect_chips(*sheet, 32, 2, [&](std::size_t x, std::size_t y) -> const Bytes* {
        const std::size_t tile = x / 2;
        if (tile >= tile_blocks.size()) return nullptr;
        return &chip(tile_blocks[tile][y * 2 + x % 2], 1);
    });

    pack::ImportReport maps;
    auto handed = write_maps_file(*folder, false, palettes, scene_tables, ids_, true, sink, maps);
    ASSERT_TRUE(handed.has_value()) << handed.error().text();
    EXPECT_EQ(maps.status, pack::ImportStatus::Partial);
    EXPECT_EQ(maps.summary, "3 battle maps (picture layer + rules grid), 2 cells with a stand-in terrain");
    EXPECT_EQ(maps.errors, std::vector<std::string>{std::string(broken_entry)});
    EXPECT_EQ(maps.outputs, 4u);
    EXPECT_EQ(maps.sources, tiles.sources);
    EXPECT_EQ(text_of(sink, "maps/original.toml"), expected_maps_file);
    EXPECT_EQ(sink.written(), (std::vector<std::string>{"gfx/tiles/terrain.png", "gfx/tiles/terrain.toml",
                                                        "gfx/maps/fld_00.png", "gfx/maps/fld_01.png",
                                                        "gfx/maps/fld_03.png", "maps/original.toml"}));
    struct Drawn {
        const char* id;
        const Map* map;
        std::uint8_t set;
    };
    for (const Drawn& d : {Drawn{"fld_00", &map0, 1}, Drawn{"fld_01", &map1, 2}, Drawn{"fld_03", &map3, 1}}) {
        const auto& [id, map, set] = d;
        SCOPED_TRACE(id);
        const auto png = png::decode_png(sink.files().at(fmt::format("gfx/maps/{}.png", id)));
        ASSERT_TRUE(png.has_value()) << png.error();
        EXPECT_EQ(png->palette, Bytes(battle.begin(), battle.end()));
        const Bytes chips = map->chips();
        expect_chips(*png, 2 * map->columns, 2 * map->rows, [&](std::size_t x, std::size_t y) {
            return &chip(chips[y * 2 * map->columns + x], set);
        });
    }
    ASSERT_TRUE(handed->has_value());
    EXPECT_EQ((*handed)->records.size(), 3u);
    EXPECT_EQ((*handed)->terrain.at(1).ids, (std::vector<std::string>{"plain", "forest", "cliff", "castle"}));

    // The tile set names a tile for every tile key of the base pack, and the game takes its every layer.
    auto tile_set = kestrel::pack::TileSetFile::from_toml_str(text_of(sink, "gfx/tiles/terrain.toml"));
    ASSERT_TRUE(tile_set.has_value()) << tile_set.error();
    std::set<std::string> keys, base_keys;
    for (const auto& [key, tile] : tile_set->tiles) {
        keys.insert(key);
        for (const auto& layer : tile.layers)
            for (const std::string& id : layer.connect)
                EXPECT_TRUE(ids_.contains(id)) << id;
    }
    for (const TerrainTileRef& t : terrain_)
        base_keys.insert(t.tile);
    EXPECT_EQ(keys, base_keys);
    EXPECT_TRUE(load::load_tile_layers(*tile_set).messages.empty());

    // The converted pack, over the base pack, loads with its maps.
    load::MemoryFiles files;
    for (const auto& [path, text] : load::read_pack_directory(KESTREL_BASE_PACK))
        files.emplace("base/" + path, text);
    pack::PackTomlInput top;
    top.extends = "base";
    top.edition = edition::EditionId::tinderbox;
    top.maps = true;
    auto manifest = pack::write_pack_toml(top);
    ASSERT_TRUE(manifest.has_value()) << manifest.error();
    files.emplace("pack.toml", *manifest);
    files.emplace("maps/original.toml", text_of(sink, "maps/original.toml"));
    auto loaded = load::load_pack(load::memory_reader(files));
    ASSERT_TRUE(loaded.has_value()) << loaded.error().display();
    ASSERT_TRUE(loaded->maps.contains("fld_01"));
    EXPECT_EQ(loaded->maps.at("fld_01").rows, "01\n96\n");
    EXPECT_EQ(loaded->maps.at("fld_01").image, "fld_01");
    EXPECT_TRUE(loaded->maps.contains("fld_00") && loaded->maps.contains("fld_03"));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::maps
