/*
 * Converts the decoded commands of a scenario record into event actions and drama script text. A
 * Walk steps through one command list, gathers scene text in a buffer, and flushes it as a Drama
 * action ahead of the actions that come after it, which keeps scenes and effects in command order.
 * Flag tests go to convert_flag_test, which answers how many commands to pass over and whether the
 * walk ends. Notes, drama text, scene counters, unit tags and the record cache live in the shared
 * EventScriptConverter and are changed during a walk. convert_record_script wraps a top-level walk
 * with that cache and merges the guarded parts.
 */
#include "kestrel/import/scenario/event_script.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "event_walk.hpp"
#include "kestrel/import/text/legacy.hpp"
#include "kestrel/text/utf8.hpp"

namespace kestrel::import::scenario {

using variant::EventAction;

namespace {

// The trailing space matters: without it `@duel_act` and `@duel_end` would also count as a duel
// line in has_duel_line.
constexpr std::string_view kDuelLine = "@duel ";

// A missing operand reads as 0, just like a stored 0. Code that must tell the two apart asks
// has_operand first.
std::uint16_t operand_value(const ScenarioCommand& c, std::string_view name) {
    const Operand* o = c.operand(name);
    return o ? o->value : 0;
}

bool has_operand(const ScenarioCommand& c, std::string_view name) {
    return c.operand(name) != nullptr;
}

bool contains(const std::vector<EventAction>& out, const EventAction& a) {
    return std::ranges::find(out, a) != out.end();
}

// Searches the whole list, so a repeated action keeps its first position and the later one is
// dropped.
void push_unique(std::vector<EventAction>& out, EventAction a) {
    if (!contains(out, a)) out.push_back(std::move(a));
}

// The officer ids go into the `@duel` line, while the person numbers decide which side a later
// duel move belongs to.
struct PendingDuel {
    std::string left, right;
    std::uint16_t first = 0, second = 0;
};

// The state of one walk over one command list.
class Walk {
  public:
    // Commands, output, conditions and converter are held by reference or view, so they must
    // outlive the walk. The base id joins battle id and record, so record 4 gives `orig_<battle
    // id>_4`.
    Walk(EventScriptConverter& cv, std::size_t record, std::span<const ScenarioCommand> commands,
         std::vector<EventAction>& out, bool with_drama, const std::vector<variant::FlagCond>& conditions,
         int depth)
        : cv_(cv),
          record_(record),
          commands_(commands),
          out_(out),
          with_drama_(with_drama),
          conditions_(conditions),
          depth_(depth),
          base_(fmt::format("orig_{}_{}", cv.battle_id, record)) {}

    // Both ways out flush, so scene text gathered before the end is not lost. With skip_ set to 2
    // by the command at index 3, the commands at 4 and 5 are passed over and 6 is the next one
    // stepped.
    ScriptOutcome run() {
        for (index_ = 0; index_ < commands_.size(); ++index_) {
            if (skip_ > 0) {
                --skip_;
                level_up_mark_ = false;
                continue;
            }
            // The mark is read and cleared before the step, so it reaches just the command
            // directly after `add_levels`, and that step can still set it anew.
            const bool after_level_up = level_up_mark_;
            level_up_mark_ = false;
            if (auto end = step(commands_[index_], after_level_up)) {
                flush();
                return *end;
            }
        }
        flush();
        return ScriptOutcome::Completed;
    }

  private:
    void note(std::string text) { cv_.notes.push_back(fmt::format("record {}: {}", record_, text)); }
    // The comparison includes the record prefix, so the same message from two records is kept
    // twice.
    void note_once(std::string text) { add_note_once(cv_, fmt::format("record {}: {}", record_, text)); }
    void flush() { flush_drama_scene(record_, base_, pending_, out_, cv_); }
    // Flushing first makes the scene gathered so far play before the action. Code that pushes to
    // out_ directly has to flush by itself.
    void add(EventAction a) {
        flush();
        out_.push_back(std::move(a));
    }
    std::string label(std::uint16_t person) const { return person_label(cv_.tables.names, person); }

