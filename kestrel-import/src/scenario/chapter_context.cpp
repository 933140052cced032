/*
 * Works out what can be known about flags and army members at each part of a chapter, by following
 * the converted scene texts along the links between parts. Each part has three scene slots, in the
 * order prologue, entry and defeat, and each slot has an effect on the flag or officer being
 * tracked. States are sets of possibilities that are merged where paths meet, until nothing
 * changes. The context must be built before its queries are used, since they rely on the
 * positions, successors and scenes gathered there.
 */
#include "kestrel/import/scenario/chapter_context.hpp"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

namespace kestrel::import::scenario {
namespace {

// Calls `line` with every line of the text, split at line feeds only.
template <class F>
void for_each_line(std::string_view text, F&& line) {
    // The callback returns false to stop early. A text ending in a line feed yields one last empty
    // line, and an empty text yields one empty line.
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        if (!line(text.substr(start, end == std::string_view::npos ? end : end - start))) return;
        if (end == std::string_view::npos) return;
        start = end + 1;
    }
}

// A string of nothing but white space gives an empty view.
std::string_view trimmed(std::string_view s) {
    constexpr std::string_view space = " \t\r\n\f\v";
    const std::size_t first = s.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(space) - first + 1);
}

// A certain write replaces whatever was possible before; an untouched flag passes its state
// through.
std::uint8_t apply(std::uint8_t effect, std::uint8_t state) {
    if (effect == kSets) return kMayBeSet;
    if (effect == kClears) return kMayBeClear;
    return state;
}

// The effect of one scene's text on flag `name`; none when a control line comes before a write of it,
// since the write then need not run on every way through the scene.
std::optional<std::uint8_t> scene_flag_effect(std::string_view text, const std::string& set_prefix) {
    // The last write wins. Control lines after it do not matter: a set followed by "@if " has a
    // known effect, while the same two lines the other way round give none.
    std::uint8_t effect = kUntouched;
    bool control = false;
    bool open = false;
    for_each_line(text, [&](std::string_view line) {
        for (std::string_view c : {"@if ", "@choice", "@goto ", "@label ", "@end"})
            if (line.starts_with(c)) control = true;
        if (line.starts_with(set_prefix)) {
            if (control) {
                open = true;
                return false;
            }
            // Only the exact text "0" counts as clearing; any other value counts as setting.
            effect = trimmed(line.substr(set_prefix.size())) == "0" ? kClears : kSets;
            control = false;
        }
        return true;
    });
    if (open) return std::nullopt;
    return effect;
}

}  // namespace

// Adds one scene's findings to the running scan, so it can be called for scene after scene.
void scan_scene(ScenarioScan& scan, const Scene& scene) {
    for (const SceneBlock& block : scene.blocks)
        scan_set_flags(block.records.items(), scan.set_flags);
    scan.used_flags.merge(scan_used_flags(scene));
    scan.unknown_flags.merge(scan_battle_block_flags(scene));
    for (const SceneBlock& block : scene.blocks)
        for (const SceneRecord& r : block.records)
            for (const ScenarioCommand& c : r.commands)
                if (const auto person = person_joining_army(c)) scan.joining_persons.insert(*person);
}

