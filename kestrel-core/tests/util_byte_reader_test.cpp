/*
 * Checks a bounds-checked reader over a byte vector. Reads with an offset leave the position
 * alone, while sequential reads move it on. A read that does not fit gives zero and marks the
 * reader as failed for good, so a caller can do several reads and test `ok()` once at the end.
 */
#include "kestrel/util/byte_reader.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace kestrel::util {
namespace {
namespace KESTREL_UNITY_ID {

const std::vector<std::uint8_t> kBytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};

TEST(ByteReader, ReadsBothByteOrdersAtOffsetsAndInSequence) {
    ByteReader in(kBytes);
    EXPECT_EQ(in.u16le_at(0), 0x0201);
    EXPECT_EQ(in.u16be_at(0), 0x0102);
    EXPECT_EQ(in.u32le_at(2), 0x06050403u);
    // `false` picks big-endian order.
    EXPECT_EQ(in.u32_at(2, false), 0x03040506u);
    // Still 0: none of the `_at` reads above moved the position.
    EXPECT_EQ(in.pos(), 0u);
    EXPECT_EQ(in.u8(), 0x01);
    EXPECT_EQ(in.u16le(), 0x0302);
    EXPECT_EQ(in.u8(), 0x04);
    EXPECT_EQ(in.take(2).size(), 2u);
    EXPECT_EQ(in.remaining(), 0u);
    EXPECT_TRUE(in.ok());
    EXPECT_TRUE(in.id_at(0, std::string_view("\x01\x02", 2)));
}

TEST(ByteReader, AReadPastTheEndGivesZeroAndTheFailureSticks) {
    struct Case {
        const char* name;
        std::uint64_t (*read)(ByteReader&);
    };
    const Case cases[] = {
        {"u8 at the end", [](ByteReader& in) -> std::uint64_t { return in.u8_at(6); }},
        {"u16 across the end", [](ByteReader& in) -> std::uint64_t { return in.u16le_at(5); }},
        {"u32 across the end", [](ByteReader& in) -> std::uint64_t { return in.u32be_at(3); }},
        {"an offset that would wrap",
         [](ByteReader& in) -> std::uint64_t {
             // Adding the 4 bytes to this offset wraps round to 2, which would pass a naive end
             // check.
             return in.u32le_at(std::numeric_limits<std::uint64_t>::max() - 1);
         }},
        {"a span that would wrap",
         [](ByteReader& in) -> std::uint64_t {
             // 2 plus this length wraps round to 1.
             return in.bytes_at(2, std::numeric_limits<std::uint64_t>::max()).size();
         }},
        {"a sequence running out",
         [](ByteReader& in) -> std::uint64_t {
             // Leaves two bytes, too few for a u32.
             in.skip(4);
             return in.u32le();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteReader in(kBytes);
        EXPECT_EQ(c.read(in), 0u);
        EXPECT_FALSE(in.ok());
        // Later reads that fit still work, but the reader stays failed.
        EXPECT_EQ(in.u16le_at(0), 0x0201);
        EXPECT_FALSE(in.ok());
    }

    // Starts at offset 4, with two bytes left.
    ByteReader cut(kBytes, 4);
    EXPECT_EQ(cut.u32le(), 0u);
    EXPECT_EQ(cut.pos(), 4u);  // a failed read does not move on
    // A start beyond the six bytes fails at once, before any read.
    EXPECT_FALSE(ByteReader(kBytes, 7).ok());
    // Only two bytes remain at offset 4, so the three-byte id cannot match.
    EXPECT_FALSE(ByteReader(kBytes).id_at(4, "\x05\x06\x07"));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::util
