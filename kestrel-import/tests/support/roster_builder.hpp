/*
 * Lets a test fill in a few records and get a complete file image of 19328 bytes. The builder
 * starts with full tables of default records, and its bytes() lays them out at fixed offsets:
 * names, items, then two officer tables. Building changes nothing in the records, so a test can
 * alter one and build again.
 */
#pragma once

// A ROSTR.Q9 file built record by record. Text fields take raw bytes (already in the edition's
// encoding) and are cut to their width; a shorter text is ended by NUL bytes.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kestrel::import::testing {

using RosterBytes = std::vector<std::uint8_t>;

inline RosterBytes raw(std::string_view text) {
    return RosterBytes(text.begin(), text.end());
}

struct RosterNameRecord {
    RosterBytes name;
    std::uint8_t byte8 = 0;
    std::uint32_t value9 = 0;
};

struct RosterItemRecord {
    RosterBytes name;
    std::uint8_t byte13 = 0;
    std::uint8_t byte14 = 0;
    std::uint8_t kind = 0;
};

// One officer is stored in two tables under the same index: name to byte20 fill a 21-byte record,
// signed0_byte to slots an 18-byte one. The numbers in the field names are offsets within those
// records.
struct RosterOfficerRecord {
    RosterBytes name;
    RosterBytes reading;
    std::uint16_t portrait = 0;
    std::array<std::uint8_t, 4> abilities{};
    std::uint8_t byte20 = 0;
    std::uint8_t signed0_byte = 0x80;  // excess-128: zero
    std::uint8_t byte1 = 0;
    std::uint16_t word2 = 0;
    std::uint8_t byte4 = 0;
    std::uint16_t word5 = 0;
    std::uint8_t class_ = 0;
    std::uint8_t level = 0;
    std::uint8_t byte9 = 0;
    std::array<std::uint8_t, 8> slots = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
};

struct RosterBuilder {
    // The tables may be edited or shortened but must not grow, since the offsets in bytes() assume
    // these counts: 256 * 13 = 3328 is where the items start, and 64 * 16 more gives 4352 for the
    // officers.
    std::vector<RosterNameRecord> names = std::vector<RosterNameRecord>(256);
    std::vector<RosterItemRecord> items = std::vector<RosterItemRecord>(64);
    std::vector<RosterOfficerRecord> officers = std::vector<RosterOfficerRecord>(384);

    RosterBytes bytes() const {
        RosterBytes out(19328, 0);
        auto text = [&](std::size_t at, const RosterBytes& t, std::size_t width) {
            // The buffer is already zero, which supplies the ending NULs; a text that fills its
            // width has none.
            std::copy_n(t.begin(), std::min(width, t.size()), out.begin() + static_cast<std::ptrdiff_t>(at));
        };
        auto u16 = [&](std::size_t at, std::uint16_t v) {
            out[at] = static_cast<std::uint8_t>(v);
            out[at + 1] = static_cast<std::uint8_t>(v >> 8);
        };
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::size_t at = 13 * i;
            text(at, names[i].name, 8);
            out[at + 8] = names[i].byte8;
            // The low half goes first, so 0x12345678 is stored as 78 56 34 12.
            u16(at + 9, static_cast<std::uint16_t>(names[i].value9));
            u16(at + 11, static_cast<std::uint16_t>(names[i].value9 >> 16));
        }
        for (std::size_t i = 0; i < items.size(); ++i) {
            const std::size_t at = 3328 + 16 * i;
            text(at, items[i].name, 13);
            out[at + 13] = items[i].byte13;
            out[at + 14] = items[i].byte14;
            out[at + 15] = items[i].kind;
        }
        for (std::size_t i = 0; i < officers.size(); ++i) {
            const auto& o = officers[i];
            const std::size_t a = 4352 + 21 * i;
            text(a, o.name, 6);
            text(a + 6, o.reading, 8);
            u16(a + 14, o.portrait);
            std::copy(o.abilities.begin(), o.abilities.end(),
                      out.begin() + static_cast<std::ptrdiff_t>(a + 16));
            out[a + 20] = o.byte20;
            // The second table starts after 384 * 21 bytes of the first, at 12416; officer 1 is
            // thus at 4373 and 12434.
            const std::size_t b = 12416 + 18 * i;
            out[b] = o.signed0_byte;
            out[b + 1] = o.byte1;
            u16(b + 2, o.word2);
            out[b + 4] = o.byte4;
            u16(b + 5, o.word5);
            out[b + 7] = o.class_;
            out[b + 8] = o.level;
            out[b + 9] = o.byte9;
            std::copy(o.slots.begin(), o.slots.end(), out.begin() + static_cast<std::ptrdiff_t>(b + 10));
        }
        return out;
    }
};

}  // namespace kestrel::import::testing
