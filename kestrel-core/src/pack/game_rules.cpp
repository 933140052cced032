/*
 * Reads the game rules from TOML text, with the path passed along for error reports, and writes
 * them back as text or a string error.
 */
#include "kestrel/pack/game_rules.hpp"

#include "kestrel/pack/decode.hpp"
#include "kestrel/read/write.hpp"

namespace kestrel::pack {

std::expected<GameRules, PackFileError> GameRules::from_toml_str(std::string_view path,
                                                                 std::string_view text) {
    return pack::from_toml_str<GameRules>(path, text);
}

std::expected<std::string, std::string> GameRules::to_toml_string() const {
    return read::write(*this);
}

}  // namespace kestrel::pack
