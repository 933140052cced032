/*
 * Reads the classes file from TOML text and writes it back, each direction returning either the
 * result or an error, through the shared pack reader and writer.
 */
#include "kestrel/pack/class.hpp"

#include "kestrel/pack/decode.hpp"
#include "kestrel/read/write.hpp"

namespace kestrel::pack {

std::expected<ClassesFile, PackFileError> ClassesFile::from_toml_str(std::string_view path,
                                                                     std::string_view text) {
    return pack::from_toml_str<ClassesFile>(path, text);
}

std::expected<std::string, std::string> ClassesFile::to_toml_string() const {
    return read::write(*this);
}

}  // namespace kestrel::pack
