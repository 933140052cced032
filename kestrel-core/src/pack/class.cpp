#include "kestrel/pack/class.hpp"

namespace kestrel::pack {

std::expected<ClassesFile, PackFileError> ClassesFile::from_toml_str(std::string_view path,
                                                                     std::string_view text) {
    return pack::from_toml_str<ClassesFile>(path, text);
}

}  // namespace kestrel::pack
