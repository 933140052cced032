#pragma once

// Where the roster's texts are decoded.
// TODO(edition): stand-in until the legacy text decoders are on main; then these become calls to them.

#include <cstdint>
#include <span>
#include <string>

namespace kestrel::import::rostr {

std::string decode_roster_text(std::span<const std::uint8_t> bytes, bool big5);
std::string decode_roster_kana(std::span<const std::uint8_t> bytes);

}  // namespace kestrel::import::rostr
