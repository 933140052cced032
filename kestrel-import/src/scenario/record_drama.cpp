/*
 * Turns the commands of scenario records into a line-based drama script with labels, choices and
 * jumps, and gathers what goes with it: scene exit, shop items, gold, endings and notes on what
 * was left out. convert_block_records walks the records and hands each one it keeps to a menu form
 * or to plain_record; these run the commands through run_commands, which writes simple ones with
 * emit_command and recurses for questions and flag tests. Jumps and story ends come back as a
 * FlowOutcome, and the caller decides how to write them. All of it shares one DramaWriter, so
 * lines must be written in play order, and finish_scene comes last because it reads the collected
 * routes, exit and notes.
 */
#include "kestrel/import/scenario/record_drama.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>

#include "kestrel/import/scenario/event_script.hpp"

namespace kestrel::import::scenario {
namespace {

using Kind = FlowOutcome::Kind;

constexpr std::uint8_t kTalkKind = 3, kLocationKind = 2, kCampaignLocationKind = 5;

// A missing operand reads as 0, just like a real 0. Code that must tell the two apart looks the
// operand up itself, as first_jump does.
std::uint16_t operand_or_zero(const ScenarioCommand& c, std::string_view name) {
    const Operand* o = c.operand(name);
    return o ? o->value : 0;
}

// The command list is flat, with the body of an if_answer or if_flags simply following it, so this
// also finds commands inside such bodies.
bool holds(const SceneRecord& r, std::string_view name) {
    return std::ranges::any_of(r.commands, [&](const ScenarioCommand& c) { return c.name == name; });
}

// The target of the record's first goto_block; none when it has no goto_block, or one without a target.
std::optional<std::optional<std::uint16_t>> first_jump(const SceneRecord& r) {
    for (const ScenarioCommand& c : r.commands)
        if (c.name == "goto_block") {
            const Operand* o = c.operand("block");
            // The conditional is itself an optional, so a goto_block without a target gives a
            // filled outer optional around an empty inner one, while a record without any
            // goto_block gives an empty outer one. The caller has to test both levels.
            return o ? std::optional<std::uint16_t>(o->value) : std::nullopt;
        }
    return std::nullopt;
}

// Whether some goto_block of the record leaves the current block (one without a target counts).
bool jumps_elsewhere(const SceneRecord& r, std::size_t current) {
    return std::ranges::any_of(r.commands, [&](const ScenarioCommand& c) {
        if (c.name != "goto_block") return false;
        const Operand* o = c.operand("block");
        return !o || o->value != current;
    });
}

// Reserves count consecutive numbers and returns the first. With the counter at 4 and a count of 2
// it returns 5 and leaves the counter at 6, so anything nested inside starts at 7 and cannot
// clash.
std::uint32_t take_labels(DramaWriter& w, std::uint32_t count) {
    const std::uint32_t first = w.label_counter + 1;
    w.label_counter += count;
    return first;
}

void line(DramaWriter& w, std::string_view text) {
    w.text += text;
    w.text += '\n';
}

// Does nothing when no picture is open, so it can be called before any line that must not appear
// over a picture.
void close_picture(DramaWriter& w) {
    if (!w.picture_open) return;
    line(w, "@picture none");
    w.picture_open = false;
}

// In a choice line "->" separates the text from its label, so one inside the text would be read as
// the separator; it is replaced by an arrow character. substr cuts off at the end of the text, so
// a final "-" is copied as it is.
std::string option_text(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.substr(i, 2) == "->") {
            out += "→";
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::optional<std::string> officer_of(const DramaWriter& w, std::uint16_t person) {
    const auto& officers = w.context->persons->officers;
    if (auto o = officers.find(person); o != officers.end()) return o->second;
    return std::nullopt;
}

bool in_army(const DramaWriter& w, const std::string& officer) {
    return w.context->persons->joiners.contains(officer);
}

// An empty name counts as no name, so callers go on to their own fallback.
std::optional<std::string> display_name(const DramaWriter& w, std::uint16_t person) {
    const auto& names = w.context->persons->names;
    if (auto n = names.find(person); n != names.end() && !n->second.empty()) return n->second;
    return std::nullopt;
}

// fmt prints a uint8_t as a number, not as a character: flag 7 gives orig_f7.
std::string flag_of(std::uint8_t flag) {
    return fmt::format("orig_f{}", flag);
}

// Leaves the scene for another block: the flag gets the route's number and the script ends there.
// Numbers start at 1 because finish_scene sets the flag to 0 at the top, so 0 means that no route
// was taken. The number has to match the entry's position in w.routes plus one.
void write_route(DramaWriter& w, std::uint16_t block) {
    const auto number = static_cast<std::uint32_t>(w.routes.size() + 1);
    w.routes.emplace_back(number, block);
    line(w, fmt::format("@set {} = {}", w.context->route_flag, number));
    line(w, "@end");
}

// rend_mode is 0 outside a plain record, 1 inside one that has not needed its end label yet, and 2
// once a jump to that label is written. The label number is taken on the first use and shared by
// later ones; plain_record writes the label itself only in mode 2.
void goto_return_label(DramaWriter& w) {
    if (w.rend_mode == 1) {
        w.rend_label = take_labels(w, 1);
        w.rend_mode = 2;
    }
    line(w, fmt::format("@goto rend_{}", w.rend_label));
}

// Only reports and records the limit. The caller still has to step over the body, or its commands
// would be written without their condition.
bool too_deep(DramaWriter& w) {
    if (w.depth < kMaxDramaNesting) return false;
    w.left_out.insert("questions and flag tests nested too deep");
    return true;
}

// Writes a yes/no question around the body. The first number names the ask and yes labels, the
// second the after label, which "no" jumps to and which follows the body. For a first number of 5
// these are ask_5, yes_5 and after_6.
void run_question(DramaWriter& w, std::span<const ScenarioCommand> body) {
    const std::uint32_t a = take_labels(w, 2), b = a + 1;
    line(w, fmt::format("@label ask_{}", a));
    line(w, "@choice");
    line(w, fmt::format("- 예 -> yes_{}", a));
    line(w, fmt::format("- 아니오 -> after_{}", b));
    line(w, fmt::format("@label yes_{}", a));
    ++w.depth;
    const FlowOutcome outcome = run_commands(w, body);
    --w.depth;
    // A jump to the own block is taken out here because emit_outcome would send it back to the ask
    // label and repeat the question. Inside a plain record it skips the rest of the record,
    // elsewhere just the rest of the question.
    if (outcome.kind == Kind::JumpToBlock && outcome.block == w.context->block) {
        if (w.rend_mode != 0)
            goto_return_label(w);
        else
            line(w, fmt::format("@goto after_{}", b));
    } else {
        emit_outcome(w, outcome, false, a, b);
    }
    line(w, fmt::format("@label after_{}", b));
}

// The body runs when the flags in test.first are set and those in test.second are clear; each
// failing test jumps past it. With first {3}, second {5} and label 8 the tests are "@if orig_f3 ==
// 0 -> skip_8" and "@if orig_f5 != 0 -> skip_8".
void run_flag_test(DramaWriter& w, const IfFlags& test, std::span<const ScenarioCommand> body) {
    const auto& settable = w.context->settable_flags;
    // A flag outside settable_flags is taken to stay 0. If one is required, the body could not run
    // and the whole test is dropped; if one must be clear, the condition holds anyway and the loop
    // over test.second leaves its line out.
    if (!std::ranges::all_of(test.first, [&](std::uint8_t f) { return settable.contains(f); })) return;
    const std::uint32_t label = take_labels(w, 1);
    for (std::uint8_t f : test.first)
        line(w, fmt::format("@if {} == 0 -> skip_{}", flag_of(f), label));
    for (std::uint8_t f : test.second)
        if (settable.contains(f)) line(w, fmt::format("@if {} != 0 -> skip_{}", flag_of(f), label));
    ++w.depth;
    const FlowOutcome outcome = run_commands(w, body);
    --w.depth;
    // In prologue mode a jump to another block is treated like one to the own block, so no route
    // is written there. With rend_mode 0 such a jump needs no line, since the skip label follows
    // directly.
    if (!emit_story_end_of(w, outcome) && outcome.kind == Kind::JumpToBlock) {
        if (outcome.block == w.context->block || w.prologue_mode) {
            if (w.rend_mode != 0) goto_return_label(w);
        } else {
            write_route(w, outcome.block);
        }
    }
    line(w, fmt::format("@label skip_{}", label));
}

// An unreadable message costs only its own lines: the error goes to the notes and the conversion
// carries on.
void write_message(DramaWriter& w, const ScenarioCommand& c, std::string_view prefix) {
    auto message = w.context->messages->message(operand_or_zero(c, "text"));
    if (!message) {
        w.notes.push_back(message.error());
        return;
    }
    write_script_lines(w.text, prefix, *message);
}

void write_dialogue(DramaWriter& w, const ScenarioCommand& c) {
    auto dialogue = w.context->messages->dialogue(operand_or_zero(c, "text"));
    if (!dialogue) {
        w.notes.push_back(dialogue.error());
        return;
    }
    for (const DialogueLine& d : *dialogue) {
        // A pack officer is written by its id, another person by a label made from the display
        // name, and a code with neither keeps the question marks.
        std::string speaker = "???";
        if (auto officer = officer_of(w, d.code))
            speaker = *officer;
        else if (auto name = display_name(w, d.code))
            speaker = speaker_label(*name);
        write_script_lines(w.text, speaker + ":", d.text);
    }
}

void write_level_or_class(DramaWriter& w, const ScenarioCommand& c) {
    const bool is_class = c.name == "set_class";
    const auto officer = officer_of(w, operand_or_zero(c, "person"));
    if (!officer) {
        w.left_out.insert(is_class ? "classes of persons or classes the pack does not have"
                                   : "levels of persons without a pack officer");
        return;
    }
    const bool army = in_army(w, *officer);
    if (!army) {
        w.left_out.insert(w.prologue_mode ? "levels and classes of a battle's enemies set up before it"
                                          : "levels and classes of officers who never join the army");
        return;
    }
    if (!is_class) {
        const std::uint16_t levels = operand_or_zero(c, "levels");
        // A count that is missing, 0 or 1 is written as 1; a count of 5 stays 5.
        line(w, fmt::format("@level {} {}", *officer, levels > 1 ? levels : 1));
        return;
    }
    const auto& classes = w.context->persons->classes;
    const auto cls = classes.find(static_cast<std::uint8_t>(operand_or_zero(c, "class")));
    if (cls == classes.end()) {
        w.left_out.insert("classes of persons or classes the pack does not have");
        return;
    }
    line(w, fmt::format("@class {} {}", *officer, cls->second));
}

void write_allegiance(DramaWriter& w, const ScenarioCommand& c) {
    const auto officer = officer_of(w, operand_or_zero(c, "person"));
    if (!officer) {
        w.left_out.insert("allegiances of persons without a pack officer");
        return;
    }
    // The two commands keep their side in differently named operands, but 0 means joining in both.
    // In the prologue an officer who is not among the joiners gets no @away line.
    const bool joins = operand_or_zero(c, c.name == "set_country" ? "country" : "army") == 0;
    if (joins)
        line(w, fmt::format("@join {}", *officer));
    else if (!w.prologue_mode || in_army(w, *officer))
        line(w, fmt::format("@away {}", *officer));
}

// Filters only what reaches emit_command. Jumps, story ends and flag tests are dealt with earlier
// in run_commands and still take effect in the prologue.
bool converted_in_prologue(const DramaWriter& w, std::string_view n) {
    if (n == "set_class" || n == "add_levels" || n == "set_country" || n == "set_allegiance") return true;
    return w.prologue_story && (n == "title" || n == "narration" || n == "show_picture" || n == "dialogue");
}

bool same_commands(std::span<const ScenarioCommand> a, std::span<const ScenarioCommand> b) {
    return std::ranges::equal(a, b, [](const ScenarioCommand& x, const ScenarioCommand& y) {
        return x.name == y.name && x.payload == y.payload;
    });
}

// The options of a record menu's message: its non-empty lines, trimmed.
std::vector<std::string> menu_options(std::string_view message) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // The bound includes message.size() so that the last line is read without a newline after it;
    // a text that ends in a newline yields one more empty line, which is dropped. " Yes \r\n\n No"
    // gives "Yes" and "No". Dropping empty lines matters to record_menu, which pairs the options
    // with the following records by position.
    while (start <= message.size()) {
        std::size_t end = message.find('\n', start);
        if (end == std::string_view::npos) end = message.size();
        std::string_view l = message.substr(start, end - start);
        while (l.ends_with('\r'))
            l.remove_suffix(1);
        const auto first = l.find_first_not_of(" \t");
        if (first != std::string_view::npos) {
            l = l.substr(first, l.find_last_not_of(" \t") - first + 1);
            out.emplace_back(l);
        }
        start = end + 1;
    }
    return out;
}

// The person is in the low 16 bits: a value_a of 0x00020015 gives code 21, written as "#21" when
// there is no name.
std::string person_of_record(const DramaWriter& w, const SceneRecord& r) {
    const auto code = static_cast<std::uint16_t>(r.value_a & 0xFFFF);
    if (auto name = display_name(w, code)) return *name;
    return fmt::format("#{}", code);
}

// Finds talk that may be skipped: it belongs to a group that some record leaves with
// leave_parallel, and it holds none of the listed commands and no battle behind an answer.
// Dialogue, music or a jump alone do not keep a record.
bool is_idle_talk(const SceneRecord& r, const std::set<std::uint8_t>& parallel) {
    if (!parallel.contains(r.group) || r.kind != kTalkKind) return false;
    static constexpr std::string_view kDoing[] = {
        "leave_parallel", "data",        "add_item",       "set_flag",       "set_class",
        "add_levels",     "set_country", "set_allegiance", "set_shop_items", "choice"};
    for (std::string_view n : kDoing)
        if (holds(r, n)) return false;
    return !answer_branch_starts_battle(r.commands.items());
}

// Returns whether the records after `r` are left to the next rules.
bool person_menu(DramaWriter& w, std::span<const SceneRecord> records, std::size_t r,
                 std::set<std::size_t>& handled) {
    // The search ends at the first record of another group, but records in between that start no
    // battle are passed over, so the run may have gaps.
    std::vector<std::size_t> run;
    for (std::size_t i = r; i < records.size() && records[i].group == records[r].group; ++i)
        if (answer_branch_starts_battle(records[i].commands.items())) run.push_back(i);
    // Both conditions are checked before anything is written, because on false the caller tries
    // its next rules on the same record and early output would appear twice.
    if (run.size() < 2 || !std::ranges::any_of(run, [&](std::size_t i) {
            return jumps_elsewhere(records[i], w.context->block);
        }))
        return false;
    // Without an if_answer this is the size of the list: everything then counts as coming before
    // the question and the part after it is empty.
    const auto question_at = [](const SceneRecord& rec) {
        const auto items = rec.commands.items();
        return static_cast<std::size_t>(
            std::ranges::find_if(items, [](const ScenarioCommand& c) { return c.name == "if_answer"; }) -
            items.begin());
    };
    // What comes before the questions is written for the whole run ahead of the ask label, so
    // returning to the menu does not play it again.
    for (std::size_t i : run) {
        const auto items = records[i].commands.items();
        if (run_commands(w, items.first(question_at(records[i]))).kind != Kind::Next)
            w.notes.push_back(fmt::format("record {}: a jump or an end before its question is left out", i));
    }
    const std::uint32_t a = take_labels(w, 2), b = a + 1;
    close_picture(w);
    line(w, fmt::format("@label ask_{}", a));
    line(w, "@choice");
    // The label carries the record index, not the position in the menu: a run of records 4 and 6
    // with a = 9 gives opt_9_4 and opt_9_6.
    for (std::size_t i : run)
        line(w, fmt::format("- {} -> opt_{}_{}",
                            option_text(person_of_record(w, records[i]) + "의 뜻을 따른다"), a, i));
    for (std::size_t i : run) {
        line(w, fmt::format("@label opt_{}_{}", a, i));
        const auto items = records[i].commands.items();
        // The span begins with the question itself. run_commands does not ask one whose body sets
        // up a battle but goes on into the body, since choosing the person was already the answer.
        emit_outcome(w, run_commands(w, items.subspan(question_at(records[i]))), false, a, b);
    }
    line(w, fmt::format("@label after_{}", b));
    handled.insert(run.begin(), run.end());
    return true;
}

bool is_location_jump(const SceneRecord& r) {
    return (r.kind == kLocationKind || r.kind == kCampaignLocationKind) && holds(r, "goto_block");
}

bool location_menu(DramaWriter& w, std::span<const SceneRecord> records, std::size_t r,
                   std::set<std::size_t>& handled) {
    std::vector<std::size_t> run;
    for (std::size_t i = r; i < records.size() && records[i].group == records[r].group; ++i)
        if (is_location_jump(records[i])) run.push_back(i);
    if (run.size() < 2) return false;
    std::vector<std::pair<std::size_t, std::string>> options;
    for (std::size_t i : run) {
        const auto target = first_jump(records[i]);
        // A record that jumps to the current block, or has no target, gets no option, but it is
        // still marked as handled below once a menu is written. Of three records with one such
        // jump, two are offered and none is converted again.
        if (!target || !*target || **target == w.context->block) continue;
        const auto& names = w.context->block_person_names;
        const std::size_t t = **target;
        options.emplace_back(i, t < names.size() && names[t] ? fmt::format("{}에게 간다", *names[t])
                                                             : std::string("다른 곳으로 간다"));
    }
    // A menu without options would not compile: the records are then taken one by one.
    if (options.empty()) return false;
    const std::uint32_t a = take_labels(w, 2), b = a + 1;
    close_picture(w);
    line(w, fmt::format("@label ask_{}", a));
    line(w, "@choice");
    for (const auto& [i, text] : options)
        line(w, fmt::format("- {} -> opt_{}_{}", option_text(text), a, i));
    for (const auto& [i, text] : options) {
        line(w, fmt::format("@label opt_{}_{}", a, i));
        // Looping back returns the player to the menu after a visit that leads nowhere, until an
        // option leaves the block or ends the story.
        emit_outcome(w, run_commands(w, records[i].commands.items()), true, a, b);
    }
    line(w, fmt::format("@label after_{}", b));
    handled.insert(run.begin(), run.end());
    return true;
}

enum class Walk : std::uint8_t { Go, Stop };

// Stop means that the scene is over and later records must not be written. A jump is stored as the
// scene's exit; one to the own block counts as leaving only if the caller says so, and otherwise
// the walk goes on.
Walk end_or_leave(DramaWriter& w, const FlowOutcome& outcome, bool jump_to_own_block_leaves) {
    if (emit_story_end_of(w, outcome)) return Walk::Stop;
    if (outcome.kind != Kind::JumpToBlock) return Walk::Go;
    if (!jump_to_own_block_leaves && outcome.block == w.context->block) return Walk::Go;
    w.exit.value = SceneExit::Jump{outcome.block};
    return Walk::Stop;
}

Walk record_menu(DramaWriter& w, std::span<const SceneRecord> records, std::size_t r, std::size_t m,
                 std::set<std::size_t>& handled) {
    const auto items = records[r].commands.items();
    if (end_or_leave(w, run_commands(w, items.first(m)), true) == Walk::Stop) return Walk::Stop;

    // Commands behind the choice are not converted. That is worth a note unless they are only
    // "end" commands or begin with a copy of the next record, which is the first option's own
    // record.
    const auto after = items.subspan(m + 1);
    const bool only_ends =
        std::ranges::all_of(after, [](const ScenarioCommand& c) { return c.name == "end"; });
    bool repeats_next = false;
    if (r + 1 < records.size()) {
        const auto next = records[r + 1].commands.items();
        repeats_next = after.size() >= next.size() && same_commands(after.first(next.size()), next);
    }
    if (!only_ends && !repeats_next)
        w.notes.push_back(fmt::format("record {}: code after its choice left out", r));

    const ScenarioCommand& choice = items[m];
    const Operand* options_at = choice.operand("options");
    // Starts out as an error so that a choice without the operand takes the same path as an
    // unreadable message. That path marks no record as handled, so the records meant as options
    // are then converted on their own.
    std::expected<std::string, std::string> message = std::unexpected(std::string("choice without options"));
    if (options_at) message = w.context->messages->message(options_at->value);
    if (!message) {
        w.notes.push_back(fmt::format("record {}: choice left out: {}", r, message.error()));
        return Walk::Go;
    }
    const std::vector<std::string> options = menu_options(*message);
    // A menu without options would not compile: it is left out like an unreadable one.
    if (options.empty()) {
        w.notes.push_back(fmt::format("record {}: choice left out: choice without options", r));
        return Walk::Go;
    }
    // Whether some option gets out of the menu. If so, the options without leave_parallel return
    // to the menu; if none does, looping would trap the player, so each goes on behind it. With A
    // holding leave_parallel and B only talking, A goes to the after label and B back to the ask
    // label.
    bool leaves = false;
    for (std::size_t i = 0; i < options.size() && r + 1 + i < records.size(); ++i) {
        const SceneRecord& o = records[r + 1 + i];
        leaves = leaves || holds(o, "leave_parallel") || holds(o, "game_over") ||
                 jumps_elsewhere(o, w.context->block);
    }
    const std::uint32_t a = take_labels(w, 2), b = a + 1;
    close_picture(w);
    line(w, fmt::format("@label ask_{}", a));
    line(w, "@choice");
    for (std::size_t i = 0; i < options.size(); ++i)
        line(w, fmt::format("- {} -> opt_{}_{}", option_text(options[i]), a, i));
    for (std::size_t i = 0; i < options.size(); ++i) {
        line(w, fmt::format("@label opt_{}_{}", a, i));
        const std::size_t o = r + 1 + i;
        if (o >= records.size()) {
            w.notes.push_back(fmt::format("record {}: option {} has no record to go on with", r, i));
            line(w, fmt::format("@goto after_{}", b));
            continue;
        }
        // Option i belongs to record r + 1 + i, and marking it keeps the outer walk from writing
        // it a second time.
        handled.insert(o);
        if (holds(records[o], "choice"))
            w.notes.push_back(
                fmt::format("record {}: a choice inside option {} of record {} left out", o, i, r));
        const FlowOutcome outcome = run_commands(w, records[o].commands.items());
        emit_outcome(w, outcome, leaves && !holds(records[o], "leave_parallel"), a, b);
    }
    line(w, fmt::format("@label after_{}", b));
    return Walk::Go;
}

Walk plain_record(DramaWriter& w, const SceneRecord& record) {
    // Such a record writes nothing and does not end the scene. As an option of a record menu it is
    // still run, because that path does not come through here.
    if (holds(record, "game_over") && !holds(record, "leave_parallel")) return Walk::Go;
    // Must be set before the commands run and cleared after them: questions and flag tests use it
    // to decide whether a jump to the own block goes to this record's end. The label can be
    // written only afterwards, when it is known whether a jump needs it.
    w.rend_mode = 1;
    const FlowOutcome outcome = run_commands(w, record.commands.items());
    if (w.rend_mode == 2) line(w, fmt::format("@label rend_{}", w.rend_label));
    w.rend_mode = 0;
    return end_or_leave(w, outcome, false);
}

bool starts_with_any(std::string_view l, std::initializer_list<std::string_view> heads) {
    return std::ranges::any_of(heads, [&](std::string_view h) { return l.starts_with(h); });
}

// The officer a "@level " or "@class " line is about.
std::optional<std::string_view> level_line_officer(std::string_view l) {
    if (!l.starts_with("@level ") && !l.starts_with("@class ")) return std::nullopt;
    // Both prefixes are 7 characters long, so one cut serves both: "@level abc 3" gives "abc". The
    // result points into the given line and must not outlive it.
    std::string_view rest = l.substr(7);
    const auto first = rest.find_first_not_of(' ');
    if (first == std::string_view::npos) return std::nullopt;
    rest = rest.substr(first);
    return rest.substr(0, rest.find(' '));
}

// A level or class can only be given to an officer in the army: a line written before the @join of
// its officer goes after it.
std::string move_levels_after_joins(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    // Lines "@level A 3", "@class A x", "@join A" become "@class A x", "@join A", "@level A 3"
    // after the first move and "@join A", "@level A 3", "@class A x" after the second, so the
    // original order of level and class lines is kept.
    for (std::size_t i = 0; i < lines.size();) {
        const auto officer = level_line_officer(lines[i]);
        if (!officer) {
            ++i;
            continue;
        }
        const std::string join = fmt::format("@join {}", *officer);
        // The search stops at labels, jumps, tests, choices and ends, since moving a line across
        // one could change whether it is run.
        std::size_t j = i + 1;
        while (j < lines.size() && lines[j] != join &&
               !starts_with_any(lines[j], {"@goto", "@label", "@if", "@choice", "@end", "- "}))
            ++j;
        if (j == lines.size() || lines[j] != join) {
            ++i;
            continue;
        }
        // Placing the line behind those already following the join keeps their order. This has to
        // be worked out before the move below, because officer points into lines[i].
        std::size_t at = j + 1;
        while (at < lines.size() && level_line_officer(lines[at]) == officer)
            ++at;
        std::string moved = std::move(lines[i]);
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(moved));
        // The target lies behind i, so the insertion leaves index i in place for the erase. The
        // index is not advanced, as the next line has now moved into it.
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
    }
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += '\n';
        out += lines[i];
    }
    // Splitting drops the newline at the end of the text, so it is put back here; lines appended
    // later would otherwise run into the last one.
    if (text.ends_with('\n')) out += '\n';
    return out;
}

}  // namespace

