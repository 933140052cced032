/*
 * Reads the fixed-layout ROSTR.Q9 file into names, items and officers. Roster::parse accepts only
 * the exact file size, and the record readers rely on that check when they slice at fixed offsets.
 * An officer is put together from two tables that share one index. Text goes through the legacy
 * decoders, with big5 passed on for names but not for the kana reading.
 */
#include "kestrel/import/rostr/roster.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "kestrel/import/text/legacy.hpp"
#include "kestrel/util/byte_reader.hpp"

namespace kestrel::import::rostr {

namespace {

using ByteView = std::span<const std::uint8_t>;

// The tables follow each other without gaps, so a changed size or count moves the later offsets:
// 256 * 13 = 3328, plus 64 * 16 = 4352, plus 384 * 21 = 12416. The second officer table then ends
// at 12416 + 384 * 18 = 19328.
constexpr std::size_t name_records = 256;
constexpr std::size_t name_size = 13;
constexpr std::size_t item_table = 3328;
constexpr std::size_t item_records = 64;
constexpr std::size_t item_size = 16;
constexpr std::size_t officer_table = 4352;
constexpr std::size_t officer_records = 384;
constexpr std::size_t officer_size = 21;
constexpr std::size_t officer_second_table = 12416;
constexpr std::size_t officer_second_size = 18;
constexpr std::uint8_t empty_slot = 0xFF;

std::uint16_t u16(ByteView b, std::size_t at) {
    return util::ByteReader(b).u16le_at(at);
}

std::uint32_t u32(ByteView b, std::size_t at) {
    return util::ByteReader(b).u32le_at(at);
}

RosterName read_name(ByteView file, std::size_t i, bool big5) {
    const ByteView r = file.subspan(i * name_size, name_size);
    // The 13 bytes are eight of text, one single byte, then a 32-bit number at the odd offset 9.
    // The index fits a byte, as there are 256 records.
    return {text::decode_legacy_field(r.subspan(0, 8), big5), static_cast<std::uint8_t>(i), u32(r, 9), r[8]};
}

RosterItem read_item(ByteView file, std::size_t i, bool big5) {
    const ByteView r = file.subspan(item_table + i * item_size, item_size);
    // Thirteen bytes of text, then three single bytes; the last is the kind and is kept both as a
    // number and as a name.
    return {text::decode_legacy_field(r.subspan(0, 13), big5),
            std::string(item_kind_name(r[15])),
            static_cast<std::uint8_t>(i),
            r[13],
            r[14],
            r[15]};
}

RosterOfficer read_officer(ByteView file, std::size_t i, bool big5) {
    const ByteView a = file.subspan(officer_table + i * officer_size, officer_size);
    const ByteView b = file.subspan(officer_second_table + i * officer_second_size, officer_second_size);
    RosterOfficer o;
    o.name = text::decode_legacy_field(a.subspan(0, 6), big5);
    o.reading = text::decode_halfwidth_kana(a.subspan(6, 8));
    // Eight item slots end the second record. Empty ones are skipped, so a position in `items` is
    // not the slot number.
    for (std::uint8_t slot : b.subspan(10, 8)) {
        if (slot != empty_slot) o.items.push_back(slot);
    }
    o.index = static_cast<std::uint16_t>(i);
    // `a` is the record of the first table and `b` that of the second; the offsets below count
    // from the start of each.
    o.portrait = u16(a, 14);
    o.word5 = u16(b, 5);
    o.word2 = u16(b, 2);
    // Takes bytes 16 to 19; byte 20, the last of the record, follows separately.
    std::copy_n(a.begin() + 16, 4, o.abilities.begin());
    o.byte20 = a[20];
    // Stored in excess-128: 0x80 is zero.
    o.signed0 = static_cast<std::int8_t>(static_cast<int>(b[0]) - 128);
    o.byte1 = b[1];
    o.byte4 = b[4];
    o.class_ = b[7];
    o.level = b[8];
    o.byte9 = b[9];
    return o;
}

}  // namespace

std::string RosterError::text() const {
    return fmt::format("ROSTR.Q9 is {} bytes; the verified layout is {} bytes", file_size, roster_file_size);
}

// Gives the fixed label of a kind byte; values above 5 are kept as "unknown" rather than refused.
std::string_view item_kind_name(std::uint8_t kind) {
    switch (kind) {
        case 0:
            return "weapon";
        case 1:
            return "class-change";
        case 2:
            return "attack-scroll";
        case 3:
            return "consumable-or-special";
        case 4:
            return "horse";
        case 5:
            return "book";
        default:
            return "unknown";
    }
}

std::expected<Roster, RosterError> Roster::parse(std::span<const std::uint8_t> bytes, bool big5) {
    // A size that differs by even one byte is refused, since the file is read purely by offset.
    if (bytes.size() != roster_file_size) return std::unexpected(RosterError{bytes.size()});
    Roster roster;
    roster.names.reserve(name_records);
    roster.items.reserve(item_records);
    roster.officers.reserve(officer_records);
    for (std::size_t i = 0; i < name_records; ++i)
        roster.names.push_back(read_name(bytes, i, big5));
    for (std::size_t i = 0; i < item_records; ++i)
        roster.items.push_back(read_item(bytes, i, big5));
    for (std::size_t i = 0; i < officer_records; ++i)
        roster.officers.push_back(read_officer(bytes, i, big5));
    return roster;
}

}  // namespace kestrel::import::rostr
