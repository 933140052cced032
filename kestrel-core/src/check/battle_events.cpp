// The second half of check_battle: conditions, winnability, events, groups, stages, treasures, reward
// and the scenes a battle plays.

#include <fmt/format.h>
#include <algorithm>

#include <set>
#include <type_traits>
#include <variant>

#include "kestrel/check/battle.hpp"
#include "kestrel/load/media_key.hpp"
#include "sections.hpp"

namespace kestrel::check {

using detail::error;
using detail::pos_text;
using detail::warning;
using variant::EventAction;

namespace {

// Compares each name with the set that check_battle collected. The label, such as `target` or
// `who`, only tells the reader of the message which field holds the bad name.
void check_refs(PackCheck& check, std::string_view subject, const std::vector<UnitRef>& refs,
                const NameSet& known) {
    for (const auto& ref : refs)
        if (!known.contains(ref.target_name))
            error(check, subject,
                  fmt::format("{} `{}` matches no unit tag, officer of this battle or player officer",
                              ref.label, ref.target_name));
}

bool any_unit(const pack::BattleDef& battle, auto&& pred) {
    return std::ranges::any_of(battle.units, pred);
}

bool is_enemy(const pack::UnitSpawn& u) {
    return u.side == variant::Side::Enemy;
}

// Goes through flatten_event_actions, so an action nested inside a `when` counts as well.
template <class A>
bool any_action(const pack::BattleDef& battle) {
    for (const auto& event : battle.events)
        for (const auto* a : flatten_event_actions(event.actions))
            if (std::holds_alternative<A>(a->value)) return true;
    return false;
}

// Checks the events of a battle in one pass and notes the groups they spawn on the way. It keeps
// references and views to its arguments, so it must not outlive them; check_battle_story uses it
// as a temporary within a single statement.
class EventCheck {
  public:
    EventCheck(PackCheck& check, const pack::BattleDef& battle, std::string_view battle_subject,
               const map::BattleMap* map, const NameSet& known)
        : check_(check), battle_(battle), battle_subject_(battle_subject), map_(map), known_(known) {}

    void run() {
        for (std::size_t i = 0; i < battle_.events.size(); ++i)
            event(fmt::format("{} event #{}", battle_subject_, i + 1), battle_.events[i]);
        // Compared only after the loop over the events, because a group may be spawned by the last
        // of them. A spawn for a group without units is reported in the Spawn overload instead.
        NameSet unit_groups;
        for (const auto& u : battle_.units)
            if (u.group) unit_groups.insert(*u.group);
        for (auto group : unit_groups)
            if (!spawned_groups_.contains(group))
                warning(check_, battle_subject_,
                        fmt::format("units of group `{}` never appear: no event spawns the group", group));
    }

  private:
    void event(const std::string& subject, const pack::EventDef& event) {
        // Names in the trigger are checked here for all trigger kinds, so the trigger overloads
        // below deal only with the other fields.
        check_refs(check_, subject, trigger_unit_refs(event.trigger), known_);
        // Picks the overload by the type the trigger holds. There is no catch-all, so a new
        // trigger or action kind does not compile until it has an overload, even an empty one.
        std::visit([&](const auto& t) { trigger(subject, t); }, event.trigger.value);
        if (event.actions.empty()) warning(check_, subject, "has no actions");
        // The flat list brings nested actions here one by one, and the `when` that holds them too,
        // so the overloads need no recursion.
        for (const auto* action : flatten_event_actions(event.actions))
            std::visit([&](const auto& a) { this->action(subject, a); }, action->value);
    }

