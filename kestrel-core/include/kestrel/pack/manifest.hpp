#pragma once

// pack.toml: a pack's identity, the pack it extends, its presentation and the paths of its files.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/pack/file_error.hpp"
#include "kestrel/pack/presentation.hpp"
#include "kestrel/read/describe.hpp"

namespace kestrel::pack {

// Paths of the five rules files, relative to the pack's directory; an absent one comes from a pack
// further up the chain.
struct RulesFiles {
    std::optional<std::string> game;
    std::optional<std::string> terrain;
    std::optional<std::string> classes;
    std::optional<std::string> strategies;
    std::optional<std::string> items;

    bool operator==(const RulesFiles&) const = default;
};

constexpr auto describe(read::Tag<RulesFiles>) {
    using read::field;
    using read::optional;
    return read::record(
        "RulesFiles", read::lenient,  //
        field("game", &RulesFiles::game, optional), field("terrain", &RulesFiles::terrain, optional),
        field("classes", &RulesFiles::classes, optional),
        field("strategies", &RulesFiles::strategies, optional), field("items", &RulesFiles::items, optional));
}

// The whole of pack.toml. Paths are taken as written; the pack loader judges their form.
struct PackManifest {
    std::string id;
    std::string name;
    std::string version;
    std::vector<std::string> authors;
    std::string license;
    std::string description;
    std::optional<std::string> extends;  // the parent pack's directory, relative to this pack's
    Presentation presentation;
    RulesFiles rules;
    std::optional<std::string> officers;
    std::optional<std::string> campaign;
    std::vector<std::string> battles;
    std::vector<std::string> dramas;
    std::vector<std::string> maps;

    bool operator==(const PackManifest&) const = default;

    // `text` has had any byte-order mark removed by the caller.
    [[nodiscard]] static std::expected<PackManifest, PackFileError> from_toml_str(std::string_view path,
                                                                                  std::string_view text);
};

constexpr auto describe(read::Tag<PackManifest>) {
    using read::defaulted;
    using read::field;
    using read::optional;
    return read::record(
        "PackManifest", read::lenient,  //
        field("id", &PackManifest::id), field("name", &PackManifest::name),
        field("version", &PackManifest::version), field("authors", &PackManifest::authors, defaulted),
        field("license", &PackManifest::license, defaulted),
        field("description", &PackManifest::description, defaulted),
        field("extends", &PackManifest::extends, optional),
        field("presentation", &PackManifest::presentation, defaulted),
        field("rules", &PackManifest::rules, defaulted), field("officers", &PackManifest::officers, optional),
        field("campaign", &PackManifest::campaign, optional),
        field("battles", &PackManifest::battles, defaulted),
        field("dramas", &PackManifest::dramas, defaulted), field("maps", &PackManifest::maps, defaulted));
}

}  // namespace kestrel::pack
