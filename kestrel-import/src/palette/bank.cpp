/*
 * Finds the palette bank in an executable by its shape, not by a fixed offset, and converts it to
 * RGB. A candidate is 432 bytes of small values directly before a four-byte marker, and exactly
 * one must exist; otherwise the error carries the offsets found.
 */
#include "kestrel/import/palette/bank.hpp"

#include <algorithm>
#include <iterator>

#include <fmt/format.h>

namespace kestrel::import::palette {

namespace {

// Nine palettes of 16 colours at 3 bytes each, 432 bytes in all.
constexpr std::size_t bank_bytes = 9 * 48;
constexpr std::array<std::uint8_t, 4> marker{0x80, 0x40, 0x20, 0x10};

// The caller must ensure that bank_bytes lie before i and four bytes from i on, as neither is
// checked here.
bool is_bank_before(std::span<const std::uint8_t> exe, std::size_t i) {
    if (!std::equal(marker.begin(), marker.end(), exe.begin() + static_cast<std::ptrdiff_t>(i))) return false;
    const auto bank = exe.subspan(i - bank_bytes, bank_bytes);
    if (std::any_of(bank.begin(), bank.end(), [](std::uint8_t v) { return v > 15; })) return false;
    // The palettes at index 5 and 8 must be identical, which weeds out chance hits.
    return std::equal(bank.begin() + 5 * 48, bank.begin() + 6 * 48, bank.begin() + 8 * 48);
}

}  // namespace

std::string PaletteBankError::text() const {
    if (candidates.empty()) {
        return "no palette bank (9 \u00d7 48 bytes of 4-bit values followed by 80 40 20 10) found";
    }
    std::string out = "several palette bank candidates at ";
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (i > 0) out += ", ";
        fmt::format_to(std::back_inserter(out), "{:#x}", candidates[i]);
    }
    return out;
}

std::expected<PaletteBank, PaletteBankError> find_palette_bank(std::span<const std::uint8_t> exe) {
    std::vector<std::size_t> candidates;
    // i + 4 <= size keeps the bound free of unsigned underflow in a short input.
    for (std::size_t i = bank_bytes; i + marker.size() <= exe.size(); ++i) {
        if (is_bank_before(exe, i)) candidates.push_back(i - bank_bytes);
    }
    if (candidates.size() != 1) return std::unexpected(PaletteBankError{std::move(candidates)});

    PaletteBank bank;
    bank.offset = candidates.front();
    const std::uint8_t* stored = exe.data() + bank.offset;
    for (std::size_t j = 0; j < 9; ++j) {
        for (std::size_t c = 0; c < 16; ++c) {
            // The stored order is blue, red, green, whatever the variable name suggests: stored 1,
            // 2, 3 becomes the expanded forms of 2, 3, 1.
            const std::uint8_t* bgr = stored + 48 * j + 3 * c;
            std::uint8_t* rgb = bank.palettes[j].data() + 3 * c;
            rgb[0] = expand_colour(bgr[1]);
            rgb[1] = expand_colour(bgr[2]);
            rgb[2] = expand_colour(bgr[0]);
        }
    }
    return bank;
}

}  // namespace kestrel::import::palette
