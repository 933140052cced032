/*
 * Reads game tables out of a DOS MZ executable by searching for the machine code that uses them,
 * not by fixed file offsets. Each table finder first derives the data segment's file offset from
 * the start-up code, then locates an instruction sequence, takes a 16-bit table address from its
 * operand bytes and reads the table through table_at. The finders share no state and can run in
 * any order. The first failure ends a finder with an ExeTableError, so a caller gets a whole
 * result or none; only the terrain names may be missing from a successful one.
 */
#include "kestrel/import/exe/tables.hpp"
#include "kestrel/util/byte_reader.hpp"

#include <algorithm>
#include <cstring>
#include <functional>

#include <fmt/format.h>

namespace kestrel::import::exe {

namespace {

// Operands that would lie past the end of the file read as absent.
std::optional<std::uint8_t> byte_at(ByteView b, std::uint64_t at) {
    util::ByteReader in(b);
    const std::uint8_t v = in.u8_at(at);
    return in.ok() ? std::optional(v) : std::nullopt;
}

std::optional<std::uint16_t> word_at(ByteView b, std::uint64_t at) {
    util::ByteReader in(b);
    const std::uint16_t v = in.u16le_at(at);
    return in.ok() ? std::optional(v) : std::nullopt;
}

// Zero replaces a word past the end and would look like a real value, so the callers first make
// sure the bytes exist: they read inside a matched pattern, a header of checked length or an
// address table that fits.
std::uint16_t word_or_zero(ByteView b, std::uint64_t at) {
    return word_at(b, at).value_or(0);
}

std::uint8_t byte_or_zero(ByteView b, std::uint64_t at) {
    return byte_at(b, at).value_or(0);
}

// Elements with a first member print as pairs, others as plain numbers: two map sizes give "[(20,
// 16), (32, 24)]", an empty range gives "[]".
template <class Range>
std::string list_text(const Range& values) {
    std::string out = "[";
    bool first = true;
    for (const auto& v : values) {
        if (!first) out += ", ";
        first = false;
        if constexpr (requires { v.first; }) {
            out += fmt::format("({}, {})", unsigned{v.first}, unsigned{v.second});
        } else {
            out += fmt::format("{}", unsigned{v});
        }
    }
    return out + "]";
}

std::string optional_text(std::optional<std::uint16_t> v) {
    return v ? fmt::format("Some({})", *v) : std::string("None");
}

template <std::size_t N>
ByteTable<N> to_array(const Bytes& bytes) {
    ByteTable<N> out{};
    std::copy_n(bytes.begin(), std::min(N, bytes.size()), out.begin());
    return out;
}

// Cuts a flat table into rows, so byte r * Cols + c lands in out[r][c]; with 2 rows of 8, byte 11
// becomes row 1, column 3. A row that the bytes do not fill completely stays zero.
template <std::size_t Rows, std::size_t Cols>
std::array<ByteTable<Cols>, Rows> to_rows(const Bytes& bytes) {
    std::array<ByteTable<Cols>, Rows> out{};
    for (std::size_t r = 0; r < Rows && (r + 1) * Cols <= bytes.size(); ++r)
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(r * Cols), Cols, out[r].begin());
    return out;
}

// Every match over the whole file.
std::vector<std::size_t> find_all(ByteView bytes, CodePattern pattern) {
    // Guards the subtraction below, which is unsigned and would wrap to a huge last offset for a
    // file shorter than the pattern.
    if (bytes.size() < pattern.size()) return {};
    return find_code_pattern(pattern, bytes, 0, bytes.size() - pattern.size());
}

// The start-up code of the C runtime: ask DOS for its version, return below version 2, then load the
// data segment's paragraph into DI.
constexpr auto startup_code = code_pattern("B4 30 CD 21 3C 02 73 05 33 C0 06 50 CB BF ?? ??");

// Wildcards cover operands that may vary, among them the table addresses. The finders read these
// at fixed offsets counted from the first pattern byte, so adding or removing a pattern byte means
// changing those offsets too. Here the list address sits at +2 and the entry count at +12.
constexpr auto map_list_code = code_pattern("39 87 ?? ?? 74 0B FE 46 FF 80 7E FF ??");
constexpr auto scene_table_code = code_pattern("8A 5C 0C 2A FF 8A 87 ?? ??");
constexpr auto map_size_code = code_pattern("8A 5E FC 2A FF 8A 80 ?? ?? 88 46 FF");

// The move types are addressed at +2 and the movement costs at +13. The 6B F9 14 between them
// multiplies the move type by 20, the distance between cost rows.
constexpr auto move_code = code_pattern("8A 8F ?? ?? 2A ED 6B F9 14 8B D8 80 B9 ?? ?? FF");
constexpr auto terrain_effect_code =
    code_pattern("8A 5E FF 2A FF 89 5E EA 80 BF ?? ?? FF 74 10 2A E4 8A 87 ?? ?? 8D 5E F0");

// This and the next two patterns share their first 13 bytes: a far call to any target, then a load
// from a byte table indexed by the result. Only the bytes after the table address at +11 tell them
// apart.
constexpr auto coefficient_code = code_pattern("9A ?? ?? ?? ?? 8A D8 2A FF 8A 87 ?? ?? 2A E4 2B D2");
constexpr auto movement_point_code = code_pattern("9A ?? ?? ?? ?? 8A D8 2A FF 8A 87 ?? ?? 88 46 F9");
constexpr auto attack_range_code = code_pattern("9A ?? ?? ?? ?? 8A D8 2A FF 8A 87 ?? ?? 88 46 FE 88");
// The code multiplies an entry of the first table, addressed at +9, by 10, while the finder keeps
// the stored byte: an entry of 40 counts as 400 there. The per-level table is addressed at +15.
constexpr auto troops_code =
    code_pattern("B0 0A 8A 5C 20 2A FF F6 A7 ?? ?? 8B C8 8A 87 ?? ?? 2A E4 8A 5C 21 4B F7 E3");

// A loop over two parallel tables: a cell equal to an entry of the first, at +2, is overwritten
// with the same entry of the second, at +14. The loop bound at +22 gives the length of both, and
// the byte compared after the loop, at +31, becomes bridge_chip.
constexpr auto swap_code = code_pattern(
    "8A 84 ?? ?? 8B 5E FC 26 38 07 75 07 8A 84 ?? ?? 26 88 07 46 83 FE ?? 72 E7 8B 5E FC 26 80 3F ??");
constexpr auto cell_terrain_code = code_pattern("38 87 ?? ?? 74 03");
constexpr auto chip_offset_code = code_pattern("C1 E3 02 03 5E EE 03 DB 8B BF ?? ??");
constexpr auto fixed_chip_code =
    code_pattern("26 80 3C ?? 75 06 26 C6 04 ?? EB 11 26 80 3C ?? 75 06 26 C6 04 ?? EB 05");

constexpr auto strategy_code = code_pattern("8A 87 ?? ?? 88 46 F9 8A 44 0D 38 87 ?? ?? 76");
constexpr auto learn_level_code = code_pattern("6B D9 13 8A 4E FD 03 D9 38 87 ?? ?? 77");

constexpr std::string_view cell_tables = "map-cell change tables";

std::unexpected<ExeTableError> problem(std::string_view name, std::string message) {
    return std::unexpected(ExeTableError::table_problem(name, std::move(message)));
}

}  // namespace

