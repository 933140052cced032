/*
 * Reads a pack through a caller-supplied reader and builds one LoadedPack, stopping at the first
 * error. load_pack sets the order: the pack chain and its file list come first, terrain comes
 * before the maps and battles parsed against it, and maps come before the battles that may borrow
 * them. Maps, battles and scenes can come from several packs and are merged by id in a Merged,
 * whose records and defined_in tables hold the same keys. That pairing lets later steps name the
 * file behind a record and tell inherited records from the top pack's own.
 */
#include "kestrel/load/loader.hpp"

#include <fmt/format.h>

#include <map>
#include <set>

#include "kestrel/load/frame_check.hpp"
#include "kestrel/load/rules.hpp"
#include "kestrel/map/battle_map.hpp"
#include "kestrel/text/utf8.hpp"

namespace kestrel::load {

namespace {

using Unexpected = std::unexpected<PackError>;

Unexpected file_error(std::string_view path, std::string message) {
    return Unexpected(PackError::file(std::string(path), std::move(message)));
}

// Carries a decoder's error over as a PackError, keeping the path and message the decoder set.
Unexpected file_error(pack::PackFileError&& e) {
    return Unexpected(PackError::file(std::move(e.path), std::move(e.message)));
}

// An id of white space alone counts as empty. The id is only tested, not trimmed, so ids that
// differ in surrounding spaces stay different ids.
bool blank(std::string_view id) {
    return text::trim(id).empty();
}

// A character as a quoted literal: 'x', with quotes, backslashes and control characters escaped.
std::string char_literal(char32_t c) {
    switch (c) {
        case U'\'':
            return "'\\''";
        case U'\\':
            return "'\\\\'";
        case U'\n':
            return "'\\n'";
        case U'\r':
            return "'\\r'";
        case U'\t':
            return "'\\t'";
        case U'\0':
            return "'\\0'";
        default:
            break;
    }
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f))
        return fmt::format("'\\u{{{:x}}}'", static_cast<std::uint32_t>(c));
    return fmt::format("'{}'", text::encode(c));
}

// Reads one listed file and decodes it with its record's reader.
template <class File>
std::expected<File, PackError> read_record(const PackFileReader& reader, const PackFileRef& ref,
                                           std::string* path = nullptr) {
    // The text dies with `file` when this returns, so the record must own whatever it keeps.
    // `path` is written only on success, because a failure already carries its path in the error.
    auto file = read_listed_file(reader, ref);
    if (!file) return Unexpected(std::move(file.error()));
    auto record = File::from_toml_str(file->path, file->text);
    if (!record) return file_error(std::move(record.error()));
    if (path) *path = std::move(file->path);
    return std::move(*record);
}

// Takes the records over and gives back an index only if every id is usable. The first blank or
// repeated id fails the whole list, so a caller gets no partial index.
template <class T>
std::expected<ById<T>, PackError> index_by_id(std::string_view path, std::string_view kind,
                                              std::vector<T> records) {
    ById<T> out;
    for (auto& r : records) {
        if (blank(r.id)) return file_error(path, fmt::format("{} with an empty id", kind));
        if (out.contains(r.id)) return file_error(path, fmt::format("duplicate {} id `{}`", kind, r.id));
        // The key needs its own string, since the record is moved into the map with its id inside.
        std::string id = r.id;
        out.emplace(std::move(id), std::move(r));
    }
    return out;
}

// An id already known from the same pack is a duplicate; one from a deeper pack is replaced.
template <class T>
std::expected<void, PackError> merge(Merged<T>& into, std::string_view kind, const std::string& id, T record,
                                     const PackFileRef& ref, const std::string& path) {
    // The refs must come deepest pack first, with each pack's files together, because the last
    // definition wins. If `base` and then `top` define `m1`, the record from `top` stays; if two
    // files of `base` define it, the error names the first of them.
    if (auto it = into.defined_in.find(id); it != into.defined_in.end()) {
        if (it->second.dir == ref.dir)
            return file_error(
                path, fmt::format("duplicate {} id `{}` (first defined in {})", kind, id, it->second.path));
        // Both tables change together. A stale entry here would make later errors name the
        // replaced file and would count the record as inherited from the wrong pack.
        it->second = {ref.dir, path};
        into.records.insert_or_assign(id, std::move(record));
        return {};
    }
    into.defined_in.emplace(id, DefinedIn{ref.dir, path});
    into.records.emplace(id, std::move(record));
    return {};
}

