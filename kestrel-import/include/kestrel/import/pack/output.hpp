#pragma once

// Where every part of a conversion writes its files. The game's conversion keeps them in memory and
// hands them over at the end; the command-line conversion writes them into a folder, noting each path in
// a marker file first so that a run cut off part-way can be recognised and replaced by the next one.
// In a folder nothing is ever followed through a link: whatever stands at a name is removed itself, files
// are made new, and a folder on the way that is a link stops the write with an error.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrel/import/install/folder.hpp"
#include "kestrel/import/pack/error.hpp"

namespace kestrel::import::pack {

// The converted files by pack-relative path (`/`-separated), in path order; each entry is one file.
using OutputFiles = std::map<std::string, install::Bytes, std::less<>>;
using OutputFile = OutputFiles::value_type;

// The duel view's pictures, the files to write in the order left, right, officer strips, terrain stages;
// or the one message that says why no duel picture could be made.
using DuelPictures = std::expected<std::vector<OutputFile>, std::string>;

// The file in an output folder while a run writes it; it lists every path the run wrote, one a line.
inline constexpr std::string_view kPartialMarker = ".kestrel-import-partial";

class OutputSink {
  public:
    // A sink that keeps the files in memory; `root` only names them in error texts.
    [[nodiscard]] static OutputSink memory(std::string root = "original") {
        return OutputSink(std::move(root));
    }
    // A sink that writes under `root`, which it makes when missing, with the marker of an unfinished
    // run opened in it.
    [[nodiscard]] static std::expected<OutputSink, ImportError> folder(const std::filesystem::path& root);

    // Stores the bytes under `path`, replacing what an earlier write left there, and records the path.
    // In memory nothing can fail; in a folder the path is noted in the marker before the file is made,
    // and a picture whose image data is stored is deflated on its way there.
    [[nodiscard]] std::expected<void, ImportError> write(std::string_view path, install::Bytes bytes);
    [[nodiscard]] std::expected<void, ImportError> write(std::string_view path, std::string_view text);

    // Folder mode: the run is complete, so its marker goes.
    [[nodiscard]] std::expected<void, ImportError> finish();
    // Folder mode: the run ended with an error; the files it wrote and its marker are removed.
    void discard();

    [[nodiscard]] bool in_folder() const { return folder_.has_value(); }
    [[nodiscard]] const std::string& root() const { return root_; }
    // The marker's path while a folder run is unfinished.
    [[nodiscard]] const std::optional<std::filesystem::path>& marker() const { return marker_; }
    // Memory mode only: a folder sink keeps no bytes.
    [[nodiscard]] const OutputFiles& files() const { return files_; }
    // Every path written, in write order, repeats kept.
    [[nodiscard]] const std::vector<std::string>& written() const { return written_; }
    [[nodiscard]] std::vector<std::string>& written() { return written_; }
    // True when `path` is among the paths written.
    [[nodiscard]] bool wrote(std::string_view path) const;
    // Hands the files over; the sink holds none afterwards.
    [[nodiscard]] OutputFiles take_files() { return std::exchange(files_, {}); }

    // The open marker file; its handle belongs to the system below.
    struct MarkerFile;
    struct CloseMarker {
        void operator()(MarkerFile* file) const;
    };

  private:
    explicit OutputSink(std::string root) : root_(std::move(root)) {}

    std::string root_;
    OutputFiles files_;
    std::vector<std::string> written_;
    std::optional<std::filesystem::path> folder_;
    std::optional<std::filesystem::path> marker_;
    std::unique_ptr<MarkerFile, CloseMarker> marker_file_;
};

// Whether `path` is a plain relative path of names joined by `/`: no root, drive, `\`, "." or "..", so
// that it stays inside the folder it is joined to.
[[nodiscard]] bool is_plain_relative_path(std::string_view path);

// The folder as typed, compared by its names: `.` and `..` worked out and no trailing separator, so
// that "out/", "out//" and "./out" are "out".
[[nodiscard]] std::filesystem::path normal_folder(const std::filesystem::path& folder);

// Folder operations under `root` for a plain relative `path`, none of which follows a link on the way
// or at the name. `root` itself is the caller's folder and is taken as it is.
enum class Removal : std::uint8_t { removed, absent, passes_a_link, folder };
// Removes what stands at the name (a file, a link itself, a FIFO); a folder there stays.
[[nodiscard]] std::expected<Removal, ImportError> remove_entry(const std::filesystem::path& root,
                                                               std::string_view path);
// Removes the folder at `path` when it is empty and a real folder.
void remove_empty_folder(const std::filesystem::path& root, std::string_view path);
// Writes a new file at `path`, making the folders on the way and replacing what stands at the name.
[[nodiscard]] std::expected<void, ImportError> write_new_file(const std::filesystem::path& root,
                                                              std::string_view path,
                                                              std::span<const std::uint8_t> bytes);
// Moves the file at `path` under `from` to `path` under `to`, making the folders on the way under `to`;
// what stands at the name there is replaced.
[[nodiscard]] std::expected<void, ImportError> move_entry(const std::filesystem::path& from,
                                                          const std::filesystem::path& to,
                                                          std::string_view path);
// Why a file cannot be put at `path` under `root` without following a link: a link or a non-folder where
// one of its folders goes, or a real folder at the name; none when nothing is in the way.
[[nodiscard]] std::optional<ImportError> in_the_way(const std::filesystem::path& root, std::string_view path);

// The error text of a write that would pass a link.
inline constexpr std::string_view kPassesALink =
    "a link stands here, and the converter never writes through a link (remove it or choose another "
    "out folder)";

}  // namespace kestrel::import::pack
