#pragma once

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/pack/file_error.hpp"
#include "kestrel/read/describe.hpp"

namespace kestrel::pack {

// Glyph (a key of one character, checked by the loader) to terrain id, ordered by key bytes.
using Legend = std::map<std::string, std::string, std::less<>>;

// The `map` table of a battle file: either `use`, naming an entry of a maps file, or the map itself. The
// texts are kept exactly as written; cutting `rows` into lines and looking glyphs up is the map builder's.
struct MapDef {
    std::optional<std::string> use;
    std::string rows;
    Legend legend;
    std::optional<std::string> theme;
    std::optional<std::string> image;  // path of a picture drawn with the map

    bool operator==(const MapDef&) const = default;
};

constexpr auto describe(read::Tag<MapDef>) {
    using read::defaulted;
    using read::field;
    return read::record("MapDef", read::lenient,  //
                        field("use", &MapDef::use, read::optional), field("rows", &MapDef::rows, defaulted),
                        field("legend", &MapDef::legend, defaulted),
                        field("theme", &MapDef::theme, read::optional),
                        field("image", &MapDef::image, read::optional));
}

// One map of a maps file, named by battles through `use`.
struct MapEntry {
    std::string id;
    std::string name;
    std::string rows;
    Legend legend;
    std::optional<std::string> theme;
    std::optional<std::string> image;

    bool operator==(const MapEntry&) const = default;
};

constexpr auto describe(read::Tag<MapEntry>) {
    using read::defaulted;
    using read::field;
    return read::record("MapEntry", read::lenient,  //
                        field("id", &MapEntry::id), field("name", &MapEntry::name, defaulted),
                        field("rows", &MapEntry::rows), field("legend", &MapEntry::legend, defaulted),
                        field("theme", &MapEntry::theme, read::optional),
                        field("image", &MapEntry::image, read::optional));
}

// One maps file of the manifest's `maps` list.
struct MapsFile {
    std::vector<MapEntry> map;  // file order

    bool operator==(const MapsFile&) const = default;

    [[nodiscard]] static std::expected<MapsFile, PackFileError> from_toml_str(std::string_view path,
                                                                              std::string_view text);
};

constexpr auto describe(read::Tag<MapsFile>) {
    return read::record("MapsFile", read::strict, read::field("map", &MapsFile::map, read::defaulted));
}

}  // namespace kestrel::pack