    // Returns an outcome when the walk must end and nullopt when it goes on. A command name that
    // matches no branch is passed over without a note.
    std::optional<ScriptOutcome> step(const ScenarioCommand& c, bool after_level_up) {
        const std::string_view n = c.name;
        if (n == "dialogue" || n == "narration" || n == "caption" || n == "duel" || n == "duel_action" ||
            n == "duel_end") {
            // Without drama these commands are consumed here all the same, leaving neither text
            // nor notes, and the other actions are still converted.
            if (with_drama_) drama_command(c, after_level_up);
            return std::nullopt;
        }
        if (n == "set_flag")
            set_flag(c);
        else if (n == "if_flags")
            return flag_test(c);
        else if (n == "add_item") {
            // The flush comes before the lookup, so the scene is split at this point even when the
            // item turns out to be unknown.
            flush();
            const auto item = cv_.tables.items.find(static_cast<std::uint8_t>(operand_value(c, "item")));
            if (item != cv_.tables.items.end())
                out_.push_back({EventAction::GiveItem{item->second}});
            else
                note(fmt::format("item {} has no base-pack item", operand_value(c, "item")));
        } else if (n == "data") {
            // Other kinds leave no action and no note, and since add is not reached they do not
            // split the pending scene either.
            if (operand_value(c, "kind") == 2) add({EventAction::GiveGold{operand_value(c, "value")}});
        } else if (n == "halve") {
            // Zero picks the player's side and morale, anything else the enemy's side and hit
            // points: a = 1 with b = 0 halves the enemy's morale.
            add({EventAction::Halve{
                operand_value(c, "a") != 0 ? variant::Side::Enemy : variant::Side::Player,
                operand_value(c, "b") != 0 ? variant::HalveStat::Hp : variant::HalveStat::Morale}});
        } else if (n == "set_ai")
            set_ai(c);
        else if (n == "remove_person") {
            flush();
            // Removing the same unit twice in one action list gives a single Retreat.
            unit_action(operand_value(c, "person"), "retreat",
                        [&](std::string t) { push_unique(out_, {EventAction::Retreat{std::move(t)}}); });
        } else if (n == "add_levels")
            add_levels(c);
        else if (n == "set_objective")
            set_objective(c);
        else if (n == "set_map_chip")
            set_map_chip(c);
        else if (n == "join_battle")
            join_battle(c);
        else if (n == "set_country" || n == "set_allegiance")
            army_change(c);
        else if (n == "set_class" || n == "set_officer_bit" || n == "withdraw_unit")
            note(fmt::format("`{}` is not converted", n));
        else if (n == "game_over") {
            add({EventAction::Defeat{}});
            return ScriptOutcome::GameOver;
        } else if (n == "battle_end" || n == "goto_block") {
            // The optional flag goes in ahead of Victory, and later commands of this list are not
            // reached.
            flush();
            if (cv_.ended_flag) out_.push_back({EventAction::SetFlag{*cv_.ended_flag, 1}});
            out_.push_back({EventAction::Victory{}});
            return ScriptOutcome::BattleEnded;
        } else if (n == "leave_parallel") {
            // Adds no action; run() flushes the pending scene on its way out.
            return ScriptOutcome::LeftParallel;
        }
        return std::nullopt;
    }

    // Resolves a person's unit for an action, noting why there is none.
    template <class F>
    void unit_action(std::uint16_t person, std::string_view what, F&& use) {
        // Resolving may give the unit a tag in cv_.units. The last branch can take the Error
        // without a check because a target and AnyUnit are ruled out by then.
        UnitRef ref = unit_ref_of_person(cv_, person);
        if (const std::string* t = ref.target())
            use(*t);
        else if (std::holds_alternative<UnitRef::AnyUnit>(ref.value))
            note(fmt::format("{}: needs a unit, not any unit", what));
        else
            note(fmt::format("{}: {}", what, std::get<UnitRef::Error>(ref.value).text));
    }

