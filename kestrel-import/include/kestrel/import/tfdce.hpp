#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace kestrel::import {

// A four-plane bitmap: plane p holds bytes_per_row * rows bytes from p * bytes_per_row * rows, row-major,
// eight pixels a byte with the leftmost pixel in the top bit.
struct PlanarImage {
    std::vector<std::uint8_t> planes{};
    std::size_t bytes_per_row = 0;
    std::size_t rows = 0;
    std::size_t width = 0;   // 8 * bytes_per_row
    std::size_t height = 0;  // rows

    bool operator==(const PlanarImage&) const = default;
};

struct TfdceError {
    enum class Kind : std::uint8_t {
        DataEnds,            // offset
        EmptyImage,          // value = bytes per row, count = rows
        UnknownMethod,       // plane, value = method
        NeverWritten,        // plane
        DictionaryWord,      // offset, value = word number, count = dictionary size
        ReadsBeforeDecoded,  // offset, plane
        BackReference,       // offset, value = distance
        ImageComplete,       // offset = read position, count = input length
    };
    Kind kind = Kind::DataEnds;
    std::size_t offset = 0;
    std::size_t plane = 0;
    std::size_t value = 0;
    std::size_t count = 0;

    [[nodiscard]] std::string text() const;
    bool operator==(const TfdceError&) const = default;
};

// Decodes one TF-DCE image. The label and the palette block of the header are skipped.
[[nodiscard]] std::expected<PlanarImage, TfdceError> tfdce_decode(std::span<const std::uint8_t> bytes);

}  // namespace kestrel::import
