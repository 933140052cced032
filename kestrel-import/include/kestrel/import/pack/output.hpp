#pragma once

// Where every part of a conversion writes its files. The game's conversion keeps them in memory and
// hands them over at the end; the command-line conversion writes them into a folder, noting each path in
// a marker file first so that a run cut off part-way can be recognised and replaced by the next one.

#include <cstdio>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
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

  private:
    struct CloseFile {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    explicit OutputSink(std::string root) : root_(std::move(root)) {}

    std::string root_;
    OutputFiles files_;
    std::vector<std::string> written_;
    std::optional<std::filesystem::path> folder_;
    std::optional<std::filesystem::path> marker_;
    std::unique_ptr<std::FILE, CloseFile> marker_file_;
};

// Whether `path` is a plain relative path of names joined by `/`: no root, drive, `\`, "." or "..", so
// that it stays inside the folder it is joined to.
[[nodiscard]] bool is_plain_relative_path(std::string_view path);

}  // namespace kestrel::import::pack