std::expected<std::vector<pack::TerrainDef>, PackError> read_terrain(const PackFileReader& reader,
                                                                     const PackFileRef& ref) {
    std::string path;
    auto file = read_record<pack::TerrainFile>(reader, ref, &path);
    if (!file) return Unexpected(std::move(file.error()));
    // The keys view strings inside file->terrain, so that vector must not change while these
    // tables are in use.
    std::map<std::string_view, std::size_t> ids;
    std::map<char32_t, std::size_t> glyphs;
    for (std::size_t i = 0; i < file->terrain.size(); ++i) {
        const auto& t = file->terrain[i];
        if (blank(t.id)) return file_error(path, "terrain with an empty id");
        if (!ids.emplace(t.id, i).second)
            return file_error(path, fmt::format("duplicate terrain id `{}`", t.id));
        // A map cell written with a glyph resolves to the first terrain that has it, so a second
        // owner could not be reached by that glyph. The stored index lets the error name both: if
        // entries 0 and 3 share '.', entry 3 is reported as reusing the glyph of entry 0.
        if (auto [it, fresh] = glyphs.emplace(t.glyph, i); !fresh)
            return file_error(path, fmt::format("terrain `{}` reuses glyph {} of terrain `{}`", t.id,
                                                char_literal(t.glyph), file->terrain[it->second].id));
    }
    return std::move(file->terrain);
}

std::expected<pack::CampaignDef, PackError> read_campaign(const PackFileReader& reader,
                                                          const PackFileRef& ref) {
    std::string path;
    auto campaign = read_record<pack::CampaignDef>(reader, ref, &path);
    // The type is already the one returned, so the error passes on without the rewrapping needed
    // where the value types differ.
    if (!campaign) return campaign;
    std::set<std::string_view> ids;
    for (const auto& node : campaign->node) {
        const std::string& id = node.id();
        if (blank(id)) return file_error(path, "campaign node with an empty id");
        if (!ids.insert(id).second)
            return file_error(path, fmt::format("duplicate campaign node id `{}`", id));
    }
    return campaign;
}

// Every maps-file entry must parse against the terrain; the parsed map is not kept.
std::expected<void, PackError> check_maps(const Merged<pack::MapEntry>& maps,
                                          const std::vector<pack::TerrainDef>& terrain) {
    // Covers maps that no battle uses, but only the surviving entry for an id: one replaced by
    // another pack's is not parsed. The unchecked find relies on merge having filled both tables.
    for (const auto& [id, entry] : maps.records) {
        auto parsed = map::parse_map_rows(entry.rows, entry.legend, terrain);
        if (!parsed)
            return file_error(maps.defined_in.find(id)->second.path,
                              fmt::format("map `{}`: {}", id, parsed.error().message()));
    }
    return {};
}

