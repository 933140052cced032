/*
 * Feeds short TOML texts to the from_toml_str of three art file types and compares the structs or
 * error texts that come back. Good input goes through read_ok, which hands the parsed value to
 * field checks; bad input sits in ErrorCase tables that expect_errors walks. The last tests pin
 * the warning texts and the field order that gives array-form values their meaning. The tests
 * share only constant texts and tables, so they can run in any order.
 */
#include "kestrel/pack/art.hpp"
#include "read_cases.hpp"

#include <gtest/gtest.h>

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::pack {
namespace {
namespace KESTREL_UNITY_ID {

// Uses EXPECT, not ASSERT, because gtest's fatal checks need a function returning void. After a
// failed read the caller gets a default T and goes on, so later failures in the same test may only
// follow from the one reported here.
template <class T>
T read_ok(std::string_view text) {
    auto r = T::from_toml_str(text);
    EXPECT_TRUE(r.has_value()) << text << "\n" << (r ? std::string() : r.error());
    return r ? *r : T{};
}

// One bad input and the two parts of its error that are compared: the first line, which gives the
// position, and the last line, which gives the reason. Lines between them are printed on failure
// but not checked. The views point at string literals, so the tables can be constexpr.
struct ErrorCase {
    std::string_view name;
    std::string_view toml;
    std::string_view first_line;
    std::string_view message;
};

// Runs every case of a table even after one fails, naming the case in each failure. T cannot be
// deduced from the span, so callers must write it out.
template <class T>
void expect_errors(std::span<const ErrorCase> cases) {
    for (const auto& c : cases) {
        auto r = T::from_toml_str(c.toml);
        // A result that holds a value has no error to look at, so the case is reported and skipped
        // before error() is called.
        if (r) {
            ADD_FAILURE() << c.name << ": read without error";
            continue;
        }
        const std::string& m = r.error();
        // With no newline in the text, find gives npos and substr takes the whole of it, so a
        // one-line error is compared in full.
        EXPECT_EQ(m.substr(0, m.find('\n')), c.first_line) << c.name << "\n" << m;
        // Without a newline, rfind gives npos, and npos + 1 wraps to 0, so here too the whole text
        // counts as the last line.
        EXPECT_EQ(m.substr(m.rfind('\n') + 1), c.message) << c.name << "\n" << m;
        // Callers append this text to their own messages, so it must end with the reason itself,
        // with no newline or space after it.
        EXPECT_FALSE(m.ends_with('\n') || m.ends_with(' ')) << c.name;
    }
}

// ---- unit sprites ---------------------------------------------------------------------------------------

constexpr std::string_view kUnits = R"(# frame geometry per sprite key
[sprites.foot]
frame = [32, 32]
anchor = [16, 30]

[sprites.cavalry]
anchor = [24, 46]
frame = [48, 48]
note = "drawn a little larger"

[sprites.ghost]
frame = [16, 16, 5]
anchor = [-4, 20]

[officers.liu]
"*" = "liu_personal"

[officers.guan]
cavalry = "guan_horse"
foot = "guan_foot"

[statuses]
confused = "dazed"
)";

// Covers what a hand-written file may contain: keys of a sprite in either order, an unknown key
// such as `note`, and tables for officers and statuses next to the sprites.
TEST(UnitSpritesFile, RealisticFileReadsFieldByField) {
    auto f = read_ok<UnitSpritesFile>(kUnits);
    // The size is checked fatally, so a wrong count ends the test before the lookups by key.
    ASSERT_EQ(f.sprites.size(), 3u);
    EXPECT_EQ(f.sprites.at("foot"), (SpriteDef{{32, 32}, {16, 30}}));
    EXPECT_EQ(f.sprites.at("cavalry"), (SpriteDef{{48, 48}, {24, 46}}));
    // The file gives this frame as [16, 16, 5]: numbers after the second are dropped, while fewer
    // than two are an error. The anchor is signed, so -4 is kept.
    EXPECT_EQ(f.sprites.at("ghost"), (SpriteDef{{16, 16}, {-4, 20}}));
    // Kept in byte order of the keys, not file order.
    EXPECT_EQ(f.sprites.begin()->first, "cavalry");

    ASSERT_EQ(f.officers.size(), 2u);
    // Reading gives "*" no special treatment: it is stored as a key like any other. The map type
    // is spelled out with std::less<> because maps with different comparators cannot be compared
    // with ==.
    EXPECT_EQ(f.officers.at("liu"), (std::map<std::string, std::string, std::less<>>{{"*", "liu_personal"}}));
    EXPECT_EQ(f.officers.at("guan"), (std::map<std::string, std::string, std::less<>>{
                                         {"cavalry", "guan_horse"}, {"foot", "guan_foot"}}));
    EXPECT_EQ(f.statuses, (std::map<std::string, std::string, std::less<>>{{"confused", "dazed"}}));
}

// An empty text, a lone comment, a lone byte-order mark and blank lines all give an object equal
// to a default-built one. The default frame is not written into the sprites; it is a separate
// constant, checked at the end.
TEST(UnitSpritesFile, EmptyFileMeansDefaultFramesEverywhere) {
    for (std::string_view text : {"", "# nothing here\n", "\xEF\xBB\xBF", "\n\n"}) {
        EXPECT_EQ(read_ok<UnitSpritesFile>(text), UnitSpritesFile{}) << text;
    }
    EXPECT_EQ(kDefaultSpriteDef, (SpriteDef{{16, 16}, {8, 15}}));
}

// A sprite may be an array instead of a table, its elements then taken by position: frame first,
// anchor second. Surplus elements are ignored, as are unknown keys at the top level or inside a
// sprite, whatever their type, here including a nested table and a date.
TEST(UnitSpritesFile, ArrayFormAndUnknownKeys) {
    auto f = read_ok<UnitSpritesFile>(
        "version = 3\nmeta = { a = [1, {}] }\nwhen = 1979-05-27\n"
        "[sprites]\nfoot = [[32, 32], [16, 30], \"extra\"]\n"
        "[sprites.horse]\nframe = [1, 2]\nanchor = [3, 4]\ntint = 0.5\n"
        "[statuses]\nconfused = \"dazed\"\n");
    EXPECT_EQ(f.sprites.at("foot"), (SpriteDef{{32, 32}, {16, 30}}));
    EXPECT_EQ(f.sprites.at("horse"), (SpriteDef{{1, 2}, {3, 4}}));
}

TEST(UnitSpritesFile, ByteOrderMarkIsSkipped) {
    // A std::string is needed here because a literal cannot be joined to a string_view with +.
    std::string plain(kUnits);
    EXPECT_EQ(read_ok<UnitSpritesFile>("\xEF\xBB\xBF" + plain), read_ok<UnitSpritesFile>(plain));
}

// The position shows what kind of fault it is. A missing field is reported where its table begins,
// a bad value where that value begins, and a repeated key at its second use. In `frame = [-1, 32]`
// the text before -1 is nine characters long, so the error is at column 10.
constexpr ErrorCase kUnitErrors[] = {
    {"sprite without anchor", "[sprites.foot]\nframe = [32, 32]\n", "TOML parse error at line 1, column 1",
     "missing field `anchor`"},
    {"sprite without frame", "[sprites.foot]\nanchor = [16, 30]\n", "TOML parse error at line 1, column 1",
     "missing field `frame`"},
    {"frame of one number", "[sprites.foot]\nframe = [32]\nanchor = [16, 30]\n",
     "TOML parse error at line 2, column 9", "invalid length 1, expected an array of length 2"},
    {"negative width", "[sprites.foot]\nframe = [-1, 32]\nanchor = [16, 30]\n",
     "TOML parse error at line 2, column 10", "invalid value: integer `-1`, expected u32"},
    {"anchor as floats", "[sprites.foot]\nframe = [1, 1]\nanchor = [0.5, 1]\n",
     "TOML parse error at line 3, column 11", "invalid type: floating point `0.5`, expected i32"},
    {"sprite array of one", "sprites.foot = [[32, 32]]\n", "TOML parse error at line 1, column 16",
     "invalid length 1, expected struct SpriteDef with 2 elements"},
    {"sprite as integer", "sprites.foot = 5\n", "TOML parse error at line 1, column 16",
     "invalid type: integer `5`, expected struct SpriteDef"},
    {"sprites as integer", "sprites = 5\n", "TOML parse error at line 1, column 11",
     "invalid type: integer `5`, expected a map"},
    {"officer entry as text", "[officers]\nliu = \"liu_personal\"\n", "TOML parse error at line 2, column 7",
     "invalid type: string \"liu_personal\", expected a map"},
    {"officer substitution as integer", "[officers.liu]\n\"*\" = 3\n", "TOML parse error at line 2, column 7",
     "invalid type: integer `3`, expected a string"},
    {"statuses as list", "statuses = [\"dazed\"]\n", "TOML parse error at line 1, column 12",
     "invalid type: sequence, expected a map"},
    // Positions count from the first character after the byte-order mark.
    {"error after a byte-order mark", "\xEF\xBB\xBFsprites = 5\n", "TOML parse error at line 1, column 11",
     "invalid type: integer `5`, expected a map"},
    {"key written twice", "[sprites.foot]\nframe = [1, 1]\nframe = [2, 2]\n",
     "TOML parse error at line 3, column 1", "duplicate key"},
};

TEST(UnitSpritesFile, ErrorsNameTheFirstFaultAndWhereItIs) {
    expect_errors<UnitSpritesFile>(kUnitErrors);
}

// ---- effects ----------------------------------------------------------------------------------------------

constexpr std::string_view kFx = R"([fx.fire]
frame = [48, 48]
frames = 8
fps = 16

[fx.morale_up]
frame = [32, 32]
frames = 6
fps = 12.5
sound = "chime"

[fx.still]
frame = [16, 16, 99]
frames = 0
fps = 0
)";

// Whole numbers are accepted for fps, so 16 reads as 16.0f; 12.5 is exact in binary, which lets
// the structs be compared with ==. Zero frames and zero fps are read without complaint, and the
// unknown `sound` key is skipped.
TEST(FxFile, RealisticFileReadsFieldByField) {
    auto f = read_ok<FxFile>(kFx);
    ASSERT_EQ(f.fx.size(), 3u);
    EXPECT_EQ(f.fx.at("fire"), (FxDef{{48, 48}, 8, 16.0f}));
    EXPECT_EQ(f.fx.at("morale_up"), (FxDef{{32, 32}, 6, 12.5f}));
    EXPECT_EQ(f.fx.at("still"), (FxDef{{16, 16}, 0, 0.0f}));
}

// A missing `fx` table and an empty one give the same result. In array form the order is frame,
// frames, fps, and the fourth element is dropped. A negative fps is kept as written: reading
// checks types, not whether the rate makes sense.
TEST(FxFile, EmptyFileAndArrayForm) {
    EXPECT_EQ(read_ok<FxFile>(""), FxFile{});
    EXPECT_EQ(read_ok<FxFile>("fx = {}\nother = [1]\n"), FxFile{});
    auto f = read_ok<FxFile>(
        "fx.fire = [[48, 48], 8, 16, \"ignored\"]\nfx.spark = { frame = [8, 8], frames = 2, "
        "fps = -1.5 }\n");
    EXPECT_EQ(f.fx.at("fire"), (FxDef{{48, 48}, 8, 16.0f}));
    EXPECT_EQ(f.fx.at("spark").fps, -1.5f);
}

// Bad values are reported ahead of missing fields: `fps = "fast"` is the error even though frame
// and frames are absent too. Of several missing fields the first in declared order is named, so an
// effect with only fps lacks `frame`. Numbers convert one way only: an integer may stand for a
// float, but 8.0 is refused as a count.
constexpr ErrorCase kFxErrors[] = {
    {"effect without fps", "[fx.fire]\nframe = [48, 48]\nframes = 8\n",
     "TOML parse error at line 1, column 1", "missing field `fps`"},
    {"effect without frame and frames", "[fx.fire]\nfps = 16\n", "TOML parse error at line 1, column 1",
     "missing field `frame`"},
    {"effect without frames", "[fx.fire]\nframe = [48, 48]\nfps = 16\n",
     "TOML parse error at line 1, column 1", "missing field `frames`"},
    {"one bad effect among good ones",
     "[fx.fire]\nframe = [48, 48]\nframes = 8\nfps = 16\n[fx.ice]\nframe = [1, 1]\nframes = 2\n",
     "TOML parse error at line 5, column 1", "missing field `fps`"},
    {"effect array of two", "fx.fire = [[48, 48], 8]\n", "TOML parse error at line 1, column 11",
     "invalid length 2, expected struct FxDef with 3 elements"},
    {"fps as text", "[fx.fire]\nfps = \"fast\"\n", "TOML parse error at line 2, column 7",
     "invalid type: string \"fast\", expected f32"},
    {"negative frame count", "[fx.fire]\nframes = -1\n", "TOML parse error at line 2, column 10",
     "invalid value: integer `-1`, expected u32"},
    {"frame count as float", "[fx.fire]\nframes = 8.0\n", "TOML parse error at line 2, column 10",
     "invalid type: floating point `8.0`, expected u32"},
    {"fx as list", "fx = [1]\n", "TOML parse error at line 1, column 6",
     "invalid type: sequence, expected a map"},
    {"effect as boolean", "fx.fire = true\n", "TOML parse error at line 1, column 11",
     "invalid type: boolean `true`, expected struct FxDef"},
};

TEST(FxFile, ErrorsNameTheFirstFaultAndWhereItIs) {
    expect_errors<FxFile>(kFxErrors);
}

// ---- tile set ---------------------------------------------------------------------------------------------

constexpr std::string_view kTiles = R"(tile_size = 24
image = "terrain_a.png"

[tiles.grass]
layers = [{ cells = [[0, 0], [1, 0], [2, 0]] }]

[tiles.river]
layers = [
  { cells = [[0, 1]] },
  { auto = [[0, 2], [1, 2], [2, 2], [3, 2], [4, 2], [5, 2], [6, 2], [7, 2],
            [0, 3], [1, 3], [2, 3], [3, 3], [4, 3], [5, 3], [6, 3], [7, 3]],
    connect = ["river", "bridge"] },
]

[[tiles.torch.layers]]
cells = [[3, 0]]

[[tiles.torch.layers]]
frames = [[[4, 0]], [[5, 0]]]
fps = 4
offset = [0, -8]
blend = "add"
)";

