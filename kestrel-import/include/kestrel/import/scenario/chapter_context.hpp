#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/import/scenario/chapter_campaign.hpp"
#include "kestrel/import/scenario/chapter_scenes.hpp"
#include "kestrel/import/scenario/scene.hpp"
#include "kestrel/import/scenario/script_scans.hpp"

// What the whole scenario tells before its battles are converted: the flags its scripts set and test,
// the persons that join the army, and how the converted chapter parts follow each other, so that the
// state of a scenario flag or of an officer's place in the army is known (or known to be open) at any
// part.

namespace kestrel::import::scenario {

struct ScenarioScan {
    FlagSet set_flags;
    FlagSet used_flags;
    FlagSet unknown_flags;  // set inside battle blocks
    std::set<std::uint16_t> joining_persons;
};

// Adds one scene's flags and joining persons to the scan.
void scan_scene(ScenarioScan& scan, const Scene& scene);

// A state set over the chapter parts: bit 1 = may be clear (outside the army), bit 2 = may be set (in
// it); 0 = the part is never reached.
inline constexpr std::uint8_t kMayBeClear = 1, kMayBeSet = 2;
// What a scene does to a flag: clears it, sets it or leaves it untouched.
inline constexpr std::uint8_t kClears = 0, kSets = 1, kUntouched = 2;
// Each part has three scenes: the prologue, its own scene and the defeat scene.
inline constexpr std::size_t kScenesPerPart = 3;

// The states on entry to every part, from the first part's `start` along the successors. `effects`
// holds three scene effects per part. Work ends because a part's state only grows.
[[nodiscard]] std::vector<std::uint8_t> flag_states_along_parts(
    std::span<const PartPosition> positions, std::span<const std::vector<Successor>> successors,
    std::uint8_t start, std::span<const std::uint8_t> effects);

// Officer id -> one scene effect per (part, scene) slot, from the "@join " and "@away " lines.
using JoinTable = std::map<std::string, std::vector<std::uint8_t>>;
// `texts`: per part its three scene texts, a null pointer for a missing scene.
[[nodiscard]] JoinTable army_join_table(
    std::span<const std::array<const std::string*, kScenesPerPart>> texts);

// Where a part sits: a story part at stage 0, a battle's second stage at 1.
[[nodiscard]] PartPosition part_position(const ChapterPart& part);

struct ChapterContext {
    std::vector<PartPosition> positions;  // one per part, stage 0 for story parts
    std::map<PartPosition, std::size_t> part_index;
    std::vector<std::vector<Successor>> successors;
    JoinTable join_table;
    std::map<std::string, std::vector<std::uint8_t>> officer_states;
    std::set<std::string> starting_officers;
    std::set<std::string> army;
    FlagSet unknown_flags;
    ChapterScenes parts;

    // The texts of part i's prologue, own scene and defeat scene.
    [[nodiscard]] std::array<const std::string*, kScenesPerPart> scene_texts(std::size_t i) const;

    // The officer's state set at part `index`, or when that part is not known, 2 (in the army) for a
    // starting officer or one that ever joins, else 1.
    [[nodiscard]] std::uint8_t army_state(const std::string& officer, bool part_known,
                                          std::size_t index) const;
};

[[nodiscard]] ChapterContext build_chapter_context(const ChapterScenes& scenes,
                                                   const std::set<std::string>& starting_officers,
                                                   const std::set<std::string>& army,
                                                   const FlagSet& unknown_flags);

// Whether scenario flag `flag` is clear (0), set (1) or unknown (2) on entry to part `part`.
[[nodiscard]] std::uint8_t flag_state_at(const ChapterContext& context, std::uint8_t flag, std::size_t part);

}  // namespace kestrel::import::scenario
