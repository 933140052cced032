/*
 * Recognises floppy and hard disk images from their first bytes and the file size.
 * probe_disk_image tries the D88 layout first and then the header shared by FDI and HDI files; a
 * probe accepts a header only if its fields agree with each other and with the real file size. The
 * file extension never decides whether a file is an image, only which of the two kinds the shared
 * header is called.
 */
#include "kestrel/import/edition/disk_image.hpp"
#include "kestrel/util/byte_reader.hpp"

#include <array>

#include <fmt/format.h>

namespace kestrel::import::edition {

namespace {

// A D88 image is at least its 688-byte header (the track table included).
constexpr std::uint64_t d88_min_file = 688;
constexpr std::array<std::string_view, 5> d88_media = {"2D", "2DD", "2HD", "1D", "1DD"};

// Needs at least 36 header bytes, as the last field read is the 32-bit value at offset 32; the
// caller checks this.
std::optional<DiskImage> probe_d88(std::span<const std::uint8_t> h, std::uint64_t file_size) {
    util::ByteReader in(h);
    const std::uint8_t media = h[27];
    // Swaps the two nibbles so that the type in the high one becomes an index: 0x20 gives 2,
    // "2HD". A non-zero low nibble gives 16 or more and is rejected by the range test.
    const unsigned swapped = static_cast<unsigned>((media >> 4) | ((media & 0x0F) << 4));
    if (swapped >= d88_media.size()) return std::nullopt;
    if ((h[26] & ~0x10u) != 0) return std::nullopt;
    if (in.u32le_at(28) != file_size) return std::nullopt;
    const std::uint32_t first_track = in.u32le_at(32);
    // Zero is accepted as a first track that is not there; any other offset must point inside the
    // file.
    if (first_track != 0 && (first_track < 32 || first_track >= file_size)) return std::nullopt;
    return DiskImage{std::string(d88_media[swapped]), DiskImageKind::D88};
}

std::optional<std::uint64_t> checked_mul(std::uint64_t a, std::uint64_t b) {
    std::uint64_t product = 0;
    if (__builtin_mul_overflow(a, b, &product)) return std::nullopt;
    return product;
}

std::optional<DiskImage> probe_fdi(std::span<const std::uint8_t> h, std::uint64_t file_size,
                                   std::string_view extension) {
    util::ByteReader in(h);
    const std::uint32_t reserved = in.u32le_at(0);
    const std::uint32_t header_size = in.u32le_at(8);
    const std::uint32_t data_size = in.u32le_at(12);
    const std::uint32_t sector_size = in.u32le_at(16);
    const std::uint32_t sectors = in.u32le_at(20);
    const std::uint32_t heads = in.u32le_at(24);
    const std::uint32_t cylinders = in.u32le_at(28);
    if (reserved != 0 || header_size < 32) return std::nullopt;
    // Four 32-bit factors can pass 64 bits; such a header describes no image.
    auto size = checked_mul(sector_size, sectors);
    if (size) size = checked_mul(*size, heads);
    if (size) size = checked_mul(*size, cylinders);
    // For example, 1024 bytes by 8 sectors by 2 heads by 77 cylinders must match a data size of
    // 1261568.
    if (!size || *size != data_size) return std::nullopt;
    if (sector_size < 128 || sector_size > 2048 || (sector_size & (sector_size - 1)) != 0)
        return std::nullopt;
    // A zero factor agrees with a data size of zero, so the product test alone would let it
    // through.
    if (sectors == 0 || heads == 0 || cylinders == 0) return std::nullopt;
    // Widened to 64 bits first, so that the sum of two 32-bit values cannot wrap.
    if (std::uint64_t{header_size} + data_size != file_size) return std::nullopt;

    DiskImageKind kind = DiskImageKind::Hdi;
    if (extension == "fdi") {
        kind = DiskImageKind::Fdi;
    } else if (extension == "hdi") {
        // With any other extension the geometry decides: fewer than 3 heads and fewer than 86
        // cylinders make a floppy.
        kind = DiskImageKind::Hdi;
    } else if (heads < 3 && cylinders < 86) {
        kind = DiskImageKind::Fdi;
    }
    return DiskImage{fmt::format("{} cylinders \u00d7 {} heads \u00d7 {} sectors \u00d7 {} bytes", cylinders,
                                 heads, sectors, sector_size),
                     kind};
}

}  // namespace

std::string_view text_of(DiskImageKind kind) {
    switch (kind) {
        case DiskImageKind::D88:
            return "D88";
        case DiskImageKind::Fdi:
            return "Fdi";
        case DiskImageKind::Hdi:
            return "Hdi";
    }
    return "D88";
}

std::optional<DiskImage> probe_disk_image(std::span<const std::uint8_t> header, std::uint64_t file_size,
                                          std::string_view extension) {
    // A header of 32 to 35 bytes, or a file below the D88 minimum, skips the D88 probe but can
    // still match the other layout.
    if (header.size() >= 36 && file_size >= d88_min_file) {
        if (auto d88 = probe_d88(header, file_size)) return d88;
    } else if (header.size() < 32) {
        return std::nullopt;
    }
    return probe_fdi(header, file_size, extension);
}

}  // namespace kestrel::import::edition