// Spreads a state from the first part to those that can be reached, using a work list. The effects
// are flat, three per part, so part 2 owns indexes 6 to 8. A part that no path reaches keeps 0.
std::vector<std::uint8_t> flag_states_along_parts(std::span<const PartPosition> positions,
                                                  std::span<const std::vector<Successor>> successors,
                                                  std::uint8_t start, std::span<const std::uint8_t> effects) {
    // Work only on the parts that all three inputs cover.
    const std::size_t n = std::min({positions.size(), successors.size(), effects.size() / kScenesPerPart});
    std::vector<std::uint8_t> states(n, 0);
    if (n == 0) return states;
    states[0] = start;
    std::vector<std::size_t> work{0};
    const auto reach = [&](std::optional<std::size_t> target, std::uint8_t state) {
        if (!target || *target >= n) return;
        // Merging never takes a possibility away, and a part is queued again only when its state
        // grew, so loops made by backward jumps still come to an end.
        const std::uint8_t grown = states[*target] | state;
        if (grown == states[*target]) return;
        states[*target] = grown;
        work.push_back(*target);
    };
    while (!work.empty()) {
        const std::size_t i = work.back();
        work.pop_back();
        // The prologue runs before either outcome, so its effect applies to both.
        const std::uint8_t after_prologue = apply(effects[kScenesPerPart * i], states[i]);
        for (std::size_t j = 0; j < successors[i].size(); ++j) {
            // The first successor belongs to the entry scene and later ones to the defeat scene.
            // If only the entry scene sets a flag that was clear, victory carries "may be set" and
            // defeat "may be clear"; a part reached from both holds both.
            const std::uint8_t state = apply(effects[kScenesPerPart * i + (j == 0 ? 1 : 2)], after_prologue);
            const Successor& s = successors[i][j];
            // Any route may be taken, so the state goes to the fallback and to each route's
            // target.
            if (const auto* routed = std::get_if<Successor::Routed>(&s.value)) {
                reach(routed->jump ? successor_part(positions, i, {Successor::JumpTo{*routed->jump}})
                                   : successor_part(positions, i, {Successor::Next{}}),
                      state);
                for (const auto& [number, block] : routed->routes)
                    reach(successor_part(positions, i, {Successor::JumpTo{block}}), state);
            } else {
                reach(successor_part(positions, i, s), state);
            }
        }
    }
    return states;
}

// Builds one row per officer named in a join or away line, with a column for each scene slot of
// each part. The defeat scene of part 2 is column 3 * 2 + 2 = 8. Columns in which the officer is
// not named stay untouched.
JoinTable army_join_table(std::span<const std::array<const std::string*, kScenesPerPart>> texts) {
    JoinTable table;
    const std::size_t width = kScenesPerPart * texts.size();
    for (std::size_t i = 0; i < texts.size(); ++i)
        for (std::size_t s = 0; s < kScenesPerPart; ++s) {
            if (!texts[i][s]) continue;
            for_each_line(*texts[i][s], [&](std::string_view line) {
                const bool join = line.starts_with("@join "), away = line.starts_with("@away ");
                if (join || away) {
                    auto& row =
                        table.try_emplace(std::string(line.substr(6)), width, kUntouched).first->second;
                    // A later line about the same officer in the same scene overwrites the earlier
                    // one.
                    row[kScenesPerPart * i + s] = join ? kSets : kClears;
                }
                return true;
            });
        }
    return table;
}

// The stage is 1 only for the second stage of a battle, which keeps the two stages of one block
// apart as map keys.
PartPosition part_position(const ChapterPart& p) {
    const bool battle = p.scene_part.kind == ScenePartKind::Battle;
    return {p.part_number, p.scene_number, p.scene_part.block,
            static_cast<std::uint8_t>(battle && p.scene_part.second_stage ? 1 : 0)};
}

// The pointers lead into this context's own scenes, so they last only as long as the context does
// and its scenes are unchanged. A null marks a slot without a scene.
std::array<const std::string*, kScenesPerPart> ChapterContext::scene_texts(std::size_t i) const {
    std::array<const std::string*, kScenesPerPart> out{};
    const PartPosition& at = positions[i];
    if (const auto it = parts.prologue_scenes.find(at); it != parts.prologue_scenes.end())
        out[0] = &it->second.second.text;
    if (const auto& entry = parts.parts[i].entry) out[1] = &entry->second.text;
    if (const auto it = parts.defeat_scenes.find(at); it != parts.defeat_scenes.end())
        out[2] = &it->second.second.text;
    return out;
}

