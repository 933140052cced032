/*
 * Turns the kept table battles and the chapters' battle parts into conversion jobs, and later
 * tells which converted battle a route fights. Table battles come first; each chapter battle is
 * then read under the combinations of its open scenario flags and gets one job per distinct setup.
 * Where setups differ, a tree over those flags is stored under the battle's plain id. That id is
 * also the fallback: route_tree_for sends leaves without a record back to it, so it needs the
 * finished records.
 */
#include "kestrel/import/scenario/battle_jobs.hpp"

#include <algorithm>
#include <memory>

#include <fmt/format.h>

#include "kestrel/import/scenario/chapter_battles.hpp"

namespace kestrel::import::scenario {
namespace {

// Rosters and slots arrive here with the route's absent slots dropped and slot flags cleared, so
// routes that field the same people match. Treasures, joins and records are not compared.
bool same_setup(const OriginalBattle& a, const OriginalBattle& b) {
    return a.victory_officer == b.victory_officer && a.defeat_officer == b.defeat_officer &&
           a.header_bytes == b.header_bytes && a.player_slots == b.player_slots && a.rosters == b.rosters;
}

struct DistinctSetup {
    OriginalBattle battle;
    std::string id;
    std::vector<std::uint8_t> route_flags;
};

// Bit `depth` of `mask` tells whether open_flags[depth] is set, so at full depth the mask is the
// index into `setups`. With open flags {12, 40}, mask 2 means 40 set and 12 clear.
RouteTree route_tree_at(std::span<const std::uint8_t> open_flags,
                        std::span<const std::optional<std::size_t>> setups, std::span<const std::string> ids,
                        std::size_t depth, std::size_t mask) {
    if (depth == open_flags.size()) {
        // A combination without a setup falls to ids[0], the plain battle; build_route_tree makes
        // sure `ids` is not empty.
        const auto& setup = mask < setups.size() ? setups[mask] : std::nullopt;
        return {RouteTree::Leaf{ids[setup && *setup < ids.size() ? *setup : 0]}};
    }
    RouteTree set = route_tree_at(open_flags, setups, ids, depth + 1, mask | (std::size_t{1} << depth));
    RouteTree clear = route_tree_at(open_flags, setups, ids, depth + 1, mask);
    if (same_route_tree(set, clear)) return set;
    return {RouteTree::Branch{fmt::format("orig_f{}", open_flags[depth]),
                              std::make_shared<const RouteTree>(std::move(set)),
                              std::make_shared<const RouteTree>(std::move(clear))}};
}

bool converted(std::span<const pack::BattleRecord> battles, const std::string& id) {
    return std::ranges::any_of(battles, [&](const pack::BattleRecord& b) { return b.id == id; });
}

RouteTree with_fallback(const RouteTree& tree, std::span<const pack::BattleRecord> battles,
                        const std::string& fallback) {
    if (const auto* leaf = std::get_if<RouteTree::Leaf>(&tree.value))
        return {RouteTree::Leaf{converted(battles, leaf->battle) ? leaf->battle : fallback}};
    const auto& branch = std::get<RouteTree::Branch>(tree.value);
    const auto side = [&](const std::shared_ptr<const RouteTree>& sub) {
        return sub ? with_fallback(*sub, battles, fallback) : RouteTree{RouteTree::Leaf{fallback}};
    };
    RouteTree set = side(branch.set), clear = side(branch.clear);
    // Leaves replaced by the fallback can make two sides equal that differed before, so they are
    // merged again.
    if (same_route_tree(set, clear)) return set;
    return {RouteTree::Branch{branch.flag, std::make_shared<const RouteTree>(std::move(set)),
                              std::make_shared<const RouteTree>(std::move(clear))}};
}

std::string joined_flags(std::span<const std::uint8_t> flags) {
    std::string out;
    for (std::uint8_t f : flags)
        out += fmt::format("{}{}", out.empty() ? "" : "_", f);
    return out;
}

// A first reading with all flags clear serves to learn which flags the battle depends on. If it
// fails, or if no flag or too many stay open, one job goes out under the plain id.
void add_chapter_jobs(BattleJobs& out, const ChapterPart& part, std::optional<std::size_t> part_index,
                      const ScenarioScan& scan, const ChapterContext& context, const ScenarioSources& sources,
                      std::vector<std::string>& notes) {
    const std::uint8_t stage = part.scene_part.second_stage ? 1 : 0;
    const std::string plain =
        chapter_battle_id(part.part_number, part.scene_number, part.scene_part.block, stage);
    BattleJob job;
    job.position = JobPosition{part.scene_part.block, stage};
    job.id = plain;
    // Variants copy this key, so add_converted_battle keeps their event scenes once and rejects a
    // variant whose scenes differ.
    job.share_key = plain;
    job.entry = part.entry;
    job.part = part.part_number;
    job.scene = part.scene_number;
    job.battle_map = part.scene_part.battle_map;

    const auto loaded = load_scene(sources, part.part_number, part.scene_number);
    const auto find = [&](std::span<const std::uint8_t> flags) -> std::expected<OriginalBattle, std::string> {
        if (!loaded) return std::unexpected(loaded.error());
        return find_battle_map(loaded->scene, part.scene_part.battle_map, flags, part.scene_part.block,
                               stage != 0);
    };
    const auto first = find({});
    if (!first) {
        out.jobs.push_back(std::move(job));
        return;
    }
    std::vector<std::uint8_t> known_set, open;
    for (std::uint8_t flag : first->flags) {
        if (!scan.set_flags.contains(flag)) continue;
        // State 1 is taken as set and 2 as open; any other state leaves the flag out, which reads
        // as clear. Without a part index each settable flag counts as open.
        const std::uint8_t state = part_index ? flag_state_at(context, flag, *part_index) : 2;
        if (state == 1) known_set.push_back(flag);
        if (state == 2) open.push_back(flag);
    }
    if (open.size() > kMaxOpenFlags)
        notes.push_back(
            fmt::format("{}: its setup depends on {} scenario flags, more than {}: read with all of "
                        "them clear",
                        plain, open.size(), kMaxOpenFlags));
    if (open.empty() || open.size() > kMaxOpenFlags) {
        job.route_flags = known_set;
        out.jobs.push_back(std::move(job));
        return;
    }

    std::vector<DistinctSetup> distinct;
    std::vector<std::optional<std::size_t>> setups;
    // Bit i of `c` stands for open[i], the same order as in route_tree_at. `setups` gets one entry
    // per `c`, an empty one on failure, so that it can be indexed by mask. Two open flags give c =
    // 0 to 3.
    for (std::size_t c = 0; c < (std::size_t{1} << open.size()); ++c) {
        std::vector<std::uint8_t> route = known_set, chosen;
        for (std::size_t i = 0; i < open.size(); ++i)
            if ((c >> i) & 1) chosen.push_back(open[i]);
        route.insert(route.end(), chosen.begin(), chosen.end());
        auto found = find(route);
        if (!found) {
            setups.emplace_back();
            continue;
        }
        const auto same = std::ranges::find_if(
            distinct, [&](const DistinctSetup& d) { return same_setup(d.battle, *found); });
        if (same != distinct.end()) {
            setups.emplace_back(static_cast<std::size_t>(same - distinct.begin()));
            continue;
        }
        // The first setup found keeps the plain id, which makes ids[0] both the fallback and the
        // key of `routes`. A later one from flags 12 and 40 of `c1_s2_b3` becomes
        // `c1_s2_b3_12_40`.
        std::string id = distinct.empty() ? plain : fmt::format("{}_{}", plain, joined_flags(chosen));
        setups.emplace_back(distinct.size());
        distinct.push_back({std::move(*found), std::move(id), std::move(route)});
    }
    if (!distinct.empty() && std::ranges::any_of(setups, [](const auto& s) { return !s; }))
        notes.push_back(
            fmt::format("{}: some routes give no setup for it (they do not fight it there); the "
                        "campaign sends them to `{}`",
                        plain, plain));
    std::vector<std::string> ids;
    for (DistinctSetup& d : distinct) {
        BattleJob variant = job;
        variant.id = d.id;
        variant.route_flags = std::move(d.route_flags);
        ids.push_back(d.id);
        out.jobs.push_back(std::move(variant));
    }
    // A single setup needs no tree: route_tree_for then gives nullopt for this battle.
    if (distinct.size() > 1) out.routes.insert_or_assign(plain, build_route_tree(open, setups, ids));
}

}  // namespace

// Stage 0 adds nothing and stage 1 adds `_2`: part 2, scene 1, block 3 gives `c2_s1_b3` and
// `c2_s1_b3_2`.
std::string chapter_battle_id(std::uint32_t part, std::size_t scene, std::size_t block, std::uint8_t stage) {
    std::string id = fmt::format("c{}_s{}_b{}", part, scene, block);
    if (stage != 0) id = fmt::format("{}_{}", id, stage + 1);
    return id;
}

// `chain_battles` runs parallel to `kept`; an index past its end leaves the job without a chain
// battle.
BattleJobs make_battle_jobs(std::span<const RestagedEntry> kept,
                            std::span<const std::optional<kestrel::pack::BattleDef>> chain_battles,
                            const ChapterScenes& scenes, const ScenarioScan& scan,
                            const ChapterContext& context, const ScenarioSources& sources,
                            std::vector<std::string>& notes) {
    BattleJobs out;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const RestagedEntry& e = kept[i];
        BattleJob job;
        job.id = e.battle.id;
        job.share_key = e.battle.id;
        job.route_flags = e.battle.route_flags;
        job.restaged = e.battle;
        if (i < chain_battles.size()) job.chain_battle = chain_battles[i];
        job.part = e.part;
        job.scene = e.scene;
        job.battle_map = e.battle_map;
        out.jobs.push_back(std::move(job));
    }
    for (const ChapterPart& part : scenes.parts) {
        if (part.scene_part.kind != ScenePartKind::Battle) continue;
        const auto found = context.part_index.find(part_position(part));
        add_chapter_jobs(out, part,
                         found == context.part_index.end() ? std::nullopt : std::optional(found->second),
                         scan, context, sources, notes);
    }
    return out;
}

