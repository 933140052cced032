#pragma once

// The rules step of a conversion: the base chain's rules files written again with the values read from
// the player's PRIME.EXE and ROSTR.Q9, each change reported as a note.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kestrel/import/convert/class_rules.hpp"
#include "kestrel/import/convert/converted.hpp"
#include "kestrel/import/convert/strategy_rules.hpp"
#include "kestrel/import/edition/identify.hpp"
#include "kestrel/import/exe/tables.hpp"
#include "kestrel/import/install/folder.hpp"
#include "kestrel/import/pack/error.hpp"
#include "kestrel/import/pack/output.hpp"
#include "kestrel/import/pack/pack_toml.hpp"
#include "kestrel/import/pack/report.hpp"
#include "kestrel/import/rostr/roster.hpp"
#include "kestrel/load/base_data.hpp"
#include "kestrel/pack/item.hpp"

namespace kestrel::import::convert {

// A group of PRIME.EXE tables, or the text that says why it is missing.
template <class T>
using TableGroup = std::expected<T, std::string>;

// The three groups of PRIME.EXE tables that the rules are converted from.
struct RulesTables {
    TableGroup<exe::MoveTables> movement;
    TableGroup<ClassRuleTables> classes;
    TableGroup<StrategyRuleTables> strategies;
};

// The groups looked up in PRIME.EXE, each failure as "PRIME.EXE movement rules: {}" and so on; every
// group is "PRIME.EXE missing" without the file.
[[nodiscard]] RulesTables read_rules_tables(const std::optional<install::Bytes>& prime_exe);

// What the rules step hands back to the conversion.
struct RulesOutcome {
    pack::ImportReport report;
    std::optional<std::vector<std::string>> terrain_ids;  // of rules/terrain.toml, when it was written
    std::vector<pack::RulesEntry> rules_index;            // the files written, in the order written

    friend bool operator==(const RulesOutcome&, const RulesOutcome&) = default;
};

// The effects of the original's healing item of roster number `number`, or none for an item that does
// not heal.
[[nodiscard]] std::optional<std::vector<variant::Effect>> healing_item_effects(std::uint32_t number);

// The chain's items, in their order, with the original's effects in the healing items that the roster
// names (by `hanja` in the saltmarsh edition, by `name` in the other), and their descriptions following
// the new amounts where they quote the old ones.
[[nodiscard]] Converted<kestrel::pack::ItemDef> convert_item_rules(
    std::span<const rostr::RosterItem> roster, edition::EditionId edition,
    std::span<const kestrel::pack::ItemDef> items);

// Converts and writes the rules files through `sink` and fills `report` (which comes with the sources
// read so far). `dos_edition` picks the roster's text encoding (1: Big5). Fails only when ROSTR.Q9 cannot
// be read, an encoder fails or the sink refuses a file; files written before stay in the sink.
[[nodiscard]] std::expected<RulesOutcome, pack::ImportError> convert_rules(
    const install::InstallFolder& install, std::uint8_t dos_edition, edition::EditionId edition,
    const RulesTables& tables, const load::BaseGameData& chain, pack::OutputSink& sink,
    pack::ImportReport report);

}  // namespace kestrel::import::convert
