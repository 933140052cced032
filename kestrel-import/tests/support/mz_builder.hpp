/*
 * Turns one ExeLayout into the bytes of an executable. The *_code functions give instruction
 * sequences with table addresses patched in as operands, build_exe joins them and writes the
 * tables at those same addresses, and the layout's *_tables functions return the same fields as
 * expected records. A test that changes a table or its address therefore keeps image and
 * expectation in step. Some fields, such as effects_second_read, swap_count and extra_data, alter
 * the image alone, so it can be made to disagree with those records. The data segment's paragraph
 * depends on the code's length, so by default it is settled after all code has been joined.
 */
#pragma once

// A small 16-bit DOS executable with the rule tables in its data segment: an MZ header, the C start-up
// code at the entry point, one piece of table-reading code per table with chosen operands, and the
// tables at chosen data-segment addresses. The patterns are written out here on their own, so a mistake
// in the locators' patterns shows up as a table that is not found.

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrel/import/exe/tables.hpp"

namespace kestrel::import::testing {

using exe::Bytes;

// Code bytes from a pattern text; "??" positions are 0 unless an operand covers them.
inline Bytes code_bytes(std::string_view text, std::vector<std::pair<std::size_t, std::uint16_t>> words = {},
                        std::vector<std::pair<std::size_t, std::uint8_t>> single = {}) {
    Bytes out;
    // Each byte takes two hex digits and one separator, hence the step of 3; a doubled space would
    // shift every token after it.
    for (std::size_t i = 0; i < text.size(); i += 3) {
        const std::string pair(text.substr(i, 2));
        out.push_back(pair == "??" ? 0 : static_cast<std::uint8_t>(std::stoul(pair, nullptr, 16)));
    }
    // Operand offsets count output bytes, not characters of the text, and a word goes in low byte
    // first: {2, 0x0228} puts 28 at byte 2 and 02 at byte 3. An offset beyond the pattern throws
    // through at().
    for (auto [at, w] : words) {
        out.at(at) = static_cast<std::uint8_t>(w);
        out.at(at + 1) = static_cast<std::uint8_t>(w >> 8);
    }
    for (auto [at, b] : single)
        out.at(at) = b;
    return out;
}

// Exactly 16 bytes, the room build_exe leaves between the entry point and the table code. The last
// instruction loads DI with a constant, at byte 14, that holds the data segment's paragraph
// counted from the end of the header.
inline Bytes startup_code(std::uint16_t data_paragraph) {
    return code_bytes("B4 30 CD 21 3C 02 73 05 33 C0 06 50 CB BF ?? ??", {{14, data_paragraph}});
}
inline Bytes map_list_code(std::uint16_t address, std::uint8_t count) {
    return code_bytes("39 87 ?? ?? 74 0B FE 46 FF 80 7E FF ??", {{2, address}}, {{12, count}});
}
// build_exe emits this twice, backdrops first and then grounds. The two pieces differ only in the
// operand, so address and order in the code are all that tells them apart.
inline Bytes scene_table_code(std::uint16_t address) {
    return code_bytes("8A 5C 0C 2A FF 8A 87 ?? ??", {{7, address}});
}
inline Bytes map_size_code(std::uint16_t address) {
    return code_bytes("8A 5E FC 2A FF 8A 80 ?? ?? 88 46 FF", {{7, address}});
}
// The multiplier 14 hex is the row length of 20: the move type read through the first operand
// picks the row, and the cost byte found there is compared with FF. With the default address, type
// 2 and terrain 3 meet at 0x0260 + 2 * 20 + 3 = 0x028B.
inline Bytes move_code(std::uint16_t types, std::uint16_t costs) {
    return code_bytes("8A 8F ?? ?? 2A ED 6B F9 14 8B D8 80 B9 ?? ?? FF", {{2, types}, {13, costs}});
}
inline Bytes terrain_effect_code(std::uint16_t first, std::uint16_t second) {
    return code_bytes("8A 5E FF 2A FF 89 5E EA 80 BF ?? ?? FF 74 10 2A E4 8A 87 ?? ?? 8D 5E F0",
                      {{10, first}, {19, second}});
}
// The far call in front of each class-table read goes to some routine; its target does not matter.
inline Bytes coefficient_code(std::uint16_t address) {
    return code_bytes("9A ?? ?? ?? ?? 8A D8 2A FF 8A 87 ?? ?? 2A E4 2B D2",
                      {{1, 0x0123}, {3, 0x1000}, {11, address}});
}
inline Bytes movement_point_code(std::uint16_t address) {
    return code_bytes("9A ?? ?? ?? ?? 8A D8 2A FF 8A 87 ?? ?? 88 46 F9",
                      {{1, 0x0456}, {3, 0x1000}, {11, address}});
}
inline Bytes attack_range_code(std::uint16_t address) {
    return code_bytes("9A ?? ?? ?? ?? 8A D8 2A FF 8A 87 ?? ?? 88 46 FE 88",
                      {{1, 0x0789}, {3, 0x1000}, {11, address}});
}
inline Bytes troops_code(std::uint16_t troops, std::uint16_t per_level) {
    return code_bytes("B0 0A 8A 5C 20 2A FF F6 A7 ?? ?? 8B C8 8A 87 ?? ?? 2A E4 8A 5C 21 4B F7 E3",
                      {{9, troops}, {15, per_level}});
}
// A loop over two lists in step: a map byte equal to entry n of the first is replaced by entry n
// of the second. `count`, at byte 22, is the loop limit, and `bridge`, at byte 31, is compared
// with the map byte after the loop.
inline Bytes swap_code(std::uint16_t from, std::uint16_t to, std::uint8_t count, std::uint8_t bridge) {
    return code_bytes(
        "8A 84 ?? ?? 8B 5E FC 26 38 07 75 07 8A 84 ?? ?? 26 88 07 46 83 FE ?? 72 E7 8B 5E FC 26 80 3F ??",
        {{2, from}, {14, to}}, {{22, count}, {31, bridge}});
}
inline Bytes cell_terrain_code(std::uint16_t address) {
    return code_bytes("38 87 ?? ?? 74 03", {{2, address}});
}
// The index works out as (row * 4 + column) * 2 into a table of words, so the 16 table bytes are
// two rows of four words. Row 1, column 2 starts at byte 12.
inline Bytes chip_offset_code(std::uint16_t address) {
    return code_bytes("C1 E3 02 03 5E EE 03 DB 8B BF ?? ??", {{10, address}});
}
// These four values are constants inside the instructions; build_exe puts no table for them in the
// data segment. They form two pairs: a byte equal to chips[0] is overwritten with chips[1], one
// equal to chips[2] with chips[3]. The defaults turn 0x21 into 0x22 and 0x23 into 0x24.
inline Bytes fixed_chip_code(exe::ByteTable<4> chips) {
    return code_bytes("26 80 3C ?? 75 06 26 C6 04 ?? EB 11 26 80 3C ?? 75 06 26 C6 04 ?? EB 05", {},
                      {{3, chips[0]}, {9, chips[1]}, {15, chips[2]}, {21, chips[3]}});
}
inline Bytes strategy_code(std::uint16_t reach, std::uint16_t mp) {
    return code_bytes("8A 87 ?? ?? 88 46 F9 8A 44 0D 38 87 ?? ?? 76", {{2, reach}, {12, mp}});
}
// Rows are 13 hex, or 19, bytes long, which is why build_exe lays `learn` out row by row. By
// default row 2, column 3 sits at 0x0420 + 2 * 19 + 3 = 0x0449 and holds 6.
inline Bytes learn_level_code(std::uint16_t address) {
    return code_bytes("6B D9 13 8A 4E FD 03 D9 38 87 ?? ?? 77", {{10, address}});
}

// Entry i is first + step * i cut to a byte, so counting_table<20>(100, 5) runs from 100 to 195.
// Differing starts help to tell one table's contents from another's.
template <std::size_t N>
exe::ByteTable<N> counting_table(std::uint8_t first, std::uint8_t step = 1) {
    exe::ByteTable<N> t{};
    for (std::size_t i = 0; i < N; ++i)
        t[i] = static_cast<std::uint8_t>(first + step * i);
    return t;
}

// Every table with its address. The expected records of the locators are the tables themselves.
struct ExeLayout {
    std::uint16_t header_paragraphs = 2;
    std::uint16_t entry_cs = 0;
    std::uint16_t entry_ip = 0;
    // Unset: the first paragraph after the code.
    std::optional<std::uint16_t> data_paragraph;
    // Bytes of filler code in front of the table code (to make a large executable).
    std::size_t filler = 0;

