#pragma once

// Saved games in the user's storage: per data pack one automatic record, four quick-save slots and eight
// manual records, each under a key made of the pack id and the slot. Every read goes to the store afresh;
// reads never write.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kestrel/game/store/storage.hpp"
#include "kestrel/save/save_game.hpp"

namespace kestrel::load {
struct LoadedPack;
}

namespace kestrel::game {

struct SlotKind {
    enum class Kind : std::uint8_t { Auto = 0, Quick = 1, Manual = 2 };

    Kind kind = Kind::Auto;
    std::uint8_t number = 0;  // Quick 1 ..= 4, Manual 1 ..= 8; ignored for Auto

    [[nodiscard]] static constexpr SlotKind automatic() { return {Kind::Auto, 0}; }
    [[nodiscard]] static constexpr SlotKind quick(std::uint8_t n) { return {Kind::Quick, n}; }
    [[nodiscard]] static constexpr SlotKind manual(std::uint8_t n) { return {Kind::Manual, n}; }

    friend constexpr bool operator==(const SlotKind& a, const SlotKind& b) {
        return a.kind == b.kind && (a.kind == Kind::Auto || a.number == b.number);
    }
};

inline constexpr std::uint8_t kQuickSlots = 4;
inline constexpr std::uint8_t kManualSlots = 8;

// The 13 slots in the order every listing visits them: Auto, Quick 1 to 4, Manual 1 to 8.
inline constexpr std::array<SlotKind, 13> kAllSlots{
    SlotKind::automatic(), SlotKind::quick(1),  SlotKind::quick(2),  SlotKind::quick(3),  SlotKind::quick(4),
    SlotKind::manual(1),   SlotKind::manual(2), SlotKind::manual(3), SlotKind::manual(4), SlotKind::manual(5),
    SlotKind::manual(6),   SlotKind::manual(7), SlotKind::manual(8)};

// "자동 기록", "순간 저장 {n}", "기록 {n}".
[[nodiscard]] std::string slot_label(SlotKind slot);
// "auto", "quick" for Quick 1 and "quick{n}" for the others, the number of a manual slot.
[[nodiscard]] std::string slot_stem(SlotKind slot);
// Auto, Quick(n), Manual(n).
[[nodiscard]] std::string slot_debug_text(SlotKind slot);
// "save_{pack}_{stem}" for a pack id of 1 to 50 bytes of a-z, 0-9, '_' and '-'; otherwise
// "save-{hash}_{stem}" with the 64-bit FNV-1a hash of the id in 16 hexadecimal digits. Always a valid storage
// key.
[[nodiscard]] std::string save_slot_key(std::string_view pack_id, SlotKind slot);
// The key records had before keys carried the pack: "save_{stem}".
[[nodiscard]] std::string legacy_slot_key(SlotKind slot);

namespace slot_error {
struct Empty {
    SlotKind slot;
    bool operator==(const Empty&) const = default;
};
struct BadSlot {
    SlotKind slot;
    bool operator==(const BadSlot&) const = default;
};
struct Storage {
    store::StorageError error;
    bool operator==(const Storage&) const = default;
};
struct Load {
    save::SaveError error;
    bool operator==(const Load&) const = default;
};
}  // namespace slot_error

struct SaveSlotError {
    using Empty = slot_error::Empty;
    using BadSlot = slot_error::BadSlot;
    using Storage = slot_error::Storage;
    using Load = slot_error::Load;
    std::variant<Empty, BadSlot, Storage, Load> value;

    // The Korean text the screens and toasts show.
    [[nodiscard]] std::string text() const;
    // The text for the log: the reader's own message for a corrupt record, else `text`.
    [[nodiscard]] std::string detail() const;

