#pragma once

// One effect of a strategy or an item, tagged by the key "type".

#include <cstdint>
#include <string>
#include <variant>

#include "kestrel/read/describe.hpp"
#include "kestrel/variant/plain_enums.hpp"

namespace kestrel::variant {

// The variants, kept outside Effect so that their member initialisers are complete before the
// std::variant that holds them is.
namespace effect {

struct Damage {
    std::int32_t power = 0;
    bool operator==(const Damage&) const = default;
};
struct Heal {
    std::int32_t power = 0;
    bool operator==(const Heal&) const = default;
};
struct Morale {
    std::int32_t amount = 0;  // negative lowers morale
    bool operator==(const Morale&) const = default;
};
struct Status {
    StatusKind status = StatusKind::Confused;
    std::uint8_t turns = 0;
    bool operator==(const Status&) const = default;
};
// Into the class named by the promotion of the officer's present class.
struct Promote {
    bool operator==(const Promote&) const = default;
};
struct ChangeClass {
    std::string to;  // a class id
    bool operator==(const ChangeClass&) const = default;
};

}  // namespace effect

struct Effect {
    using Damage = effect::Damage;
    using Heal = effect::Heal;
    using Morale = effect::Morale;
    using Status = effect::Status;
    using Promote = effect::Promote;
    using ChangeClass = effect::ChangeClass;

    std::variant<Damage, Heal, Morale, Status, Promote, ChangeClass> value;

    // The effect as the converters' notes show it: `Damage { power: 12 }`, `Promote`,
    // `ChangeClass { to: "lancer" }`.
    [[nodiscard]] std::string debug_text() const;

    bool operator==(const Effect&) const = default;
};

constexpr auto describe(read::Tag<Effect>) {
    using read::alternative;
    using read::field;
    return read::tagged(
        "Effect", "type", &Effect::value,
        alternative<Effect::Damage>("damage", "Damage", field("power", &Effect::Damage::power)),
        alternative<Effect::Heal>("heal", "Heal", field("power", &Effect::Heal::power)),
        alternative<Effect::Morale>("morale", "Morale", field("amount", &Effect::Morale::amount)),
        alternative<Effect::Status>("status", "Status", field("status", &Effect::Status::status),
                                    field("turns", &Effect::Status::turns)),
        alternative<Effect::Promote>("promote", "Promote"),
        alternative<Effect::ChangeClass>("change_class", "ChangeClass",
                                         field("to", &Effect::ChangeClass::to)));
}

}  // namespace kestrel::variant