std::string ExeTableError::text() const {
    switch (kind) {
        case Kind::no_startup_code:
            return "no MZ header with the C start-up code that sets the data segment";
        case Kind::code_count:
            return fmt::format("the code that reads the {} was found {} times (expected once)", name, count);
        case Kind::table_problem:
            return fmt::format("{}: {}", name, message);
    }
    return {};
}

// Gives an offset in the file, not a load address. The header size at 8 and the entry point's IP
// and CS at 0x14 and 0x16 lead to the start-up code, whose DI operand counts 16-byte paragraphs
// from the end of the header. With a header of 0x20 paragraphs, CS 0x100 and IP 0x10, the entry
// lies at 0x1210; an operand of 0x500 then gives (0x20 + 0x500) * 16 = 0x5200.
std::optional<std::uint64_t> find_data_segment(ByteView exe) {
    // 24 bytes reach just past the CS word at 0x16; 4D 5A is the MZ signature.
    if (exe.size() < 24 || exe[0] != 0x4D || exe[1] != 0x5A) return std::nullopt;
    const std::uint64_t header_paragraphs = word_or_zero(exe, 8);
    const std::uint64_t ip = word_or_zero(exe, 0x14);
    const std::uint64_t cs = word_or_zero(exe, 0x16);
    const std::uint64_t entry = (header_paragraphs + cs) * 16 + ip;
    if (entry + startup_code.size() > exe.size()) return std::nullopt;
    if (find_code_pattern(startup_code, exe, entry, entry).empty()) return std::nullopt;
    return (header_paragraphs + word_or_zero(exe, entry + 14)) * 16;
}

