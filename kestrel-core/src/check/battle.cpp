/*
 * Checks a battle of a pack and reports errors and warnings under a subject text that names the
 * battle, slot or unit. check_battle drives a BattleCheck whose members are filled step by step:
 * the parsed map, the known names and the occupied tiles are set by earlier steps and read by
 * later ones, so the order of the calls matters. When the map rows do not parse, the tests that
 * need a map are left out and the others still run. check_legend and check_equipment use none of
 * that state and take all they need as arguments.
 */
#include "kestrel/check/battle.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "kestrel/load/media_key.hpp"
#include "kestrel/text/utf8.hpp"
#include "sections.hpp"

namespace kestrel::check {

using detail::error;
using detail::pos_text;
using detail::warning;

namespace detail {

// Tiles lie row by row, so on a map 10 wide position (3, 2) is cell 3 + 2 * 10 = 23, and the value
// there is an index into terrain_ids. Test map.contains(pos) first, as slots() and unit() do: x is
// not compared with the width, so (10, 0) would read cell 10, which belongs to (0, 1). The result
// is null when the cell or the terrain index is out of range.
const std::string* cell_terrain(const map::BattleMap& map, map::Pos pos) {
    auto cell = static_cast<std::size_t>(pos.x) +
                static_cast<std::size_t>(pos.y) * static_cast<std::size_t>(map.width);
    if (cell >= map.tiles.size()) return nullptr;
    std::size_t index = map.tiles[cell];
    return index < map.terrain_ids.size() ? &map.terrain_ids[index] : nullptr;
}

void check_battles(PackCheck& check) {
    for (const auto& [id, battle] : check.pack.battles)
        check_battle(check, battle);
}

}  // namespace detail

namespace {

bool listed(const std::vector<std::string>& list, std::string_view id) {
    return std::ranges::find(list, id) != list.end();
}

// What a check_battle call works with beside the pack.
struct BattleCheck {
    PackCheck& check;
    const pack::BattleDef& battle;
    std::string subject;
    // Stays empty when the rows do not parse, so each use has to test it first.
    std::optional<map::BattleMap> map;
    // The names an ai_target or a story reference may use: the army, the required officers, and
    // the tags and officers of the battle's units.
    NameSet known;
    // Tiles taken by deploy slots and by units without a group.
    std::set<map::Pos> occupied;
    NameSet required_seen;
    NameSet officers_seen;
    NameSet tags_seen;

    const load::LoadedPack& pack() const { return check.pack; }

