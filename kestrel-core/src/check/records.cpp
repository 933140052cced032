// The class, strategy, item, officer and map sections of check_pack.

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "kestrel/battle/range.hpp"
#include "kestrel/check/battle.hpp"
#include "kestrel/load/media_key.hpp"
#include "sections.hpp"

namespace kestrel::check::detail {

namespace {

using variant::Effect;

// The spec must hold a named shape, because std::get throws on an offset list. Both callers get
// here only after parse_range_spec gave no value.
const std::string& range_name(const variant::RangeSpec& range) {
    return std::get<variant::RangeSpec::Shape>(range.value).name;
}

bool has_effect_promote(const pack::ItemDef& item) {
    return std::ranges::any_of(
        item.effects, [](const Effect& e) { return std::holds_alternative<Effect::Promote>(e.value); });
}

// Levels count from 1 and the cap itself is allowed: with a cap of 50, 1 and 50 pass while 0 and
// 51 do not. With a cap of 0 no level passes.
bool outside_level_range(std::uint32_t level, std::uint32_t level_cap) {
    return level == 0 || level > level_cap;
}

// cost_keys holds the move types that at least one terrain has a cost for, built once by
// check_classes. Findings do not end the function, so one class can collect several messages.
void check_class(PackCheck& check, const pack::ClassDef& c, const NameSet& cost_keys) {
    const auto& pack = check.pack;
    const auto level_cap = pack.rules.level_cap;
    const std::string subject = fmt::format("class {}", c.id);
    if (blank(c.name)) warning(check, subject, "name is empty");
    if (blank(c.family)) error(check, subject, "family must not be empty");
    if (!cost_keys.contains(c.move_type))
        error(check, subject,
              fmt::format("move type `{}` has a cost on no terrain, so units of this class can never move",
                          c.move_type));
    // offsets is still in scope in the else branch, so it is dereferenced only when the range was
    // understood.
    if (auto offsets = battle::parse_range_spec(c.range); !offsets)
        error(check, subject, fmt::format("unknown attack range `{}`", range_name(c.range)));
    else if (std::ranges::find(*offsets, variant::Offset{0, 0}) != offsets->end())
        warning(check, subject, "attack range includes the unit's own tile");
    if (c.hp < 1) error(check, subject, "hp must be positive");
    if (c.hp_growth < 0)
        warning(check, subject, "hp_growth is negative: units lose troops when they level up");
    if (c.tier == 0 || c.tier > 3) warning(check, subject, "tier should be 1, 2 or 3");
    if (blank(c.sprite)) error(check, subject, "sprite key must not be empty");
    if (std::ranges::any_of(c.generic, [](std::int32_t v) { return v < 0 || v > 100; }))
        warning(check, subject, "generic [str, int, lead] should be within 0..=100");
    for (const auto& learn : c.strategies) {
        if (!pack.strategies.contains(learn.id))
            error(check, subject, fmt::format("learns unknown strategy `{}`", learn.id));
        // Tested apart from the lookup above, so an unknown strategy learned at level 0 gets both
        // messages.
        if (outside_level_range(learn.level, level_cap))
            warning(check, subject,
                    fmt::format("learns `{}` at level {}, outside 1..={}", learn.id, learn.level, level_cap));
    }
    if (!c.promote) return;
    const auto& p = *c.promote;
    // Self-promotion comes first because the class does exist and would pass the lookup below.
    // check_promotion_chains reports it too, as a loop of one: `a -> a`.
    if (p.to == c.id)
        error(check, subject, "promotes to itself");
    else if (!pack.classes.contains(p.to))
        error(check, subject, fmt::format("promotes to unknown class `{}`", p.to));
    // item is also visible in the else branch, where it is known not to be null.
    if (const auto* item = pack.find_item(p.item); !item)
        error(check, subject, fmt::format("promotion item `{}` does not exist", p.item));
    else if (!has_effect_promote(*item))
        error(check, subject,
              fmt::format("promotion item `{}` has no `promote` effect, so it cannot be used", p.item));
    if (p.level > level_cap)
        warning(check, subject, fmt::format("promotion level {} is above level_cap {}", p.level, level_cap));
}

// A loop is reported once, from its member with the smallest id; a class that only leads into a loop is
// not reported. Each class promotes into at most one other, so one walk from every class not yet seen
// finds every loop: a walk that meets itself has found one.
void check_promotion_chains(PackCheck& check) {
    const auto& classes = check.pack.classes;
    // Gives the id of the class promoted into, as a pointer to the key inside the classes map,
    // which stays valid while the map is unchanged. Null ends the chain, either because the class
    // has no promotion or because its target does not exist; check_class reports the latter.
    const auto next_of = [&](const pack::ClassDef& c) -> const std::string* {
        if (!c.promote) return nullptr;
        auto next = classes.find(c.promote->to);
        return next == classes.end() ? nullptr : &next->first;
    };
    // An entry of false marks a class on the current walk. That is what tells a new loop from a
    // chain that merely runs into classes covered earlier. The views point at ids owned by the
    // pack.
    std::map<std::string_view, bool> seen;                            // true once a class's walk is over
    std::map<std::string_view, std::vector<std::string_view>> loops;  // by their smallest member
    std::vector<std::string_view> walk;
    for (const auto& [start, s] : classes) {
        if (seen.contains(start)) continue;
        walk.clear();
        const std::string* at = &start;
        // The walk ends at a null link, at a class from an earlier walk (true) or at one of its
        // own (false). Each step marks a new class, so it cannot run for ever.
        while (at != nullptr && !seen.contains(*at)) {
            seen.emplace(*at, false);
            walk.push_back(*at);
            // This find cannot fail: *at is either start or a key that next_of took from the same
            // map.
            at = next_of(classes.find(*at)->second);
        }
        // A non-null pointer here means the walk stopped on a class already in seen, so at() does
        // not throw.
        if (at != nullptr && !seen.at(*at)) {
            // The walk came back to one of its own classes: from there on it is a loop.
            const auto from = std::ranges::find(walk, std::string_view(*at));
            const std::vector<std::string_view> loop(from, walk.end());
            const auto smallest = std::ranges::min_element(loop);
            // Rotates the loop to start at its smallest member, then repeats that member to close
            // it. With a -> c -> b -> c the walk is a, c, b and returns to c; the loop is c, b,
            // and the chain becomes b, c, b.
            std::vector<std::string_view> chain(smallest, loop.end());
            chain.insert(chain.end(), loop.begin(), smallest);
            chain.push_back(*smallest);
            // With one promotion per class, a class lies in at most one loop, so two loops never
            // share a key.
            loops.emplace(*smallest, std::move(chain));
        }
        // Needed whether or not a loop was found. A mark left at false would make a later walk
        // into these classes look like a loop, and the search in that walk would not find the
        // class.
        for (const std::string_view id : walk)
            seen[id] = true;
    }
    // The map is ordered by key, so loops are reported by smallest id and not in the order they
    // were found.
    for (const auto& [first, chain] : loops)
        error(check, fmt::format("class {}", first),
              fmt::format("promotion chain loops: {}", fmt::join(chain, " -> ")));
}

// Groups classes by the id they promote into. If a and b, met in that order, both promote to c,
// the warning is filed under c and names a as the source of inherited strategies. Targets are not
// looked up, so two classes sharing an unknown target are grouped as well.
void check_promotion_targets(PackCheck& check) {
    std::map<std::string_view, std::vector<std::string_view>> sources;
    for (const auto& [id, c] : check.pack.classes)
        if (c.promote) sources[c.promote->to].push_back(id);
    for (const auto& [target, from] : sources)
        if (from.size() > 1)
            warning(check, fmt::format("class {}", target),
                    fmt::format("is the promotion target of several classes ({}); inherited strategies come "
                                "from `{}` only",
                                fmt::join(from, ", "), from.front()));
}

void check_strategy(PackCheck& check, const pack::StrategyDef& s, const NameSet& terrain_elements) {
    const std::string subject = fmt::format("strategy {}", s.id);
    if (blank(s.name)) warning(check, subject, "name is empty");
    if (s.mp < 0) error(check, subject, "mp must not be negative");
    if (!battle::parse_range_spec(s.range))
        error(check, subject, fmt::format("unknown range `{}`", range_name(s.range)));
    // One terrain listing the element is enough. A strategy without an element skips the test.
    if (s.element && !terrain_elements.contains(*s.element))
        error(check, subject,
              fmt::format("element `{}` is allowed by no terrain, so the strategy can never be cast",
                          *s.element));
    if (s.effects.empty()) error(check, subject, "has no effects");
    for (const auto& effect : s.effects) {
        // The lambda is instantiated for each effect type, and `if constexpr` drops the branches
        // that do not fit, so e.turns or e.power is compiled only for types that have it. Effect
        // types not named here pass without a message.
        std::visit(
            [&]<class E>(const E& e) {
                if constexpr (std::is_same_v<E, Effect::Status>) {
                    if (e.turns == 0) warning(check, subject, "status lasts 0 turns");
                } else if constexpr (std::is_same_v<E, Effect::Promote> ||
                                     std::is_same_v<E, Effect::ChangeClass>) {
                    error(check, subject, "`promote` and `change_class` effects only work on items");
                } else if constexpr (std::is_same_v<E, Effect::Damage> || std::is_same_v<E, Effect::Heal>) {
                    if (e.power < 0) warning(check, subject, "effect power is negative");
                }
            },
            effect.value);
    }
    if (s.kind == pack::StrategyKind::Attack && s.target == pack::TargetSide::Ally)
        warning(check, subject, "attack strategy is aimed at allies");
    if (s.kind == pack::StrategyKind::Heal && s.target == pack::TargetSide::Enemy)
        warning(check, subject, "heal strategy is aimed at enemies");
}

// promotion_items holds the item ids that classes name in their promotions. The effects are
// visited first, then the item is judged by the rules for consumables or those for equipment.
void check_item(PackCheck& check, const pack::ItemDef& item, const NameSet& promotion_items) {
    const auto& pack = check.pack;
    const std::string subject = fmt::format("item {}", item.id);
    if (blank(item.name)) warning(check, subject, "name is empty");
    for (const auto& family : item.families)
        if (!check.families.contains(family))
            error(check, subject, fmt::format("unknown class family `{}`", family));
    if (item.strategy && !pack.strategies.contains(*item.strategy))
        error(check, subject, fmt::format("casts unknown strategy `{}`", *item.strategy));
    // Both flags are set while the effects are visited and read by the consumable tests further
    // down. class_item stands for `promote` and `change_class`.
    bool class_item = false;
    bool heals_or_cheers = false;
    for (const auto& effect : item.effects) {
        std::visit(
            [&]<class E>(const E& e) {
                if constexpr (std::is_same_v<E, Effect::Promote>) {
                    class_item = true;
                    if (!promotion_items.contains(item.id))
                        warning(check, subject, "no class is promoted with this item");
                } else if constexpr (std::is_same_v<E, Effect::ChangeClass>) {
                    class_item = true;
                    if (!pack.classes.contains(e.to))
                        error(check, subject, fmt::format("changes to unknown class `{}`", e.to));
                } else if constexpr (std::is_same_v<E, Effect::Damage> || std::is_same_v<E, Effect::Status>) {
                    warning(check, subject,
                            "`damage` and `status` effects do nothing on items (give the item a `strategy` "
                            "instead)");
                } else {
                    // Takes in the effect types not named above, so a newly added type counts as a
                    // battle effect until it gets a branch of its own.
                    heals_or_cheers = true;
                }
            },
            effect.value);
    }

    if (item.kind == pack::ItemKind::Consumable) {
        if (item.effects.empty() && !item.strategy)
            warning(check, subject, "consumable has no effects and casts no strategy");
        if (class_item && item.battle_use)
            warning(check, subject, "class items are used in camp; `battle_use` has no effect on them");
        // heals_or_cheers stays false for an item with only class effects, so a promotion item
        // used in camp is not asked for `battle_use`.
        if (!item.battle_use && (item.strategy || heals_or_cheers))
            warning(check, subject, "battle effects without `battle_use = true` can never be used");
        if (item.atk_pct != 0 || item.def_pct != 0 || item.move_bonus != 0 || item.regen_hp != 0 ||
            item.regen_morale != 0)
            warning(check, subject, "equipment bonuses are ignored on consumables");
        if (!item.families.empty()) warning(check, subject, "families are ignored on consumables");
        // Ends the consumable case; the tests below would otherwise call its effects ignored.
        return;
    }
    if (!item.effects.empty() || item.strategy)
        warning(check, subject, "effects and strategies are ignored on equipment");
    if (item.battle_use) warning(check, subject, "`battle_use` is ignored on equipment");
    // These three bonuses are each tied to one kind of equipment. regen_hp and regen_morale have
    // no such test and pass on any equipment.
    if (item.atk_pct != 0 && item.kind != pack::ItemKind::Weapon)
        warning(check, subject, "atk_pct only counts on weapons");
    if (item.def_pct != 0 && item.kind != pack::ItemKind::Armor)
        warning(check, subject, "def_pct only counts on armor");
    if (item.move_bonus != 0 && item.kind != pack::ItemKind::Accessory)
        warning(check, subject, "move_bonus only counts on accessories");
}

}  // namespace

// The cost keys must be complete before the first class is checked. The two promotion checks look
// at links between classes, so they run once over the whole table and not per class.
void check_classes(PackCheck& check) {
    NameSet cost_keys;
    for (const auto& t : check.pack.terrain)
        for (const auto& [move_type, cost] : t.cost)
            cost_keys.insert(move_type);
    for (const auto& [id, c] : check.pack.classes)
        check_class(check, c, cost_keys);
    check_promotion_chains(check);
    check_promotion_targets(check);
}

void check_strategies(PackCheck& check) {
    // The union over all terrain: an element is left out only if no terrain lists it.
    NameSet terrain_elements;
    for (const auto& t : check.pack.terrain)
        terrain_elements.insert(t.elements.begin(), t.elements.end());
    for (const auto& [id, s] : check.pack.strategies)
        check_strategy(check, s, terrain_elements);
}

void check_items(PackCheck& check) {
    // Filled from the classes before any item is checked, so that an item with a `promote` effect
    // can be matched against the classes that ask for it.
    NameSet promotion_items;
    for (const auto& [id, c] : check.pack.classes)
        if (c.promote) promotion_items.insert(c.promote->item);
    for (const auto& [id, item] : check.pack.items)
        check_item(check, item, promotion_items);
}

void check_officers(PackCheck& check) {
    const auto& pack = check.pack;
    for (const auto& [id, o] : pack.officers) {
        const std::string subject = fmt::format("officer {}", id);
        if (blank(o.name)) warning(check, subject, "name is empty");
        auto c = pack.classes.find(o.class_);
        if (c == pack.classes.end()) error(check, subject, fmt::format("unknown class `{}`", o.class_));
        if (outside_level_range(o.level, pack.rules.level_cap))
            error(check, subject, fmt::format("level {} is outside 1..={}", o.level, pack.rules.level_cap));
        const std::pair<std::string_view, std::int32_t> stats[] = {
            {"str", o.str}, {"int", o.int_}, {"lead", o.lead}};
        // Each stat gets its own message, unlike the class stats, which share one.
        for (const auto& [name, value] : stats)
            if (value < 0 || value > 100)
                warning(check, subject, fmt::format("{} {} should be within 0..=100", name, value));
        // Stays empty when the class is unknown, so check_equipment is called either way and the
        // officer's equipment is still looked at. The view refers to the class record in the pack
        // and so outlives the call.
        std::optional<std::string_view> family;
        if (c != pack.classes.end()) family = c->second.family;
        check_equipment(check, subject, o.equip, family);
    }
}

void check_maps(PackCheck& check) {
    for (const auto& [id, m] : check.pack.maps) {
        const std::string subject = fmt::format("map {}", id);
        check_legend(check, subject, m.legend);
        // The image is optional, and its presence is tested before it is dereferenced; a map
        // without one gets no message.
        if (m.image && !load::is_media_key(*m.image)) error(check, subject, media_key_message(*m.image));
    }
}

}  // namespace kestrel::check::detail
