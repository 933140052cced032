/*
 * Reads the items file from TOML text into an `ItemsFile` or a `PackFileError`, and serializes the
 * current contents back to TOML through the shared writer.
 */
#include "kestrel/pack/item.hpp"

#include "kestrel/pack/decode.hpp"
#include "kestrel/read/write.hpp"

namespace kestrel::pack {

std::expected<ItemsFile, PackFileError> ItemsFile::from_toml_str(std::string_view path,
                                                                 std::string_view text) {
    return pack::from_toml_str<ItemsFile>(path, text);
}

std::expected<std::string, std::string> ItemsFile::to_toml_string() const {
    return read::write(*this);
}

}  // namespace kestrel::pack
