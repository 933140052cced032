/*
 * Reads one battle out of a scene for a given set of route flags. The battle map is located first,
 * then come the rosters of the setup record, whose enemies in turn decide which battle_setup
 * governs the fight. Only after that are slots with absent flags dropped, so the earlier steps see
 * complete rosters. Flags are gathered from failed guards too: the battle jobs use them to find
 * out which routes to try.
 */
#include "kestrel/import/scenario/battle_map.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "kestrel/import/scenario/walker.hpp"

namespace kestrel::import::scenario {
namespace {

struct Located {
    std::size_t block = 0;
    // Index into the block's own records for setup_sources and into `stage` for find_battle_map; 0
    // for a second stage.
    std::size_t setup_record = 0;
    RecordList stage;
    std::size_t stage_start = 0;  // where the stage begins in the battle's folded records
    std::uint8_t map = 0;
};

// A second stage is found only through its hint, by the seam in the battle's folded records.
// Otherwise the first matching record wins, in the hinted block alone or in all blocks in order. A
// hint must be an index into scene.blocks.
std::expected<Located, std::string> locate(const Scene& scene, std::uint8_t map,
                                           std::optional<std::size_t> hint, bool second_stage) {
    if (second_stage) {
        const auto not_found = fmt::format("no battle goes on with battle map {}", map);
        if (!hint) return std::unexpected(not_found);
        const auto seam = find_stage_seam(battle_block_with_event_block(scene, *hint).records());
        if (!seam || static_cast<std::uint8_t>(seam->map) != map) return std::unexpected(not_found);
        return Located{*hint, 0, battle_stage_records(scene, *hint, true), seam->record, map};
    }
    // Commands name a map as 0x3000 plus its number: map 5 is 0x3005.
    const std::uint16_t code = static_cast<std::uint16_t>(0x3000 + map);
    const std::size_t first = hint.value_or(0);
    const std::size_t last = hint ? *hint + 1 : scene.blocks.size();
    for (std::size_t b = first; b < last; ++b) {
        const auto& records = scene.blocks[b].records;
        for (std::size_t i = 0; i < records.size(); ++i) {
            const SceneRecord& r = records[i];
            // next_map counts only in records of kind 0 with a group up to 2; load_map counts in
            // any record.
            const bool setup_record = r.kind == 0 && r.group <= 2;
            for (const ScenarioCommand& c : r.commands) {
                const Operand* next_map =
                    setup_record && c.name == "battle_end" ? c.operand("next_map") : nullptr;
                const Operand* loaded = c.name == "load_map" ? c.operand("map") : nullptr;
                if ((next_map && next_map->value == code) || (loaded && loaded->value == code))
                    return Located{b, i, battle_stage_records(scene, b, false), 0, map};
            }
        }
    }
    return std::unexpected(fmt::format("no block loads battle map {}", map));
}

bool on_route(std::span<const std::uint8_t> route_flags, std::uint8_t flag) {
    return std::ranges::find(route_flags, flag) != route_flags.end();
}

void add_slot_flags(std::set<std::uint8_t>& flags, std::span<const RosterSlot> slots) {
    for (const RosterSlot& s : slots)
        if (s.flag) flags.insert(*s.flag);
}

// Keeps the slots whose flag the route sets, with the flag taken off; gives the persons of the others.
std::vector<std::uint16_t> keep_route_slots(std::vector<RosterSlot>& slots,
                                            std::span<const std::uint8_t> route_flags) {
    std::vector<std::uint16_t> dropped;
    std::vector<RosterSlot> kept;
    for (RosterSlot& s : slots) {
        if (s.flag && !on_route(route_flags, *s.flag)) {
            dropped.push_back(s.person);
            continue;
        }
        // With the flag gone, a guarded slot equals an unguarded one in same_setup, so routes with
        // the same people are not told apart.
        s.flag.reset();
        kept.push_back(std::move(s));
    }
    slots = std::move(kept);
    return dropped;
}

// A record with the block it came from, for the choice of the battle's setup.
struct SetupSource {
    const SceneRecord* record;
    std::size_t block;
};

// Lists the candidates in scene order, since choose_setup takes the last that fits. Without a seam
// the battle's own block counts up to and including setup_record; with one, every record of the
// stage counts.
std::vector<SetupSource> setup_sources(const Scene& scene, const Located& at, bool seam) {
    std::vector<SetupSource> out;
    for (std::size_t b = 0; b < at.block; ++b)
        for (const SceneRecord& r : scene.blocks[b].records)
            out.push_back({&r, b});
    if (!seam) {
        const auto& own = scene.blocks[at.block].records;
        for (std::size_t i = 0; i <= at.setup_record && i < own.size(); ++i)
            out.push_back({&own[i], at.block});
        return out;
    }
    const auto origins = battle_record_blocks(scene, at.block);
    for (std::size_t i = 0; i < at.stage.size(); ++i) {
        // Stage records are numbered from the stage's start, `origins` from the battle's: with
        // stage_start 12, record 3 came from origins[15].
        const std::size_t from = at.stage_start + i;
        out.push_back({&at.stage[i], from < origins.size() ? origins[from] : at.block});
    }
    return out;
}

// Route flags are not consulted here, so the lists are the same on every route. One record can
// give both a treasure and a join.
void read_treasures_and_joins(std::span<const SceneRecord> stage, OriginalBattle& battle) {
    for (std::size_t n = 0; n < stage.size(); ++n) {
        const SceneRecord& r = stage[n];
        if (r.kind == 6 && !r.flag0) {
            TreasureCandidate treasure;
            // value_a packs x in the top byte, y in the next and the person in the low 16 bits:
            // 0x0A0C0177 gives x 10, y 12, person 375.
            treasure.who = static_cast<std::uint16_t>(r.value_a);
            treasure.x = static_cast<std::uint8_t>(r.value_a >> 24);
            treasure.y = static_cast<std::uint8_t>(r.value_a >> 16);
            unsigned gold = 0;
            for (const ScenarioCommand& c : r.commands) {
                if (c.name == "add_item") {
                    const Operand* item = c.operand("item");
                    // A later add_item replaces an earlier one, whereas the gold below adds up and
                    // stops at 65535: 60000 and 10000 give 65535.
                    treasure.item = item ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(item->value))
                                         : std::nullopt;
                }
                const Operand* kind = c.name == "data" ? c.operand("kind") : nullptr;
                if (!kind) continue;
                const Operand* value = c.operand("value");
                if (kind->value == 2 && value)
                    gold = std::min<unsigned>(gold + value->value, std::numeric_limits<std::uint16_t>::max());
                if (kind->value == 4) treasure.bonus_routine = true;
            }
            treasure.gold = static_cast<std::uint16_t>(gold);
            battle.treasures.push_back(treasure);
        }
        // `n` counts from the start of the stage, which is also the order of battle.records, so it
        // can serve as an index there.
        JoinRecord join{{}, n, r.value_a, r.value_b, r.flag0, r.group, r.kind};
        for (const ScenarioCommand& c : r.commands)
            if (const Operand* person = c.name == "join_battle" ? c.operand("person") : nullptr)
                join.persons.push_back(person->value);
        if (!join.persons.empty()) battle.joins.push_back(std::move(join));
    }
}

// The setup that governs the battle: the last one on the route before it whose victory officer is an
// enemy of the battle, else the last one without a victory officer. A block whose fitting setups are
// all guarded away by the route skips the battle.
std::expected<const BattleSetup*, std::string> choose_setup(const Scene& scene, const Located& at,
                                                            std::span<const std::uint8_t> route_flags,
                                                            const std::set<std::uint16_t>& enemies,
                                                            std::set<std::uint8_t>& flags) {
    auto fits = [&](const BattleSetup& s) {
        return s.victory_officer && enemies.contains(*s.victory_officer);
    };
    const bool seam = find_stage_seam(battle_block_with_event_block(scene, at.block).records()).has_value();
    std::vector<const BattleSetup*> applicable;
    // Verdict of the latest block with a fitting setup: a new block starts over, while within one
    // block a single setup that holds is enough. If block 2 fits and holds but the only fitting
    // setup of block 4 is guarded away, the result is false and the older setup is not used.
    std::optional<bool> verdict;
    std::size_t verdict_block = 0;
    for (const SetupSource& source : setup_sources(scene, at, seam)) {
        for (const GuardedCommand& g : evaluate_if_flags(source.record->commands.items(), route_flags)) {
            const auto* setup = std::get_if<BattleSetup>(&g.command->payload);
            if (!setup) continue;
            // Added before the guards are looked at, so flags that matter only on another route
            // are reported as well.
            flags.insert(g.guard_flags.begin(), g.guard_flags.end());
            add_slot_flags(flags, setup->slots);
            if (fits(*setup)) {
                if (!verdict || verdict_block != source.block)
                    verdict = g.guards_hold;
                else
                    verdict = *verdict || g.guards_hold;
                verdict_block = source.block;
            }
            if (g.guards_hold) applicable.push_back(setup);
        }
    }
    if (verdict && !*verdict)
        return std::unexpected(fmt::format("block {}: the route skips the battle's setups in block {}",
                                           at.block, verdict_block));
    const BattleSetup* chosen = nullptr;
    if (!enemies.empty()) {
        // `applicable` is in scene order, so searching from the back gives the latest.
        const auto last = std::ranges::find_if(applicable.rbegin(), applicable.rend(),
                                               [&](const BattleSetup* s) { return fits(*s); });
        if (last != applicable.rend()) chosen = *last;
    }
    if (!chosen) {
        const auto last = std::ranges::find_if(applicable.rbegin(), applicable.rend(),
                                               [](const BattleSetup* s) { return !s->victory_officer; });
        if (last != applicable.rend()) chosen = *last;
    }
    // Reached also when the only setups left name a victory officer who is not among the enemies.
    if (!chosen)
        return std::unexpected(
            fmt::format("no battle_setup before block {} fits battle map {}", at.block, at.map));
    return chosen;
}

}  // namespace