// Returns offsets in ascending order, which callers expecting two matches rely on to tell them
// apart. first and last are inclusive start offsets; last is lowered to the final offset where the
// whole pattern fits, so no comparison reads past the end.
std::vector<std::size_t> find_code_pattern(CodePattern pattern, ByteView bytes, std::size_t first,
                                           std::size_t last) {
    std::vector<std::size_t> matches;
    if (pattern.empty() || bytes.size() < pattern.size()) return matches;
    last = std::min(last, bytes.size() - pattern.size());
    if (first > last) return matches;

    // Jump from one occurrence of the first fixed byte to the next, then compare the rest.
    const auto anchor =
        std::find_if(pattern.begin(), pattern.end(), [](const PatternByte& p) { return !p.wildcard; });
    const std::size_t anchor_at = static_cast<std::size_t>(anchor - pattern.begin());
    auto matches_at = [&](std::size_t p) {
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            if (!pattern[i].wildcard && bytes[p + i] != pattern[i].value) return false;
        }
        return true;
    };
    // Without a fixed byte there is nothing to search for and anchor must not be dereferenced;
    // such a pattern matches at every offset.
    if (anchor == pattern.end()) {
        for (std::size_t p = first; p <= last; ++p)
            matches.push_back(p);
        return matches;
    }
    const std::uint8_t* data = bytes.data();
    std::size_t p = first;
    while (p <= last) {
        // The search covers the anchor's position for each start from p to last and nothing
        // beyond. Taking anchor_at off the hit gives the start: with the anchor at index 1, a hit
        // at 41 means a pattern starting at 40.
        const void* hit = std::memchr(data + p + anchor_at, anchor->value, last - p + 1);
        if (hit == nullptr) break;
        p = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - data) - anchor_at;
        if (matches_at(p)) matches.push_back(p);
        // Moves on by one byte, not by the pattern's length, so overlapping matches are found and
        // counted too.
        ++p;
    }
    return matches;
}

// Demands exactly one match: with none or several there is no telling which operand to read, so
// the count goes back in the error.
std::expected<std::size_t, ExeTableError> find_unique_pattern(ByteView bytes, CodePattern pattern,
                                                              std::string_view name) {
    const auto matches = find_all(bytes, pattern);
    if (matches.size() != 1) return std::unexpected(ExeTableError::code_count(name, matches.size()));
    return matches.front();
}

std::expected<Bytes, ExeTableError> table_at(ByteView bytes, std::uint64_t data_segment,
                                             std::uint16_t address, std::size_t size, std::string_view name) {
    // 128 bits: no base, however large, wraps around into the file.
    const unsigned __int128 offset = static_cast<unsigned __int128>(data_segment) + address;
    // Comparing the offset with the file size first keeps the subtraction from wrapping. A size of
    // 0 passes, even at the very end of the file, and gives an empty table.
    if (offset > bytes.size() || bytes.size() - static_cast<std::size_t>(offset) < size)
        return problem(name, fmt::format("address {:#06x} ({:#x}) outside the file", address, offset));
    const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(offset);
    return Bytes(begin, begin + static_cast<std::ptrdiff_t>(size));
}

