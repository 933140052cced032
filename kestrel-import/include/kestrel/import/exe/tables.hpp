#pragma once

// The rule tables inside the main executable. Nothing is read at a fixed offset: the data segment comes
// from the MZ header and the start-up code, and each table's address from the operands of the machine code
// that reads it, found by a byte pattern with wildcards.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrel::import::exe {

using ByteView = std::span<const std::uint8_t>;
using Bytes = std::vector<std::uint8_t>;

// One position of a code pattern: a fixed byte, or a wildcard that any byte matches.
struct PatternByte {
    std::uint8_t value = 0;
    bool wildcard = false;
};
using CodePattern = std::span<const PatternByte>;

// A pattern from its text: two hexadecimal digits or "??" per position, one blank between positions.
template <std::size_t L>
consteval std::array<PatternByte, L / 3> code_pattern(const char (&text)[L]) {
    static_assert(L % 3 == 0, "positions are two characters and a separator");
    auto digit = [](char c) -> std::uint8_t {
        if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
        if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
        throw "pattern digits are 0-9 and A-F";
    };
    std::array<PatternByte, L / 3> out{};
    for (std::size_t i = 0; i < L / 3; ++i) {
        const char hi = text[3 * i];
        const char lo = text[3 * i + 1];
        const char sep = text[3 * i + 2];
        if (sep != (i + 1 == L / 3 ? '\0' : ' ')) throw "positions are separated by one blank";
        if (hi == '?' && lo == '?') {
            out[i] = {0, true};
        } else {
            out[i] = {static_cast<std::uint8_t>(digit(hi) << 4 | digit(lo)), false};
        }
    }
    return out;
}

// The failure of a table locator.
struct ExeTableError {
    enum class Kind : std::uint8_t {
        no_startup_code,  // no MZ header, or no known start-up code at its entry point
        code_count,       // the code that reads a table was not found as often as it must be
        table_problem,    // a table lies outside the file or fails its check
    };
    Kind kind = Kind::no_startup_code;
    std::string name;       // code_count, table_problem: what was looked for
    std::size_t count = 0;  // code_count: the matches found
    std::string message;    // table_problem

    static ExeTableError no_startup_code() { return {}; }
    static ExeTableError code_count(std::string_view name, std::size_t count) {
        return {Kind::code_count, std::string(name), count, {}};
    }
    static ExeTableError table_problem(std::string_view name, std::string message) {
        return {Kind::table_problem, std::string(name), 0, std::move(message)};
    }

    std::string text() const;

    friend bool operator==(const ExeTableError&, const ExeTableError&) = default;
};

// The file offset of the data segment, or none without an MZ header and the start-up code that loads it.
[[nodiscard]] std::optional<std::uint64_t> find_data_segment(ByteView exe);

// Every match of `pattern` starting from `first` to `last`, both included, in ascending order. Positions
// where the pattern would run past the end of `bytes` never match.
[[nodiscard]] std::vector<std::size_t> find_code_pattern(CodePattern pattern, ByteView bytes,
                                                         std::size_t first, std::size_t last);

// The one match of `pattern` in the whole of `bytes`, or code_count with the number found.
[[nodiscard]] std::expected<std::size_t, ExeTableError> find_unique_pattern(ByteView bytes,
                                                                            CodePattern pattern,
                                                                            std::string_view name);

// The `size` bytes at data-segment address `address`, or table_problem when they do not lie in the file.
[[nodiscard]] std::expected<Bytes, ExeTableError> table_at(ByteView bytes, std::uint64_t data_segment,
                                                           std::uint16_t address, std::size_t size,
                                                           std::string_view name);

// Twenty NUL-terminated strings laid end to end from `from` on, followed by the table of their 20
// data-segment addresses; searched for table positions from `from` up to `to` (excluded). None when no
// position holds such a table.
[[nodiscard]] std::optional<std::vector<Bytes>> find_string_table(ByteView bytes, std::uint64_t data_segment,
                                                                  std::uint64_t from, std::uint64_t to);

inline constexpr std::size_t class_count = 19;
inline constexpr std::size_t terrain_count = 20;
inline constexpr std::size_t strategy_count = 36;
inline constexpr std::size_t move_type_count = 4;
inline constexpr std::size_t campaign_map_count = 5;

template <std::size_t N>
using ByteTable = std::array<std::uint8_t, N>;

struct TerrainSceneTables {
    std::vector<std::uint16_t> second_chipset_maps;  // strictly ascending, not empty
    ByteTable<terrain_count> backdrops{};
    ByteTable<terrain_count> grounds{};
    std::array<std::pair<std::uint8_t, std::uint8_t>, campaign_map_count> campaign_map_sizes{};
    std::optional<std::vector<Bytes>> terrain_names;  // 20 names as stored, when the table was found
    std::uint64_t data_segment = 0;

    friend bool operator==(const TerrainSceneTables&, const TerrainSceneTables&) = default;
};

struct MoveTables {
    ByteTable<class_count> class_move_types{};                               // each 0-3
    std::array<ByteTable<terrain_count>, move_type_count> movement_costs{};  // [move type][terrain code]
    ByteTable<terrain_count> terrain_effects{};

    friend bool operator==(const MoveTables&, const MoveTables&) = default;
};

struct CombatTables {
    ByteTable<class_count> attack_coefficients{};
    ByteTable<class_count> defence_coefficients{};
    ByteTable<class_count> movement_points{};
    ByteTable<class_count> attack_ranges{};  // each 0-4 or 255
    ByteTable<class_count> troops{};
    ByteTable<class_count> troops_per_level{};

    friend bool operator==(const CombatTables&, const CombatTables&) = default;
};

struct MapCellTables {
    Bytes swap_from;  // 1 to 255 chips; a cell equal to swap_from[i] becomes swap_to[i]
    Bytes swap_to;
    ByteTable<4> terrain_codes{};                // each below 20
    std::array<ByteTable<8>, 2> chip_offsets{};  // bytes 0-7 and 8-15
    ByteTable<4> fixed_chips{};                  // a chip a becomes b, else a chip c becomes d
    std::uint8_t bridge_chip = 0;

    friend bool operator==(const MapCellTables&, const MapCellTables&) = default;
};

struct StrategyTables {
    ByteTable<strategy_count> reach{};  // each 0-3
    ByteTable<strategy_count> mp{};
    std::array<ByteTable<class_count>, strategy_count> learn_levels{};  // [strategy][class]

    friend bool operator==(const StrategyTables&, const StrategyTables&) = default;
};

[[nodiscard]] std::expected<TerrainSceneTables, ExeTableError> find_terrain_scene_tables(ByteView exe);
[[nodiscard]] std::expected<MoveTables, ExeTableError> find_move_tables(ByteView exe);
[[nodiscard]] std::expected<CombatTables, ExeTableError> find_combat_tables(ByteView exe);
[[nodiscard]] std::expected<MapCellTables, ExeTableError> find_map_cell_tables(ByteView exe);
[[nodiscard]] std::expected<StrategyTables, ExeTableError> find_strategy_tables(ByteView exe);

}  // namespace kestrel::import::exe
