#include "kestrel/pack/battle.hpp"

#include "kestrel/pack/decode.hpp"

namespace kestrel::pack {

std::expected<BattleDef, PackFileError> BattleDef::from_toml_str(std::string_view path,
                                                                 std::string_view text) {
    return pack::from_toml_str<BattleDef>(path, text);
}

}  // namespace kestrel::pack
