/*
 * Converts an install into an output folder without touching that folder until the conversion has
 * succeeded. check_output_folder accepts a new or empty folder, or one holding an earlier run, and
 * lists that run's files in a plan. convert_staged then converts into a sibling staging folder,
 * and install_staged swaps the new files for the old ones under a marker file.
 * convert_install_to_folder keeps the whole converted pack this way; extract_install_to_folder
 * converts in memory first and keeps only the files that replace one of the base pack's, with an
 * index of them.
 */
#include "kestrel/import/pack/folder.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <system_error>
#include <type_traits>
#include <utility>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "kestrel/import/edition/json.hpp"
#include "kestrel/import/png/write.hpp"
#include "kestrel/import/version.hpp"
#include "kestrel/json/ordered.hpp"
#include "kestrel/text/path.hpp"

namespace kestrel::import::pack {
namespace {

namespace fs = std::filesystem;

// Whether `inner` is `outer` or lies inside it, by their names.
bool within(const fs::path& inner, const fs::path& outer) {
    // Compared part by part, not as text, so "/a/bc" is not taken to lie inside "/a/b". Links and
    // ".." are not resolved here; callers pass resolved paths.
    auto i = inner.begin();
    for (const fs::path& part : outer) {
        if (part.empty()) continue;  // the trailing separator of a folder
        if (i == inner.end() || *i != part) return false;
        ++i;
    }
    return true;
}

std::optional<std::string> read_text(const fs::path& file) {
    auto bytes = install::read_file_limited(file);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

// The paths a finished run of `kind` lists, or none when the file is not one this converter writes.
std::optional<std::vector<std::string>> finished_run_paths(const fs::path& file, OutputKind kind) {
    const auto text = read_text(file);
    if (!text) return std::nullopt;
    // With exceptions turned off, malformed text gives a discarded value, which the next line
    // treats as a foreign file.
    const nlohmann::json doc = nlohmann::json::parse(*text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    const auto format = doc.find("format");
    // The format must belong to the same kind of run, so an extraction is not accepted as the
    // earlier run of an original pack, or the reverse.
    const std::string_view expected = kind == OutputKind::original_pack ? kManifestFormat : kOverlayFormat;
    if (format == doc.end() || !format->is_string() || format->get<std::string>() != expected)
        return std::nullopt;
    const auto files = doc.find("files");
    if (files == doc.end() || !files->is_array()) return std::nullopt;
    std::vector<std::string> paths;
    // An entry may be a bare string or an object with a "path"; others are skipped. ["a.png",
    // {"path": "b.png"}, 7] gives "a.png" and "b.png".
    for (const nlohmann::json& f : *files) {
        const nlohmann::json* path = &f;
        if (f.is_object()) {
            const auto found = f.find("path");
            if (found == f.end()) continue;
            path = &*found;
        }
        if (path->is_string()) paths.push_back(path->get<std::string>());
    }
    return paths;
}

// Reads the one-path-per-line text that install_staged writes. An unreadable marker gives an empty
// list, and the caller still counts it as an earlier run.
std::vector<std::string> marker_paths(const fs::path& marker) {
    std::vector<std::string> paths;
    const auto text = read_text(marker);
    if (!text) return paths;
    std::size_t start = 0;
    while (start < text->size()) {
        // find returns npos for a last line without a newline; min turns that into the end of the
        // text.
        const std::size_t end = std::min(text->find('\n', start), text->size());
        paths.push_back(text->substr(start, end - start));
        start = end + 1;
    }
    return paths;
}

bool is_plain_file(const fs::path& path) {
    std::error_code ec;
    // symlink_status does not follow links, so a link to a regular file does not count as a plain
    // file.
    return fs::symlink_status(path, ec).type() == fs::file_type::regular;
}

ImportError unreadable_output(const fs::path& path, const std::error_code& ec) {
    return ImportError::io(path.generic_string(), ec.message());
}

}  // namespace

// weakly_canonical resolves links in the part of the path that exists and accepts a rest that does
// not, as the output folder may be new. If it fails, the absolute path is used with its links
// unresolved.
fs::path resolved_path(const fs::path& path) {
    std::error_code ec;
    fs::path out = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec) out = fs::absolute(path, ec);
    return out.lexically_normal();
}

namespace {

// Drive letters and share names are compared as the system does, without regard to ASCII case.
bool same_root_name(const fs::path& a, const fs::path& b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    const std::string x = a.root_name().generic_string();
    const std::string y = b.root_name().generic_string();
    return std::ranges::equal(x, y, {}, lower, lower);
}

// The folder without the trailing separator a typed name may end in.
fs::path folder_named(const fs::path& path) {
    fs::path out = resolved_path(path);
    // A path ending in a separator has an empty file name, and parent_path drops only that. A bare
    // root has no relative part and is left alone.
    if (!out.has_filename() && out.has_relative_path()) out = out.parent_path();
    return out;
}

}  // namespace

// Names the base pack relative to the output folder, as the manifest stores it: for "/p/out" and
// "/p/base" the result is "../base". It works from the names alone once both are resolved, so the
// output folder need not exist yet.
std::expected<std::string, std::string> extends_from(const fs::path& output, const fs::path& base) {
    const fs::path from = folder_named(output);
    const fs::path to = folder_named(base);
    const fs::path relative =
        same_root_name(from, to)
            ? to.lexically_relative(to.root_name() / from.root_directory() / from.relative_path())
            : fs::path();
    if (relative.empty())
        return std::unexpected(fmt::format(
            "the out folder {} and the base pack {} lie on different drives, and a pack names the pack it "
            "extends by a relative path: choose an out folder on the drive of the base pack, or pass a copy "
            "of the base pack on the out folder's drive as --base",
            text::path_text(from), text::path_text(to)));
    std::string named = text::path_string(relative);
#ifdef _WIN32
    // Done on Windows only, since elsewhere a backslash is an ordinary character in a file name.
    std::ranges::replace(named, '\\', '/');
#endif
    return named;
}

std::string_view finished_run_file(OutputKind kind) {
    return kind == OutputKind::original_pack ? kManifestFile : kOverlayIndexFile;
}

// Changes nothing on disk. The result holds the folder and the files of an earlier run, which may
// be replaced; a folder with other contents and no sign of such a run is refused.
std::expected<OutputFolderPlan, ImportError> check_output_folder(const fs::path& typed,
                                                                 const fs::path& install, OutputKind kind) {
    const fs::path output = normal_folder(typed);
    const fs::path out_at = resolved_path(output);
    const fs::path install_at = resolved_path(install);
    // Tested both ways, because an install inside the output folder is as much at risk as the
    // reverse. Resolved paths are used so that a link leading into the install is noticed.
    if (within(out_at, install_at) || within(install_at, out_at))
        return std::unexpected(
            ImportError{ImportError::OutputOverlapsInstall{typed.string(), install.string()}});

    OutputFolderPlan plan{output, {}};
    std::error_code ec;
    const fs::file_status status = fs::status(output, ec);
    // Comes before the test of `ec`, which can be set for a missing path as well; a missing folder
    // is fine here.
    if (status.type() == fs::file_type::not_found) return plan;
    if (ec) return std::unexpected(unreadable_output(output, ec));
    if (status.type() != fs::file_type::directory)
        return std::unexpected(ImportError::io(output.generic_string(), "not a folder"));
    fs::directory_iterator entries(output, ec);
    if (ec) return std::unexpected(unreadable_output(output, ec));
    if (entries == fs::directory_iterator()) return plan;

    bool earlier_run = false;
    const fs::path marker = output / kPartialMarker;
    if (is_plain_file(marker)) {
        earlier_run = true;
        plan.previous = marker_paths(marker);
        // The marker belongs to the earlier run too, so it is listed for removal with the rest.
        plan.previous.emplace_back(kPartialMarker);
    }
    const fs::path finished = output / finished_run_file(kind);
    if (is_plain_file(finished)) {
        // The right file name is not enough: a file that does not parse as this kind's manifest or
        // index does not make the folder an earlier run. A folder can have both marker and
        // manifest, and then the two lists are joined.
        if (auto listed = finished_run_paths(finished, kind)) {
            earlier_run = true;
            plan.previous.insert(plan.previous.end(), listed->begin(), listed->end());
            plan.previous.emplace_back(finished_run_file(kind));
        }
    }
    if (!earlier_run) return std::unexpected(ImportError{ImportError::OutputNotEmpty{typed.string()}});
    // These paths were read from files on disk and decide what gets deleted, so any that is not a
    // plain relative path is dropped.
    std::erase_if(plan.previous, [](const std::string& path) { return !is_plain_relative_path(path); });
    // unique removes only neighbouring repeats, so the list has to be sorted first.
    std::ranges::sort(plan.previous);
    const auto repeats = std::ranges::unique(plan.previous);
    plan.previous.erase(repeats.begin(), repeats.end());
    return plan;
}

std::expected<void, ImportError> clear_previous_run(const OutputFolderPlan& plan) {
    // Descending order puts a longer path before its own beginning, so "gfx/ui" comes before
    // "gfx".
    std::set<std::string, std::greater<>> folders;
    for (const std::string& path : plan.previous) {
        // Tested again so that the deletion does not depend on who filled in the plan.
        if (!is_plain_relative_path(path)) continue;
        auto removed = remove_entry(plan.folder, path);
        if (!removed) return std::unexpected(std::move(removed.error()));
        // What lies past a link is not the run's to remove, and a folder at a file's name is not its own.
        if (*removed != Removal::removed) continue;
        // Collects every folder above the file: "gfx/ui/x.png" adds "gfx/ui", then "gfx", and
        // stops when no slash is left. A file at the top adds none.
        for (std::string_view dir = path; dir.rfind('/') != std::string_view::npos;) {
            dir = dir.substr(0, dir.rfind('/'));
            folders.emplace(dir);
        }
    }
    // Deepest first, so that a folder emptied by its subfolders' removal goes too; a folder that still
    // holds something stays.
    for (const std::string& dir : folders)
        remove_empty_folder(plan.folder, dir);
    return {};
}

namespace {

constexpr std::string_view kStagingSuffix = ".kestrel-import-staging";

// The folder a run converts into before anything in the out folder changes: beside the out folder (so
// that its files move over without a copy), named after it.
std::expected<fs::path, ImportError> staging_folder(const fs::path& output) {
    // The path is resolved first, so for an output folder that is a link the staging folder lies
    // beside its target. "/p/out" gives "/p/.out.kestrel-import-staging"; a root has no name to
    // build on and is refused.
    const fs::path at = resolved_path(output);
    if (!at.has_filename())
        return std::unexpected(
            ImportError::io(output.generic_string(), "not a folder the converter can write"));
    return at.parent_path() / fs::path("." + at.filename().string() + std::string(kStagingSuffix));
}

// A fresh staging folder; one a cut-off run left (holding its marker, or nothing) is removed first.
std::expected<void, ImportError> make_staging_folder(const fs::path& stage) {
    std::error_code ec;
    const fs::file_type type = fs::symlink_status(stage, ec).type();
    if (type != fs::file_type::not_found) {
        // Only a real folder that is empty or holds the marker is taken for a leftover. Anything
        // else under this name may be the user's, so it is reported and not deleted.
        const bool left_by_a_run = type == fs::file_type::directory &&
                                   (is_plain_file(stage / kPartialMarker) || fs::is_empty(stage, ec));
        if (!left_by_a_run)
            return std::unexpected(ImportError::io(
                stage.generic_string(),
                "the converter works in a folder of this name while it converts, and something else stands "
                "there; remove it and run again"));
        fs::remove_all(stage, ec);
        if (ec) return std::unexpected(unreadable_output(stage, ec));
    }
    return {};
}

void remove_staging_folder(const fs::path& stage) {
    // Errors are ignored, as the run's result is already settled. A link under this name is not a
    // directory to symlink_status and is left alone.
    std::error_code ec;
    if (fs::symlink_status(stage, ec).type() == fs::file_type::directory) fs::remove_all(stage, ec);
}

// Puts the files of a finished run in `stage` into the out folder in place of the earlier run. Nothing
// in the out folder changes when a path of the run is in the way; from then on the out folder holds a
// marker listing both runs' files until every file is over, so a run cut off here leaves a folder the next
// run accepts.
std::expected<void, ImportError> install_staged(const fs::path& stage, const OutputFolderPlan& plan,
                                                std::vector<std::string> paths) {
    // Each path must appear once, since a second move of the same file would no longer find it in
    // the staging folder.
    std::ranges::sort(paths);
    const auto repeats = std::ranges::unique(paths);
    paths.erase(repeats.begin(), repeats.end());
    std::error_code ec;
    fs::create_directories(plan.folder, ec);
    if (ec) return std::unexpected(unreadable_output(plan.folder, ec));
    for (const std::string& path : paths)
        if (auto blocked = in_the_way(plan.folder, path)) return std::unexpected(std::move(*blocked));

    // One path per line, the form marker_paths reads back. The marker's own name is left out
    // because check_output_folder adds it.
    std::string listed;
    for (const std::vector<std::string>* list :
         std::array<const std::vector<std::string>*, 2>{&plan.previous, &paths})
        for (const std::string& path : *list)
            if (path != kPartialMarker) listed += path + "\n";
    const auto* begin = reinterpret_cast<const std::uint8_t*>(listed.data());
    if (auto marked = write_new_file(plan.folder, kPartialMarker, std::span(begin, listed.size())); !marked)
        return marked;
    OutputFolderPlan earlier = plan;
    // The plan may list the marker of an earlier interrupted run. It must not be cleared with the
    // old files, or the folder would have no marker while the new ones are moved in.
    std::erase(earlier.previous, kPartialMarker);
    if (auto cleared = clear_previous_run(earlier); !cleared) return cleared;
    // A failed move returns with the marker still in place, so the half-filled folder is
    // recognised by the next run.
    for (const std::string& path : paths)
        if (auto moved = move_entry(stage, plan.folder, path); !moved) return moved;
    // Removed last, because its presence says that the folder is unfinished.
    if (auto removed = remove_entry(plan.folder, kPartialMarker); !removed)
        return std::unexpected(std::move(removed.error()));
    return {};
}

// Runs `convert` with a folder sink in the staging folder beside `output`, then puts its files in place.
// A run that fails before that leaves the out folder as it was.
template <class Convert>
auto convert_staged(const OutputFolderPlan& plan, Convert&& convert)
    -> std::expected<typename std::invoke_result_t<Convert, OutputSink&>::value_type, ImportError> {
    // `convert` is called with the sink and returns an expected with an ImportError; this function
    // returns the same type. The out folder is touched only inside install_staged, after both the
    // conversion and the sink's finish have succeeded.
    auto stage = staging_folder(plan.folder);
    if (!stage) return std::unexpected(std::move(stage.error()));
    if (auto made = make_staging_folder(*stage); !made) return std::unexpected(std::move(made.error()));
    auto sink = OutputSink::folder(*stage);
    if (!sink) return std::unexpected(std::move(sink.error()));
    auto result = convert(*sink);
    if (result) {
        std::vector<std::string> paths = sink->written();
        if (auto done = sink->finish(); !done) {
            // A failure after the conversion replaces its value, so the caller never gets a
            // manifest or index for files that were not put in place.
            result = std::unexpected(std::move(done.error()));
        } else if (auto installed = install_staged(*stage, plan, std::move(paths)); !installed) {
            result = std::unexpected(std::move(installed.error()));
        }
    }
    // Runs whether the conversion succeeded or failed; after a success, the run's files have
    // already been moved out.
    remove_staging_folder(*stage);
    return result;
}

}  // namespace

std::expected<OriginalPackManifest, ImportError> convert_install_to_folder(
    const fs::path& install, const fs::path& output, const load::BaseGameData& chain,
    const ConversionProgressCallback& progress) {
    // The install is examined before the output folder, and both before anything is written. The
    // lambda below moves the identification out of `prepared`, so it can run only once.
    auto prepared = prepare_install(install, chain);
    if (!prepared) return std::unexpected(std::move(prepared.error()));
    auto plan = check_output_folder(output, install, OutputKind::original_pack);
    if (!plan) return std::unexpected(std::move(plan.error()));
    return convert_staged(*plan, [&](OutputSink& sink) {
        return guarded_conversion(install, [&] {
            return convert_original(prepared->folder, std::move(prepared->identification),
                                    prepared->dos_edition, chain, sink, progress);
        });
    });
}

// finished_run_paths reads "format", "files" and each "path" back from this text to recognise an
// earlier extraction, so those keys must stay in step with it. Keys are written in the order they
// are set here.
std::string overlay_index_text(const OverlayIndex& index) {
    json::OrderedValue files = json::OrderedValue::array();
    for (const OverlayFile& f : index.files) {
        json::OrderedValue file = json::OrderedValue::object();
        file["path"] = f.path;
        file["size"] = f.size;
        file["sha256"] = f.sha256;
        files.push_back(std::move(file));
    }
    json::OrderedValue doc = json::OrderedValue::object();
    doc["format"] = kOverlayFormat;
    doc["format_version"] = kOverlayFormatVersion;
    doc["tool"] = tool_version_text();
    doc["edition"] = edition::to_json(index.edition);
    doc["files"] = std::move(files);
    return json::write_pretty(doc) + "\n";
}

bool stands_in_for_base_file(std::string_view path, const std::set<std::string, std::less<>>& base_files) {
    if (path.starts_with("gfx/") && path.ends_with(".png")) return base_files.contains(path);
    if (path.starts_with("bgm/") && path.ends_with(".wav")) {
        // Cuts off the four characters of ".wav": "bgm/town.wav" counts if the base has that file
        // or "bgm/town.ogg". A picture must match by its exact name.
        const std::string_view key = path.substr(0, path.size() - 4);
        return base_files.contains(path) || base_files.contains(std::string(key) + ".ogg");
    }
    return false;
}

bool overlay_keeps(std::string_view path) {
    // The game reads the tileset's cells from its pack's terrain.toml, which an overlay cannot replace:
    // the converted picture under the base's description would put cells off the picture.
    return !path.starts_with("gfx/tiles/");
}

std::expected<OverlayIndex, ImportError> extract_install_to_folder(
    const fs::path& install, const fs::path& output, const load::BaseGameData& chain,
    const std::set<std::string, std::less<>>& base_files, const ConversionProgressCallback& progress) {
    auto prepared = prepare_install(install, chain);
    if (!prepared) return std::unexpected(std::move(prepared.error()));
    auto plan = check_output_folder(output, install, OutputKind::extraction);
    if (!plan) return std::unexpected(std::move(plan.error()));
    // The whole conversion goes to memory first, since most decisions about what to keep come
    // afterwards. If it fails, no staging folder has been made.
    OutputSink converted = OutputSink::memory("original");
    auto manifest = guarded_conversion(install, [&] {
        return convert_original(prepared->folder, std::move(prepared->identification), prepared->dos_edition,
                                chain, converted, progress);
    });
    if (!manifest) return std::unexpected(std::move(manifest.error()));

    // The edition and the converted files are moved out inside this lambda, so it too can run only
    // once.
    return convert_staged(*plan, [&](OutputSink& sink) -> std::expected<OverlayIndex, ImportError> {
        OverlayIndex index{std::move(manifest->edition), {}};
        OutputFiles files = converted.take_files();
        for (auto& [path, bytes] : files) {
            // Both tests are needed: a picture under "gfx/tiles/" that the base also has passes
            // the first and is dropped by the second.
            if (!stands_in_for_base_file(path, base_files) || !overlay_keeps(path)) continue;
            // Listed as the folder keeps it: the sink would deflate a stored picture on its way there.
            if (path.ends_with(".png")) {
                auto packed = png::deflated_for_disk(std::move(bytes));
                if (!packed)
                    return std::unexpected(ImportError::io(sink.root() + "/" + path, packed.error()));
                bytes = std::move(*packed);
            }
            // Size and hash are taken from the final bytes, after any repacking and before the
            // next line moves them into the sink.
            index.files.push_back({path, bytes.size(), install::sha256_hex(bytes)});
            if (auto wrote = sink.write(path, std::move(bytes)); !wrote)
                return std::unexpected(wrote.error());
        }
        // Written after the files it lists, and without an entry for itself; check_output_folder
        // adds the index's own name when it plans the removal of an earlier run.
        if (auto wrote = sink.write(kOverlayIndexFile, overlay_index_text(index)); !wrote)
            return std::unexpected(wrote.error());
        return index;
    });
}

}  // namespace kestrel::import::pack