    void trigger(const std::string& subject, const variant::Trigger::TurnStart& t) {
        // With a turn_limit of 20, turn 20 passes, turn 21 gets the warning and turn 0 the error.
        if (t.turn == 0)
            error(check_, subject, "turn_start needs a turn of at least 1");
        else if (t.turn > battle_.turn_limit)
            warning(
                check_, subject,
                fmt::format("turn {} is after turn_limit {}; it never fires", t.turn, battle_.turn_limit));
    }
    void trigger(const std::string&, const variant::Trigger::UnitDefeated&) {}
    void trigger(const std::string& subject, const variant::Trigger::Reach& t) {
        check_reach(check_, subject, map_, t.pos, t.radius, t.to);
    }
    void trigger(const std::string& subject, const variant::Trigger::Adjacent& t) {
        // `a` is optional, and without it there is no pair to compare.
        if (t.a && *t.a == t.b) warning(check_, subject, "adjacent trigger names the same unit twice");
    }
    void trigger(const std::string& subject, const variant::Trigger::HpBelow& t) {
        if (t.pct < 1 || t.pct > 100) error(check_, subject, "hp_below pct must be within 1..=100");
    }

    void action(const std::string& subject, const EventAction::Drama& a) {
        if (!check_.pack.scenes.contains(a.scene))
            error(check_, subject, fmt::format("plays unknown scene `{}`", a.scene));
    }
    void action(const std::string& subject, const EventAction::Spawn& a) {
        // Noted even when no unit belongs to the group; run() only looks up groups that units
        // name, so the extra entry does no harm.
        spawned_groups_.insert(a.group);
        // A unit without a group compares unequal to any group name, so it never matches here.
        if (!any_unit(battle_, [&](const pack::UnitSpawn& u) { return u.group == a.group; }))
            error(check_, subject, fmt::format("spawns group `{}`, but no unit belongs to it", a.group));
    }
    void action(const std::string& subject, const EventAction::SetAi& a) {
        check_refs(check_, subject, set_ai_unit_refs(a), known_);
        if (a.ai_pos) {
            // Radius 0 and no second corner reduce check_reach to the test that the position is on
            // the map.
            check_reach(check_, subject, map_, *a.ai_pos, 0, std::nullopt);
        } else if (a.ai == variant::AiMode::Advance) {
            // Given even when an ai_target is set, while the `march` warning below needs both
            // target and position to be missing.
            warning(check_, subject,
                    "set_ai to `advance` without an ai_pos clears the destination; the unit then behaves as "
                    "`aggressive`");
        } else if (a.ai == variant::AiMode::March && !a.ai_target) {
            warning(check_, subject,
                    "set_ai to `march` without ai_target or ai_pos has nowhere to go; the unit waits");
        }
    }
    void action(const std::string& subject, const EventAction::Retreat& a) {
        check_refs(check_, subject, {{"target", a.target}}, known_);
    }
    void action(const std::string& subject, const EventAction::LevelUp& a) {
        check_refs(check_, subject, {{"target", a.target}}, known_);
        if (a.amount == 0) warning(check_, subject, "level_up by 0 levels does nothing");
    }
    void action(const std::string& subject, const EventAction::GiveItem& a) {
        if (!check_.pack.items.contains(a.item))
            error(check_, subject, fmt::format("gives unknown item `{}`", a.item));
    }
    void action(const std::string& subject, const EventAction::When& a) {
        // Only the empty list is of interest here, as the inner actions reach their own overloads
        // through event().
        if (a.actions.empty()) warning(check_, subject, "has a `when` action without actions");
    }
    void action(const std::string& subject, const EventAction::SetFlag& a) {
        if (detail::blank(a.flag)) error(check_, subject, "set_flag needs a flag name");
    }
    void action(const std::string& subject, const EventAction::SetTerrain& a) {
        if (!detail::find_terrain(check_.pack, a.terrain))
            error(check_, subject, fmt::format("set_terrain to unknown terrain `{}`", a.terrain));
        // Without a parsed map the position cannot be judged, so this test is skipped; the terrain
        // and image tests do not depend on it.
        if (map_ && !map_->contains(a.pos))
            error(check_, subject, fmt::format("position {} is outside the map", pos_text(a.pos)));
        if (a.image && !load::is_media_key(*a.image))
            error(check_, subject, detail::media_key_message(*a.image));
    }
    void action(const std::string& subject, const EventAction::SetObjective& a) {
        if (detail::blank(a.text)) error(check_, subject, "set_objective with an empty text");
    }
    // These kinds have nothing to check, but std::visit needs an overload for each of them.
    void action(const std::string&, const EventAction::GiveGold&) {}
    void action(const std::string&, const EventAction::SetStage&) {}
    void action(const std::string&, const EventAction::Halve&) {}
    void action(const std::string&, const EventAction::Victory&) {}
    void action(const std::string&, const EventAction::Defeat&) {}

