/*
 * Turns one battle job into a TOML battle file and hands back its record, its drama text and
 * whether its events set the ended flag. convert_chapter_battles loads the scene, finds the
 * original battle in it and converts it on top of a base, either a copy of the job's chain battle
 * or a skeleton built from the setup. The result is then adjusted in place: deploy slots, sides
 * and events of unreached stages, with notes collected on the way. Jobs with the same share_key
 * meet in the scripts argument, where the first one stores its army script and later ones must
 * match it. A failure ends the job with a message.
 */
#include "kestrel/import/scenario/chapter_battles.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "kestrel/check/battle.hpp"
#include "kestrel/import/pack/pack_toml.hpp"
#include "kestrel/import/scenario/battle_map.hpp"
#include "kestrel/import/scenario/event_script.hpp"

namespace kestrel::import::scenario {

// Turns "town12" into "town". A name made of digits alone becomes empty, which skeleton_place has
// to handle. Only ASCII digits are compared, so the bytes of a Korean name in UTF-8 are never cut.
std::string without_trailing_digits(std::string name) {
    while (!name.empty() && name.back() >= '0' && name.back() <= '9')
        name.pop_back();
    return name;
}

// Falls back to the map id both when no map has the number and when nothing is left of the name
// without its digits, so the battle name built from it does not start with a blank.
std::string skeleton_place(std::span<const pack::MapRecord> maps, std::uint8_t map, std::string_view map_id) {
    const auto entry = std::ranges::find(maps, std::uint64_t{map}, &pack::MapRecord::number);
    std::string place = entry == maps.end() ? std::string() : without_trailing_digits(entry->name);
    return place.empty() ? std::string(map_id) : place;
}

// Stages count from 0 and the names from 1, and the first stage carries no number: stage 0 gives
// the plain name and stage 1 the same name with a 2.
std::string skeleton_battle_name(std::string_view place, std::uint8_t stage) {
    if (stage == 0) return fmt::format("{} 전투", place);
    return fmt::format("{} 전투 {}", place, stage + 1);
}

// The first set_objective in record order decides. If its text cannot be had, the fallback is
// returned at once and later set_objective commands are not tried. A null message source is
// allowed and gives the fallback too.
std::string skeleton_objective(std::span<const SceneRecord> records, const MessageSource* messages) {
    constexpr std::string_view fallback = "적을 물리쳐라";
    for (const SceneRecord& r : records)
        for (const ScenarioCommand& c : r.commands) {
            if (c.name != "set_objective") continue;
            const auto at = operand_value(c, "text");
            if (!at || !messages) return std::string(fallback);
            const auto text = messages->message(*at);
            if (!text) return std::string(fallback);
            // The objective is a single line in the battle, so the line breaks of the original
            // text become slashes. A text that comes out empty counts as none.
            std::string line = join_lines_with_slash(*text);
            return line.empty() ? std::string(fallback) : line;
        }
    return std::string(fallback);
}

// Fills in what a battle needs before conversion, with one main victory condition: defeating the
// commander when the original names a victory officer, otherwise defeating all. With a lord, a
// Reach condition for him is added after it.
kestrel::pack::BattleDef new_battle_skeleton(std::string id, std::string name, std::string objective,
                                             bool victory_officer, std::uint32_t turn_limit,
                                             const std::optional<std::string>& lord) {
    kestrel::pack::BattleDef b;
    b.id = std::move(id);
    b.name = std::move(name);
    b.objective = std::move(objective);
    b.bgm = "battle";
    b.bgm_enemy = "enemy";
    b.turn_limit = turn_limit;
    // An upper bound to start from; check_deploy_slots lowers it when fewer slots are left.
    b.deploy.max = 12;
    if (victory_officer)
        b.victory.push_back({variant::Condition::DefeatCommander{}});
    else
        b.victory.push_back({variant::Condition::DefeatAll{}});
    if (lord) b.victory.push_back({variant::Condition::Reach{*lord, {0, 0}, 0, std::nullopt}});
    return b;
}

// Pads to two digits, so map 7 is fld_07 and map 123 is fld_123. convert_chapter_battles looks for
// exactly this id among the converted maps, so both sides must spell it alike.
std::string original_map_id(std::uint8_t map) {
    return fmt::format("fld_{:02}", map);
}

// Commands with a format of their own hold another payload type, so the type is tested before an
// operand is looked up. An empty result means that there is no such operand; an operand whose
// value is 0 still returns 0.
std::optional<std::uint16_t> operand_value(const ScenarioCommand& command, std::string_view name) {
    if (!std::holds_alternative<Operands>(command.payload)) return std::nullopt;
    const Operand* o = command.operand(name);
    if (!o) return std::nullopt;
    return o->value;
}

// Keeps, in their order, the slots that lie on the map, have terrain the foot move type can enter
// and are not occupied. The terrain is stored row by row with one byte for each cell, and width
// counts cells.
std::vector<map::Pos> retain_enterable_deploy_slots(std::span<const map::Pos> slots,
                                                    std::span<const std::uint8_t> terrain, std::size_t width,
                                                    std::optional<std::uint8_t> foot_move_type,
                                                    const MovementCosts& costs,
                                                    const std::set<map::Pos>& occupied) {
    std::vector<map::Pos> kept;
    // An unknown move type keeps no slot rather than all of them. The test for a zero width also
    // protects the division below.
    if (!foot_move_type || *foot_move_type >= costs.size() || width == 0) return kept;
    const auto& row = costs[*foot_move_type];
    // Rounds down, so an incomplete last row does not count as part of the map and the index below
    // stays inside the terrain.
    const std::size_t height = terrain.size() / width;
    for (const map::Pos& p : slots) {
        if (p.x < 0 || p.y < 0) continue;
        const auto x = static_cast<std::size_t>(p.x), y = static_cast<std::size_t>(p.y);
        if (x >= width || y >= height) continue;
        // With a width of 20, the slot at x 3 and y 2 reads byte 43.
        const std::uint8_t code = terrain[y * width + x];
        // A cost of 0xFF marks terrain that cannot be entered. A terrain code beyond the end of
        // the cost row is treated the same way.
        if (code >= row.size() || row[code] == 0xFF || occupied.contains(p)) continue;
        kept.push_back(p);
    }
    return kept;
}

// An officer who already stands on the map as a player or allied unit must not be deployed a
// second time, so he leaves the required list and joins the forbidden one. The lord is exempt.
// Without a lord the comparison exempts nobody.
void forbid_allied_officers(kestrel::pack::BattleDef& battle, const std::optional<std::string>& lord) {
    std::set<std::string> fielded;
    for (const auto& u : battle.units)
        if (u.side != variant::Side::Enemy && u.officer && u.officer != lord) fielded.insert(*u.officer);
    // Has to go along with the forbidding below, or an officer could be both required and
    // forbidden.
    std::erase_if(battle.deploy.required, [&](const std::string& o) { return fielded.contains(o); });
    for (const std::string& o : fielded)
        if (std::ranges::find(battle.deploy.forbidden, o) == battle.deploy.forbidden.end())
            battle.deploy.forbidden.push_back(o);
}

// Returns an empty string when there are no changes, which the caller uses as the sign that no
// outro text is needed. The label carries the position in the list, so two changes for the same
// officer still get different labels, such as army_0 and army_1.
std::string army_change_script(std::span<const std::pair<std::string, bool>> changes) {
    std::string script;
    for (std::size_t n = 0; n < changes.size(); ++n) {
        const auto& [officer, joins] = changes[n];
        const std::string_view verb = joins ? "join" : "away";
        // The flag keeps a second visit to the scene from moving the officer again.
        script += fmt::format("@if orig_{}_{} == 0 -> army_{}\n@{} {}\n@label army_{}\n", verb, officer, n,
                              verb, officer, n);
    }
    return script;
}

// Removes a scene from its header up to the next header, or to the end of the text for the last
// scene. The line feed after the name makes the match exact, so cutting "a" leaves a scene "ab"
// alone. A scene that is not found changes nothing.
void cut_drama_scene(std::string& drama, std::string_view scene) {
    const std::size_t at = drama.find(fmt::format("\n== {}\n", scene));
    if (at == std::string::npos) return;
    // The search starts one past the match because the match itself begins with the same
    // characters. The line feed before the next header is kept, so that scene can still be found
    // by a later cut.
    const std::size_t next = drama.find("\n== ", at + 1);
    drama.erase(at, next == std::string::npos ? std::string::npos : next - at);
}

// Starts from stage 0 and follows the set_stage actions of reached events until no new stage turns
// up. If an event without a stage sets stage 1 and one in stage 1 sets stage 2, both stay, while
// an event in stage 5 goes. Triggers are not evaluated, so a stage counts as reached when a
// reached event merely contains the action. Returns the number of events removed.
std::size_t keep_reached_stage_events(kestrel::pack::BattleDef& battle, std::string& drama) {
    using variant::EventAction;
    std::set<std::uint32_t> reached{0};
    const auto is_reached = [&](const kestrel::pack::EventDef& e) {
        return !e.stage || reached.contains(*e.stage);
    };
    // Each round adds at least one stage, so this ends after as many rounds as there are set_stage actions.
    while (true) {
        std::set<std::uint32_t> found;
        for (const auto& e : battle.events) {
            if (!is_reached(e)) continue;
            for (const EventAction* a : check::flatten_event_actions(e.actions))
                if (const auto* s = std::get_if<EventAction::SetStage>(&a->value);
                    s && !reached.contains(s->stage))
                    found.insert(s->stage);
        }
        if (found.empty()) break;
        reached.merge(found);
    }
    // The split relies on the finished set of stages and keeps the order of the events on both
    // sides.
    std::vector<kestrel::pack::EventDef> kept, removed;
    for (auto& e : battle.events)
        (is_reached(e) ? kept : removed).push_back(std::move(e));
    battle.events = std::move(kept);
    // A scene may be played by a kept event and a removed one, so the scenes still in use are
    // collected first and only the others are cut. A scene played by two removed events is cut
    // once, and the second attempt finds nothing.
    std::set<std::string> still_played;
    for (const auto& e : battle.events)
        for (const EventAction* a : check::flatten_event_actions(e.actions))
            if (const auto* d = std::get_if<EventAction::Drama>(&a->value)) still_played.insert(d->scene);
    for (const auto& e : removed)
        for (const EventAction* a : check::flatten_event_actions(e.actions))
            if (const auto* d = std::get_if<EventAction::Drama>(&a->value);
                d && !still_played.contains(d->scene))
                cut_drama_scene(drama, d->scene);
    return removed.size();
}

// Looks through the flattened actions, so nested ones count as well, and compares only the name of
// the flag.
bool events_set_flag(std::span<const kestrel::pack::EventDef> events, std::string_view flag) {
    using variant::EventAction;
    return std::ranges::any_of(events, [&](const kestrel::pack::EventDef& e) {
        return std::ranges::any_of(check::flatten_event_actions(e.actions), [&](const EventAction* a) {
            const auto* set = std::get_if<EventAction::SetFlag>(&a->value);
            return set && set->flag == flag;
        });
    });
}

namespace {

using kestrel::pack::BattleDef;
using kestrel::pack::UnitSpawn;

// How one battle's officers stand in the chapters' army.
struct ArmyLookup {
    // Held by reference, so the context has to outlive the lookup.
    const ChapterContext& context;
    // Empty when the job has no position or its position is not in the part index. The query
    // therefore passes a separate bool, since part 0 is a valid index and could not stand for
    // none.
    std::optional<std::size_t> part;

