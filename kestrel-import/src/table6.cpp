/*
 * Reads an archive that opens with 6-byte records, each a 32-bit offset and a 16-bit size,
 * followed directly by the entry data. No count is stored, so parse finds the number of records by
 * following the chain until records plus data equal the file length. The resulting archive hands
 * out byte views by index, and table6_entry_png carries one view through TF-DCE decoding,
 * conversion to pixels and PNG encoding, turning a failure at any of these stages into text.
 */
#include "kestrel/import/table6.hpp"

#include <fmt/format.h>

#include "kestrel/import/indexed_png.hpp"
#include "kestrel/import/planar.hpp"
#include "kestrel/import/tfdce.hpp"

namespace kestrel::import {

std::string Table6Error::text() const {
    switch (kind) {
        case Kind::TooShort:
            return fmt::format("6-byte table: file too short ({} bytes)", length);
        case Kind::FirstOffset:
            return fmt::format(
                "6-byte table: first offset is {:#x}, expected 0 (offsets are relative to the data area)",
                offset);
        case Kind::ChainBroken:
            return fmt::format("6-byte table: entry {} starts at {:#x}, expected {:#x}", index, offset,
                               expected);
        // Here `index` is the number of entries read so far and `expected` the file size they
        // would need, not a position and an offset as in ChainBroken.
        case Kind::TooMany:
            return fmt::format("6-byte table: with {} entries the file would need {:#x} bytes but has {:#x}",
                               index, expected, length);
        case Kind::NoEnd:
            return fmt::format(
                "6-byte table: {} chained entries fill the file ({:#x} bytes) without ending at its end",
                index, length);
    }
    return {};
}

namespace {

constexpr std::size_t record_bytes = 6;

Table6Entry read_record(std::span<const std::uint8_t> file, std::size_t i) {
    // No bounds check: the caller must know that the file holds at least 6 * (i + 1) bytes. Bytes
    // 10 00 00 00 20 00 give offset 0x10 and size 0x20.
    const std::uint8_t* p = file.data() + record_bytes * i;
    return Table6Entry{.offset = static_cast<std::uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16) |
                                                            (static_cast<std::uint32_t>(p[3]) << 24)),
                       .size = static_cast<std::uint16_t>(p[4] | (p[5] << 8))};
}

}  // namespace

std::expected<Table6Archive, Table6Error> Table6Archive::parse(std::span<const std::uint8_t> file) {
    using Kind = Table6Error::Kind;
    const std::size_t length = file.size();
    if (length < record_bytes) return std::unexpected(Table6Error{.kind = Kind::TooShort, .length = length});
    std::vector<Table6Entry> entries{read_record(file, 0)};
    if (entries[0].offset != 0) {
        return std::unexpected(Table6Error{.kind = Kind::FirstOffset, .offset = entries[0].offset});
    }
    // The entries chain: each starts where the one before ends, and the last one ends at the end of the file.
    std::uint64_t expected = entries[0].size;
    for (;;) {
        const std::size_t i = entries.size();
        // File size if the table had exactly i records. With sizes 10 and 20 in a 42-byte file,
        // one record needs 6 + 10 = 16, so reading goes on; two need 12 + 30 = 42, which ends the
        // table.
        const std::uint64_t needed = record_bytes * i + expected;
        if (needed == length) break;
        if (needed > length) {
            return std::unexpected(
                Table6Error{.kind = Kind::TooMany, .length = length, .index = i, .expected = needed});
        }
        // Record i would no longer fit in the file, so this test must come before read_record.
        if (i == length / record_bytes) {
            return std::unexpected(Table6Error{.kind = Kind::NoEnd, .length = length, .index = i});
        }
        const Table6Entry entry = read_record(file, i);
        if (entry.offset != expected) {
            return std::unexpected(Table6Error{
                .kind = Kind::ChainBroken, .index = i, .offset = entry.offset, .expected = expected});
        }
        expected += entry.size;
        entries.push_back(entry);
    }
    return Table6Archive(file, std::move(entries));
}

std::span<const std::uint8_t> Table6Archive::entry(std::size_t index) const {
    if (index >= entries_.size()) return {};
    const Table6Entry& e = entries_[index];
    // Offsets count from the end of the records, so entry 1 of a table with sizes 10 and 20 starts
    // at 12 + 10 = 22. The chain check in parse keeps the range inside the file.
    return file_.subspan(record_bytes * entries_.size() + e.offset, e.size);
}

std::expected<std::vector<std::uint8_t>, std::string> table6_entry_png(const Table6Archive& archive,
                                                                       std::uint16_t index,
                                                                       const Palette& palette) {
    auto planar = tfdce_decode(archive.entry(index));
    if (!planar) return std::unexpected(planar.error().text());
    // A TF-DCE image is at most 2040 pixels wide and 65535 rows high.
    auto pixels = planar_to_pixels(planar->planes, static_cast<std::uint32_t>(planar->width),
                                   static_cast<std::uint32_t>(planar->height));
    if (!pixels) return std::unexpected(pixels.error().text());
    auto png = encode_indexed_png(*pixels, palette, false);
    if (!png) return std::unexpected(fmt::format("PNG encoding failed: {}", png.error()));
    return png;
}

}  // namespace kestrel::import