// Tries each byte position in [from, to) as an address table of terrain_count words, recognised by
// its strings alone: they must be NUL-terminated, end to end in table order, and lie between from
// and the table. The first position that fits wins, and the strings come back without their NULs.
// Finding nothing gives nullopt, not an error.
std::optional<std::vector<Bytes>> find_string_table(ByteView bytes, std::uint64_t data_segment,
                                                    std::uint64_t from, std::uint64_t to) {
    constexpr std::size_t strings = terrain_count;
    if (data_segment >= bytes.size()) return std::nullopt;
    const std::uint64_t end = std::min<std::uint64_t>(to, bytes.size());
    std::array<std::uint64_t, strings> starts{};
    for (std::uint64_t r = from; r < end; ++r) {
        if (bytes.size() - r < 2 * strings) break;  // the address table no longer fits
        bool fits = true;
        for (std::size_t i = 0; i < strings && fits; ++i) {
            starts[i] = data_segment + word_or_zero(bytes, r + 2 * i);
            fits = starts[i] < bytes.size();
        }
        if (!fits || starts[0] < from || starts[0] >= r) continue;

        // The strings lie end to end below the table, none of them empty.
        std::uint64_t at = starts[0];
        bool laid_out = true;
        for (std::size_t i = 0; i < strings && laid_out; ++i) {
            const std::uint8_t* nul = nullptr;
            if (starts[i] == at && at < r) {
                // Bounding the search by r keeps a string from running into the address table.
                nul = static_cast<const std::uint8_t*>(std::memchr(bytes.data() + at, 0, r - at));
            }
            // A NUL right at the start means an empty string, which is refused. After a string
            // from 100 with its NUL at 104, the next address must be 105.
            laid_out = nul != nullptr && static_cast<std::uint64_t>(nul - bytes.data()) > at;
            if (laid_out) at = static_cast<std::uint64_t>(nul - bytes.data()) + 1;
        }
        if (!laid_out) continue;

        std::vector<Bytes> names;
        names.reserve(strings);
        for (std::size_t i = 0; i < strings; ++i) {
            // Leaves out the NUL: a next start of 105 gives a stop of 104, and after the last
            // string at already lies one past its NUL.
            const std::uint64_t stop = i + 1 < strings ? starts[i + 1] - 1 : at - 1;
            names.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(starts[i]),
                               bytes.begin() + static_cast<std::ptrdiff_t>(stop));
        }
        return names;
    }
    return std::nullopt;
}