    // Works on the pending text, the open duel and the notes, and adds no action itself.
    // Consecutive drama commands therefore grow one scene until something flushes it.
    void drama_command(const ScenarioCommand& c, bool after_level_up) {
        const std::string_view n = c.name;
        if (n == "dialogue") {
            if (!cv_.messages) return note("no scene texts to read the dialogue from");
            auto lines = cv_.messages->dialogue(operand_value(c, "text"));
            if (!lines) return note(lines.error());
            for (const DialogueLine& line : *lines) {
                std::string speaker;
                if (auto o = officer_of_person(cv_, line.code))
                    speaker = *o;
                else {
                    const auto name = cv_.tables.names.find(line.code);
                    speaker = name != cv_.tables.names.end() ? speaker_label(name->second) : "???";
                }
                write_script_lines(pending_, speaker + ":", line.text);
            }
        } else if (n == "narration" || n == "caption") {
            // A caption directly after `add_levels` adds no text, while a narration in the same
            // place is still written.
            if (n == "caption" && after_level_up) return;
            if (!cv_.messages) return note("no scene texts to read the message from");
            auto text = cv_.messages->message(operand_value(c, "text"));
            if (!text) return note(text.error());
            write_script_lines(pending_, "@narr", *text);
        } else if (n == "duel") {
            const std::uint16_t first = operand_value(c, "first"), second = operand_value(c, "second");
            auto o1 = officer_of_person(cv_, first), o2 = officer_of_person(cv_, second);
            if (!o1 || !o2) {
                // Drops an earlier duel that is still open, so the moves that follow are not
                // credited to its fighters.
                duel_.reset();
                return note(fmt::format("the duel of {} and {} is left out (not both officers of the pack)",
                                        label(first), label(second)));
            }
            duel_ = PendingDuel{*o1, *o2, first, second};
            pending_ += duel_line();
        } else if (n == "duel_action") {
            if (!duel_) return note("a duel move without a duel it belongs to is left out");
            // An action between the duel's start and this move may have flushed the `@duel` line
            // into an earlier scene. The new scene then needs the line again before its first
            // move.
            if (!has_duel_line(pending_)) pending_ += duel_line();
            const std::uint16_t person = operand_value(c, "person");
            std::string_view side;
            if (person == duel_->first)
                side = "left";
            else if (person == duel_->second)
                side = "right";
            else
                return note(
                    fmt::format("a duel move of {}, who is not fighting, is left out", label(person)));
            duel_move(side, operand_value(c, "action"));
        } else if (n == "duel_end") {
            // The closing line is written only if the current text holds a `@duel` line. After a
            // flush with no further moves, the new scene has no duel to close.
            if (!duel_) return;
            duel_.reset();
            if (has_duel_line(pending_)) pending_ += "@duel_end\n";
        }
    }

    std::string duel_line() const { return fmt::format("@duel {} {} terrain\n", duel_->left, duel_->right); }

    void duel_move(std::string_view side, std::uint16_t action) {
        // Indexed by the action number, each row holding up to two acts in playing order, with an
        // empty string for no act. Action 0 for the left side writes `@duel_act left charge` and
        // then `@duel_act left strike 4`. Row 5 is blank because that action is handled before the
        // lookup, but it must stay to keep the later rows in place.
        static constexpr std::array<std::array<std::string_view, 2>, 11> kActs{{{"charge", "strike 4"},
                                                                                {"charge", "strike 6"},
                                                                                {"strike 8", ""},
                                                                                {"fall", ""},
                                                                                {"flee", ""},
                                                                                {"", ""},
                                                                                {"charge", "strike 4"},
                                                                                {"charge", "strike 6"},
                                                                                {"strike 10", ""},
                                                                                {"back", ""},
                                                                                {"charge", ""}}};
        // Guards the table index: 10 is the last known action, and 11 or more gives a note
        // instead.
        if (action >= kActs.size()) return note(fmt::format("duel move {} is not known; left out", action));
        // A pause belongs to neither fighter, so the side is not written.
        if (action == 5) {
            pending_ += "@wait 300\n";
            return;
        }
        for (std::string_view act : kActs[action])
            if (!act.empty()) pending_ += fmt::format("@duel_act {} {}\n", side, act);
    }

