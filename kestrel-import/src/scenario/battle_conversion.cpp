/*
 * Merges a base battle with an original one into a ConvertedBattle. BattleConversion starts from a
 * copy of the base definition and runs its steps in a fixed order: units first, then the base
 * names that found no unit, then the conditions and events that depend on both. Units live in
 * units_ and persons_ until prepare_events moves them into the script converter cv_, where the
 * later steps find them. Dropped or replaced parts are described in the notes returned with the
 * result. The functions after the class do the stateless work on areas, stage numbers, conditions
 * and triggers.
 */
#include "kestrel/import/scenario/battle_conversion.hpp"

#include <algorithm>
#include <limits>
#include <map>

#include <fmt/format.h>

#include "kestrel/check/battle.hpp"

namespace kestrel::import::scenario {

using kestrel::pack::BattleDef;
using kestrel::pack::EventDef;
using kestrel::pack::UnitSpawn;
using variant::AiMode;
using variant::Condition;
using variant::EventAction;
using variant::Side;
using variant::Trigger;

namespace {

// Values of SceneRecord::kind that get special treatment here; other kinds are left to
// record_trigger.
constexpr std::uint8_t kRun = 0;
constexpr std::uint8_t kBattleWon = 7;
constexpr std::uint8_t kBattleLost = 8;
constexpr std::uint8_t kUnitInArea = 11;

// Shared by the opening script and by first-stage records without a trigger of their own.
const Trigger kTurnOne{Trigger::TurnStart{1, Side::Player}};

bool ends_battle(ScriptOutcome o) {
    return o == ScriptOutcome::BattleEnded || o == ScriptOutcome::GameOver;
}

// Looks only at the top level of the list; actions nested in others are not searched, unlike in
// header_victory, which flattens them first.
bool holds_victory(const std::vector<EventAction>& actions) {
    return std::ranges::any_of(
        actions, [](const EventAction& a) { return std::holds_alternative<EventAction::Victory>(a.value); });
}

// Gives the three stats of a person, or nothing if the tables have none. The stored values are
// unsigned 32-bit, so they are capped at the largest signed value instead of turning negative.
std::optional<std::array<std::int32_t, 3>> stats_of(const pack::ClassLookup& tables, std::uint16_t person) {
    const auto s = tables.stats.find(person);
    if (s == tables.stats.end()) return std::nullopt;
    std::array<std::int32_t, 3> out{};
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::int32_t>(
            std::min<std::uint32_t>(s->second[i], std::numeric_limits<std::int32_t>::max()));
    return out;
}

// A player slot that waits to become a deployment cell. No officer means that the slot is open or
// that its person has no base-pack officer.
struct PendingSlot {
    std::optional<std::string> officer;
    std::uint16_t person = 0;
    std::uint8_t x = 0;
    std::uint8_t y = 0;
};

// The AI of an original mode byte and its operand, before a target person is resolved.
struct AiChoice {
    AiMode ai = AiMode::Defensive;
    std::optional<std::uint16_t> target_person;
    std::optional<map::Pos> ai_pos;
};

// Decodes one mode byte. The operand has two readings: a person number for modes 3 and 5, or a
// cell for 4 and 6 with x in the low byte and y in the high one, so 0x0A05 is x 5, y 10. Mode 0
// and unknown modes become Defensive.
AiChoice ai_of_mode(std::uint8_t mode, std::uint16_t operand) {
    const map::Pos cell{static_cast<std::int32_t>(operand & 0xFF), static_cast<std::int32_t>(operand >> 8)};
    switch (mode) {
        case 1:
            return {AiMode::Aggressive, {}, {}};
        case 2:
            return {AiMode::Hold, {}, {}};
        case 3:
            return {AiMode::Target, operand, {}};
        case 4:
            return {AiMode::Advance, {}, cell};
        case 5:
            return {AiMode::March, operand, {}};
        case 6:
            return {AiMode::March, {}, cell};
        default:
            return {AiMode::Defensive, {}, {}};
    }
}

// The most turns a battle header can give.
constexpr std::uint32_t kLongestTurnLimit = 255;

// The work of one battle conversion.
class BattleConversion {
  public:
    // Keeps references to its inputs, which must outlive the object; convert_original_battle uses
    // it within a single expression. battle_ begins as a copy of the base, so fields that no step
    // touches stay the base battle's.
    BattleConversion(const BattleDef& base, const OriginalBattle& original, const pack::ClassLookup& tables,
                     const RestagedBattle& restaged)
        : base_(base), original_(original), tables_(tables), restaged_(restaged), battle_(base) {}

    // Runs the conversion once; it moves the members out at the end, so the object cannot be used
    // again. The order carries meaning. rosters must see the officers that player_slots placed,
    // setup_ai needs the complete unit list, and missing_base_units compares against it before
    // conditions and events are filtered. header_victory and remove_unspawned_groups need the
    // final event list that finish_events puts together.
    std::expected<ConvertedBattle, std::string> run(std::string_view map_id, const MessageSource* messages,
                                                    maps::CellChangeLookup cell_change) {
        // Clears the base battle's own map data first, so that only the reference to map_id is
        // left.
        battle_.map = {};
        battle_.map.use = std::string(map_id);
        turn_limit();
        reinforcement_groups();
        player_slots();
        if (!deploy_slots()) return std::unexpected("the original battle has no player slot");
        rosters();
        setup_ai();
        missing_base_units();
        objective_areas();
        conditions();
        prepare_events(messages, std::move(cell_change));
        opening_event();
        stage_events();
        finish_events();
        header_victory();
        remove_unspawned_groups();
        treasures();
        // Taken this late because remove_unspawned_groups filters the list inside cv_.
        battle_.units = std::move(cv_.units);
        return ConvertedBattle{std::move(battle_), std::move(cv_.drama), std::move(notes_),
                               std::move(cv_.army_changes)};
    }

