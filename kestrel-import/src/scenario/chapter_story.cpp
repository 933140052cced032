#include "kestrel/import/scenario/chapter_story.hpp"

#include <fmt/format.h>

#include "kestrel/import/scenario/battle_jobs.hpp"
#include "kestrel/import/scenario/chapter_context.hpp"
#include "kestrel/text/utf8.hpp"

namespace kestrel::import::scenario {
namespace {

// A scene's own exit as the story follows it: `Continue` goes to the next part.
Successor scene_successor(const SceneExit& exit) {
    if (const auto* jump = std::get_if<SceneExit::Jump>(&exit.value)) return {Successor::JumpTo{jump->block}};
    if (const auto* routed = std::get_if<SceneExit::Routed>(&exit.value))
        return {Successor::Routed{routed->flag, routed->routes, routed->jump}};
    return {Successor::Next{}};
}

void push_targets(std::span<const PartPosition> positions, std::size_t i, const Successor& exit,
                  std::vector<std::size_t>& out) {
    const auto push = [&](std::optional<std::size_t> part) {
        if (part) out.push_back(*part);
    };
    const auto jump = [&](std::uint16_t block) {
        return successor_part(positions, i, {Successor::JumpTo{block}});
    };
    const auto next = [&] { return successor_part(positions, i, {Successor::Next{}}); };
    if (const auto* to = std::get_if<Successor::JumpTo>(&exit.value)) return push(jump(to->block));
    if (const auto* routed = std::get_if<Successor::Routed>(&exit.value)) {
        push(routed->jump ? jump(*routed->jump) : next());
        for (const auto& [number, block] : routed->routes)
            push(jump(block));
        return;
    }
    push(next());
}

std::vector<std::string> shop_of(const std::set<std::string>& items) {
    return {items.begin(), items.end()};
}

void add_notes(std::vector<std::string>& notes, const KeyedScene& scene) {
    for (const std::string& note : scene.second.notes)
        notes.push_back(fmt::format("{}: {}", scene.first, note));
}

}  // namespace

std::vector<bool> reachable_parts(std::span<const PartPosition> positions,
                                  std::span<const std::vector<Successor>> exits) {
    std::vector<bool> reached(positions.size(), false);
    if (positions.empty()) return reached;
    // An explicit stack: a scenario of many parts must not run the call stack out.
    std::vector<std::size_t> stack = {0};
    std::vector<std::size_t> targets;
    while (!stack.empty()) {
        const std::size_t i = stack.back();
        stack.pop_back();
        if (i >= reached.size() || reached[i]) continue;
        reached[i] = true;
        if (i >= exits.size()) continue;
        targets.clear();
        for (const Successor& exit : exits[i])
            push_targets(positions, i, exit, targets);
        for (std::size_t t : targets)
            if (!reached[t]) stack.push_back(t);
    }
    return reached;
}

std::vector<std::string> prune_unreached_parts(ChapterScenes& scenes) {
    std::vector<PartPosition> positions;
    std::vector<std::vector<Successor>> exits;
    for (const ChapterPart& part : scenes.parts) {
        positions.push_back(part_position(part));
        std::vector<Successor>& list = exits.emplace_back();
        list.push_back(part.entry ? scene_successor(part.entry->second.exit) : Successor{Successor::Next{}});
        if (const auto d = scenes.defeat_scenes.find(positions.back()); d != scenes.defeat_scenes.end())
            list.push_back(defeat_successor(d->second.second.exit, positions.back()));
    }
    const std::vector<bool> reached = reachable_parts(positions, exits);
    std::vector<std::string> notes;
    std::vector<ChapterPart> kept;
    for (std::size_t i = 0; i < scenes.parts.size(); ++i) {
        ChapterPart& part = scenes.parts[i];
        if (reached[i]) {
            kept.push_back(std::move(part));
            continue;
        }
        notes.push_back(
            fmt::format("PLOT{} scene {} block {}: an alternative the converted story does not reach (the "
                        "original offers "
                        "it by whom one talks to); left out",
                        part.part_number, part.scene_number, part.scene_part.block));
    }
    scenes.parts = std::move(kept);
    return notes;
}

std::string strip_ended_jump(std::string_view text, std::string_view flag) {
    const std::string prefix = fmt::format("@if {} != 0 -> ", flag);
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        if (end < text.size() && line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    const auto test = std::ranges::find_if(lines, [&](std::string_view l) { return l.starts_with(prefix); });
    if (test == lines.end()) return std::string(text);
    const std::string target = fmt::format("@label {}", text::trim(test->substr(prefix.size())));
    std::string out;
    for (std::string_view line : lines) {
        if (line.starts_with(prefix) || text::trim(line) == target) continue;
        out += line;
        out += '\n';
    }
    return out;
}

ChapterStory write_chapter_story(const ChapterScenes& scenes, const ChapterStoryInputs& in) {
    ChapterStory story;
    story.text =
        "# The story of the original's chapters, converted from the scenario of the player's own\n"
        "# copy by `kestrel-tools original pack` (do not edit; run the importer again). Scene\n"
        "# `c<file>_s<scene>_story<block>` is block <block> of the scene (docs/ORIGINAL_DATA.md).\n";
    std::vector<std::string> current_shop;
    const auto scene_text = [&](std::string_view key, std::string_view head, std::string_view text) {
        story.text += fmt::format("\n== {}\n{}{}", key, head, text);
    };
    for (const ChapterPart& part : scenes.parts) {
        const PartPosition at = part_position(part);
        if (part.scene_part.kind != ScenePartKind::Battle) {
            if (!part.entry) continue;
            const auto& [key, scene] = *part.entry;
            if (!scene.shop_items.empty()) current_shop = shop_of(scene.shop_items);
            add_notes(story.notes, *part.entry);
            if (text::trim(scene.text).empty() &&
                std::holds_alternative<SceneExit::Continue>(scene.exit.value))
                continue;
            scene_text(key, "", scene.text);
            story.nodes.push_back(
                {scene.exit, ChapterNode::Story{key}, EndInfo{scene.endings, scene.game_over}, at});
            continue;
        }
        const std::string id = chapter_battle_id(part.part_number, part.scene_number, at.block, at.stage);
        std::optional<std::string> title = in.camp_title ? in.camp_title(id, at.stage) : std::nullopt;
        if (!title) {
            story.notes.push_back(fmt::format("{}: not converted; the campaign goes on without it", id));
            continue;
        }
        const auto after = in.after_battle_texts.find(id);
        const std::string head = after == in.after_battle_texts.end() ? std::string() : after->second;
        ChapterNode node{SceneExit{}, ChapterNode::Battle{}, EndInfo{}, at};
        ChapterNode::Battle battle;
        battle.battle = id;
        battle.camp_title = std::move(*title);
        battle.shop_items = current_shop;
        if (part.entry) {
            const auto& [key, outro] = *part.entry;
            const std::string text = in.ended_flag_battles.contains(id)
                                         ? outro.text
                                         : strip_ended_jump(outro.text, fmt::format("orig_{}_ended", id));
            scene_text(key, head, text);
            add_notes(story.notes, *part.entry);
            node.exit = outro.exit;
            node.end = EndInfo{outro.endings, outro.game_over};
        } else if (!head.empty()) {
            scene_text(fmt::format("{}_outro", id), "", head);
        }
        if (const auto p = scenes.prologue_scenes.find(at); p != scenes.prologue_scenes.end()) {
            scene_text(p->second.first, "", p->second.second.text);
            add_notes(story.notes, p->second);
            battle.prologue = p->second.first;
        }
        if (const auto d = scenes.defeat_scenes.find(at); d != scenes.defeat_scenes.end()) {
            const auto& [key, defeat] = d->second;
            scene_text(key, head, defeat.text);
            add_notes(story.notes, d->second);
            battle.defeat = ChapterNode::Defeat{key, defeat.exit, EndInfo{defeat.endings, defeat.game_over}};
        }
        if (in.route_tree) battle.route_tree = in.route_tree(id);
        node.kind = std::move(battle);
        story.nodes.push_back(std::move(node));
        if (part.entry && !part.entry->second.shop_items.empty())
            current_shop = shop_of(part.entry->second.shop_items);
    }
    return story;
}

}  // namespace kestrel::import::scenario