    void set_flag(const ScenarioCommand& c) {
        const auto flag = static_cast<std::uint8_t>(operand_value(c, "flag"));
        // A missing or zero `clear` sets the flag to 1; any other value sets it to 0.
        const std::int64_t value = operand_value(c, "clear") == 0 ? 1 : 0;
        // Shared flags, and all flags in a chapter battle, take their name from flag_name.
        // Otherwise a flag listed in battle_flags is left out without a note, and the rest get the
        // name without a battle id, so flag 7 becomes `orig_f7`.
        if (cv_.shared_flags.contains(flag) || cv_.chapter_battle)
            add({EventAction::SetFlag{flag_name(cv_, flag), value}});
        else if (!cv_.battle_flags.contains(flag))
            add({EventAction::SetFlag{fmt::format("orig_f{}", flag), value}});
    }

    // Builds the new AI setting first and resolves the unit it applies to last. Commands in the
    // opening are dropped without a note.
    void set_ai(const ScenarioCommand& c) {
        if (cv_.in_opening) return;
        flush();
        EventAction::SetAi ai;
        const std::uint16_t mode = operand_value(c, "mode");
        auto pos = [&] { return map::Pos{operand_value(c, "p1"), operand_value(c, "p2")}; };
        // Uses the wanted mode if the target person has a unit, else the fallback without a
        // target, plus a note. A reference to any unit also ends in the fallback, since it names
        // no single target.
        auto target = [&](variant::AiMode ok, variant::AiMode fallback, std::string_view instead) {
            const std::uint16_t person = operand_value(c, "target");
            UnitRef ref = unit_ref_of_person(cv_, person);
            if (const std::string* t = ref.target()) {
                ai.ai = ok;
                ai.ai_target = *t;
            } else {
                ai.ai = fallback;
                note(fmt::format("AI target {} is not on the map; {} instead", label(person), instead));
            }
        };
        switch (mode) {
            case 1:
                ai.ai = variant::AiMode::Aggressive;
                break;
            case 2:
                ai.ai = variant::AiMode::Hold;
                break;
            case 3:
                target(variant::AiMode::Target, variant::AiMode::Aggressive, "attacks");
                break;
            case 4:
                ai.ai = variant::AiMode::Advance;
                ai.ai_pos = pos();
                break;
            case 5:
                // Modes 5 and 6 both become March; what differs is whether ai_target or ai_pos is
                // filled in.
                target(variant::AiMode::March, variant::AiMode::Hold, "holds its ground");
                break;
            case 6:
                ai.ai = variant::AiMode::March;
                ai.ai_pos = pos();
                break;
            // Takes in mode 0 as well, which is also what a missing operand gives.
            default:
                ai.ai = variant::AiMode::Defensive;
        }
        // If the person has no unit, the prepared setting is discarded and a note is left. Moving
        // `ai` out is fine because unit_action calls this at most once.
        unit_action(operand_value(c, "person"), "AI change", [&](std::string t) {
            ai.target = std::move(t);
            out_.push_back({std::move(ai)});
        });
    }

    // True tells the caller that the change belongs to the army and not to the battle, so it must
    // not write its usual battle actions. This holds only in the opening of a chapter battle and
    // for commands that concerns_army accepts.
    bool before_the_camp(const ScenarioCommand& c) {
        if (!(cv_.in_opening && cv_.chapter_battle && concerns_army(cv_.tables, c))) return false;
        note_once(
            fmt::format("`{}` of {} is made before the camp", c.name, label(operand_value(c, "person"))));
        return true;
    }

    void add_levels(const ScenarioCommand& c) {
        if (before_the_camp(c)) return;
        flush();
        unit_action(operand_value(c, "person"), "level-up", [&](std::string t) {
            out_.push_back({EventAction::LevelUp{std::move(t), operand_value(c, "levels")}});
        });
        // Set even when no unit was found, so the caption that follows is dropped in that case
        // too. A level-up made before the camp returns earlier and leaves the mark unset.
        level_up_mark_ = true;
    }

