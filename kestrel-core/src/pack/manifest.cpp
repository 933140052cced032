/*
 * Reads a pack manifest from TOML text through the shared pack decoder, yielding the manifest or a
 * `PackFileError`.
 */
#include "kestrel/pack/manifest.hpp"

#include "kestrel/pack/decode.hpp"

namespace kestrel::pack {

std::expected<PackManifest, PackFileError> PackManifest::from_toml_str(std::string_view path,
                                                                       std::string_view text) {
    return pack::from_toml_str<PackManifest>(path, text);
}

}  // namespace kestrel::pack
