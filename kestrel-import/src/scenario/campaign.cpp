#include "kestrel/import/scenario/campaign.hpp"

#include <algorithm>
#include <span>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "kestrel/import/pack/roster_lookup.hpp"
#include "kestrel/import/rostr/roster.hpp"
#include "kestrel/import/scenario/battle_jobs.hpp"
#include "kestrel/import/scenario/battles_drama.hpp"
#include "kestrel/import/scenario/catalogue.hpp"
#include "kestrel/import/scenario/chapter_battles.hpp"
#include "kestrel/import/scenario/chapter_context.hpp"
#include "kestrel/import/scenario/chapter_story.hpp"
#include "kestrel/import/scenario/load.hpp"
#include "kestrel/import/scenario/messages.hpp"
#include "kestrel/import/scenario/script_scans.hpp"
#include "kestrel/text/utf8.hpp"

namespace kestrel::import::scenario {
namespace {

using pack::ImportStatus;

constexpr std::uint8_t kChapterParts = 5;
// The chapters end after chapter 4: the converted campaign's last node.
constexpr int kLastChapter = 4;

constexpr std::array<std::uint8_t, 1> kJieqiaoRoute = {133};
// The officers of our own cast that the original's persons of these battles stand for.
constexpr std::array<std::pair<std::uint16_t, std::string_view>, 1> kTaishanOverride = {{{375, "vermund"}}};
constexpr std::array<std::pair<std::uint16_t, std::string_view>, 1> kPengchengOverride = {{{223, "godwin"}}};
constexpr std::array<std::pair<std::uint16_t, std::string_view>, 1> kXiaqiuOverride = {{{228, "valtar"}}};

const std::array<RestagedTableEntry, 21> kRestaged = {{
    {"p1_sishui", 0, 0, 0, {}, {}},
    {"p2_hulao", 0, 0, 1, {}, {}},
    {"c1_guangchuan", 1, 0, 2, {}, {}},
    {"c1_xindu", 1, 0, 3, {}, {}},
    {"c1_qinghe", 1, 0, 5, {}, {}},
    {"c1_julu", 1, 0, 4, {}, {}},
    {"c1_jieqiao_a", 1, 0, 6, kJieqiaoRoute, {}},
    {"c1_jieqiao_b", 1, 0, 6, {}, {}},
    {"c1_beihai", 1, 1, 7, {}, {}},
    {"c1_xuzhou1", 1, 1, 8, {}, {}},
    {"c1_xiaopei", 1, 1, 9, {}, {}},
    {"c1_taishan", 1, 2, 10, {}, kTaishanOverride},
    {"c1_pengcheng1", 1, 2, 12, {}, kPengchengOverride},
    {"c1_xiaqiu1", 1, 2, 11, {}, kXiaqiuOverride},
    {"c1_huainan", 1, 2, 13, {}, {}},
    {"c1_xiaqiu2", 1, 3, 11, {}, {}},
    {"c1_pengcheng2", 1, 3, 12, {}, {}},
    {"c1_xiapi", 1, 3, 14, {}, {}},
    {"c1_xiapi_b", 1, 3, 14, {}, {}},
    {"c1_guangling", 1, 4, 15, {}, {}},
    {"c1_xuzhou2", 1, 4, 8, {}, {}},
}};

std::size_t saturating_sub(std::size_t a, std::size_t b) {
    return a > b ? a - b : 0;
}

pack::ImportError unreadable(install::FileError error) {
    return {pack::ImportError::InstallUnreadable{std::move(error)}};
}

// Reads the part's files into `sources`; a missing file stays missing for the scene loader to report.
// Without its message file a part's scenes still convert, but every text they show is left out and only
// noted scene by scene, so a missing or unreadable message file beside the scenes is an error of the part.
std::expected<void, pack::ImportError> read_part(const install::InstallFolder& install, std::uint8_t part,
                                                 ScenarioSources& sources, pack::ImportReport& report) {
    auto acts = install.read_source(acts_file_name(part), report.sources);
    if (!acts) return std::unexpected(unreadable(std::move(acts).error()));
    sources.acts[part] = std::move(*acts);
    const std::string plot_name = plot_file_name(part);
    auto plot = install.read_source(plot_name, report.sources);
    if (!plot) return std::unexpected(unreadable(std::move(plot).error()));
    if (!*plot) {
        // Without its scenes too the part is reported missing as a whole, by the scene loader.
        if (sources.acts[part]) report.errors.push_back(fmt::format("{} missing", plot_name));
        return {};
    }
    if (const auto parsed = parse_message_file(**plot); !parsed)
        report.errors.push_back(fmt::format("{}: {}", plot_name, parsed.error().text()));
    sources.plots[part] = std::move(**plot);
    return {};
}

// Every "@join " officer of the chapter texts.
std::vector<std::string> officers_joining_in(const ChapterScenes& chapter) {
    std::vector<std::string_view> texts;
    for (const ChapterPart& part : chapter.parts)
        if (part.entry) texts.push_back(part.entry->second.text);
    for (const auto& [at, scene] : chapter.defeat_scenes)
        texts.push_back(scene.second.text);
    for (const auto& [at, scene] : chapter.prologue_scenes)
        texts.push_back(scene.second.text);
    return join_line_officers(texts);
}

}  // namespace

std::span<const RestagedTableEntry> restaged_battle_table() {
    return kRestaged;
}

std::string campaign_file_header() {
    return "# The original's campaign from the prologue to its endings, converted from the player's\n"
           "# own copy by `kestrel-tools original pack` (do not edit): the story and battles of the\n"
           "# scenario files, with the pack chain's starting army (DECISIONS D21).\n\n";
}

std::expected<CampaignOutput, pack::ImportError> convert_campaign(const CampaignInputs& in,
                                                                  pack::OutputSink& sink,
                                                                  pack::ImportReport report) {
    CampaignOutput out;
    const load::BaseGameData& chain = in.chain;
    const bool campaign = chain.has_campaign;
    const auto finish = [&]() {
        out.report = std::move(report);
        return std::move(out);
    };

    // 1. The table's battles that the chain has.
    std::vector<RestagedEntry> kept;
    std::vector<std::optional<kestrel::pack::BattleDef>> chain_battles;
    for (const RestagedTableEntry& t : kRestaged) {
        const auto battle = std::ranges::find(chain.battles, t.id, &kestrel::pack::BattleDef::id);
        if (battle == chain.battles.end()) continue;
        RestagedEntry e;
        e.battle.id = std::string(t.id);
        e.battle.route_flags.assign(t.route_flags.begin(), t.route_flags.end());
        for (const auto& [person, officer] : t.officer_overrides)
            e.battle.officer_overrides.emplace_back(person, std::string(officer));
        e.part = t.part;
        e.scene = t.scene;
        e.battle_map = t.battle_map;
        kept.push_back(std::move(e));
        chain_battles.emplace_back(*battle);
    }
    if (!campaign && kept.empty()) {
        report.status = ImportStatus::Unsupported;
        report.summary =
            "the pack chain has no campaign and none of the base pack's battles that follow the original";
        return finish();
    }
    report.status = ImportStatus::Failed;

    // 3. The roster.
    auto roster_bytes = in.install.read_source("ROSTR.Q9", report.sources);
    if (!roster_bytes) return std::unexpected(unreadable(std::move(roster_bytes).error()));
    if (!*roster_bytes) {
        report.status = ImportStatus::MissingSource;
        report.summary = "ROSTR.Q9 missing";
        return finish();
    }
    auto roster = rostr::Roster::parse(**roster_bytes, in.big5);
    if (!roster) {
        report.summary = "ROSTR.Q9 invalid";
        report.errors.push_back(fmt::format("ROSTR.Q9 is {} bytes; the verified layout is {} bytes",
                                            (*roster_bytes)->size(), rostr::roster_file_size));
        return finish();
    }

    // 4. The person tables, with the officers step's matches over the roster's.
    pack::ClassLookup persons = pack::build_class_lookup(*roster, chain, in.edition);
    for (const auto& [person, officer] : in.officer_matches) {
        persons.officers.insert_or_assign(person, officer);
        persons.civilians.erase(person);
    }

    // 6. The scenario parts' files.
    std::set<std::uint8_t> parts;
    for (const RestagedEntry& e : kept)
        parts.insert(e.part);
    if (campaign)
        for (std::uint8_t p = 0; p < kChapterParts; ++p)
            parts.insert(p);
    ScenarioSources sources;
    sources.big5 = in.big5;
    for (std::uint8_t p : parts)
        if (auto r = read_part(in.install, p, sources, report); !r)
            return std::unexpected(std::move(r).error());

    // 7, 8. The chapters: a scan of every scene, then their conversion.
    ScenarioScan scan;
    ChapterScenes chapter;
    if (campaign) {
        for (std::uint8_t p = 0; p < kChapterParts; ++p) {
            const auto count = count_scenes(sources.acts, p);
            for (std::size_t s = 0; count && s < *count; ++s)
                if (const auto loaded = load_scene(sources, p, s)) scan_scene(scan, loaded->scene);
        }
        for (std::uint16_t person : scan.joining_persons)
            if (const auto o = persons.officers.find(person); o != persons.officers.end())
                persons.joiners.insert(o->second);
        ChapterInputs inputs;
        inputs.persons = &persons;
        inputs.song_key = [](std::uint16_t tune) -> std::optional<std::string> {
            const auto key = song_key_for_tune(tune);
            return key ? std::optional<std::string>(*key) : std::nullopt;
        };
        inputs.settable_flags = {scan.set_flags.begin(), scan.set_flags.end()};
        inputs.pictures = in.pictures;
        for (std::uint8_t p = 0; p < kChapterParts; ++p) {
            const auto count = count_scenes(sources.acts, p);
            if (!count) {
                report.errors.push_back(fmt::format("chapter {}: {}", p, count.error()));
                continue;
            }
            for (std::size_t s = 0; s < *count; ++s) {
                const auto loaded = load_scene(sources, p, s);
                if (!loaded) {
                    report.errors.push_back(fmt::format("chapter {}: {}", p, loaded.error()));
                    continue;
                }
                convert_chapter_scene(chapter, p, s, loaded->scene, *loaded->messages, inputs);
            }
        }
    }

    // 9. The battles that go on in another block need a flag no script may use.
    if (scan.used_flags.contains(255) || chapter.event_battles.size() > 1)
        report.errors.push_back(fmt::format(
            "the battles that go on in another block ({}) need scenario flag {} of their own, which the "
            "original's scripts must not use: the conversion has no such flag for them",
            fmt::join(chapter.event_battles, ", "), 255));

    // 10, 11. What the story reaches, and who is in the army where.
    for (std::string& note : prune_unreached_parts(chapter))
        report.notes.push_back(std::move(note));
    std::set<std::string> starting;
    if (campaign)
        starting = {chain.campaign.starting_officers.begin(), chain.campaign.starting_officers.end()};
    const ChapterContext context =
        build_chapter_context(chapter, starting, persons.joiners, scan.unknown_flags);
    for (std::string& officer : officers_joining_in(chapter))
        persons.joiners.insert(std::move(officer));

    // 12, 13, 14. The battles. A campaign of the original's chapters (one that tells at least one story
    // scene is written for certain) fights only the chapters' battles, so a re-staged base battle would be
    // one no node of it ever reaches.
    const bool chapters_make_the_campaign =
        campaign && std::ranges::any_of(chapter.parts, [](const ChapterPart& part) {
            return part.scene_part.kind != ScenePartKind::Battle && part.entry &&
                   !text::trim(part.entry->second.text).empty();
        });
    if (chapters_make_the_campaign && !kept.empty())
        report.notes.push_back(fmt::format(
            "the campaign of the original's chapters fights none of the {} base battles that follow the "
            "original: they stay the base pack's",
            kept.size()));
    const std::span<const RestagedEntry> restaged_jobs =
        chapters_make_the_campaign ? std::span<const RestagedEntry>() : std::span<const RestagedEntry>(kept);
    const BattleJobs jobs =
        make_battle_jobs(restaged_jobs, chain_battles, chapter, scan, context, sources, report.notes);
    maps::ChangedCellPictures pictures;
    CellChangeBinder bind;
    if (in.cell_change) bind = [&](std::uint8_t map) { return in.cell_change(map, pictures); };
    const ChapterBattleInputs battle_inputs{sources, in.maps, in.map_records, in.move_tables,
                                            bind,    persons, context};
    BattleLoop loop;
    convert_battle_jobs(jobs.jobs, battle_inputs, loop, sink, report.errors);
    DuelBackgrounds duels;
    if (in.duel_backgrounds) duels = [&] { return in.duel_backgrounds(persons, report); };
    const auto written = write_battle_outputs(loop, pictures, duels, sink, report.errors);
    if (!written) return std::unexpected(written.error());
    if (written->drama_written) out.dramas.emplace_back(kBattlesDramaFile);

    // 15, 16. The story and the campaign.
    const ChapterStoryInputs story_inputs{
        [&](const std::string& id, std::uint8_t stage) {
            return camp_title_for(loop.battles, in.maps, id, stage);
        },
        [&](const std::string& id) { return route_tree_for(jobs.routes, loop.battles, id); },
        loop.scripts.after_battle_texts, loop.ended_flag_battles};
    ChapterStory story = write_chapter_story(chapter, story_inputs);
    for (std::string& note : story.notes)
        report.notes.push_back(std::move(note));
    if (campaign && !story.nodes.empty()) {
        const kestrel::pack::CampaignDef converted =
            build_chapter_campaign(chain.campaign, story.nodes, fmt::format("orig_c{}_end", kLastChapter),
                                   fmt::format("제{}장 완료", kLastChapter));
        const auto toml = converted.to_toml_string();
        if (!toml)
            return std::unexpected(
                pack::ImportError::io(fmt::format("{}/campaign.toml", sink.root()), toml.error()));
        if (auto w = sink.write("campaign.toml", campaign_file_header() + *toml); !w)
            return std::unexpected(w.error());
        if (auto w = sink.write(kChaptersDramaFile, story.text); !w) return std::unexpected(w.error());
        out.dramas.emplace_back(kChaptersDramaFile);
        out.campaign_written = true;
    }

    // 17, 18, 19. The counts.
    std::size_t chapter_battles = 0;
    for (const ChapterNode& n : story.nodes)
        if (std::holds_alternative<ChapterNode::Battle>(n.kind)) ++chapter_battles;
    const std::size_t story_scenes = story.nodes.size() - chapter_battles;
    std::uint64_t events = 0;
    for (const pack::BattleRecord& b : loop.battles)
        events += b.events;
    report.outputs = loop.battles.size() + (out.campaign_written ? 1 : 0) + written->cell_pictures +
                     written->duel_pictures + out.dramas.size();
    if (report.errors.empty())
        report.status = ImportStatus::Extracted;
    else
        report.status = loop.battles.empty() ? ImportStatus::Failed : ImportStatus::Partial;
    const std::size_t restaged = saturating_sub(
        saturating_sub(loop.battles.size(), count_route_variants(loop.battles)), chapter_battles);
    report.summary = fmt::format(
        "{} of {} base battles re-staged as the original battles on the original maps, {} battles and {} "
        "story "
        "scenes of the original's chapters, {} events ({} drama scenes, {} changed-cell pictures, {} duel "
        "pictures)",
        restaged, kept.size(), chapter_battles, story_scenes, events, loop.drama_scenes,
        written->cell_pictures, written->duel_pictures);
    report.notes.push_back(
        "the original's mid-battle events come from the scenario's trigger records; where the base battle "
        "keeps "
        "an event with the same trigger, the base event stays");
    out.battles = std::move(loop.battles);
    return finish();
}

}  // namespace kestrel::import::scenario