    // Opening commands are ignored. If the joined text is empty, no action is written and the
    // pending scene is not split.
    void set_objective(const ScenarioCommand& c) {
        if (cv_.in_opening) return;
        if (!cv_.messages) return note("objective: no scene texts to read it from");
        auto text = cv_.messages->message(operand_value(c, "text"));
        if (!text) return note(fmt::format("objective: {}", text.error()));
        std::string joined = join_lines_with_slash(*text);
        if (!joined.empty()) add({EventAction::SetObjective{std::move(joined)}});
    }

    void set_map_chip(const ScenarioCommand& c) {
        flush();
        const std::uint16_t x = operand_value(c, "x"), y = operand_value(c, "y");
        if (!cv_.cell_change)
            return note(fmt::format("map cell ({}, {}): the operation does not apply to its terrain", x, y));
        // The result has two layers: an error carries its reason, an empty value means the
        // operation does not fit the cell, and a filled one gives the new terrain and picture.
        // Only the last becomes an action.
        const maps::CellChangeResult change =
            cv_.cell_change(x, y, static_cast<std::uint8_t>(operand_value(c, "chip")));
        if (!change)
            note(fmt::format("map cell ({}, {}): {}", x, y, change.error()));
        else if (!*change)
            note(fmt::format("map cell ({}, {}): the operation does not apply to its terrain", x, y));
        else
            out_.push_back({EventAction::SetTerrain{map::Pos{x, y}, (*change)->terrain, (*change)->picture}});
    }

    void join_battle(const ScenarioCommand& c) {
        if (cv_.in_opening) return;
        flush();
        const std::uint16_t person = operand_value(c, "person");
        // Three cases: a person absent from the map gets a note each time, one whose group is
        // unset or unknown gets a single note, and one with a known group spawns that group once
        // per action list.
        const auto group = cv_.groups.find(person);
        if (group == cv_.groups.end())
            return note(fmt::format("{} joins but has no unit in the battle", label(person)));
        if (group->second && cv_.unit_groups.contains(*group->second))
            push_unique(out_, {EventAction::Spawn{*group->second}});
        else
            note_once(
                fmt::format("{} arrives without a unit of their own in the battle (the army's officer): "
                            "only the scene is converted",
                            label(person)));
    }

    // Handles both commands alike, differing only in the operand that holds the new side. Value 0
    // means joining the player's army, and so does a missing operand. Outside chapter battles
    // nothing is converted.
    void army_change(const ScenarioCommand& c) {
        const std::string_view value_name = c.name == "set_country" ? "country" : "army";
        if (!cv_.chapter_battle) return note(fmt::format("`{}` is not converted", c.name));
        const std::uint16_t person = operand_value(c, "person");
        const bool joins = operand_value(c, value_name) == 0;
        // In the opening the change sets no flag and is not entered in army_changes; a joining
        // officer's unit is merely taken out of the other ranks.
        if (before_the_camp(c)) {
            if (joins) retreat_before_camp(person);
            return;
        }
        const auto officer = cv_.tables.officers.find(person);
        if (officer == cv_.tables.officers.end())
            return note(fmt::format("`{}` of {} (no pack officer) is not converted", c.name, label(person)));
        const std::string& o = officer->second;
        // The flag is set to 1 in both directions; its name tells them apart, `orig_join_` for
        // joining and `orig_away_` for leaving, each followed by the officer id.
        add({EventAction::SetFlag{joins ? fmt::format("orig_join_{}", o) : fmt::format("orig_away_{}", o),
                                  1}});
        if (joins) {
            UnitRef ref = unit_ref_of_person(cv_, person);
            // A unit on the map whose officer joins is withdrawn. An officer who leaves only gets
            // the flag.
            if (const std::string* t = ref.target()) push_unique(out_, {EventAction::Retreat{*t}});
        }
        std::pair<std::string, bool> change{o, joins};
        // The list is kept free of repeated pairs, but one officer may appear both as joining and
        // as leaving.
        if (std::ranges::find(cv_.army_changes, change) == cv_.army_changes.end())
            cv_.army_changes.push_back(std::move(change));
    }

