/*
 * Answers the camp's questions about items before anything is changed: what an item does, whether
 * an officer can use or equip it, and how his battle figures would change. The previews copy the
 * campaign, carry out the real operation on the copy and read the result or the error from it, so
 * the campaign's own rules decide and the caller's state stays as it was. Errors are then put into
 * Korean by a chain of functions, from the specific wording to the general one, that ends in the
 * error's own fmt() text.
 */
#include "kestrel/game/screens/camp/checks.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

#include <fmt/core.h>

#include "kestrel/battle/combat.hpp"
#include "kestrel/battle/path.hpp"
#include "kestrel/battle/setup.hpp"
#include "kestrel/battle/state.hpp"
#include "kestrel/campaign/state.hpp"
#include "kestrel/game/gfx/text.hpp"
#include "kestrel/game/ui/josa.hpp"
#include "kestrel/load/loaded_pack.hpp"

namespace kestrel::game::camp {
namespace {

using campaign::CampError;
using ui::ParticleKind;
using ui::with_particle;
using variant::Effect;

// A record's name, or the id when the pack has none.
template <class T>
std::string name_or_id(const load::ById<T>& records, std::string_view id) {
    const auto it = records.find(id);
    return it == records.end() ? std::string(id) : it->second.name;
}

// The last branch takes whatever the tests above it didn't and reads e.to, so a new kind of effect
// without that field fails to compile until it gets a branch.
std::string effect_text(const load::LoadedPack& pack, const Effect& effect) {
    return std::visit(
        [&](const auto& e) -> std::string {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, Effect::Damage>) {
                return fmt::format("피해 {}", e.power);
            } else if constexpr (std::is_same_v<E, Effect::Heal>) {
                return fmt::format("병력 {} 회복", e.power);
            } else if constexpr (std::is_same_v<E, Effect::Morale>) {
                // In 64 bits, so that the most negative amount has a magnitude too.
                const std::int64_t amount = e.amount;
                // The sign goes into the word, not the number: -5 reads as a loss of 5, while zero
                // and above read as a recovery.
                if (amount < 0) return fmt::format("사기 {} 감소", -amount);
                return fmt::format("사기 {} 회복", amount);
            } else if constexpr (std::is_same_v<E, Effect::Status>) {
                return "혼란";
            } else if constexpr (std::is_same_v<E, Effect::Promote>) {
                return "병과 향상";
            } else {
                return fmt::format("병과 → {}", name_or_id(pack.classes, e.to));
            }
        },
        effect.value);
}

// The Korean wording of the campaign's reason, where there is one.
std::optional<std::string> refusal_text(const load::LoadedPack& pack, const campaign::UseRefusal& refusal) {
    using campaign::UseRefusal;
    // One overload for each reason a use is refused; std::visit picks the one that matches. The
    // pack is held by reference, so a Word must not outlive the call that makes it.
    struct Word {
        const load::LoadedPack& pack;
        std::string class_name(const std::string& id) const { return name_or_id(pack.classes, id); }
        std::optional<std::string> operator()(const UseRefusal::UnknownClass& r) const {
            return no_promotion(r.class_id);
        }
        std::optional<std::string> operator()(const UseRefusal::NoPromotion& r) const {
            return no_promotion(r.class_id);
        }
        std::optional<std::string> operator()(const UseRefusal::OtherItem& r) const {
            return fmt::format("{} 승급하는 도구가 아닙니다.",
                               with_particle(class_name(r.class_id), ParticleKind::Object));
        }
        std::optional<std::string> operator()(const UseRefusal::LevelTooLow& r) const {
            return fmt::format("레벨 {} 이상이어야 합니다. (현재 {})", r.need, r.level);
        }
        std::optional<std::string> operator()(const UseRefusal::FixedClass&) const {
            return "병과를 바꿀 수 없는 무장입니다.";
        }
        std::optional<std::string> operator()(const UseRefusal::AlreadyClass& r) const {
            return fmt::format("이미 {}입니다.", class_name(r.class_id));
        }
        // No wording for this reason or the next: the empty result makes tool_error_text fall back
        // on the error's own text.
        std::optional<std::string> operator()(const UseRefusal::UnknownTarget&) const { return std::nullopt; }
        std::optional<std::string> operator()(const UseRefusal::NoCampEffect&) const { return std::nullopt; }
        std::string no_promotion(const std::string& id) const {
            return fmt::format("{} 더 이상 승급할 수 없습니다.",
                               with_particle(class_name(id), ParticleKind::Topic));
        }
    };
    return std::visit(Word{pack}, refusal.value);
}

// The item kind of an equipment slot code; the consumable kind, which names no slot, past the three.
pack::ItemKind slot_kind(std::uint8_t slot) {
    // The order must match the cases of slot_filled: 0 weapon, 1 armor, 2 accessory. Otherwise the
    // take-off row would be decided by one slot and the items by another.
    constexpr pack::ItemKind kinds[] = {pack::ItemKind::Weapon, pack::ItemKind::Armor,
                                        pack::ItemKind::Accessory};
    // The bound is checked before the array is read, so a code of 3 or more can't index past its
    // end.
    return slot < 3 ? kinds[slot] : pack::ItemKind::Consumable;
}

CampError not_in_army(std::string_view officer) {
    return {CampError::NotInArmy{std::string(officer)}};
}

bool slot_filled(const campaign::OfficerState& officer, std::uint8_t slot) {
    switch (slot) {
        case 0:
            return officer.equip.weapon.has_value();
        case 1:
            return officer.equip.armor.has_value();
        case 2:
            return officer.equip.accessory.has_value();
        default:
            return false;
    }
}

// The figures of the officer in the campaign, when he is in its roster and has them.
std::optional<BattleStats> roster_stats(const load::LoadedPack& pack, const campaign::CampaignState& campaign,
                                        std::string_view officer) {
    const campaign::OfficerState* state = campaign.officer(officer);
    if (state == nullptr) return std::nullopt;
    return officer_battle_stats(pack, *state);
}

}  // namespace

