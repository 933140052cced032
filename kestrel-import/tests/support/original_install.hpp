#pragma once

// Test side: a whole install of the original game, built from the test writers of each file format, as
// a map of file name to bytes that a test lays into a folder (leaving files out, or changing them, as it
// needs). The scenario's first part fights the base pack's first battle on map 0.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/load/base_data.hpp"
#include "support/install_builder.hpp"
#include "support/mz_builder.hpp"
#include "support/scene_assembler.hpp"

namespace kestrel::import::testing {

using InstallFiles = std::map<std::string, std::vector<std::uint8_t>, std::less<>>;

struct OriginalInstallSpec {
    bool big5 = false;      // the saltmarsh edition's text; else the tinderbox edition's
    std::size_t maps = 16;  // maps 0 to 15 are the ones the base battles are fought on
    bool music = true;
    bool changes_a_cell = true;  // the first part's battles change a cell and show a duel on their third turn
};

// A scenario part of one scene per list of battle maps: a story block, one battle block per map, and
// the story after them; with `changes_a_cell` each battle's third turn changes the castle cell (15, 0) to
// grass and shows a duel of the roster's two officers.
[[nodiscard]] ScenarioPartFiles battle_scenario_part(std::span<const std::vector<std::uint8_t>> scenes,
                                                     bool changes_a_cell);
// Scene 0 of part 0: a story block, the battle on map 0 (the base pack's first battle follows it), and
// the story after it; with `changes_a_cell` the battle's third turn changes the castle cell (15, 0).
[[nodiscard]] ScenarioPartFiles first_scenario_part(bool changes_a_cell);
// A part of one scene that only tells a story, on scenario flag `flag` when one is given.
[[nodiscard]] ScenarioPartFiles story_scenario_part(std::string_view text,
                                                    std::optional<std::uint8_t> flag = std::nullopt);

// Tables that give the base pack's own movement costs and defence, but for the forest, so that the
// converted terrain stays playable on every base map.
[[nodiscard]] ExeLayout playable_exe_layout(const load::BaseGameData& chain);

// The install for the base chain `chain`: its PRIME.EXE is the playable layout with a palette bank.
[[nodiscard]] InstallFiles original_install_files(const load::BaseGameData& chain,
                                                  const OriginalInstallSpec& spec = {});

// The hanja that the saltmarsh roster writes for the base pack's officers it names, given to them in
// `chain`, as a base pack of that edition would have them.
void give_roster_hanja(load::BaseGameData& chain);

// Writes every file but `without` into the builder.
void write_install(InstallBuilder& builder, const InstallFiles& files, std::string_view without = {});

}  // namespace kestrel::import::testing