  private:
    // The original's limit; a header that gives none (0) keeps the base battle's, as a battle must end.
    void turn_limit() {
        // A limit given by the original wins without a note. With 0 there, a base limit of 20
        // stays 20, and if the base has none either, 255 is set.
        const std::uint32_t original = original_.header_bytes[1];
        if (original != 0) {
            battle_.turn_limit = original;
        } else if (base_.turn_limit != 0) {
            notes_.push_back(
                fmt::format("the original's battle header gives no turn limit; the base battle's {} kept",
                            base_.turn_limit));
        } else {
            battle_.turn_limit = kLongestTurnLimit;
            notes_.push_back(fmt::format("the original's battle header gives no turn limit; {} turns instead",
                                         kLongestTurnLimit));
        }
    }

    // The state that the steps pass on. units_ and persons_ are parallel: persons_[i] is the
    // original person number of units_[i]. placed_ holds the officers already on the field, so
    // that none appears twice, and missing_ the officers and tags of base units with no
    // counterpart.
    const BattleDef& base_;
    const OriginalBattle& original_;
    const pack::ClassLookup& tables_;
    const RestagedBattle& restaged_;
    BattleDef battle_;
    std::vector<UnitSpawn> units_;
    std::vector<std::uint16_t> persons_;
    std::set<std::string, std::less<>> placed_;
    std::map<std::uint16_t, std::optional<std::string>> groups_;
    std::vector<PendingSlot> pending_;
    std::vector<std::string> notes_;
    std::size_t off_map_ = 0;
    MissingRefs missing_;
    std::vector<Phase> phases_;
    std::vector<std::optional<std::uint32_t>> stage_numbers_;
    std::optional<std::size_t> first_stage_;
    std::optional<ObjectiveArea> stage_one_area_;
    std::optional<ObjectiveArea> later_area_;
    std::vector<EventDef> kept_;
    std::vector<EventDef> new_events_;
    std::set<std::string> reasons_;
    EventScriptConverter cv_;

    std::span<const SceneRecord> records() const { return original_.records; }

    // Overrides of the restaged battle go before the general table, and the first matching
    // override wins.
    std::optional<std::string> officer_of(std::uint16_t person) const {
        for (const auto& [p, officer] : restaged_.officer_overrides)
            if (p == person) return officer;
        if (const auto o = tables_.officers.find(person); o != tables_.officers.end()) return o->second;
        return std::nullopt;
    }
    std::string label(std::uint16_t person) const { return person_label(tables_.names, person); }

    // Finds the first base unit of this officer whose side passes the test. The pointer leads into
    // base_.units, which is not changed during the conversion.
    const UnitSpawn* base_unit(const std::string& officer, auto&& side_fits) const {
        const auto u = std::ranges::find_if(
            base_.units, [&](const UnitSpawn& b) { return b.officer == officer && side_fits(b.side); });
        return u == base_.units.end() ? nullptr : &*u;
    }

    // The one place that adds to the two lists, which keeps them the same length.
    void add_unit(UnitSpawn unit, std::uint16_t person) {
        units_.push_back(std::move(unit));
        persons_.push_back(person);
    }

    // Maps each joining person to the group that brings them in. Joins of groups up to 2 get an
    // entry without a name, so these persons stand on the map from the start, while record 14 of a
    // higher group gives `original_14`. try_emplace lets a person's first join win.
    void reinforcement_groups() {
        for (const JoinRecord& join : original_.joins) {
            std::optional<std::string> name;
            if (join.group > 2) name = fmt::format("original_{}", join.record);
            for (std::uint16_t person : join.persons)
                groups_.try_emplace(person, name);
        }
    }

    // Sorts the original's player slots into units placed now and slots left for deployment.
    // Civilians, officers with a non-enemy base unit and joining officers become units; the rest
    // wait in pending_ for deploy_slots.
    void player_slots() {
        for (const RosterSlot& slot : original_.player_slots) {
            // The mask ignores bit 10, so persons 0 and 0x0400 both count as having no officer
            // here.
            const std::optional<std::string> o =
                (slot.person & 0xFBFF) == 0 ? std::nullopt : officer_of(slot.person);
            const map::Pos pos{slot.byte2, slot.byte3};
            bool joining = false;
            std::optional<std::string> group;
            // A 1 in the third extra byte marks somebody who is not on the map at first. Without a
            // join record nothing known brings them in, so they are only counted; rosters reports
            // the total. The size test guards slots with fewer extra bytes.
            if (slot.extra.size() > 2 && slot.extra[2] == 1) {
                const auto g = groups_.find(slot.person);
                if (g == groups_.end()) {
                    ++off_map_;
                    continue;
                }
                joining = true;
                group = g->second;
            }
            // Checked before the officer, so a person listed as a civilian becomes a waiting ally
            // even if an officer exists for the number.
            if (const auto civ = tables_.civilians.find(slot.person); civ != tables_.civilians.end()) {
                UnitSpawn u;
                u.side = Side::Ally;
                const auto name = tables_.names.find(slot.person);
                u.name = name != tables_.names.end() ? name->second : "백성";
                u.class_ = civ->second.class_id;
                u.level = civ->second.level;
                u.stats = stats_of(tables_, slot.person);
                u.pos = pos;
                u.ai = AiMode::Hold;
                u.group = group;
                add_unit(std::move(u), slot.person);
                continue;
            }
            // Only a joining person is lost here. One who is present from the start still leaves a
            // usable cell, which stays as a deployment slot without an officer.
            if (!o) {
                if (joining)
                    notes_.push_back(fmt::format(
                        "{}: an officer who joins during the battle without a base-pack officer; left out",
                        label(slot.person)));
                else
                    pending_.push_back({std::nullopt, slot.person, slot.byte2, slot.byte3});
                continue;
            }
            // A copy of the base unit keeps its settings, and the original gives the position.
            // Enemy units are passed over because the same officer may also fight on the other
            // side.
            if (const UnitSpawn* b = base_unit(*o, [](Side s) { return s != Side::Enemy; })) {
                UnitSpawn u = *b;
                u.pos = pos;
                add_unit(std::move(u), slot.person);
                placed_.insert(*o);
            } else if (joining) {
                UnitSpawn u;
                u.side = Side::Ally;
                u.officer = o;
                u.pos = pos;
                u.ai = AiMode::Aggressive;
                u.group = group;
                add_unit(std::move(u), slot.person);
                placed_.insert(*o);
            } else {
                pending_.push_back({o, slot.person, slot.byte2, slot.byte3});
            }
        }
    }

