/*
 * Keeps saved games in slots of a key-value storage, describes them for menus, and decides whether
 * a loaded record may be resumed. The pack id and the slot together give the storage key. A read
 * tells a bad slot, a storage failure, an empty slot and a record that does not load apart, and
 * the listings, the search for the newest record and the presence scans are all built on that
 * read. Nothing is remembered here between calls: the position of a scan lives in the caller's
 * `SlotScan`. Records under the older keys, which carry no pack id, are moved over by a separate
 * migration step.
 */
#include "kestrel/game/save_slots.hpp"

#include <algorithm>
#include <chrono>

#include <fmt/core.h>

#include "kestrel/game/ui/josa.hpp"
#include "kestrel/json/parse.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/script/fingerprint.hpp"
#include "kestrel/text/utf8.hpp"

namespace kestrel::game {
namespace {

using Kind = SlotKind::Kind;

// Counted in bytes. A longer id is hashed into the key instead of being spelled out.
constexpr std::size_t kMaxPlainPackId = 50;
// Counted in characters, not bytes, because the text may hold multi-byte UTF-8.
constexpr std::size_t kNeedsShown = 30;

// Tells whether an id may appear in a storage key as it stands. Capitals, spaces, dots and
// non-ASCII bytes all fail, as does an empty id. Loosening or tightening this rule changes the key
// of the packs affected, and their existing records would then read as empty slots.
bool plain_pack_id(std::string_view id) {
    if (id.empty() || id.size() > kMaxPlainPackId) return false;
    return std::ranges::all_of(
        id, [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'; });
}

// Numbers count from 1 for quick and manual slots, so 0 is refused. The automatic slot ignores its
// number.
bool valid_slot(SlotKind slot) {
    switch (slot.kind) {
        case Kind::Auto:
            return true;
        case Kind::Quick:
            return slot.number >= 1 && slot.number <= kQuickSlots;
        case Kind::Manual:
            return slot.number >= 1 && slot.number <= kManualSlots;
    }
    // Reached only by a kind that no case lists, which counts as invalid.
    return false;
}

std::expected<void, SaveSlotError> check_slot(SlotKind slot) {
    if (!valid_slot(slot)) return std::unexpected(SaveSlotError{SaveSlotError::BadSlot{slot}});
    return {};
}

// Text of 30 characters stays whole; with 31 the first 30 are kept and the ellipsis is added after
// them.
std::string needs_shown(std::string_view needs) {
    if (text::count_chars(needs) <= kNeedsShown) return std::string(needs);
    // The character count is turned into a byte offset first, since cutting at byte 30 could split
    // a Korean character and leave invalid UTF-8.
    return std::string(needs.substr(0, text::byte_offset_of_char(needs, kNeedsShown))) + "…";
}

std::string_view damage_text(save::save_error::Damage damage) {
    using save::save_error::Damage;
    switch (damage) {
        case Damage::Text:
            return "파일 형식이 맞지 않습니다";
        case Damage::Fields:
            return "내용이 빠졌거나 잘못되었습니다";
        case Damage::Battle:
            return "전투 상태가 맞지 않습니다";
        // Leaves the switch for the final return, which therefore also serves any value no case
        // lists.
        case Damage::Size:
            break;
    }
    return "너무 커서 읽을 수 없습니다";
}

// Player-facing text for a record that was found but could not be loaded.
std::string load_error_text(const save::SaveError& error) {
    // The reader's own message is English and technical: the log gets it, through `detail`.
    if (const auto* corrupt = std::get_if<save::SaveError::Corrupt>(&error.value))
        return fmt::format("기록이 손상되었습니다 ({})", damage_text(corrupt->damage));
    if (const auto* newer = std::get_if<save::SaveError::Newer>(&error.value)) {
        // What the record needs is optional, so the message has a form without it.
        if (newer->needs)
            return fmt::format("새 버전의 기록입니다: {} (기록 v{}, 지원 v{})", needs_shown(*newer->needs),
                               newer->version, newer->supported);
        return fmt::format("새 버전의 기록입니다 (기록 v{}, 지원 v{})", newer->version, newer->supported);
    }
    // The last alternative is taken without a test. If the variant gains another one, it needs its
    // own branch above, or `std::get` throws here.
    const auto& other = std::get<save::SaveError::OtherPack>(error.value);
    return fmt::format("다른 데이터 팩의 기록입니다 (기록 `{}`, 현재 `{}`)", other.saved, other.current);
}

// Reads the slots of the range from `next` on and stops after the first that `hit` accepts.
template <class Hit>
bool scan(const store::Storage& storage, std::string_view pack_id, Kind kind, SlotScan& range, Hit hit) {
    // Numbers start at 1, so a range whose `next` is 0 or already past `last` reads nothing and
    // gives false.
    while (range.next >= 1 && range.next <= range.last) {
        const SlotKind slot{kind, range.next};
        // Advanced before the read, so a later call with the same range goes on behind the hit:
        // after a hit on slot 2, `next` is 3.
        ++range.next;
        if (hit(read_save_slot(storage, slot, pack_id))) return true;
    }
    return false;
}

bool readable(const std::expected<save::SaveGame, SaveSlotError>& read) {
    return read.has_value();
}

// Every error except `Empty` counts as present, so a damaged record, one from a newer version and
// even a storage failure all make the slot look occupied. Callers that need a loadable record use
// `readable` instead.
bool present(const std::expected<save::SaveGame, SaveSlotError>& read) {
    return read.has_value() || !std::holds_alternative<SaveSlotError::Empty>(read.error().value);
}

// Settles ties between records saved in the same second: the lower rank wins in
// `latest_save_slot`.
int kind_rank(Kind kind) {
    switch (kind) {
        case Kind::Quick:
            return 0;
        case Kind::Auto:
            return 1;
        case Kind::Manual:
            return 2;
    }
    return 3;
}

}  // namespace

std::uint64_t unix_now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    // A clock set before 1970 gives a negative count, which would turn into a huge unsigned time
    // and make the record look newest for good; it becomes 0 instead.
    return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

// ---- slots and keys ----

std::string slot_label(SlotKind slot) {
    switch (slot.kind) {
        case Kind::Auto:
            return "자동 기록";
        case Kind::Quick:
            return fmt::format("순간 저장 {}", slot.number);
        case Kind::Manual:
            return fmt::format("기록 {}", slot.number);
    }
    return {};
}

// The part of the storage key that names the slot. Stored records are found through it, so a
// changed stem orphans them.
std::string slot_stem(SlotKind slot) {
    switch (slot.kind) {
        case Kind::Auto:
            return "auto";
        case Kind::Quick:
            // The first quick slot has no number: slot 1 gives `quick`, slot 2 gives `quick2`.
            return slot.number == 1 ? std::string("quick") : fmt::format("quick{}", slot.number);
        case Kind::Manual:
            return fmt::format("{}", slot.number);
    }
    return {};
}

std::string slot_debug_text(SlotKind slot) {
    switch (slot.kind) {
        case Kind::Auto:
            return "Auto";
        case Kind::Quick:
            return fmt::format("Quick({})", slot.number);
        case Kind::Manual:
            return fmt::format("Manual({})", slot.number);
    }
    return {};
}

// For manual slot 3, a pack `demo` gives `save_demo_3`, while an id such as `My Pack` gives
// `save-`, 16 hex digits of its hash and `_3`. The character after `save` differs, so a hashed key
// cannot equal a plain one.
std::string save_slot_key(std::string_view pack_id, SlotKind slot) {
    if (plain_pack_id(pack_id)) return fmt::format("save_{}_{}", pack_id, slot_stem(slot));
    return fmt::format("save-{:016x}_{}", script::fnv1a_64(pack_id), slot_stem(slot));
}

// Without a pack id the same key serves whichever pack wrote it, which is why the migration looks
// inside the record before moving it.
std::string legacy_slot_key(SlotKind slot) {
    return fmt::format("save_{}", slot_stem(slot));
}

// The message for the player. `Load` is the remaining alternative and is fetched untested, so a
// new kind of error needs a branch before it.
std::string SaveSlotError::text() const {
    if (const auto* empty = std::get_if<Empty>(&value))
        return fmt::format("{} 비어 있습니다",
                           ui::with_particle(slot_label(empty->slot), ui::ParticleKind::Topic));
    if (const auto* bad = std::get_if<BadSlot>(&value))
        return fmt::format("잘못된 슬롯: {}", slot_debug_text(bad->slot));
    if (const auto* storage = std::get_if<Storage>(&value))
        return fmt::format("저장소 오류 ({})", storage->error.text());
    return load_error_text(std::get<Load>(value).error);
}

// The message for the log: the same text, with the reader's own technical message added when the
// record is corrupt.
std::string SaveSlotError::detail() const {
    if (const auto* load = std::get_if<Load>(&value)) {
        if (const auto* corrupt = std::get_if<save::SaveError::Corrupt>(&load->error.value))
            return fmt::format("{}: {}", text(), corrupt->message);
    }
    return text();
}

// ---- reading and writing ----

std::expected<save::SaveGame, SaveSlotError> read_save_slot(const store::Storage& storage, SlotKind slot,
                                                            std::string_view pack_id) {
    // The slot is checked before a key is built, so a number out of range never reaches the
    // storage.
    if (auto ok = check_slot(slot); !ok) return std::unexpected(std::move(ok.error()));
    auto stored = storage.read(save_slot_key(pack_id, slot));
    if (!stored) return std::unexpected(SaveSlotError{SaveSlotError::Storage{std::move(stored.error())}});
    // Two levels are unpacked here: the outer result fails when the storage does, and the inner
    // optional is empty when the key holds nothing.
    if (!stored->has_value()) return std::unexpected(SaveSlotError{SaveSlotError::Empty{slot}});
    auto save = save::SaveGame::from_json(**stored, pack_id);
    if (!save) return std::unexpected(SaveSlotError{SaveSlotError::Load{std::move(save.error())}});
    return std::move(*save);
}

std::expected<void, SaveSlotError> write_save_slot(store::Storage& storage, SlotKind slot,
                                                   const save::SaveGame& save) {
    // The key below comes from the record's own pack id, not from the pack that is open. Nothing
    // here looks at what the slot already holds, so asking before an overwrite is up to the
    // caller.
    if (auto ok = check_slot(slot); !ok) return ok;
    if (auto written = storage.write(save_slot_key(save.pack_id, slot), save.to_json()); !written)
        return std::unexpected(SaveSlotError{SaveSlotError::Storage{std::move(written.error())}});
    return {};
}

std::expected<void, SaveSlotError> delete_save_slot(store::Storage& storage, SlotKind slot,
                                                    std::string_view pack_id) {
    // The record is not read first, so one that no longer loads can still be deleted.
    if (auto ok = check_slot(slot); !ok) return ok;
    if (auto removed = storage.remove(save_slot_key(pack_id, slot)); !removed)
        return std::unexpected(SaveSlotError{SaveSlotError::Storage{std::move(removed.error())}});
    return {};
}

// ---- listings ----

SlotInfo describe_slot(const store::Storage& storage, std::string_view pack_id, SlotKind slot) {
    // Loads the whole record even though only a few of its fields are shown, so a slot listed as
    // saved is one that really loads.
    auto read = read_save_slot(storage, slot, pack_id);
    if (read) {
        return {slot, SlotInfo::SavedSlot{read->label, read->pack_version, read->saved_at,
                                          read->campaign.play_seconds, read->battle.has_value(),
                                          read->scene.has_value()}};
    }
    if (std::holds_alternative<SaveSlotError::Empty>(read.error().value))
        return {slot, SlotInfo::EmptySlot{}};
    // Storage failures end up here too, not just damaged records. Both wordings are kept, one for
    // the player and one for the log.
    return {slot, SlotInfo::UnreadableSlot{read.error().text(), read.error().detail()}};
}

// Gives one entry per slot in the order of `kAllSlots`, empty ones included. Each call reads every
// slot again.
std::vector<SlotInfo> describe_all_slots(const store::Storage& storage, std::string_view pack_id) {
    std::vector<SlotInfo> out;
    out.reserve(kAllSlots.size());
    for (SlotKind slot : kAllSlots)
        out.push_back(describe_slot(storage, pack_id, slot));
    return out;
}

// Unreadable and empty slots do not take part; the result is empty when no slot loads.
std::optional<SlotKind> latest_save_slot(const store::Storage& storage, std::string_view pack_id) {
    std::vector<std::pair<std::uint64_t, SlotKind>> saved;
    for (const SlotInfo& info : describe_all_slots(storage, pack_id)) {
        if (const auto* s = std::get_if<SlotInfo::SavedSlot>(&info.state))
            saved.emplace_back(s->saved_at, info.slot);
    }
    // Quick slots go first, then the automatic one, then manual ones. The sort is stable, so slots
    // of one kind keep their listing order.
    std::ranges::stable_sort(saved, {}, [](const auto& entry) { return kind_rank(entry.second.kind); });
    std::optional<std::pair<std::uint64_t, SlotKind>> best;
    for (const auto& entry : saved) {
        // Strictly greater, so the earlier entry keeps a tie: a quick and an automatic record both
        // saved at 100 give the quick one, while a manual record at 101 beats both.
        if (!best || entry.first > best->first) best = entry;
    }
    if (!best) return std::nullopt;
    return best->second;
}

// The range must be one made for quick slots. A number beyond them reads as a bad slot, which
// `present` would take for a hit.
bool any_quick_slot_present(const store::Storage& storage, std::string_view pack_id, SlotScan& range) {
    return scan(storage, pack_id, Kind::Quick, range, present);
}
bool any_quick_slot_readable(const store::Storage& storage, std::string_view pack_id, SlotScan& range) {
    return scan(storage, pack_id, Kind::Quick, range, readable);
}
bool any_manual_slot_present(const store::Storage& storage, std::string_view pack_id, SlotScan& range) {
    return scan(storage, pack_id, Kind::Manual, range, present);
}
bool any_manual_slot_readable(const store::Storage& storage, std::string_view pack_id, SlotScan& range) {
    return scan(storage, pack_id, Kind::Manual, range, readable);
}

// Stops at the first occupied slot, trying the automatic one first. A record that is there but
// cannot be loaded also gives true.
bool any_save_exists(const store::Storage& storage, std::string_view pack_id) {
    if (present(read_save_slot(storage, SlotKind::automatic(), pack_id))) return true;
    SlotScan quick = SlotScan::quick();
    SlotScan manual = SlotScan::manual();
    return any_quick_slot_present(storage, pack_id, quick) ||
           any_manual_slot_present(storage, pack_id, manual);
}

// ---- the old keys ----

std::expected<std::uint32_t, SaveSlotError> migrate_legacy_saves(store::Storage& storage,
                                                                 std::string_view pack_id) {
    const auto storage_error = [](store::StorageError e) {
        return std::unexpected(SaveSlotError{SaveSlotError::Storage{std::move(e)}});
    };
    // Counts records copied to a new key. An old copy that is merely cleaned up does not add to
    // it.
    std::uint32_t moved = 0;
    for (SlotKind slot : kAllSlots) {
        // Quick slots are not looked up under the old keys.
        if (slot.kind == Kind::Quick) continue;
        const std::string legacy_key = legacy_slot_key(slot);
        auto legacy = storage.read(legacy_key);
        if (!legacy) return storage_error(std::move(legacy.error()));
        if (!legacy->has_value()) continue;
        const auto parsed = json::parse(**legacy);
        // An old record that does not parse, or has no object at its root, stays where it is and
        // does not stop the other slots.
        if (!parsed || !parsed->root().is_object()) continue;
        const json::Value* id = parsed->root().find("pack_id");
        // The old key is shared between packs, so the record is moved only when it names this
        // pack; otherwise it is left for its own.
        if (id == nullptr || !id->is_string() || id->as_string() != pack_id) continue;

        const std::string key = save_slot_key(pack_id, slot);
        auto current = storage.read(key);
        if (!current) return storage_error(std::move(current.error()));
        if (!current->has_value()) {
            // The text is copied unchanged, and written before the old key is removed. If the
            // removal fails, both copies exist, and the next run finds them equal and only removes
            // the old one.
            if (auto w = storage.write(key, **legacy); !w) return storage_error(std::move(w.error()));
            ++moved;
            if (auto r = storage.remove(legacy_key); !r) return storage_error(std::move(r.error()));
        } else if (**current == **legacy) {
            // Both keys hold the same text, so the old copy can go. When they differ, the new key
            // keeps its record and the old one is left untouched.
            if (auto r = storage.remove(legacy_key); !r) return storage_error(std::move(r.error()));
        }
    }
    return moved;
}

// ---- labels ----

namespace {

// The pack's name of the battle, or its id when the pack has no such battle.
std::string battle_name(const load::LoadedPack& pack, std::string_view id) {
    const auto it = pack.battles.find(id);
    return it == pack.battles.end() ? std::string(id) : it->second.name;
}

// Names where the campaign stands when no battle is running. A node the pack lacks, or one of
// another kind than those below, falls back to the campaign's title.
std::string place_label(const load::LoadedPack& pack, const campaign::CampaignState& campaign) {
    const variant::Node* node = pack.campaign.node_by_id(campaign.node);
    if (node == nullptr) return pack.campaign.title;
    if (const auto* camp = std::get_if<variant::Node::Camp>(&node->value)) {
        // A camp's own title comes first, then the battle it prepares for, then a general phrase.
        if (!camp->title.empty()) return camp->title;
        if (camp->battle) return fmt::format("{} 준비", battle_name(pack, *camp->battle));
        return "출진 준비";
    }
    if (const auto* battle = std::get_if<variant::Node::Battle>(&node->value))
        return battle_name(pack, battle->battle);
    if (const auto* ending = std::get_if<variant::Node::Ending>(&node->value))
        return ending->title.empty() ? std::string("엔딩") : ending->title;
    return pack.campaign.title;
}

std::string_view option_caption(campaign::NewGameOption option) {
    switch (option) {
        case campaign::NewGameOption::Easy:
            return "쉬움";
        case campaign::NewGameOption::Hard:
            return "어려움";
        case campaign::NewGameOption::FreeEdit:
            return "조정";
        case campaign::NewGameOption::Extended:
            return "확장";
    }
    return {};
}

}  // namespace

std::string save_label(const load::LoadedPack& pack, const campaign::CampaignState& campaign,
                       const battle::BattleState* battle) {
    // A running battle takes precedence over the campaign node and adds its turn.
    std::string label = battle != nullptr
                            ? fmt::format("{} · {}턴", battle_name(pack, battle->battle_id), battle->turn)
                            : place_label(pack, campaign);
    const std::vector<campaign::NewGameOption> options = campaign.options_in_force();
    if (options.empty()) return label;
    std::string joined;
    for (const campaign::NewGameOption option : options) {
        // The separator goes in only between captions, so two options give a prefix such as
        // `[쉬움·확장]` before the place.
        if (!joined.empty()) joined += "·";
        joined += option_caption(option);
    }
    return fmt::format("[{}] {}", joined, label);
}

// ---- resuming ----

namespace {

// A paused choice with options on screen but no labels for them (or the other way round, or none at all)
// is one no pack could have written: the record itself is damaged, whatever the pack holds now.
bool paused_choice_damaged(const save::SaveGame& save) {
    if (!save.scene) return false;
    const auto& labels = save.scene->runner.pending_choice;
    const auto& texts = save.scene->choice;
    // Exactly one of the two lists is there, so the choice could not be shown and answered.
    if (labels.has_value() != texts.has_value()) return true;
    // With both lists absent there is no paused choice and this gives false. Otherwise they need
    // at least one entry and equal lengths.
    return labels && (labels->empty() || labels->size() != texts->size());
}

}  // namespace

// An empty result means the record may be resumed; otherwise it holds the reason for the player.
// Damage in the record itself is tested before the comparison with the pack, so it decides the
// message.
std::optional<std::string> check_save_resumable(const load::LoadedPack& pack, const save::SaveGame& save) {
    if (paused_choice_damaged(save))
        return fmt::format("기록이 손상되었습니다 (장면 `{}`에서 멈춘 선택지가 온전하지 않습니다)",
                           save.scene->runner.scene);
    const auto problem = save::check_resume_pack(save, pack);
    // A record that stands on a node the pack lacks could only end on the error screen after the running
    // campaign is already dropped; it is refused here, while the player still has what they were playing.
    if (!problem && pack.campaign.node_by_id(save.campaign.node) == nullptr)
        return std::string("기록이 데이터 팩과 맞지 않습니다");
    if (!problem) return std::nullopt;
    if (const auto* scene = std::get_if<save::ResumeProblem::SceneChanged>(&problem->value))
        return fmt::format("기록된 장면 `{}`이(가) 데이터 팩에서 바뀌었거나 없어졌습니다", scene->scene);
    if (const auto* changed = std::get_if<save::ResumeProblem::PackChanged>(&problem->value))
        return fmt::format(
            "장면 도중의 기록은 그 장면이 바뀐 데이터 팩에서 이어 할 수 없습니다 (기록 {}, 현재 {})",
            changed->saved, changed->current);
    return std::string("기록이 데이터 팩과 맞지 않습니다");
}

// The battle is copied into the record, so play can go on with the caller's state. A null battle
// gives a record without one.
save::SaveGame capture_save(const load::LoadedPack& pack, const campaign::CampaignState& campaign,
                            const battle::BattleState* battle) {
    save::SavedPlay play;
    if (battle != nullptr) play.battle = *battle;
    save::SaveGame save = save::SaveGame::capture(pack, campaign, std::move(play));
    save.label = save_label(pack, campaign, battle);
    save.saved_at = unix_now();
    return save;
}

// Only the campaign and the battle are carried over. A caller that needs the paused scene or the
// label has to take it before handing the record in.
LoadedCampaign into_campaign(save::SaveGame save) {
    return {std::move(save.campaign), std::move(save.battle), 0};
}

}  // namespace kestrel::game
