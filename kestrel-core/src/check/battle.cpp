#include "kestrel/check/battle.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "kestrel/text/utf8.hpp"
#include "sections.hpp"

namespace kestrel::check {

using detail::error;
using detail::warning;

void check_legend(PackCheck& check, std::string_view subject, const pack::Legend& legend) {
    for (const auto& [key, terrain] : legend) {
        if (text::count_chars(key) != 1)
            error(check, subject, fmt::format("map legend key `{}` must be exactly one character", key));
        if (!detail::find_terrain(check.pack, terrain))
            error(check, subject, fmt::format("map legend maps `{}` to unknown terrain `{}`", key, terrain));
    }
}

void check_equipment(PackCheck& check, std::string_view subject, const pack::Equipment& equipment,
                     std::optional<std::string_view> family) {
    struct Slot {
        std::string_view name;
        const std::optional<std::string>* id;
        pack::ItemKind kind;
    };
    const Slot slots[] = {{"weapon", &equipment.weapon, pack::ItemKind::Weapon},
                          {"armor", &equipment.armor, pack::ItemKind::Armor},
                          {"accessory", &equipment.accessory, pack::ItemKind::Accessory}};
    for (const auto& slot : slots) {
        if (!*slot.id) continue;
        const std::string& id = **slot.id;
        const auto* item = check.pack.find_item(id);
        if (!item) {
            error(check, subject, fmt::format("{} `{}` does not exist", slot.name, id));
            continue;
        }
        if (item->kind != slot.kind) {
            error(check, subject,
                  fmt::format("`{}` ({}) cannot go in the {} slot", id, detail::item_kind_name(item->kind),
                              slot.name));
            continue;
        }
        if (family && !item->families.empty() &&
            std::ranges::find(item->families, *family) == item->families.end())
            warning(check, subject, fmt::format("`{}` is not meant for class family `{}`", id, *family));
    }
}

}  // namespace kestrel::check