    // Turns the waiting cells into the deployment slots, in order of importance: the officers the
    // base battle requires, in its order, then the slot of person 0, then the others as the
    // original lists them. Returns false when no cell is left, which ends the conversion with an
    // error.
    bool deploy_slots() {
        if (original_.flagged_out_player_slots > 0)
            notes_.push_back(
                fmt::format("{} player slot(s) that need a campaign flag (officers who join for "
                            "this battle only) are left out",
                            original_.flagged_out_player_slots));
        if (pending_.empty()) return false;
        std::vector<PendingSlot> ordered;
        // Moves the first match from pending_ to ordered and does nothing without one. The erase
        // keeps the order of the rest, on which the final move relies.
        auto take = [&](auto&& pred) {
            const auto s = std::ranges::find_if(pending_, pred);
            if (s == pending_.end()) return;
            ordered.push_back(std::move(*s));
            pending_.erase(s);
        };
        for (const std::string& required : base_.deploy.required)
            take([&](const PendingSlot& p) { return p.officer == required; });
        take([](const PendingSlot& p) { return p.person == 0; });
        std::ranges::move(pending_, std::back_inserter(ordered));
        pending_.clear();
        battle_.deploy.slots.clear();
        for (const PendingSlot& p : ordered)
            battle_.deploy.slots.push_back({p.x, p.y});
        // The limit is only ever lowered. With a base maximum of 8 and 6 cells it becomes 6; with
        // 10 cells it stays 8.
        if (ordered.size() < battle_.deploy.max) {
            notes_.push_back(fmt::format("deploy max {} lowered to the original's {} slots",
                                         battle_.deploy.max, ordered.size()));
            battle_.deploy.max = static_cast<std::uint32_t>(ordered.size());
        }
        return true;
    }

    // The unit name a person's AI target resolves to among the units converted so far.
    std::optional<std::string> resolve_target(std::uint16_t person) {
        if (auto o = officer_of(person)) return o;
        for (std::size_t i = 0; i < units_.size() && i < persons_.size(); ++i) {
            if (persons_[i] != person) continue;
            UnitSpawn& u = units_[i];
            if (u.officer) return u.officer;
            if (!u.tag) u.tag = fmt::format("person_{}", person);
            return u.tag;
        }
        return std::nullopt;
    }

    // Adds the units of the ally and enemy rosters, then reports what was left out. The off-map
    // note stands after the loop because off_map_ also counts persons that player_slots skipped.
    void rosters() {
        for (const BattleRoster& roster : original_.rosters) {
            const Side side = roster.ally ? Side::Ally : Side::Enemy;
            for (const RosterSlot& slot : roster.slots)
                roster_slot(slot, side);
        }
        if (off_map_ > 0)
            notes_.push_back(fmt::format(
                "{} unit(s) the original keeps off the map and brings in only from other events are left out",
                off_map_));
        for (std::uint16_t person : original_.flagged_out_roster_persons)
            notes_.push_back(
                fmt::format("{} needs a campaign flag in the original and is left out", label(person)));
        if (original_.other_route_rosters > 0)
            notes_.push_back(fmt::format("{} roster(s) for another route of the original are not used",
                                         original_.other_route_rosters));
        if (original_.later_rosters > 0)
            notes_.push_back(
                fmt::format("{} roster(s) loaded later in the original battle are not converted yet",
                            original_.later_rosters));
    }

    void roster_slot(const RosterSlot& slot, Side side) {
        std::optional<std::string> group;
        // Rosters keep the off-map mark in the second extra byte, where player slots have it in
        // the third.
        if (slot.extra.size() >= 2 && slot.extra[1] == 1) {
            const auto g = groups_.find(slot.person);
            if (g == groups_.end()) {
                ++off_map_;
                return;
            }
            group = g->second;
        }
        // A unit cannot exist without a class, so a missing or unknown class number leaves the
        // person out with a note.
        const auto cls = slot.opt_b ? tables_.classes.find(*slot.opt_b) : tables_.classes.end();
        if (cls == tables_.classes.end()) {
            notes_.push_back(fmt::format("{}: class {} has no base-pack class; left out", label(slot.person),
                                         slot.opt_b ? fmt::format("Some({})", *slot.opt_b) : "None"));
            return;
        }
        std::optional<std::string> o = officer_of(slot.person);
        // An officer already on the field is not placed again; the slot then becomes a plain unit
        // with its name and stats from the tables.
        if (o && placed_.contains(*o)) o.reset();
        AiChoice ai = ai_of_mode(slot.opt_d.value_or(0), slot.word.value_or(0));
        std::optional<std::string> ai_target;
        if (ai.target_person) {
            // Only units added so far can be found here, so a target without an officer that comes
            // later in the rosters is not resolved.
            ai_target = resolve_target(*ai.target_person);
            if (!ai_target) {
                const bool march = ai.ai == AiMode::March;
                // An AI that needs a person cannot keep its mode without one. March falls back to
                // holding ground and Target to attacking.
                ai.ai = march ? AiMode::Hold : AiMode::Aggressive;
                notes_.push_back(fmt::format("{}: AI target {} has no base-pack officer; {}",
                                             label(slot.person), label(*ai.target_person),
                                             march ? "holds its ground instead" : "attacks instead"));
            }
        }
        UnitSpawn u;
        u.side = side;
        u.officer = o;
        u.class_ = cls->second;
        if (slot.opt_c) u.level = *slot.opt_c;
        u.pos = {slot.byte2, slot.byte3};
        u.ai = ai.ai;
        u.ai_target = std::move(ai_target);
        u.ai_pos = ai.ai_pos;
        u.group = std::move(group);
        // Marks the officer named in the battle header, on whom the DefeatCommander condition of
        // header_victory depends. An empty victory_officer equals no person.
        u.commander = original_.victory_officer == slot.person;
        if (!o) {
            const auto name = tables_.names.find(slot.person);
            u.name = name != tables_.names.end() ? name->second : "병사";
            u.stats = stats_of(tables_, slot.person);
        } else {
            // An officer known to the base battle on the same side also brings over tag, drop and
            // equipment, and stays a commander if the base made them one. The side must match, so
            // an enemy does not inherit an ally's equipment.
            if (const UnitSpawn* b = base_unit(*o, [&](Side s) { return s == side; })) {
                u.tag = b->tag;
                u.drop = b->drop;
                u.equip = b->equip;
                u.commander = u.commander || b->commander;
            }
            placed_.insert(*o);
        }
        add_unit(std::move(u), slot.person);
    }

