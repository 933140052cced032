// The generic variant machinery on small variant types of the test's own: nested records and fixed arrays
// in buffered content, tagged values inside tagged values, struct shapes of untagged values, and the
// per-field reader and flags of descriptions.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <variant>
#include <vector>

#include "kestrel/read/reader.hpp"
#include "read_cases.hpp"

namespace kestrel::read {
namespace {
namespace KESTREL_UNITY_ID {

using namespace kestrel::read::testing;

// Neither member has a default in its description, so both have to be present when a Point is
// read. A table names them, {x = 1, y = 2}, and an array gives them in description order, so [5,
// 6] is x 5 and y 6.
struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const Point&) const = default;
};
constexpr auto describe(Tag<Point>) {
    return record("Point", lenient, field("x", &Point::x), field("y", &Point::y));
}

// Declared ahead because the types are recursive: Group holds a vector of Action, and Action's
// variant holds Group. A vector member may name an incomplete element type, while the variant
// needs its alternatives complete, so Action itself has to follow them.
struct Action;

namespace action {
struct Move {
    Point to;
    std::array<std::int32_t, 2> at{};
    bool operator==(const Move&) const = default;
};
struct Group {
    std::vector<Action> items;
    std::string label;
    // Only declared here. The comparison of items needs the operator of Action, which is still
    // incomplete at this point.
    bool operator==(const Group&) const;
};
struct Stop {
    bool operator==(const Stop&) const = default;
};
}  // namespace action

struct Action {
    std::variant<action::Move, action::Group, action::Stop> value;
    bool operator==(const Action&) const = default;
};

// Defaulted once Action is complete. Comparing two groups compares their items, each Action
// compares its variant, and a nested group comes back to this operator, so equality goes as deep
// as the nesting.
bool action::Group::operator==(const Group&) const = default;

constexpr auto describe(Tag<Action>) {
    // The value of kind selects the alternative. The order here shows in the errors: it is the
    // order of the names in "expected one of", and the count of three is the bound in "variant
    // index 0 <= i < 3". In the array form the tag comes first and the fields follow in the order
    // given here. Only label may be left out.
    return tagged("Action", "kind", &Action::value,
                  alternative<action::Move>("move", "Move", field("to", &action::Move::to),
                                            field("at", &action::Move::at)),
                  alternative<action::Group>("group", "Group", field("items", &action::Group::items),
                                             field("label", &action::Group::label, defaulted("none"))),
                  alternative<action::Stop>("stop", "Stop"));
}

TEST(ReadTagged, NestedValuesReadFromTheBufferedCopy) {
    // The outer table is a group, so its items are read from content already buffered. One item
    // uses the table form and the other the array form, which shows that both work at depth. The
    // absent label falls back to its default.
    auto a = expect_read<Box<Action>>(
                 "v = {kind = \"group\", items = [{kind = \"move\", to = {x = 1, y = 2}, at = [3, 4]}, "
                 "[\"stop\"]]}")
                 .v;
    const auto& group = std::get<action::Group>(a.value);
    // An ASSERT rather than an EXPECT, because the next check indexes items[0] and must not run on
    // an empty vector.
    ASSERT_EQ(group.items.size(), 2u);
    // The extra parentheses keep the commas inside the braces from being taken as macro argument
    // separators. The get throws if the item was read as another alternative, which also fails the
    // test.
    EXPECT_EQ(std::get<action::Move>(group.items[0].value), (action::Move{{1, 2}, {3, 4}}));
    EXPECT_EQ(group.label, "none");
    auto seq = expect_read<Box<Action>>("v = [\"move\", [5, 6], [7, 8]]").v;
    EXPECT_EQ(std::get<action::Move>(seq.value), (action::Move{{5, 6}, {7, 8}}));

    // Column 5 is the first character after "v = ", the start of the whole value. A fault found in
    // buffered content is reported there, however deep it lies.
    const std::string at5 = "TOML parse error at line 1, column 5";
    // The two length errors are worded differently. Too many elements gives the count that was
    // expected, while too few names the type being filled. The array form counts without its tag,
    // so ["stop", 1, 2] has length 2 against the 0 fields of stop.
    const ErrorCase cases[] = {
        // Inside buffered content records and fixed arrays must hold exactly their elements.
        {"record array too long", "v = {kind = \"move\", to = [1, 2, 3], at = [0, 0]}", at5,
         "invalid length 3, expected 2 elements in sequence"},
        {"fixed array too long", "v = {kind = \"move\", to = [1, 2], at = [0, 0, 0]}", at5,
         "invalid length 3, expected 2 elements in sequence"},
        {"record array too short", "v = {kind = \"move\", to = [1], at = [0, 0]}", at5,
         "invalid length 1, expected struct Point with 2 elements"},
        {"fixed array too short", "v = {kind = \"move\", to = [1, 2], at = [0]}", at5,
         "invalid length 1, expected an array of length 2"},
        // Errors of a nested tagged value point at the outermost buffered value.
        {"nested tag unknown", "v = {kind = \"group\", items = [{kind = \"jump\"}]}", at5,
         "unknown variant `jump`, expected one of `move`, `group`, `stop`"},
        {"nested tag missing", "v = {kind = \"group\", items = [{to = 1}]}", at5, "missing field `kind`"},
        {"nested field", "v = {kind = \"group\", items = [{kind = \"move\", to = {x = 1}, at = [0, 0]}]}",
         at5, "missing field `y`"},
        {"nested array form too long", "v = {kind = \"group\", items = [[\"stop\", 1, 2]]}", at5,
         "invalid length 2, expected 0 elements in sequence"},
        {"nested list not a list", "v = {kind = \"group\", items = 3}", at5,
         "invalid type: integer `3`, expected a sequence"},
        {"other tag key", "v = {type = \"stop\"}", at5, "missing field `kind`"},
    };
    for (const auto& c : cases)
        expect_error<Box<Action>>(c);
}

// The rules of the tag and of buffering, the same for every tagged type: the tests of each type pin only
// what its description decides (its name, tag key, tags, fields and widths).
TEST(ReadTagged, TagAndBufferingErrors) {
    const std::string at5 = "TOML parse error at line 1, column 5";
    // Column 13 is the value of kind in "v = {kind = ...", so an error about the tag itself points
    // at the tag and not at the table around it.
    const std::string at13 = "TOML parse error at line 1, column 13";
    const std::string tags = "expected one of `move`, `group`, `stop`";
    // Integer tags fail in three bands. Up to the largest i64 they are of the wrong type;
    // 9223372036854775808, one above it, is taken as unsigned and reported as a variant index;
    // 18446744073709551616, one above the largest u64, is reported as i128. An empty array and a
    // date are reported as lacking kind, not as the wrong type.
    const ErrorCase cases[] = {
        {"integer", "v = 5", at5, "invalid type: integer `5`, expected internally tagged enum Action"},
        {"empty array", "v = []", at5, "missing field `kind`"},
        {"date-time", "v = 1979-05-27", at5, "missing field `kind`"},
        // Only a string names a variant; an integer never does, whatever its value.
        {"tag 0", "v = {kind = 0}", at13, "invalid type: integer `0`, expected variant identifier"},
        {"tag 2", "v = {kind = 2}", at13, "invalid type: integer `2`, expected variant identifier"},
        {"tag -1", "v = {kind = -1}", at13, "invalid type: integer `-1`, expected variant identifier"},
        {"tag boolean", "v = {kind = true}", at13,
         "invalid type: boolean `true`, expected variant identifier"},
        {"tag array", "v = {kind = [\"stop\"]}", at13, "invalid type: sequence, expected variant identifier"},
        {"tag table", "v = {kind = {stop = {}}}", at13, "invalid type: map, expected variant identifier"},
        {"tag beyond i64", "v = {kind = 9223372036854775808}", at13,
         "invalid value: integer `9223372036854775808`, expected variant index 0 <= i < 3"},
        {"tag beyond u64", "v = {kind = 18446744073709551616}", at13,
         "invalid type: integer `18446744073709551616` as i128, expected variant identifier"},
        {"array tag unknown", "v = [\"jump\"]", "TOML parse error at line 1, column 6",
         "unknown variant `jump`, " + tags},
        // Buffering fails on a number beyond 64 bits, at the number, before the variant is read; a bad tag
        // seen first is reported first.
        {"number beyond 64 bits", "v = {kind = \"move\", at = [18446744073709551616, 0]}",
         "TOML parse error at line 1, column 27",
         "invalid type: integer `18446744073709551616` as i128, expected any value"},
        {"buffering error before the tag", "v = {a = 18446744073709551616, kind = \"bogus\"}",
         "TOML parse error at line 1, column 10",
         "invalid type: integer `18446744073709551616` as i128, expected any value"},
        {"tag error before buffering", "v = {kind = \"bogus\", z = 18446744073709551616}", at13,
         "unknown variant `bogus`, " + tags},
    };
    for (const auto& c : cases)
        expect_error<Box<Action>>(c);
}

// An amount written as one integer or as a range {lo, hi} / [lo, hi].
namespace amount {
struct Fixed {
    std::int32_t n = 0;
    bool operator==(const Fixed&) const = default;
};
struct Between {
    std::int32_t lo = 0;
    std::int32_t hi = 0;
    bool operator==(const Between&) const = default;
};
}  // namespace amount

struct Amount {
    std::variant<amount::Fixed, amount::Between> value;
    bool operator==(const Amount&) const = default;
};
constexpr auto describe(Tag<Amount>) {
    // An integer fits only Fixed, while a table or an array can fit only Between. With no tag to
    // select a shape, a value that fits neither gets one fixed message naming Amount.
    return untagged("Amount", &Amount::value, newtype("Fixed", &amount::Fixed::n),
                    shape<amount::Between>("Between", field("lo", &amount::Between::lo),
                                           field("hi", &amount::Between::hi)));
}

TEST(ReadUntagged, StructShapesAndOrder) {
    EXPECT_EQ(expect_read<Box<Amount>>("v = 5").v, Amount{amount::Fixed{5}});
    // Keys are matched by name, so hi may come before lo, and the extra note is ignored. The array
    // form has no such leeway: [1, 9, 10] is among the errors below.
    EXPECT_EQ(expect_read<Box<Amount>>("v = {hi = 9, lo = 1, note = 'x'}").v,
              (Amount{amount::Between{1, 9}}));
    EXPECT_EQ(expect_read<Box<Amount>>("v = [1, 9]").v, (Amount{amount::Between{1, 9}}));
    const std::string none = "data did not match any variant of untagged enum Amount";
    // 2147483648 is one above the largest i32, so Fixed refuses it, and a bare integer is no
    // Between either. All three cases point at the start of the value, since no single shape owns
    // the error.
    const ErrorCase cases[] = {
        {"too long", "v = [1, 9, 10]", "TOML parse error at line 1, column 5", none},
        {"missing field", "v = {lo = 1}", "TOML parse error at line 1, column 5", none},
        {"beyond i32", "v = 2147483648", "TOML parse error at line 1, column 5", none},
    };
    for (const auto& c : cases)
        expect_error<Box<Amount>>(c);

    // The message stays the fixed one; the shape that came nearest is kept beside it for a debug log.
    const auto near = [](std::string_view toml) {
        // Returns the note of a failed read. EXPECT_FALSE does not stop the lambda, so a read that
        // succeeds returns an empty string before error() is called on a result that holds none.
        auto r = parse_as<Box<Amount>>(toml);
        EXPECT_FALSE(r.has_value()) << toml;
        if (r) return std::string();
        EXPECT_EQ(r.error().message, "data did not match any variant of untagged enum Amount");
        return r.error().note;
    };
    // The note keeps the position of its own shape's error. Column 9 is the 'x' inside the array,
    // while the main message stays general.
    EXPECT_EQ(near("v = [1, 'x']"),
              "nearest shape `Between`: invalid type: string \"x\", expected i32 at line 1, column 9");
    EXPECT_EQ(near("v = {lo = 1}"), "nearest shape `Between`: missing field `hi` at line 1, column 5");
    EXPECT_EQ(near("v = 'x'"),
              "nearest shape `Fixed`: invalid type: string \"x\", expected i32 at line 1, column 5");
}

// A field with a form of its own, read through `via`.
struct Percent {
    // A false result means the error is already in cx. The out value is written before the range
    // is checked, so after a failure it may hold the refused number, such as 140.
    static bool read(const toml::Value& v, std::int32_t& out, Context& cx) {
        // The plain integer reader goes first. Its own error, such as a string in place of an i32,
        // is passed on unchanged, and the range check below runs only on a number that was read.
        if (!read_value(v, out, cx)) return false;
        if (out >= 0 && out <= 100) return true;
        return cx.fail(v.span(), [&] { return invalid_value(found(v), "a percentage"); });
    }
};

struct Odds {
    std::int32_t chance = 0;
    bool hidden = false;
    std::vector<Point> points;
};
constexpr auto describe(Tag<Odds>) {
    // The description is strict, so an unknown key is an error. The via reader takes the place of
    // the plain one for chance, which has no default and has to be present.
    return record("Odds", strict, field("chance", &Odds::chance).via<Percent>(),
                  field("hidden", &Odds::hidden, defaulted).with(omit_when_false).json_name("secret"),
                  field("points", &Odds::points, defaulted([] {
                            // The default is a callable because a vector that owns memory cannot
                            // be stored in a constexpr description. The callable can be stored
                            // there and makes the vector at run time.
                            return std::vector<Point>{{1, 1}};
                        })));
}

TEST(ReadDescriptions, CustomReaderFlagsAndCallableDefault) {
    auto odds = expect_read<Odds>("chance = 40");
    EXPECT_EQ(odds.chance, 40);
    // The single point comes from the callable default. Without it the member initialiser would
    // have left the vector empty.
    EXPECT_EQ(odds.points, (std::vector<Point>{{1, 1}}));
    // Column 10 is the value after "chance = ". The range error of Percent and the type error of
    // the inner reader both point there.
    expect_error<Odds>({"custom reader's own check", "chance = 140", "TOML parse error at line 1, column 10",
                        "invalid value: integer `140`, expected a percentage"});
    expect_error<Odds>({"custom reader's inner reader", "chance = 'x'",
                        "TOML parse error at line 1, column 10", "invalid type: string \"x\", expected i32"});

    // Format attributes ride along without changing what the TOML reader does.
    constexpr const auto& hidden = get<1>(description_of<Odds>.fields);
    // Index 1 is the second field of the description, so reordering the fields of Odds breaks
    // these checks at compile time.
    static_assert(hidden.has(omit_when_false) && !hidden.has(omit_when_empty));
    static_assert(hidden.key_in_json() == "secret" && hidden.key == "hidden");
    // The JSON name is no alias in TOML: secret is refused as unknown, and the message lists
    // hidden under its TOML key.
    expect_error<Odds>({"the TOML key stays", "chance = 1\nsecret = true",
                        "TOML parse error at line 2, column 1",
                        "unknown field `secret`, expected one of `chance`, `hidden`, `points`"});
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::read
