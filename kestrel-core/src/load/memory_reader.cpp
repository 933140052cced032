/*
 * Serves pack files from a table in memory, handing out copies of the text.
 */
#include "kestrel/load/memory_reader.hpp"

namespace kestrel::load {

PackFileReader memory_reader(const MemoryFiles& files) {
    // Holds `files` by reference, so it must outlive the reader.
    return [&files](std::string_view path) -> std::expected<std::string, PackError> {
        auto it = files.find(path);
        if (it == files.end()) return std::unexpected(PackError::not_found(std::string(path)));
        return it->second;
    };
}

}  // namespace kestrel::load
