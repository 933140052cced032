/*
 * Parses TOML text into an IconIndex, handing back the reader's error text on failure.
 */
#include "kestrel/game/assets/icon_index.hpp"

#include "kestrel/read/document.hpp"

namespace kestrel::game::assets {

std::expected<IconIndex, std::string> IconIndex::from_toml_str(std::string_view text) {
    return read::from_toml_text<IconIndex>(text);
}

}  // namespace kestrel::game::assets
