#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "kestrel/import/pack/class_lookup.hpp"
#include "kestrel/import/scenario/messages.hpp"
#include "kestrel/import/scenario/scene.hpp"

// Turns the records of one scene block into the text of one drama scene: dialogue, questions and menus
// as labelled choices, jumps to other blocks as route flags, flag tests as @if lines, the end of the story
// as flags the campaign branches on.

namespace kestrel::import::scenario {

using SongKeyLookup = std::function<std::optional<std::string>(std::uint16_t song)>;

// What one block's conversion reads; it must outlive the writers made over it.
struct ConversionContext {
    const pack::ClassLookup* persons = nullptr;
    const MessageSource* messages = nullptr;
    SongKeyLookup song_key;
    std::string route_flag;
    std::set<std::uint8_t> settable_flags;
    std::set<std::uint8_t> pictures;
    // Per block of the scene: the name of the person its first talk record is about.
    std::vector<std::optional<std::string>> block_person_names;
    std::size_t block = 0;
};

// How a scene leaves its block.
struct SceneExit {
    struct Continue {
        friend bool operator==(const Continue&, const Continue&) = default;
    };
    struct Jump {
        std::uint16_t block = 0;
        friend bool operator==(const Jump&, const Jump&) = default;
    };
    // The scene sets `flag` to one of the route numbers and ends; `jump` is its final plain jump.
    struct Routed {
        std::optional<std::uint16_t> jump;
        std::string flag;
        std::vector<std::pair<std::uint32_t, std::uint16_t>> routes;  // (number, block), as written
        friend bool operator==(const Routed&, const Routed&) = default;
    };
    std::variant<Continue, Jump, Routed> value;

    friend bool operator==(const SceneExit&, const SceneExit&) = default;
};

struct FlowOutcome {
    enum class Kind : std::uint8_t { Next, JumpToBlock, GameOver, EndingReached };
    Kind kind = Kind::Next;
    std::uint16_t block = 0;  // JumpToBlock
    std::uint8_t number = 0;  // EndingReached

    friend bool operator==(const FlowOutcome&, const FlowOutcome&) = default;
};

struct ConvertedScene {
    SceneExit exit;
    std::string text;
    std::set<std::string> shop_items;
    std::vector<std::string> notes;
    std::uint32_t reward_gold = 0;
    std::set<std::uint8_t> endings;
    bool game_over = false;

    friend bool operator==(const ConvertedScene&, const ConvertedScene&) = default;
};

// Questions and flag tests nested deeper than this are left out, so that a crafted script cannot run the
// stack out.
inline constexpr int kMaxDramaNesting = 64;

// One per converted scene.
struct DramaWriter {
    explicit DramaWriter(const ConversionContext& ctx) : context(&ctx) {}

    std::uint8_t rend_mode = 0;  // 0: no return label; 1: allowed, not numbered yet; 2: numbered
    std::uint32_t rend_label = 0;
    SceneExit exit;
    std::string text;
    std::set<std::string> shop_items;
    std::vector<std::string> notes;
    std::uint32_t reward_gold = 0;
    std::set<std::uint8_t> endings;
    bool game_over = false;
    std::vector<std::pair<std::uint32_t, std::uint16_t>> routes;
    std::vector<const ScenarioCommand*> skipped_dialogues;
    const ConversionContext* context;
    std::set<std::string> left_out;
    std::uint32_t label_counter = 0;
    bool accumulate_gold = false;
    bool prologue_mode = false;
    bool prologue_story = false;
    bool picture_open = false;
    int depth = 0;  // of the questions and flag tests being run
};

void convert_block_records(DramaWriter& w, std::span<const SceneRecord> records, std::size_t start);
FlowOutcome run_commands(DramaWriter& w, std::span<const ScenarioCommand> commands);
void emit_outcome(DramaWriter& w, const FlowOutcome& outcome, bool loop_back, std::uint32_t a,
                  std::uint32_t b);
// `ending` none: the game is over.
void emit_story_end(DramaWriter& w, std::optional<std::uint8_t> ending);
// Writes the end of the story when the outcome is a game over or an ending; says whether it was.
bool emit_story_end_of(DramaWriter& w, const FlowOutcome& outcome);
void emit_command(DramaWriter& w, const ScenarioCommand& command);
[[nodiscard]] ConvertedScene finish_scene(DramaWriter& w);

}  // namespace kestrel::import::scenario