// Uses the tracked state when the part is known and the officer has a row that covers it.
// Otherwise it falls back to a plain yes or no from the starting officers and the army.
std::uint8_t ChapterContext::army_state(const std::string& officer, bool part_known,
                                        std::size_t index) const {
    if (part_known)
        if (const auto it = officer_states.find(officer);
            it != officer_states.end() && index < it->second.size())
            return it->second[index];
    return starting_officers.contains(officer) || army.contains(officer) ? kMayBeSet : kMayBeClear;
}

ChapterContext build_chapter_context(const ChapterScenes& scenes,
                                     const std::set<std::string>& starting_officers,
                                     const std::set<std::string>& army, const FlagSet& unknown_flags) {
    ChapterContext c;
    c.parts = scenes;
    c.starting_officers = starting_officers;
    c.army = army;
    c.unknown_flags = unknown_flags;
    // Positions come first because the successors and the scene lookups below both read them. If
    // two parts share a position, the index keeps the first.
    for (std::size_t i = 0; i < scenes.parts.size(); ++i) {
        c.positions.push_back(part_position(scenes.parts[i]));
        c.part_index.try_emplace(c.positions.back(), i);
    }
    for (std::size_t i = 0; i < scenes.parts.size(); ++i) {
        std::vector<Successor>& list = c.successors.emplace_back();
        const auto& entry = scenes.parts[i].entry;
        // An entry is pushed even when the part has no entry scene, so a defeat successor is never
        // the first in the list and so picks up the right effect slot.
        list.push_back(entry ? exit_successor(entry->second.exit, c.positions[i])
                             : Successor{Successor::Next{}});
        if (const auto it = scenes.defeat_scenes.find(c.positions[i]); it != scenes.defeat_scenes.end())
            list.push_back(exit_successor(it->second.second.exit, c.positions[i]));
    }
    std::vector<std::array<const std::string*, kScenesPerPart>> texts;
    // Read the texts through the context's copy of the scenes, which is already in place.
    for (std::size_t i = 0; i < scenes.parts.size(); ++i)
        texts.push_back(c.scene_texts(i));
    c.join_table = army_join_table(texts);
    for (const auto& [officer, row] : c.join_table) {
        const bool joins = std::ranges::find(row, kSets) != row.end();
        // An officer who is sent away but never joins in this chapter must have been in the army
        // before it, so he starts as a member.
        const std::uint8_t start = starting_officers.contains(officer) || !joins ? kMayBeSet : kMayBeClear;
        c.officer_states[officer] = flag_states_along_parts(c.positions, c.successors, start, row);
    }
    return c;
}

// Returns 1 when the flag is surely set at the part, 0 when it is surely clear and 2 when it
// cannot be told. The flag is taken to be clear at the start of the chapter.
std::uint8_t flag_state_at(const ChapterContext& context, std::uint8_t flag, std::size_t part) {
    if (context.unknown_flags.contains(flag)) return 2;
    // The " = " at the end keeps flag 1 from matching the lines of flag 12.
    const std::string set_prefix = fmt::format("@set orig_f{} = ", flag);
    std::vector<std::uint8_t> effects;
    for (std::size_t i = 0; i < context.positions.size(); ++i)
        for (const std::string* text : context.scene_texts(i)) {
            if (!text) {
                effects.push_back(kUntouched);
                continue;
            }
            const auto effect = scene_flag_effect(*text, set_prefix);
            // One scene with an uncertain write gives up on the whole chapter, even if that scene
            // lies after the part asked about.
            if (!effect) return 2;
            effects.push_back(*effect);
        }
    const auto states = flag_states_along_parts(context.positions, context.successors, kMayBeClear, effects);
    // A part beyond the list cannot be told; the same answer is given below for a part that holds
    // both possibilities or was never reached.
    if (part >= states.size()) return 2;
    if (states[part] == kMayBeSet) return 1;
    if (states[part] == kMayBeClear) return 0;
    return 2;
}

}  // namespace kestrel::import::scenario
