/*
 * Tests how TOML text becomes a Node, one of five kinds chosen by the `type` key or by the first
 * array element. The kind decides which fields are required and which fall back to a default, and
 * a `branch` carries the same `flag`, `cmp` and `value` as a flag condition, with the same
 * defaults. Links such as `next` are read as plain text: the documents here hold a single node,
 * and the names it points to need not exist. Errors in fields are reported at the start of the
 * node, and an unknown kind at the tag.
 */
#include "kestrel/variant/node.hpp"

#include <gtest/gtest.h>

#include <utility>

#include <string>
#include <string_view>
#include <vector>

#include "read_cases.hpp"

namespace kestrel::variant {
namespace {
namespace KESTREL_UNITY_ID {

using namespace kestrel::read::testing;

constexpr auto read_node = read_v<Node>;

TEST(NodeReader, EveryKindWithDefaults) {
    struct Case {
        std::string_view toml;
        Node expected;
    };
    // Omitted optional fields become either an empty value or nullopt: `title` turns into empty
    // text and `shop` into an empty list, while `battle` in a camp, `on_defeat` and the scene of
    // an ending stay absent. Repeated shop entries are kept, an empty `id` is accepted, and keys
    // of another kind, such as `shop` in a battle, are ignored.
    const std::vector<Case> cases{
        {R"(v = { type = "drama", id = "d", scene = "s", next = "n" })", {Node::Drama{"d", "s", "n"}}},
        {R"(v = { type = "camp", id = "c", next = "n" })", {Node::Camp{"c", "", {}, std::nullopt, "n"}}},
        {R"(v = { type = "camp", id = "c", title = "Camp", shop = ["herb", "herb"], battle = "b", next = "n" })",
         {Node::Camp{"c", "Camp", {"herb", "herb"}, "b", "n"}}},
        {R"(v = { type = "battle", id = "b", battle = "ford", next = "n" })",
         {Node::Battle{"b", "ford", "n", std::nullopt}}},
        {R"(v = { type = "battle", id = "b", battle = "ford", next = "n", on_defeat = "lost", shop = 3 })",
         {Node::Battle{"b", "ford", "n", "lost"}}},
        {R"(v = { type = "branch", id = "x", flag = "f", then = "t", else = "e" })",
         {Node::Branch{"x", "f", Comparison::Ne, 0, "t", "e"}}},
        {R"(v = { type = "branch", id = "x", flag = "f", cmp = "GE", value = -3, then = "t", else = "e" })",
         {Node::Branch{"x", "f", Comparison::Ge, -3, "t", "e"}}},
        {R"(v = { type = "ending", id = "end" })", {Node::Ending{"end", std::nullopt, ""}}},
        {R"(v = { type = "ending", id = "", scene = "epilogue", title = "Peace" })",
         {Node::Ending{"", "epilogue", "Peace"}}},
        // The array form: the tag, then the fields in declaration order.
        {R"(v = ["drama", "d", "s", "n"])", {Node::Drama{"d", "s", "n"}}},
        {R"(v = ["branch", "x", "f", "<=", 2, "t", "e"])",
         {Node::Branch{"x", "f", Comparison::Le, 2, "t", "e"}}},
        {R"(v = ["ending", "end"])", {Node::Ending{"end", std::nullopt, ""}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_node(c.toml), c.expected) << c.toml;
}

TEST(NodeReader, Errors) {
    // When several fields are missing, the first in declaration order is named: a drama lacking
    // both `scene` and `next` reports `scene`, although `next` sorts first. A wrong `cmp` gives
    // the same message as in a flag condition, but at column 5, where the node begins, instead of
    // at the operator. Array lengths leave out the tag, so `["battle", "b", "ford"]` has length 2.
    // The 4 it is compared with includes the optional `on_defeat`.
    const std::vector<ErrorCase> cases{
        {"bare text", R"(v = "drama")", "TOML parse error at line 1, column 5",
         R"(invalid type: string "drama", expected internally tagged enum Node)"},
        {"no tag", R"(v = { id = "x" })", "TOML parse error at line 1, column 5", "missing field `type`"},
        {"tag case", R"(v = { type = "Camp", id = "x" })", "TOML parse error at line 1, column 14",
         "unknown variant `Camp`, expected one of `drama`, `camp`, `battle`, `branch`, `ending`"},
        {"drama without next", R"(v = { type = "drama", id = "d", scene = "s" })",
         "TOML parse error at line 1, column 5", "missing field `next`"},
        {"drama without scene and next", R"(v = { type = "drama", id = "d" })",
         "TOML parse error at line 1, column 5", "missing field `scene`"},
        {"branch without else", R"(v = { type = "branch", id = "x", flag = "f", then = "t" })",
         "TOML parse error at line 1, column 5", "missing field `else`"},
        {"branch bad cmp",
         R"(v = { type = "branch", id = "x", flag = "f", cmp = "=<", then = "t", else = "e" })",
         "TOML parse error at line 1, column 5",
         "unknown comparison `=<`, expected one of ==, !=, <, <=, >, >="},
        {"branch cmp integer",
         R"(v = { type = "branch", id = "x", flag = "f", cmp = 1, then = "t", else = "e" })",
         "TOML parse error at line 1, column 5", "invalid type: integer `1`, expected a string"},
        {"branch float value",
         R"(v = { type = "branch", id = "x", flag = "f", value = 1.0, then = "t", else = "e" })",
         "TOML parse error at line 1, column 5", "invalid type: floating point `1.0`, expected i64"},
        {"shop text", R"(v = { type = "camp", id = "c", shop = "herb", next = "n" })",
         "TOML parse error at line 1, column 5", R"(invalid type: string "herb", expected a sequence)"},
        {"shop element", R"(v = { type = "camp", id = "c", shop = ["herb", 3], next = "n" })",
         "TOML parse error at line 1, column 5", "invalid type: integer `3`, expected a string"},
        {"id integer", R"(v = { type = "ending", id = 7 })", "TOML parse error at line 1, column 5",
         "invalid type: integer `7`, expected a string"},
        {"array too short", R"(v = ["battle", "b", "ford"])", "TOML parse error at line 1, column 5",
         "invalid length 2, expected struct variant Node::Battle with 4 elements"},
        {"array too long", R"(v = ["drama", "d", "s", "n", "x"])", "TOML parse error at line 1, column 5",
         "invalid length 4, expected 3 elements in sequence"},
    };
    for (const auto& c : cases)
        expect_error<Box<Node>>(c);
}

// The order of each variant's array form, as the file format gives it.
TEST(Node, FieldOrderOfTheArrayForm) {
    using Keys = std::vector<std::pair<std::string_view, std::vector<std::string_view>>>;
    // Required fields may follow optional ones, and then an array has to spell out the optional
    // ones too. A branch needs `cmp` and `value` before it can reach `then` and `else`, and a camp
    // needs `title`, `shop` and `battle` before `next`. Only trailing fields, such as `on_defeat`
    // or the last two of an ending, can be left off.
    const Keys part = {
        {"drama", {"id", "scene", "next"}},
        {"camp", {"id", "title", "shop", "battle", "next"}},
        {"battle", {"id", "battle", "next", "on_defeat"}},
        {"branch", {"id", "flag", "cmp", "value", "then", "else"}},
        {"ending", {"id", "scene", "title"}},
    };
    EXPECT_EQ(read::testing::variant_keys<Node>(), part);
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::variant