// Stops at the first jump or story end and drops the commands after it. It writes no line for that
// outcome but returns it, because a menu option, a question and a plain record each need a
// different one.
FlowOutcome run_commands(DramaWriter& w, std::span<const ScenarioCommand> commands) {
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const ScenarioCommand& c = commands[i];
        // A picture stays up only through the narration that follows it; another show_picture
        // replaces it without closing it first. This comes before the early returns, so jumps and
        // ends close it too.
        if (c.name != "show_picture" && c.name != "narration") close_picture(w);
        if (c.name == "goto_block") return {Kind::JumpToBlock, operand_or_zero(c, "block"), 0};
        if (c.name == "game_over") return {Kind::GameOver, 0, 0};
        if (c.name == "ending")
            return {Kind::EndingReached, 0, static_cast<std::uint8_t>(operand_or_zero(c, "ending"))};
        if (c.name == "if_answer") {
            // Limits the body to the commands that are left, or subspan would run past the end:
            // with 10 commands, i = 7 and a skip of 5, the body has 2.
            const std::size_t skip =
                std::min<std::size_t>(operand_or_zero(c, "skip"), commands.size() - i - 1);
            const auto body = commands.subspan(i + 1, skip);
            const Operand* answer = c.operand("answer");
            // A battle in the body, an answer other than 0 and prologue mode all lead to a
            // continue that does not step over the body, so its commands are written without a
            // question.
            const bool battle = std::ranges::any_of(body, [](const ScenarioCommand& b) {
                return b.name == "battle_setup" || b.name == "begin_battle" || b.name == "op_3d";
            });
            // A question that leads into a battle is the battle's own: its body is simply what follows.
            if (battle || (answer && answer->value != 0) || w.prologue_mode) continue;
            // The body is stepped over even when the question is too deep, as it would otherwise
            // be written unconditionally.
            if (!too_deep(w)) run_question(w, body);
            i += skip;
            continue;
        }
        if (c.name == "if_flags") {
            const auto* test = std::get_if<IfFlags>(&c.payload);
            if (!test) continue;
            // The test's mode is the number of commands that depend on it, limited to those that
            // are left.
            const std::size_t count = std::min<std::size_t>(test->mode, commands.size() - i - 1);
            if (!too_deep(w)) run_flag_test(w, *test, commands.subspan(i + 1, count));
            i += count;
            continue;
        }
        // Dialogues to skip are recognised by address, so the commands passed in must be the same
        // objects the list was made from, not copies.
        if (c.name == "dialogue" && w.prologue_story &&
            std::ranges::find(w.skipped_dialogues, &c) != w.skipped_dialogues.end())
            continue;
        emit_command(w, c);
    }
    return {};
}

