/*
 * Converts the blocks of a scene into drama texts: stories as they stand, and battles as an outro,
 * an optional defeat scene and an optional prologue. A fresh writer gathers text, exit and endings
 * for each of these while the commands run, and is then closed into a finished scene. Records are
 * chosen by kind and group, which separate what comes before, during and after the battle. The
 * results are added to the chapter in block order, with defeat and prologue scenes stored by
 * position beside the list of parts.
 */
#include "kestrel/import/scenario/chapter_scenes.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>

#include "kestrel/import/scenario/event_script.hpp"
#include "kestrel/import/scenario/walker.hpp"

namespace kestrel::import::scenario {
namespace {

constexpr std::uint8_t kTalkKind = 3, kBattleWonKind = 7, kBattleLostKind = 8;

bool holds(const SceneRecord& r, std::string_view name) {
    return std::ranges::any_of(r.commands, [&](const ScenarioCommand& c) { return c.name == name; });
}

// The first record of `kind` among those of the highest group of that kind.
const SceneRecord* last_group_record(std::span<const SceneRecord> records, std::uint8_t kind) {
    const SceneRecord* found = nullptr;
    for (const SceneRecord& r : records)
        if (r.kind == kind && (!found || r.group > found->group)) found = &r;
    return found;
}

// A story end takes precedence over a jump. A jump to the block being converted is ignored, so the
// exit does not point back at its own battle.
void handle_battle_outcome(DramaWriter& w, const FlowOutcome& outcome) {
    if (emit_story_end_of(w, outcome)) return;
    if (outcome.kind == FlowOutcome::Kind::JumpToBlock && outcome.block != w.context->block)
        w.exit.value = SceneExit::Jump{outcome.block};
}

// The story that follows the battle in its block: the records of the groups after the in-battle ones.
void convert_post_battle_story(DramaWriter& w, std::span<const SceneRecord> records) {
    if (!std::holds_alternative<SceneExit::Continue>(w.exit.value) || w.game_over || !w.endings.empty())
        return;
    std::optional<std::uint8_t> last;
    // The boundary is the highest group that holds an in-battle record. With records in groups 1,
    // 2, 2 and 3 and the battle ones in group 2, conversion starts at the fourth record. With no
    // in-battle record there is no boundary and nothing is added.
    for (const SceneRecord& r : records)
        if (is_in_battle_kind(r.kind) && (!last || r.group > *last)) last = r.group;
    if (!last) return;
    const auto after = std::ranges::find_if(records, [&](const SceneRecord& r) { return r.group > *last; });
    if (after == records.end()) return;
    convert_block_records(w, records, static_cast<std::size_t>(after - records.begin()));
}

// A prologue that only tests, jumps and sets flags says nothing.
bool says_nothing(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view l = text.substr(start, end - start);
        // Empty text counts as saying nothing, but a blank line inside the text is not on this
        // list and makes the whole text count as spoken.
        const bool quiet = l.starts_with("@if ") || l.starts_with("@end") || l.starts_with("@goto ") ||
                           l.starts_with("@label ") || l.starts_with("@set ");
        if (!quiet) return false;
        start = end + 1;
    }
    return true;
}

// Gives one entry per block, empty when no name is found, so that the result can be indexed by
// block number.
std::vector<std::optional<std::string>> block_person_names(const Scene& scene,
                                                           const pack::ClassLookup& persons) {
    std::vector<std::optional<std::string>> out;
    for (const SceneBlock& b : scene.blocks) {
        std::optional<std::string> name;
        // Only the first talk record of a block is looked at, and the low 16 bits of its value are
        // the person's number.
        const auto talk =
            std::ranges::find_if(b.records, [](const SceneRecord& r) { return r.kind == kTalkKind; });
        if (talk != b.records.end()) {
            const auto n = persons.names.find(static_cast<std::uint16_t>(talk->value_a & 0xFFFF));
            if (n != persons.names.end() && !n->second.empty()) name = n->second;
        }
        out.push_back(std::move(name));
    }
    return out;
}

}  // namespace

// For part 2, scene 3, block 4 the key is "c2_s3_b4", and "c2_s3_b4_2" for the second stage.
std::string chapter_battle_key(std::uint8_t part, std::size_t scene, std::size_t block, bool second_stage) {
    std::string key = fmt::format("c{}_s{}_b{}", part, scene, block);
    if (second_stage) key += "_2";
    return key;
}

