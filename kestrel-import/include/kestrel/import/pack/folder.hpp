#pragma once

// The command-line conversions into a folder: the original-mode pack the game mounts with `--data`, and
// the overlay of converted pictures and music the game lays over its own pack with `--original`. Both
// refuse a folder that overlaps the install or holds anything but an earlier run of the same kind, and
// replace such a run (finished, or cut off part-way and so still holding its marker).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/import/edition/identify.hpp"
#include "kestrel/import/pack/convert.hpp"
#include "kestrel/import/pack/error.hpp"
#include "kestrel/import/pack/manifest.hpp"
#include "kestrel/load/base_data.hpp"

namespace kestrel::import::pack {

// The path made absolute with its links resolved as far as it exists, so that two names of one folder
// compare equal.
[[nodiscard]] std::filesystem::path resolved_path(const std::filesystem::path& path);

// The base pack's folder as a pack written to `output` names it in `extends`: its relative path from
// `output`, with "/" separators. A pack names its parent only by a relative path, and none leads from one
// drive (or network share) to another: then the error says so and what the player can choose instead.
[[nodiscard]] std::expected<std::string, std::string> extends_from(const std::filesystem::path& output,
                                                                   const std::filesystem::path& base);

enum class OutputKind : std::uint8_t { extraction, original_pack };

// The file that ends a finished run of the kind: "index.json" or "original-pack.json".
[[nodiscard]] std::string_view finished_run_file(OutputKind kind);

inline constexpr std::string_view kOverlayIndexFile = "index.json";
inline constexpr std::string_view kOverlayFormat = "vardenholm-original-overlay";
inline constexpr std::uint32_t kOverlayFormatVersion = 1;

// What is in the way in an output folder, worked out before anything is written.
struct OutputFolderPlan {
    std::filesystem::path folder;
    // The files of an earlier run to remove first (plain relative paths, its marker and index among them).
    std::vector<std::string> previous;
};

// The output folder must not lie inside the install nor hold it, and must be missing, empty, or hold an
// earlier run of `kind` (one with an unfinished run's marker counts whatever its kind). The folder is
// compared by its names as normal_folder gives them.
[[nodiscard]] std::expected<OutputFolderPlan, ImportError> check_output_folder(
    const std::filesystem::path& output, const std::filesystem::path& install, OutputKind kind);

// Removes the earlier run's files, and the folders that held only them. Nothing is followed through a
// link, so nothing outside the folder goes.
[[nodiscard]] std::expected<void, ImportError> clear_previous_run(const OutputFolderPlan& plan);

// The install converted into the folder `output`, as the game would convert it, with what `chain` asks
// for (music, art, edition). `chain.extends` is the base pack as seen from `output`. The run converts into
// a staging folder beside `output` and only then puts its files in place of the earlier run's, so a run
// that fails leaves `output` as it was, or (cut off while the files move over) holding the marker that
// lets the next run replace it.
[[nodiscard]] std::expected<OriginalPackManifest, ImportError> convert_install_to_folder(
    const std::filesystem::path& install, const std::filesystem::path& output,
    const load::BaseGameData& chain, const ConversionProgressCallback& progress);

// One file of an overlay, as its index lists it.
struct OverlayFile {
    std::string path;
    std::uint64_t size = 0;
    std::string sha256;

    friend bool operator==(const OverlayFile&, const OverlayFile&) = default;
};

struct OverlayIndex {
    edition::EditionIdentification edition;
    std::vector<OverlayFile> files;  // in path order
};

// index.json: `format`, `format_version`, `tool`, `edition` and `files`, pretty, ending in a line feed.
[[nodiscard]] std::string overlay_index_text(const OverlayIndex& index);

// Whether the converted file at `path` stands in for a file of the base pack (`base_files`, its
// pack-relative paths): a picture at the same path, or a song of the same key (the base's songs may
// be Ogg where the converted ones are WAV).
[[nodiscard]] bool stands_in_for_base_file(std::string_view path,
                                           const std::set<std::string, std::less<>>& base_files);

// Whether an overlay carries the converted file at `path`: not the tileset, whose description the game
// takes from its pack, so it stays the base's with the picture that description fits.
[[nodiscard]] bool overlay_keeps(std::string_view path);

// The install converted in memory, then the files that stand in for the base pack's written into
// `output` with index.json.
[[nodiscard]] std::expected<OverlayIndex, ImportError> extract_install_to_folder(
    const std::filesystem::path& install, const std::filesystem::path& output,
    const load::BaseGameData& chain, const std::set<std::string, std::less<>>& base_files,
    const ConversionProgressCallback& progress);

}  // namespace kestrel::import::pack
