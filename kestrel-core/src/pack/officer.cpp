#include "kestrel/pack/officer.hpp"

#include "kestrel/pack/decode.hpp"

namespace kestrel::pack {

std::expected<OfficersFile, PackFileError> OfficersFile::from_toml_str(std::string_view path,
                                                                       std::string_view text) {
    return pack::from_toml_str<OfficersFile>(path, text);
}

}  // namespace kestrel::pack
