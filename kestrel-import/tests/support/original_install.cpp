/*
 * Makes a small install in memory, a map from file name to bytes, out of the base pack's data and
 * a spec. original_install_files gathers the executable, roster, pictures, maps and scenario parts
 * from the helpers here, and write_install hands the result to a builder. The files refer to one
 * another by number: roster entries 10 and 20 fight the scripted duel, load_map operands carry map
 * numbers, and the terrain codes of battle_map index the tables of playable_exe_layout. A number
 * changed in one place has to change in the others.
 */
#include "support/original_install.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "kestrel/import/convert/terrain_rules.hpp"
#include "kestrel/import/pack/families.hpp"
#include "kestrel/import/scenario/load.hpp"
#include "kestrel/import/text/legacy.hpp"
#include "support/battle_map_writer.hpp"
#include "support/duel_archives.hpp"
#include "support/edition_layouts.hpp"
#include "support/icon_archive.hpp"
#include "support/music_files.hpp"
#include "support/planar_packer.hpp"
#include "support/roster_builder.hpp"
#include "support/table6_writer.hpp"
#include "support/ui_archive.hpp"
#include "support/visage_writer.hpp"

namespace kestrel::import::testing {
namespace {

using scenario::RosterSlot;
using scenario::ScenarioCommand;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kRun = 0, kBattleWon = 7, kTurn = 9;

// RosterSlot is filled by position, so the order of its fields matters here. Cell (8, 2), which
// the battles use, is plain or grass on every map that battle_map draws.
RosterSlot enemy(std::uint16_t person, std::uint8_t x, std::uint8_t y) {
    return RosterSlot{{0, 0}, 0, std::nullopt, 0, 5, 0, person, x, y};
}

// A stored palette bank: 4-bit values in blue, red, green order, palette 8 a copy of palette 5, then the
// marker that ends it.
Bytes stored_palette_bank() {
    Bytes bank(9 * 48);
    // The i / 48 term keeps the palettes apart: 48 * 7 is a multiple of 16, so without it all nine
    // would be equal. Byte 0 gives 0, while byte 48, the first of the next palette, gives 337 % 16
    // = 1.
    for (std::size_t i = 0; i < bank.size(); ++i)
        bank[i] = static_cast<std::uint8_t>((i * 7 + i / 48) % 16);
    std::copy(bank.begin() + 5 * 48, bank.begin() + 6 * 48, bank.begin() + 8 * 48);
    bank.insert(bank.end(), {0x80, 0x40, 0x20, 0x10});
    return bank;
}

Bytes prime_exe(const load::BaseGameData& chain) {
    ExeLayout layout = playable_exe_layout(chain);
    // Every terrain's duel stage: backdrops of BTLMAP.Q9 entries 0 and 1 over grounds 2 and 3.
    for (std::size_t code = 0; code < layout.backdrops.size(); ++code) {
        layout.backdrops[code] = static_cast<std::uint8_t>(code % 2);
        layout.grounds[code] = static_cast<std::uint8_t>(2 + code % 2);
    }
    Bytes exe = build_exe(layout).bytes;
    const Bytes bank = stored_palette_bank();
    // Appended after build_exe has written the size fields of the header, so the bank lies past
    // the end of the image that the header describes.
    exe.insert(exe.end(), bank.begin(), bank.end());
    return exe;
}

// Every name here has a form in its edition's encoding; one that had none would show as an empty name.
Bytes encoded(bool big5, std::string_view text) {
    auto bytes = big5 ? text::encode_big5(text) : text::encode_euc_kr(text);
    return bytes ? std::move(*bytes) : Bytes{};
}

// The saltmarsh roster names two of the base pack's officers by their hanja.
constexpr std::string_view kElvaHanja = "艾娃", kDarienHanja = "達蓮";

// Two of the base pack's officers by the names each edition writes, and the healing items.
Bytes roster(bool big5) {
    RosterBuilder r;
    auto officer = [&](std::uint16_t index, std::string_view name, std::uint8_t class_code,
                       std::uint8_t level, std::uint16_t portrait) {
        auto& o = r.officers[index];
        o.name = encoded(big5, name);
        o.class_ = class_code;
        o.level = level;
        o.portrait = portrait;
        o.abilities = {0, 70, 65, 55};
    };
    // Portraits 0 and 1 must exist in VISAGE.Q9, which original_install_files fills with three
    // pictures.
    officer(10, big5 ? kElvaHanja : "엘바", 6, 5, 0);
    officer(20, big5 ? kDarienHanja : "다리엔", 14, 2, 1);
    const std::array<std::pair<std::size_t, std::string_view>, 5> items = {
        {{27, "독주"}, {29, "출정 북"}, {30, "상처약"}, {31, "고약"}, {54, "영약"}}};
    // Item names are written in EUC-KR for both editions. The result is dereferenced without a
    // test, so a name added to the list must have a form in that encoding.
    for (const auto& [number, name] : items)
        r.items[number].name = *text::encode_euc_kr(name);
    return r.bytes();
}

// Chips of each terrain code: blocks of the common bank, the bridge from the map's own set.
using Block = std::array<std::uint8_t, 4>;
struct CodeBlock {
    std::uint8_t code;
    Block chips;
};
// battle_map looks blocks up by code and dereferences the result at once, so every code it can
// write, 0 to 8, needs an entry here. The order of the entries is free.
constexpr std::array<CodeBlock, 9> kBlocks = {{{0, {0, 1, 2, 3}},
                                               {1, {4, 5, 6, 7}},
                                               {3, {8, 9, 10, 11}},
                                               {4, {80, 81, 82, 83}},
                                               {7, {28, 29, 30, 31}},
                                               {8, {12, 13, 14, 15}},
                                               {5, {16, 17, 18, 19}},
                                               {6, {24, 25, 26, 27}},
                                               {2, {32, 33, 34, 35}}}};

// A map of 16 x 12 cells: plain with grass, a forest patch and hills that move with the map's number, a
// river down column 12 with a bridge, a village and a little castle in the corner.
Bytes battle_map(std::size_t number) {
    constexpr std::size_t columns = 16, rows = 12;
    std::vector<std::uint8_t> codes(columns * rows, 0);
    for (std::size_t y = 0; y < rows; ++y)
        for (std::size_t x = 0; x < columns; ++x) {
            // The tests run in order and the last match wins. On map 1, cell (6, 7) first becomes
            // grass because 14 % 7 is 0, then forest, whose patch covers columns 4 to 6 there. The
            // patch reaches column 8 at most, so it stays clear of the river.
            std::uint8_t& c = codes[y * columns + x];
            if ((x + y + number) % 7 == 0) c = 7;
            if (x >= 3 + number % 4 && x < 6 + number % 4 && y >= 5 && y < 8) c = 1;
            if (y == 10 && x < 3) c = 2;
            if (x == 12) c = y == 6 ? 4 : 3;
        }
    codes[1 * columns + 14] = 8;
    codes[0 * columns + 15] = 6;
    codes[1 * columns + 15] = 5;
    std::vector<Block> blocks;
    for (std::uint8_t c : codes)
        blocks.push_back(std::ranges::find(kBlocks, c, &CodeBlock::code)->chips);
    // A cell is two chips wide and two high, so the 16 x 12 cells give 32 x 24 chips, while the
    // codes stay one per cell.
    return chip_map_entry(2 * columns, 2 * rows, cell_chips(columns, rows, blocks), codes);
}

}  // namespace

ExeLayout playable_exe_layout(const load::BaseGameData& chain) {
    ExeLayout layout;
    // The position of a name is its number in the executable's move-type table and its row in the
    // cost table. A class with a type not listed here would get 4, one past the last row, so the
    // list must cover every type those classes use.
    const std::vector<std::string> move_types = {"foot", "horse", "cart", "wild"};
    for (std::size_t k = 0; k < pack::family_ids.size(); ++k) {
        auto c = std::ranges::find(chain.classes, pack::family_ids[k], &kestrel::pack::ClassDef::id);
        if (c == chain.classes.end())
            throw std::logic_error("the chain has no class " + std::string(pack::family_ids[k]));
        const auto m = std::ranges::find(move_types, c->move_type) - move_types.begin();
        layout.move_types[k] = static_cast<std::uint8_t>(m);
    }
    for (std::size_t code = 0; code < 20; ++code) {
        const kestrel::pack::TerrainDef* t = nullptr;
        if (code < convert::original_terrain_ids.size()) {
            auto it = std::ranges::find(chain.terrain, convert::original_terrain_ids[code],
                                        &kestrel::pack::TerrainDef::id);
            if (it != chain.terrain.end()) t = &*it;
        }
        // Codes without a terrain in the chain get 255 for the effect and for every cost, the
        // value that the executable's code compares these entries with.
        layout.effects[code] = t ? static_cast<std::uint8_t>(t->defense) : 255;
        for (std::size_t m = 0; m < move_types.size(); ++m) {
            // With no terrain the iterator is only a placeholder; the next line tests `t` first
            // and so never compares it.
            auto cost = t ? t->cost.find(move_types[m]) : decltype(t->cost.end()){};
            layout.costs[m][code] = t && cost != t->cost.end() ? cost->second : 255;
        }
    }
    constexpr std::size_t forest = 1;
    // Set after the loop, which would otherwise overwrite them: forest costs 3 on foot and has
    // effect 25 whatever the chain says.
    layout.costs[0][forest] = 3;
    layout.effects[forest] = 25;
    for (std::size_t k = 0; k < pack::family_ids.size(); ++k) {
        // Multiples of 5 that differ for each class: attack starts at 50 and defence at 40, each
        // rising by 5.
        layout.attack[k] = static_cast<std::uint8_t>(5 * (10 + k));
        layout.defence[k] = static_cast<std::uint8_t>(5 * (8 + k));
    }
    return layout;
}

// `scenes` lists, for each scene, the map numbers of its battles in order. A scene becomes an
// opening narration block, one battle block per map and a closing narration block, so {0, 1}
// yields four blocks. The texts come first because the commands carry the numbers SectionWriter
// returns for them; all scenes share those texts.
ScenarioPartFiles battle_scenario_part(std::span<const std::vector<std::uint8_t>> scenes,
                                       bool changes_a_cell) {
    SectionWriter texts;
    const std::uint16_t story = texts.message("The road north.");
    const std::uint16_t talk =
        texts.dialogue(std::vector<std::pair<std::uint16_t, std::string>>{{4, "Turn back."}, {1, "Never."}});
    const std::uint16_t won = texts.message("The ford is ours.");
    const std::uint16_t after = texts.message("On to the hills.");
    std::vector<ScenarioCommand> trigger = {op("dialogue", {talk})};
    if (changes_a_cell) {
        // Operation 0 turns the castle in the corner of every map (code 6) into grass (code 7), by the
        // cell tables of the playable layout.
        trigger.push_back(op("set_map_chip", {15, 0, 0}));
        // The two officers the roster names fight a duel, on the battle's terrain.
        trigger.push_back(op("duel", {10, 20}));
        trigger.push_back(op("duel_action", {10, 1}));
        trigger.push_back(op("duel_end"));
    }
    std::vector<SceneBytes> assembled;
    for (const std::vector<std::uint8_t>& maps : scenes) {
        std::vector<BlockSpec> blocks = {{{{kRun, 0, {op("narration", {story})}}}}};
        for (std::uint8_t map : maps) {
            const scenario::BattleSetup setup{
                4, std::nullopt, {0, 25, 0, 0, 0}, {setup_slot(0, {}, 1, 1), setup_slot(1, {}, 2, 1)}};
            blocks.push_back({{
                {kRun,
                 0,
                 {special("battle_setup", setup), battle_roster(false, {enemy(4, 8, 2)}),
                  op("load_map", {static_cast<std::uint16_t>(0x3000 + map)})}},
                {kRun, 1, {op("begin_battle")}},
                {kTurn, 3, trigger, false, false, 3},
                {kBattleWon, 3, {op("narration", {won})}},
            }});
        }
        blocks.push_back({{{kRun, 0, {op("narration", {after})}}}});
        assembled.push_back(assemble_scene(blocks));
    }
    const std::vector<SceneBytes> sections = {texts.bytes()};
    return write_scenario_part(assembled, sections);
}

ScenarioPartFiles first_scenario_part(bool changes_a_cell) {
    const std::vector<std::vector<std::uint8_t>> scenes = {{0}};
    return battle_scenario_part(scenes, changes_a_cell);
}

ScenarioPartFiles story_scenario_part(std::string_view text, std::optional<std::uint8_t> flag) {
    SectionWriter texts;
    const std::uint16_t at = texts.message(text);
    std::vector<ScenarioCommand> script;
    // The flag test has to stand in front of the narration it governs. Without a flag the script
    // is the narration alone.
    if (flag) script.push_back(if_flags(1, {*flag}));
    script.push_back(op("narration", {at}));
    const std::vector<BlockSpec> blocks = {{{{kRun, 0, script}}}};
    const std::vector<SceneBytes> scenes = {assemble_scene(blocks)};
    const std::vector<SceneBytes> sections = {texts.bytes()};
    return write_scenario_part(scenes, sections);
}

InstallFiles original_install_files(const load::BaseGameData& chain, const OriginalInstallSpec& spec) {
    InstallFiles files;
    // Just one of the two files is written, so an install carries the mark of a single edition.
    if (spec.big5) {
        files["GENRL0.Q9"] = PairCounts{.shared = 40, .big5 = 40}.bytes();
    } else {
        files["VOL1.Q9I"] = korean_marker();
    }
    files["PRIME.EXE"] = prime_exe(chain);
    files["ROSTR.Q9"] = roster(spec.big5);
    std::vector<Bytes> portraits;
    for (std::uint8_t seed = 0; seed < 3; ++seed)
        portraits.push_back(visage_picture(seed).entry);
    files["VISAGE.Q9"] = write_table6(portraits);

    std::vector<Bytes> maps;
    std::string names;
    for (std::size_t n = 0; n < spec.maps; ++n) {
        maps.push_back(battle_map(n));
        names += fmt::format("Field {}\r\n", n);
    }
    // The list of names goes in after the last map, so map n keeps entry number n.
    maps.emplace_back(names.begin(), names.end());
    files["FLDMAP.Q9"] = write_entries_ls11(maps);
    files["FLDCHP.Q9"] = write_entries_ls11({noise_cells(80, 1), noise_cells(8, 2), noise_cells(8, 3)});

    std::vector<Bytes> icons;
    for (std::size_t i = 0; i < 47; ++i)
        icons.push_back(icon_entry(i));
    files["FLDCHR.Q9"] = write_entries_ls11(icons);
    files["GRPAK.Q9"] = write_table6(good_entries());
    files["ICNCHR.Q9"] = write_entries_ls11(frames(75), true);
    files["BTLMAP.Q9"] = write_entries_ls11(strips());
    files["BTLCHP.Q9"] = write_entries_ls11({chip_bank()});

    if (spec.music) {
        files["OVTUNE.Q9"] = music_file(1);
        files["FINTUNE.Q9"] = music_file(1);
        files["TUNES.Q9"] = music_file(19);
    }

    // Every base battle that follows the original finds its battle map in its scene: part 0 fights on maps
    // 0 and 1, part 1 on maps 2 to 15.
    const std::vector<std::vector<std::uint8_t>> part0 = {{0, 1}};
    // These scenes name maps up to 15, so they all exist only if spec.maps is at least 16. Maps 8,
    // 11 and 12 serve two scenes each.
    const std::vector<std::vector<std::uint8_t>> part1 = {
        {2, 3, 5, 4, 6}, {7, 8, 9}, {10, 12, 11, 13}, {11, 12, 14}, {15, 8}};
    // Parts 0 and 1 hold battles and parts 2 to 4 a single narration. Only part 0 follows
    // spec.changes_a_cell, so the cell change and the duel occur there alone.
    for (std::uint32_t part = 0; part < 5; ++part) {
        const ScenarioPartFiles files_of_part =
            part == 0   ? battle_scenario_part(part0, spec.changes_a_cell)
            : part == 1 ? battle_scenario_part(part1, false)
                        : story_scenario_part(fmt::format("Part {} goes on.", part));
        files[scenario::acts_file_name(part)] = files_of_part.acts;
        files[scenario::plot_file_name(part)] = files_of_part.plot;
    }
    return files;
}

void give_roster_hanja(load::BaseGameData& chain) {
    // Officers are kept in two lists, and both must get the same hanja as the Big5 roster writes,
    // or a lookup by name would depend on the list used. An id found in neither list changes
    // nothing.
    const auto set = [&](std::string_view id, std::string_view hanja) {
        for (auto& officer : chain.officers)
            if (officer.id == id) officer.hanja = hanja;
        for (auto& officer : chain.officer_summaries)
            if (officer.id == id) officer.hanja = hanja;
    };
    set("elva", kElvaHanja);
    set("darien", kDarienHanja);
}

// `without` leaves out the one file with exactly that name; a name that matches none writes them
// all.
void write_install(InstallBuilder& builder, const InstallFiles& files, std::string_view without) {
    for (const auto& [name, bytes] : files)
        if (name != without) builder.file(name, bytes);
}

}  // namespace kestrel::import::testing