// Gives each battle that `use`s a maps-file entry that entry's map, then checks that every battle map
// parses against the terrain.
std::expected<void, PackError> expand_battle_maps(Merged<pack::BattleDef>& battles,
                                                  const ById<pack::MapEntry>& maps,
                                                  const std::vector<pack::TerrainDef>& terrain) {
    for (auto& [id, battle] : battles.records) {
        // Errors name the battle's file, even when the rows came from a maps file.
        const std::string& path = battles.defined_in.find(id)->second.path;
        auto& m = battle.map;
        if (m.use) {
            auto entry = maps.find(*m.use);
            if (entry == maps.end())
                return file_error(path,
                                  fmt::format("battle `{}` map: uses unknown map `{}` (no map file of the "
                                              "pack defines it)",
                                              id, *m.use));
            // Copied, not moved, because several battles may use one entry and the maps themselves
            // are kept in the LoadedPack. `use` stays set afterwards.
            m.rows = entry->second.rows;
            m.legend = entry->second.legend;
            m.theme = entry->second.theme;
            m.image = entry->second.image;
        }
        auto parsed = map::parse_map_rows(m.rows, m.legend, terrain);
        if (!parsed)
            return file_error(path, fmt::format("battle `{}` map: {}", id, parsed.error().message()));
    }
    return {};
}

// The merged frames must fit the merged canvas. A frame inherited from a pack below the top pack names
// that pack, since the fix is to declare a frame of the top pack's own.
std::expected<void, PackError> check_frames(const PackChain& chain, const pack::Presentation& p) {
    // Turns a frame check's message into an error on pack.toml; no message means the frame fits.
    // The message follows `presentation.` directly, so it has to start with the field's name. A
    // missing or empty `dir` adds no suffix.
    auto check = [&](std::string_view plain_name, const std::optional<std::string>& dir,
                     std::optional<std::string> message) -> std::expected<void, PackError> {
        if (!message) return {};
        std::string suffix;
        if (dir && !dir->empty())
            suffix = fmt::format(" (the {} of `{}`; declare one that fits this pack's canvas)", plain_name,
                                 resolve_pack_path(*dir, "pack.toml"));
        return file_error("pack.toml", fmt::format("presentation.{}{}", *message, suffix));
    };
    if (p.battle_frame)
        if (auto r =
                check("battle frame", chain.battle_frame_dir, check_battle_frame(*p.battle_frame, p.canvas));
            !r)
            return r;
    if (p.camp_frame)
        if (auto r = check("camp frame", chain.camp_frame_dir, check_camp_frame(*p.camp_frame, p.canvas)); !r)
            return r;
    if (p.status_frame)
        return check("status frame", chain.status_frame_dir, check_status_frame(*p.status_frame, p.canvas));
    return {};
}

}  // namespace

// The path is resolved against the directory of the pack that listed the file, and is returned
// with the text so that later errors can name it.
std::expected<ListedFile, PackError> read_listed_file(const PackFileReader& reader, const PackFileRef& file) {
    ListedFile out{resolve_pack_path(file.dir, file.path), {}};
    auto text = read_pack_file(reader, out.path);
    if (!text) return Unexpected(std::move(text.error()));
    out.text = std::move(*text);
    return out;
}

// This and the three functions below differ only in record type and in the kind named in errors.
// `path` serves the error text alone; nothing is read here.
std::expected<ById<pack::ClassDef>, PackError> index_classes(std::string_view path,
                                                             std::vector<pack::ClassDef> records) {
    return index_by_id(path, "class", std::move(records));
}

std::expected<ById<pack::StrategyDef>, PackError> index_strategies(std::string_view path,
                                                                   std::vector<pack::StrategyDef> records) {
    return index_by_id(path, "strategy", std::move(records));
}

std::expected<ById<pack::ItemDef>, PackError> index_items(std::string_view path,
                                                          std::vector<pack::ItemDef> records) {
    return index_by_id(path, "item", std::move(records));
}

std::expected<ById<pack::OfficerDef>, PackError> index_officers(std::string_view path,
                                                                std::vector<pack::OfficerDef> records) {
    return index_by_id(path, "officer", std::move(records));
}

// Counts characters, not bytes, so a key such as `é` passes while `ab` and an empty key fail. The
// map parser looks the legend up by one encoded glyph at a time, so a longer key could not match.
std::expected<void, PackError> check_legend_keys(std::string_view path, const pack::Legend& legend) {
    for (const auto& [key, terrain] : legend)
        if (text::count_chars(key) != 1)
            return file_error(path, fmt::format("map legend key `{}` must be exactly one character", key));
    return {};
}

