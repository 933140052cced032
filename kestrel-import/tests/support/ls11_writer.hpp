#pragma once

// Test-side LS11 writer: builds archives with stored and coded entries under either magic, and lets a
// test lay out directories and bit streams by hand to reach every refusal of the reader.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kestrel::import::testing {

using Ls11Dictionary = std::array<std::uint8_t, 256>;

enum class Ls11Magic : std::uint8_t {
    BigEndian,     // "LS11"
    LittleEndian,  // "Ls11"
};

// Writes bits most significant first, the way the decoder reads them.
class Ls11BitWriter {
  public:
    void bit(bool one);
    void bits(std::uint64_t value, unsigned count);  // the low `count` bits, top one first
    // The prefix code of `value`: k one-bits, a zero-bit, then value - (2^(k+1) - 2) in k + 1 bits.
    // Values up to 2^25 - 3 have a code.
    void code(std::uint64_t value);
    [[nodiscard]] std::size_t bit_count() const { return bit_count_; }
    // The stream padded with zero bits to whole bytes.
    [[nodiscard]] std::vector<std::uint8_t> finish() const { return bytes_; }

  private:
    std::vector<std::uint8_t> bytes_;
    std::size_t bit_count_ = 0;
};

// A dictionary that puts the most frequent bytes of `data` first (ties by byte value), so they get
// the shortest codes. It holds every byte value once.
[[nodiscard]] Ls11Dictionary frequency_dictionary(std::span<const std::uint8_t> data);
// 0, 1, ..., 255.
[[nodiscard]] Ls11Dictionary identity_dictionary();

// Codes `content` with literals and back-references. The dictionary must hold every byte value that
// occurs in `content`; a missing one is a programming fault of the test and throws.
[[nodiscard]] std::vector<std::uint8_t> ls11_compress(std::span<const std::uint8_t> content,
                                                      const Ls11Dictionary& dictionary);
// The same with literals only.
[[nodiscard]] std::vector<std::uint8_t> ls11_compress_literals(std::span<const std::uint8_t> content,
                                                               const Ls11Dictionary& dictionary);

// One entry exactly as it will stand in the file.
struct Ls11RawEntry {
    std::vector<std::uint8_t> data;  // its compressed_size is data.size()
    std::uint32_t decoded_size = 0;
};

struct Ls11Layout {
    Ls11Magic magic = Ls11Magic::BigEndian;
    // Zero bytes between the last directory record and the first entry's data (12 make the
    // all-zero terminating record; the reader allows up to 15).
    std::size_t zero_bytes_after_directory = 12;
};

// Header, dictionary, directory (offsets chained in order) and the entries' data.
[[nodiscard]] std::vector<std::uint8_t> write_ls11_raw(std::span<const Ls11RawEntry> entries,
                                                       const Ls11Dictionary& dictionary,
                                                       Ls11Layout layout = {});

// One entry's content and how it is kept.
struct Ls11Content {
    std::vector<std::uint8_t> bytes;
    bool stored = false;
};

// A whole archive: the dictionary is the frequency dictionary of every entry's bytes; coded entries
// are compressed. A coded entry whose code comes out exactly as long as its content would read as
// stored, and throws.
[[nodiscard]] std::vector<std::uint8_t> write_ls11(std::span<const Ls11Content> entries,
                                                   Ls11Layout layout = {});

// Helpers for building fixtures.
[[nodiscard]] std::vector<std::uint8_t> bytes_of(std::string_view text);
// Deterministic pseudo-random bytes (a 64-bit LCG), `alphabet` distinct values drawn from 0..255.
[[nodiscard]] std::vector<std::uint8_t> random_bytes(std::size_t count, std::uint64_t seed,
                                                     unsigned alphabet = 256);

}  // namespace kestrel::import::testing