// Layers may be written inline or as repeated [[tiles.torch.layers]] headers, which add to the
// list in file order. The layer fields cells, auto and frames are read independently, and those
// not written stay empty.
TEST(TileSetFile, RealisticFileReadsFieldByField) {
    auto f = read_ok<TileSetFile>(kTiles);
    EXPECT_EQ(f.tile_size, 24u);
    EXPECT_EQ(f.image, "terrain_a.png");
    ASSERT_EQ(f.tiles.size(), 3u);

    LayerFile grass;
    grass.cells = {{0, 0}, {1, 0}, {2, 0}};
    // Comparing the whole struct also checks that every field the file leaves out keeps its
    // default.
    EXPECT_EQ(f.tiles.at("grass"), TileFile{{grass}});

    const auto& river = f.tiles.at("river").layers;
    ASSERT_EQ(river.size(), 2u);
    EXPECT_EQ(river[0].cells, (std::vector<SheetCell>{{0, 1}}));
    // The member has a trailing underscore because `auto` is a C++ keyword; the key in the file
    // has none. The cells keep their written order, so index 15 is the last one, [7, 3].
    ASSERT_EQ(river[1].auto_.size(), 16u);
    EXPECT_EQ(river[1].auto_[0], (SheetCell{0, 2}));
    EXPECT_EQ(river[1].auto_[15], (SheetCell{7, 3}));
    EXPECT_EQ(river[1].connect, (std::vector<std::string>{"river", "bridge"}));
    EXPECT_TRUE(river[1].cells.empty());
    EXPECT_TRUE(river[1].frames.empty());

    const auto& torch = f.tiles.at("torch").layers;
    ASSERT_EQ(torch.size(), 2u);
    EXPECT_EQ(torch[0].cells, (std::vector<SheetCell>{{3, 0}}));
    LayerFile flame;
    // Each frame is itself a list of cells, so the two frames here hold one cell each. The file's
    // `blend` key is unknown and leaves no trace in the struct.
    flame.frames = {{{4, 0}}, {{5, 0}}};
    flame.fps = 4.0f;
    flame.offset = {0, -8};
    EXPECT_EQ(torch[1], flame);
}

