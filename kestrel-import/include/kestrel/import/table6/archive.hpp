#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "kestrel/import/palette/bank.hpp"
#include "kestrel/import/png/write.hpp"

namespace kestrel::import::table6 {

struct Table6Entry {
    std::uint32_t offset = 0;  // from the start of the data area
    std::uint16_t size = 0;

    friend bool operator==(const Table6Entry&, const Table6Entry&) = default;
};

struct Table6Error {
    struct TooShort {
        std::uint64_t length;
    };
    struct FirstOffset {
        std::uint64_t offset;
    };
    struct ChainBroken {
        std::uint64_t index, offset, expected;
    };
    struct TooManyEntries {
        std::uint64_t entries, needed, length;
    };
    struct NoEnd {
        std::uint64_t entries, length;  // entries: as many records as the file has room for
    };
    std::variant<TooShort, FirstOffset, ChainBroken, TooManyEntries, NoEnd> kind;

    [[nodiscard]] std::string text() const;
};

// An archive of 6-byte records (offset, size) followed by the entries' bytes. It borrows the file's
// bytes, which must outlive it.
class Table6Archive {
  public:
    [[nodiscard]] static std::expected<Table6Archive, Table6Error> parse(std::span<const std::uint8_t> file);
    // A temporary buffer would be gone before the archive is used.
    static std::expected<Table6Archive, Table6Error> parse(std::vector<std::uint8_t>&&) = delete;

    [[nodiscard]] const std::vector<Table6Entry>& entries() const { return entries_; }
    [[nodiscard]] std::size_t size() const { return entries_.size(); }

    // The entry's bytes; none at all for an index past the last entry.
    [[nodiscard]] std::span<const std::uint8_t> entry(std::size_t index) const;

  private:
    Table6Archive(std::span<const std::uint8_t> file, std::vector<Table6Entry> entries)
        : file_(file), entries_(std::move(entries)) {}

    std::span<const std::uint8_t> file_;
    std::vector<Table6Entry> entries_;
};

// The entry decoded as a TF-DCE picture and written as an indexed PNG without transparency, or the text
// of the first failure.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> table6_entry_png(
    const Table6Archive& archive, std::uint16_t index, const palette::Palette& palette,
    png::Deflate deflate = png::Deflate::standard);

}  // namespace kestrel::import::table6
