#pragma once

// ROSTR.Q9: the fixed-layout roster of the original game, with its table of names, its item table and
// its officer records. Every field is kept as read; nothing is range-checked.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace kestrel::import::rostr {

inline constexpr std::size_t roster_file_size = 19328;

struct RosterName {
    std::string name;
    std::uint8_t index = 0;
    std::uint32_t value9 = 0;
    std::uint8_t byte8 = 0;

    friend bool operator==(const RosterName&, const RosterName&) = default;
};

struct RosterItem {
    std::string name;
    std::string kind_name;  // "weapon", "class-change", ..., "unknown"
    std::uint8_t index = 0;
    std::uint8_t byte13 = 0;
    std::uint8_t byte14 = 0;
    std::uint8_t kind = 0;

    friend bool operator==(const RosterItem&, const RosterItem&) = default;
};

struct RosterOfficer {
    std::string name;
    std::string reading;              // half-width katakana
    std::vector<std::uint8_t> items;  // item numbers of the filled slots, in slot order
    std::uint16_t index = 0;
    std::uint16_t portrait = 0;  // entry of the portrait archive
    std::uint16_t word5 = 0;
    std::uint16_t word2 = 0;
    std::array<std::uint8_t, 4> abilities{};  // [1] leadership, [2] strength, [3] intelligence
    std::uint8_t byte20 = 0;
    std::int8_t signed0 = 0;
    std::uint8_t byte1 = 0;
    std::uint8_t byte4 = 0;
    std::uint8_t class_ = 0;  // the original's class number
    std::uint8_t level = 0;
    std::uint8_t byte9 = 0;

    friend bool operator==(const RosterOfficer&, const RosterOfficer&) = default;
};

// A roster file of any size but the one known layout.
struct RosterError {
    std::size_t file_size = 0;

    std::string text() const;

    friend bool operator==(const RosterError&, const RosterError&) = default;
};

struct Roster {
    std::vector<RosterName> names;        // 256
    std::vector<RosterItem> items;        // 64
    std::vector<RosterOfficer> officers;  // 384

    // `big5` picks the encoding of every name: Big5 when set, EUC-KR otherwise.
    [[nodiscard]] static std::expected<Roster, RosterError> parse(std::span<const std::uint8_t> bytes,
                                                                  bool big5);

    friend bool operator==(const Roster&, const Roster&) = default;
};

// The text of an item kind byte.
std::string_view item_kind_name(std::uint8_t kind);

}  // namespace kestrel::import::rostr
