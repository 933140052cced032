#pragma once

// The portraits step: every chain officer whose name stands in the player's ROSTR.Q9 gets his original
// portrait from VISAGE.Q9 over the base pack's picture of the same key.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kestrel/import/edition/identify.hpp"
#include "kestrel/import/install/folder.hpp"
#include "kestrel/import/pack/error.hpp"
#include "kestrel/import/pack/manifest.hpp"
#include "kestrel/import/pack/output.hpp"
#include "kestrel/import/pack/report.hpp"
#include "kestrel/import/pack/roster_lookup.hpp"
#include "kestrel/import/palette/bank.hpp"
#include "kestrel/import/rostr/roster.hpp"
#include "kestrel/load/base_data.hpp"

namespace kestrel::import::convert {

// Whether a key may become a file name as it is: not empty, only ASCII letters, digits, `-` and `_`.
[[nodiscard]] bool is_plain_file_name(std::string_view key);

// "gfx/portraits/{key}.png", or none for a key that is no plain file name, so that no portrait is ever
// written outside its folder.
[[nodiscard]] std::optional<std::string> portrait_path(std::string_view key);

// The palette that portraits are drawn with, or why PRIME.EXE gave none.
using PortraitPalette = std::expected<palette::Palette, std::string>;

// The roster records that carry an officer's name.
struct NoRosterOfficer {
    friend bool operator==(const NoRosterOfficer&, const NoRosterOfficer&) = default;
};
struct RosterCandidate {
    std::uint16_t record = 0;
    std::uint16_t portrait = 0;

    friend bool operator==(const RosterCandidate&, const RosterCandidate&) = default;
};
// Candidates that disagree on the portrait, in roster order.
struct SeveralRosterOfficers {
    std::vector<RosterCandidate> candidates;

    friend bool operator==(const SeveralRosterOfficers&, const SeveralRosterOfficers&) = default;
};
// Found: the first candidate, whose portrait every candidate shares.
using RosterOfficerMatch = std::variant<NoRosterOfficer, RosterCandidate, SeveralRosterOfficers>;

[[nodiscard]] RosterOfficerMatch match_roster_officer(
    const pack::OfficerName& officer, const rostr::Roster& roster, edition::EditionId edition,
    const pack::RosterNameRules& rules = pack::shipped_name_rules);

struct PortraitsOutcome {
    pack::ImportReport report;
    std::vector<pack::PortraitRecord> portraits;  // in the order written
    std::vector<pack::UnmatchedOfficer> unmatched;

    friend bool operator==(const PortraitsOutcome&, const PortraitsOutcome&) = default;
};

// Writes the portraits through `sink` and fills `report`. `dos_edition` picks the roster's text encoding
// (1: Big5). Fails only when ROSTR.Q9 or VISAGE.Q9 cannot be read or the sink refuses a file.
[[nodiscard]] std::expected<PortraitsOutcome, pack::ImportError> convert_portraits(
    const install::InstallFolder& install, std::uint8_t dos_edition, edition::EditionId edition,
    const PortraitPalette& palette, const load::BaseGameData& chain, pack::OutputSink& sink,
    pack::ImportReport report);

}  // namespace kestrel::import::convert