// Collects one phrase for each property the item has, in a fixed order, then joins them with a dot
// between. An item with none of them gives an empty string.
std::string item_effect_summary(const load::LoadedPack& pack, const pack::ItemDef& item) {
    std::vector<std::string> parts;
    // The percentage counts from 100: 120 shows as +20% and 90 as -10%. Zero or less adds no
    // phrase, though exactly 100 shows as +0%.
    if (item.atk_pct > 0) parts.push_back(fmt::format("공격 {:+}%", item.atk_pct - 100));
    if (item.def_pct > 0) parts.push_back(fmt::format("방어 {:+}%", item.def_pct - 100));
    if (item.move_bonus != 0) parts.push_back(fmt::format("이동 {:+}", item.move_bonus));
    if (item.regen_hp > 0) parts.push_back(fmt::format("매 턴 병력 {}% 회복", item.regen_hp));
    if (item.regen_morale > 0) parts.push_back(fmt::format("매 턴 사기 {} 회복", item.regen_morale));
    if (item.strategy)
        parts.push_back(fmt::format("책략 「{}」", name_or_id(pack.strategies, *item.strategy)));
    for (const Effect& effect : item.effects)
        parts.push_back(effect_text(pack, effect));
    std::string line;
    for (const std::string& part : parts) {
        if (!line.empty()) line += " · ";
        line += part;
    }
    return line;
}

// Returns the id of the class the officer would have after using the item, or the text of the
// refusal. The class can be the same as before, if the use succeeds without changing it.
std::expected<std::string, std::string> preview_tool_use(const load::LoadedPack& pack,
                                                         const campaign::CampaignState& campaign,
                                                         std::string_view officer, std::string_view item) {
    campaign::CampaignState trial = campaign;
    // The error text is made from the untouched campaign, not from the trial.
    if (auto used = trial.use_camp_item(pack, officer, item); !used)
        return std::unexpected(tool_error_text(pack, campaign, officer, item, used.error()));
    // Looked up in the trial and only after the use, as the class is to be the one the item leaves
    // him with.
    const campaign::OfficerState* after = trial.officer(officer);
    if (after == nullptr) return std::unexpected(std::string("아군에 없는 무장입니다."));
    return after->class_;
}