    // Terrain scene tables. The terrain names follow the map list, their address table follows them.
    std::uint16_t map_list_at = 0x0000;
    // Stored as 16-bit words. Its length moves the names: three maps put names_at() at 6 and, with
    // the default names, name_table_at() at 122.
    std::vector<std::uint16_t> map_list = {3, 7, 12};
    std::vector<std::string> terrain_names = {
        "plain", "grass", "forest", "hill",  "mountain", "river", "bridge", "castle", "gate", "wall",
        "house", "camp",  "sand",   "swamp", "snow",     "sea",   "shoal",  "cliff",  "road", "fort"};
    // The addresses from here on are fixed, and nothing checks them for overlap. The default names
    // and their address table end at 0x00A2, so a longer list has room up to 0x0200.
    std::uint16_t backdrops_at = 0x0200;
    std::uint16_t grounds_at = 0x0214;
    exe::ByteTable<20> backdrops = counting_table<20>(1);
    exe::ByteTable<20> grounds = counting_table<20>(0x41);
    std::uint16_t map_sizes_at = 0x0228;
    std::array<std::pair<std::uint8_t, std::uint8_t>, 5> map_sizes = {
        {{40, 30}, {48, 32}, {64, 40}, {32, 32}, {50, 36}}};

    // Move tables.
    std::uint16_t move_types_at = 0x0240;
    exe::ByteTable<19> move_types = {0, 0, 1, 1, 2, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 0, 1, 2};
    std::uint16_t costs_at = 0x0260;
    std::array<exe::ByteTable<20>, 4> costs = {counting_table<20>(1), counting_table<20>(21),
                                               counting_table<20>(41), counting_table<20>(61)};
    std::uint16_t effects_at = 0x02B0;
    std::optional<std::uint16_t> effects_second_read;  // unset: the same address
    exe::ByteTable<20> effects = counting_table<20>(100, 5);

