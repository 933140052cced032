#pragma once

// Which edition of the original game an install folder holds, how sure that is, and the findings that
// say why, in plain English for the user.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::import::install {
class InstallFolder;
}

namespace kestrel::import::edition {

enum class EditionId : std::uint8_t { marbleglass, tinderbox, saltmarsh, copperline, unknown };

// "marbleglass", "tinderbox", ...: the form that files and evidence lines use.
std::string_view id_text(EditionId id);
std::string_view display_name(EditionId id);

enum class Confidence : std::uint8_t { high, medium, none };

// "high", "medium" or "none".
std::string_view confidence_word(Confidence confidence);

struct EditionIdentification {
    EditionId id = EditionId::unknown;
    std::string name;
    Confidence confidence = Confidence::none;
    std::vector<std::string> evidence;  // one finding per line, in the order found
    bool forced = false;                // the user chose the edition

    friend bool operator==(const EditionIdentification&, const EditionIdentification&) = default;
};

// Looks at the folder's files and never fails: a file that is missing or cannot be read counts as
// absent.
[[nodiscard]] EditionIdentification identify_edition(const install::InstallFolder& folder);

// The user's choice in place of the automatic result, which it quotes before the automatic evidence.
[[nodiscard]] EditionIdentification forced_edition_identification(EditionId chosen,
                                                                  const EditionIdentification& automatic);

// A DOS/V edition (tinderbox or saltmarsh) found with the given confidence and evidence.
[[nodiscard]] EditionIdentification dos_edition_identification(EditionId id, Confidence confidence,
                                                               std::vector<std::string> evidence);

// The bytes of `text` in EUC-KR (choice 0) or Big5 (choice 1); none when a character has no code there
// or the choice is neither.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> encode_legacy_strict(std::uint8_t choice,
                                                                            std::string_view text);

// The disk-marker header texts of the Korean and the Japanese DOS/V disk sets.
inline constexpr std::string_view korean_disk_header =
    "DOS/V \uce7c\ub4dc\ub8f8 \ubc14\ub974\ub374\ud640\ub984";
inline constexpr std::string_view japanese_disk_header = "DOS/V \u5317\u5dba\u57ce\u8a18";

}  // namespace kestrel::import::edition
