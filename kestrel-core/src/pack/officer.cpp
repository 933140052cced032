/*
 * Reads the officers file from TOML text through the shared pack decoder and writes it back
 * through the generic writer, with failures returned as values.
 */
#include "kestrel/pack/officer.hpp"

#include "kestrel/pack/decode.hpp"
#include "kestrel/read/write.hpp"

namespace kestrel::pack {

std::expected<OfficersFile, PackFileError> OfficersFile::from_toml_str(std::string_view path,
                                                                       std::string_view text) {
    return pack::from_toml_str<OfficersFile>(path, text);
}

std::expected<std::string, std::string> OfficersFile::to_toml_string() const {
    return read::write(*this);
}

}  // namespace kestrel::pack
