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
    return read::record(
        "ItemDef", read::lenient,  //
        field("id", &ItemDef::id), field("name", &ItemDef::name), field("hanja", &ItemDef::hanja, defaulted),
        field("kind", &ItemDef::kind), field("price", &ItemDef::price, defaulted),
        field("desc", &ItemDef::desc, defaulted), field("families", &ItemDef::families, defaulted),
        field("atk_pct", &ItemDef::atk_pct, defaulted), field("def_pct", &ItemDef::def_pct, defaulted),
        field("move_bonus", &ItemDef::move_bonus, defaulted),
        field("regen_hp", &ItemDef::regen_hp, defaulted),
        field("regen_morale", &ItemDef::regen_morale, defaulted),
        field("effects", &ItemDef::effects, defaulted), field("strategy", &ItemDef::strategy, read::optional),
        field("battle_use", &ItemDef::battle_use, defaulted), field("icon", &ItemDef::icon, defaulted));
}

struct ItemsFile {
    std::vector<ItemDef> item;  // file order

    bool operator==(const ItemsFile&) const = default;

    [[nodiscard]] static std::expected<ItemsFile, PackFileError> from_toml_str(std::string_view path,
                                                                               std::string_view text);
    // The file's TOML text, or the writer's error message.
    [[nodiscard]] std::expected<std::string, std::string> to_toml_string() const;
};

constexpr auto describe(read::Tag<ItemsFile>) {
    return read::record("ItemsFile", read::strict, read::field("item", &ItemsFile::item, read::defaulted));
}

}  // namespace kestrel::pack