// Both top-level values have defaults, so a file may leave out tile_size and image; no tiles are
// made up for it.
TEST(TileSetFile, EmptyFileTakesTheDefaults) {
    for (std::string_view text : {"", "\xEF\xBB\xBF", "# only a comment\n"}) {
        auto f = read_ok<TileSetFile>(text);
        EXPECT_EQ(f.tile_size, 16u);
        EXPECT_EQ(f.image, "terrain.png");
        EXPECT_TRUE(f.tiles.empty());
    }
}

TEST(TileSetFile, LayersReadWhateverTheLoaderLaterMakesOfThem) {
    // The tile set loader judges these; reading keeps them as written.
    auto f = read_ok<TileSetFile>(
        "tile_size = 0\n"
        "tiles.blank.layers = [{}]\n"
        "tiles.short.layers = [{ auto = [[0,0],[1,0],[2,0],[3,0],[4,0],[5,0],[6,0],[7,0],"
        "[0,1],[1,1],[2,1],[3,1],[4,1],[5,1],[6,1]] }]\n"
        "tiles.empty = {}\n");
    // A written 0 must stay 0 and not be taken for a missing value, which would read as 16.
    EXPECT_EQ(f.tile_size, 0u);
    EXPECT_EQ(f.tiles.at("blank"), TileFile{{LayerFile{}}});
    // One cell fewer than the river layer's sixteen, and still no error at this stage.
    EXPECT_EQ(f.tiles.at("short").layers.at(0).auto_.size(), 15u);
    EXPECT_EQ(f.tiles.at("empty"), TileFile{});
}

