/*
 * Checks the translation of a roster's officer, class and item numbers into the ids of a chain of
 * base data. One test covers the name match for a single officer, where the edition picks which
 * spelling counts; the others build a complete lookup from the same small chain and roster
 * fixtures, altering a copy where a case needs it. The fixtures hold collisions and gaps, such as
 * shared names, empty spellings and an unknown family, and the expected maps depend on the order
 * in which records are added.
 */
#include "kestrel/import/pack/roster_lookup.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrel::import::pack {
namespace {
namespace KESTREL_UNITY_ID {

using edition::EditionId;

rostr::RosterOfficer record(std::uint16_t index, std::string name, std::string reading = "") {
    rostr::RosterOfficer r;
    r.index = index;
    r.name = std::move(name);
    r.reading = std::move(reading);
    return r;
}

TEST(OfficerNameMatches, ComparesTheEditionsNameOfTheOfficer) {
    const RosterNameRow renamed[] = {{"brenn", "브렌"}};
    // The reading rule binds aldo alone: he needs the name and this reading, while kai under the
    // same name matches whatever the reading. The two readings in the cases differ by the final
    // mark.
    const RosterNameRules rules{renamed, ReadingRule{"aldo", "ｱﾙﾄﾞ"}};
    struct Case {
        std::string what;
        OfficerName officer;
        rostr::RosterOfficer record;
        EditionId edition;
        RosterNameRules rules;
        bool matches;
    };
    // Tinderbox compares the name and saltmarsh the hanja, without trimming, so one trailing space
    // is enough to fail. An empty spelling must not match an empty record, or nameless records
    // would be taken for officers.
    const Case cases[] = {
        {"the name, byte for byte", {"kai", "카이", "凱"}, record(0, "카이"), EditionId::tinderbox, {}, true},
        {"another name", {"kai", "카이", "凱"}, record(0, "카이 "), EditionId::tinderbox, {}, false},
        {"the hanja in the saltmarsh edition",
         {"kai", "카이", "凱"},
         record(0, "凱"),
         EditionId::saltmarsh,
         {},
         true},
        {"not the name in the saltmarsh edition",
         {"kai", "카이", "凱"},
         record(0, "카이"),
         EditionId::saltmarsh,
         {},
         false},
        {"no hanja matches nothing", {"kai", "카이", ""}, record(0, ""), EditionId::saltmarsh, {}, false},
        {"no name matches nothing", {"kai", "", ""}, record(0, ""), EditionId::tinderbox, {}, false},
        {"the roster's spelling stands in",
         {"brenn", "브렌 하스", ""},
         record(0, "브렌"),
         EditionId::tinderbox,
         rules,
         true},
        {"the chain's spelling no longer matches",
         {"brenn", "브렌 하스", ""},
         record(0, "브렌 하스"),
         EditionId::tinderbox,
         rules,
         false},
        {"the spelling is not for hanja",
         {"brenn", "브렌 하스", "布"},
         record(0, "布"),
         EditionId::saltmarsh,
         rules,
         true},
        {"the reading picks one of two records",
         {"aldo", "알도", ""},
         record(0, "알도", "ｱﾙﾄﾞ"),
         EditionId::tinderbox,
         rules,
         true},
        {"another reading is another person",
         {"aldo", "알도", ""},
         record(1, "알도", "ｱﾙﾄ"),
         EditionId::tinderbox,
         rules,
         false},
        {"the reading is his alone",
         {"kai", "알도", ""},
         record(1, "알도", "ｱﾙﾄ"),
         EditionId::tinderbox,
         rules,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(officer_name_matches(c.officer, c.record, c.edition, c.rules), c.matches);
    }
}

kestrel::pack::ClassDef class_def(std::string id, std::string family) {
    kestrel::pack::ClassDef c;
    c.id = std::move(id);
    c.family = std::move(family);
    return c;
}

// A chain of five officers (two share a name), archers of two tiers, a civilian class and items of
// which two share a name.
load::BaseGameData chain() {
    load::BaseGameData d;
    // 카라 belongs to two ids, so that name is ambiguous, but just one of them has hanja. The empty
    // hanja of bern and cara_twin must stay unmatched.
    d.officer_summaries = {{"aldo", "알도", "亞", "aldo"},
                           {"bern", "베른", "", "bern"},
                           {"cara", "카라", "佳", "cara"},
                           {"cara_twin", "카라", "", "cara_twin"},
                           {"dorn", "도른", "道", "dorn"}};
    // no_family stands for a family without a roster code, so zz_unknown must be absent from the
    // lookup.
    d.classes = {class_def("archer", "archer"), class_def("archer_2", "archer"),
                 class_def("folk", "civilian"), class_def("pike", "long_infantry"),
                 class_def("zz_unknown", "no_family")};
    d.item_summaries = {
        {"bow", "활", "弓"}, {"club", "곤봉", ""}, {"salve", "약", "藥"}, {"tonic", "약", "湯"}};
    d.joinable_officers = {"aldo", "dorn"};
    return d;
}

// Officer and item numbers come from the size of the list before the push, so inserting a record
// in the middle shifts the later numbers and the expected maps with them.
rostr::Roster roster() {
    rostr::Roster r;
    auto add = [&](std::string name, std::uint8_t class_code, std::uint8_t level,
                   std::array<std::uint8_t, 4> abilities) {
        rostr::RosterOfficer o = record(static_cast<std::uint16_t>(r.officers.size()), std::move(name));
        o.class_ = class_code;
        o.level = level;
        o.abilities = abilities;
        r.officers.push_back(std::move(o));
    };
    add("알도", 17, 5, {0, 90, 80, 70});    // 0: one chain officer, a civilian by class
    add("카라", 3, 2, {0, 120, 255, 100});  // 1: two chain officers of that name
    add("", 17, 9, {0, 1, 2, 3});           // 2: nameless civilian
    add("낯선", 17, 0, {0, 0, 0, 0});       // 3: no chain officer of that name
    add("도른", 0, 1, {0, 101, 99, 0});     // 4
    auto item = [&](std::string name) {
        rostr::RosterItem i;
        i.index = static_cast<std::uint8_t>(r.items.size());
        i.name = std::move(name);
        r.items.push_back(std::move(i));
    };
    item("활");
    item("약");
    item("곤봉");
    item("");
    item("弓");
    item("藥");
    item("湯");
    return r;
}

TEST(BuildClassLookup, TranslatesTheRostersNumbersToTheChainsIds) {
    const ClassLookup lookup = build_class_lookup(roster(), chain(), EditionId::tinderbox);
    EXPECT_EQ(lookup.officers, (std::map<std::uint16_t, std::string>{{0, "aldo"}, {4, "dorn"}}));
    // Names are kept for unmatched and nameless records too, unlike the officer ids above.
    EXPECT_EQ(lookup.names, (std::map<std::uint16_t, std::string>{
                                {0, "알도"}, {1, "카라"}, {2, ""}, {3, "낯선"}, {4, "도른"}}));
    // Stats take abilities 2, 3 and 1 in that order, capped at 100, and drop ability 0: {0, 101,
    // 99, 0} gives {99, 0, 100}, and 255, 100 and 120 come out as 100 three times.
    EXPECT_EQ(lookup.stats.at(0), (std::array<std::uint32_t, 3>{80, 70, 90}));
    EXPECT_EQ(lookup.stats.at(1), (std::array<std::uint32_t, 3>{100, 100, 100}));
    EXPECT_EQ(lookup.stats.at(4), (std::array<std::uint32_t, 3>{99, 0, 100}));
    // The archer of the smaller id stands for code 3; families the chain lacks have no entry.
    EXPECT_EQ(lookup.classes,
              (std::map<std::uint8_t, std::string>{{1, "pike"}, {3, "archer"}, {17, "folk"}}));
    // The two items called 약 leave both of the roster's numbers of that name without an item.
    EXPECT_EQ(lookup.items, (std::map<std::uint8_t, std::string>{{0, "bow"}, {2, "club"}}));
    EXPECT_EQ(lookup.joiners, (std::set<std::string>{"aldo", "dorn"}));
    // The matched civilian by class is a chain officer, not one of the nameless.
    EXPECT_EQ(lookup.civilians, (std::map<std::uint16_t, CivilianClass>{{2, {"folk", 9}}, {3, {"folk", 0}}}));
}

TEST(BuildClassLookup, TheSaltmarshEditionMatchesOnHanja) {
    const ClassLookup lookup = build_class_lookup(roster(), chain(), EditionId::saltmarsh);
    // The fixture's officers carry no hanja names, and the nameless record must not match officers
    // whose hanja is empty.
    EXPECT_EQ(lookup.officers, (std::map<std::uint16_t, std::string>{}));
    // 弓 and 藥 and 湯 are one item each; the club has no hanja and is never matched.
    EXPECT_EQ(lookup.items, (std::map<std::uint8_t, std::string>{{4, "bow"}, {5, "salve"}, {6, "tonic"}}));

    rostr::Roster by_hanja = roster();
    // Record 4 keeps 도른 and so stays unmatched here, although dorn has hanja in the chain.
    by_hanja.officers[0].name = "亞";
    by_hanja.officers[1].name = "佳";
    const ClassLookup hanja = build_class_lookup(by_hanja, chain(), EditionId::saltmarsh);
    // cara_twin has no hanja, so 佳 is cara's alone.
    EXPECT_EQ(hanja.officers, (std::map<std::uint16_t, std::string>{{0, "aldo"}, {1, "cara"}}));
}

TEST(BuildClassLookup, AChainWithoutACivilianClassHasNoCivilians) {
    load::BaseGameData d = chain();
    // Records 2 and 3 still have class code 17, but without a class id to give them they are left
    // out rather than listed with an empty one.
    std::erase_if(d.classes, [](const auto& c) { return c.family == "civilian"; });
    const ClassLookup lookup = build_class_lookup(roster(), d, EditionId::tinderbox);
    EXPECT_FALSE(lookup.classes.contains(17));
    EXPECT_TRUE(lookup.civilians.empty());
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::pack
