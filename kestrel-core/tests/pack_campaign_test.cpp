/*
 * Checks how CampaignDef is read from TOML and written back as text. Reading tests compare the
 * whole record with one built by hand, and failing input must give an exact position and message.
 * Variations are built by campaign() on top of kBase, so a case states just the lines that differ.
 * Writing tests compare the text returned by expect_round_trip, which pins key order, omitted keys
 * and spacing.
 */
#include "kestrel/pack/campaign.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pack_file_cases.hpp"
#include "read_cases.hpp"

namespace kestrel::pack {
namespace {
namespace KESTREL_UNITY_ID {

using namespace kestrel::pack::testing;
using variant::Comparison;
using variant::Node;

TEST(CampaignDef, ReadsAllFiveNodeKinds) {
    // Repeated officers and shop items, negative gold and an item count of 0 must all survive
    // unchanged. CampaignDef has no field called stray, and reading must still succeed.
    auto campaign = expect_file<CampaignDef>(R"(title = "The Long March"
start = "prologue"
starting_officers = ["hero", "friend", "hero"]
starting_gold = -100
starting_items = { herb = 3, "old map" = 0 }
stray = { nested = { deep = true } }

[[node]]
type = "drama"
id = "prologue"
scene = "opening"
next = "camp1"

[[node]]
type = "camp"
id = "camp1"
title = "Village"
shop = ["herb", "sword", "herb"]
battle = "ford"
next = "ford"

[[node]]
type = "battle"
id = "ford"
battle = "ford"
next = "check"
on_defeat = "bad_end"

[[node]]
type = "branch"
id = "check"
flag = "spared_chief"
cmp = "ge"
value = 2
then = "good_end"
else = "bad_end"

[[node]]
type = "ending"
id = "good_end"
scene = "epilogue"
title = "Peace"

[[node]]
type = "ending"
id = "bad_end"
)");
    // The last ending gives neither scene nor title, which reads as a nullopt scene but an empty
    // title.
    CampaignDef expected{
        "The Long March",
        "prologue",
        {"hero", "friend", "hero"},
        -100,
        {{"herb", 3}, {"old map", 0}},
        {
            {Node::Drama{"prologue", "opening", "camp1"}},
            {Node::Camp{"camp1", "Village", {"herb", "sword", "herb"}, "ford", "ford"}},
            {Node::Battle{"ford", "ford", "check", "bad_end"}},
            {Node::Branch{"check", "spared_chief", Comparison::Ge, 2, "good_end", "bad_end"}},
            {Node::Ending{"good_end", "epilogue", "Peace"}},
            {Node::Ending{"bad_end", std::nullopt, ""}},
        },
    };
    EXPECT_EQ(campaign, expected);
    EXPECT_EQ(campaign.node[3].id(), "check");
}

// node is listed although it is empty, because a campaign without it is an error.
constexpr std::string_view kBase = R"(title = "T"
start = "s"
starting_officers = ["hero"]
node = []
)";

std::string campaign(std::string_view changed, std::initializer_list<std::string_view> drop = {}) {
    return entry_doc("# campaign", kBase, changed, drop);
}

TEST(CampaignDef, Defaults) {
    auto c = expect_file<CampaignDef>(kBase);
    EXPECT_EQ(c, (CampaignDef{"T", "s", {"hero"}, 0, {}, {}}));
    EXPECT_TRUE(expect_file<CampaignDef>(campaign("starting_officers = []")).starting_officers.empty());
}

TEST(CampaignDef, Errors) {
    const std::vector<FileErrorCase> cases{
        {"empty file", "", "TOML parse error at line 1, column 1", "missing field `title`"},
        {"no title nor node", campaign("", {"title", "node"}), "TOML parse error at line 1, column 1",
         "missing field `title`"},
        {"no node", campaign("", {"node"}), "TOML parse error at line 1, column 1", "missing field `node`"},
        {"negative count", campaign("starting_items = { herb = -1 }"),
         "TOML parse error at line 2, column 27", "invalid value: integer `-1`, expected u32"},
        {"count too big", campaign("starting_items = { herb = 4294967296 }"),
         "TOML parse error at line 2, column 27", "invalid value: integer `4294967296`, expected u32"},
        {"count as text", campaign("starting_items = { herb = \"3\" }"),
         "TOML parse error at line 2, column 27", "invalid type: string \"3\", expected u32"},
        {"gold as float", campaign("starting_gold = 1.5"), "TOML parse error at line 2, column 17",
         "invalid type: floating point `1.5`, expected i64"},
        {"officers as text", campaign("starting_officers = \"hero\""),
         "TOML parse error at line 2, column 21", "invalid type: string \"hero\", expected a sequence"},
        {"node not a list", campaign("node = { type = \"ending\", id = \"e\" }"),
         "TOML parse error at line 2, column 8", "invalid type: map, expected a sequence"},
        {"bad node", campaign("node = [{ type = \"ending\" }]"), "TOML parse error at line 2, column 9",
         "missing field `id`"},
        {"bad branch cmp",
         campaign(
             R"(node = [{ type = "branch", id = "b", flag = "f", cmp = "equal", then = "t", else = "e" }])"),
         "TOML parse error at line 2, column 9",
         "unknown comparison `equal`, expected one of ==, !=, <, <=, >, >="},
    };
    for (const auto& c : cases)
        expect_file_error<CampaignDef>(c);
}

CampaignDef every_node_kind() {
    // Camp and battle appear with and without their optional battle and on_defeat. The items start
    // with "old map", yet the written text must put herb first.
    return CampaignDef{
        "긴 원정",
        "prologue",
        {"hero", "friend"},
        -100,
        {{"old map", 0}, {"herb", 3}},
        {
            {Node::Drama{"prologue", "opening", "camp1"}},
            {Node::Camp{"camp1", "Village", {"herb", "sword"}, "ford", "ford"}},
            {Node::Camp{"camp2", "", {}, std::nullopt, "ford"}},
            {Node::Battle{"ford", "ford_battle", "check", "bad_end"}},
            {Node::Battle{"hill", "hill_battle", "check", std::nullopt}},
            {Node::Branch{"check", "spared_chief", Comparison::Le, -2, "good_end", "bad_end"}},
            {Node::Ending{"good_end", "epilogue", "Peace"}},
            {Node::Ending{"bad_end", std::nullopt, ""}},
        },
    };
}

TEST(CampaignDef, WritesEveryNodeKind) {
    // Absent optionals leave no line, as with the scene of bad_end, while empty values are
    // written, as in shop = []. The items table follows the plain keys because a TOML key below a
    // table header belongs to that table.
    EXPECT_EQ(expect_round_trip(every_node_kind()), R"(title = "긴 원정"
start = "prologue"
starting_officers = ["hero", "friend"]
starting_gold = -100

[starting_items]
herb = 3
"old map" = 0

[[node]]
type = "drama"
id = "prologue"
scene = "opening"
next = "camp1"

[[node]]
type = "camp"
id = "camp1"
title = "Village"
shop = ["herb", "sword"]
battle = "ford"
next = "ford"

[[node]]
type = "camp"
id = "camp2"
title = ""
shop = []
next = "ford"

[[node]]
type = "battle"
id = "ford"
battle = "ford_battle"
next = "check"
on_defeat = "bad_end"

[[node]]
type = "battle"
id = "hill"
battle = "hill_battle"
next = "check"

[[node]]
type = "branch"
id = "check"
flag = "spared_chief"
cmp = "Le"
value = -2
then = "good_end"
else = "bad_end"

[[node]]
type = "ending"
id = "good_end"
scene = "epilogue"
title = "Peace"

[[node]]
type = "ending"
id = "bad_end"
title = ""
)");
}

// An empty node list has no [[node]] header to write, so it becomes a plain key. It must stand
// above [starting_items], or it would be read as an item.
TEST(CampaignDef, WritingEdgeCases) {
    // Nothing but blank values: node = [] among the plain keys and the items header alone.
    EXPECT_EQ(expect_round_trip(CampaignDef{}),
              "title = \"\"\nstart = \"\"\nstarting_officers = []\nstarting_gold = 0\nnode = "
              "[]\n\n[starting_items]\n");

    // A branch names its comparison; the reader takes the name back.
    const std::pair<Comparison, std::string_view> names[] = {
        {Comparison::Eq, "Eq"}, {Comparison::Ne, "Ne"}, {Comparison::Lt, "Lt"},
        {Comparison::Le, "Le"}, {Comparison::Gt, "Gt"}, {Comparison::Ge, "Ge"},
    };
    for (const auto& [cmp, name] : names) {
        SCOPED_TRACE(name);
        CampaignDef c;
        c.node = {{Node::Branch{"b", "f", cmp, 0, "t", "e"}}};
        // Searching with both newlines makes the match cover the complete line, not just the name.
        EXPECT_NE(expect_round_trip(c).find("\ncmp = \"" + std::string(name) + "\"\n"), std::string::npos);
    }
}

// The order of the array form, as the file format gives it.
TEST(CampaignDef, FieldOrderOfTheArrayForm) {
    // Position alone picks the field in an array, so reordering members would change what existing
    // arrays mean.
    read::testing::expect_orders({
        {"CampaignDef",
         read::testing::record_keys<CampaignDef>(),
         {"title", "start", "starting_officers", "starting_gold", "starting_items", "node"}},
    });
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::pack
