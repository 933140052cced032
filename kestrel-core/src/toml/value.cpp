#include "kestrel/toml/value.hpp"

namespace kestrel::toml {

std::int64_t Integer::as_i64() const {
    // Two's complement wrap-around gives INT64_MIN for a magnitude of 2^63 without overflowing a signed type.
    auto low = static_cast<std::uint64_t>(magnitude);
    return static_cast<std::int64_t>(negative ? ~low + 1 : low);
}

std::uint64_t Integer::as_u64() const {
    return static_cast<std::uint64_t>(magnitude);
}

}  // namespace kestrel::toml