    // An officer who joins the army before the camp leaves the battle's enemy or allied ranks.
    void retreat_before_camp(std::uint16_t person) {
        // units and unit_persons are parallel lists matched by index, and the shorter one bounds
        // the loop. Only the first unit of this person that is not the player's is considered.
        for (std::size_t i = 0; i < cv_.units.size() && i < cv_.unit_persons.size(); ++i) {
            kestrel::pack::UnitSpawn& unit = cv_.units[i];
            if (cv_.unit_persons[i] != person || unit.side == variant::Side::Player) continue;
            if (unit.tag) {
                // The count includes the unit itself, so 1 means the tag is its own. With 2 or
                // more, a Retreat by that tag would name other units as well, so nothing is
                // written.
                const auto same = std::ranges::count_if(
                    cv_.units, [&](const kestrel::pack::UnitSpawn& u) { return u.tag == unit.tag; });
                if (same > 1) return;
            } else {
                // Changes the converter's own unit list. The Retreat below names this tag, so the
                // units must be written out with it.
                unit.tag = fmt::format("person_{}", person);
            }
            std::string tag = *unit.tag;
            flush();
            push_unique(out_, {EventAction::Retreat{std::move(tag)}});
            return;
        }
    }

    std::optional<ScriptOutcome> flag_test(const ScenarioCommand& c);