    void header();
    void parse_map();
    void collect_known_names();
    void deployment();
    void slots();
    void unit(std::size_t number, const pack::UnitSpawn& u);
    bool slot_enterable(const std::string* terrain_id) const;
};

void BattleCheck::header() {
    if (detail::blank(battle.name)) warning(check, subject, "name is empty");
    if (battle.turn_limit == 0) error(check, subject, "turn_limit must be at least 1");
}

// A map borrowed through `use` has its legend and image checked with the maps file; its rows are
// parsed here all the same, since the loader copied them into the battle.
void BattleCheck::parse_map() {
    const auto& m = battle.map;
    if (!m.use) {
        check_legend(check, subject, m.legend);
        if (m.image && !load::is_media_key(*m.image))
            error(check, subject, detail::media_key_message(*m.image));
    }
    auto parsed = map::parse_map_rows(m.rows, m.legend, pack().terrain);
    if (parsed)
        map = std::move(*parsed);
    else
        error(check, subject, fmt::format("map: {}", parsed.error().message()));
}

// Covers the whole unit list before unit() looks at a single entry, so an ai_target may name a
// unit that is listed later.
void BattleCheck::collect_known_names() {
    known = check.army;
    known.insert(battle.deploy.required.begin(), battle.deploy.required.end());
    for (const auto& u : battle.units) {
        if (u.tag) known.insert(*u.tag);
        if (u.officer) known.insert(*u.officer);
    }
}

void BattleCheck::deployment() {
    const auto& d = battle.deploy;
    const auto& officers = pack().officers;
    if (d.max == 0) error(check, subject, "deploy.max must be at least 1");
    if (d.slots.size() < d.max)
        error(check, subject,
              fmt::format("deploy.max is {} but only {} deploy slots exist", d.max, d.slots.size()));
    for (const auto& id : d.required) {
        if (!officers.contains(id))
            error(check, subject, fmt::format("required officer `{}` does not exist", id));
        else if (!required_seen.insert(id).second)
            warning(check, subject, fmt::format("required officer `{}` is listed twice", id));
        if (listed(d.forbidden, id))
            error(check, subject, fmt::format("officer `{}` is both required and forbidden", id));
    }
    for (const auto& id : d.forbidden)
        if (!officers.contains(id))
            error(check, subject, fmt::format("forbidden officer `{}` does not exist", id));
    // Counts each officer once, since required_seen holds no repeats and only officers the pack
    // defines. A lord among the starting officers is added unless he is forbidden. With two
    // required officers, a lord who is not one of them and a max of 2, the set has 3 entries and
    // the error is raised; if the lord is one of the two, it has 2 and passes.
    NameSet must_deploy = required_seen;
    for (const auto& id : pack().campaign.starting_officers) {
        auto o = officers.find(id);
        if (o != officers.end() && o->second.lord && !listed(d.forbidden, id)) must_deploy.insert(id);
    }
    if (must_deploy.size() > d.max)
        error(
            check, subject,
            fmt::format("{} officers must be deployed (required officers and the lord) but deploy.max is {}",
                        must_deploy.size(), d.max));
}

// A move type can enter a terrain when the cost table has an entry for it; the cost itself is not
// read. With check.foot_passable set, the entry must be `foot`; otherwise an entry for one of
// check.move_types is enough. A null or unknown terrain counts as closed.
bool BattleCheck::slot_enterable(const std::string* terrain_id) const {
    const auto* t = terrain_id ? detail::find_terrain(pack(), *terrain_id) : nullptr;
    if (!t) return false;
    if (check.foot_passable) return t->cost.contains("foot");
    return std::ranges::any_of(t->cost,
                               [&](const auto& entry) { return check.move_types.contains(entry.first); });
}

// Has to run before unit(), because it claims the slot tiles in occupied and unit() reports a unit
// that stands on one of them.
void BattleCheck::slots() {
    for (const auto& slot : battle.deploy.slots) {
        const std::string slot_subject = fmt::format("{} deploy slot {}", subject, pos_text(slot));
        if (map) {
            if (!map->contains(slot)) {
                error(check, slot_subject, fmt::format("is outside the {}x{} map", map->width, map->height));
            } else if (const auto* terrain_id = detail::cell_terrain(*map, slot);
                       !slot_enterable(terrain_id)) {
                error(
                    check, slot_subject,
                    fmt::format("is on `{}`, which foot units cannot enter", terrain_id ? *terrain_id : "?"));
            }
        }
        // Kept outside the map test, so a repeated slot is found even when the map did not parse.
        if (!occupied.insert(slot).second) error(check, slot_subject, "is listed twice");
    }
}

std::string_view display_name(const pack::UnitSpawn& u) {
    if (u.tag) return *u.tag;
    if (u.officer) return *u.officer;
    if (u.name) return *u.name;
    return "generic";
}

// The unit's own class when it names one; else, for a unit without a class, its officer's class.
const pack::ClassDef* effective_class(const load::LoadedPack& pack, const pack::UnitSpawn& u) {
    // A class the pack lacks gives null here, with no fallback to the officer's class. unit()
    // reports the unknown class by itself and then leaves out the tests that need a class.
    if (u.class_) {
        auto c = pack.classes.find(*u.class_);
        return c == pack.classes.end() ? nullptr : &c->second;
    }
    if (!u.officer) return nullptr;
    auto o = pack.officers.find(*u.officer);
    if (o == pack.officers.end()) return nullptr;
    auto c = pack.classes.find(o->second.class_);
    return c == pack.classes.end() ? nullptr : &c->second;
}

void BattleCheck::unit(std::size_t number, const pack::UnitSpawn& u) {
    const auto& p = pack();
    const std::string s = fmt::format("{} unit #{} ({})", subject, number, display_name(u));
    if (u.officer) {
        const std::string& id = *u.officer;
        if (!p.officers.contains(id)) error(check, s, fmt::format("unknown officer `{}`", id));
        if (!officers_seen.insert(id).second)
            error(check, s, fmt::format("officer `{}` appears more than once in this battle", id));
        // The first branch applies to units of either side. The second concerns only player units
        // of starting officers, and only when they set a class, level or equipment that would have
        // no effect.
        if (listed(battle.deploy.required, id)) {
            error(check, s, fmt::format("officer `{}` is also a required player officer", id));
        } else if (u.side == variant::Side::Player && listed(p.campaign.starting_officers, id) &&
                   (u.class_ || u.level || u.equip)) {
            warning(
                check, s,
                fmt::format("officer `{0}` is in the starting army: the battle places the army's `{0}` here "
                            "instead of on a deploy slot and ignores this unit's class, level and equipment",
                            id));
        }
        if (u.stats) warning(check, s, "stats are ignored for named officers");
    } else {
        if (!u.class_) error(check, s, "a generic unit needs a class");
        if (!u.level) error(check, s, "a generic unit needs a level");
        if (!u.name) warning(check, s, "a generic unit should have a display name");
    }
    if (u.class_ && !p.classes.contains(*u.class_))
        error(check, s, fmt::format("unknown class `{}`", *u.class_));
    if (u.level && (*u.level == 0 || *u.level > p.rules.level_cap))
        error(check, s, fmt::format("level {} is outside 1..={}", *u.level, p.rules.level_cap));
    // Null when no class can be found. The terrain and equipment family tests are then left out,
    // but the position is still held against the map bounds.
    const pack::ClassDef* cls = effective_class(p, u);
    if (map) {
        if (!map->contains(u.pos)) {
            error(check, s,
                  fmt::format("position {} is outside the {}x{} map", pos_text(u.pos), map->width,
                              map->height));
        } else if (cls) {
            const auto* terrain_id = detail::cell_terrain(*map, u.pos);
            const auto* t = terrain_id ? detail::find_terrain(p, *terrain_id) : nullptr;
            if (!t || !t->cost.contains(cls->move_type)) {
                std::string message =
                    fmt::format("position {} is on `{}`, which move type `{}` cannot enter", pos_text(u.pos),
                                terrain_id ? *terrain_id : "?", cls->move_type);
                // A unit with a group is a reinforcement that gets shifted off a closed tile, so
                // this is only a warning; a unit without a group has no such way out.
                if (u.group)
                    warning(check, s, message + "; the reinforcement will be shifted");
                else
                    error(check, s, std::move(message));
            }
        }
        if (u.ai_pos && !map->contains(*u.ai_pos))
            error(check, s, fmt::format("ai_pos {} is outside the map", pos_text(*u.ai_pos)));
    }
    // For a unit with a group the condition stops before the insert, so it neither claims its tile
    // nor is compared with others. Two reinforcements may share a position, with each other or
    // with a unit that has no group.
    if (!u.group && !occupied.insert(u.pos).second)
        error(check, s,
              fmt::format("position {} is already taken by another unit or a deploy slot", pos_text(u.pos)));
    if (u.tag) {
        if (detail::blank(*u.tag))
            error(check, s, "tag must not be empty");
        else if (!tags_seen.insert(*u.tag).second)
            error(check, s, fmt::format("duplicate tag `{}`", *u.tag));
        // Tags and officer ids end up together in `known`, so a name that is both cannot be told
        // apart there.
        if (p.officers.contains(*u.tag))
            warning(check, s,
                    fmt::format("tag `{}` is also an officer id; references to it are ambiguous", *u.tag));
    }
    if (u.ai == variant::AiMode::Target && !u.ai_target)
        error(check, s, "ai = \"target\" needs an ai_target");
    if (u.ai == variant::AiMode::March && !u.ai_target && !u.ai_pos)
        warning(check, s, "ai = \"march\" without ai_target or ai_pos has nowhere to go; the unit waits");
    // Being in the army is enough to pass, since `known` starts from check.army.
    if (u.ai_target && !known.contains(*u.ai_target))
        error(check, s, fmt::format("ai_target `{}` names no unit of this battle", *u.ai_target));
    if (u.equip) {
        std::optional<std::string_view> family;
        // Without a class the family stays unset, which makes check_equipment skip the family test
        // while it still checks that the items exist and have the right kind.
        if (cls) family = cls->family;
        check_equipment(check, s, *u.equip, family);
    }
    if (u.drop && !p.items.contains(*u.drop))
        error(check, s, fmt::format("drops unknown item `{}`", *u.drop));
}

}  // namespace

void check_battle(PackCheck& check, const pack::BattleDef& battle) {
    // The six empty braces stand for map, known, occupied and the three seen sets, in the order
    // BattleCheck declares them. A member added or moved there has to be matched here.
    BattleCheck b{check, battle, fmt::format("battle {}", battle.id), {}, {}, {}, {}, {}, {}};
    b.header();
    b.parse_map();
    b.collect_known_names();
    b.deployment();
    b.slots();
    for (std::size_t i = 0; i < battle.units.size(); ++i)
        b.unit(i + 1, battle.units[i]);
    if (b.map) detail::check_unattackable_enemies(check, battle, b.subject, *b.map);
    // The story check runs with or without a map and gets a null pointer when there is none,
    // unlike the search for unattackable enemies, which needs a parsed one.
    detail::check_battle_story(check, battle, b.subject, b.map ? &*b.map : nullptr, b.known);
}

void check_legend(PackCheck& check, std::string_view subject, const pack::Legend& legend) {
    for (const auto& [key, terrain] : legend) {
        // Both an empty key and a key of two characters fail here. The terrain is still looked up
        // afterwards, so a single entry can give two errors.
        if (text::count_chars(key) != 1)
            error(check, subject, fmt::format("map legend key `{}` must be exactly one character", key));
        if (!detail::find_terrain(check.pack, terrain))
            error(check, subject, fmt::format("map legend maps `{}` to unknown terrain `{}`", key, terrain));
    }
}

// Gives at most one message per filled slot: a missing item or one of the wrong kind ends the
// checks for that slot. A weapon in the armor slot thus gets the kind error and no family warning
// on top.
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
        // Follows the rule that an item without a family list fits every family; an unset `family`
        // turns the test off.
        if (family && !item->families.empty() &&
            std::ranges::find(item->families, *family) == item->families.end())
            warning(check, subject, fmt::format("`{}` is not meant for class family `{}`", id, *family));
    }
}

}  // namespace kestrel::check
