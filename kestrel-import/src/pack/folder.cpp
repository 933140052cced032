#include "kestrel/import/pack/folder.hpp"

#include <algorithm>
#include <iterator>
#include <optional>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "kestrel/import/edition/json.hpp"
#include "kestrel/import/png/write.hpp"
#include "kestrel/import/version.hpp"
#include "kestrel/json/ordered.hpp"

namespace kestrel::import::pack {
namespace {

namespace fs = std::filesystem;

// Whether `inner` is `outer` or lies inside it, by their names.
bool within(const fs::path& inner, const fs::path& outer) {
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
    const nlohmann::json doc = nlohmann::json::parse(*text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    const auto format = doc.find("format");
    const std::string_view expected = kind == OutputKind::original_pack ? kManifestFormat : kOverlayFormat;
    if (format == doc.end() || !format->is_string() || format->get<std::string>() != expected)
        return std::nullopt;
    const auto files = doc.find("files");
    if (files == doc.end() || !files->is_array()) return std::nullopt;
    std::vector<std::string> paths;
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

std::vector<std::string> marker_paths(const fs::path& marker) {
    std::vector<std::string> paths;
    const auto text = read_text(marker);
    if (!text) return paths;
    std::size_t start = 0;
    while (start < text->size()) {
        const std::size_t end = std::min(text->find('\n', start), text->size());
        paths.push_back(text->substr(start, end - start));
        start = end + 1;
    }
    return paths;
}

bool is_plain_file(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() == fs::file_type::regular;
}

// Whether a folder between `folder` and the file `path` names is a link, which removing through would
// reach outside the folder.
bool passes_a_link(const fs::path& folder, std::string_view path) {
    fs::path at = folder;
    const fs::path relative{std::string(path)};
    for (auto part = relative.begin(); part != relative.end() && std::next(part) != relative.end(); ++part) {
        at /= *part;
        std::error_code ec;
        if (fs::symlink_status(at, ec).type() == fs::file_type::symlink) return true;
    }
    return false;
}

ImportError unreadable_output(const fs::path& path, const std::error_code& ec) {
    return ImportError::io(path.generic_string(), ec.message());
}

}  // namespace

fs::path resolved_path(const fs::path& path) {
    std::error_code ec;
    fs::path out = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec) out = fs::absolute(path, ec);
    return out.lexically_normal();
}

std::string_view finished_run_file(OutputKind kind) {
    return kind == OutputKind::original_pack ? kManifestFile : kOverlayIndexFile;
}

std::expected<OutputFolderPlan, ImportError> check_output_folder(const fs::path& output,
                                                                 const fs::path& install, OutputKind kind) {
    const fs::path out_at = resolved_path(output);
    const fs::path install_at = resolved_path(install);
    if (within(out_at, install_at) || within(install_at, out_at))
        return std::unexpected(
            ImportError{ImportError::OutputOverlapsInstall{output.string(), install.string()}});

    OutputFolderPlan plan{output, {}};
    std::error_code ec;
    const fs::file_status status = fs::status(output, ec);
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
        plan.previous.emplace_back(kPartialMarker);
    }
    const fs::path finished = output / finished_run_file(kind);
    if (is_plain_file(finished)) {
        if (auto listed = finished_run_paths(finished, kind)) {
            earlier_run = true;
            plan.previous.insert(plan.previous.end(), listed->begin(), listed->end());
            plan.previous.emplace_back(finished_run_file(kind));
        }
    }
    if (!earlier_run) return std::unexpected(ImportError{ImportError::OutputNotEmpty{output.string()}});
    std::erase_if(plan.previous, [](const std::string& path) { return !is_plain_relative_path(path); });
    std::ranges::sort(plan.previous);
    const auto repeats = std::ranges::unique(plan.previous);
    plan.previous.erase(repeats.begin(), repeats.end());
    return plan;
}

std::expected<void, ImportError> clear_previous_run(const OutputFolderPlan& plan) {
    std::set<fs::path> folders;
    for (const std::string& path : plan.previous) {
        if (!is_plain_relative_path(path) || passes_a_link(plan.folder, path)) continue;
        const fs::path file = plan.folder / fs::path(path);
        std::error_code ec;
        const fs::file_type type = fs::symlink_status(file, ec).type();
        if (type == fs::file_type::not_found || type == fs::file_type::directory) continue;
        if (!fs::remove(file, ec) && ec) return std::unexpected(unreadable_output(file, ec));
        for (fs::path dir = file.parent_path(); dir != plan.folder; dir = dir.parent_path())
            folders.insert(dir);
    }
    // Deepest first, so that a folder emptied by its subfolders' removal goes too; a folder that still
    // holds something stays.
    for (auto dir = folders.rbegin(); dir != folders.rend(); ++dir) {
        std::error_code ec;
        if (fs::is_empty(*dir, ec) && !ec) fs::remove(*dir, ec);
    }
    return {};
}

std::expected<OriginalPackManifest, ImportError> convert_install_to_folder(
    const fs::path& install, const fs::path& output, const load::BaseGameData& chain,
    const ConversionProgressCallback& progress) {
    auto prepared = prepare_install(install, chain);
    if (!prepared) return std::unexpected(std::move(prepared.error()));
    auto plan = check_output_folder(output, install, OutputKind::original_pack);
    if (!plan) return std::unexpected(std::move(plan.error()));
    if (auto cleared = clear_previous_run(*plan); !cleared)
        return std::unexpected(std::move(cleared.error()));
    auto sink = OutputSink::folder(output);
    if (!sink) return std::unexpected(std::move(sink.error()));
    auto manifest = convert_original(prepared->folder, std::move(prepared->identification),
                                     prepared->dos_edition, chain, *sink, progress);
    if (!manifest) {
        sink->discard();
        return std::unexpected(std::move(manifest.error()));
    }
    if (auto done = sink->finish(); !done) return std::unexpected(std::move(done.error()));
    return manifest;
}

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
        const std::string_view key = path.substr(0, path.size() - 4);
        return base_files.contains(path) || base_files.contains(std::string(key) + ".ogg");
    }
    return false;
}

