#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "kestrel/import/palette.hpp"

namespace kestrel::import {

struct Table6Entry {
    std::uint32_t offset = 0;  // from the start of the data area
    std::uint16_t size = 0;

    bool operator==(const Table6Entry&) const = default;
};

struct Table6Error {
    enum class Kind : std::uint8_t {
        TooShort,     // length
        FirstOffset,  // offset
        ChainBroken,  // index, offset, expected
        TooMany,      // index = entries, expected = bytes needed, length
        NoEnd,        // index = length / 6, length
    };
    Kind kind = Kind::TooShort;
    std::size_t length = 0;
    std::size_t index = 0;
    std::uint64_t offset = 0;
    std::uint64_t expected = 0;

    [[nodiscard]] std::string text() const;
    bool operator==(const Table6Error&) const = default;
};

// An archive of 6-byte records (offset, size) followed by the entries' bytes. It refers to the file's
// bytes, which must outlive it.
class Table6Archive {
  public:
    [[nodiscard]] static std::expected<Table6Archive, Table6Error> parse(std::span<const std::uint8_t> file);

    const std::vector<Table6Entry>& entries() const { return entries_; }

    // The entry's bytes; none at all for an index past the last entry.
    std::span<const std::uint8_t> entry(std::size_t index) const;

  private:
    Table6Archive(std::span<const std::uint8_t> file, std::vector<Table6Entry> entries)
        : file_(file), entries_(std::move(entries)) {}

    std::span<const std::uint8_t> file_;
    std::vector<Table6Entry> entries_;
};

// The entry decoded as a TF-DCE picture and written as an indexed PNG without transparency, or the text
// of the first failure.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> table6_entry_png(
    const Table6Archive& archive, std::uint16_t index, const Palette& palette);

}  // namespace kestrel::import
