#pragma once

// Whether a converted pack stored in a folder is still current: a converted pack holds copies of its
// base pack's rules, so it goes stale when the converter's pack format changes or the base pack is
// edited, and the copies would then hide the changes.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "kestrel/load/error.hpp"
#include "kestrel/read/describe.hpp"

namespace kestrel::load {
struct LoadedPack;
}  // namespace kestrel::load

namespace kestrel::import::pack {

// The fields of original-pack.json that the check reads; the file's other keys are skipped.
struct WrittenIndex {
    std::string format;
    std::uint32_t format_version = 0;
    std::string extends;
    std::optional<std::string> base_fingerprint;  // absent or null: none

    friend bool operator==(const WrittenIndex&, const WrittenIndex&) = default;
};

constexpr auto describe(read::Tag<WrittenIndex>) {
    using read::field;
    return read::record("WrittenIndex", read::lenient,  //
                        field("format", &WrittenIndex::format),
                        field("format_version", &WrittenIndex::format_version),
                        field("extends", &WrittenIndex::extends),
                        field("base_fingerprint", &WrittenIndex::base_fingerprint, read::optional));
}

// What the player is to be told about a stored converted pack: it is stale (a notice that ends with how
// to convert it again), or the check itself failed.
struct PackProblem {
    enum class Kind : std::uint8_t { notice, error };
    Kind kind = Kind::notice;
    std::string text;

    friend bool operator==(const PackProblem&, const PackProblem&) = default;
};

// Reads original-pack.json in `folder` and decides; none when there is no such file, it is another kind
// of file, or the pack is current.
[[nodiscard]] std::optional<PackProblem> check_original_pack_manifest(const std::filesystem::path& folder);

// How a path text is taken apart: `windows` knows drive and network prefixes and writes `\`.
enum class PathStyle : std::uint8_t { posix, windows };

#ifdef _WIN32
inline constexpr PathStyle kNativePathStyle = PathStyle::windows;
#else
inline constexpr PathStyle kNativePathStyle = PathStyle::posix;
#endif

// `candidate` joined onto `base` as text alone (the file system is not asked, links are not followed):
// parts split at `/` and `\`, "." dropped, ".." folding the plain name before it (else kept), a root
// cutting back to the prefix, a prefix replacing everything; written with the style's separator.
[[nodiscard]] std::string join_lexically(std::string_view base, std::string_view candidate,
                                         PathStyle style = kNativePathStyle);

struct FoundPack {
    std::string folder;  // the joined folder
    PackProblem problem;

    friend bool operator==(const FoundPack&, const FoundPack&) = default;
};

// Checks the folder `candidate` names from `base`; none when there is nothing to say about it.
[[nodiscard]] std::optional<FoundPack> find_original_pack_at(std::string_view base,
                                                             std::string_view candidate,
                                                             PathStyle style = kNativePathStyle);

// SHA-256, as hex, over every pack.toml of the chain and every file it lists: for each path relative to
// the base folder, in byte order and each once, the path, a zero byte, the file as `reader` gives it and
// another zero byte. The reader's error when a file cannot be read.
[[nodiscard]] std::expected<std::string, load::PackError> base_pack_fingerprint(
    const load::LoadedPack& pack, const load::PackFileReader& reader);

}  // namespace kestrel::import::pack
