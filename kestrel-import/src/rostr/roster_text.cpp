#include "rostr/roster_text.hpp"

// TODO(edition): ASCII-only stand-in for the legacy decoders; removed when they land on main.

namespace kestrel::import::rostr {

namespace {
std::string ascii(std::span<const std::uint8_t> bytes) {
    std::string out;
    for (std::uint8_t b : bytes)
        out += b < 0x80 ? static_cast<char>(b) : '?';
    return out;
}
}  // namespace

std::string decode_roster_text(std::span<const std::uint8_t> bytes, bool) {
    return ascii(bytes);
}

std::string decode_roster_kana(std::span<const std::uint8_t> bytes) {
    return ascii(bytes);
}

}  // namespace kestrel::import::rostr
