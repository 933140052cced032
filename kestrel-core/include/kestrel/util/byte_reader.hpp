#pragma once

// Integers out of a file's bytes, either in sequence from a position or at a given offset. A read that
// would pass the end yields 0 and sets a fail flag that stays set, so a parser may read a whole header
// and check once, and a cut or lying file can never make it read outside its bytes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kestrel::util {

class ByteReader {
  public:
    constexpr explicit ByteReader(std::span<const std::uint8_t> bytes, std::size_t pos = 0)
        : bytes_(bytes), pos_(pos <= bytes.size() ? pos : bytes.size()), ok_(pos <= bytes.size()) {}

    // False once any read, skip or seek went past the end.
    constexpr bool ok() const { return ok_; }
    constexpr std::size_t pos() const { return pos_; }
    constexpr std::size_t size() const { return bytes_.size(); }
    constexpr std::size_t remaining() const { return bytes_.size() - pos_; }
    // Whether `n` bytes lie at `at`, with no overflow for any `at` and `n`.
    constexpr bool has(std::uint64_t at, std::uint64_t n) const {
        return at <= bytes_.size() && n <= bytes_.size() - at;
    }

    // ---- at an offset; the position stays

    constexpr std::uint8_t u8_at(std::uint64_t at) { return static_cast<std::uint8_t>(le_at(at, 1)); }
    constexpr std::uint16_t u16le_at(std::uint64_t at) { return static_cast<std::uint16_t>(le_at(at, 2)); }
    constexpr std::uint32_t u32le_at(std::uint64_t at) { return static_cast<std::uint32_t>(le_at(at, 4)); }
    constexpr std::uint16_t u16be_at(std::uint64_t at) { return static_cast<std::uint16_t>(be_at(at, 2)); }
    constexpr std::uint32_t u32be_at(std::uint64_t at) { return static_cast<std::uint32_t>(be_at(at, 4)); }
    constexpr std::uint32_t u32_at(std::uint64_t at, bool little_endian) {
        return little_endian ? u32le_at(at) : u32be_at(at);
    }
    // The `n` bytes at `at`; empty (and failed) when they do not all lie in the file.
    constexpr std::span<const std::uint8_t> bytes_at(std::uint64_t at, std::uint64_t n) {
        if (!has(at, n)) {
            fail();
            return {};
        }
        return bytes_.subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(n));
    }
    // Whether the four bytes at `at` spell `id`; false without failing when they are not there.
    constexpr bool id_at(std::uint64_t at, std::string_view id) const {
        if (!has(at, id.size())) return false;
        for (std::size_t i = 0; i < id.size(); ++i)
            if (bytes_[static_cast<std::size_t>(at) + i] != static_cast<std::uint8_t>(id[i])) return false;
        return true;
    }

    // ---- in sequence

    constexpr std::uint8_t u8() { return static_cast<std::uint8_t>(advance(1, le_at(pos_, 1))); }
    constexpr std::uint16_t u16le() { return static_cast<std::uint16_t>(advance(2, le_at(pos_, 2))); }
    constexpr std::uint32_t u32le() { return static_cast<std::uint32_t>(advance(4, le_at(pos_, 4))); }
    constexpr std::uint16_t u16be() { return static_cast<std::uint16_t>(advance(2, be_at(pos_, 2))); }
    constexpr std::uint32_t u32be() { return static_cast<std::uint32_t>(advance(4, be_at(pos_, 4))); }
    // A read past the end leaves the position where it was.
    constexpr std::span<const std::uint8_t> take(std::uint64_t n) {
        const auto out = bytes_at(pos_, n);
        if (has(pos_, n)) pos_ += static_cast<std::size_t>(n);
        return out;
    }
    constexpr void skip(std::uint64_t n) { (void)take(n); }
    constexpr void seek(std::uint64_t at) {
        if (at > bytes_.size()) return fail();
        pos_ = static_cast<std::size_t>(at);
    }

  private:
    constexpr void fail() { ok_ = false; }
    template <class T>
    constexpr T fail_zero() {
        fail();
        return 0;
    }
    constexpr std::uint64_t advance(std::size_t n, std::uint64_t value) {
        if (has(pos_, n)) pos_ += n;
        return value;
    }
    constexpr std::uint64_t le_at(std::uint64_t at, std::size_t n) {
        if (!has(at, n)) return fail_zero<std::uint64_t>();
        std::uint64_t v = 0;
        for (std::size_t i = n; i-- > 0;)
            v = v << 8 | bytes_[static_cast<std::size_t>(at) + i];
        return v;
    }
    constexpr std::uint64_t be_at(std::uint64_t at, std::size_t n) {
        if (!has(at, n)) return fail_zero<std::uint64_t>();
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < n; ++i)
            v = v << 8 | bytes_[static_cast<std::size_t>(at) + i];
        return v;
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

}  // namespace kestrel::util