    static std::uint16_t operand_or_zero(const ScenarioCommand& c, std::string_view name) {
        const Operand* o = c.operand(name);
        return o ? o->value : 0;
    }

    // Applies the set_ai commands of record groups up to 2 to the units before play starts.
    // Records run in order, so a later command for the same person overwrites an earlier one. It
    // comes after rosters, so targets are found wherever they stand in the lists.
    void setup_ai() {
        for (const SceneRecord& r : records()) {
            if (r.group > 2) continue;
            for (const ScenarioCommand& c : r.commands) {
                if (c.name != "set_ai") continue;
                const auto mode = static_cast<std::uint8_t>(operand_or_zero(c, "mode"));
                const std::uint16_t operand =
                    mode == 4 || mode == 6
                        ? static_cast<std::uint16_t>((operand_or_zero(c, "p1") & 0xFF) |
                                                     (operand_or_zero(c, "p2") & 0xFF) << 8)
                        : operand_or_zero(c, "target");
                AiChoice ai = ai_of_mode(mode, operand);
                std::optional<std::string> target;
                if (ai.target_person) {
                    target = resolve_target(*ai.target_person);
                    // Uses the same fallback as roster_slot, but without a note.
                    if (!target) ai.ai = ai.ai == AiMode::March ? AiMode::Hold : AiMode::Aggressive;
                }
                const std::uint16_t person = operand_or_zero(c, "person");
                // The loop does not stop at the first match, as several units may share a person
                // number.
                for (std::size_t i = 0; i < units_.size() && i < persons_.size(); ++i) {
                    if (persons_[i] != person) continue;
                    units_[i].ai = ai.ai;
                    units_[i].ai_target = target;
                    units_[i].ai_pos = ai.ai_pos;
                }
            }
        }
    }

    // Collects the officers and tags of base units that have no counterpart. A unit counts as
    // found if either its officer or its tag was converted. Base units with neither are skipped,
    // since no condition or event could name them.
    void missing_base_units() {
        std::set<std::string, std::less<>> converted;
        for (const UnitSpawn& u : units_) {
            if (u.officer) converted.insert(*u.officer);
            if (u.tag) converted.insert(*u.tag);
        }
        for (const UnitSpawn& b : base_.units) {
            if (!b.officer && !b.tag) continue;
            if ((b.officer && converted.contains(*b.officer)) || (b.tag && converted.contains(*b.tag)))
                continue;
            notes_.push_back(
                fmt::format("base unit `{}` is not in the original battle", b.officer ? *b.officer : *b.tag));
            // Both names go in, because conditions and events may refer to the unit by either one.
            if (b.officer) missing_.insert(*b.officer);
            if (b.tag) missing_.insert(*b.tag);
        }
    }

    void objective_areas() {
        phases_ = record_phases(records());
        stage_numbers_ = stage_numbers_of(phases_);
        // The first stage is the first phase that is not made of start scripts alone.
        const auto first = std::ranges::find_if(phases_, [](const Phase& p) { return !p.only_run; });
        if (first != phases_.end()) {
            first_stage_ = static_cast<std::size_t>(first - phases_.begin());
            const auto a = objective_areas_of_group(records(), first->records);
            // An area is used only if it is the single one. With two different areas it would be
            // unclear which one a base `reach` condition means, so the condition is dropped later.
            if (a.size() == 1) stage_one_area_ = *a.begin();
        }
        const auto b = objective_areas_of_later_stages(records(), phases_, first_stage_);
        if (b.size() == 1) later_area_ = *b.begin();
    }

    void conditions() {
        // Person 0 is the one whose `reach` conditions can move to the original's area;
        // convert_condition drops those that name another unit.
        const std::optional<std::string> who = officer_of(0);
        battle_.victory = convert_victory_conditions(base_.victory, missing_, who, notes_, stage_one_area_);
        battle_.defeat = convert_defeat_conditions(base_.defeat, missing_, who, notes_, stage_one_area_);
        battle_.bonus.reset();
        if (!base_.bonus) return;
        // The bonus may fall back to the area of a later stage when the first has no single one;
        // victory and defeat do not.
        auto c = convert_condition(missing_, who, base_.bonus->condition, notes_, "bonus condition",
                                   stage_one_area_ ? stage_one_area_ : later_area_);
        if (!c) return;
        battle_.bonus = copy_bonus(*base_.bonus);
        battle_.bonus->condition = std::move(*c);
    }