// The brackets of `tiles.b` open, from the outside in, the tile, its layers, one layer, that
// layer's cells and one cell. The layer's elements then fill cells, auto, connect, offset and fps,
// and the absent sixth, frames, stays empty. Unlike a sprite or an effect, a tile or layer array
// may stop early, because its fields all have defaults; even [] is valid.
TEST(TileSetFile, ArrayFormsLeaveTrailingFieldsAtDefault) {
    auto f = read_ok<TileSetFile>(
        "tiles.a = []\n"
        "tiles.b = [[[[[1, 2]], [], [\"x\"], [-3, 4], 2]]]\n"
        "tiles.c = [[[]]]\n");
    EXPECT_EQ(f.tiles.at("a"), TileFile{});
    LayerFile b;
    b.cells = {{1, 2}};
    b.connect = {"x"};
    b.offset = {-3, 4};
    b.fps = 2.0f;
    EXPECT_EQ(f.tiles.at("b"), TileFile{{b}});
    EXPECT_EQ(f.tiles.at("c"), TileFile{{LayerFile{}}});
}

// The ending is removed until none is left, so "terrain.png.png" loses both. Only the end of the
// name counts, which keeps "a.png.b" whole, and the match is case-sensitive, which keeps
// "sheet.PNG".
TEST(TileSetFile, SheetKeyDropsEveryTrailingPngEnding) {
    EXPECT_EQ(tile_sheet_key("terrain.png"), "tiles/terrain");
    EXPECT_EQ(tile_sheet_key("terrain.png.png"), "tiles/terrain");
    EXPECT_EQ(tile_sheet_key("winter"), "tiles/winter");
    EXPECT_EQ(tile_sheet_key("a.png.b"), "tiles/a.png.b");
    EXPECT_EQ(tile_sheet_key("sheet.PNG"), "tiles/sheet.PNG");
}

