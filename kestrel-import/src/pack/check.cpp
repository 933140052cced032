/*
 * Tells whether a folder holds a pack this converter wrote and whether that pack still matches the
 * one it extends. The check reads the manifest, loads the extended pack from disk, hashes its
 * files and compares the hash with the recorded one; an empty result means there is nothing to
 * report. The path code joins folder names purely as text, in Windows or POSIX style whatever the
 * host, and find_original_pack_at uses it to name the folder before checking it.
 */
#include "kestrel/import/pack/check.hpp"

#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "kestrel/import/install/folder.hpp"
#include "kestrel/import/pack/manifest.hpp"
#include "kestrel/json/record.hpp"
#include "kestrel/load/chain.hpp"
#include "kestrel/load/disk_reader.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/load/loader.hpp"

namespace kestrel::import::pack {

namespace {

constexpr std::string_view kAdvice =
    "convert it again (`kestrel-tools original pack <install> --out <folder>` "
    "with the `--base` it was written with)";

PackProblem notice(std::string text) {
    return {PackProblem::Kind::notice, std::move(text)};
}

PackProblem error(std::string text) {
    return {PackProblem::Kind::error, std::move(text)};
}

// Both characters separate in either style, so a backslash also splits a path joined in the POSIX
// style.
bool is_separator(char c) {
    return c == '/' || c == '\\';
}

bool is_drive_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A path as the join builds it: an optional drive or network prefix, a root, and plain parts (a ".."
// stays only where there is nothing to fold it into).
struct LexicalPath {
    std::string prefix;
    bool root = false;
    std::vector<std::string> parts;

    // Called once per path, each applied on top of what is already there. "C:\games\a" followed by
    // "..\b" leaves the prefix "C:" and the parts "games" and "b", which text() writes as
    // "C:\games\b".
    void add(std::string_view text, PathStyle style) {
        if (style == PathStyle::windows) {
            bool network = false;
            // A prefix replaces everything before it, even without a root: "D:x" added after
            // "C:\a" gives "D:x".
            if (std::string p = take_prefix(text, network); !p.empty()) {
                prefix = std::move(p);
                network_ = network;
                root = network;
                parts.clear();
            }
        }
        // A leading separator restarts at the root but keeps the prefix: "\b" after "C:\a" gives
        // "C:\b". What take_prefix left of a network path also starts with one.
        if (!text.empty() && is_separator(text.front())) {
            root = true;
            parts.clear();
        }
        std::size_t start = 0;
        // `<=` lets a last, empty piece through for empty text or a trailing separator; push
        // ignores it.
        while (start <= text.size()) {
            std::size_t end = start;
            while (end < text.size() && !is_separator(text[end]))
                ++end;
            push(text.substr(start, end - start));
            start = end + 1;
        }
    }

    std::string text(PathStyle style) const {
        const char sep = style == PathStyle::windows ? '\\' : '/';
        std::string out = prefix;
        // A bare share is written without a trailing separator, "\\server\share", whereas a drive
        // or POSIX root keeps it, as in "C:\" or "/".
        if (root && !(network_ && parts.empty())) out.push_back(sep);
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (i > 0) out.push_back(sep);
            out.append(parts[i]);
        }
        return out;
    }

  private:
    // Folds ".." into the part before it: "a/../../b" first drops "a", then keeps the second ".."
    // because nothing is left to drop, giving "../b". This also holds under a root, where "/.."
    // stays as it is.
    void push(std::string_view part) {
        if (part.empty() || part == ".") return;
        if (part == ".." && !parts.empty() && parts.back() != "..") {
            parts.pop_back();
            return;
        }
        parts.emplace_back(part);
    }

    // "X:" or "\\server\share" (either separator) at the front of `text`, removed from it; a network
    // prefix brings its root with it.
    static std::string take_prefix(std::string_view& text, bool& network) {
        if (text.size() >= 2 && is_drive_letter(text[0]) && text[1] == ':') {
            std::string p(text.substr(0, 2));
            text.remove_prefix(2);
            return p;
        }
        // The third character must not be a separator, so "\\\x" is an ordinary rooted path. From
        // "//server/share/x" the prefix becomes "\\server\share" and "/x" stays in `text`; with no
        // share, the prefix is the server alone.
        if (text.size() > 2 && is_separator(text[0]) && is_separator(text[1]) && !is_separator(text[2])) {
            std::size_t server_end = 2;
            while (server_end < text.size() && !is_separator(text[server_end]))
                ++server_end;
            std::size_t share_end = server_end < text.size() ? server_end + 1 : server_end;
            while (share_end < text.size() && !is_separator(text[share_end]))
                ++share_end;
            std::string p = "\\\\";
            p += text.substr(2, server_end - 2);
            if (server_end < text.size()) {
                p += '\\';
                p += text.substr(server_end + 1, share_end - server_end - 1);
            }
            text.remove_prefix(share_end);
            network = true;
            return p;
        }
        return {};
    }

    // Needed beside `prefix` because only a network prefix omits the root separator when no parts
    // follow.
    bool network_ = false;
};

}  // namespace

// The disk is not consulted, so ".." is folded by name even where the folder before it is a link.
std::string join_lexically(std::string_view base, std::string_view candidate, PathStyle style) {
    LexicalPath path;
    path.add(base, style);
    path.add(candidate, style);
    return path.text(style);
}

// Finds only packs with something to report: an empty result can mean no manifest, a manifest of
// another format, or a pack in good order.
std::optional<FoundPack> find_original_pack_at(std::string_view base, std::string_view candidate,
                                               PathStyle style) {
    std::string folder = join_lexically(base, candidate, style);
    auto problem = check_original_pack_manifest(std::filesystem::path(folder));
    if (!problem) return std::nullopt;
    return FoundPack{std::move(folder), std::move(*problem)};
}

// Hashes the names and contents of the pack's files and of each pack.toml in its chain. The set
// gives one fixed order and drops repeats, so the result does not depend on the order in which
// files are listed. Changing this layout changes every fingerprint, and packs already written
// would then be reported as outdated.
std::expected<std::string, load::PackError> base_pack_fingerprint(const load::LoadedPack& pack,
                                                                  const load::PackFileReader& reader) {
    std::set<std::string, std::less<>> paths;
    for (const load::PackChainEntry& entry : pack.chain)
        paths.insert(load::resolve_pack_path(entry.dir, "pack.toml"));
    for (const load::PackFileRef& file : load::list_pack_files(pack.files))
        paths.insert(load::resolve_pack_path(file.dir, file.path));

    std::vector<std::uint8_t> buffer;
    for (const std::string& path : paths) {
        auto bytes = reader(path);
        if (!bytes) return std::unexpected(std::move(bytes.error()));
        // The name goes in as well as the bytes, so renaming a file changes the fingerprint. A
        // zero byte closes each name and each content.
        buffer.insert(buffer.end(), path.begin(), path.end());
        buffer.push_back(0);
        buffer.insert(buffer.end(), bytes->begin(), bytes->end());
        buffer.push_back(0);
    }
    return install::sha256_hex(buffer);
}

std::optional<PackProblem> check_original_pack_manifest(const std::filesystem::path& folder) {
    const std::filesystem::path file = folder / kManifestFile;
    std::error_code ec;
    // Only a plain "not found" counts as no pack; any other trouble goes on to the read, which
    // reports it as an error.
    if (std::filesystem::status(file, ec).type() == std::filesystem::file_type::not_found)
        return std::nullopt;
    auto bytes = install::read_file_limited(file);
    if (!bytes) return error(bytes.error().text());

    const std::string text(bytes->begin(), bytes->end());
    const json::ParseOptions options{json::DuplicateKeys::reject, json::json_keys_of<WrittenIndex>};
    auto index = json::from_text<WrittenIndex>(text, options);
    if (!index) return error(fmt::format("{}: {}", file.string(), index.error().text()));

    // The format is compared before its version, since a version number means nothing for a file
    // of some other format. Such a file is not a problem, just not this converter's pack.
    if (index->format != kManifestFormat) return std::nullopt;
    if (index->format_version != kPackFormat)
        return notice(fmt::format(
            "written by another version of the converter (pack format {}, this one writes {}): {}",
            index->format_version, kPackFormat, kAdvice));

    // `extends` is relative to the pack's own folder, not to the working directory.
    const std::filesystem::path base = folder / std::filesystem::path(index->extends);
    const load::PackFileReader reader = load::disk_reader(base);
    auto loaded = load::load_pack(reader);
    if (!loaded)
        return error(fmt::format("cannot load the pack it extends ({}): {}", base.string(),
                                 load::disk_error_text(base, loaded.error())));
    // Computed before the record is looked at, so a base pack that cannot be read is an error even
    // when there is no fingerprint to compare.
    auto fingerprint = base_pack_fingerprint(*loaded, reader);
    if (!fingerprint)
        return error(fmt::format("cannot read the pack it extends ({}): {}", base.string(),
                                 load::disk_error_text(base, fingerprint.error())));

    if (!index->base_fingerprint)
        return notice(fmt::format("written without a record of the pack it extends: {}", kAdvice));
    if (*index->base_fingerprint != *fingerprint)
        return notice(
            fmt::format("the pack it extends ({}) changed after it was written, and its copies of that "
                        "pack's rules hide the "
                        "changes: {}",
                        index->extends, kAdvice));
    return std::nullopt;
}

}  // namespace kestrel::import::pack
