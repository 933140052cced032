#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kestrel/import/pack/manifest.hpp"
#include "kestrel/import/scenario/battle_conversion.hpp"
#include "kestrel/import/scenario/chapter_campaign.hpp"
#include "kestrel/import/scenario/chapter_context.hpp"
#include "kestrel/import/scenario/load.hpp"
#include "kestrel/pack/battle.hpp"

// Every battle the campaign step converts, as a job: the re-staged base battles first, then the battles
// of the chapters. A chapter battle whose setup depends on scenario flags that differ between the ways
// to it becomes one job per distinct setup, and a route tree picks the one a player meets.

namespace kestrel::import::scenario {

// Where a chapter battle sits in its scene.
struct JobPosition {
    std::size_t block = 0;
    std::uint8_t stage = 0;
};

// A base battle that follows the original, with where the original fights it.
struct RestagedEntry {
    RestagedBattle battle;
    std::uint8_t part = 0;
    std::size_t scene = 0;
    std::uint8_t battle_map = 0;
};

struct BattleJob {
    std::optional<JobPosition> position;  // none for a re-staged base battle
    std::string id;
    std::string share_key;  // the id whose event scenes the job shares
    std::vector<std::uint8_t> route_flags;
    std::optional<KeyedScene> entry;
    RestagedBattle restaged;  // an empty id for a chapter battle
    std::optional<kestrel::pack::BattleDef> chain_battle;
    std::uint8_t part = 0;
    std::size_t scene = 0;
    std::uint8_t battle_map = 0;
};

// Plain chapter battle id -> the tree of its route variants; only battles with several setups.
using RouteMap = std::map<std::string, RouteTree>;

struct BattleJobs {
    std::vector<BattleJob> jobs;
    RouteMap routes;
};

// A battle's setup is read for every combination of at most this many open flags.
inline constexpr std::size_t kMaxOpenFlags = 3;

// "c{part}_s{scene}_b{block}", with "_{stage + 1}" for a later stage.
[[nodiscard]] std::string chapter_battle_id(std::uint32_t part, std::size_t scene, std::size_t block,
                                            std::uint8_t stage);

// Jobs in conversion order; notes for battles whose variants could not all be told apart.
[[nodiscard]] BattleJobs make_battle_jobs(
    std::span<const RestagedEntry> kept,
    std::span<const std::optional<kestrel::pack::BattleDef>> chain_battles, const ChapterScenes& scenes,
    const ScenarioScan& scan, const ChapterContext& context, const ScenarioSources& sources,
    std::vector<std::string>& notes);

// `setups`: per combination of the open flags (bit i = open flag i set) the index of its distinct
// setup, none when that route has no setup; `ids` the ids of the distinct setups.
[[nodiscard]] RouteTree build_route_tree(std::span<const std::uint8_t> open_flags,
                                         std::span<const std::optional<std::size_t>> setups,
                                         std::span<const std::string> ids);

[[nodiscard]] bool same_route_tree(const RouteTree& a, const RouteTree& b);

// The tree of a converted battle, with variants that did not convert sent to the battle itself.
[[nodiscard]] std::optional<RouteTree> route_tree_for(const RouteMap& routes,
                                                      std::span<const pack::BattleRecord> battles,
                                                      const std::string& id);

// "{place} — 출진 준비", with the stage number after the place for a later stage.
[[nodiscard]] std::optional<std::string> camp_title_for(std::span<const pack::BattleRecord> battles,
                                                        std::span<const pack::MapRecord> maps,
                                                        const std::string& id, std::uint8_t stage);

// The battles that are route variants of another.
[[nodiscard]] std::size_t count_route_variants(std::span<const pack::BattleRecord> battles);

}  // namespace kestrel::import::scenario