// Errors deep in nested lists point at the innermost bad value. With `frames = [[0, 0]]` the inner
// list is taken as a frame, so its first 0 stands where a cell should be and is reported at column
// 36. When a header such as [tiles.grass.layers] makes a table where a list belongs, the position
// is that of the header.
constexpr ErrorCase kTileErrors[] = {
    {"negative tile size", "tile_size = -1\n", "TOML parse error at line 1, column 13",
     "invalid value: integer `-1`, expected u32"},
    {"tile size as float", "tile_size = 16.0\n", "TOML parse error at line 1, column 13",
     "invalid type: floating point `16.0`, expected u32"},
    {"tile size as text", "tile_size = \"16\"\n", "TOML parse error at line 1, column 13",
     "invalid type: string \"16\", expected u32"},
    {"image as integer", "image = 5\n", "TOML parse error at line 1, column 9",
     "invalid type: integer `5`, expected a string"},
    {"tiles as list", "tiles = []\n", "TOML parse error at line 1, column 9",
     "invalid type: sequence, expected a map"},
    {"tile as integer", "tiles.grass = 5\n", "TOML parse error at line 1, column 15",
     "invalid type: integer `5`, expected struct TileFile"},
    {"layers as table", "[tiles.grass.layers]\ncells = []\n", "TOML parse error at line 1, column 1",
     "invalid type: map, expected a sequence"},
    {"layer as integer", "tiles.grass.layers = [5]\n", "TOML parse error at line 1, column 23",
     "invalid type: integer `5`, expected struct LayerFile"},
    {"cell of one number", "tiles.grass.layers = [{ cells = [[1]] }]\n",
     "TOML parse error at line 1, column 34", "invalid length 1, expected an array of length 2"},
    {"negative cell", "tiles.grass.layers = [{ cells = [[-1, 0]] }]\n",
     "TOML parse error at line 1, column 35", "invalid value: integer `-1`, expected u32"},
    {"connect holding an integer", "tiles.grass.layers = [{ connect = [1] }]\n",
     "TOML parse error at line 1, column 36", "invalid type: integer `1`, expected a string"},
    {"offset of one number", "tiles.grass.layers = [{ offset = [0] }]\n",
     "TOML parse error at line 1, column 34", "invalid length 1, expected an array of length 2"},
    {"frame that is a cell, not a list", "tiles.grass.layers = [{ frames = [[0, 0]] }]\n",
     "TOML parse error at line 1, column 36", "invalid type: integer `0`, expected an array of length 2"},
    {"fps as boolean", "[[tiles.torch.layers]]\nfps = true\n", "TOML parse error at line 2, column 7",
     "invalid type: boolean `true`, expected f32"},
    {"auto holding text", "[[tiles.torch.layers]]\nauto = [\"0,0\"]\n",
     "TOML parse error at line 2, column 9", "invalid type: string \"0,0\", expected an array of length 2"},
};

