#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/import/maps/changed_cell.hpp"
#include "kestrel/import/pack/error.hpp"
#include "kestrel/import/pack/manifest.hpp"
#include "kestrel/import/pack/output.hpp"
#include "kestrel/import/scenario/battle_jobs.hpp"
#include "kestrel/import/scenario/chapter_battles.hpp"

// The campaign step's loop over its battle jobs: every job converted in order, the event scenes of its
// battle gathered into one drama file (route variants of a battle share theirs, and a scene id is
// written once), and after the loop the pictures of changed map cells, the duel backgrounds and that
// drama file written.

namespace kestrel::import::scenario {

inline constexpr std::string_view kBattlesDramaFile = "dramas/original_battles.drama";

// The comment lines the battles drama starts with.
[[nodiscard]] std::string battles_drama_header();

struct BattleLoop {
    std::string drama = battles_drama_header();
    std::size_t drama_scenes = 0;
    std::map<std::string, std::string> scene_owners;  // event scene id -> share key of its writer
    std::map<std::string, std::string> shared_texts;  // share key -> the event drama written for it
    std::set<std::string> ended_flag_battles;         // share keys
    ChapterBattleScripts scripts;
    std::vector<pack::BattleRecord> battles;  // in conversion order
};

// Takes one job's conversion into the loop; what goes wrong goes to `errors`.
void add_converted_battle(BattleLoop& loop, const BattleJob& job,
                          std::expected<ChapterBattleFile, std::string> converted,
                          std::vector<std::string>& errors);

// Converts every job in order into `loop`.
void convert_battle_jobs(std::span<const BattleJob> jobs, const ChapterBattleInputs& inputs, BattleLoop& loop,
                         pack::OutputSink& sink, std::vector<std::string>& errors);

// The duel pictures of the pack writer, or the error that stops the step.
using DuelBackgrounds = std::function<std::expected<pack::DuelPictures, pack::ImportError>()>;

// What the writing after the loop wrote.
struct BattleOutputs {
    std::size_t cell_pictures = 0;  // original art only
    std::size_t duel_pictures = 0;
    bool drama_written = false;
};

// Writes the changed-cell pictures in id order, then the duel backgrounds when some event scene holds a
// duel, then the battles drama when it has a scene.
[[nodiscard]] std::expected<BattleOutputs, pack::ImportError> write_battle_outputs(
    const BattleLoop& loop, const maps::ChangedCellPictures& pictures, const DuelBackgrounds& duels,
    pack::OutputSink& sink, std::vector<std::string>& errors);

}  // namespace kestrel::import::scenario
