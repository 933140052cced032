/*
 * Splits a file into chained entries and turns a chosen one into an indexed PNG. Table and data
 * share the file with no stored count: parse walks the records with a running data size and
 * accepts the first count at which both parts fill the file exactly. Each way to fail has its own
 * struct inside Table6Error, which text formats. The archive's entry method cuts views from the
 * file bytes, and table6_entry_png feeds such a view to the decoder, the pixel converter and the
 * PNG encoder.
 */
#include "kestrel/import/table6/archive.hpp"

#include <fmt/format.h>

#include "kestrel/import/palette/indexed_png.hpp"
#include "kestrel/import/planar/pixels.hpp"
#include "kestrel/import/tfdce/decode.hpp"
#include "kestrel/util/byte_reader.hpp"
#include "kestrel/util/overload.hpp"

namespace kestrel::import::table6 {
namespace {

constexpr std::size_t record_bytes = 6;

using kestrel::util::Overload;

Table6Entry read_record(std::span<const std::uint8_t> file, std::size_t i) {
    util::ByteReader in(file);
    const std::uint64_t at = std::uint64_t{record_bytes} * i;
    return Table6Entry{.offset = in.u32le_at(at), .size = in.u16le_at(at + 4)};
}

// Takes one of the error structs and wraps it in Table6Error, so parse can return each failure in
// one expression.
std::unexpected<Table6Error> fail(auto kind) {
    return std::unexpected(Table6Error{kind});
}

}  // namespace

std::string Table6Error::text() const {
    // std::visit needs a handler for each alternative, so a new error struct will not compile
    // until it gets a lambda here.
    return std::visit(
        Overload{
            [](const TooShort& e) {
                return fmt::format("6-byte table: file too short ({} bytes)", e.length);
            },
            [](const FirstOffset& e) {
                return fmt::format(
                    "6-byte table: first offset is {:#x}, expected 0 (offsets are relative to the data area)",
                    e.offset);
            },
            [](const ChainBroken& e) {
                return fmt::format("6-byte table: entry {} starts at {:#x}, expected {:#x}", e.index,
                                   e.offset, e.expected);
            },
            [](const TooManyEntries& e) {
                return fmt::format(
                    "6-byte table: with {} entries the file would need {:#x} bytes but has {:#x}", e.entries,
                    e.needed, e.length);
            },
            [](const NoEnd& e) {
                return fmt::format(
                    "6-byte table: {} chained entries fill the file ({:#x} bytes) without ending at its end",
                    e.entries, e.length);
            },
        },
        kind);
}

std::expected<Table6Archive, Table6Error> Table6Archive::parse(std::span<const std::uint8_t> file) {
    const std::size_t length = file.size();
    if (length < record_bytes) return fail(Table6Error::TooShort{length});
    std::vector<Table6Entry> entries{read_record(file, 0)};
    if (entries[0].offset != 0) return fail(Table6Error::FirstOffset{entries[0].offset});
    // There is no count: the entries chain, each starting where the one before ends, until the records
    // and the data of the entries read so far make up the whole file.
    std::uint64_t expected = entries[0].size;
    for (;;) {
        const std::size_t i = entries.size();
        // Zero-size entries are allowed and still cost a record: a 12-byte file whose two records
        // both hold offset 0 and size 0 needs 6, then 12 bytes, and parses as two empty entries.
        const std::uint64_t needed = record_bytes * i + expected;
        if (needed == length) break;
        if (needed > length) return fail(Table6Error::TooManyEntries{i, needed, length});
        // Reached only while bytes are left over. A 15-byte file of zero-size entries stops here
        // at i = 2, since 15 / 6 = 2 and a third record would run past the end.
        if (i == length / record_bytes) return fail(Table6Error::NoEnd{i, length});
        const Table6Entry entry = read_record(file, i);
        if (entry.offset != expected) return fail(Table6Error::ChainBroken{i, entry.offset, expected});
        expected += entry.size;
        entries.push_back(entry);
    }
    return Table6Archive(file, std::move(entries));
}

std::span<const std::uint8_t> Table6Archive::entry(std::size_t index) const {
    if (index >= entries_.size()) return {};
    const Table6Entry& e = entries_[index];
    // The data area begins after the last record, so the record count has to be final; parse
    // builds the archive only once the chain has closed.
    return file_.subspan(record_bytes * entries_.size() + e.offset, e.size);
}

std::expected<std::vector<std::uint8_t>, std::string> table6_entry_png(const Table6Archive& archive,
                                                                       std::uint16_t index,
                                                                       const palette::Palette& palette,
                                                                       png::Deflate deflate) {
    // An index out of range arrives as an empty span, which the decoder rejects with "data ends at
    // byte 0".
    auto planar = tfdce::tfdce_decode(archive.entry(index));
    if (!planar) return std::unexpected(planar.error().text());
    // A TF-DCE image is at most 2040 pixels wide and 65535 rows high.
    auto pixels = planar::planar_to_pixels(planar->planes, static_cast<std::uint32_t>(planar->width),
                                           static_cast<std::uint32_t>(planar->height));
    if (!pixels) return std::unexpected(pixels.error().text());
    auto png = palette::encode_indexed_png(*pixels, palette, false, deflate);
    if (!png) return std::unexpected(fmt::format("PNG encoding failed: {}", png.error()));
    return png;
}

}  // namespace kestrel::import::table6