std::expected<TerrainSceneTables, ExeTableError> find_terrain_scene_tables(ByteView exe) {
    const auto base = find_data_segment(exe);
    if (!base) return std::unexpected(ExeTableError::no_startup_code());
    TerrainSceneTables out;
    out.data_segment = *base;

    constexpr std::string_view list_name = "second chip-set map list";
    const auto list_at = find_unique_pattern(exe, map_list_code, list_name);
    if (!list_at) return std::unexpected(list_at.error());
    const std::uint16_t list_address = word_or_zero(exe, *list_at + 2);
    const std::size_t list_count = byte_or_zero(exe, *list_at + 12);
    const auto list = table_at(exe, *base, list_address, 2 * list_count, list_name);
    if (!list) return std::unexpected(list.error());
    for (std::size_t i = 0; i < list_count; ++i)
        out.second_chipset_maps.push_back(util::ByteReader(*list).u16le_at(2 * i));
    const auto& maps = out.second_chipset_maps;
    // greater_equal also catches equal neighbours, so 3, 3, 5 is refused as well as 5, 3.
    const bool ascending = std::adjacent_find(maps.begin(), maps.end(), std::greater_equal<>{}) == maps.end();
    if (maps.empty() || !ascending)
        return problem(list_name, fmt::format("{} is not an ascending list of map numbers", list_text(maps)));

    constexpr std::string_view scene_name = "terrain \u2192 battle-scene tables";
    const auto scene_at = find_all(exe, scene_table_code);
    if (scene_at.size() != 2) return std::unexpected(ExeTableError::code_count(scene_name, scene_at.size()));
    const std::uint16_t backdrop_address = word_or_zero(exe, scene_at[0] + 7);
    const std::uint16_t ground_address = word_or_zero(exe, scene_at[1] + 7);
    // The backdrops must come first and the grounds terrain_count bytes later, which confirms the
    // roles given to the two matches. The cast brings the difference, computed as int, back to 16
    // bits.
    if (static_cast<std::uint16_t>(ground_address - backdrop_address) != terrain_count)
        return problem(scene_name, fmt::format("tables at {:#06x} and {:#06x} are not {} entries apart",
                                               backdrop_address, ground_address, terrain_count));
    const auto backdrops = table_at(exe, *base, backdrop_address, terrain_count, "backdrop table");
    if (!backdrops) return std::unexpected(backdrops.error());
    const auto grounds = table_at(exe, *base, ground_address, terrain_count, "ground table");
    if (!grounds) return std::unexpected(grounds.error());
    out.backdrops = to_array<terrain_count>(*backdrops);
    out.grounds = to_array<terrain_count>(*grounds);

    constexpr std::string_view size_name = "campaign-map sizes";
    const auto size_at = find_unique_pattern(exe, map_size_code, size_name);
    if (!size_at) return std::unexpected(size_at.error());
    const auto sizes =
        table_at(exe, *base, word_or_zero(exe, *size_at + 7), 2 * campaign_map_count, size_name);
    if (!sizes) return std::unexpected(sizes.error());
    bool empty_size = false;
    for (std::size_t i = 0; i < campaign_map_count; ++i) {
        // Sizes are byte pairs, so entry 3 takes bytes 6 and 7. The loop finishes before any
        // failure, so the message can list every size.
        out.campaign_map_sizes[i] = {(*sizes)[2 * i], (*sizes)[2 * i + 1]};
        empty_size = empty_size || (*sizes)[2 * i] == 0 || (*sizes)[2 * i + 1] == 0;
    }
    if (empty_size)
        return problem(size_name, fmt::format("{} has an empty size", list_text(out.campaign_map_sizes)));

    // The address table of the names must begin within 512 bytes after the map list, so this step
    // needs the list's address and count from above. If none turns up, terrain_names stays empty
    // and the call still succeeds.
    const std::uint64_t names_from = *base + list_address + 2 * list_count;
    out.terrain_names = find_string_table(exe, *base, names_from, names_from + 512);
    return out;
}

std::expected<MoveTables, ExeTableError> find_move_tables(ByteView exe) {
    const auto base = find_data_segment(exe);
    if (!base) return std::unexpected(ExeTableError::no_startup_code());
    MoveTables out;

    const auto move_at = find_unique_pattern(exe, move_code, "move-type and movement-cost tables");
    if (!move_at) return std::unexpected(move_at.error());
    constexpr std::string_view types_name = "class move types";
    const auto types = table_at(exe, *base, word_or_zero(exe, *move_at + 2), class_count, types_name);
    if (!types) return std::unexpected(types.error());
    // Move types select a row of movement_costs, so one at or above move_type_count would reach
    // outside that table.
    if (std::any_of(types->begin(), types->end(), [](std::uint8_t t) { return t >= move_type_count; }))
        return problem(types_name,
                       fmt::format("{} has a move type of {} or more", list_text(*types), move_type_count));
    out.class_move_types = to_array<class_count>(*types);
    const auto costs = table_at(exe, *base, word_or_zero(exe, *move_at + 13), move_type_count * terrain_count,
                                "movement costs");
    if (!costs) return std::unexpected(costs.error());
    out.movement_costs = to_rows<move_type_count, terrain_count>(*costs);

    constexpr std::string_view effect_name = "terrain effect table";
    const auto effect_at = find_unique_pattern(exe, terrain_effect_code, effect_name);
    if (!effect_at) return std::unexpected(effect_at.error());
    const auto first_read = word_at(exe, *effect_at + 10);
    const auto second_read = word_at(exe, *effect_at + 19);
    // Both operands belong to one match, where an entry is compared with FF and then loaded, so
    // they must name the same table.
    if (first_read != second_read)
        return problem(effect_name, fmt::format("the code reads {} and {}", optional_text(first_read),
                                                optional_text(second_read)));
    const auto effects = table_at(exe, *base, first_read.value_or(0), terrain_count, "terrain effects");
    if (!effects) return std::unexpected(effects.error());
    out.terrain_effects = to_array<terrain_count>(*effects);
    return out;
}

