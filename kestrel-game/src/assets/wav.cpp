/*
 * Locates the sample format and the samples of a WAV file held in memory, without copying the
 * samples. open walks the chunks from the front, lets read_fmt decode each "fmt " chunk it meets
 * and stops at the first "data" chunk. Errors carry a flag that separates bytes not laid out as
 * WAV from a WAV that is cut short or uses an unsupported format.
 */
#include "assets/wav.hpp"

#include <optional>

#include <fmt/core.h>

#include "kestrel/util/byte_reader.hpp"

namespace kestrel::game::assets::wav {
namespace {

constexpr std::uint16_t kPcm = 1;
constexpr std::uint16_t kFloat = 3;
constexpr std::uint16_t kExtensible = 0xFFFE;
// The sub-format GUID of an extensible "fmt " chunk after its first two bytes (the format code).
constexpr std::uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

Error format_error(std::string reason) {
    return {true, std::move(reason)};
}
Error read_error(std::string reason) {
    return {false, std::move(reason)};
}

std::expected<Format, Error> read_fmt(std::span<const std::uint8_t> body) {
    if (body.size() < 16) return std::unexpected(format_error("the fmt chunk is too short"));
    util::ByteReader in(body);
    Format f;
    std::uint16_t tag = in.u16le_at(0);
    f.channels = in.u16le_at(2);
    f.sample_rate = in.u32le_at(4);
    f.block_align = in.u16le_at(12);
    f.bits = in.u16le_at(14);
    if (tag == kExtensible) {
        // The extensible layout takes 40 bytes: 16 basic ones, 2 for the extension's size and 22
        // for the extension.
        if (body.size() < 40 || in.u16le_at(16) < 22)
            return std::unexpected(format_error("the extensible fmt chunk is too short"));
        const std::uint16_t valid_bits = in.u16le_at(18);
        // The format code fills bytes 24 and 25, so the tail is compared at 26 to 39.
        for (std::size_t i = 0; i < sizeof kGuidTail; ++i)
            if (in.u8_at(26 + i) != kGuidTail[i])
                return std::unexpected(read_error("unsupported extensible sample format"));
        // The inner code replaces the extensible tag, so the checks below serve both layouts.
        tag = in.u16le_at(24);
        if (valid_bits > f.bits)
            return std::unexpected(
                read_error(fmt::format("{} valid bits in {}-bit samples", valid_bits, f.bits)));
    }
    if (tag == kPcm) {
        f.kind = SampleKind::Integer;
    } else if (tag == kFloat) {
        f.kind = SampleKind::Float;
    } else {
        return std::unexpected(read_error(fmt::format("unsupported wav format tag {:#06x}", tag)));
    }
    return f;
}

}  // namespace

// The returned data is a view into bytes, which must outlive the File.
std::expected<File, Error> open(std::span<const std::uint8_t> bytes) {
    util::ByteReader in(bytes);
    if (bytes.size() < 12 || !in.id_at(0, "RIFF") || !in.id_at(8, "WAVE"))
        return std::unexpected(format_error("not a RIFF/WAVE file"));
    const std::uint64_t size = bytes.size();
    std::optional<Format> format;
    // Positions are 64-bit so that adding a 32-bit chunk size cannot wrap, even where size_t is 32
    // bits wide.
    std::uint64_t at = 12;
    while (at + 8 <= size) {
        const auto pos = static_cast<std::size_t>(at);
        const std::uint64_t body_size = in.u32le_at(pos + 4);
        const std::uint64_t body_end = at + 8 + body_size;
        const bool is_fmt = in.id_at(pos, "fmt ");
        const bool is_data = in.id_at(pos, "data");
        if (is_data && !format)
            return std::unexpected(format_error("the data chunk comes before a fmt chunk"));
        // Other chunks may claim to run past the end: that ends the loop and gives the error after
        // it.
        if ((is_fmt || is_data) && body_end > size)
            return std::unexpected(read_error("unexpected end of file inside a chunk"));
        if (is_data) return File{*format, bytes.subspan(pos + 8, static_cast<std::size_t>(body_size))};
        if (is_fmt) {
            auto read = read_fmt(bytes.subspan(pos + 8, static_cast<std::size_t>(body_size)));
            if (!read) return std::unexpected(std::move(read.error()));
            format = *read;
        }
        // Chunks start at even offsets. A 5-byte body in a chunk at 12 ends at 25, so the next
        // chunk is at 26.
        at = body_end + (body_size & 1);
    }
    return std::unexpected(read_error("unexpected end of file before the data chunk"));
}

}  // namespace kestrel::game::assets::wav
