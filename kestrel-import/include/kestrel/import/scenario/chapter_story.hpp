#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/import/scenario/chapter_campaign.hpp"
#include "kestrel/import/scenario/chapter_scenes.hpp"

// The story of the chapters as one drama file: the parts the converted story can reach, their story
// scenes and the outro, prologue and defeat scenes of their battles, and the campaign nodes the
// campaign graph is built from.

namespace kestrel::import::scenario {

inline constexpr std::string_view kChaptersDramaFile = "dramas/original_chapters.drama";

// One reached mark per part, from part 0 along `exits` (per part, where each of its scenes leads).
[[nodiscard]] std::vector<bool> reachable_parts(std::span<const PartPosition> positions,
                                                std::span<const std::vector<Successor>> exits);

// Removes the parts the story never reaches, keeping the order of the others; one note per part removed.
[[nodiscard]] std::vector<std::string> prune_unreached_parts(ChapterScenes& scenes);

// The text without the ended flag's skip over the victory part: the test and its label.
[[nodiscard]] std::string strip_ended_jump(std::string_view text, std::string_view flag);

// What the converted battles tell the story: by battle id.
struct ChapterStoryInputs {
    std::function<std::optional<std::string>(const std::string& battle, std::uint8_t stage)> camp_title;
    std::function<std::optional<RouteTree>(const std::string& battle)> route_tree;
    const std::map<std::string, std::string>& after_battle_texts;
    const std::set<std::string>& ended_flag_battles;
};

struct ChapterStory {
    std::vector<ChapterNode> nodes;
    std::string text;
    std::vector<std::string> notes;
};

[[nodiscard]] ChapterStory write_chapter_story(const ChapterScenes& scenes, const ChapterStoryInputs& inputs);

}  // namespace kestrel::import::scenario
