/*
 * Reads the terrain file from TOML text and writes it back, with a `PackFileError` for a failed
 * read and a plain string for a failed write.
 */
#include "kestrel/pack/terrain.hpp"

#include "kestrel/pack/decode.hpp"
#include "kestrel/read/write.hpp"

namespace kestrel::pack {

std::expected<TerrainFile, PackFileError> TerrainFile::from_toml_str(std::string_view path,
                                                                     std::string_view text) {
    return pack::from_toml_str<TerrainFile>(path, text);
}

std::expected<std::string, std::string> TerrainFile::to_toml_string() const {
    return read::write(*this);
}

}  // namespace kestrel::pack
