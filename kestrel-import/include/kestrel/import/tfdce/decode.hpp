#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace kestrel::import::tfdce {

// A four-plane bitmap: plane p holds bytes_per_row * rows bytes from p * bytes_per_row * rows, row-major,
// eight pixels a byte with the leftmost pixel in the top bit.
struct PlanarImage {
    std::vector<std::uint8_t> planes{};
    std::size_t bytes_per_row = 0;
    std::size_t rows = 0;
    std::size_t width = 0;   // 8 * bytes_per_row
    std::size_t height = 0;  // rows

    friend bool operator==(const PlanarImage&, const PlanarImage&) = default;
};

// Why an image did not decode. Offsets are of the input's bytes.
struct TfdceError {
    struct DataEnds {
        std::uint64_t offset;  // where a byte was needed
    };
    struct EmptyImage {
        std::uint64_t bytes_per_row, rows;
    };
    struct UnknownMethod {
        std::uint64_t plane, method;
    };
    struct NeverWritten {
        std::uint64_t plane;  // the lowest one
    };
    struct DictionaryWord {
        std::uint64_t offset, word, words;
    };
    struct ReadsBeforeDecoded {
        std::uint64_t offset, plane;
    };
    struct BackReference {
        std::uint64_t offset, distance;
    };
    struct ImageComplete {
        std::uint64_t position, length;
    };
    std::variant<DataEnds, EmptyImage, UnknownMethod, NeverWritten, DictionaryWord, ReadsBeforeDecoded,
                 BackReference, ImageComplete>
        kind;

    [[nodiscard]] std::string text() const;
};

// Decodes one TF-DCE image. The label and the palette block of the header are skipped.
[[nodiscard]] std::expected<PlanarImage, TfdceError> tfdce_decode(std::span<const std::uint8_t> bytes);

}  // namespace kestrel::import::tfdce
