/*
 * Checks how a RangeSpec is read from TOML: a string gives a Shape, an array of integer pairs
 * gives Offsets, and a value that fits neither is refused. Forms compares the values read, Errors
 * the position and message. Most documents put the value under the `v` of a Box, while Reach
 * stands in for a record that holds a range.
 */
#include "kestrel/variant/range_spec.hpp"

#include <gtest/gtest.h>

#include "kestrel/read/reader.hpp"
#include "read_cases.hpp"

namespace kestrel::variant {
namespace {
namespace KESTREL_UNITY_ID {

using namespace kestrel::read::testing;

struct Reach {
    std::string id;
    RangeSpec range;
};
constexpr auto describe(read::Tag<Reach>) {
    // Field order matters: the array form fills `id` first and `range` second.
    return read::record("Reach", read::lenient, read::field("id", &Reach::id),
                        read::field("range", &Reach::range));
}

RangeSpec shape(std::string name) {
    return RangeSpec{RangeSpec::Shape{std::move(name)}};
}
RangeSpec offsets(std::vector<Offset> list) {
    return RangeSpec{RangeSpec::Offsets{std::move(list)}};
}

TEST(RangeSpec, Forms) {
    // The text is kept as written: capitals survive, and even an empty name reads.
    EXPECT_EQ(expect_read<Box<RangeSpec>>("v = \"adjacent8\"").v, shape("adjacent8"));
    EXPECT_EQ(expect_read<Box<RangeSpec>>("v = \"Adjacent4\"").v, shape("Adjacent4"));
    EXPECT_EQ(expect_read<Box<RangeSpec>>("v = \"\"").v, shape(""));
    EXPECT_EQ(expect_read<Box<RangeSpec>>("v = []").v, offsets({}));
    EXPECT_EQ(expect_read<Box<RangeSpec>>("v = [[0, 1], [0, 1]]").v, offsets({{0, 1}, {0, 1}}));
    EXPECT_EQ(expect_read<Box<RangeSpec>>("v = [[1, 0], [-1, 0], [0, -2147483648]]").v,
              offsets({{1, 0}, {-1, 0}, {0, INT32_MIN}}));
    // The array form of the enclosing record reads it too.
    EXPECT_EQ(expect_read<Box<Reach>>("v = [\"a\", [[2, 2]]]").v.range, offsets({{2, 2}}));
}

TEST(RangeSpec, Errors) {
    const std::string at5 = "TOML parse error at line 1, column 5";
    // The position is that of the whole value, so `[[0, 1], [0]]` fails at column 5 and not at its
    // second pair.
    const std::string none = "data did not match any variant of untagged enum RangeSpec";
    // The last case differs: 2^64 is refused at the number itself, column 7 after the six
    // characters `v = [[`, with its own message.
    const ErrorCase cases[] = {
        {"pair not wrapped", "v = [1, 0]", at5, none},
        {"three elements", "v = [[1, 0, 0]]", at5, none},
        {"one element", "v = [[1]]", at5, none},
        {"float", "v = [[1.5, 0]]", at5, none},
        {"beyond i32", "v = [[2147483648, 0]]", at5, none},
        {"string element", "v = [[\"a\", 0]]", at5, none},
        {"second pair bad", "v = [[0, 1], [0]]", at5, none},
        {"integer", "v = 5", at5, none},
        {"boolean", "v = true", at5, none},
        {"inline table", "v = {a = 1}", at5, none},
        {"date-time", "v = 1979-05-27", at5, none},
        {"number beyond 64 bits", "v = [[18446744073709551616, 0]]", "TOML parse error at line 1, column 7",
         "invalid type: integer `18446744073709551616` as i128, expected any value"},
    };
    for (const auto& c : cases)
        expect_error<Box<RangeSpec>>(c);

    expect_error<Reach>(
        {"absent", "id = \"x\"", "TOML parse error at line 1, column 1", "missing field `range`"});
    // `range = ` takes eight characters, so the value starts at column 9.
    expect_error<Reach>({"at its key in a file", "id = \"x\"\nrange = 1.5",
                         "TOML parse error at line 2, column 9", std::string(none)});
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::variant
