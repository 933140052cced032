#pragma once

// The terrain file: the kinds of ground that battle map cells are made of.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/pack/file_error.hpp"
#include "kestrel/read/describe.hpp"

namespace kestrel::pack {

struct TerrainDef {
    std::string id;
    std::string name;
    char32_t glyph = 0;                 // the one code point that stands for this terrain in map text rows
    std::int32_t defense = 0;           // percent taken off attack and counter-attack damage
    std::int32_t heal_hp = 0;           // percent of max_hp given back at the start of the side's phase
    std::int32_t heal_morale = 0;       // morale given back at the start of the side's phase
    std::vector<std::string> elements;  // strategy elements that may be cast here
    std::vector<std::string> boost;     // strategy elements that deal a quarter more damage here
    // Move points to enter, by move type; a move type not listed cannot enter at all.
    std::map<std::string, std::uint8_t, std::less<>> cost;
    std::optional<std::string> tile;  // absent: the id is the tile key

    bool operator==(const TerrainDef&) const = default;
};

constexpr auto describe(read::Tag<TerrainDef>) {
    using read::defaulted;
    using read::field;
    return read::record(
        "TerrainDef", read::lenient,  //
        field("id", &TerrainDef::id), field("name", &TerrainDef::name), field("glyph", &TerrainDef::glyph),
        field("defense", &TerrainDef::defense, defaulted), field("heal_hp", &TerrainDef::heal_hp, defaulted),
        field("heal_morale", &TerrainDef::heal_morale, defaulted),
        field("elements", &TerrainDef::elements, defaulted), field("boost", &TerrainDef::boost, defaulted),
        field("cost", &TerrainDef::cost, defaulted), field("tile", &TerrainDef::tile, read::optional));
}

struct TerrainFile {
    std::vector<TerrainDef> terrain;  // file order

    bool operator==(const TerrainFile&) const = default;

    [[nodiscard]] static std::expected<TerrainFile, PackFileError> from_toml_str(std::string_view path,
                                                                                 std::string_view text);
    // The file's TOML text, or the writer's error message.
    [[nodiscard]] std::expected<std::string, std::string> to_toml_string() const;
};

constexpr auto describe(read::Tag<TerrainFile>) {
    return read::record("TerrainFile", read::strict,
                        read::field("terrain", &TerrainFile::terrain, read::defaulted));
}

}  // namespace kestrel::pack