std::expected<Merged<pack::MapEntry>, PackError> load_maps(const PackFileReader& reader,
                                                           const std::vector<PackFileRef>& maps) {
    Merged<pack::MapEntry> out;
    for (const auto& ref : maps) {
        std::string path;
        auto file = read_record<pack::MapsFile>(reader, ref, &path);
        if (!file) return Unexpected(std::move(file.error()));
        // The whole file is checked before any entry is merged, so a blank id or bad legend key
        // late in the file is reported ahead of a duplicate id near its start.
        for (const auto& entry : file->map) {
            if (blank(entry.id)) return file_error(path, "map with an empty id");
            if (auto r = check_legend_keys(path, entry.legend); !r) return Unexpected(std::move(r.error()));
        }
        for (auto& entry : file->map) {
            // merge takes the id by reference and the record by value, so passing entry.id itself
            // would hand it a string already moved from. Two entries of one file share a
            // directory, so merge also catches repeats within the file.
            std::string id = entry.id;
            if (auto r = merge(out, "map", id, std::move(entry), ref, path); !r)
                return Unexpected(std::move(r.error()));
        }
    }
    return out;
}

std::expected<Merged<pack::BattleDef>, PackError> load_battles(const PackFileReader& reader,
                                                               const std::vector<PackFileRef>& battles) {
    Merged<pack::BattleDef> out;
    for (const auto& ref : battles) {
        std::string path;
        auto battle = read_record<pack::BattleDef>(reader, ref, &path);
        if (!battle) return Unexpected(std::move(battle.error()));
        if (blank(battle->id)) return file_error(path, "battle with an empty id");
        // Refers into `battle`, so it must not be used once the battle is moved into merge.
        const auto& m = battle->map;
        if (auto r = check_legend_keys(path, m.legend); !r) return Unexpected(std::move(r.error()));
        // expand_battle_maps overwrites all four fields when `use` is set, so values given beside
        // it would be lost without notice. Rows of white space alone are let through as if absent.
        if (m.use && (!blank(m.rows) || !m.legend.empty() || m.theme || m.image))
            return file_error(path,
                              fmt::format("battle `{}` map: `use` takes the whole map from the map file; "
                                          "remove `rows`, `legend`, `theme` and `image`",
                                          battle->id));
        std::string id = battle->id;
        if (auto r = merge(out, "battle", id, std::move(*battle), ref, path); !r)
            return Unexpected(std::move(r.error()));
    }
    return out;
}

std::expected<Merged<script::CompiledScene>, PackError> load_scenes(const PackFileReader& reader,
                                                                    const std::vector<PackFileRef>& dramas) {
    Merged<script::CompiledScene> out;
    for (const auto& ref : dramas) {
        auto file = read_listed_file(reader, ref);
        if (!file) return Unexpected(std::move(file.error()));
        auto scenes = script::compile_drama(file->path, file->text);
        // The compiler reports a line number separately from its message, so it is put into the
        // text here; the path comes from the listed file.
        if (!scenes)
            return file_error(file->path,
                              fmt::format("line {}: {}", scenes.error().line, scenes.error().message));
        for (auto& scene : *scenes) {
            std::string id = scene.id;
            if (auto r = merge(out, "scene", id, std::move(scene), ref, file->path); !r)
                return Unexpected(std::move(r.error()));
        }
    }
    return out;
}

