/*
 * Builds the opening state of a battle from the pack's definition and the campaign's progress.
 * `setup_battle` drives it: it parses the map, lets `army_roster` pick the officers, seats them on
 * the deploy slots and then adds the units the battle file places. Roster officers become units
 * through `unit_from_officer`, other units through `spawn_unit`, and both share the same formulas
 * for hp, mp and morale. The first problem found ends the setup with a `SetupError`, so a caller
 * gets either a whole state or none. A unit's id is its index in the unit list, so units must be
 * appended in the order their ids are given out.
 */
#include "kestrel/battle/setup.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "kestrel/load/loaded_pack.hpp"

namespace kestrel::battle {

namespace {

constexpr std::int64_t kI32Max = std::numeric_limits<std::int32_t>::max();

// The pointer leads into the campaign's roster and is null for an unknown id; it must not outlive
// a change to that roster.
const OfficerState* roster_entry(const CampaignState& campaign, std::string_view id) {
    auto it = std::find_if(campaign.roster.begin(), campaign.roster.end(),
                           [&](const OfficerState& o) { return o.id == id; });
    return it == campaign.roster.end() ? nullptr : &*it;
}

// The officer is in the roster and not away.
bool present(const CampaignState& campaign, std::string_view id) {
    const OfficerState* o = roster_entry(campaign, id);
    return o != nullptr && !o->away;
}

bool contains(std::span<const std::string> list, std::string_view id) {
    return std::find(list.begin(), list.end(), id) != list.end();
}

// The first filled slot, in the order weapon, armor, accessory, that names no item of the pack.
const std::string* unknown_equipment(const load::LoadedPack& pack, const pack::Equipment& e) {
    // Empty slots pass. The result points into `e`, so `e` must outlive it.
    for (const auto* slot : {&e.weapon, &e.armor, &e.accessory})
        if (*slot && !pack.items.contains(**slot)) return &**slot;
    return nullptr;
}

// Class hp plus growth for each level after the first, held between 1 and the 32-bit maximum. With
// hp 100, growth 10 and level 5 it is 100 + 10 x 4 = 140. Callers raise level 0 to 1 first, or one
// growth would be taken off.
std::int32_t max_hp_at(const pack::ClassDef& cls, std::uint32_t level) {
    // Fits 64 bits for every 32-bit hp, growth and level.
    const std::int64_t hp = std::int64_t{cls.hp} + std::int64_t{cls.hp_growth} * (std::int64_t{level} - 1);
    return static_cast<std::int32_t>(std::min(std::max<std::int64_t>(hp, 1), kI32Max));
}

// Level plus 10, times intellect, divided by 40 and rounded down: level 10 with intellect 80 gives
// 20 x 80 / 40 = 40. Negative intellect or a negative cap counts as 0.
std::int32_t max_mp_at(std::uint32_t level, std::int32_t intellect, std::int32_t mp_cap) {
    // (2^32 + 9) x (2^31 - 1) is beyond signed 64 bits, within unsigned.
    const std::uint64_t mp =
        (std::uint64_t{level} + 10) * static_cast<std::uint64_t>(std::max(intellect, 0)) / 40;
    return static_cast<std::int32_t>(
        std::min<std::uint64_t>(mp, static_cast<std::uint64_t>(std::max(mp_cap, 0))));
}

std::int32_t start_morale(const load::LoadedPack& pack) {
    return std::min(std::max(pack.rules.morale_start, 0), 100);
}

// Names a spawn in error messages by the most specific thing it has, down to its position.
std::string label_of(const pack::UnitSpawn& s) {
    if (s.tag) return *s.tag;
    if (s.officer) return *s.officer;
    if (s.name) return *s.name;
    return "unit at " + debug_text(s.pos);
}

SetupError invalid(std::string message) {
    return SetupError::invalid(std::move(message));
}

// A unit the battle file places, before its behaviour fields.
std::expected<Unit, SetupError> spawn_unit(const load::LoadedPack& pack, const CampaignState& campaign,
                                           const pack::UnitSpawn& s, std::uint64_t id,
                                           const std::string& label) {
    // An officer the player has with him comes in with his campaign level, stats, class and
    // equipment, and those fields of the spawn are ignored. One who is away or not in the roster
    // is built from the pack's definition below.
    if (s.side == Side::Player && s.officer && present(campaign, *s.officer)) {
        auto unit = unit_from_officer(pack, id, *roster_entry(campaign, *s.officer), s.pos.x, s.pos.y);
        if (!unit) return std::unexpected(invalid(std::move(unit.error())));
        return std::move(*unit);
    }

    Unit u;
    std::uint32_t level = 0;
    std::array<std::int32_t, 3> stats{};
    if (!s.officer) {
        // A generic unit has no officer definition to fall back on, so class and level are
        // required; name and stats can come from the class.
        if (!s.class_) return std::unexpected(invalid(fmt::format("generic unit `{}` needs a class", label)));
        auto cls = pack.classes.find(*s.class_);
        if (cls == pack.classes.end())
            return std::unexpected(
                invalid(fmt::format("unit `{}` has unknown class `{}`", label, *s.class_)));
        if (!s.level) return std::unexpected(invalid(fmt::format("generic unit `{}` needs a level", label)));
        u.name = s.name ? *s.name : cls->second.name;
        u.class_ = *s.class_;
        level = *s.level;
        stats = s.stats ? *s.stats : cls->second.generic;
        if (s.equip) u.equip = *s.equip;
    } else {
        auto def = pack.officers.find(*s.officer);
        if (def == pack.officers.end())
            return std::unexpected(
                invalid(fmt::format("spawn `{}` names unknown officer `{}`", label, *s.officer)));
        const pack::OfficerDef& o = def->second;
        u.name = o.name;
        // For an officer the spawn's class, level and equipment override the definition, while the
        // three stats come from the definition alone.
        u.class_ = s.class_ ? *s.class_ : o.class_;
        level = s.level ? *s.level : o.level;
        stats = {o.str, o.int_, o.lead};
        u.equip = s.equip ? *s.equip : o.equip;
        u.officer = o.id;
        u.portrait = o.portrait ? *o.portrait : o.id;
        // The same officer on another side is no lord.
        u.lord = s.side == Side::Player && o.lord;
    }

    // An officer's class hasn't been checked yet at this point, whether it came from the spawn or
    // the definition.
    auto cls = pack.classes.find(u.class_);
    if (cls == pack.classes.end())
        return std::unexpected(invalid(fmt::format("unit `{}` has unknown class `{}`", label, u.class_)));
    if (const std::string* item = unknown_equipment(pack, u.equip))
        return std::unexpected(invalid(fmt::format("`{}` has unknown equipment `{}`", label, *item)));
    // Has to come before the hp and mp formulas, which count from level 1.
    if (level == 0) level = 1;
    // Difficulty moves just the enemy side; the other sides keep the level they were given.
    if (s.side == Side::Enemy) level = enemy_level(campaign.difficulty, level, pack.rules.level_cap);

    u.id = id;
    u.side = s.side;
    u.level = level;
    u.str = stats[0];
    u.int_ = stats[1];
    u.lead = stats[2];
    u.max_hp = u.hp = max_hp_at(cls->second, level);
    u.max_mp = u.mp = max_mp_at(level, u.int_, pack.rules.mp_cap);
    u.morale = start_morale(pack);
    u.pos = s.pos;
    u.facing = Dir::Down;
    return u;
}

// The behaviour a battle file gives every unit it places, roster officers included.
void apply_behaviour(Unit& u, const pack::UnitSpawn& s) {
    // Replaces the aggressive default that `officer_unit` sets for roster officers.
    u.ai = s.ai;
    u.ai_target = s.ai_target;
    u.ai_pos = s.ai_pos;
    // A guard without a post guards the tile it starts on.
    if (!u.ai_pos && s.ai == AiMode::Guard) u.ai_pos = s.pos;
    u.commander = s.commander;
    u.tag = s.tag;
    u.group = s.group;
    u.drop = s.drop;
    // Units in a group wait hidden, the others start active.
    u.state = s.group ? UnitState::Hidden : UnitState::Active;
}

// Expects the units in their final order. Each pair is compared once, with the earlier unit named
// first in the message.
std::expected<void, SetupError> check_start_positions(const std::vector<Unit>& units,
                                                      const map::BattleMap& m) {
    for (std::size_t i = 0; i < units.size(); ++i) {
        const Unit& u = units[i];
        if (u.pos.x < 0 || u.pos.y < 0 || u.pos.x >= m.width || u.pos.y >= m.height)
            return std::unexpected(
                invalid(fmt::format("unit `{}` is placed outside the map at {}", u.name, debug_text(u.pos))));
        // A unit that isn't active may share its tile, but the bounds check above still holds for
        // it.
        if (!u.active()) continue;
        for (std::size_t j = 0; j < i; ++j) {
            if (units[j].active() && units[j].pos == u.pos)
                return std::unexpected(invalid(fmt::format("units `{}` and `{}` both start on {}",
                                                           units[j].name, u.name, debug_text(u.pos))));
        }
    }
    return {};
}

}  // namespace

std::string SetupError::text() const {
    if (const auto* nf = std::get_if<BattleNotFound>(&value))
        return fmt::format("unknown battle `{}`", nf->battle_id);
    return fmt::format("battle setup failed: {}", std::get<Invalid>(value).message);
}

std::int32_t enemy_level_offset(Difficulty difficulty) {
    switch (difficulty) {
        case Difficulty::Easy:
            return -2;
        case Difficulty::Normal:
            return 0;
        case Difficulty::Hard:
            return 2;
    }
    // Reached by a value outside the named difficulties, which then shifts nothing.
    return 0;
}

// Shifts a level by the difficulty and treats level 0 as 1. On Easy, level 1 moves to -1 and is
// raised to 1 again. On Hard with a cap of 50, level 49 moves to 51 and is held to 50.
std::uint32_t enemy_level(Difficulty difficulty, std::uint32_t level, std::uint32_t level_cap) {
    const std::uint32_t l = level == 0 ? 1 : level;
    const std::int64_t moved = std::int64_t{l} + enemy_level_offset(difficulty);
    // A level that falls or stays is not held to the cap, so a spawn already above it keeps its
    // level on Normal.
    if (moved <= std::int64_t{l}) return static_cast<std::uint32_t>(std::max<std::int64_t>(moved, 1));
    // Saturates at the top of the range instead of wrapping to a tiny level.
    const auto raised = static_cast<std::uint32_t>(
        std::min<std::int64_t>(moved, std::int64_t{std::numeric_limits<std::uint32_t>::max()}));
    // The cap limits the raise without lowering the base: level 60 with a cap of 50 stays 60 on
    // Hard.
    return std::min(raised, std::max(l, level_cap));
}

// Picks who fights: required officers first, then lords, then the chosen ones. Lords and chosen
// officers come in roster order, so the order of `chosen` has no effect.
std::vector<std::string> army_roster(const load::LoadedPack& pack, const pack::BattleDef& battle,
                                     const CampaignState& campaign, std::span<const std::string> chosen) {
    const auto& deploy = battle.deploy;
    std::vector<std::string> army;
    auto add = [&](const std::string& id) {
        // This check applies to all three groups, so a forbidden officer stays out even if he is
        // required or a lord, and nobody enters twice.
        if (!present(campaign, id) || contains(deploy.forbidden, id) || contains(army, id)) return;
        army.push_back(id);
    };
    for (const auto& id : deploy.required)
        add(id);
    for (const auto& o : campaign.roster) {
        auto def = pack.officers.find(o.id);
        if (def != pack.officers.end() && def->second.lord) add(o.id);
    }
    for (const auto& o : campaign.roster)
        if (contains(chosen, o.id)) add(o.id);
    // With a maximum of 5 and 4 slots there is room for 4. The cut is made at the end of the list,
    // so chosen officers go first and required ones last.
    const std::size_t room = std::min<std::size_t>(deploy.max, deploy.slots.size());
    if (army.size() > room) army.resize(room);
    return army;
}

// Checks the officer, his class and his equipment against the pack before building the unit, and
// gives the reason as text if one is missing.
std::expected<Unit, std::string> unit_from_officer(const load::LoadedPack& pack, std::uint64_t unit_id,
                                                   const OfficerState& officer, std::int32_t x,
                                                   std::int32_t y) {
    auto def = pack.officers.find(officer.id);
    if (def == pack.officers.end()) return std::unexpected(fmt::format("unknown officer `{}`", officer.id));
    auto cls = pack.classes.find(officer.class_);
    if (cls == pack.classes.end())
        return std::unexpected(
            fmt::format("officer `{}` has unknown class `{}`", officer.id, officer.class_));
    if (const std::string* item = unknown_equipment(pack, officer.equip))
        return std::unexpected(fmt::format("`{}` has unknown equipment `{}`", officer.id, *item));

    const pack::OfficerDef& o = def->second;
    // The optional can't be empty here: a missing class is its sole reason to be, and the class
    // was found above.
    Unit u = *officer_unit(pack, unit_id, officer, x, y);
    u.name = o.name;
    u.lord = o.lord;
    u.portrait = o.portrait ? *o.portrait : o.id;
    return u;
}

// Builds a player unit from the roster entry alone. It checks neither the officer's definition nor
// the equipment, and leaves name, lord and portrait to the caller; it gives none if the pack lacks
// the class.
std::optional<Unit> officer_unit(const load::LoadedPack& pack, std::uint64_t unit_id,
                                 const OfficerState& officer, std::int32_t x, std::int32_t y) {
    auto cls = pack.classes.find(officer.class_);
    if (cls == pack.classes.end()) return std::nullopt;
    const std::uint32_t level = officer.level == 0 ? 1 : officer.level;
    Unit u;
    u.id = unit_id;
    u.side = Side::Player;
    u.officer = officer.id;
    u.class_ = officer.class_;
    u.level = level;
    u.exp = officer.exp;
    u.str = officer.str;
    u.int_ = officer.int_;
    u.lead = officer.lead;
    // Units start with full hp and mp, whatever happened in an earlier battle.
    u.max_hp = u.hp = max_hp_at(cls->second, level);
    u.max_mp = u.mp = max_mp_at(level, officer.int_, pack.rules.mp_cap);
    u.morale = start_morale(pack);
    u.pos = {x, y};
    u.facing = Dir::Down;
    u.equip = officer.equip;
    u.ai = AiMode::Aggressive;
    u.state = UnitState::Active;
    return u;
}

// `seed` becomes the state of the battle's random generator, so the same pack, campaign and seed
// give the same opening state.
std::expected<BattleState, SetupError> setup_battle(const load::LoadedPack& pack, std::string_view battle_id,
                                                    const CampaignState& campaign, std::uint64_t seed) {
    auto found = pack.battles.find(battle_id);
    if (found == pack.battles.end()) return std::unexpected(SetupError::not_found(std::string(battle_id)));
    const pack::BattleDef& battle = found->second;

    auto parsed = map::parse_map_rows(battle.map.rows, battle.map.legend, pack.terrain);
    if (!parsed)
        return std::unexpected(
            invalid(fmt::format("map of battle `{}`: {}", battle.id, parsed.error().message())));

    // With nobody picked for deployment, the whole roster counts as chosen, and `army_roster` then
    // cuts it to the room there is.
    std::vector<std::string> whole_roster;
    if (campaign.deployed.empty())
        for (const auto& o : campaign.roster)
            whole_roster.push_back(o.id);
    const auto army =
        army_roster(pack, battle, campaign, campaign.deployed.empty() ? whole_roster : campaign.deployed);

    std::vector<Unit> units;
    std::size_t next_slot = 0;
    for (const auto& id : army) {
        // A player unit of the battle file that names him places him itself.
        const bool placed_by_file = present(campaign, id) &&
                                    std::any_of(battle.units.begin(), battle.units.end(), [&](const auto& s) {
                                        return s.side == Side::Player && s.officer == id;
                                    });
        // He takes no slot, so the next officer gets it. With slots A, B and C and the second of
        // three officers placed by the file, the first stands on A, the third on B, and C stays
        // free.
        if (placed_by_file) continue;
        if (next_slot == battle.deploy.slots.size()) break;
        const Pos slot = battle.deploy.slots[next_slot++];
        const OfficerState* entry = roster_entry(campaign, id);
        if (entry == nullptr)
            return std::unexpected(invalid(fmt::format("deployed officer `{}` is not in the army", id)));
        auto unit = unit_from_officer(pack, units.size(), *entry, slot.x, slot.y);
        if (!unit) return std::unexpected(invalid(std::move(unit.error())));
        units.push_back(std::move(*unit));
    }

    // Two passes put the units without a group ahead of the grouped ones, each in file order. As
    // ids follow this order, swapping the passes would renumber the units.
    for (const bool grouped : {false, true}) {
        for (const auto& s : battle.units) {
            if (s.group.has_value() != grouped) continue;
            const std::string label = label_of(s);
            if (s.drop && !pack.items.contains(*s.drop))
                return std::unexpected(
                    invalid(fmt::format("unit `{}` drops unknown item `{}`", label, *s.drop)));
            // Runs for each spawn, so a roster officer named here joins even if `army_roster` left
            // him out.
            auto unit = spawn_unit(pack, campaign, s, units.size(), label);
            if (!unit) return std::unexpected(std::move(unit.error()));
            apply_behaviour(*unit, s);
            units.push_back(std::move(*unit));
        }
    }

    // Must come before the map is moved into the state below.
    if (auto ok = check_start_positions(units, *parsed); !ok) return std::unexpected(std::move(ok.error()));

    BattleState state;
    state.battle_id = std::string(battle_id);
    state.map = std::move(*parsed);
    state.units = std::move(units);
    state.turn = 1;
    state.turn_limit = battle.turn_limit;
    state.phase = Side::Player;
    state.weather = Weather::Clear;
    state.rng.state = seed;
    // One entry for each event and treasure of the battle, in the pack's order, none of them used
    // yet.
    state.fired.assign(battle.events.size(), false);
    state.treasures_taken.assign(battle.treasures.size(), false);
    state.inventory = campaign.inventory;
    // Kept apart from the battle's own flags, so that `changed_flags` can tell a new value from
    // one the campaign already had.
    state.start_flags = campaign.flags;
    state.extended_rules = campaign.extended_rules;
    return state;
}

}  // namespace kestrel::battle
