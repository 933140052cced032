#pragma once

// The officers step: the chain's officers with the stats, class, level and equipment of their roster
// records, and the persons who join the player's army in the original's scenario added as new officers,
// written as officers.toml.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "kestrel/import/convert/portraits.hpp"
#include "kestrel/import/edition/identify.hpp"
#include "kestrel/import/install/folder.hpp"
#include "kestrel/import/pack/error.hpp"
#include "kestrel/import/pack/manifest.hpp"
#include "kestrel/import/pack/output.hpp"
#include "kestrel/import/pack/report.hpp"
#include "kestrel/import/pack/roster_lookup.hpp"
#include "kestrel/import/rostr/roster.hpp"
#include "kestrel/import/scenario/scene.hpp"
#include "kestrel/import/table6/archive.hpp"
#include "kestrel/load/base_data.hpp"

namespace kestrel::import::convert {

// Chain item id -> the kind that decides its equipment slot.
using ItemSlots = std::map<std::string, kestrel::pack::ItemKind, std::less<>>;
// Person numbers of the original's scenario.
using PersonSet = std::set<std::uint16_t>;
// Person number -> the id of the officer added for him.
using AddedOfficers = std::map<std::uint16_t, std::string>;

// The scenario archives whose scenes say who joins the player's army.
inline constexpr std::size_t scenario_archive_count = 5;

// Every person that a set_country to country 0 or a set_allegiance to army 0 of the scene names.
void add_scene_joiners(const scenario::Scene& scene, PersonSet& joiners);

// "X's" of the chain's lord, or "the player's" when the chain has none.
[[nodiscard]] std::string lord_possessive(std::span<const kestrel::pack::OfficerDef> officers);

// The level of a roster record: 1 for level 0, otherwise at most the cap (a cap of 0 counts as 1).
[[nodiscard]] std::uint32_t roster_level(std::uint8_t level, std::uint32_t cap);

struct RosterEquipment {
    kestrel::pack::Equipment equip;
    std::vector<std::string> texts;  // the item numbers left out, and why

    friend bool operator==(const RosterEquipment&, const RosterEquipment&) = default;
};

// The equipment of a roster record's item numbers: each fills the slot of its kind once.
[[nodiscard]] RosterEquipment roster_equipment(std::span<const std::uint8_t> items,
                                               const std::map<std::uint8_t, std::string>& item_ids,
                                               const ItemSlots& slots);

struct MergedOfficers {
    std::vector<kestrel::pack::OfficerDef> officers;  // the chain's, then the added ones
    std::vector<pack::OfficerChange> changes;
    std::vector<std::string> notes;
    AddedOfficers added;

    friend bool operator==(const MergedOfficers&, const MergedOfficers&) = default;
};

[[nodiscard]] MergedOfficers merge_roster_officers(
    std::span<const rostr::RosterOfficer> roster, std::span<const kestrel::pack::OfficerDef> officers,
    edition::EditionId edition, const pack::ClassLookup& lookup, const ItemSlots& slots,
    const PersonSet& joiners, std::uint32_t level_cap,
    const pack::RosterNameRules& rules = pack::shipped_name_rules);

// The portrait archive over `bytes`, or the text of why it is none.
[[nodiscard]] std::expected<table6::Table6Archive, std::string> open_visage_archive(
    std::span<const std::uint8_t> bytes);

struct OfficersOutcome {
    pack::ImportReport report;
    AddedOfficers added;
    std::vector<pack::OfficerChange> changes;

    friend bool operator==(const OfficersOutcome&, const OfficersOutcome&) = default;
};

// Writes the added officers' portraits and officers.toml through `sink` and fills `report`.
// `dos_edition` picks the roster's text encoding (1: Big5). Fails only when an install file cannot be
// read, the officers' encoder fails or the sink refuses a file.
[[nodiscard]] std::expected<OfficersOutcome, pack::ImportError> convert_officers(
    const install::InstallFolder& install, std::uint8_t dos_edition, edition::EditionId edition,
    const PortraitPalette& palette, const load::BaseGameData& chain, pack::OutputSink& sink,
    pack::ImportReport report);

}  // namespace kestrel::import::convert
