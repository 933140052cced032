/*
 * Builds a PackCheck over small variations of the clean pack and reads back what its constructor
 * derived: the army, the class families and move types, and whether foot units can enter some
 * terrain. The last test adds findings through push_diagnostic and compares the collected list.
 */
#include "kestrel/check/context.hpp"

#include <gtest/gtest.h>

#include "check_fixture.hpp"

namespace kestrel::check {
namespace {
namespace KESTREL_UNITY_ID {

using namespace kestrel::check::testing;

TEST(PackCheckContext, SetsFromThePack) {
    auto pack = clean_pack();
    // Unknown `ghost` stays in the army without a finding here, and the second `hero` collapses in
    // the set.
    pack.campaign.starting_officers = {"hero", "ghost", "hero"};
    PackCheck check(pack);
    EXPECT_TRUE(check.diagnostics.empty());
    EXPECT_EQ(check.army, (NameSet{"friend", "ghost", "hero"}));  // friend joins in the intro scene
    EXPECT_EQ(check.families, (NameSet{"foot", "horse"}));
    EXPECT_EQ(check.move_types, (NameSet{"foot", "horse"}));
    EXPECT_TRUE(check.foot_passable);
}

TEST(PackCheckContext, FootOnTheLastTerrainOnly) {
    auto pack = clean_pack();
    for (auto& t : pack.terrain)
        t.cost.clear();
    PackCheck before(pack);
    EXPECT_FALSE(before.foot_passable);
    // The cost goes on the last entry alone, so a scan that stops early would fail.
    pack.terrain.back().cost = {{"foot", 3}};
    PackCheck after(pack);
    EXPECT_TRUE(after.foot_passable);
}

TEST(PackCheckContext, NoClassesNoFamilies) {
    auto pack = clean_pack();
    pack.classes.clear();
    PackCheck check(pack);
    EXPECT_TRUE(check.families.empty());
    EXPECT_TRUE(check.move_types.empty());
}

TEST(PackCheckContext, PushKeepsOrderAndCopiesTheSubject) {
    auto pack = clean_pack();
    PackCheck check(pack);
    std::string subject = "class a";
    push_diagnostic(check, Severity::Warning, subject, "one");
    // Reusing the string proves the copy: a finding that kept a view would now read "class b"
    // twice.
    subject = "class b";
    push_diagnostic(check, Severity::Error, subject, "two");
    EXPECT_EQ(check.diagnostics, (Findings{warning("class a", "one"), error("class b", "two")}));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::check