    bool operator==(const SaveSlotError&) const = default;
};

[[nodiscard]] std::expected<save::SaveGame, SaveSlotError> read_save_slot(const store::Storage& storage,
                                                                          SlotKind slot,
                                                                          std::string_view pack_id);
// Under the key of the save's own pack.
[[nodiscard]] std::expected<void, SaveSlotError> write_save_slot(store::Storage& storage, SlotKind slot,
                                                                 const save::SaveGame& save);
// Deleting an empty slot succeeds.
[[nodiscard]] std::expected<void, SaveSlotError> delete_save_slot(store::Storage& storage, SlotKind slot,
                                                                  std::string_view pack_id);

namespace slot_info {
struct EmptySlot {
    bool operator==(const EmptySlot&) const = default;
};
struct UnreadableSlot {
    std::string text;    // what the player is shown
    std::string detail;  // what the log is told
    bool operator==(const UnreadableSlot&) const = default;
};
struct SavedSlot {
    std::string label;
    std::string pack_version;
    std::uint64_t saved_at = 0;
    std::uint64_t play_seconds = 0;
    bool in_battle = false;
    bool in_scene = false;
    bool operator==(const SavedSlot&) const = default;
};
}  // namespace slot_info

// What the screens show of one slot.
struct SlotInfo {
    using EmptySlot = slot_info::EmptySlot;
    using UnreadableSlot = slot_info::UnreadableSlot;
    using SavedSlot = slot_info::SavedSlot;
    SlotKind slot;
    std::variant<EmptySlot, UnreadableSlot, SavedSlot> state;
    bool operator==(const SlotInfo&) const = default;
};

[[nodiscard]] SlotInfo describe_slot(const store::Storage& storage, std::string_view pack_id, SlotKind slot);
[[nodiscard]] std::vector<SlotInfo> describe_all_slots(const store::Storage& storage,
                                                       std::string_view pack_id);
// The slot of the newest readable record; equal times go to the quick slots first, then the automatic
// record, then the manual ones.
[[nodiscard]] std::optional<SlotKind> latest_save_slot(const store::Storage& storage,
                                                       std::string_view pack_id);
// Whether any slot holds a record, readable or not.
[[nodiscard]] bool any_save_exists(const store::Storage& storage, std::string_view pack_id);

// Slot numbers still to be scanned: a scan starts at `next` and leaves it past the slot where it stopped,
// so a later scan over the same range goes on from there.
struct SlotScan {
    std::uint8_t next = 1;
    std::uint8_t last = 1;

    [[nodiscard]] static constexpr SlotScan quick() { return {1, kQuickSlots}; }
    [[nodiscard]] static constexpr SlotScan manual() { return {1, kManualSlots}; }
};

// Whether a quick (manual) slot of the range reads without error, or, for the present scans, holds a record
// at all.
[[nodiscard]] bool any_quick_slot_present(const store::Storage& storage, std::string_view pack_id,
                                          SlotScan& range);
[[nodiscard]] bool any_quick_slot_readable(const store::Storage& storage, std::string_view pack_id,
                                           SlotScan& range);
[[nodiscard]] bool any_manual_slot_present(const store::Storage& storage, std::string_view pack_id,
                                           SlotScan& range);
[[nodiscard]] bool any_manual_slot_readable(const store::Storage& storage, std::string_view pack_id,
                                            SlotScan& range);

// Moves the records of the automatic and the manual slots kept under their old keys to this pack's keys,
// when they belong to this pack and the new key holds nothing else. The number of records moved.
[[nodiscard]] std::expected<std::uint32_t, SaveSlotError> migrate_legacy_saves(store::Storage& storage,
                                                                               std::string_view pack_id);

// None when the save can go on with the pack; else why not, in Korean.
[[nodiscard]] std::optional<std::string> check_save_resumable(const load::LoadedPack& pack,
                                                              const save::SaveGame& save);

// The current Unix time in whole seconds; 0 while the clock is before 1970.
[[nodiscard]] std::uint64_t unix_now();

// Where the campaign stands, as the slot list shows it: the battle and its turn, else the current node's
// title or battle, else the campaign's title; the new-game options in brackets in front.
[[nodiscard]] std::string save_label(const load::LoadedPack& pack, const campaign::CampaignState& campaign,
                                     const battle::BattleState* battle);

// The record of the moment: the pack's id and version, a copy of the campaign and of the battle, the label
// and the time; no scene. Its version is the lowest that covers what it holds.
[[nodiscard]] save::SaveGame capture_save(const load::LoadedPack& pack,
                                          const campaign::CampaignState& campaign,
                                          const battle::BattleState* battle);

// What loading a save puts in place of the application's campaign.
struct LoadedCampaign {
    campaign::CampaignState campaign;
    std::optional<battle::BattleState> battle;
    float play_time_rest = 0;
};
[[nodiscard]] LoadedCampaign into_campaign(save::SaveGame save);

}  // namespace kestrel::game