    // Combat tables.
    std::uint16_t attack_at = 0x02D0;
    std::uint16_t defence_at = 0x02E4;
    std::uint16_t points_at = 0x0300;
    std::uint16_t ranges_at = 0x0320;
    std::uint16_t troops_at = 0x0340;
    std::uint16_t per_level_at = 0x0360;
    exe::ByteTable<19> attack = counting_table<19>(80);
    exe::ByteTable<19> defence = counting_table<19>(60);
    exe::ByteTable<19> points = counting_table<19>(4);
    exe::ByteTable<19> ranges = {1, 1, 2, 3, 4, 0, 255, 1, 2, 2, 3, 1, 1, 255, 4, 1, 2, 0, 1};
    exe::ByteTable<19> troops = counting_table<19>(20);
    exe::ByteTable<19> per_level = counting_table<19>(2);

    // Map-cell tables.
    std::uint16_t swap_from_at = 0x0380;
    std::uint16_t swap_to_at = 0x0388;
    exe::Bytes swap_from = {0x31, 0x32, 0x33};
    exe::Bytes swap_to = {0x41, 0x42, 0x43};
    std::optional<std::uint8_t> swap_count;  // unset: the size of swap_from
    std::uint8_t bridge_chip = 0x5A;
    std::uint16_t cell_codes_at = 0x0390;
    exe::ByteTable<4> cell_codes = {6, 7, 8, 19};
    std::uint16_t chip_offsets_at = 0x03A0;
    exe::ByteTable<16> chip_offsets = counting_table<16>(0x10);
    exe::ByteTable<4> fixed_chips = {0x21, 0x22, 0x23, 0x24};

    // Strategy tables.
    std::uint16_t reach_at = 0x03C0;
    std::uint16_t mp_at = 0x03F0;
    std::uint16_t learn_at = 0x0420;
    exe::ByteTable<36> reach = [] {
        exe::ByteTable<36> t{};
        for (std::size_t i = 0; i < t.size(); ++i)
            t[i] = static_cast<std::uint8_t>(i % 4);
        return t;
    }();
    exe::ByteTable<36> mp = counting_table<36>(2, 2);
    std::array<exe::ByteTable<19>, 36> learn = [] {
        std::array<exe::ByteTable<19>, 36> t{};
        for (std::size_t s = 0; s < t.size(); ++s)
            t[s] = counting_table<19>(static_cast<std::uint8_t>(s + 1));
        return t;
    }();

    // Code pieces added after the table code (a second copy of a pattern, say).
    std::vector<Bytes> extra_code;
    // Bytes put into the data segment last, over the tables (address, bytes).
    std::vector<std::pair<std::uint16_t, Bytes>> extra_data;