// Picks the wording in steps: errors other than CannotUse get the general text, and a refused use
// gets the wording of its reason where refusal_text has one. It takes the item and officer
// separately to check that both are known.
std::string tool_error_text(const load::LoadedPack& pack, const campaign::CampaignState& campaign,
                            std::string_view officer, std::string_view item, const CampError& error) {
    const auto* cannot = std::get_if<CampError::CannotUse>(&error.value);
    if (cannot == nullptr) return camp_error_text(pack, error);
    // Tested before the reason is worded, so an item missing from the pack or an officer missing
    // from the campaign gets the error's own text whatever the reason says.
    if (pack.find_item(item) == nullptr || campaign.officer(officer) == nullptr) return error.fmt();
    if (auto text = refusal_text(pack, cannot->reason)) return std::move(*text);
    return error.fmt();
}

// The general wording, which the tool and equip versions fall back on. Items are named from the
// pack, or by id when it doesn't have them; an unknown item is shown by its id directly.
std::string camp_error_text(const load::LoadedPack& pack, const CampError& error) {
    return std::visit(
        [&](const auto& e) -> std::string {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, CampError::UnknownItem>) {
                return fmt::format("알 수 없는 물건입니다: {}", e.item);
            } else if constexpr (std::is_same_v<E, CampError::NotInInventory>) {
                return fmt::format("{} 가지고 있지 않습니다.",
                                   with_particle(name_or_id(pack.items, e.item), ParticleKind::Object));
            } else if constexpr (std::is_same_v<E, CampError::NotEnoughGold>) {
                return fmt::format("군자금이 부족합니다. (필요 {}, 소지 {})", gfx::format_grouped(e.need),
                                   gfx::format_grouped(e.have));
            } else if constexpr (std::is_same_v<E, CampError::CannotSell>) {
                return fmt::format("{} 팔 수 없는 물건입니다.",
                                   with_particle(name_or_id(pack.items, e.item), ParticleKind::Topic));
            } else if constexpr (std::is_same_v<E, CampError::NotForSale>) {
                return fmt::format("{} 팔지 않는 물건입니다.",
                                   with_particle(name_or_id(pack.items, e.item), ParticleKind::Topic));
            } else {
                // Takes the remaining kinds, among them CannotUse and WrongFamily, which
                // tool_error_text and equip_error_text word themselves before they come here.
                return error.fmt();
            }
        },
        error.value);
}

// Words only the wrong-family case itself, as that one needs a sentence about the officer's class;
// the rest goes to the general text.
std::string equip_error_text(const load::LoadedPack& pack, const CampError& error) {
    if (const auto* wrong = std::get_if<CampError::WrongFamily>(&error.value))
        return fmt::format("{} 이 무장의 병과로는 장비할 수 없습니다.",
                           with_particle(name_or_id(pack.items, wrong->item), ParticleKind::Topic));
    return camp_error_text(pack, error);
}

// The order is fixed as troops, mp, attack, defense, move; code that pairs these values with
// labels depends on it.
std::array<std::int32_t, 5> stat_values(const BattleStats& stats) {
    return {stats.hp, stats.mp, stats.attack, stats.defense, stats.move};
}

std::optional<BattleStats> officer_battle_stats(const load::LoadedPack& pack,
                                                const campaign::OfficerState& officer) {
    // The engine's own unit and figures, so that the camp shows what the battle will use.
    std::optional<battle::Unit> unit = battle::officer_unit(pack, 0, officer, 0, 0);
    // No unit could be made for the officer, so he has no figures to show.
    if (!unit) return std::nullopt;
    // The power and move functions work on a battle state, so the officer is put into one as its
    // only unit, at index 0. No other unit is there to affect his figures.
    battle::BattleState alone;
    alone.units.push_back(std::move(*unit));
    // A reference into the vector: adding another unit before the return could move the storage
    // and leave it dangling.
    const battle::Unit& u = alone.units.front();
    // Attack and defense are taken at the unit's own starting morale.
    return BattleStats{u.hp, u.mp, battle::attack_power(alone, pack, 0, u.morale),
                       battle::defense_power(alone, pack, 0, u.morale), battle::move_points(alone, pack, 0)};
}

