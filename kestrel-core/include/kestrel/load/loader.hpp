#pragma once

// The pack loader: reads every file of a chain through the host's reader, indexes the records by id,
// merges the packs (a nearer pack's map, battle or scene replaces a deeper one of the same id; ids are
// unique within one pack), expands battle maps that `use` a maps-file entry, and checks that every map
// parses and that the presentation frames fit. The first problem ends the load.

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrel/load/chain.hpp"
#include "kestrel/load/error.hpp"
#include "kestrel/load/loaded_pack.hpp"

namespace kestrel::load {

[[nodiscard]] std::expected<LoadedPack, PackError> load_pack(const PackFileReader& reader);

struct ListedFile {
    std::string path;  // resolved against the top pack's directory
    std::string text;  // without a byte-order mark
};

[[nodiscard]] std::expected<ListedFile, PackError> read_listed_file(const PackFileReader& reader,
                                                                    const PackFileRef& file);

// Records of one rules file (at `path`) by id; an empty (or blank) or repeated id fails.
[[nodiscard]] std::expected<ById<pack::ClassDef>, PackError> index_classes(
    std::string_view path, std::vector<pack::ClassDef> records);
[[nodiscard]] std::expected<ById<pack::StrategyDef>, PackError> index_strategies(
    std::string_view path, std::vector<pack::StrategyDef> records);
[[nodiscard]] std::expected<ById<pack::ItemDef>, PackError> index_items(std::string_view path,
                                                                        std::vector<pack::ItemDef> records);
[[nodiscard]] std::expected<ById<pack::OfficerDef>, PackError> index_officers(
    std::string_view path, std::vector<pack::OfficerDef> records);

// Where the winning definition of an id came from.
struct DefinedIn {
    std::string dir;   // the defining pack's directory
    std::string path;  // the defining file, resolved

    bool operator==(const DefinedIn&) const = default;
};

template <class T>
struct Merged {
    ById<T> records;
    ById<DefinedIn> defined_in;
};

[[nodiscard]] std::expected<Merged<pack::MapEntry>, PackError> load_maps(
    const PackFileReader& reader, const std::vector<PackFileRef>& maps);
[[nodiscard]] std::expected<Merged<pack::BattleDef>, PackError> load_battles(
    const PackFileReader& reader, const std::vector<PackFileRef>& battles);
[[nodiscard]] std::expected<Merged<script::CompiledScene>, PackError> load_scenes(
    const PackFileReader& reader, const std::vector<PackFileRef>& dramas);

// Every legend key must be exactly one character.
[[nodiscard]] std::expected<void, PackError> check_legend_keys(std::string_view path,
                                                               const pack::Legend& legend);

}  // namespace kestrel::load