    std::uint8_t map_list_count() const { return static_cast<std::uint8_t>(map_list.size()); }
    std::uint16_t names_at() const { return static_cast<std::uint16_t>(map_list_at + 2 * map_list.size()); }
    // The 20 addresses of the terrain names follow the names.
    std::uint16_t name_table_at() const {
        std::size_t at = names_at();
        for (const auto& n : terrain_names)
            at += n.size() + 1;
        return static_cast<std::uint16_t>(at);
    }

    // What the locators should find.
    exe::TerrainSceneTables terrain_tables(std::uint64_t data_segment) const {
        exe::TerrainSceneTables t;
        t.second_chipset_maps = map_list;
        t.backdrops = backdrops;
        t.grounds = grounds;
        t.campaign_map_sizes = map_sizes;
        // Without names the record's terrain_names stays unset, in line with build_exe, which then
        // writes neither names nor addresses.
        if (!terrain_names.empty()) {
            t.terrain_names.emplace();
            for (const auto& n : terrain_names)
                t.terrain_names->emplace_back(n.begin(), n.end());
        }
        t.data_segment = data_segment;
        return t;
    }
    exe::MoveTables move_tables() const { return {move_types, costs, effects}; }
    exe::CombatTables combat_tables() const { return {attack, defence, points, ranges, troops, per_level}; }
    exe::MapCellTables map_cell_tables() const {
        exe::MapCellTables t;
        t.swap_from = swap_from;
        t.swap_to = swap_to;
        t.terrain_codes = cell_codes;
        // The flat 16 bytes become two rows of 8, the row length that chip_offset_code's
        // arithmetic implies.
        std::copy_n(chip_offsets.begin(), 8, t.chip_offsets[0].begin());
        std::copy_n(chip_offsets.begin() + 8, 8, t.chip_offsets[1].begin());
        t.fixed_chips = fixed_chips;
        t.bridge_chip = bridge_chip;
        return t;
    }
    exe::StrategyTables strategy_tables() const { return {reach, mp, learn}; }
};

struct BuiltExe {
    Bytes bytes;
    // File offset of the segment, header included. It is not the paragraph number that the
    // start-up code carries.
    std::uint64_t data_segment = 0;
};

// Filler that looks like code: a fixed pseudo-random byte stream.
inline Bytes filler_code(std::size_t size) {
    Bytes out(size);
    std::uint32_t state = 0x2545F491u;
    for (auto& b : out) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(state >> 24);
    }
    return out;
}

