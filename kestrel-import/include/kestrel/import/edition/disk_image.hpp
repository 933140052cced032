#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrel::import::edition {

enum class DiskImageKind : std::uint8_t { D88, Fdi, Hdi };

// "D88", "Fdi" or "Hdi": the form the edition evidence shows.
std::string_view text_of(DiskImageKind kind);

struct DiskImage {
    std::string description;
    DiskImageKind kind = DiskImageKind::D88;

    friend bool operator==(const DiskImage&, const DiskImage&) = default;
};

// The bytes a caller reads from the start of a file before asking what image it is.
inline constexpr std::size_t disk_image_header_bytes = 688;

// Recognises a D88, FDI or HDI header from the first bytes of a file. `extension` is the lower-cased part
// of the file name after its last dot (empty without one); it only tells FDI from HDI.
[[nodiscard]] std::optional<DiskImage> probe_disk_image(std::span<const std::uint8_t> header,
                                                        std::uint64_t file_size, std::string_view extension);

}  // namespace kestrel::import::edition
