#pragma once

// The strategies file: actions other than a plain attack, cast at a cost in MP.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/pack/file_error.hpp"
#include "kestrel/read/describe.hpp"
#include "kestrel/variant/effect.hpp"
#include "kestrel/variant/range_spec.hpp"

namespace kestrel::pack {

enum class StrategyKind : std::uint8_t { Attack, Heal, Support };

constexpr auto describe(read::Tag<StrategyKind>) {
    return read::enumeration<StrategyKind>("StrategyKind", "attack", "heal", "support");
}

// The cells around the aimed cell that a strategy reaches.
enum class Area : std::uint8_t {
    Single,      // the aimed cell
    Cross,       // the aimed cell and its four orthogonal neighbours
    AllInRange,  // every cell of the range; aimed at the caster's own cell
};

constexpr auto describe(read::Tag<Area>) {
    return read::enumeration<Area>("Area", "single", "cross", "all_in_range");
}

// Which units on the reached cells a strategy affects.
enum class TargetSide : std::uint8_t {
    Enemy,  // units hostile to the caster, each hit on a roll
    Ally,   // units of the caster's side, the caster included
};

constexpr auto describe(read::Tag<TargetSide>) {
    return read::enumeration<TargetSide>("TargetSide", "enemy", "ally");
}

struct StrategyDef {
    std::string id;
    std::string name;
    std::string hanja;
    StrategyKind kind = StrategyKind::Attack;
    std::int32_t mp = 0;  // below 1 costs nothing
    variant::RangeSpec range;
    Area area = Area::Single;
    TargetSide target = TargetSide::Enemy;
    std::optional<std::string> element;    // absent: no terrain or weather condition
    std::vector<variant::Effect> effects;  // applied in this order to each affected unit
    std::string fx;                        // effect animation id; empty: none
    std::string desc;

    bool operator==(const StrategyDef&) const = default;
};

constexpr auto describe(read::Tag<StrategyDef>) {
    using read::defaulted;
    using read::field;
    return read::record("StrategyDef", read::lenient,  //
                        field("id", &StrategyDef::id), field("name", &StrategyDef::name),
                        field("hanja", &StrategyDef::hanja, defaulted), field("kind", &StrategyDef::kind),
                        field("mp", &StrategyDef::mp), field("range", &StrategyDef::range),
                        field("area", &StrategyDef::area), field("target", &StrategyDef::target),
                        field("element", &StrategyDef::element, read::optional),
                        field("effects", &StrategyDef::effects), field("fx", &StrategyDef::fx, defaulted),
                        field("desc", &StrategyDef::desc, defaulted));
}

struct StrategiesFile {
    std::vector<StrategyDef> strategy;  // file order

    bool operator==(const StrategiesFile&) const = default;

    [[nodiscard]] static std::expected<StrategiesFile, PackFileError> from_toml_str(std::string_view path,
                                                                                    std::string_view text);
    // The file's TOML text, or the writer's error message.
    [[nodiscard]] std::expected<std::string, std::string> to_toml_string() const;
};

constexpr auto describe(read::Tag<StrategiesFile>) {
    return read::record("StrategiesFile", read::strict,
                        read::field("strategy", &StrategiesFile::strategy, read::defaulted));
}

}  // namespace kestrel::pack