    EventScriptConverter& cv_;
    std::size_t record_;
    std::span<const ScenarioCommand> commands_;
    std::vector<EventAction>& out_;
    bool with_drama_;
    // Handed on to flag tests as the enclosing conditions; the walk itself does not act on them.
    const std::vector<variant::FlagCond>& conditions_;
    // 0 for a top-level walk, and passed along to each flag test met on the way.
    int depth_;
    std::string base_;
    // Scene text not yet written out. Every piece ends in a newline, which flush_drama_scene
    // relies on when it appends `@hide all`.
    std::string pending_;
    // Set from `duel` to `duel_end`. It outlives a flush, which is what lets a later scene reopen
    // the same duel.
    std::optional<PendingDuel> duel_;
    std::size_t index_ = 0;
    std::size_t skip_ = 0;
    bool level_up_mark_ = false;
};

std::optional<ScriptOutcome> Walk::flag_test(const ScenarioCommand& c) {
    const auto* test = std::get_if<IfFlags>(&c.payload);
    if (!test) return std::nullopt;
    // The index points at the test itself, so the rest starts one further and is empty when the
    // test is the last command. The returned skip count is measured from that same point, as run()
    // expects.
    const std::span<const ScenarioCommand> rest = commands_.subspan(index_ + 1);
    FlagTestResult r = convert_flag_test(cv_, record_, *test, rest, out_, with_drama_, conditions_, depth_,
                                         [&] { flush(); });
    skip_ = r.skip;
    return r.end;
}

}  // namespace

void add_note_once(EventScriptConverter& cv, std::string text) {
    if (std::ranges::find(cv.notes, text) == cv.notes.end()) cv.notes.push_back(std::move(text));
}

// Each walk has its own pending text, open duel and skip count. Scene numbers still run on between
// walks of one record because the counters are in the converter.
ScriptOutcome walk_event_script(EventScriptConverter& cv, std::size_t record,
                                std::span<const ScenarioCommand> commands, std::vector<EventAction>& out,
                                bool with_drama, const std::vector<variant::FlagCond>& conditions,
                                int depth) {
    return Walk(cv, record, commands, out, with_drama, conditions, depth).run();
}

ScriptOutcome convert_event_script(EventScriptConverter& cv, std::size_t record,
                                   std::span<const ScenarioCommand> commands, std::vector<EventAction>& out,
                                   bool with_drama, const std::vector<variant::FlagCond>& conditions) {
    return walk_event_script(cv, record, commands, out, with_drama, conditions, 0);
}

// The cache is keyed by the record alone. A second call copies the stored actions and outcome
// without walking again, so notes and drama scenes are not written twice, and converter settings
// changed since the first call have no effect.
ScriptOutcome convert_record_script(EventScriptConverter& cv, std::size_t record,
                                    std::span<const ScenarioCommand> commands,
                                    std::vector<EventAction>& out) {
    if (const auto cached = cv.record_cache.find(record); cached != cv.record_cache.end()) {
        out.insert(out.end(), cached->second.first.begin(), cached->second.first.end());
        return cached->second.second;
    }
    // The parts collected so far are set aside so that this walk gathers only its own, and they
    // are put back right after it. Without the swap, a caller's parts would be merged into this
    // record.
    std::vector<GuardedPart> set_aside = std::exchange(cv.guarded_parts, {});
    std::vector<EventAction> actions;
    const ScriptOutcome outcome = convert_event_script(cv, record, commands, actions, true, {});
    std::vector<GuardedPart> parts = std::exchange(cv.guarded_parts, std::move(set_aside));

    std::vector<EventAction> merged;
    // Items without conditions are spliced in as plain actions; the others are wrapped in a When
    // that carries their conditions.
    for (GuardedItem& item : merge_guarded_parts(actions, parts)) {
        if (item.when.empty() && item.unless.empty())
            std::ranges::move(item.actions, std::back_inserter(merged));
        else
            merged.push_back(
                {EventAction::When{std::move(item.when), std::move(item.unless), std::move(item.actions)}});
    }
    // The copy to the output must come before the next line, which moves the list into the cache.
    out.insert(out.end(), merged.begin(), merged.end());
    cv.record_cache.emplace(record, std::make_pair(std::move(merged), outcome));
    return outcome;
}

// The first scene of a record gets the bare base id, later ones a number: `base`, `base_1`,
// `base_2`. Empty text returns early and uses up no number, so flushing repeatedly is harmless.
void flush_drama_scene(std::size_t record, std::string_view base, std::string& pending,
                       std::vector<EventAction>& out, EventScriptConverter& cv) {
    if (pending.empty()) return;
    std::size_t& count = cv.scene_counts[record];
    std::string id = count == 0 ? std::string(base) : fmt::format("{}_{}", base, count);
    ++count;
    cv.drama += fmt::format("\n== {}\n{}@hide all\n", id, pending);
    pending.clear();
    out.push_back({EventAction::Drama{std::move(id)}});
}

// Overrides win over the table, and the first matching override counts.
std::optional<std::string> officer_of_person(const EventScriptConverter& cv, std::uint16_t person) {
    for (const auto& [p, officer] : cv.officer_overrides)
        if (p == person) return officer;
    if (const auto o = cv.tables.officers.find(person); o != cv.tables.officers.end()) return o->second;
    return std::nullopt;
}

std::string person_label(const std::map<std::uint16_t, std::string>& names, std::uint16_t person) {
    if (const auto n = names.find(person); n != names.end()) return fmt::format("{} ({})", n->second, person);
    return fmt::format("person {}", person);
}

// Tries the officer id first, then the first unit listed for the person. An officer in joiners
// counts as a target even without a unit in the list. A unit with neither officer nor tag is given
// one here, such as `person_12`, and later calls find and return that same tag.
UnitRef unit_ref_of_person(EventScriptConverter& cv, std::uint16_t person) {
    if (person == kAnyUnit) return {UnitRef::AnyUnit{}};
    if (auto o = officer_of_person(cv, person)) {
        const bool on_map = cv.tables.joiners.contains(*o) ||
                            std::ranges::any_of(cv.units, [&](const auto& u) { return u.officer == o; });
        if (on_map) return {UnitRef::Target{*o}};
    }
    for (std::size_t i = 0; i < cv.units.size() && i < cv.unit_persons.size(); ++i) {
        if (cv.unit_persons[i] != person) continue;
        kestrel::pack::UnitSpawn& unit = cv.units[i];
        if (unit.officer) return {UnitRef::Target{*unit.officer}};
        if (!unit.tag) unit.tag = fmt::format("person_{}", person);
        return {UnitRef::Target{*unit.tag}};
    }
    return {UnitRef::Error{fmt::format("{} is not on the map", person_label(cv.tables.names, person))}};
}

// Decides whether a command changes the player's army. For an officer who is not among the
// joiners, `set_allegiance` with army 2 gives false, but army 0 or no such operand gives true. For
// a joiner both give true, while `add_levels` counts for joiners only.
bool concerns_army(const pack::ClassLookup& tables, const ScenarioCommand& command) {
    const auto officer = tables.officers.find(operand_value(command, "person"));
    if (officer == tables.officers.end()) return false;
    const bool in_army = tables.joiners.contains(officer->second);
    auto with_value = [&](std::string_view name) {
        return !has_operand(command, name) || in_army || operand_value(command, name) == 0;
    };
    if (command.name == "set_allegiance") return with_value("army");
    if (command.name == "set_country") return with_value("country");
    if (command.name == "add_levels") return in_army;
    return false;
}

// Chapter battles use one name for a flag whatever the battle, such as `orig_f7`; elsewhere the
// battle id is part of the name and keeps battles apart.
std::string flag_name(const EventScriptConverter& cv, std::uint8_t flag) {
    return cv.chapter_battle ? fmt::format("orig_f{}", flag) : fmt::format("orig_{}_{}", cv.battle_id, flag);
}

// The first line follows the prefix and later ones are indented as its continuation: `a` and `b`
// under `@narr` become `@narr a` and `    b`. Empty text writes nothing, and a final newline adds
// no blank line.
void write_script_lines(std::string& out, std::string_view prefix, std::string_view text) {
    bool first = true;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (end < text.size() && line.ends_with('\r')) line.remove_suffix(1);
        start = next;
        // A later line that starts with a script marker gets the prefix again, so the marker is
        // not the first thing on an indented line.
        const bool own_prefix = first || line.starts_with('#') || line.starts_with('-') ||
                                line.starts_with('@') || line.starts_with("==");
        if (own_prefix)
            out += fmt::format("{} {}\n", prefix, line);
        else
            out += fmt::format("    {}\n", line);
        first = false;
    }
}

