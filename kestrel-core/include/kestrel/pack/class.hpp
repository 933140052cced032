#pragma once

// The classes file: unit classes with their movement, range, powers, troops, learned strategies and
// promotion.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/pack/file_error.hpp"
#include "kestrel/read/describe.hpp"
#include "kestrel/variant/range_spec.hpp"

namespace kestrel::pack {

// A strategy that units of a class know from `level` on.
struct Learn {
    std::uint32_t level = 0;
    std::string id;  // a strategy id

    bool operator==(const Learn&) const = default;
};

constexpr auto describe(read::Tag<Learn>) {
    using read::field;
    return read::record("Learn", read::lenient,  //
                        field("level", &Learn::level), field("id", &Learn::id));
}

struct Promotion {
    std::string to;           // the class promoted into
    std::uint32_t level = 0;  // lowest level at which the promotion may happen
    std::string item;         // the item whose use performs it

    bool operator==(const Promotion&) const = default;
};

constexpr auto describe(read::Tag<Promotion>) {
    using read::field;
    return read::record("Promotion", read::lenient,  //
                        field("to", &Promotion::to), field("level", &Promotion::level),
                        field("item", &Promotion::item));
}

struct ClassDef {
    std::string id;
    std::string name;
    std::string hanja;
    std::string family;  // key of the affinity table and of items' family lists
    std::uint8_t tier = 0;
    std::uint8_t move = 0;
    std::string move_type;  // key into each terrain's cost table
    variant::RangeSpec range;
    std::int32_t atk = 0;
    std::int32_t def = 0;
    std::int32_t hp = 0;                    // troops at level 1
    std::int32_t hp_growth = 0;             // troops added per level above 1
    std::array<std::int32_t, 3> generic{};  // strength, intelligence, leadership of a generic unit
    std::vector<Learn> strategies;
    std::optional<Promotion> promote;
    std::string sprite;
    bool can_counter = false;
    bool provokes_counter = false;
    bool strategy_guard = false;
    bool mp_aura = false;
    std::optional<std::uint32_t> support_exp;  // absent: the game rules' exp_support applies
    std::string desc;

    bool operator==(const ClassDef&) const = default;
};

constexpr auto describe(read::Tag<ClassDef>) {
    using read::defaulted;
    using read::field;
    return read::record(
        "ClassDef", read::lenient,  //
        field("id", &ClassDef::id), field("name", &ClassDef::name),
        field("hanja", &ClassDef::hanja, defaulted), field("family", &ClassDef::family),
        field("tier", &ClassDef::tier), field("move", &ClassDef::move),
        field("move_type", &ClassDef::move_type), field("range", &ClassDef::range),
        field("atk", &ClassDef::atk), field("def", &ClassDef::def), field("hp", &ClassDef::hp),
        field("hp_growth", &ClassDef::hp_growth), field("generic", &ClassDef::generic),
        field("strategies", &ClassDef::strategies, defaulted),
        field("promote", &ClassDef::promote, read::optional), field("sprite", &ClassDef::sprite),
        field("can_counter", &ClassDef::can_counter, defaulted),
        field("provokes_counter", &ClassDef::provokes_counter, defaulted),
        field("strategy_guard", &ClassDef::strategy_guard, defaulted),
        field("mp_aura", &ClassDef::mp_aura, defaulted),
        field("support_exp", &ClassDef::support_exp, read::optional),
        field("desc", &ClassDef::desc, defaulted));
}

struct ClassesFile {
    std::vector<ClassDef> class_;  // key "class"; file order

    bool operator==(const ClassesFile&) const = default;

    [[nodiscard]] static std::expected<ClassesFile, PackFileError> from_toml_str(std::string_view path,
                                                                                 std::string_view text);
    // The file's TOML text, or the writer's error message.
    [[nodiscard]] std::expected<std::string, std::string> to_toml_string() const;
};

constexpr auto describe(read::Tag<ClassesFile>) {
    return read::record("ClassesFile", read::strict,
                        read::field("class", &ClassesFile::class_, read::defaulted));
}

}  // namespace kestrel::pack