    // Filters the base events and fills the script converter. units_ and persons_ are empty
    // afterwards, so steps that read them, such as resolve_target, must come before this one.
    void prepare_events(const MessageSource* messages, maps::CellChangeLookup cell_change) {
        for (const EventDef& e : base_.events)
            if (base_event_fits(missing_, notes_, e)) kept_.push_back(e);
        cv_.battle_flags = flags_set_by_records(records());
        cv_.shared_flags = shared_flags_of_records(records());
        cv_.chapter_battle = restaged_.id.empty();
        // The flag is named only when a record can end the battle; a battle `abc` then gets
        // `orig_abc_ended`.
        if (cv_.chapter_battle && battle_events_can_end_it(records()))
            cv_.ended_flag = fmt::format("orig_{}_ended", battle_.id);
        cv_.battle_id = battle_.id;
        cv_.tables = tables_;
        cv_.officer_overrides = restaged_.officer_overrides;
        cv_.route_flags = {restaged_.route_flags.begin(), restaged_.route_flags.end()};
        cv_.units = std::move(units_);
        cv_.unit_persons = std::move(persons_);
        cv_.groups = groups_;
        // Notes which groups have units at all; it must follow the move of the units into cv_.
        for (const UnitSpawn& u : cv_.units)
            if (u.group) cv_.unit_groups.insert(*u.group);
        cv_.messages = messages;
        cv_.cell_change = std::move(cell_change);
        cv_.in_opening = false;
    }

    // The script of record `index`, empty for an index past the records.
    std::span<const ScenarioCommand> script_of(std::size_t index) const {
        return index < original_.records.size() ? original_.records[index].commands.items()
                                                : std::span<const ScenarioCommand>();
    }

    // Builds the turn-one events from the scripts that run before the first stage; a restaged
    // battle gets none. First come the run records of group 2, then the phases before the first
    // stage. A script that ends the battle stops the rest, as nothing after it would run.
    void opening_event() {
        if (!cv_.chapter_battle) return;
        std::vector<EventAction> actions;
        cv_.guarded_parts.clear();
        bool ended = false;
        // Tells the converter that the group 2 scripts belong to the opening; it is cleared again
        // before the phases are converted.
        cv_.in_opening = true;
        for (std::size_t i = 0; i < original_.records.size() && !ended; ++i) {
            const SceneRecord& r = original_.records[i];
            if (r.group == 2 && r.kind == kRun)
                ended = ends_battle(convert_event_script(cv_, i, r.commands.items(), actions, true, {}));
        }
        cv_.in_opening = false;
        // Without any stage, all phases consist of start scripts and are taken here.
        const std::size_t script_phases = first_stage_.value_or(phases_.size());
        for (std::size_t k = 0; k < script_phases && !ended; ++k) {
            if (phases_[k].has_battle_end) break;
            for (std::size_t r : phases_[k].records) {
                if (ends_battle(convert_record_script(cv_, r, script_of(r), actions))) {
                    ended = true;
                    break;
                }
            }
        }
        // Flag-guarded parts carry their own conditions, so the result may be several events, each
        // with its own `when` and `unless`. No stage is set on them.
        for (GuardedItem& item : merge_guarded_parts(actions, cv_.guarded_parts))
            new_events_.push_back(event_of(kTurnOne, std::nullopt, std::move(item)));
        cv_.guarded_parts.clear();
    }

    static EventDef event_of(const Trigger& trigger, std::optional<std::uint32_t> stage, GuardedItem item) {
        EventDef e;
        e.trigger = trigger;
        e.stage = stage;
        e.once = true;
        e.when = std::move(item.when);
        e.unless = std::move(item.unless);
        e.actions = std::move(item.actions);
        return e;
    }

    bool several_stages() const {
        return std::ranges::count_if(phases_, [](const Phase& p) { return !p.only_run; }) > 1;
    }

    void stage_events() {
        for (std::size_t k = 0; k < phases_.size(); ++k) {
            if (phases_[k].only_run) continue;
            // Phases without a number are skipped above, so the number is present; stage counting
            // leaves start-script phases out.
            const std::uint32_t stage = k < stage_numbers_.size() ? stage_numbers_[k].value_or(0) : 0;
            for (std::size_t r : phases_[k].records) {
                if (r >= original_.records.size()) continue;
                stage_record(k, stage, r);
            }
        }
    }

    // Converts one record of a stage. It is skipped, merged into a base event that has the same
    // trigger, or turned into new events.
    void stage_record(std::size_t phase, std::uint32_t stage, std::size_t index) {
        const SceneRecord& r = original_.records[index];
        if (r.kind == kBattleWon || r.kind == kBattleLost) {
            // A set, so several such records lead to one note in finish_events.
            reasons_.insert("the original's victory and defeat scripts");
            return;
        }
        // Treasures are converted by treasures(), and first-stage objectives have already gone
        // into the conditions; converting them here as well would double them.
        if (is_treasure_record(r)) return;
        if (first_stage_ == phase && is_objective_record(r)) return;
        Trigger trigger;
        if (r.kind == kRun) {
            if (stage != 0) {
                notes_.push_back(
                    fmt::format("record {}: a script at the start of a later phase is not converted", index));
                return;
            }
            trigger = kTurnOne;
        } else {
            // record_trigger gives either a trigger or the text of the reason why there is none.
            auto t = record_trigger(r.kind, r.flag0, trigger_bytes(r), cv_);
            if (auto* why = std::get_if<std::string>(&t)) {
                notes_.push_back(fmt::format("record {} is not converted: {}", index, *why));
                return;
            }
            trigger = std::get<Trigger>(t);
        }
        // Compared in normal form, because the base event may name a unit by its tag while the
        // record names it by its officer.
        const Trigger normal = trigger_normal_form(cv_.units, trigger);
        const auto match = std::ranges::find_if(
            kept_, [&](const EventDef& e) { return trigger_normal_form(cv_.units, e.trigger) == normal; });
        const bool flag1 = phases_[phase].flag1;
        const std::optional<std::uint32_t> event_stage =
            several_stages() ? std::optional<std::uint32_t>(stage) : std::nullopt;
        if (match != kept_.end()) {
            merge_into(*match, phase, flag1, stage, index, r);
            return;
        }
        cv_.guarded_parts.clear();
        std::vector<EventAction> actions;
        const ScriptOutcome outcome = convert_event_script(cv_, index, r.commands.items(), actions, true, {});
        auto ending = [&](ScriptOutcome o) {
            return ending_actions(phases_, stage_numbers_, records(), cv_, phase, flag1, o);
        };
        // What the script's outcome brings about is added after its own actions, so the script
        // plays first.
        std::ranges::move(ending(outcome), std::back_inserter(actions));
        // Taken out of cv_ so that its list is empty for the next record and the parts can be
        // extended here.
        std::vector<GuardedPart> parts = std::move(cv_.guarded_parts);
        cv_.guarded_parts.clear();
        for (GuardedPart& part : parts)
            if (part.outcome != ScriptOutcome::Completed || !part.unless.empty())
                std::ranges::move(ending(part.outcome), std::back_inserter(part.actions));
        for (GuardedItem& item : merge_guarded_parts(actions, parts))
            new_events_.push_back(event_of(trigger, event_stage, std::move(item)));
    }

