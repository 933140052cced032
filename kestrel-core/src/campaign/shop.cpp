/*
 * Trades items for gold and changes officers' classes, by a used item or by direct order. The
 * operations on CampaignState look everything up and test it before they touch gold, inventory or
 * roster, so an error return leaves the state as it was. use_camp_item asks class_after_use for
 * the target class, while set_class is given one; for an officer of the army both then leave the
 * switch to change_class, which also puts equipment the new class cannot wear back into the
 * inventory.
 */
#include <fmt/format.h>

#include <string>
#include <variant>
#include <vector>

#include "campaign/rules.hpp"
#include "kestrel/campaign/state.hpp"
#include "kestrel/load/loaded_pack.hpp"

namespace kestrel::campaign {

std::expected<void, CampError> CampaignState::buy_item(const load::LoadedPack& pack, std::string_view id) {
    const auto* item = pack.find_item(id);
    if (item == nullptr) return detail::unknown_item(id);
    // A price of 0 keeps an item out of trade altogether: it can be neither bought here nor sold
    // in sell_item.
    if (item->price == 0) return std::unexpected(CampError{CampError::NotForSale{std::string(id)}});
    const std::int64_t price = item->price;
    if (gold < price) return std::unexpected(CampError{CampError::NotEnoughGold{price, gold}});
    // Buying only spends what is there, so the cap plays no part.
    gold -= price;
    add_item(id, 1);
    return {};
}

std::expected<void, CampError> CampaignState::sell_item(const load::LoadedPack& pack, std::string_view id) {
    const auto* item = pack.find_item(id);
    if (item == nullptr) return detail::unknown_item(id);
    if (item->price == 0) return std::unexpected(CampError{CampError::CannotSell{std::string(id)}});
    if (item_count(id) == 0) return detail::not_in_inventory(id);
    detail::lower_count(inventory, id, 1);
    // Half the price is rounded down, so an item priced 25 brings 12 and one priced 1 brings
    // nothing. The cap then applies: with a cap of 1000, selling the first item at 995 gold leaves
    // 1000.
    gold = detail::add_gold(gold, item->price / 2, pack.rules.gold_cap);
    return {};
}

std::expected<void, CampError> CampaignState::take_item(std::string_view id) {
    if (item_count(id) == 0) return detail::not_in_inventory(id);
    detail::lower_count(inventory, id, 1);
    return {};
}

namespace {

// The class an item of the camp tools would give the officer, or why it cannot be used on him.
std::expected<std::string, UseRefusal> class_after_use(const load::LoadedPack& pack,
                                                       const OfficerState& officer,
                                                       const pack::ItemDef& item) {
    const auto refuse = [](auto why) { return std::unexpected(UseRefusal{std::move(why)}); };
    // The first Promote or ChangeClass effect in the list decides the outcome, even when it is
    // refused; effects of other kinds are passed over.
    for (const auto& effect : item.effects) {
        if (std::holds_alternative<variant::Effect::Promote>(effect.value)) {
            auto current = pack.classes.find(officer.class_);
            if (current == pack.classes.end()) return refuse(UseRefusal::UnknownClass{officer.class_});
            const auto& promote = current->second.promote;
            if (!promote) return refuse(UseRefusal::NoPromotion{officer.class_});
            if (promote->item != item.id) return refuse(UseRefusal::OtherItem{officer.class_, promote->item});
            if (officer.level < promote->level)
                return refuse(UseRefusal::LevelTooLow{promote->level, officer.level});
            return promote->to;
        }
        if (const auto* change = std::get_if<variant::Effect::ChangeClass>(&effect.value)) {
            auto def = pack.officers.find(officer.id);
            // An officer the pack does not define has no fixed class to respect. The Promote
            // branch does not look at fixed_class.
            if (def != pack.officers.end() && def->second.fixed_class)
                return refuse(UseRefusal::FixedClass{});
            if (officer.class_ == change->to) return refuse(UseRefusal::AlreadyClass{change->to});
            return change->to;
        }
    }
    return refuse(UseRefusal::NoCampEffect{});
}

}  // namespace

std::expected<void, CampError> CampaignState::use_camp_item(const load::LoadedPack& pack,
                                                            std::string_view officer_id,
                                                            std::string_view item_id) {
    const auto* o = officer(officer_id);
    if (o == nullptr) return detail::not_in_army(officer_id);
    const auto* item = pack.find_item(item_id);
    if (item == nullptr) return detail::unknown_item(item_id);
    if (item_count(item_id) == 0) return detail::not_in_inventory(item_id);
    auto cannot_use = [&](UseRefusal reason) {
        return std::unexpected(CampError{
            CampError::CannotUse{std::string(item_id), std::string(officer_id), std::move(reason)}});
    };
    auto to = class_after_use(pack, *o, *item);
    if (!to) return cannot_use(std::move(to.error()));
    // This test has to come before take_item, or an item whose target class the pack lacks would
    // be used up for nothing.
    if (!pack.classes.contains(*to)) return cannot_use({UseRefusal::UnknownTarget{*to}});
    (void)take_item(item_id);
    change_class(pack, officer_id, *to);
    return {};
}

std::expected<void, CampError> CampaignState::set_class(const load::LoadedPack& pack,
                                                        std::string_view officer_id,
                                                        std::string_view class_id) {
    if (!pack.classes.contains(class_id))
        return std::unexpected(CampError{CampError::UnknownClass{std::string(class_id)}});
    if (officer(officer_id) != nullptr) {
        change_class(pack, officer_id, class_id);
        return {};
    }
    // An officer the pack defines but the army lacks has his class noted in pending_growth under
    // his id; a later call replaces it. No equipment is moved in this case.
    if (!pack.officers.contains(officer_id)) return detail::not_in_army(officer_id);
    pending_growth[std::string(officer_id)].class_ = std::string(class_id);
    return {};
}

// Stores whatever class id it is given, so callers must first make sure that the pack has the
// class, as use_camp_item and set_class do.
void CampaignState::change_class(const load::LoadedPack& pack, std::string_view officer_id,
                                 std::string_view class_id) {
    const auto family = detail::family_of(pack, class_id);
    auto* o = officer(officer_id);
    if (o == nullptr) return;
    o->class_ = std::string(class_id);
    std::vector<std::string> put_aside;
    for (auto* slot : {&o->equip.weapon, &o->equip.armor, &o->equip.accessory}) {
        if (!*slot) continue;
        const auto* item = pack.find_item(**slot);
        // An item the pack lacks stays in its slot, since there is no family list to test it
        // against.
        if (item == nullptr || detail::fits_family(*item, family)) continue;
        put_aside.push_back(std::move(**slot));
        // Moving the text out does not empty the optional, so without the reset the slot would
        // still count as filled.
        slot->reset();
    }
    for (const auto& item : put_aside)
        add_item(item, 1);
}

}  // namespace kestrel::campaign
