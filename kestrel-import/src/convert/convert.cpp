/*
 * Turns an install of the original game into a pack of files with a manifest. prepare_install
 * opens the folder, checks its size and settles the edition; convert_original then runs the parts
 * in a fixed order, because later ones use what earlier ones found, such as the terrain ids or the
 * maps. The parts share one sink for the files and one bundle of tables read from PRIME.EXE. A
 * table that was not found travels on as an error value for the parts to deal with, while an error
 * returned by a part ends the conversion.
 */
#include "kestrel/import/convert/convert.hpp"

#include <algorithm>
#include <charconv>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "kestrel/import/convert/duel_backgrounds.hpp"
#include "kestrel/import/convert/music.hpp"
#include "kestrel/import/convert/officers.hpp"
#include "kestrel/import/convert/portraits.hpp"
#include "kestrel/import/convert/ui_pictures.hpp"
#include "kestrel/import/convert/unit_sprites.hpp"
#include "kestrel/import/maps/maps_file.hpp"
#include "kestrel/import/maps/remake_pictures.hpp"
#include "kestrel/import/pack/pack_toml.hpp"
#include "kestrel/import/palette/bank.hpp"
#include "kestrel/import/scenario/campaign.hpp"

namespace kestrel::import::convert {

using pack::BattleRecord;
using pack::ClassLookup;
using pack::DuelPictures;
using pack::ImportError;
using pack::ImportReport;
using pack::ImportStatus;
using pack::kManifestFile;
using pack::manifest_text;
using pack::MapRecord;
using pack::OriginalPackManifest;
using pack::OutputSink;
using pack::PackTomlInput;
using pack::write_pack_toml;

namespace {

using edition::EditionId;

constexpr std::string_view kPrimeExe = "PRIME.EXE";
constexpr std::size_t kPortraitPalette = 0;

// Puts the file and the table's name before the lookup's own message, as in "PRIME.EXE palette
// bank: ...", and brings different error types down to one string.
template <class T, class E>
std::expected<T, std::string> looked_up(std::expected<T, E> found, std::string_view what) {
    if (!found) return std::unexpected(fmt::format("PRIME.EXE {}: {}", what, found.error().text()));
    return std::move(*found);
}

// A new part's entry: extracted until the part says otherwise.
ImportReport entry(bool requested, const std::vector<install::SourceFile>& sources) {
    ImportReport report;
    report.requested = requested;
    report.sources = sources;
    return report;
}

// A partial tileset counts as made; the unit sprites and the maps are told this answer.
bool tileset_made(const ImportReport& tiles) {
    return tiles.status == ImportStatus::Extracted || tiles.status == ImportStatus::Partial;
}

// "orig_03" -> 3; names that are no event picture are left out.
std::set<std::uint8_t> event_picture_numbers(const std::set<std::string>& names) {
    std::set<std::uint8_t> out;
    for (const std::string& name : names) {
        constexpr std::string_view prefix = "orig_";
        if (!name.starts_with(prefix)) continue;
        unsigned number = 0;
        const char* first = name.data() + prefix.size();
        const char* last = name.data() + name.size();
        const auto [end, ec] = std::from_chars(first, last, number);
        // The digits must run to the end of the name and fit a byte: "orig_3x", "orig_" and
        // "orig_256" are all left out. "orig_3" and "orig_03" give the same entry in the set.
        if (ec == std::errc() && end == last && number <= 255) out.insert(static_cast<std::uint8_t>(number));
    }
    return out;
}

// The callback may be empty, in which case progress goes unreported.
void report_progress(const ConversionProgressCallback& progress, unsigned step) {
    if (progress) progress(step);
}

}  // namespace

PrimeExeBundle read_prime_exe(const std::optional<install::Bytes>& prime_exe) {
    if (!prime_exe) {
        const std::string missing = "PRIME.EXE missing";
        // The three lookups get the same message, while read_rules_tables is still called and
        // judges the missing executable itself.
        return {std::unexpected(missing), std::unexpected(missing), std::unexpected(missing),
                read_rules_tables(prime_exe)};
    }
    const std::span<const std::uint8_t> bytes(*prime_exe);
    // Each lookup keeps its own result, so one table that is not found leaves the others usable.
    PrimeExeBundle bundle{looked_up(palette::find_palette_bank(bytes), "palette bank"),
                          looked_up(exe::find_terrain_scene_tables(bytes), "map tables"),
                          looked_up(exe::find_map_cell_tables(bytes), "map-cell tables"),
                          read_rules_tables(prime_exe)};
    return bundle;
}

bool written_officers_file(const OutputSink& sink) {
    return sink.wrote("officers.toml");
}

std::expected<OriginalPackManifest, ImportError> convert_original(
    const install::InstallFolder& install, edition::EditionIdentification identification,
    std::uint8_t dos_edition, const load::BaseGameData& chain, OutputSink& sink,
    const ConversionProgressCallback& progress) {
    // A copy of the id, needed because identification itself is moved into the manifest at the
    // end.
    const EditionId edition = identification.id;
    std::vector<install::SourceFile> sources;
    auto prime = install.read_source(kPrimeExe, sources);
    // Only a failed read ends the conversion here. An empty optional goes on, and read_prime_exe
    // turns it into the missing errors.
    if (!prime) return std::unexpected(ImportError{ImportError::InstallUnreadable{std::move(prime.error())}});
    const PrimeExeBundle bundle = read_prime_exe(*prime);
    prime->reset();  // the tables are copied out; the executable is not needed again
    report_progress(progress, 1);

    OriginalPackManifest manifest;
    // Without a palette bank this carries the lookup's error instead of a palette, and the
    // portraits and the officers are both handed it in that form.
    const PortraitPalette portrait_palette =
        bundle.palettes ? PortraitPalette(bundle.palettes->palettes[kPortraitPalette])
                        : PortraitPalette(std::unexpected(bundle.palettes.error()));

    auto portraits =
        convert_portraits(install, dos_edition, edition, portrait_palette, chain, sink, entry(true, sources));
    if (!portraits) return std::unexpected(std::move(portraits.error()));
    manifest.assets["portraits"] = std::move(portraits->report);
    manifest.portraits = std::move(portraits->portraits);
    manifest.unmatched_officers = std::move(portraits->unmatched);
    report_progress(progress, 2);

    std::vector<maps::TerrainTileRef> terrain;
    terrain.reserve(chain.terrain_summaries.size());
    for (const load::TerrainSummary& t : chain.terrain_summaries)
        terrain.push_back({t.id, t.tile});
    ImportReport tiles = entry(true, sources);
    if (auto done =
            maps::write_terrain_tileset(install, bundle.palettes, bundle.scenes, terrain, sink, tiles);
        !done)
        return std::unexpected(std::move(done.error()));
    // Read before the report is moved into the manifest on the next line.
    const bool tileset = tileset_made(tiles);
    manifest.assets["tiles"] = std::move(tiles);
    report_progress(progress, 3);

    auto units = convert_unit_sprites(install, bundle.palettes, chain.class_sprite_keys, tileset, sink,
                                      entry(true, sources));
    if (!units) return std::unexpected(std::move(units.error()));
    manifest.assets["units"] = std::move(*units);
    report_progress(progress, 4);

    auto rules =
        convert_rules(install, dos_edition, edition, bundle.rules, chain, sink, entry(false, sources));
    if (!rules) return std::unexpected(std::move(rules.error()));
    manifest.assets["rules"] = std::move(rules->report);

    // Starts with an empty source list, as this part is given none of the tables from PRIME.EXE.
    auto music = convert_music(install, chain, sink, entry(false, {}));
    if (!music) return std::unexpected(std::move(music.error()));
    manifest.assets["music"] = std::move(*music);

    auto ui = convert_ui_pictures(install, bundle.palettes, sink, entry(false, sources));
    if (!ui) return std::unexpected(std::move(ui.error()));
    manifest.assets["ui"] = std::move(ui->report);

    maps::TerrainIds terrain_ids;
    for (const load::TerrainSummary& t : chain.terrain_summaries)
        terrain_ids.insert(t.id);
    // The base game's terrains plus those the rules part reports, which is why the rules have to
    // be converted before the maps are written.
    if (rules->terrain_ids) terrain_ids.insert(rules->terrain_ids->begin(), rules->terrain_ids->end());
    ImportReport maps_report = entry(true, sources);
    auto handed = maps::write_maps_file(install, dos_edition == 1, bundle.palettes, bundle.scenes,
                                        terrain_ids, tileset, sink, maps_report);
    if (!handed) return std::unexpected(std::move(handed.error()));
    // Declared ahead of the painting, so it is destroyed after it. The campaign inputs below also
    // hold spans into it, so it must stay unchanged until the campaign is converted.
    const std::optional<maps::MapsHandOver> maps_handover = std::move(*handed);
    // Copied and not moved, because the campaign still reads these records.
    if (maps_handover) manifest.maps = maps_handover->records;
    // The remake pictures need nothing but the maps, and nothing after reads them: they are painted on
    // their threads while this one converts the officers and the battles, and written once those are
    // done, before anything that could fail later. An error of those parts still comes after a failed
    // write of the pictures, as it would had the pictures been written first.
    std::optional<maps::RemakeMapPainting> painting;
    if (maps_handover && chain.art_flag) painting.emplace(maps_handover->terrain);
    // Called on both ways out of the officers part. The reset makes a second call do nothing, and
    // without a painting it succeeds at once. It writes into maps_report, so that report may go
    // into the manifest only after this has run.
    const auto pictures_written = [&]() -> std::expected<void, ImportError> {
        if (painting) {
            if (auto drawn = painting->write(sink, maps_report); !drawn)
                return std::unexpected(std::move(drawn.error()));
            painting.reset();
        }
        return {};
    };

    auto officers =
        convert_officers(install, dos_edition, edition, portrait_palette, chain, sink, entry(false, sources));
    if (!officers) {
        // The pictures go first even though the officers have already failed, so a failed write of
        // them is the error the caller gets.
        if (auto drawn = pictures_written(); !drawn) return std::unexpected(std::move(drawn.error()));
        report_progress(progress, 5);
        return std::unexpected(std::move(officers.error()));
    }
    manifest.assets["officers"] = std::move(officers->report);
    manifest.officers = std::move(officers->changes);
    const bool officers_file = written_officers_file(sink);

    const maps::ChangedCellSources cell_sources{maps_handover, bundle.cells, bundle.scenes, terrain_ids,
                                                chain.art_flag};
    // Empty lists for a run that handed over no maps, so that the campaign inputs get valid empty
    // spans.
    static const std::vector<pack::MapRecord> no_maps;
    static const std::vector<maps::NumberedChipMap> no_chip_maps;
    const scenario::CampaignInputs campaign_inputs{
        install,
        dos_edition == 1,
        edition,
        chain,
        officers->added,
        maps_handover ? std::span<const MapRecord>(maps_handover->records)
                      : std::span<const MapRecord>(no_maps),
        maps_handover ? std::span<const maps::NumberedChipMap>(maps_handover->maps)
                      : std::span<const maps::NumberedChipMap>(no_chip_maps),
        bundle.rules.movement ? &*bundle.rules.movement : nullptr,
        [&cell_sources](std::uint8_t map, maps::ChangedCellPictures& pictures) {
            // The lookups capture locals by reference and may be called only while this function
            // runs.
            return maps::cell_change_lookup(cell_sources, pictures, map);
        },
        [&install, &bundle](const ClassLookup& persons,
                            ImportReport& report) -> std::expected<DuelPictures, ImportError> {
            auto made = write_duel_backgrounds(install, bundle.palettes, bundle.scenes, persons, report);
            // The backgrounds' own file error is wrapped here, since the campaign expects an
            // ImportError.
            if (!made)
                return std::unexpected(ImportError{ImportError::InstallUnreadable{std::move(made.error())}});
            return std::move(*made);
        },
        event_picture_numbers(ui->event_pictures),
    };
    // The result is not looked at until the pictures are written and step 5 is reported; an error
    // in it waits until then.
    auto campaign = scenario::convert_campaign(campaign_inputs, sink, entry(false, sources));
    if (auto drawn = pictures_written(); !drawn) return std::unexpected(std::move(drawn.error()));
    // Safe to move from here on, as the painting has made its last entries in the report.
    manifest.assets["maps"] = std::move(maps_report);
    report_progress(progress, 5);
    if (!campaign) return std::unexpected(std::move(campaign.error()));
    manifest.assets["battles"] = std::move(campaign->report);
    report_progress(progress, 6);

    // Names the parts pack.toml has to point to, judged by what the parts above reported or the
    // sink holds, so it can be filled in only after all of them.
    PackTomlInput top;
    top.extends = chain.extends;
    top.edition = edition;
    top.maps = sink.wrote("maps/original.toml");
    // Takes the file names before the battle records are moved into the manifest further down.
    for (const BattleRecord& battle : campaign->battles)
        top.battles.push_back(battle.file);
    top.dramas = campaign->dramas;
    top.campaign = campaign->campaign_written;
    top.officers = officers_file;
    top.rules = rules->rules_index;
    top.battle_frame = ui->battle_frame;
    top.camp_frame = ui->camp_frame;
    top.status_frame = ui->status_frame;
    auto pack_toml = write_pack_toml(top);
    if (!pack_toml)
        return std::unexpected(ImportError::io(sink.root() + "/pack.toml", std::move(pack_toml.error())));
    if (auto wrote = sink.write("pack.toml", *pack_toml); !wrote)
        return std::unexpected(std::move(wrote.error()));

    // Sorted before the copy into manifest.files, so the list does not depend on the order in
    // which the parts wrote. pack.toml has been written by now, while the manifest is written
    // after the copy and so is not added to its own list.
    std::ranges::sort(sink.written());
    manifest.edition = std::move(identification);
    manifest.extends = chain.extends;
    manifest.base_fingerprint = chain.base_fingerprint;
    manifest.battles = std::move(campaign->battles);
    manifest.files = sink.written();
    auto text = manifest_text(manifest);
    if (!text) return std::unexpected(std::move(text.error()));
    if (auto wrote = sink.write(kManifestFile, *text); !wrote)
        return std::unexpected(std::move(wrote.error()));
    return manifest;
}

// Compares letter for letter, so the name must already be in upper case: "PRIME.EXE" is accepted
// and "prime.exe" is not.
bool converter_reads(std::string_view upper_name) {
    return upper_name == "PRIME.EXE" || upper_name.ends_with(".Q9");
}

// Makes the checks that need no conversion, so an unfit install or a bad setting is refused before
// any part runs.
std::expected<PreparedInstall, ImportError> prepare_install(const std::filesystem::path& install,
                                                            const load::BaseGameData& chain) {
    auto folder = install::InstallFolder::open(install);
    if (!folder)
        return std::unexpected(ImportError{ImportError::InstallUnreadable{std::move(folder.error())}});
    std::uint64_t total = 0;
    for (const auto& [name, path] : folder->files()) {
        // Other files in the folder do not count towards the limit, however large they are.
        if (!converter_reads(name)) continue;
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(path, ec);
        // A file whose size cannot be read adds nothing to the total and does not fail the check.
        if (!ec) total += size;
    }
    // An install of exactly the limit still passes.
    if (total > install_size_limit)
        return std::unexpected(ImportError{ImportError::InstallUnreadable{install::FileError{
            install, fmt::format("the files the converter reads come to {} bytes, more than the {}-byte "
                                 "limit of a whole install",
                                 total, install_size_limit)}}});
    edition::EditionIdentification identification = edition::identify_edition(*folder);
    switch (chain.edition_choice) {
        // 255 means that no edition was forced, so the identification stands as found.
        case 255:
            break;
        case static_cast<std::uint8_t>(EditionId::tinderbox):
        case static_cast<std::uint8_t>(EditionId::saltmarsh):
            // The forced edition wins over the one found, but the earlier identification is passed
            // along to build the new one.
            identification = edition::forced_edition_identification(
                static_cast<EditionId>(chain.edition_choice), identification);
            break;
        // Any other forced value is refused here, even if the install itself was identified as an
        // edition that can be converted.
        default:
            return std::unexpected(ImportError{
                ImportError::ForcedEditionNotExtractable{static_cast<EditionId>(chain.edition_choice)}});
    }
    std::uint8_t dos_edition = 0;
    if (identification.id == EditionId::tinderbox) {
        dos_edition = 0;
    } else if (identification.id == EditionId::saltmarsh) {
        // convert_original compares this number with 1 to tell the two editions apart, so it has
        // to agree with the id.
        dos_edition = 1;
    } else {
        return std::unexpected(ImportError{ImportError::EditionNotSupported{std::move(identification)}});
    }
    // A trial run with just the two settings known so far: if they cannot be written as pack.toml,
    // that shows now and not after the whole conversion. The text is thrown away.
    PackTomlInput check;
    check.extends = chain.extends;
    check.edition = identification.id;
    if (auto checked = write_pack_toml(check); !checked)
        return std::unexpected(ImportError::io("pack.toml", std::move(checked.error())));
    return PreparedInstall{std::move(*folder), std::move(identification), dos_edition};
}

std::expected<ConvertedInstall, ImportError> convert_install_in_memory(
    const std::filesystem::path& install, const load::BaseGameData& chain,
    const ConversionProgressCallback& progress) {
    auto prepared = prepare_install(install, chain);
    if (!prepared) return std::unexpected(std::move(prepared.error()));
    OutputSink sink = OutputSink::memory("original");
    auto manifest = guarded_conversion(install, [&] {
        // Moves the identification out of prepared, so this body is good for one call only.
        return convert_original(prepared->folder, std::move(prepared->identification), prepared->dos_edition,
                                chain, sink, progress);
    });
    if (!manifest) return std::unexpected(std::move(manifest.error()));
    // The files are taken out of the sink only after the conversion has succeeded; on an error
    // they are dropped with it.
    return ConvertedInstall{std::move(*manifest), sink.take_files()};
}

}  // namespace kestrel::import::convert
