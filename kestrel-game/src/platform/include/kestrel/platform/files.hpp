#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrel::platform {

// The whole file, or an error text naming the path and the reason ("{path}: {reason}").
using ReadResult = std::expected<std::vector<std::uint8_t>, std::string>;

// One whole-file read in flight. It never blocks: each poll answers nothing while the read goes on and the
// result once, when it has finished; later polls answer nothing.
class FileRead {
  public:
    virtual ~FileRead() = default;
    [[nodiscard]] virtual std::optional<ReadResult> poll() = 0;
};

class FileLoader {
  public:
    virtual ~FileLoader() = default;
    // Starts reading the file at a UTF-8 path.
    [[nodiscard]] virtual std::unique_ptr<FileRead> read(const std::string& path) = 0;
};

// Reads files from disk on one background thread, in the order asked. Reads still queued when the loader is
// destroyed finish with an error.
[[nodiscard]] std::unique_ptr<FileLoader> make_disk_loader();

}  // namespace kestrel::platform
