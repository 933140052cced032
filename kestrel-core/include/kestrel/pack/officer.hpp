#pragma once

// The officers file: the named persons of the game with their starting class, stats and equipment.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/pack/equipment.hpp"
#include "kestrel/pack/file_error.hpp"
#include "kestrel/read/describe.hpp"

namespace kestrel::pack {

struct OfficerDef {
    std::string id;
    std::string name;
    std::string hanja;
    std::string courtesy;
    std::string class_;  // key "class": the class he joins with
    std::uint32_t level = 0;
    std::int32_t str = 0;
    std::int32_t int_ = 0;  // key "int"
    std::int32_t lead = 0;
    std::optional<std::string> portrait;  // absent: the id is the portrait id
    Equipment equip;
    bool lord = false;
    bool fixed_class = false;  // no item may change his class
    std::string bio;

    bool operator==(const OfficerDef&) const = default;
};

constexpr auto describe(read::Tag<OfficerDef>) {
    using read::defaulted;
    using read::field;
    return read::record(
        "OfficerDef", read::lenient,  //
        field("id", &OfficerDef::id), field("name", &OfficerDef::name),
        field("hanja", &OfficerDef::hanja, defaulted), field("courtesy", &OfficerDef::courtesy, defaulted),
        field("class", &OfficerDef::class_), field("level", &OfficerDef::level),
        field("str", &OfficerDef::str), field("int", &OfficerDef::int_), field("lead", &OfficerDef::lead),
        field("portrait", &OfficerDef::portrait, read::optional),
        field("equip", &OfficerDef::equip, defaulted), field("lord", &OfficerDef::lord, defaulted),
        field("fixed_class", &OfficerDef::fixed_class, defaulted), field("bio", &OfficerDef::bio, defaulted));
}

struct OfficersFile {
    std::vector<OfficerDef> officer;  // file order

    bool operator==(const OfficersFile&) const = default;

    [[nodiscard]] static std::expected<OfficersFile, PackFileError> from_toml_str(std::string_view path,
                                                                                  std::string_view text);
    // The file's TOML text, or the writer's error message.
    [[nodiscard]] std::expected<std::string, std::string> to_toml_string() const;
};

constexpr auto describe(read::Tag<OfficersFile>) {
    return read::record("OfficersFile", read::strict,
                        read::field("officer", &OfficersFile::officer, read::defaulted));
}

}  // namespace kestrel::pack
