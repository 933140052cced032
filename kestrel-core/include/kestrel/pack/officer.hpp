#pragma once

// The officers file: the named persons of the game with their starting class, stats and equipment.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/pack/decode.hpp"
#include "kestrel/pack/equipment.hpp"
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
    return read::record("OfficerDef", read::lenient,                                //
                        field("id", &OfficerDef::id),                               // 0
                        field("name", &OfficerDef::name),                           // 1
                        field("hanja", &OfficerDef::hanja, defaulted),              // 2
                        field("courtesy", &OfficerDef::courtesy, defaulted),        // 3
                        field("class", &OfficerDef::class_),                        // 4
                        field("level", &OfficerDef::level),                         // 5
                        field("str", &OfficerDef::str),                             // 6
                        field("int", &OfficerDef::int_),                            // 7
                        field("lead", &OfficerDef::lead),                           // 8
                        field("portrait", &OfficerDef::portrait, read::optional),   // 9
                        field("equip", &OfficerDef::equip, defaulted),              // 10
                        field("lord", &OfficerDef::lord, defaulted),                // 11
                        field("fixed_class", &OfficerDef::fixed_class, defaulted),  // 12
                        field("bio", &OfficerDef::bio, defaulted));                 // 13
}

struct OfficersFile {
    std::vector<OfficerDef> officer;  // file order

    bool operator==(const OfficersFile&) const = default;

    static std::expected<OfficersFile, PackFileError> from_toml_str(std::string_view path,
                                                                    std::string_view text);
};

constexpr auto describe(read::Tag<OfficersFile>) {
    return read::record("OfficersFile", read::strict,
                        read::field("officer", &OfficersFile::officer, read::defaulted));
}

}  // namespace kestrel::pack