std::expected<CombatTables, ExeTableError> find_combat_tables(ByteView exe) {
    const auto base = find_data_segment(exe);
    if (!base) return std::unexpected(ExeTableError::no_startup_code());
    CombatTables out;
    // Takes the file offset of an operand in the code, not the table's address. into is filled
    // only on success; the raw bytes are returned as well, so the caller can pass on the error or
    // check the values, as is done for the attack ranges.
    auto class_table = [&](std::uint64_t operand, std::string_view name, ByteTable<class_count>& into) {
        auto table = table_at(exe, *base, word_or_zero(exe, operand), class_count, name);
        if (table) into = to_array<class_count>(*table);
        return table;
    };

    constexpr std::string_view coefficient_name = "attack and defence coefficient tables";
    const auto coefficient_at = find_all(exe, coefficient_code);
    if (coefficient_at.size() != 2)
        return std::unexpected(ExeTableError::code_count(coefficient_name, coefficient_at.size()));
    const std::uint16_t attack_address = word_or_zero(exe, coefficient_at[0] + 11);
    const std::uint16_t defence_address = word_or_zero(exe, coefficient_at[1] + 11);
    // 20 is the distance between the tables, separate from class_count, the number of bytes read
    // from each. Addresses 0x1000 and 0x1014 pass; the same two in reverse order do not.
    if (static_cast<std::uint16_t>(defence_address - attack_address) != 20)
        return problem(coefficient_name, fmt::format("tables at {:#06x} and {:#06x} are not 20 bytes apart",
                                                     attack_address, defence_address));
    if (auto t = class_table(coefficient_at[0] + 11, "attack coefficients", out.attack_coefficients); !t)
        return std::unexpected(t.error());
    if (auto t = class_table(coefficient_at[1] + 11, "defence coefficients", out.defence_coefficients); !t)
        return std::unexpected(t.error());

    const auto points_at = find_unique_pattern(exe, movement_point_code, "movement points");
    if (!points_at) return std::unexpected(points_at.error());
    if (auto t = class_table(*points_at + 11, "movement points", out.movement_points); !t)
        return std::unexpected(t.error());

    constexpr std::string_view range_name = "attack ranges";
    const auto range_at = find_unique_pattern(exe, attack_range_code, range_name);
    if (!range_at) return std::unexpected(range_at.error());
    const auto ranges = class_table(*range_at + 11, range_name, out.attack_ranges);
    if (!ranges) return std::unexpected(ranges.error());
    if (std::any_of(ranges->begin(), ranges->end(), [](std::uint8_t r) { return r > 4 && r != 255; }))
        return problem(range_name, fmt::format("{} has a range other than 0-4 and 255", list_text(*ranges)));

    const auto troops_at = find_unique_pattern(exe, troops_code, "troops");
    if (!troops_at) return std::unexpected(troops_at.error());
    if (auto t = class_table(*troops_at + 9, "troops", out.troops); !t) return std::unexpected(t.error());
    if (auto t = class_table(*troops_at + 15, "troops per level", out.troops_per_level); !t)
        return std::unexpected(t.error());
    return out;
}

