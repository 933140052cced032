/*
 * Maps three campaign structs to named keys, one constexpr overload per struct, selected by the
 * type inside the tag argument. The campaign record holds the other two: officers sit in its
 * roster and growth entries in its pending growth. Each field pairs a key with a member pointer,
 * so a member without an entry here is not part of the record. Fields marked as defaulted may be
 * missing from a save; the others have no such fallback.
 */
#pragma once

// How the campaign state is saved: its fields, their keys, and what an older save that lacks a key reads as.

#include "kestrel/campaign/state.hpp"
#include "kestrel/read/describe.hpp"

namespace kestrel::campaign {

constexpr auto describe(read::Tag<Growth>) {
    using read::field;
    // The key is "class" because the member needs its underscore to avoid the C++ keyword. A
    // growth of 2 levels without a class leaves that key out, and the missing key reads back as
    // none.
    return read::record("Growth", read::lenient,                            //
                        field("levels", &Growth::levels, read::defaulted),  // 0
                        field("class", &Growth::class_, read::defaulted)    // 1
                            .with(read::omit_when_none));
}

constexpr auto describe(read::Tag<OfficerState>) {
    using read::field;
    // Dropping "away" when false works only because the field is also defaulted: an officer
    // present in the army has no such key and reads back with false.
    return read::record("OfficerState", read::lenient,                       //
                        field("id", &OfficerState::id),                      // 0
                        field("class", &OfficerState::class_),               // 1
                        field("level", &OfficerState::level),                // 2
                        field("exp", &OfficerState::exp),                    // 3
                        field("str", &OfficerState::str),                    // 4
                        field("int", &OfficerState::int_),                   // 5
                        field("lead", &OfficerState::lead),                  // 6
                        field("equip", &OfficerState::equip),                // 7
                        field("away", &OfficerState::away, read::defaulted)  // 8
                            .with(read::omit_when_false));
}

constexpr auto describe(read::Tag<CampaignState>) {
    using read::field;
    // Pending growth, when empty, is the one key left out here. A new member needs the defaulted
    // mark, or saves written before it existed would lack a required key.
    return read::record("CampaignState", read::lenient,                                           //
                        field("node", &CampaignState::node),                                      // 0
                        field("roster", &CampaignState::roster),                                  // 1
                        field("inventory", &CampaignState::inventory),                            // 2
                        field("gold", &CampaignState::gold),                                      // 3
                        field("flags", &CampaignState::flags),                                    // 4
                        field("deployed", &CampaignState::deployed, read::defaulted),             // 5
                        field("battles_won", &CampaignState::battles_won, read::defaulted),       // 6
                        field("play_seconds", &CampaignState::play_seconds, read::defaulted),     // 7
                        field("pending_growth", &CampaignState::pending_growth, read::defaulted)  // 8
                            .with(read::omit_when_empty),
                        field("difficulty", &CampaignState::difficulty, read::defaulted),           // 9
                        field("free_edit", &CampaignState::free_edit, read::defaulted),             // 10
                        field("extended_rules", &CampaignState::extended_rules, read::defaulted));  // 11
}

}  // namespace kestrel::campaign
