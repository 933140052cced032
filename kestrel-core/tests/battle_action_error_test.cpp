/*
 * Pins the numeric code and exact wording of each battle action error in one table, so renumbering
 * a kind or rewording a message fails here. Each row builds its error through the factory that
 * suits its data: none, a unit number or a text id. A single loop then compares code and message.
 */
#include "kestrel/battle/action_error.hpp"

#include <gtest/gtest.h>

namespace kestrel::battle {
namespace {
namespace KESTREL_UNITY_ID {

TEST(BattleActionError, TheThirteenMessages) {
    using K = ActionError::Kind;
    struct Case {
        ActionError error;
        int code;
        const char* message;
    };
    // Codes run from 0 to 12 in row order. Unit 0 must be printed like any other number, and
    // 18446744073709551615, the largest unsigned 64-bit value, must appear in full rather than
    // wrap to -1.
    const Case cases[] = {
        {ActionError::of(K::BattleOver), 0, "battle is already over"},
        {ActionError::for_unit(K::NoSuchUnit, 7), 1, "unit 7 does not exist or is not on the map"},
        {ActionError::for_unit(K::NotThisPhase, 2), 2,
         "unit 2 does not belong to the side whose phase it is"},
        {ActionError::for_unit(K::AlreadyActed, 0), 3, "unit 0 has already acted"},
        {ActionError::for_unit(K::AlreadyMoved, 18446744073709551615u), 4,
         "unit 18446744073709551615 has already moved"},
        {ActionError::for_unit(K::Confused, 3), 5, "unit 3 is confused and cannot act"},
        {ActionError::of(K::DestinationBlocked), 6, "destination is out of range or blocked"},
        {ActionError::of(K::OutOfRange), 7, "target is not in range"},
        {ActionError::of(K::InvalidTarget), 8, "invalid target"},
        {ActionError::for_id(K::UnknownStrategy, "scorch"), 9, "strategy `scorch` is unknown or not learned"},
        {ActionError::of(K::NotEnoughMp), 10, "not enough MP"},
        {ActionError::of(K::NotAllowedHere), 11, "terrain or weather does not allow this strategy"},
        {ActionError::for_id(K::ItemNotUsable, "herb"), 12,
         "item `herb` is not usable or not in the inventory"},
    };
    for (const auto& c : cases) {
        // The expected message labels a failure, identifying the row at fault.
        SCOPED_TRACE(c.message);
        EXPECT_EQ(c.error.code(), c.code);
        EXPECT_EQ(c.error.message(), c.message);
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::battle
