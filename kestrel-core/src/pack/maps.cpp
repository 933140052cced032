#include "kestrel/pack/maps.hpp"

namespace kestrel::pack {

std::expected<MapsFile, PackFileError> MapsFile::from_toml_str(std::string_view path, std::string_view text) {
    return pack::from_toml_str<MapsFile>(path, text);
}

}  // namespace kestrel::pack