    PackCheck& check_;
    const pack::BattleDef& battle_;
    std::string_view battle_subject_;
    // Null when the battle's map did not parse.
    const map::BattleMap* map_;
    const NameSet& known_;
    // Filled by the Spawn overload while run() walks the events, and read by run() afterwards.
    NameSet spawned_groups_;
};

// Finds events tied to a stage that no set_stage action names. It collects all the stages first,
// so the order of the events does not matter. Whether the event holding the set_stage can itself
// fire is not examined.
void check_stages(PackCheck& check, const pack::BattleDef& battle, std::string_view battle_subject) {
    // Stage 0 counts as reached without any set_stage. If the only set_stage goes to 1, the set is
    // {0, 1}: events at stages 0 and 1 pass and one at stage 2 is reported.
    std::set<std::uint32_t> reached{0};
    for (const auto& event : battle.events)
        for (const auto* a : flatten_event_actions(event.actions))
            if (const auto* s = std::get_if<EventAction::SetStage>(&a->value)) reached.insert(s->stage);
    for (std::size_t i = 0; i < battle.events.size(); ++i) {
        const auto& stage = battle.events[i].stage;
        if (stage && !reached.contains(*stage))
            warning(check, fmt::format("{} event #{}", battle_subject, i + 1),
                    fmt::format("fires only at stage {}, which no event's set_stage reaches", *stage));
    }
}

// Works without a map too, in which case only the bounds test is left out.
void check_treasures(PackCheck& check, const pack::BattleDef& battle, std::string_view battle_subject,
                     const map::BattleMap* map) {
    std::set<map::Pos> tiles;
    for (const auto& t : battle.treasures) {
        const std::string subject = fmt::format("{} treasure {}", battle_subject, pos_text(t.pos));
        if (map && !map->contains(t.pos)) error(check, subject, "is outside the map");
        if (!tiles.insert(t.pos).second) error(check, subject, "another treasure is on the same tile");
        if (t.item && !check.pack.items.contains(*t.item))
            error(check, subject, fmt::format("gives unknown item `{}`", *t.item));
        if (t.gold < 0) error(check, subject, "gold must not be negative");
        // Negative gold has already been reported as an error above, so only an exact 0 without an
        // item counts as an empty treasure.
        if (!t.item && t.gold == 0) warning(check, subject, "gives neither an item nor gold");
    }
}

// A scene played during the battle gives its items to the army, so a battle item it gives is only usable
// from the next battle on. The outro plays after the battle and is not among these scenes.
void check_scene_items(PackCheck& check, const pack::BattleDef& battle, std::string_view battle_subject) {
    const auto& pack = check.pack;
    // A set, so a scene that several events play, or that is also the intro, is examined once.
    NameSet played;
    if (battle.intro) played.insert(*battle.intro);
    for (const auto& event : battle.events)
        for (const auto* a : flatten_event_actions(event.actions))
            if (const auto* d = std::get_if<EventAction::Drama>(&a->value)) played.insert(d->scene);
    for (auto id : played) {
        auto scene = pack.scenes.find(id);
        // A scene the pack lacks is reported elsewhere, by the Drama overload or by the intro test
        // in check_battle_story, so it is passed over here.
        if (scene == pack.scenes.end()) continue;
        const std::string subject = fmt::format("{} scene {}", battle_subject, id);
        for (const auto& command : scene->second.commands) {
            const auto* give = std::get_if<script::cmd::Item>(&command);
            if (!give) continue;
            const auto* item = pack.find_item(give->item);
            // An item the pack lacks is passed over as well, and only consumables with a battle
            // use get the warning: other items lose nothing by going to the army.
            if (item && item->kind == pack::ItemKind::Consumable && item->battle_use)
                warning(check, subject,
                        fmt::format(
                            "@item `{}` cannot be used in this battle: the scene plays during the battle and "
                            "gives the item to the army's inventory, not to the battle's stock (it is usable "
                            "from the next battle on)",
                            give->item));
        }
    }
}

}  // namespace

// Lists the units a trigger names, each with the label of the field it comes from. Trigger kinds
// that name no unit give an empty list, which check_refs accepts without a message. A new kind
// also falls into that last branch, so one that names units must be added here by hand.
std::vector<UnitRef> trigger_unit_refs(const variant::Trigger& trigger) {
    using T = variant::Trigger;
    return std::visit(
        []<class V>(const V& t) -> std::vector<UnitRef> {
            if constexpr (std::is_same_v<V, T::UnitDefeated> || std::is_same_v<V, T::HpBelow>) {
                return {{"target", t.target}};
            } else if constexpr (std::is_same_v<V, T::Reach>) {
                // `who` is optional; without it the trigger names no unit that could be checked.
                if (t.who) return {{"who", *t.who}};
                return {};
            } else if constexpr (std::is_same_v<V, T::Adjacent>) {
                std::vector<UnitRef> out;
                if (t.a) out.push_back({"a", *t.a});
                out.push_back({"b", t.b});
                return out;
            } else {
                return {};
            }
        },
        trigger.value);
}

// The target comes first and is always present; ai_target follows only when it is set.
std::vector<UnitRef> set_ai_unit_refs(const EventAction::SetAi& action) {
    std::vector<UnitRef> out{{"target", action.target}};
    if (action.ai_target) out.push_back({"ai_target", *action.ai_target});
    return out;
}

// Returns the actions in written order, each `when` directly before its inner actions. For a list
// of drama, when (spawn, give_gold), victory the result is drama, when, spawn, give_gold, victory.
// The pointers lead into the caller's actions, which must stay in place while the result is used.
std::vector<const EventAction*> flatten_event_actions(std::span<const EventAction> actions) {
    std::vector<const EventAction*> out;
    // The levels still being walked, each as the rest of its list; no recursion, however deep the nesting.
    std::vector<std::span<const EventAction>> levels{actions};
    // In that example, taking the `when` leaves (victory) on the lower level and puts (spawn,
    // give_gold) on top. Once the top level runs empty it is popped, and the walk goes on with
    // victory.
    while (!levels.empty()) {
        auto& rest = levels.back();
        if (rest.empty()) {
            levels.pop_back();
            continue;
        }
        const EventAction& a = rest.front();
        // The level has to move on before the inner list is added: emplace_back may move the
        // elements of `levels` and leave `rest` dangling. `a` stays valid, since it refers to the
        // action itself and not to the stack.
        rest = rest.subspan(1);
        out.push_back(&a);
        if (const auto* w = std::get_if<EventAction::When>(&a.value); w && !w->actions.empty())
            levels.emplace_back(w->actions);
    }
    return out;
}

// Checks an area given either by a position and a radius or by two corners. Triggers, victory and
// defeat conditions and set_ai destinations share it. With a null map the bounds are skipped and
// only the radius rules apply.
void check_reach(PackCheck& check, std::string_view subject, const map::BattleMap* map, map::Pos pos,
                 std::int32_t radius, std::optional<map::Pos> to) {
    if (map) {
        // Both corners are tested on their own: on a map 10 wide and 10 high, (2, 2) to (12, 2)
        // reports only the second. The radius is not added to the position, so an area may reach
        // past the edge.
        for (const auto* p : {&pos, to ? &*to : nullptr})
            if (p && !map->contains(*p))
                error(check, subject, fmt::format("position {} is outside the map", pos_text(*p)));
    }
    if (radius < 0) error(check, subject, "radius must not be negative");
    // A radius of 0 beside `to` passes. A negative one beside `to` breaks both rules and gives two
    // errors.
    if (radius != 0 && to) error(check, subject, "a reach with `to` is a rectangle and takes no radius");
}

// Applies one condition's rules under a subject such as `battle x victory`, where `which` is the
// last part. A kind without a branch below passes with no message, so a new kind that needs checks
// has to be added to the chain.
void check_condition(PackCheck& check, std::string_view battle_subject, std::string_view which,
                     const variant::Condition& condition, const pack::BattleDef& battle,
                     const map::BattleMap* map, const NameSet& known) {
    using C = variant::Condition;
    const std::string subject = fmt::format("{} {}", battle_subject, which);
    std::visit(
        [&]<class V>(const V& c) {
            if constexpr (std::is_same_v<V, C::DefeatUnit> || std::is_same_v<V, C::UnitRetreated>) {
                check_refs(check, subject, {{"target", c.target}}, known);
            } else if constexpr (std::is_same_v<V, C::Reach>) {
                if (c.who) check_refs(check, subject, {{"who", *c.who}}, known);
                check_reach(check, subject, map, c.pos, c.radius, c.to);
            } else if constexpr (std::is_same_v<V, C::DefeatAll>) {
                // Only enemies without a group count, since reinforcements are not on the map at
                // the start. A battle whose enemies all belong to groups gets this error.
                if (!any_unit(battle, [](const pack::UnitSpawn& u) { return is_enemy(u) && !u.group; }))
                    error(check, subject, "defeat_all, but no enemy unit starts on the map");
            } else if constexpr (std::is_same_v<V, C::DefeatCommander>) {
                // Unlike defeat_all, this accepts a commander who belongs to a group and arrives
                // later.
                if (!any_unit(battle, [](const pack::UnitSpawn& u) { return is_enemy(u) && u.commander; }))
                    error(check, subject, "defeat_commander, but no enemy unit is a commander");
            } else if constexpr (std::is_same_v<V, C::SurviveTurns>) {
                // With a turn_limit of 15, surviving 15 turns passes, 16 gets the warning and 0
                // the error.
                if (c.turns == 0)
                    error(check, subject, "survive_turns needs at least 1 turn");
                else if (c.turns > battle.turn_limit)
                    warning(check, subject,
                            fmt::format("survive_turns {} can never be met: turn_limit is {}", c.turns,
                                        battle.turn_limit));
            }
        },
        condition.value);
}

namespace detail {

// Completes check_battle once the units have been checked, because `known` must already hold all
// the names of the battle. `map` may be null and is passed on as such; the parts that use it test
// for that themselves.
void check_battle_story(PackCheck& check, const pack::BattleDef& battle, std::string_view subject,
                        const map::BattleMap* map, const NameSet& known) {
    for (const auto& c : battle.victory)
        check_condition(check, subject, "victory", c, battle, map, known);
    for (const auto& c : battle.defeat)
        check_condition(check, subject, "defeat", c, battle, map, known);
    if (battle.bonus) check_condition(check, subject, "bonus", battle.bonus->condition, battle, map, known);
    // A battle can be won by a condition or by an event action, so an empty victory list is an
    // error only when no event holds a victory action, not even inside a `when`.
    if (battle.victory.empty() && !any_action<EventAction::Victory>(battle))
        error(check, subject, "no victory condition and no event grants victory");
    // Enemies that arrive with a group count here, so a battle can pass this test and still fail
    // the defeat_all one.
    if (!any_unit(battle, is_enemy)) warning(check, subject, "has no enemy units");
    EventCheck(check, battle, subject, map, known).run();
    check_stages(check, battle, subject);
    check_treasures(check, battle, subject, map);
    if (battle.reward_gold < 0) error(check, subject, "reward_gold must not be negative");
    // Pairs each label with a pointer to the optional, so one loop serves both scenes; an unset
    // scene is allowed and skipped.
    const std::pair<std::string_view, const std::optional<std::string>*> scenes[] = {
        {"intro", &battle.intro}, {"outro", &battle.outro}};
    for (const auto& [which, id] : scenes)
        if (*id && !check.pack.scenes.contains(**id))
            error(check, subject, fmt::format("{} scene `{}` does not exist", which, **id));
    check_scene_items(check, battle, subject);
}

}  // namespace detail

}  // namespace kestrel::check