// True for a dialogue directly followed by an answer test, or one with a battle setup ahead and
// nothing shown in between. For two dialogues and then a setup, only the second qualifies. The
// last command never does, as nothing follows it.
bool dialogue_leads_into_battle(std::span<const ScenarioCommand> commands, std::size_t i) {
    if (i + 1 >= commands.size() || commands[i].name != "dialogue") return false;
    if (commands[i + 1].name == "if_answer") return true;
    const auto rest = commands.subspan(i + 1);
    const auto setup =
        std::ranges::find_if(rest, [](const ScenarioCommand& c) { return c.name == "battle_setup"; });
    if (setup == rest.end()) return false;
    static constexpr std::string_view kShows[] = {"title",     "caption",      "dialogue",
                                                  "narration", "show_picture", "chapter_title"};
    return std::none_of(rest.begin(), setup, [](const ScenarioCommand& c) {
        return std::ranges::find(kShows, c.name) != std::end(kShows);
    });
}

// The pointers lead into the given commands, which must stay in place while the list is in use.
std::vector<const ScenarioCommand*> prologue_skipped_dialogues(std::span<const ScenarioCommand> commands) {
    std::vector<const ScenarioCommand*> out;
    for (std::size_t i = 0; i < commands.size(); ++i)
        if (dialogue_leads_into_battle(commands, i)) out.push_back(&commands[i]);
    return out;
}

// Two commands can bring a person in: a change of country or of allegiance, each counting only
// when the target is number 0. A missing operand gives none.
std::optional<std::uint16_t> person_joining_army(const ScenarioCommand& command) {
    std::string_view side;
    if (command.name == "set_country")
        side = "country";
    else if (command.name == "set_allegiance")
        side = "army";
    else
        return std::nullopt;
    const Operand* to = command.operand(side);
    const Operand* person = command.operand("person");
    // The target is checked before the person is returned, so moves to other sides are left out.
    if (!to || to->value != 0 || !person) return std::nullopt;
    return person->value;
}

// Runs the records of groups 0 to 2 through one writer, so their text builds up in record order.
ConvertedScene convert_battle_prologue(std::span<const SceneRecord> records,
                                       const ConversionContext& context) {
    DramaWriter w(context);
    w.prologue_mode = true;
    for (const SceneRecord& r : records) {
        if (r.group > 2) continue;
        // Groups 0 and 1 count as story; group 2 is run with this switched off.
        w.prologue_story = r.group <= 1;
        // Worked out again for each record, because the list points into that record's own
        // commands.
        w.skipped_dialogues = prologue_skipped_dialogues(r.commands.items());
        (void)run_commands(w, r.commands.items());
    }
    // Clearing the text is the sign to the caller that no prologue scene is needed.
    if (says_nothing(w.text)) w.text.clear();
    return finish_scene(w);
}

// Gives no scene when there is no defeat record, or when that record holds a game over, as no
// story then follows the loss.
std::optional<ConvertedScene> convert_battle_defeat(std::span<const SceneRecord> records,
                                                    const ConversionContext& context) {
    const SceneRecord* defeat = last_group_record(records, kBattleLostKind);
    if (!defeat || holds(*defeat, "game_over")) return std::nullopt;
    DramaWriter w(context);
    handle_battle_outcome(w, run_commands(w, defeat->commands.items()));
    convert_post_battle_story(w, records);
    return finish_scene(w);
}

