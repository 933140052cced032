/*
 * Reads the strategies file from TOML text and turns it back into TOML, leaving the field handling
 * in both directions to the shared decoder and writer.
 */
#include "kestrel/pack/strategy.hpp"

#include "kestrel/pack/decode.hpp"
#include "kestrel/read/write.hpp"

namespace kestrel::pack {

std::expected<StrategiesFile, PackFileError> StrategiesFile::from_toml_str(std::string_view path,
                                                                           std::string_view text) {
    return pack::from_toml_str<StrategiesFile>(path, text);
}

std::expected<std::string, std::string> StrategiesFile::to_toml_string() const {
    return read::write(*this);
}

}  // namespace kestrel::pack