    // Adds the record's actions to a base event that already fires at the same moment, so that the
    // trigger does not fire two competing events. The base's actions stay and keep their order.
    // Guarded parts are dropped with a note, because the event has a single set of conditions.
    void merge_into(EventDef& event, std::size_t phase, bool flag1, std::uint32_t stage, std::size_t index,
                    const SceneRecord& r) {
        notes_.push_back(fmt::format("record {}: the base battle's event on {} is kept instead", index,
                                     event.trigger.debug_text()));
        cv_.guarded_parts.clear();
        std::vector<EventAction> added;
        const ScriptOutcome outcome = convert_event_script(cv_, index, r.commands.items(), added, false, {});
        if (!cv_.guarded_parts.empty()) {
            notes_.push_back(
                fmt::format("record {}: its flag-guarded parts are not added to the base event", index));
            cv_.guarded_parts.clear();
        }
        std::vector<EventAction>& b = event.actions;
        // An event that already wins the battle needs no second ending.
        if (!holds_victory(b))
            std::ranges::move(ending_actions(phases_, stage_numbers_, records(), cv_, phase, flag1, outcome),
                              std::back_inserter(added));
        // Kept for the comparison at the end: the event is tied to a stage only if the record
        // really changed it.
        const std::vector<EventAction> before = b;
        auto first_victory = std::ranges::find_if(
            b, [](const EventAction& a) { return std::holds_alternative<EventAction::Victory>(a.value); });
        // New actions go in before the first victory, or at the end without one, so they still run
        // before the battle is won. [A, Victory] with C and D added becomes [A, C, D, Victory]. An
        // index is used because an insertion would invalidate the iterator.
        std::size_t v = static_cast<std::size_t>(first_victory - b.begin());
        for (EventAction& a : added) {
            const bool is_victory = std::holds_alternative<EventAction::Victory>(a.value);
            const bool is_halve = std::holds_alternative<EventAction::Halve>(a.value);
            if (is_victory) {
                if (std::ranges::find(b, a) == b.end()) b.push_back(std::move(a));
                continue;
            }
            // Actions the base already has are not repeated. Halve is the exception, as applying
            // it twice has a different effect from applying it once.
            if (!is_halve && !b.empty() && std::ranges::find(b, a) != b.end()) continue;
            b.insert(b.begin() + static_cast<std::ptrdiff_t>(v), std::move(a));
            ++v;
        }
        // A script that ends the battle must leave a victory in the event, even if the steps above
        // brought none.
        if (outcome == ScriptOutcome::BattleEnded && !holds_victory(b)) b.push_back({EventAction::Victory{}});
        if (several_stages() && b != before) event.stage = stage;
    }

    void finish_events() {
        // The converter's notes follow those of the earlier steps. Base events come before the new
        // ones in the final list.
        std::ranges::move(cv_.notes, std::back_inserter(notes_));
        cv_.notes.clear();
        for (const std::string& reason : reasons_)
            notes_.push_back(fmt::format("not converted: {}", reason));
        battle_.events = std::move(kept_);
        std::ranges::move(new_events_, std::back_inserter(battle_.events));
        new_events_.clear();
    }

    // Gives the battle a way to be won if none is left, which happens when the base's victory
    // conditions were dropped. A victory in an event of the first stage, or of no stage, is
    // enough; one in a later stage does not count.
    void header_victory() {
        if (!battle_.victory.empty()) return;
        for (const EventDef& e : battle_.events) {
            if (e.stage.value_or(0) != 0) continue;
            const auto flat = check::flatten_event_actions(e.actions);
            if (std::ranges::any_of(flat, [](const EventAction* a) {
                    return std::holds_alternative<EventAction::Victory>(a->value);
                }))
                return;
        }
        notes_.push_back("victory taken from the original's battle header");
        if (!original_.victory_officer) {
            // Without a named officer in the header, all enemies must be defeated.
            battle_.victory.push_back({Condition::DefeatAll{}});
            return;
        }
        const auto o = officer_of(*original_.victory_officer);
        // The officer's name is used only if a unit carries it. Otherwise the condition falls back
        // to the commander mark set in roster_slot.
        if (o && std::ranges::any_of(cv_.units, [&](const UnitSpawn& u) { return u.officer == o; }))
            battle_.victory.push_back({Condition::DefeatUnit{*o}});
        else
            battle_.victory.push_back({Condition::DefeatCommander{}});
    }