inline BuiltExe build_exe(const ExeLayout& l) {
    // Table code, each piece followed by a return so no pattern runs into the next.
    Bytes code = filler_code(l.filler);
    auto add = [&](const Bytes& piece) {
        code.insert(code.end(), piece.begin(), piece.end());
        code.push_back(0xC3);
    };
    add(map_list_code(l.map_list_at, l.map_list_count()));
    add(scene_table_code(l.backdrops_at));
    add(scene_table_code(l.grounds_at));
    add(map_size_code(l.map_sizes_at));
    add(move_code(l.move_types_at, l.costs_at));
    add(terrain_effect_code(l.effects_at, l.effects_second_read.value_or(l.effects_at)));
    add(coefficient_code(l.attack_at));
    add(coefficient_code(l.defence_at));
    add(movement_point_code(l.points_at));
    add(attack_range_code(l.ranges_at));
    add(troops_code(l.troops_at, l.per_level_at));
    add(swap_code(l.swap_from_at, l.swap_to_at,
                  l.swap_count.value_or(static_cast<std::uint8_t>(l.swap_from.size())), l.bridge_chip));
    add(cell_terrain_code(l.cell_codes_at));
    add(chip_offset_code(l.chip_offsets_at));
    add(fixed_chip_code(l.fixed_chips));
    add(strategy_code(l.reach_at, l.mp_at));
    add(learn_level_code(l.learn_at));
    for (const auto& piece : l.extra_code)
        add(piece);

    const std::size_t header = std::size_t{l.header_paragraphs} * 16;
    const std::size_t entry = (std::size_t{l.header_paragraphs} + l.entry_cs) * 16 + l.entry_ip;
    const std::size_t code_end = entry + 16 + code.size();
    // Rounds the end of the code up to a paragraph, then counts from the end of the header. With a
    // 2-paragraph header and code_end at 348, (348 + 15) / 16 - 2 gives 20, and `base` becomes 22
    // * 16 = 352.
    const std::uint16_t paragraph =
        l.data_paragraph.value_or(static_cast<std::uint16_t>((code_end + 15) / 16 - l.header_paragraphs));
    const std::size_t base = (std::size_t{l.header_paragraphs} + paragraph) * 16;
    if (base < code_end || header < 0x1C) throw std::logic_error("the data segment overlaps the code");

    // The data segment.
    std::map<std::size_t, Bytes> data;
    // Keyed by address: a second table put at the same address replaces the first whole. Tables
    // that only overlap are written in rising address order, so the higher one wins the shared
    // bytes.
    auto put = [&](std::uint16_t at, const auto& table) { data[at] = Bytes(table.begin(), table.end()); };
    Bytes list;
    for (auto m : l.map_list) {
        list.push_back(static_cast<std::uint8_t>(m));
        list.push_back(static_cast<std::uint8_t>(m >> 8));
    }
    put(l.map_list_at, list);
    if (!l.terrain_names.empty()) {
        Bytes names;
        Bytes addresses;
        for (const auto& n : l.terrain_names) {
            // The address is a data-segment offset and is taken before the name is appended. In
            // the default layout "plain" is at 6 and "grass" at 6 + 5 + 1 = 12.
            const std::size_t at = l.names_at() + names.size();
            addresses.push_back(static_cast<std::uint8_t>(at));
            addresses.push_back(static_cast<std::uint8_t>(at >> 8));
            names.insert(names.end(), n.begin(), n.end());
            names.push_back(0);
        }
        names.insert(names.end(), addresses.begin(), addresses.end());
        put(l.names_at(), names);
    }
    put(l.backdrops_at, l.backdrops);
    put(l.grounds_at, l.grounds);
    Bytes sizes;
    for (auto [w, h] : l.map_sizes) {
        sizes.push_back(w);
        sizes.push_back(h);
    }
    put(l.map_sizes_at, sizes);
    put(l.move_types_at, l.move_types);
    Bytes costs;
    for (const auto& row : l.costs)
        costs.insert(costs.end(), row.begin(), row.end());
    put(l.costs_at, costs);
    put(l.effects_at, l.effects);
    put(l.attack_at, l.attack);
    put(l.defence_at, l.defence);
    put(l.points_at, l.points);
    put(l.ranges_at, l.ranges);
    put(l.troops_at, l.troops);
    put(l.per_level_at, l.per_level);
    put(l.swap_from_at, l.swap_from);
    put(l.swap_to_at, l.swap_to);
    put(l.cell_codes_at, l.cell_codes);
    put(l.chip_offsets_at, l.chip_offsets);
    put(l.reach_at, l.reach);
    put(l.mp_at, l.mp);
    Bytes learn;
    for (const auto& row : l.learn)
        learn.insert(learn.end(), row.begin(), row.end());
    put(l.learn_at, learn);

    Bytes segment;
    auto write = [&](std::size_t at, const Bytes& b) {
        // Growing with zeros makes the gaps between tables read as 0 and lets extra_data lie
        // beyond the last table.
        if (segment.size() < at + b.size()) segment.resize(at + b.size(), 0);
        std::copy(b.begin(), b.end(), segment.begin() + static_cast<std::ptrdiff_t>(at));
    };
    for (const auto& [at, b] : data)
        write(at, b);
    for (const auto& [at, b] : l.extra_data)
        write(at, b);

    Bytes out(base + segment.size(), 0);
    out[0] = 'M';
    out[1] = 'Z';
    const std::size_t pages = (out.size() + 511) / 512;
    auto word = [&](std::size_t at, std::size_t v) {
        out[at] = static_cast<std::uint8_t>(v);
        out[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    // Bytes used in the last 512-byte page, then the page count with that page included: 1500
    // bytes give 476 and 3. An exact multiple of 512 stores 0, which the format reads as a full
    // last page. Header words not set here, the relocation count among them, stay zero.
    word(2, out.size() % 512);
    word(4, pages);
    word(8, l.header_paragraphs);
    word(0x14, l.entry_ip);
    word(0x16, l.entry_cs);
    const Bytes start = startup_code(paragraph);
    std::copy(start.begin(), start.end(), out.begin() + static_cast<std::ptrdiff_t>(entry));
    std::copy(code.begin(), code.end(), out.begin() + static_cast<std::ptrdiff_t>(entry + 16));
    std::copy(segment.begin(), segment.end(), out.begin() + static_cast<std::ptrdiff_t>(base));
    return {std::move(out), base};
}

}  // namespace kestrel::import::testing
