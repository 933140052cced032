#pragma once

// Test side: a palette bank whose colours all differ, and the PNG a step wrote, decoded.

#include <gtest/gtest.h>

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "kestrel/import/pack/output.hpp"
#include "kestrel/import/palette/bank.hpp"
#include "kestrel/import/png/read.hpp"

namespace kestrel::import::testing {

inline palette::PaletteBank distinct_palette_bank() {
    palette::PaletteBank bank;
    for (std::size_t p = 0; p < bank.palettes.size(); ++p)
        for (std::size_t i = 0; i < 48; ++i)
            bank.palettes[p][i] = static_cast<std::uint8_t>(p * 20 + i);
    return bank;
}

// The bank above, or PRIME.EXE's failure to give one.
inline std::expected<palette::PaletteBank, std::string> bank_or_failure(bool found, std::string failure) {
    if (found) return distinct_palette_bank();
    return std::unexpected(std::move(failure));
}

// The decoded picture at `path`, or none (with a failure recorded) when it was not written or is no PNG.
inline std::optional<png::PngImage> written_png(const pack::OutputSink& sink, std::string_view path) {
    const auto file = sink.files().find(path);
    if (file == sink.files().end()) {
        ADD_FAILURE() << path << " was not written";
        return std::nullopt;
    }
    auto png = png::decode_png(file->second);
    if (!png) {
        ADD_FAILURE() << path << ": " << png.error();
        return std::nullopt;
    }
    return std::move(*png);
}

}  // namespace kestrel::import::testing