// `route_flags` holds the flags that are set; all others count as clear. Fails when the map is not
// found, when no roster holds on this route, or when no setup governs the battle.
std::expected<OriginalBattle, std::string> find_battle_map(const Scene& scene, std::uint8_t map,
                                                           std::span<const std::uint8_t> route_flags,
                                                           std::optional<std::size_t> block_hint,
                                                           bool second_stage) {
    // Keeps the stage's records alive: `stage` and the chosen setup may point into them until the
    // copies at the end.
    auto located = locate(scene, map, block_hint, second_stage);
    if (!located) return std::unexpected(located.error());
    const Located& at = *located;
    const auto stage = at.stage.records();

    OriginalBattle battle;
    for (std::size_t n = 0; n < stage.size(); ++n) {
        for (const GuardedCommand& g : evaluate_if_flags(stage[n].commands.items(), route_flags)) {
            const auto* roster = std::get_if<BattleRoster>(&g.command->payload);
            if (!roster) continue;
            // Rosters outside the setup record are only counted. Their flags are not collected
            // here, so on their own they do not split a battle into variants.
            if (n != at.setup_record) {
                ++battle.later_rosters;
                continue;
            }
            battle.flags.insert(g.guard_flags.begin(), g.guard_flags.end());
            add_slot_flags(battle.flags, roster->slots);
            if (g.guards_hold)
                battle.rosters.push_back(*roster);
            else
                ++battle.other_route_rosters;
        }
    }
    if (battle.rosters.empty())
        return std::unexpected(fmt::format("block {} loads battle map {} without a roster", at.block, map));

    // Must run before keep_route_slots: a victory officer in a slot this route drops still ties
    // the setup to this battle.
    std::set<std::uint16_t> enemies;
    for (const BattleRoster& r : battle.rosters)
        if (!r.ally)
            for (const RosterSlot& s : r.slots)
                enemies.insert(s.person);
    const auto chosen = choose_setup(scene, at, route_flags, enemies, battle.flags);
    if (!chosen) return std::unexpected(chosen.error());
    const BattleSetup* setup = *chosen;

    read_treasures_and_joins(stage, battle);

    battle.player_slots = setup->slots;
    add_slot_flags(battle.flags, battle.player_slots);
    // Dropped player slots leave just a count behind, while those of the rosters leave their
    // persons, repeats included.
    battle.flagged_out_player_slots = keep_route_slots(battle.player_slots, route_flags).size();
    for (BattleRoster& r : battle.rosters) {
        const auto dropped = keep_route_slots(r.slots, route_flags);
        battle.flagged_out_roster_persons.insert(battle.flagged_out_roster_persons.end(), dropped.begin(),
                                                 dropped.end());
    }
    battle.records.assign(stage.begin(), stage.end());
    battle.victory_officer = setup->victory_officer;
    battle.defeat_officer = setup->defeat_officer;
    battle.header_bytes = setup->header_bytes;
    battle.block = at.block;
    battle.map = map;
    return battle;
}

}  // namespace kestrel::import::scenario