// `setups` is indexed by flag mask and points into `ids`. With open flags {12, 40} and setups {0,
// 1, 0, 1}, flag 40 changes nothing, so the result is one branch on `orig_f12`: ids[1] when set,
// ids[0] when clear.
RouteTree build_route_tree(std::span<const std::uint8_t> open_flags,
                           std::span<const std::optional<std::size_t>> setups,
                           std::span<const std::string> ids) {
    if (ids.empty()) return {RouteTree::Leaf{}};
    return route_tree_at(open_flags, setups, ids, 0, 0);
}

// Compares shape, not meaning: trees that test the same flags in another order differ. Two null
// sides are equal, one null side is a difference.
bool same_route_tree(const RouteTree& a, const RouteTree& b) {
    if (a.value.index() != b.value.index()) return false;
    if (const auto* leaf = std::get_if<RouteTree::Leaf>(&a.value))
        return leaf->battle == std::get<RouteTree::Leaf>(b.value).battle;
    const auto& x = std::get<RouteTree::Branch>(a.value);
    const auto& y = std::get<RouteTree::Branch>(b.value);
    const auto same_side = [](const std::shared_ptr<const RouteTree>& p,
                              const std::shared_ptr<const RouteTree>& q) {
        return p && q ? same_route_tree(*p, *q) : !p && !q;
    };
    return x.flag == y.flag && same_side(x.set, y.set) && same_side(x.clear, y.clear);
}

