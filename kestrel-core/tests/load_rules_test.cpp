#include "kestrel/load/rules.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrel::load {
namespace {
namespace KESTREL_UNITY_ID {

struct ClassSpec {
    std::string id;
    std::string promotes_to;  // empty: no promotion
    std::vector<pack::Learn> learns;
};

// A pack holding only these classes, with its class lines built as the loader builds them.
LoadedPack pack_of(const std::vector<ClassSpec>& specs) {
    LoadedPack pack;
    for (const auto& s : specs) {
        pack::ClassDef c;
        c.id = s.id;
        if (!s.promotes_to.empty()) c.promote = pack::Promotion{s.promotes_to, 10, "seal"};
        c.strategies = s.learns;
        pack.classes.emplace(s.id, std::move(c));
    }
    pack.class_lines = build_class_lines(pack.classes);
    return pack;
}

std::vector<std::string> chain_ids(const LoadedPack& pack, std::string_view id) {
    std::vector<std::string> out;
    for (const auto* c : class_promotion_chain(pack, id))
        out.push_back(c->id);
    return out;
}

using Ids = std::vector<std::string>;

TEST(ClassPromotionChain, Lines) {
    auto pack = pack_of({{"x", "y", {}}, {"y", "z", {}}, {"z", "", {}}, {"lone", "", {}}});
    EXPECT_EQ(chain_ids(pack, "z"), (Ids{"x", "y", "z"}));
    EXPECT_EQ(chain_ids(pack, "y"), (Ids{"x", "y"}));
    EXPECT_EQ(chain_ids(pack, "lone"), Ids{"lone"});
    EXPECT_EQ(chain_ids(pack, "nobody"), Ids{});
    EXPECT_EQ(class_promotion_chain(pack, "z").back(), &pack.classes.at("z"));
}

TEST(ClassPromotionChain, CyclesAndSeveralPredecessors) {
    auto cycle = pack_of({{"x", "y", {}}, {"y", "x", {}}});
    EXPECT_EQ(chain_ids(cycle, "x"), (Ids{"y", "x"}));
    EXPECT_EQ(chain_ids(cycle, "y"), (Ids{"x", "y"}));
    auto self = pack_of({{"x", "x", {}}});
    EXPECT_EQ(chain_ids(self, "x"), Ids{"x"});
    // Of two classes promoting into z only the first by id is followed.
    auto two = pack_of({{"b", "z", {}}, {"a", "z", {}}, {"z", "", {}}, {"pre", "b", {}}});
    EXPECT_EQ(chain_ids(two, "z"), (Ids{"a", "z"}));
    EXPECT_EQ(chain_ids(two, "b"), (Ids{"pre", "b"}));
}

TEST(StrategiesKnownAtLevel, OrderOfTheLine) {
    auto pack = pack_of({
        {"x", "y", {{5, "fire"}, {1, "spark"}, {8, "storm"}}},
        {"y", "z", {{1, "mend"}, {0, "watch"}}},
        {"z", "", {{3, "fire"}, {1, "guard"}, {20, "meteor"}}},
        {"w", "", {{1, "w_only"}}},
    });
    EXPECT_EQ(strategies_known_at_level(pack, "z", 0), Ids{"watch"});
    // Equal levels keep the line's order: earlier classes first, then list order.
    EXPECT_EQ(strategies_known_at_level(pack, "z", 1), (Ids{"watch", "spark", "mend", "guard"}));
    // `fire` is learned by z at 3 and by x at 5: listed once, at its level-3 place.
    EXPECT_EQ(strategies_known_at_level(pack, "z", 5), (Ids{"watch", "spark", "mend", "guard", "fire"}));
    EXPECT_EQ(strategies_known_at_level(pack, "z", 4294967295u),
              (Ids{"watch", "spark", "mend", "guard", "fire", "storm", "meteor"}));
    EXPECT_EQ(strategies_known_at_level(pack, "x", 10), (Ids{"spark", "fire", "storm"}));
    EXPECT_EQ(strategies_known_at_level(pack, "w", 1), Ids{"w_only"});
    EXPECT_EQ(strategies_known_at_level(pack, "none", 99), Ids{});
}

TEST(StrategiesKnownAtLevel, PackWithoutBuiltLinesStillAnswers) {
    auto built = pack_of({{"x", "y", {{2, "a"}}}, {"y", "", {{1, "b"}}}});
    auto bare = built;
    bare.class_lines.clear();
    EXPECT_EQ(strategies_known_at_level(bare, "y", 5), strategies_known_at_level(built, "y", 5));
    EXPECT_EQ(chain_ids(bare, "y"), chain_ids(built, "y"));
}

// Lines built once for every class give what the walk from each class alone gives: on a line, a loop that
// a line promotes into, a class of two predecessors and a self-promotion.
TEST(ClassPromotionChain, BuiltLinesMatchTheWalkOfEachClass) {
    auto built = pack_of({{"t1", "t2", {{4, "a"}}},
                          {"t2", "l1", {}},
                          {"l1", "l2", {{1, "b"}}},
                          {"l2", "l3", {}},
                          {"l3", "l1", {{1, "a"}}},
                          {"a", "z", {}},
                          {"b", "z", {}},
                          {"z", "", {{2, "c"}}},
                          {"self", "self", {}},
                          {"pre", "t1", {}}});
    auto bare = built;
    bare.class_lines.clear();
    for (const auto& [id, c] : built.classes) {
        SCOPED_TRACE(id);
        EXPECT_EQ(chain_ids(built, id), chain_ids(bare, id));
        EXPECT_EQ(strategies_known_at_level(built, id, 9), strategies_known_at_level(bare, id, 9));
    }
    EXPECT_EQ(chain_ids(built, "l2"), (Ids{"l3", "l1", "l2"}));
    EXPECT_EQ(chain_ids(built, "t2"), (Ids{"pre", "t1", "t2"}));
    EXPECT_EQ(chain_ids(built, "z"), (Ids{"a", "z"}));
}

// A long line is built in one pass and read back in full.
TEST(ClassPromotionChain, ALongLine) {
    std::vector<ClassSpec> specs;
    for (int i = 0; i < 5000; ++i)
        specs.push_back({fmt::format("c{:05}", i), i + 1 < 5000 ? fmt::format("c{:05}", i + 1) : "", {}});
    const auto pack = pack_of(specs);
    EXPECT_EQ(pack.class_lines.at("c04999").length, 5000u);
    const auto chain = chain_ids(pack, "c04999");
    ASSERT_EQ(chain.size(), 5000u);
    EXPECT_EQ(chain.front(), "c00000");
    EXPECT_EQ(chain[2500], "c02500");
}

TEST(FindOfficerAndItem, IdFirstThenName) {
    LoadedPack pack;
    auto officer = [](std::string id, std::string name) {
        pack::OfficerDef o;
        o.id = std::move(id);
        o.name = std::move(name);
        return o;
    };
    for (auto o :
         {officer("kim", "Lee"), officer("lee", "Park"), officer("b_park", "Han"), officer("a_han", "Han")})
        pack.officers.emplace(o.id, o);
    EXPECT_EQ(pack.find_officer("lee"), &pack.officers.at("lee"));  // not kim, whose name is Lee
    EXPECT_EQ(pack.find_officer("Lee"), &pack.officers.at("kim"));
    EXPECT_EQ(pack.find_officer("Han"), &pack.officers.at("a_han"));
    EXPECT_EQ(pack.find_officer("han"), nullptr);

    pack::ItemDef sword;
    sword.id = "sword";
    sword.name = "Sword";
    pack.items.emplace("sword", sword);
    EXPECT_EQ(pack.find_item("sword"), &pack.items.at("sword"));
    EXPECT_EQ(pack.find_item("Sword"), nullptr);
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::load