// Closes a branch so that it cannot run on into the next option's label: every path ends in a
// @goto or an @end. With a = 5 and b = 6, a jump to the own block goes to ask_5, and a normal end
// goes to ask_5 when looping back and to after_6 otherwise.
void emit_outcome(DramaWriter& w, const FlowOutcome& outcome, bool loop_back, std::uint32_t a,
                  std::uint32_t b) {
    close_picture(w);
    if (emit_story_end_of(w, outcome)) return;
    if (outcome.kind == Kind::JumpToBlock) {
        if (outcome.block == w.context->block)
            line(w, fmt::format("@goto ask_{}", a));
        else
            write_route(w, outcome.block);
    } else {
        line(w, loop_back ? fmt::format("@goto ask_{}", a) : fmt::format("@goto after_{}", b));
    }
}

// On true the closing lines, @end included, are already written, and the caller must not add a
// jump of its own.
bool emit_story_end_of(DramaWriter& w, const FlowOutcome& outcome) {
    if (outcome.kind == Kind::GameOver)
        emit_story_end(w, std::nullopt);
    else if (outcome.kind == Kind::EndingReached)
        emit_story_end(w, outcome.number);
    else
        return false;
    return true;
}

void emit_story_end(DramaWriter& w, std::optional<std::uint8_t> ending) {
    if (!ending) {
        w.game_over = true;
        line(w, "@set orig_game_over = 1");
    } else {
        w.endings.insert(*ending);
        // The script value is one higher than the ending's number, so ending 0 is written as 1 and
        // stays distinct from 0, while w.endings keeps the number itself.
        line(w, fmt::format("@set orig_ending = {}", *ending + 1));
    }
    line(w, "@end");
}

