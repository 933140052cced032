#pragma once

#include <cstdint>
#include <span>
#include <type_traits>

namespace kestrel::import::testing {

// FNV-1a over the little-endian bytes of each value: a stable fingerprint of a sample stream.
template <typename T>
requires std::is_integral_v<T> std::uint64_t fnv1a(std::span<const T> values) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (T v : values) {
        auto u = static_cast<std::make_unsigned_t<T>>(v);
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            h ^= static_cast<std::uint8_t>(u >> (8 * i));
            h *= 0x100000001b3ull;
        }
    }
    return h;
}

}  // namespace kestrel::import::testing
