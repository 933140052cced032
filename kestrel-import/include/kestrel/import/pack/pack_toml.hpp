#pragma once

// pack.toml of the converted pack, built as text from fixed templates: a comment header, a fixed key
// order and the original game's screen-frame layout.

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/import/edition/identify.hpp"

namespace kestrel::import::pack {

// x, y, width, height in pixels.
using Area = std::array<std::uint32_t, 4>;

// "[x, y, w, h]".
[[nodiscard]] std::string format_area(const Area& area);

// A text from data made fit for a comment line: our TOML reader refuses the controls but tab in a
// comment, and a line feed would end it, so C0 controls but tab and U+007F become U+FFFD, as does every
// byte that is no UTF-8.
[[nodiscard]] std::string comment_text(std::string_view text);

// One rules file written: its key in `[rules]` (game, terrain, classes, strategies, items) and its path.
struct RulesEntry {
    std::string key;
    std::string path;

    friend bool operator==(const RulesEntry&, const RulesEntry&) = default;
};

// What the conversion wrote, in the order the document lists it.
struct PackTomlInput {
    std::string extends;  // the base pack's folder, relative to the converted pack's, `/`-separated
    edition::EditionId edition = edition::EditionId::unknown;
    bool maps = false;  // maps/original.toml was written
    std::vector<std::string> battles;
    std::vector<std::string> dramas;
    bool campaign = false;
    bool officers = false;
    std::vector<RulesEntry> rules;
    bool battle_frame = false;
    bool camp_frame = false;
    bool status_frame = false;
};

// The document, or the message that rejects `extends` (empty, absolute, starting with `/`, or holding a
// `\` or a `:`), which is checked before anything else.
[[nodiscard]] std::expected<std::string, std::string> write_pack_toml(const PackTomlInput& input);

}  // namespace kestrel::import::pack
