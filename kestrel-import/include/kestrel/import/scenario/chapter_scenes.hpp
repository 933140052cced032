#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "kestrel/import/pack/class_lookup.hpp"
#include "kestrel/import/scenario/messages.hpp"
#include "kestrel/import/scenario/record_drama.hpp"
#include "kestrel/import/scenario/scene.hpp"
#include "kestrel/import/scenario/scene_parts.hpp"

// The chapters' scenes as drama: a story scene per story block, and per battle the scenes before it,
// after the victory and after a defeat.

namespace kestrel::import::scenario {

// Where a battle or story part sits in the chapters; compared in field order.
struct PartPosition {
    std::uint8_t part = 0;
    std::size_t scene = 0;
    std::size_t block = 0;
    std::uint8_t stage = 0;

    friend auto operator<=>(const PartPosition&, const PartPosition&) = default;
};

using KeyedScene = std::pair<std::string, ConvertedScene>;

struct ChapterPart {
    ScenePart scene_part;
    std::uint8_t part_number = 0;
    std::size_t scene_number = 0;
    std::optional<KeyedScene> entry;  // the story scene, or a battle's outro when it says anything

    friend bool operator==(const ChapterPart&, const ChapterPart&) = default;
};

struct ChapterScenes {
    std::vector<ChapterPart> parts;
    std::vector<std::string> event_battles;  // first stages that jump to an event block
    std::map<PartPosition, KeyedScene> defeat_scenes;
    std::map<PartPosition, KeyedScene> prologue_scenes;
};

// What every scene's conversion reads besides the scene and its texts.
struct ChapterInputs {
    const pack::ClassLookup* persons = nullptr;
    SongKeyLookup song_key;
    std::set<std::uint8_t> settable_flags;
    std::set<std::uint8_t> pictures;
};

// "c{part}_s{scene}_b{block}", with "_2" for the second stage.
[[nodiscard]] std::string chapter_battle_key(std::uint8_t part, std::size_t scene, std::size_t block,
                                             bool second_stage);

void convert_chapter_scene(ChapterScenes& out, std::uint8_t part, std::size_t scene_number,
                           const Scene& scene, const MessageSource& messages, const ChapterInputs& inputs);

// The setup and talk before a battle, from the records of its stage.
[[nodiscard]] ConvertedScene convert_battle_prologue(std::span<const SceneRecord> records,
                                                     const ConversionContext& context);
// What follows a lost battle; none when the battle has no defeat record or its defeat ends the game.
[[nodiscard]] std::optional<ConvertedScene> convert_battle_defeat(std::span<const SceneRecord> records,
                                                                  const ConversionContext& context);
// What follows the victory. `event`: the battle jumps to an event block, and the outro plays only when
// that jump was taken.
[[nodiscard]] ConvertedScene convert_battle_outro(std::span<const SceneRecord> records,
                                                  const ConversionContext& context, bool event,
                                                  const std::string& ended_flag);

// The dialogues of the list that the battle scene shows itself.
[[nodiscard]] std::vector<const ScenarioCommand*> prologue_skipped_dialogues(
    std::span<const ScenarioCommand> commands);
[[nodiscard]] bool dialogue_leads_into_battle(std::span<const ScenarioCommand> commands, std::size_t i);
// The person a set_country or set_allegiance brings into the player's army.
[[nodiscard]] std::optional<std::uint16_t> person_joining_army(const ScenarioCommand& command);

}  // namespace kestrel::import::scenario