// Builds what follows a victory. An event battle has its whole text wrapped in a test that jumps
// to the last label when the flag is 0, so its outro is never empty.
ConvertedScene convert_battle_outro(std::span<const SceneRecord> records, const ConversionContext& context,
                                    bool event, const std::string& ended_flag) {
    DramaWriter w(context);
    w.accumulate_gold = !event;
    if (event) {
        // Number 1 is taken by the closing "outro_1" label; counting on from it gives later labels
        // 2 and up.
        w.label_counter = 1;
        w.text += "@if orig_f255 == 0 -> outro_1\n";
    }
    const SceneRecord* victory = last_group_record(records, kBattleWonKind);
    // Without a victory record an empty list is run, and the story after the battle can still
    // follow.
    const auto victory_commands = victory ? victory->commands.items() : std::span<const ScenarioCommand>();
    // If events in the battle can end it, the victory commands must not run again after such an
    // end. The text jumps past them when the ended flag is not 0; in an event battle that label is
    // "won_2".
    if (battle_events_can_end_it(records)) {
        const std::uint32_t won = ++w.label_counter;
        w.text += fmt::format("@if {} != 0 -> won_{}\n", ended_flag, won);
        const bool gold = w.accumulate_gold;
        // Gold is not accumulated here, since these commands run on only one of the two ways
        // through the text; the earlier setting is put back afterwards.
        w.accumulate_gold = false;
        const FlowOutcome outcome = run_commands(w, victory_commands);
        w.accumulate_gold = gold;
        // Close the picture before the label, so that both ways arrive there without one open.
        if (w.picture_open) {
            w.text += "@picture none\n";
            w.picture_open = false;
        }
        w.text += fmt::format("@label won_{}\n", won);
        // Handled after the label, so whatever it writes applies to both ways.
        handle_battle_outcome(w, outcome);
    } else {
        handle_battle_outcome(w, run_commands(w, victory_commands));
    }
    convert_post_battle_story(w, records);
    if (event) {
        // The jump to the closing label skips the text, so a picture opened in it is taken down
        // before that label as well.
        if (w.picture_open) {
            w.text += "@picture none\n";
            w.picture_open = false;
        }
        w.text += "@label outro_1\n";
    }
    return finish_scene(w);
}

// Appends one chapter part for each classified block or battle stage of the scene. The persons
// table in the inputs is dereferenced at once and must not be null.
void convert_chapter_scene(ChapterScenes& out, std::uint8_t part, std::size_t scene_number,
                           const Scene& scene, const MessageSource& messages, const ChapterInputs& inputs) {
    const auto names = block_person_names(scene, *inputs.persons);
    for (const ScenePart& sp : classify_scene_blocks(scene)) {
        // A new context per part, as the route flag and the block number differ. It borrows the
        // messages and the persons, which have to outlive the conversion.
        ConversionContext ctx;
        ctx.persons = inputs.persons;
        ctx.messages = &messages;
        ctx.song_key = inputs.song_key;
        ctx.route_flag = fmt::format("orig_route_c{}_s{}_b{}", part, scene_number, sp.block);
        ctx.settable_flags = inputs.settable_flags;
        ctx.pictures = inputs.pictures;
        ctx.block_person_names = names;
        ctx.block = sp.block;

        ChapterPart entry{sp, part, scene_number, std::nullopt};
        if (sp.kind == ScenePartKind::Story) {
            DramaWriter w(ctx);
            convert_block_records(w, scene.blocks[sp.block].records.items(), 0);
            entry.entry =
                KeyedScene{fmt::format("c{}_s{}_story{}", part, scene_number, sp.block), finish_scene(w)};
        } else {
            const std::string key = chapter_battle_key(part, scene_number, sp.block, sp.second_stage);
            // Only a first stage can be an event battle.
            const bool event = !sp.second_stage && battle_block_jumps_to_event_block(scene, sp.block);
            const RecordList records = battle_stage_records(scene, sp.block, sp.second_stage);
            // The stage is part of the position, so the two stages of one block keep separate
            // defeat and prologue scenes.
            const PartPosition position{part, scene_number, sp.block,
                                        static_cast<std::uint8_t>(sp.second_stage ? 1 : 0)};
            ConvertedScene outro =
                convert_battle_outro(records.records(), ctx, event, fmt::format("orig_{}_ended", key));
            // A battle whose outro has no text gets no entry scene, but the part itself is still
            // added to the list.
            if (!outro.text.empty()) entry.entry = KeyedScene{key + "_outro", std::move(outro)};
            if (event) out.event_battles.push_back(key);
            // Unlike the outro and the prologue, a defeat scene is kept even without text, because
            // its exit decides where a loss leads.
            if (auto defeat = convert_battle_defeat(records.records(), ctx))
                out.defeat_scenes.insert_or_assign(position, KeyedScene{key + "_defeat", std::move(*defeat)});
            ConvertedScene prologue = convert_battle_prologue(records.records(), ctx);
            if (!prologue.text.empty())
                out.prologue_scenes.insert_or_assign(position,
                                                     KeyedScene{key + "_before", std::move(prologue)});
        }
        out.parts.push_back(std::move(entry));
    }
}

}  // namespace kestrel::import::scenario
