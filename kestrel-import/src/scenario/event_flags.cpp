/*
 * Splits event scripts by their flag tests: a test whose flags can be settled during conversion
 * keeps or drops its commands outright, while other tests turn into conditions for the running
 * battle. The set builders find which flags the records set, test or share. convert_flag_test
 * walks guarded commands through walk_event_script into cv.guarded_parts, and convert_else_branch
 * does the same for the commands behind them. merge_guarded_parts puts those parts back among the
 * plain actions and relies on the order in which they were pushed.
 */
#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "event_walk.hpp"
#include "kestrel/import/scenario/event_script.hpp"

namespace kestrel::import::scenario {

using variant::Comparison;
using variant::EventAction;
using variant::FlagCond;

namespace {

// Whether the flag must be tested while the battle runs rather than settled now.
bool runs_at_battle_time(const EventScriptConverter& cv, std::uint8_t flag) {
    // Another record can change a shared flag in mid-battle, so this check wins even over
    // battle_flags. In a chapter battle a flag outside battle_flags also waits, because its value
    // comes from outside the battle.
    if (cv.shared_flags.contains(flag)) return true;
    if (!cv.chapter_battle) return false;
    return !cv.battle_flags.contains(flag);
}

void note_too_deep(EventScriptConverter& cv, std::size_t record) {
    add_note_once(cv, fmt::format("record {}: flag tests nested more than {} deep are left out", record,
                                  kMaxFlagTestDepth));
}

}  // namespace

std::set<std::uint8_t> flags_of_script(std::span<const ScenarioCommand> commands, bool tested) {
    std::set<std::uint8_t> flags;
    for (const ScenarioCommand& c : commands) {
        if (tested) {
            if (const auto* test = std::get_if<IfFlags>(&c.payload)) {
                flags.insert(test->first.begin(), test->first.end());
                flags.insert(test->second.begin(), test->second.end());
            }
        } else if (c.name == "set_flag") {
            const Operand* flag = c.operand("flag");
            // A set_flag without its operand counts as setting flag 0.
            flags.insert(static_cast<std::uint8_t>(flag ? flag->value : 0));
        }
    }
    return flags;
}

std::set<std::uint8_t> flags_set_by_records(std::span<const SceneRecord> records) {
    std::set<std::uint8_t> flags;
    for (const SceneRecord& r : records)
        flags.merge(flags_of_script(r.commands.items(), false));
    return flags;
}

// A flag is shared when one record tests it and a different record sets it.
std::set<std::uint8_t> shared_flags_of_records(std::span<const SceneRecord> records) {
    std::vector<std::set<std::uint8_t>> sets;
    std::map<std::uint8_t, std::size_t> setters;  // flag -> how many records set it
    for (const SceneRecord& r : records) {
        sets.push_back(flags_of_script(r.commands.items(), false));
        for (std::uint8_t f : sets.back())
            ++setters[f];
    }
    std::set<std::uint8_t> shared;
    for (std::size_t i = 0; i < records.size(); ++i) {
        for (std::uint8_t f : flags_of_script(records[i].commands.items(), true)) {
            const auto s = setters.find(f);
            // The record's own set_flag is discounted. A flag set in records 0 and 2 and tested in
            // 0 gives 2 > 1 and is shared; set and tested in record 0 alone it gives 1 > 1 and is
            // not.
            if (s != setters.end() && s->second > (sets[i].contains(f) ? 1u : 0u)) shared.insert(f);
        }
    }
    return shared;
}

bool flag_holds_at_start(EventScriptConverter& cv, std::size_t record, std::uint8_t flag) {
    if (!cv.battle_flags.contains(flag) && !cv.any_route_flags.contains(flag))
        add_note_once(
            cv, fmt::format("record {}: scenario flag {} is taken as clear (set outside the battle)", record,
                            flag));
    // A flag that the battle sets but the route does not is clear at the start, and needs no note.
    return cv.route_flags.contains(flag);
}

// The result pairs a count of commands dealt with here and an outcome. An empty result means the
// static flags hold and nothing is left to test, so the guarded commands need no condition.
FlagTestResult convert_flag_test(EventScriptConverter& cv, std::size_t record, const IfFlags& test,
                                 std::span<const ScenarioCommand> rest, const std::vector<EventAction>& out,
                                 bool with_drama, const std::vector<FlagCond>& enclosing, int depth,
                                 const std::function<void()>& flush) {
    // Every static flag is looked at, so that each may leave its note.
    bool holds = true;
    std::vector<FlagCond> conditions = enclosing;
    bool run_time = false;
    auto add_condition = [&](std::uint8_t flag, Comparison cmp) {
        run_time = true;
        FlagCond cond{flag_name(cv, flag), cmp, 0};
        if (std::ranges::find(conditions, cond) == conditions.end()) conditions.push_back(std::move(cond));
    };
    // The call stands left of `holds` because && would otherwise skip it, and its note, after the
    // first failed flag.
    for (std::uint8_t f : test.first)
        if (!runs_at_battle_time(cv, f)) holds = flag_holds_at_start(cv, record, f) && holds;
    for (std::uint8_t f : test.second)
        if (!runs_at_battle_time(cv, f)) holds = !flag_holds_at_start(cv, record, f) && holds;
    if (!holds) return {test.mode, std::nullopt};
    // Flags in `first` must be set (Ne 0) and those in `second` clear (Eq 0). This waits until the
    // static flags have passed, so a test that cannot hold adds no conditions.
    for (std::uint8_t f : test.first)
        if (runs_at_battle_time(cv, f)) add_condition(f, Comparison::Ne);
    for (std::uint8_t f : test.second)
        if (runs_at_battle_time(cv, f)) add_condition(f, Comparison::Eq);
    if (!run_time) return {};

    flush();
    // The guarded length is clamped: a mode of 5 with 3 commands left guards 3.
    const std::span<const ScenarioCommand> guarded =
        rest.first(std::min<std::size_t>(test.mode, rest.size()));
    if (depth >= kMaxFlagTestDepth) {
        note_too_deep(cv, record);
        return {guarded.size(), std::nullopt};
    }
    std::vector<EventAction> actions;
    const ScriptOutcome r =
        walk_event_script(cv, record, guarded, actions, with_drama, conditions, depth + 1);
    std::optional<std::size_t> position;
    if (enclosing.empty()) position = out.size();  // the scene flushed above comes before the part
    // A nested test has pushed its own part during the walk above, so inner parts precede the
    // outer one. They carry no position, and merge_guarded_parts places them by this order.
    cv.guarded_parts.push_back({position, conditions, {}, std::move(actions), r});
    // When the guarded commands run through, what follows them happens whether or not the flags
    // hold, so no else branch is needed.
    if (r == ScriptOutcome::Completed) return {guarded.size(), std::nullopt};

    // Conditions already in `enclosing` cannot fail here. If the test adds none of its own, there
    // is no else case to convert.
    std::vector<FlagCond> own;
    for (const FlagCond& c : conditions)
        if (std::ranges::find(enclosing, c) == enclosing.end()) own.push_back(c);
    const std::span<const ScenarioCommand> after = rest.subspan(guarded.size());
    const bool more = std::ranges::any_of(after, [](const ScenarioCommand& c) { return c.name != "end"; });
    if (more && !own.empty()) {
        if (r == ScriptOutcome::Guarded)
            cv.notes.push_back(fmt::format(
                "record {}: what its script does while its flags do not hold is left out (nested flag tests)",
                record));
        else
            convert_else_branch(cv, record, after, with_drama, enclosing, own, depth + 1);
    }
    return {0, ScriptOutcome::Guarded};
}

// Converts the commands that run when `enclosing` holds but `own` does not. The walk changes the
// converter's state directly, so that state is saved first and put back if the branch has to be
// dropped.
void convert_else_branch(EventScriptConverter& cv, std::size_t record,
                         std::span<const ScenarioCommand> commands, bool with_drama,
                         const std::vector<FlagCond>& enclosing, const std::vector<FlagCond>& own,
                         int depth) {
    if (depth > kMaxFlagTestDepth) return note_too_deep(cv, record);
    // Absent and zero are kept apart, so that undoing the walk can erase an entry it created.
    const auto count = cv.scene_counts.find(record);
    const bool had_scenes = count != cv.scene_counts.end();
    const std::size_t scenes = had_scenes ? count->second : 0;
    const std::size_t drama_length = cv.drama.size();
    std::vector<kestrel::pack::UnitSpawn> units = cv.units;
    // The list is emptied for the walk, so a part found in it afterwards must come from this
    // branch.
    std::vector<GuardedPart> set_aside = std::exchange(cv.guarded_parts, {});

    std::vector<EventAction> actions;
    const ScriptOutcome r = walk_event_script(cv, record, commands, actions, with_drama, enclosing, depth);
    if (!cv.guarded_parts.empty()) {
        cv.guarded_parts = std::move(set_aside);
        cv.drama.resize(drama_length);
        if (had_scenes)
            cv.scene_counts[record] = scenes;
        else
            cv.scene_counts.erase(record);
        cv.units = std::move(units);
        cv.notes.push_back(
            fmt::format("record {}: what its script does while its flags do not hold is left out (it tests "
                        "shared flags again)",
                        record));
        return;
    }
    cv.guarded_parts = std::move(set_aside);
    // `own` stays one list because the branch applies when the list as a whole fails: with A != 0
    // and B != 0, one of them being false is enough.
    cv.guarded_parts.push_back({std::nullopt, enclosing, own, std::move(actions), r});
}

// With 5 actions, a nested part and then its outer part at position 2, the items are actions 0 to
// 1, the nested part, the outer part and actions 2 to 4.
std::vector<GuardedItem> merge_guarded_parts(const std::vector<EventAction>& actions,
                                             const std::vector<GuardedPart>& parts) {
    std::vector<GuardedItem> items;
    std::size_t cursor = 0;
    std::vector<const GuardedPart*> pending;
    auto emit = [&](const GuardedPart& p) {
        if (!p.actions.empty()) items.push_back({p.when, p.unless, p.actions});
    };
    auto plain = [&](std::size_t to) {
        items.push_back({{},
                         {},
                         {actions.begin() + static_cast<std::ptrdiff_t>(cursor),
                          actions.begin() + static_cast<std::ptrdiff_t>(to)}});
        cursor = to;
    };
    for (const GuardedPart& p : parts) {
        if (!p.position) {
            pending.push_back(&p);
            continue;
        }
        // Parts sharing a position add no empty plain item between them, since the cursor is
        // already there.
        if (cursor < *p.position && *p.position <= actions.size()) plain(*p.position);
        for (const GuardedPart* q : pending)
            emit(*q);
        pending.clear();
        emit(p);
    }
    // Parts with no positioned part after them, such as a trailing else branch, go before the
    // remaining plain actions.
    for (const GuardedPart* q : pending)
        emit(*q);
    if (cursor < actions.size()) plain(actions.size());
    return items;
}

}  // namespace kestrel::import::scenario