void emit_command(DramaWriter& w, const ScenarioCommand& c) {
    const std::string_view n = c.name;
    // A command without a branch below writes nothing, and "choice" is one of them: record_menu
    // has to deal with it before.
    if (w.prologue_mode && !converted_in_prologue(w, n)) return;
    const ConversionContext& ctx = *w.context;
    if (n == "data") {
        if (!c.operand("kind") || c.operand("kind")->value != 2) {
            w.left_out.insert("`data` payloads other than gold");
        } else if (w.accumulate_gold) {
            w.reward_gold += operand_or_zero(c, "value");
        } else {
            line(w, fmt::format("@gold {}", operand_or_zero(c, "value")));
        }
    } else if (n == "title") {
        write_message(w, c, "@title");
    } else if (n == "caption" || n == "narration") {
        write_message(w, c, "@narr");
    } else if (n == "dialogue") {
        write_dialogue(w, c);
    } else if (n == "add_item") {
        const auto item = ctx.persons->items.find(static_cast<std::uint8_t>(operand_or_zero(c, "item")));
        if (item == ctx.persons->items.end())
            w.left_out.insert("items without a pack item");
        else
            line(w, fmt::format("@item {}", item->second));
    } else if (n == "set_flag") {
        // Without a clear operand, or with one of 0, the flag is set to 1.
        const Operand* clear = c.operand("clear");
        line(w, fmt::format("@set {} = {}", flag_of(static_cast<std::uint8_t>(operand_or_zero(c, "flag"))),
                            clear && clear->value != 0 ? 0 : 1));
    } else if (n == "set_class" || n == "add_levels") {
        write_level_or_class(w, c);
    } else if (n == "set_country" || n == "set_allegiance") {
        write_allegiance(w, c);
    } else if (n == "play_music") {
        auto key = ctx.song_key ? ctx.song_key(operand_or_zero(c, "song")) : std::nullopt;
        if (!key)
            w.left_out.insert("songs the pack has no music key for");
        else
            line(w, fmt::format("@bgm {}", *key));
    } else if (n == "show_picture") {
        const std::uint16_t picture = operand_or_zero(c, "picture");
        // The range is checked before the cast, or picture 0x101 would shrink to 1 and show the
        // wrong image. The number is padded to two digits: 7 gives orig_07, 123 gives orig_123.
        if (picture > 0xFF || !ctx.pictures.contains(static_cast<std::uint8_t>(picture))) {
            w.left_out.insert("pictures the pack does not have");
        } else {
            line(w, fmt::format("@picture orig_{:02}", picture));
            w.picture_open = true;
        }
    } else if (n == "set_shop_items") {
        if (const auto* shop = std::get_if<ShopItems>(&c.payload)) {
            // A later shop command replaces the earlier stock. Items the pack does not know are
            // dropped without an entry in left_out.
            w.shop_items.clear();
            for (std::uint8_t number : shop->items)
                if (auto item = ctx.persons->items.find(number); item != ctx.persons->items.end())
                    w.shop_items.insert(item->second);
        }
    }
}