std::expected<MapCellTables, ExeTableError> find_map_cell_tables(ByteView exe) {
    const auto base = find_data_segment(exe);
    if (!base) return std::unexpected(ExeTableError::no_startup_code());
    MapCellTables out;

    const auto swap_at = find_unique_pattern(exe, swap_code, "map-cell drawbridge swap");
    if (!swap_at) return std::unexpected(swap_at.error());
    // This count sets how much of both swap tables is read. A count of 0 yields two empty tables
    // here and is refused by the check at the end.
    const std::size_t swapped = byte_or_zero(exe, *swap_at + 22);
    out.bridge_chip = byte_or_zero(exe, *swap_at + 31);
    auto from = table_at(exe, *base, word_or_zero(exe, *swap_at + 2), swapped, cell_tables);
    if (!from) return std::unexpected(from.error());
    auto to = table_at(exe, *base, word_or_zero(exe, *swap_at + 14), swapped, cell_tables);
    if (!to) return std::unexpected(to.error());
    out.swap_from = std::move(*from);
    out.swap_to = std::move(*to);

    const auto terrain_at = find_unique_pattern(exe, cell_terrain_code, "map-cell terrain table");
    if (!terrain_at) return std::unexpected(terrain_at.error());
    const auto codes = table_at(exe, *base, word_or_zero(exe, *terrain_at + 2), 4, cell_tables);
    if (!codes) return std::unexpected(codes.error());
    out.terrain_codes = to_array<4>(*codes);

    const auto offsets_at = find_unique_pattern(exe, chip_offset_code, "map-cell chip offsets");
    if (!offsets_at) return std::unexpected(offsets_at.error());
    const auto offsets = table_at(exe, *base, word_or_zero(exe, *offsets_at + 10), 16, cell_tables);
    if (!offsets) return std::unexpected(offsets.error());
    out.chip_offsets = to_rows<2, 8>(*offsets);

    const auto fixed_at = find_unique_pattern(exe, fixed_chip_code, "map-cell fixed chips");
    if (!fixed_at) return std::unexpected(fixed_at.error());
    // Steps through the operands at +3, +9, +15 and +21, so even indexes hold a value the code
    // compares with and odd ones the value it stores instead.
    for (std::size_t i = 0; i < 4; ++i)
        out.fixed_chips[i] = byte_or_zero(exe, *fixed_at + 3 + 6 * i);

    if (swapped == 0 || std::any_of(out.terrain_codes.begin(), out.terrain_codes.end(),
                                    [](std::uint8_t c) { return c >= terrain_count; }))
        return problem(cell_tables, fmt::format("{} swapped chips, terrain codes {}", swapped,
                                                list_text(out.terrain_codes)));
    return out;
}

std::expected<StrategyTables, ExeTableError> find_strategy_tables(ByteView exe) {
    const auto base = find_data_segment(exe);
    if (!base) return std::unexpected(ExeTableError::no_startup_code());
    StrategyTables out;

    const auto strategy_at = find_unique_pattern(exe, strategy_code, "strategy reach and MP tables");
    if (!strategy_at) return std::unexpected(strategy_at.error());
    constexpr std::string_view reach_name = "strategy reach";
    const auto reach = table_at(exe, *base, word_or_zero(exe, *strategy_at + 2), strategy_count, reach_name);
    if (!reach) return std::unexpected(reach.error());
    if (std::any_of(reach->begin(), reach->end(), [](std::uint8_t r) { return r > 3; }))
        return problem(reach_name, fmt::format("{} has a reach code above 3", list_text(*reach)));
    out.reach = to_array<strategy_count>(*reach);
    const auto mp = table_at(exe, *base, word_or_zero(exe, *strategy_at + 12), strategy_count, "strategy MP");
    if (!mp) return std::unexpected(mp.error());
    out.mp = to_array<strategy_count>(*mp);

    constexpr std::string_view learn_name = "strategy learn levels";
    const auto learn_at = find_unique_pattern(exe, learn_level_code, learn_name);
    if (!learn_at) return std::unexpected(learn_at.error());
    const auto learn =
        table_at(exe, *base, word_or_zero(exe, *learn_at + 10), strategy_count * class_count, learn_name);
    if (!learn) return std::unexpected(learn.error());
    // Indexed by strategy, then class: the entry for strategy 2 and class 5 comes from byte 2 *
    // class_count + 5.
    out.learn_levels = to_rows<strategy_count, class_count>(*learn);
    return out;
}

}  // namespace kestrel::import::exe