// The plain battle must have a record, since failed variants fall back to it. If all the others
// failed, the tree shrinks to a single leaf.
std::optional<RouteTree> route_tree_for(const RouteMap& routes, std::span<const pack::BattleRecord> battles,
                                        const std::string& id) {
    const auto found = routes.find(id);
    if (found == routes.end() || !converted(battles, id)) return std::nullopt;
    return with_fallback(found->second, battles, id);
}

// The place is the map's name without its trailing digits, or the map id when no map record
// matches. Stage 1 shows as 2.
std::optional<std::string> camp_title_for(std::span<const pack::BattleRecord> battles,
                                          std::span<const pack::MapRecord> maps, const std::string& id,
                                          std::uint8_t stage) {
    const auto battle = std::ranges::find(battles, id, &pack::BattleRecord::id);
    if (battle == battles.end()) return std::nullopt;
    std::string place = battle->map;
    if (const auto map = std::ranges::find(maps, battle->map, &pack::MapRecord::id); map != maps.end()) {
        place = without_trailing_digits(map->name);
    }
    if (stage == 0) return fmt::format("{} — 출진 준비", place);
    return fmt::format("{} {} — 출진 준비", place, stage + 1);
}

// Variants are known only by the opening words of a note, so that text must stay the same where
// the notes are written. convert_campaign subtracts this count to report how many base battles
// were re-staged.
std::size_t count_route_variants(std::span<const pack::BattleRecord> battles) {
    return static_cast<std::size_t>(std::ranges::count_if(battles, [](const pack::BattleRecord& b) {
        return std::ranges::any_of(
            b.notes, [](const std::string& n) { return n.size() > 15 && n.starts_with("route variant of"); });
    }));
}

}  // namespace kestrel::import::scenario
