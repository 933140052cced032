#pragma once

// Test side: writes 6-byte-table archives: one record (offset from the data area, size) per entry, then
// the entries back to back.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrel::import::testing {

inline std::vector<std::uint8_t> write_table6(const std::vector<std::vector<std::uint8_t>>& entries) {
    std::vector<std::uint8_t> out;
    std::uint32_t offset = 0;
    for (const auto& e : entries) {
        for (unsigned i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(offset >> (8 * i)));
        out.push_back(static_cast<std::uint8_t>(e.size()));
        out.push_back(static_cast<std::uint8_t>(e.size() >> 8));
        offset += static_cast<std::uint32_t>(e.size());
    }
    for (const auto& e : entries)
        out.insert(out.end(), e.begin(), e.end());
    return out;
}

}  // namespace kestrel::import::testing
