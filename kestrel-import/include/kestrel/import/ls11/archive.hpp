#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace kestrel::import::ls11 {

// Largest number of bytes one entry may declare: 16 MiB.
inline constexpr std::uint32_t max_decoded_size = 16'777'216;

using Dictionary = std::array<std::uint8_t, 256>;

// Why the bit code of one entry did not decode. Counts are of decoded bytes unless named otherwise.
struct Ls11DecodeError {
    struct BitStreamEnded {
        std::uint64_t produced, declared;
    };
    struct CodePrefixTooLong {
        std::uint64_t bit;  // where the code began
    };
    struct DistanceZero {
        std::uint64_t produced;
    };
    struct DistanceTooFar {
        std::uint64_t distance, produced;
    };
    struct Overrun {
        std::uint64_t length, produced, declared;
    };
    struct NotAllConsumed {
        std::uint64_t used, compressed;  // in bytes
    };
    std::variant<BitStreamEnded, CodePrefixTooLong, DistanceZero, DistanceTooFar, Overrun, NotAllConsumed>
        kind;

    [[nodiscard]] std::string text() const;
};

// Why a file was refused as an archive, or why one of its entries could not be read.
struct Ls11Error {
    struct TooShort {
        std::uint64_t length;
    };
    struct BadMagic {
        std::array<std::uint8_t, 4> magic;
    };
    struct UnsupportedVariant {
        std::array<std::uint8_t, 4> magic;
    };
    struct HeaderNotZero {};
    struct DirectoryTruncated {
        std::uint64_t at;
    };
    struct FirstEntryInsideDirectory {
        std::uint64_t offset, directory_end;
    };
    struct ChainBroken {
        std::uint64_t index, offset, expected;
    };
    struct EntryPastEnd {
        std::uint64_t index, end, file_length;
    };
    struct DeclaredSizeTooLarge {
        std::uint64_t index, decoded_size;
    };
    struct UnexpectedBytes {
        std::uint64_t count, at;
    };
    struct EntriesEndEarly {
        std::uint64_t end, file_length;
    };
    struct NoEntry {
        std::uint64_t index, count;
    };
    struct EntryDecode {
        std::uint64_t index;
        Ls11DecodeError error;
    };
    std::variant<TooShort, BadMagic, UnsupportedVariant, HeaderNotZero, DirectoryTruncated,
                 FirstEntryInsideDirectory, ChainBroken, EntryPastEnd, DeclaredSizeTooLarge, UnexpectedBytes,
                 EntriesEndEarly, NoEntry, EntryDecode>
        kind;

    [[nodiscard]] std::string text() const;
};

// One record of the directory.
struct Ls11Entry {
    std::uint32_t offset = 0;
    std::uint32_t compressed_size = 0;
    std::uint32_t decoded_size = 0;

    // Equal sizes mean the bytes are kept as they are.
    [[nodiscard]] bool stored() const { return compressed_size == decoded_size; }

    friend bool operator==(const Ls11Entry&, const Ls11Entry&) = default;
};

// A parsed archive. It borrows the caller's bytes: they must outlive the archive and stay unchanged.
// Only the directory is kept; entries are decoded one at a time when asked for.
class Ls11Archive {
  public:
    [[nodiscard]] static std::expected<Ls11Archive, Ls11Error> parse(std::span<const std::uint8_t> bytes);
    // A temporary buffer would be gone before the archive is used.
    static std::expected<Ls11Archive, Ls11Error> parse(std::vector<std::uint8_t>&&) = delete;

    [[nodiscard]] const std::vector<Ls11Entry>& entries() const { return entries_; }
    [[nodiscard]] std::size_t size() const { return entries_.size(); }
    [[nodiscard]] const Dictionary& dictionary() const { return dictionary_; }
    [[nodiscard]] std::uint64_t data_start() const { return data_start_; }
    [[nodiscard]] bool little_endian() const { return little_endian_; }

    // The entry's decoded bytes, exactly its declared size.
    [[nodiscard]] std::expected<std::vector<std::uint8_t>, Ls11Error> entry(std::size_t index) const;

  private:
    std::span<const std::uint8_t> bytes_;
    std::vector<Ls11Entry> entries_;
    Dictionary dictionary_{};
    std::uint64_t data_start_ = 0;
    bool little_endian_ = false;
};

// Decodes one compressed entry into exactly `decoded_size` bytes. The whole of `compressed` must be
// used, up to the spare bits of its last byte. The output is allocated at the declared size up front:
// callers that read a directory themselves check that size against max_decoded_size first.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, Ls11DecodeError> ls11_decode(
    const Dictionary& dictionary, std::span<const std::uint8_t> compressed, std::uint32_t decoded_size);

}  // namespace kestrel::import::ls11