// Keeps at most 24 characters, counted as code points and not bytes. Colons and white space are
// dropped without counting, since a colon ends the speaker in the script line.
std::string speaker_label(std::string_view name) {
    std::string kept;
    std::size_t count = 0;
    for (std::size_t i = 0; i < name.size() && count < 24;) {
        const std::size_t start = i;
        const auto decoded = kestrel::text::decode(name, i);
        // A broken sequence is kept as one replacement character per maximal subpart.
        const char32_t ch = decoded ? decoded->cp : U'\uFFFD';
        i += decoded ? decoded->len : kestrel::text::ill_formed_length(name, i);
        if (ch == ':' || kestrel::text::is_white_space(ch)) continue;
        if (!decoded)
            kept += "\xEF\xBF\xBD";
        else
            kept.append(name.substr(start, i - start));
        ++count;
    }
    const bool plain = std::ranges::all_of(
        kept, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '_'; });
    // A name that reads as a comment, command, option or scene head would change what the drama file says.
    const bool breaks_line =
        kept.starts_with('#') || kept.starts_with('@') || kept.starts_with('-') || kept.starts_with("==");
    if (plain || breaks_line) return "???";
    return kept;
}

// The separator is added only once there is text, so empty leading lines leave no slash: `A` and
// `B` give `A / B`.
std::string join_lines_with_slash(std::string_view text) {
    std::string joined;
    for (const std::string& line : text::message_lines(text)) {
        if (!joined.empty()) joined += " / ";
        joined += line;
    }
    return joined;
}

bool has_duel_line(std::string_view text) {
    return text.find(kDuelLine) != std::string_view::npos;
}

}  // namespace kestrel::import::scenario