void convert_block_records(DramaWriter& w, std::span<const SceneRecord> records, std::size_t start) {
    // Collected in a pass of its own because the leave_parallel of a group may stand in a later
    // record than the talk that is_idle_talk has to judge.
    std::set<std::uint8_t> parallel;
    for (std::size_t r = start; r < records.size(); ++r)
        if (holds(records[r], "leave_parallel")) parallel.insert(records[r].group);
    std::set<std::size_t> handled;
    // The order of the rules matters: idle talk goes first, then the menus that take several
    // records at once, then a record's own choice, and plain conversion is the fallback. The group
    // menus return false without writing anything, so the next rule can take the record.
    for (std::size_t r = start; r < records.size(); ++r) {
        if (handled.contains(r)) continue;
        const SceneRecord& record = records[r];
        if (is_idle_talk(record, parallel)) continue;
        if (answer_branch_starts_battle(record.commands.items()) && person_menu(w, records, r, handled))
            continue;
        if (is_location_jump(record) && location_menu(w, records, r, handled)) continue;
        const auto items = record.commands.items();
        const auto choice =
            std::ranges::find_if(items, [](const ScenarioCommand& c) { return c.name == "choice"; });
        if (choice != items.end()) {
            if (record_menu(w, records, r, static_cast<std::size_t>(choice - items.begin()), handled) ==
                Walk::Stop)
                return;
            continue;
        }
        if (plain_record(w, record) == Walk::Stop) return;
    }
}

ConvertedScene finish_scene(DramaWriter& w) {
    std::string text = move_levels_after_joins(w.text);
    // The categories go into a single note, which has to be added before w.notes is copied into
    // the result.
    if (!w.left_out.empty()) {
        std::string note = "left out: ";
        bool first = true;
        for (const std::string& category : w.left_out) {
            if (!first) note += ", ";
            note += category;
            first = false;
        }
        w.notes.push_back(std::move(note));
    }
    SceneExit exit = w.exit;
    // With routes the exit has to cover both ways out: a flag of 1 or more picks an entry in
    // routes, and 0, set before the first line, means that none was taken. A plain jump found by
    // the walk is kept as routed.jump for that case.
    if (!w.routes.empty()) {
        text = fmt::format("@set {} = 0\n", w.context->route_flag) + text;
        SceneExit::Routed routed;
        if (const auto* jump = std::get_if<SceneExit::Jump>(&w.exit.value)) routed.jump = jump->block;
        routed.flag = w.context->route_flag;
        routed.routes = w.routes;
        exit.value = std::move(routed);
    }
    return {std::move(exit), std::move(text), w.shop_items, w.notes, w.reward_gold, w.endings, w.game_over};
}

}  // namespace kestrel::import::scenario