std::expected<LoadedPack, PackError> load_pack(const PackFileReader& reader) {
    auto chain = read_pack_chain_sync(reader);
    if (!chain) return Unexpected(std::move(chain.error()));
    auto files = read_rules_files(*chain);
    if (!files) return Unexpected(std::move(files.error()));

    LoadedPack out;
    auto rules = read_record<pack::GameRules>(reader, files->game);
    if (!rules) return Unexpected(std::move(rules.error()));
    out.rules = std::move(*rules);

    auto terrain = read_terrain(reader, files->terrain);
    if (!terrain) return Unexpected(std::move(terrain.error()));
    out.terrain = std::move(*terrain);

    // Shared by the four lists below. Each read_record overwrites it, so each index call must
    // follow its own read, or a duplicate id would be blamed on the wrong file.
    std::string path;
    auto classes = read_record<pack::ClassesFile>(reader, files->classes, &path);
    if (!classes) return Unexpected(std::move(classes.error()));
    auto class_index = index_classes(path, std::move(classes->class_));
    if (!class_index) return Unexpected(std::move(class_index.error()));
    out.classes = std::move(*class_index);

    auto strategies = read_record<pack::StrategiesFile>(reader, files->strategies, &path);
    if (!strategies) return Unexpected(std::move(strategies.error()));
    auto strategy_index = index_strategies(path, std::move(strategies->strategy));
    if (!strategy_index) return Unexpected(std::move(strategy_index.error()));
    out.strategies = std::move(*strategy_index);

    auto items = read_record<pack::ItemsFile>(reader, files->items, &path);
    if (!items) return Unexpected(std::move(items.error()));
    auto item_index = index_items(path, std::move(items->item));
    if (!item_index) return Unexpected(std::move(item_index.error()));
    out.items = std::move(*item_index);

    auto officers = read_record<pack::OfficersFile>(reader, files->officers, &path);
    if (!officers) return Unexpected(std::move(officers.error()));
    auto officer_index = index_officers(path, std::move(officers->officer));
    if (!officer_index) return Unexpected(std::move(officer_index.error()));
    out.officers = std::move(*officer_index);

    auto campaign = read_campaign(reader, files->campaign);
    if (!campaign) return Unexpected(std::move(campaign.error()));
    out.campaign = std::move(*campaign);

    auto maps = load_maps(reader, files->maps);
    if (!maps) return Unexpected(std::move(maps.error()));
    // Done before the battles are read, so a bad shared map is reported against its maps file and
    // not against a battle that uses it.
    if (auto r = check_maps(*maps, out.terrain); !r) return Unexpected(std::move(r.error()));

    auto battles = load_battles(reader, files->battles);
    if (!battles) return Unexpected(std::move(battles.error()));
    if (auto r = expand_battle_maps(*battles, maps->records, out.terrain); !r)
        return Unexpected(std::move(r.error()));

    auto scenes = load_scenes(reader, files->dramas);
    if (!scenes) return Unexpected(std::move(scenes.error()));

    // The front of the chain is the top pack. Its manifest is copied because the chain is still
    // read below and then kept whole; only the presentation is replaced by the merged one.
    out.manifest = chain->packs.front().manifest;
    out.manifest.presentation = merged_presentation(*chain);
    if (auto r = check_frames(*chain, out.manifest.presentation); !r) return Unexpected(std::move(r.error()));

    const std::string& top_dir = chain->packs.front().dir;
    // defined_in holds the last pack to define an id, so a scene that the top pack redefines is
    // not listed as inherited, while one left as a deeper pack wrote it is.
    for (const auto& [id, where] : scenes->defined_in)
        if (where.dir != top_dir) out.inherited_scenes.insert(out.inherited_scenes.end(), id);
    for (const auto& [id, where] : battles->defined_in)
        if (where.dir != top_dir) out.inherited_battles.insert(out.inherited_battles.end(), id);

    // The moves wait until here because the steps above still read the chain, the file list and
    // the merged tables. The defined_in tables are dropped on return.
    out.chain = std::move(chain->packs);
    out.files = std::move(*files);
    out.maps = std::move(maps->records);
    out.battles = std::move(battles->records);
    out.scenes = std::move(scenes->records);
    // Needs out.classes in place. Line lookups then follow this table, where a pack without it has
    // to work out the predecessors on each query.
    out.class_lines = build_class_lines(out.classes);
    return out;
}

}  // namespace kestrel::load
