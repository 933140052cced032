/*
 * Checks the sentence that CampError::fmt() builds for a refused campaign operation. A table pairs
 * an error of each variant alternative with its exact text, and a second test sends extreme
 * numbers and odd ids through the same call. Other campaign tests compare failures by this text,
 * so a change of wording shows up there too.
 */
#include "kestrel/campaign/error.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kestrel::campaign {
namespace {
namespace KESTREL_UNITY_ID {

TEST(CampError, TextOfEveryVariant) {
    using E = CampError;
    struct Row {
        CampError error;
        std::string text;
    };
    const std::vector<Row> rows = {
        {{E::UnknownOfficer{"ghost"}}, "unknown officer `ghost`"},
        {{E::NotInArmy{"hero"}}, "officer `hero` is not in the army"},
        {{E::UnknownItem{"orb"}}, "unknown item `orb`"},
        {{E::UnknownClass{"mage"}}, "unknown class `mage`"},
        {{E::NotInInventory{"herb"}}, "item `herb` is not in the inventory"},
        {{E::NotEnoughGold{300, 299}}, "not enough gold: need 300, have 299"},
        {{E::WrongFamily{"sword", "horse"}}, "item `sword` cannot be equipped by class family `horse`"},
        {{E::NotEquipment{"herb"}}, "item `herb` is not equipment"},
        {{E::CannotSell{"relic"}}, "item `relic` cannot be sold"},
        {{E::CannotUse{"seal", "hero", {UseRefusal::NoPromotion{"guard"}}}},
         "item `seal` cannot be used on `hero`: class `guard` has no promotion"},
        {{E::UnknownNode{"n9"}}, "unknown campaign node `n9`"},
        {{E::NotForSale{"relic"}}, "item `relic` is not for sale"},
        {{E::BranchLoop{"b1"}}, "campaign branches starting at `b1` loop forever"},
    };
    // The count ties the table to the variant: an alternative added without a row stops the test
    // here, before the loop reads anything.
    ASSERT_EQ(rows.size(), std::variant_size_v<decltype(CampError::value)>);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].text);
        // With the counts equal, index i in row i proves that no alternative is missing or tested
        // twice.
        EXPECT_EQ(rows[i].error.value.index(), i) << "rows follow the variant order";
        EXPECT_EQ(rows[i].error.fmt(), rows[i].text);
    }
}

TEST(CampError, NumbersAndIdsAsStored) {
    EXPECT_EQ((CampError{CampError::NotEnoughGold{300, -5}}.fmt()), "not enough gold: need 300, have -5");
    // Both ends of the signed 64-bit range print in full, so neither number may pass through a
    // narrower or unsigned type.
    EXPECT_EQ((CampError{CampError::NotEnoughGold{INT64_MIN, INT64_MAX}}.fmt()),
              "not enough gold: need -9223372036854775808, have 9223372036854775807");
    // Ids are quoted as they stand: outer spaces and non-ASCII text stay, and an empty id leaves
    // two adjacent backticks.
    EXPECT_EQ((CampError{CampError::UnknownOfficer{" 유 비 "}}.fmt()), "unknown officer ` 유 비 `");
    EXPECT_EQ((CampError{CampError::WrongFamily{"검", ""}}.fmt()),
              "item `검` cannot be equipped by class family ``");
    // A `{}` inside an id is text, not a placeholder.
    EXPECT_EQ((CampError{CampError::UnknownNode{"{}"}}.fmt()), "unknown campaign node `{}`");
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::campaign
