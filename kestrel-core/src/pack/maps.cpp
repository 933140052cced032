/*
 * Reads the maps file from TOML text, yielding its contents or a `PackFileError`.
 */
#include "kestrel/pack/maps.hpp"

#include "kestrel/pack/decode.hpp"

namespace kestrel::pack {

std::expected<MapsFile, PackFileError> MapsFile::from_toml_str(std::string_view path, std::string_view text) {
    return pack::from_toml_str<MapsFile>(path, text);
}

}  // namespace kestrel::pack