std::expected<OverlayIndex, ImportError> extract_install_to_folder(
    const fs::path& install, const fs::path& output, const load::BaseGameData& chain,
    const std::set<std::string, std::less<>>& base_files, const ConversionProgressCallback& progress) {
    auto prepared = prepare_install(install, chain);
    if (!prepared) return std::unexpected(std::move(prepared.error()));
    auto plan = check_output_folder(output, install, OutputKind::extraction);
    if (!plan) return std::unexpected(std::move(plan.error()));
    OutputSink converted = OutputSink::memory("original");
    auto manifest = convert_original(prepared->folder, std::move(prepared->identification),
                                     prepared->dos_edition, chain, converted, progress);
    if (!manifest) return std::unexpected(std::move(manifest.error()));

    if (auto cleared = clear_previous_run(*plan); !cleared)
        return std::unexpected(std::move(cleared.error()));
    auto sink = OutputSink::folder(output);
    if (!sink) return std::unexpected(std::move(sink.error()));
    OverlayIndex index{std::move(manifest->edition), {}};
    auto written = [&]() -> std::expected<void, ImportError> {
        for (auto& [path, bytes] : converted.take_files()) {
            if (!stands_in_for_base_file(path, base_files)) continue;
            // Listed as the folder keeps it: the sink would deflate a stored picture on its way there.
            if (path.ends_with(".png")) {
                auto packed = png::deflated_for_disk(std::move(bytes));
                if (!packed)
                    return std::unexpected(ImportError::io(sink->root() + "/" + path, packed.error()));
                bytes = std::move(*packed);
            }
            index.files.push_back({path, bytes.size(), install::sha256_hex(bytes)});
            if (auto wrote = sink->write(path, std::move(bytes)); !wrote) return wrote;
        }
        return sink->write(kOverlayIndexFile, overlay_index_text(index));
    }();
    if (!written) {
        sink->discard();
        return std::unexpected(std::move(written.error()));
    }
    if (auto done = sink->finish(); !done) return std::unexpected(std::move(done.error()));
    return index;
}

}  // namespace kestrel::import::pack