    // Units of a group that no event spawns would never appear, so they are removed. This must run
    // on the finished event list, nested actions included.
    void remove_unspawned_groups() {
        std::set<std::string, std::less<>> spawned;
        for (const EventDef& e : battle_.events)
            for (const EventAction* a : check::flatten_event_actions(e.actions))
                if (const auto* s = std::get_if<EventAction::Spawn>(&a->value)) spawned.insert(s->group);
        std::size_t removed = 0;
        std::vector<UnitSpawn> kept;
        std::vector<std::uint16_t> kept_persons;
        for (std::size_t i = 0; i < cv_.units.size(); ++i) {
            UnitSpawn& u = cv_.units[i];
            if (u.group && !spawned.contains(*u.group)) {
                ++removed;
                continue;
            }
            kept.push_back(std::move(u));
            // Filtered together with the units, so that both lists still match by index.
            kept_persons.push_back(i < cv_.unit_persons.size() ? cv_.unit_persons[i] : 0);
        }
        cv_.units = std::move(kept);
        cv_.unit_persons = std::move(kept_persons);
        if (removed > 0)
            notes_.push_back(fmt::format(
                "{} unit(s) brought in only by records that are not converted are left out", removed));
    }

    // Replaces the base battle's treasures, which lie on tiles of another map, with those of the
    // original that any unit may take.
    void treasures() {
        battle_.treasures.clear();
        std::set<std::pair<std::uint8_t, std::uint8_t>> taken;
        for (const TreasureCandidate& t : original_.treasures) {
            if (t.who != kAnyUnit) continue;
            std::optional<std::string> item;
            if (t.item) {
                if (const auto i = tables_.items.find(*t.item); i != tables_.items.end())
                    item = i->second;
                else
                    notes_.push_back(
                        fmt::format("treasure item {} at ({}, {}) has no base-pack item", *t.item, t.x, t.y));
            }
            // A treasure with no known item and no gold is skipped before its cell is marked, so
            // it does not block a later one there.
            if (!item && t.gold == 0) continue;
            if (!taken.insert({t.x, t.y}).second) {
                notes_.push_back(
                    fmt::format("a second treasure at ({}, {}) left out: the first one stays", t.x, t.y));
                continue;
            }
            battle_.treasures.push_back({{t.x, t.y}, std::move(item), t.gold});
        }
    }
};

// Unit names of a trigger, for the base-event check.
void trigger_names(const Trigger& t, std::vector<std::string>& out) {
    if (const auto* d = std::get_if<Trigger::UnitDefeated>(&t.value)) out.push_back(d->target);
    if (const auto* h = std::get_if<Trigger::HpBelow>(&t.value)) out.push_back(h->target);
    if (const auto* a = std::get_if<Trigger::Adjacent>(&t.value)) {
        if (a->a) out.push_back(*a->a);
        out.push_back(a->b);
    }
}

// Returns a reason when the action is tied to the base map by itself. Otherwise it adds the units
// the action names to `names`, which the caller checks against the missing ones.
std::optional<std::string> action_reason(const EventAction& a, std::vector<std::string>& names) {
    if (const auto* s = std::get_if<EventAction::Spawn>(&a.value))
        return fmt::format("it brings in reinforcement group `{}` of the base map", s->group);
    if (std::holds_alternative<EventAction::SetTerrain>(a.value)) return "it changes a tile of the base map";
    if (const auto* s = std::get_if<EventAction::SetAi>(&a.value)) {
        if (s->ai_pos) return "it sends a unit to a tile of the base map";
        names.push_back(s->target);
        if (s->ai_target) names.push_back(*s->ai_target);
    }
    if (const auto* r = std::get_if<EventAction::Retreat>(&a.value)) names.push_back(r->target);
    if (const auto* l = std::get_if<EventAction::LevelUp>(&a.value)) names.push_back(l->target);
    return std::nullopt;
}

// Says why a base event cannot be kept, or gives nothing if it can. Ties to the base map are
// reported first; names are checked only after all actions were gathered.
std::optional<std::string> drop_reason(const MissingRefs& missing, const EventDef& event) {
    if (std::holds_alternative<Trigger::Reach>(event.trigger.value))
        return "it fires on a tile of the base map";
    std::vector<std::string> names;
    trigger_names(event.trigger, names);
    for (const EventAction* a : check::flatten_event_actions(event.actions))
        if (auto reason = action_reason(*a, names)) return reason;
    for (const std::string& n : names)
        if (missing.contains(n)) return fmt::format("it names `{}`, who is not in the original roster", n);
    return std::nullopt;
}

// Keeps the order of the conditions that survive; convert_condition writes the notes for the
// others, starting with `label`.
std::vector<Condition> convert_conditions(std::span<const Condition> conditions, const MissingRefs& missing,
                                          const std::optional<std::string>& who,
                                          std::vector<std::string>& notes,
                                          const std::optional<ObjectiveArea>& area, std::string_view label) {
    std::vector<Condition> out;
    for (const Condition& c : conditions)
        if (auto converted = convert_condition(missing, who, c, notes, label, area))
            out.push_back(std::move(*converted));
    return out;
}

}  // namespace

// Unpacks two corners: x and y are the top two bytes of value_a, x2 and y2 the low two of value_b.
// A value_a of 0x05070000 gives x 5, y 7. The second corner has meaning only for the area kind.
ObjectiveArea objective_area_of(const SceneRecord& r) {
    return {static_cast<std::uint8_t>(r.value_a >> 24), static_cast<std::uint8_t>(r.value_a >> 16),
            r.kind == kUnitInArea, static_cast<std::uint8_t>(r.value_b >> 8),
            static_cast<std::uint8_t>(r.value_b)};
}

// Equal areas fall together in the set, so several records for the same place still count as one;
// the callers depend on this when they test for size 1.
std::set<ObjectiveArea> objective_areas_of_group(std::span<const SceneRecord> records,
                                                 std::span<const std::size_t> indices) {
    std::set<ObjectiveArea> areas;
    for (std::size_t i : indices)
        if (i < records.size() && is_objective_record(records[i]))
            areas.insert(objective_area_of(records[i]));
    return areas;
}

std::set<ObjectiveArea> objective_areas_of_later_stages(std::span<const SceneRecord> records,
                                                        std::span<const Phase> phases,
                                                        std::optional<std::size_t> first_stage) {
    std::set<ObjectiveArea> areas;
    for (std::size_t k = 0; k < phases.size(); ++k) {
        // If there is no first stage, the comparison is false for each phase and none is left out
        // on its account.
        if (phases[k].only_run || first_stage == k) continue;
        areas.merge(objective_areas_of_group(records, phases[k].records));
    }
    return areas;
}

// Numbers the phases that are stages from 0 and gives start-script phases none: script, stage,
// script, stage becomes none, 0, none, 1.
std::vector<std::optional<std::uint32_t>> stage_numbers_of(std::span<const Phase> phases) {
    std::vector<std::optional<std::uint32_t>> numbers;
    std::uint32_t stages = 0;
    for (const Phase& p : phases)
        numbers.push_back(p.only_run ? std::nullopt : std::optional<std::uint32_t>(stages++));
    return numbers;
}

// Carries one base condition over to the original's map, or drops it with a note. Conditions
// without a tile pass unchanged unless they name a missing unit. A `reach` is kept only for `who`
// or for no particular unit, and its tile is replaced by the objective area.
std::optional<Condition> convert_condition(const MissingRefs& missing, const std::optional<std::string>& who,
                                           const Condition& condition, std::vector<std::string>& notes,
                                           std::string_view label, const std::optional<ObjectiveArea>& area) {
    const std::string* named = nullptr;
    if (const auto* d = std::get_if<Condition::DefeatUnit>(&condition.value)) named = &d->target;
    if (const auto* u = std::get_if<Condition::UnitRetreated>(&condition.value)) named = &u->target;
    const auto* reach = std::get_if<Condition::Reach>(&condition.value);
    if (reach && reach->who) named = &*reach->who;
    if (named && missing.contains(*named)) {
        notes.push_back(fmt::format("{} naming `{}` dropped (not in the original battle)", label, *named));
        return std::nullopt;
    }
    if (!reach) return condition;
    if (reach->who && reach->who != who) {
        notes.push_back(fmt::format("{} `reach` of another unit dropped (base-map tile)", label));
        return std::nullopt;
    }
    if (!area) {
        notes.push_back(
            fmt::format("{} `reach` dropped: the original has no single objective area for it", label));
        return std::nullopt;
    }
    Condition::Reach out;
    out.who = reach->who;
    out.pos = {area->x, area->y};
    if (area->is_area) out.to = map::Pos{area->x2, area->y2};
    // The area states its extent exactly, so the base condition's radius is not taken over.
    out.radius = 0;
    return Condition{out};
}

std::vector<Condition> convert_victory_conditions(std::span<const Condition> conditions,
                                                  const MissingRefs& missing,
                                                  const std::optional<std::string>& who,
                                                  std::vector<std::string>& notes,
                                                  const std::optional<ObjectiveArea>& area) {
    return convert_conditions(conditions, missing, who, notes, area, "victory condition");
}

std::vector<Condition> convert_defeat_conditions(std::span<const Condition> conditions,
                                                 const MissingRefs& missing,
                                                 const std::optional<std::string>& who,
                                                 std::vector<std::string>& notes,
                                                 const std::optional<ObjectiveArea>& area) {
    return convert_conditions(conditions, missing, who, notes, area, "defeat condition");
}

// Returns whether a base event still makes sense on the original's map, and notes the reason when
// it does not.
bool base_event_fits(const MissingRefs& missing, std::vector<std::string>& notes, const EventDef& event) {
    const auto reason = drop_reason(missing, event);
    if (!reason) return true;
    notes.push_back(fmt::format("event on {} dropped: {}", event.trigger.debug_text(), *reason));
    return false;
}

// Replaces each unit name by its position in `units`, so officer and tag of the same unit compare
// equal: both names of the unit at index 3 become `#3`. Unknown names stay as they are. Two
// results can be compared only if they were made from the same list.
Trigger trigger_normal_form(std::span<const UnitSpawn> units, const Trigger& trigger) {
    auto normal = [&](std::string& name) {
        const auto u = std::ranges::find_if(
            units, [&](const UnitSpawn& s) { return s.officer == name || s.tag == name; });
        if (u != units.end()) name = fmt::format("#{}", u - units.begin());
    };
    Trigger out = trigger;
    if (auto* d = std::get_if<Trigger::UnitDefeated>(&out.value)) normal(d->target);
    if (auto* h = std::get_if<Trigger::HpBelow>(&out.value)) normal(h->target);
    if (auto* r = std::get_if<Trigger::Reach>(&out.value); r && r->who) normal(*r->who);
    if (auto* a = std::get_if<Trigger::Adjacent>(&out.value)) {
        if (a->a) normal(*a->a);
        normal(a->b);
    }
    return out;
}

// Copies the condition as well; conditions() then replaces it with the converted one.
kestrel::pack::BonusDef copy_bonus(const kestrel::pack::BonusDef& bonus) {
    return {bonus.condition, bonus.exp, bonus.desc};
}

std::expected<ConvertedBattle, std::string> convert_original_battle(
    const BattleDef& base, const OriginalBattle& original, const pack::ClassLookup& tables,
    const RestagedBattle& restaged, std::string_view map_id, const MessageSource* messages,
    maps::CellChangeLookup cell_change) {
    return BattleConversion(base, original, tables, restaged).run(map_id, messages, std::move(cell_change));
}

}  // namespace kestrel::import::scenario
