#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace kestrel::import::palette {

// 16 colours, each red, green, blue.
using Palette = std::array<std::uint8_t, 48>;

// The nine palettes of the main executable, expanded to 8 bits, and the file offset of the stored bank.
struct PaletteBank {
    std::array<Palette, 9> palettes{};
    std::size_t offset = 0;

    friend bool operator==(const PaletteBank&, const PaletteBank&) = default;
};

// No bank was found (no candidates), or several were.
struct PaletteBankError {
    std::vector<std::size_t> candidates{};  // offsets, ascending

    [[nodiscard]] std::string text() const;
};

// The 8-bit value of a stored 4-bit colour value: v * 16 + (v >> 2) * 5.
constexpr std::uint8_t expand_colour(std::uint8_t v) {
    return static_cast<std::uint8_t>((v << 4) | (v & 0x0C) | (v >> 2));
}

// Finds the one bank of 9 x 48 bytes of 4-bit values (blue, red, green per colour) that ends right before
// the bytes 80 40 20 10 and whose palette 5 equals palette 8.
[[nodiscard]] std::expected<PaletteBank, PaletteBankError> find_palette_bank(
    std::span<const std::uint8_t> exe);

}  // namespace kestrel::import::palette