TEST(TileSetFile, ErrorsNameTheFirstFaultAndWhereItIs) {
    expect_errors<TileSetFile>(kTileErrors);
}

// ---- warnings ---------------------------------------------------------------------------------------------

TEST(ArtWarnings, TextsOfTheBattleScreen) {
    // Each text names the file and, where a whole file is lost, what is drawn instead, then ends
    // with the given reason unchanged. The 16x16 in the sprite warning agrees with the frame of
    // kDefaultSpriteDef; if that constant changes, the text must change too.
    EXPECT_EQ(tile_set_unavailable("not found"),
              "gfx/tiles/terrain.toml unavailable, drawing flat terrain: not found");
    EXPECT_EQ(unit_sprites_unavailable("x"), "gfx/units/units.toml unavailable, using 16x16 frames: x");
    EXPECT_EQ(fx_unavailable("y"), "gfx/fx/fx.toml unavailable, no effects: y");
    EXPECT_EQ(tile_layer_refused("river", 1, "a frame holds 4 cells, not 16"),
              "gfx/tiles/terrain.toml: tile `river` layer 1: a frame holds 4 cells, not 16");

    // The reader's whole rendered error follows the warning.
    auto r = FxFile::from_toml_str("[fx.fire]\nframe = [48, 48]\n");
    // The effect lacks fps, so the read must fail; the check is fatal because error() may only be
    // used on a failed result.
    ASSERT_FALSE(r);
    EXPECT_EQ(fx_unavailable(r.error()), "gfx/fx/fx.toml unavailable, no effects: " + r.error());
}

// The order of the array form, as the file format gives it.
TEST(ArtFiles, FieldOrderOfTheArrayForm) {
    // Array-form values carry no names, so swapping two fields would change what existing files
    // mean without always causing an error. With SpriteDef's two fields swapped, [[32, 32], [16,
    // 30]] would still read, but as a 16x30 frame anchored at 32, 32. New fields therefore belong
    // at the end.
    read::testing::expect_orders({
        {"UnitSpritesFile",
         read::testing::record_keys<UnitSpritesFile>(),
         {"sprites", "officers", "statuses"}},
        {"SpriteDef", read::testing::record_keys<SpriteDef>(), {"frame", "anchor"}},
        {"FxDef", read::testing::record_keys<FxDef>(), {"frame", "frames", "fps"}},
        {"TileSetFile", read::testing::record_keys<TileSetFile>(), {"tile_size", "image", "tiles"}},
        {"LayerFile",
         read::testing::record_keys<LayerFile>(),
         {"cells", "auto", "connect", "offset", "fps", "frames"}},
    });
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::pack