// Computes the figures twice by the same route, from the campaign as it is and from a copy with
// the change made, and returns both for comparison. A refused change returns the campaign's error.
std::expected<StatsChange, CampError> preview_equip_change(const load::LoadedPack& pack,
                                                           const campaign::CampaignState& campaign,
                                                           std::string_view officer,
                                                           const EquipChange& change) {
    const std::optional<BattleStats> before = roster_stats(pack, campaign, officer);
    // Also returned for an officer who is in the roster but has no figures, since roster_stats
    // gives nothing in both cases.
    if (!before) return std::unexpected(not_in_army(officer));
    campaign::CampaignState trial = campaign;
    const auto changed = std::visit(
        [&](const auto& c) {
            using C = std::decay_t<decltype(c)>;
            // Both branches must return the same type, as std::visit needs one result type for all
            // the alternatives.
            if constexpr (std::is_same_v<C, EquipChange::Equip>) {
                return trial.equip_item(pack, officer, c.item);
            } else {
                return trial.unequip(officer, slot_kind(c.slot));
            }
        },
        change.value);
    if (!changed) return std::unexpected(changed.error());
    const std::optional<BattleStats> after = roster_stats(pack, trial, officer);
    // The change may succeed and still leave no figures to read, so the second result is checked
    // before it is dereferenced.
    if (!after) return std::unexpected(not_in_army(officer));
    return StatsChange{*before, *after};
}

// True when a comes before b: larger attack and defense percentages together, then move bonus,
// then regeneration, then the name. Percentages of 120 and 100 make 220 and go before 100 and 110,
// which make 210. Equal items give false both ways, as a sort requires of its comparison.
bool equip_candidate_order(const pack::ItemDef& a, const pack::ItemDef& b) {
    // In 64 bits, so that two large bonuses add up without overflowing.
    const auto sum = [](std::int32_t x, std::int32_t y) { return std::int64_t{x} + std::int64_t{y}; };
    const std::int64_t bonus_a = sum(a.atk_pct, a.def_pct);
    const std::int64_t bonus_b = sum(b.atk_pct, b.def_pct);
    if (bonus_a != bonus_b) return bonus_a > bonus_b;
    if (a.move_bonus != b.move_bonus) return a.move_bonus > b.move_bonus;
    const std::int64_t regen_a = sum(a.regen_hp, a.regen_morale);
    const std::int64_t regen_b = sum(b.regen_hp, b.regen_morale);
    if (regen_a != regen_b) return regen_a > regen_b;
    return a.name < b.name;
}

// Lists the choices for one slot: first the row for taking off what is worn, then the held items
// of that kind, best first, each with the error that would stop it from being equipped.
std::vector<EquipCandidate> equip_candidates(const load::LoadedPack& pack,
                                             const campaign::CampaignState& campaign,
                                             std::string_view officer, std::uint8_t slot) {
    std::vector<EquipCandidate> rows;
    // Needed because slot_kind turns a larger code into the consumable kind, which would fill the
    // list with consumables.
    if (slot > 2) return rows;
    // A row with neither item nor error stands for taking the equipment off, so it is added only
    // when the slot holds something.
    if (const campaign::OfficerState* state = campaign.officer(officer); state && slot_filled(*state, slot))
        rows.push_back({std::nullopt, std::nullopt});
    const pack::ItemKind kind = slot_kind(slot);
    std::vector<const pack::ItemDef*> items;
    for (const auto& [id, count] : campaign.inventory) {
        if (count == 0) continue;
        const pack::ItemDef* item = pack.find_item(id);
        // Items the pack doesn't know are left out, as they have no definition to sort or compare
        // by.
        if (item != nullptr && item->kind == kind) items.push_back(item);
    }
    // Sorts pointers to the pack's definitions, so the items themselves aren't copied or moved.
    // Being stable, it leaves items that tie even in name in inventory order.
    std::ranges::stable_sort(
        items, [](const pack::ItemDef* a, const pack::ItemDef* b) { return equip_candidate_order(*a, *b); });
    for (const pack::ItemDef* item : items) {
        // A fresh copy for each item, because a successful equip changes the trial and the next
        // item would be judged against an officer already wearing this one.
        campaign::CampaignState trial = campaign;
        auto equipped = trial.equip_item(pack, officer, item->id);
        // An item that can't be equipped stays in the list with its error, so the caller can show
        // the reason.
        rows.push_back({item->id, equipped ? std::nullopt : std::optional<CampError>(equipped.error())});
    }
    return rows;
}

}  // namespace kestrel::game::camp
