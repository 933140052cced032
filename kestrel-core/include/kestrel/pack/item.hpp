#pragma once

// The items file: equipment that officers carry and consumables used in battle or in camp.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/pack/file_error.hpp"
#include "kestrel/read/describe.hpp"
#include "kestrel/variant/effect.hpp"

namespace kestrel::pack {

// The slot an item is equipped in; a consumable is never equipped.
enum class ItemKind : std::uint8_t { Weapon, Armor, Accessory, Consumable };

constexpr auto describe(read::Tag<ItemKind>) {
    return read::enumeration<ItemKind>("ItemKind", "weapon", "armor", "accessory", "consumable");
}

struct ItemDef {
    std::string id;
    std::string name;
    std::string hanja;
    ItemKind kind = ItemKind::Weapon;
    std::uint32_t price = 0;  // 0: neither bought nor sold
    std::string desc;
    std::vector<std::string> families;  // empty: every family may equip it
    std::int32_t atk_pct = 0;           // weapon slot; 0 or less: no change
    std::int32_t def_pct = 0;           // armor slot; 0 or less: no change
    std::int32_t move_bonus = 0;        // accessory slot
    std::int32_t regen_hp = 0;          // any slot
    std::int32_t regen_morale = 0;      // any slot
    std::vector<variant::Effect> effects;
    std::optional<std::string> strategy;  // cast when used in battle
    bool battle_use = false;
    std::string icon;  // empty: the icon named by the kind's text

    bool operator==(const ItemDef&) const = default;
};

constexpr auto describe(read::Tag<ItemDef>) {
    using read::defaulted;
    using read::field;
    return read::record("ItemDef", read::lenient,                                  //
                        field("id", &ItemDef::id),                                 // 0
                        field("name", &ItemDef::name),                             // 1
                        field("hanja", &ItemDef::hanja, defaulted),                // 2
                        field("kind", &ItemDef::kind),                             // 3
                        field("price", &ItemDef::price, defaulted),                // 4
                        field("desc", &ItemDef::desc, defaulted),                  // 5
                        field("families", &ItemDef::families, defaulted),          // 6
                        field("atk_pct", &ItemDef::atk_pct, defaulted),            // 7
                        field("def_pct", &ItemDef::def_pct, defaulted),            // 8
                        field("move_bonus", &ItemDef::move_bonus, defaulted),      // 9
                        field("regen_hp", &ItemDef::regen_hp, defaulted),          // 10
                        field("regen_morale", &ItemDef::regen_morale, defaulted),  // 11
                        field("effects", &ItemDef::effects, defaulted),            // 12
                        field("strategy", &ItemDef::strategy, read::optional),     // 13
                        field("battle_use", &ItemDef::battle_use, defaulted),      // 14
                        field("icon", &ItemDef::icon, defaulted));                 // 15
}

struct ItemsFile {
    std::vector<ItemDef> item;  // file order

    bool operator==(const ItemsFile&) const = default;

    [[nodiscard]] static std::expected<ItemsFile, PackFileError> from_toml_str(std::string_view path,
                                                                               std::string_view text);
};

constexpr auto describe(read::Tag<ItemsFile>) {
    return read::record("ItemsFile", read::strict, read::field("item", &ItemsFile::item, read::defaulted));
}

}  // namespace kestrel::pack
