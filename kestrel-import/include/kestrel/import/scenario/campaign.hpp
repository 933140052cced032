#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/import/edition/identify.hpp"
#include "kestrel/import/exe/tables.hpp"
#include "kestrel/import/install/folder.hpp"
#include "kestrel/import/maps/battle_maps.hpp"
#include "kestrel/import/maps/changed_cell.hpp"
#include "kestrel/import/pack/class_lookup.hpp"
#include "kestrel/import/pack/error.hpp"
#include "kestrel/import/pack/manifest.hpp"
#include "kestrel/import/pack/output.hpp"
#include "kestrel/import/pack/report.hpp"
#include "kestrel/import/scenario/battle_conversion.hpp"
#include "kestrel/load/base_data.hpp"

// The campaign step of original mode: the original's scenario read from the install, its chapters
// converted into story scenes, every battle that follows the original (the base pack's own and the
// chapters') converted into a battle file, and the two drama files and the campaign written.

namespace kestrel::import::scenario {

// A base-pack battle that follows the original, and where the original fights it.
struct RestagedTableEntry {
    std::string_view id;
    std::uint8_t part = 0;
    std::size_t scene = 0;
    std::uint8_t battle_map = 0;
    std::span<const std::uint8_t> route_flags;
    std::span<const std::pair<std::uint16_t, std::string_view>> officer_overrides;
};

// The 21 battles of the base pack that the original fights, in campaign order.
[[nodiscard]] std::span<const RestagedTableEntry> restaged_battle_table();

// What the campaign step reads besides the install; all of it outlives the call.
struct CampaignInputs {
    const install::InstallFolder& install;
    bool big5 = false;  // the edition's text encoding
    edition::EditionId edition = edition::EditionId::unknown;
    const load::BaseGameData& chain;
    const std::map<std::uint16_t, std::string>& officer_matches;  // person -> officer id of the officers step
    std::span<const pack::MapRecord> maps;                        // the converted maps
    std::span<const maps::NumberedChipMap> map_records;
    const exe::MoveTables* move_tables = nullptr;
    // Binds the changed-cell lookup to one battle map; the lookup adds its pictures to the maps given.
    std::function<maps::CellChangeLookup(std::uint8_t map, maps::ChangedCellPictures& pictures)> cell_change;
    // The duel backgrounds of the pack writer for these persons; sources go to the report.
    std::function<std::expected<pack::DuelPictures, pack::ImportError>(const pack::ClassLookup& persons,
                                                                       pack::ImportReport& report)>
        duel_backgrounds;
    std::set<std::uint8_t> pictures;  // the event pictures the pack has
};

struct CampaignOutput {
    pack::ImportReport report;
    std::vector<pack::BattleRecord> battles;
    std::vector<std::string> dramas;  // paths, in writing order
    bool campaign_written = false;
};

// The comment lines campaign.toml starts with.
[[nodiscard]] std::string campaign_file_header();

// Only an unreadable install file, a failed write, failed duel pictures and a campaign that cannot be
// serialised stop the step; the rest goes into the report.
[[nodiscard]] std::expected<CampaignOutput, pack::ImportError> convert_campaign(const CampaignInputs& inputs,
                                                                                pack::OutputSink& sink,
                                                                                pack::ImportReport report);

}  // namespace kestrel::import::scenario
