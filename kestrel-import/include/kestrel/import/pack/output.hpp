#pragma once

// Where every part of a conversion writes its files. The game's conversion keeps them in memory and
// hands them over at the end.

#include <expected>
#include <map>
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

class OutputSink {
  public:
    // A sink that keeps the files in memory; `root` only names them in error texts.
    [[nodiscard]] static OutputSink memory(std::string root = "original") {
        return OutputSink(std::move(root));
    }

    // Stores the bytes under `path`, replacing what an earlier write left there, and records the path.
    // In memory nothing can fail; the error is a write to disk's.
    [[nodiscard]] std::expected<void, ImportError> write(std::string_view path, install::Bytes bytes);
    [[nodiscard]] std::expected<void, ImportError> write(std::string_view path, std::string_view text);

    [[nodiscard]] const std::string& root() const { return root_; }
    [[nodiscard]] const OutputFiles& files() const { return files_; }
    // Every path written, in write order, repeats kept.
    [[nodiscard]] const std::vector<std::string>& written() const { return written_; }
    [[nodiscard]] std::vector<std::string>& written() { return written_; }
    // True when `path` is among the paths written.
    [[nodiscard]] bool wrote(std::string_view path) const;
    // Hands the files over; the sink holds none afterwards.
    [[nodiscard]] OutputFiles take_files() { return std::exchange(files_, {}); }

  private:
    explicit OutputSink(std::string root) : root_(std::move(root)) {}

    std::string root_;
    OutputFiles files_;
    std::vector<std::string> written_;
};

}  // namespace kestrel::import::pack