    // 2: in the army on every way to the battle; 1: on none; anything else: on some.
    std::uint8_t state(const std::string& officer) const {
        return context.army_state(officer, part.has_value(), part.value_or(0));
    }
};

// An unknown number gives nullopt, and the callers then skip the person or go without a lord.
// Person 0 is how they ask for the lord.
std::optional<std::string> officer_of(const pack::ClassLookup& persons, std::uint16_t person) {
    const auto it = persons.officers.find(person);
    if (it == persons.officers.end()) return std::nullopt;
    return it->second;
}

std::string joined(std::span<const std::string> ids) {
    return fmt::format("{}", fmt::join(ids, ", "));
}

// Officers the setup names for the player who are placed as units rather than offered for deploying.
struct SkeletonPlacement {
    // Both lists serve only the notes; the units themselves are already in the battle. Officers
    // who must deploy appear in neither.
    std::vector<std::string> allies;
    std::vector<std::string> player_side;
};

// The setup's player slots on a skeleton: an officer always in the army must deploy, one never in it
// fights beside the player, one in it on some ways only stands on the player's side at the slot.
SkeletonPlacement place_player_slots(BattleDef& battle, const OriginalBattle& original,
                                     const pack::ClassLookup& persons, const ArmyLookup& army) {
    SkeletonPlacement placed;
    for (const RosterSlot& slot : original.player_slots) {
        // The mark is the third extra byte, so a slot with fewer bytes counts as unmarked.
        if (slot.extra.size() >= 3 && slot.extra[2] == 1) continue;  // kept off the map
        // The mask clears bit 10, so 0 and 0x0400 are both skipped.
        if ((slot.person & 0xFBFF) == 0) continue;                   // the lord, or any unit
        const auto officer = officer_of(persons, slot.person);
        if (!officer) continue;
        const std::uint8_t s = army.state(*officer);
        // Compared for equality and not as a bit test, because a state other than the two
        // constants means that the officer is in the army on some ways only, and that case has to
        // reach the unit code below.
        if (s == kMayBeSet) {
            battle.deploy.required.push_back(*officer);
            continue;
        }
        UnitSpawn unit;
        unit.officer = officer;
        unit.pos = {slot.byte2, slot.byte3};
        unit.side = s == kMayBeClear ? variant::Side::Ally : variant::Side::Player;
        (s == kMayBeClear ? placed.allies : placed.player_side).push_back(*officer);
        battle.units.push_back(std::move(unit));
    }
    return placed;
}

// Must run after place_player_slots, which may already have put the defeat officer on the required
// list; the search below avoids a second entry only in that order.
void add_lord_and_defeat_officer(BattleDef& battle, const OriginalBattle& original,
                                 const pack::ClassLookup& persons, const ArmyLookup& army,
                                 const std::optional<std::string>& lord) {
    // Without a slot for person 0 the original battle takes place without the lord, so he is kept
    // from deploying.
    const bool lord_slot =
        std::ranges::any_of(original.player_slots, [](const RosterSlot& s) { return s.person == 0; });
    if (!lord_slot && lord) battle.deploy.forbidden.push_back(*lord);
    if (!original.defeat_officer || *original.defeat_officer == 0) return;
    const auto officer = officer_of(persons, *original.defeat_officer);
    if (!officer) return;
    battle.defeat.push_back({variant::Condition::UnitRetreated{*officer}});
    // The defeat condition depends on this officer being on the field, so one who is always in the
    // army has to be deployed.
    if (army.state(*officer) == kMayBeSet &&
        std::ranges::find(battle.deploy.required, *officer) == battle.deploy.required.end())
        battle.deploy.required.push_back(*officer);
}

BattleDef chapter_skeleton(const BattleJob& job, const OriginalBattle& original,
                           const MessageSource& messages, const ChapterBattleInputs& in,
                           std::string_view map_id, const ArmyLookup& army, SkeletonPlacement& placed) {
    const std::uint8_t stage = job.position ? job.position->stage : 0;
    const std::string place = skeleton_place(in.maps, job.battle_map, map_id);
    const std::optional<std::string> lord = officer_of(in.persons, 0);
    // The skeleton carries the share_key as its id during conversion, and convert_chapter_battles
    // puts in the job's own id afterwards. The second header byte is the turn limit.
    BattleDef battle = new_battle_skeleton(
        job.share_key, skeleton_battle_name(place, stage), skeleton_objective(original.records, &messages),
        original.victory_officer.has_value(), original.header_bytes[1], lord);
    // Without an entry the outro stays unset here, and convert_chapter_battles may still name one
    // when the army changes.
    if (job.entry) {
        battle.outro = job.entry->first;
        battle.reward_gold = job.entry->second.reward_gold;
    }
    placed = place_player_slots(battle, original, in.persons, army);
    add_lord_and_defeat_officer(battle, original, in.persons, army, lord);
    return battle;
}

// The pointer leads into the given records and is valid only as long as they are; null means that
// the map has no record.
const maps::ChipMap* map_record(std::span<const maps::NumberedChipMap> records, std::uint8_t map) {
    const auto it = std::ranges::find(records, std::size_t{map}, &maps::NumberedChipMap::entry);
    return it == records.end() ? nullptr : &it->map;
}

// Leaves out the deploy slots foot units cannot take; fails when none is left of some.
std::expected<void, std::string> check_deploy_slots(BattleDef& battle, const ChapterBattleInputs& in,
                                                    std::uint8_t map, std::vector<std::string>& notes) {
    const maps::ChipMap* record = map_record(in.map_records, map);
    // Without the map or the move tables nothing can be judged, so the slots and the deploy limit
    // stay as they are.
    if (!record || !in.move_tables) return {};
    std::set<map::Pos> occupied;
    // Only units without a group block a slot.
    for (const UnitSpawn& u : battle.units)
        if (!u.group) occupied.insert(u.pos);
    const auto& moves = *in.move_tables;
    // The move type of class 0 stands for foot units.
    const std::optional<std::uint8_t> foot =
        moves.class_move_types.empty() ? std::nullopt : std::optional(moves.class_move_types[0]);
    auto& slots = battle.deploy.slots;
    // The record's width is twice the number of terrain cells in a row, so a record 40 wide has
    // rows of 20 cells. With the full width every row after the first would be read from the wrong
    // place.
    std::vector<map::Pos> kept = retain_enterable_deploy_slots(slots, record->terrain, record->width / 2,
                                                               foot, moves.movement_costs, occupied);
    // A battle that had no slots to begin with passes; only losing all of them is an error.
    if (!slots.empty() && kept.empty())
        return std::unexpected("every deploy slot is on terrain foot units cannot enter");
    if (const std::size_t dropped = slots.size() - kept.size(); dropped > 0)
        notes.push_back(fmt::format(
            "{} deploy slot(s) on terrain foot units cannot enter or under a unit left out", dropped));
    slots = std::move(kept);
    // The limit only goes down: 12 with 9 slots left becomes 9, while 6 stays 6.
    battle.deploy.max = std::min<std::uint32_t>(battle.deploy.max, static_cast<std::uint32_t>(slots.size()));
    return {};
}

// Reads the id, source, map and notes of the record, so these must be filled in before the call.
// All lines ahead of the TOML start with a number sign or are blank, so they do not alter the
// data.
std::string file_text(const BattleJob& job, const pack::BattleRecord& entry, std::string_view toml) {
    const std::string_view kind = job.restaged.id.empty()
                                      ? "a battle of the original's chapters, made from the original battle"
                                      : "the base pack's battle re-staged as the original battle";
    std::string text = fmt::format(
        "# {}: {} ({}) on the\n# original map {}. Written by `kestrel-tools original pack` from the player's "
        "own\n# copy: keep it on this computer. Rules: docs/ORIGINAL_DATA.md §4.5.\n",
        job.id, kind, entry.source, entry.map);
    // A note may quote the original's texts; a line feed in one would end the comment and break the file.
    for (const std::string& note : entry.notes)
        text += fmt::format("# note: {}\n", pack::comment_text(note));
    text += "\n";
    text += toml;
    return text;
}

}  // namespace

std::expected<ChapterBattleFile, std::string> convert_chapter_battles(const BattleJob& job,
                                                                      const ChapterBattleInputs& in,
                                                                      ChapterBattleScripts& scripts,
                                                                      pack::OutputSink& sink) {
    const bool chapter_battle = job.restaged.id.empty();
    const std::string acts = acts_file_name(job.part);
    // The message source belongs to the loaded scene, so this object has to live until the
    // conversion below is done.
    auto loaded = load_scene(in.sources, job.part, job.scene);
    if (!loaded) return std::unexpected(std::move(loaded).error());
    const MessageSource& messages = *loaded->messages;

    // A position limits the search to its block, and the last argument tells a later stage from
    // the first one.
    auto found = find_battle_map(loaded->scene, job.battle_map, job.route_flags,
                                 job.position ? std::optional(job.position->block) : std::nullopt,
                                 job.position && job.position->stage != 0);
    if (!found) return std::unexpected(fmt::format("{} scene {}: {}", acts, job.scene, found.error()));
    const OriginalBattle& original = *found;

    const std::string map_id = original_map_id(job.battle_map);
    // Checked early because the battle file refers to the map by this id and would otherwise name
    // a map that is not in the pack.
    if (std::ranges::find(in.maps, map_id, &pack::MapRecord::id) == in.maps.end())
        return std::unexpected(fmt::format("battle map {} ({}) was not converted", job.battle_map, map_id));

    std::optional<std::size_t> part;
    if (job.position) {
        const PartPosition at{job.part, job.scene, job.position->block, job.position->stage};
        if (const auto it = in.context.part_index.find(at); it != in.context.part_index.end())
            part = it->second;
    }
    const ArmyLookup army{in.context, part};

    // Stays empty for a chain battle, so the two notes about placed officers are then left out.
    SkeletonPlacement placed;
    std::size_t base_events = 0;
    BattleDef base;
    if (job.chain_battle) {
        base = *job.chain_battle;
        // Counted before the conversion, so that the record can report the events of the base
        // apart from the final number.
        base_events = base.events.size();
    } else {
        base = chapter_skeleton(job, original, messages, in, map_id, army, placed);
    }

    // The function for cell changes is optional; without it an empty lookup is passed.
    auto converted =
        convert_original_battle(base, original, in.persons, job.restaged, map_id, &messages,
                                in.cell_change ? in.cell_change(job.battle_map) : maps::CellChangeLookup{});
    if (!converted) return std::unexpected(std::move(converted).error());
    BattleDef& battle = converted->battle;
    // Replaces the id taken from the base. The names that route variants have in common keep using
    // the share_key.
    battle.id = job.id;
    std::vector<std::string>& notes = converted->notes;

    if (job.id != job.share_key)
        notes.push_back(fmt::format(
            "route variant of `{}`: the original's setup and rosters with scenario flag(s) {} set",
            job.share_key, fmt::join(job.route_flags, ", ")));
    if (!placed.allies.empty())
        notes.push_back(
            fmt::format("named by the setup but not in the army at this battle, so allies at their slot: {}",
                        joined(placed.allies)));
    if (!placed.player_side.empty())
        notes.push_back(fmt::format(
            "in the army on some ways to this battle only, placed at their slot on the player's side: {}",
            joined(placed.player_side)));

    // Runs after the conversion because the units' final positions decide which slots are
    // occupied.
    if (auto checked = check_deploy_slots(battle, in, job.battle_map, notes); !checked)
        return std::unexpected(std::move(checked).error());

    if (chapter_battle) {
        // Changes sides only for grouped allies that name an officer and no class, and only if
        // that officer is in the army on at least some ways to this battle.
        for (UnitSpawn& u : battle.units)
            if (u.group && u.side == variant::Side::Ally && !u.class_ && u.officer &&
                army.state(*u.officer) != kMayBeClear)
                u.side = variant::Side::Player;
        forbid_allied_officers(battle, officer_of(in.persons, 0));
    }

    std::string& drama = converted->drama;
    if (const std::size_t removed = keep_reached_stage_events(battle, drama); removed > 0)
        notes.push_back(
            fmt::format("{} event(s) of a stage the converted events never reach left out", removed));

    if (chapter_battle) {
        const std::string script = army_change_script(converted->army_changes);
        // Named after the share_key and not the job's id, so that all route variants lead to the
        // same outro, to which the army script belongs.
        if (!script.empty() && !battle.outro) battle.outro = fmt::format("{}_outro", job.share_key);
        if (const auto stored = scripts.army_scripts.find(job.share_key);
            stored != scripts.army_scripts.end()) {
            if (stored->second != script)
                return std::unexpected(fmt::format(
                    "a route variant of `{}` moves other officers in or out of the army than it does",
                    job.share_key));
        } else {
            // An empty script is stored too. Otherwise a variant without changes would leave no
            // trace, and a later one with changes would pass the comparison above.
            scripts.army_scripts.emplace(job.share_key, script);
            if (!script.empty()) scripts.after_battle_texts.emplace(job.share_key, script);
        }
    }

    // Asked only after the events of unreached stages are gone, so a flag set by a removed event
    // does not count.
    const bool ended = events_set_flag(battle.events, fmt::format("orig_{}_ended", job.share_key));
    if (chapter_battle && !ended && battle_events_can_end_it(original.records))
        notes.push_back(
            "a record that ends the battle (in its last stage, or by itself in an earlier one) is not "
            "converted: the outro's victory script always plays");

    // The counts describe the battle as it is written, so the record is filled after the last
    // change to units and events.
    pack::BattleRecord entry;
    entry.id = job.id;
    entry.file = fmt::format("{}/{}.toml", "battles", job.id);
    entry.source = fmt::format("{} scene {} block {}", acts, job.scene, original.block);
    entry.map = map_id;
    entry.turn_limit = battle.turn_limit;
    entry.units = battle.units.size();
    entry.treasures = battle.treasures.size();
    entry.events = battle.events.size();
    entry.base_events = base_events;
    // Empties the converted notes, so a note added after this point would reach neither the record
    // nor the file.
    entry.notes = std::move(notes);

    const auto toml = battle.to_toml_string();
    if (!toml) return std::unexpected(fmt::format("{}: cannot write the battle: {}", job.id, toml.error()));
    if (auto written = sink.write(entry.file, file_text(job, entry, *toml)); !written)
        return std::unexpected(written.error().text());
    return ChapterBattleFile{std::move(entry), std::move(drama), ended};
}

}  // namespace kestrel::import::scenario
