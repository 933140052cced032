/*
 * Converts a battle definition from TOML text and back, giving a located file error on reading and
 * a plain string error on writing.
 */
#include "kestrel/pack/battle.hpp"

#include "kestrel/pack/decode.hpp"
#include "kestrel/read/write.hpp"

namespace kestrel::pack {

std::expected<BattleDef, PackFileError> BattleDef::from_toml_str(std::string_view path,
                                                                 std::string_view text) {
    // The `pack::` qualifier is needed, because a bare `from_toml_str` would find this member
    // instead of the template.
    return pack::from_toml_str<BattleDef>(path, text);
}

std::expected<std::string, std::string> BattleDef::to_toml_string() const {
    return read::write(*this);
}

}  // namespace kestrel::pack
