/*
 * Turns campaign errors and refusals to use an item into English messages. CampError::fmt and
 * UseRefusal::fmt each pass their variant to a visitor, which picks the text by the type it holds.
 * The two meet in CannotUse, whose message ends with the rendered refusal.
 */
#include "kestrel/campaign/error.hpp"

#include <fmt/format.h>

namespace kestrel::campaign {

namespace {

// std::visit needs a match for each alternative, so an error kind added to the variant without an
// overload here stops the build instead of giving an empty message.
struct Render {
    std::string operator()(const CampError::UnknownOfficer& e) const {
        return fmt::format("unknown officer `{}`", e.officer);
    }
    std::string operator()(const CampError::NotInArmy& e) const {
        return fmt::format("officer `{}` is not in the army", e.officer);
    }
    std::string operator()(const CampError::UnknownItem& e) const {
        return fmt::format("unknown item `{}`", e.item);
    }
    std::string operator()(const CampError::UnknownClass& e) const {
        return fmt::format("unknown class `{}`", e.class_id);
    }
    std::string operator()(const CampError::NotInInventory& e) const {
        return fmt::format("item `{}` is not in the inventory", e.item);
    }
    std::string operator()(const CampError::NotEnoughGold& e) const {
        return fmt::format("not enough gold: need {}, have {}", e.need, e.have);
    }
    std::string operator()(const CampError::WrongFamily& e) const {
        return fmt::format("item `{}` cannot be equipped by class family `{}`", e.item, e.family);
    }
    std::string operator()(const CampError::NotEquipment& e) const {
        return fmt::format("item `{}` is not equipment", e.item);
    }
    std::string operator()(const CampError::CannotSell& e) const {
        return fmt::format("item `{}` cannot be sold", e.item);
    }
    // The refusal is rendered first and put after the colon, as in "item `seal` cannot be used on
    // `ann`: class `archer` has no promotion".
    std::string operator()(const CampError::CannotUse& e) const {
        return fmt::format("item `{}` cannot be used on `{}`: {}", e.item, e.officer, e.reason.fmt());
    }
    std::string operator()(const CampError::UnknownNode& e) const {
        return fmt::format("unknown campaign node `{}`", e.node);
    }
    std::string operator()(const CampError::NotForSale& e) const {
        return fmt::format("item `{}` is not for sale", e.item);
    }
    // resolve_node passes the node it started from, which need not be part of the loop itself.
    std::string operator()(const CampError::BranchLoop& e) const {
        return fmt::format("campaign branches starting at `{}` loop forever", e.node);
    }
};

// These texts also end up in the middle of a CannotUse message, hence the lower case and the lack
// of a full stop.
struct RenderRefusal {
    std::string operator()(const UseRefusal::UnknownClass& r) const {
        return fmt::format("unknown class `{}`", r.class_id);
    }
    std::string operator()(const UseRefusal::NoPromotion& r) const {
        return fmt::format("class `{}` has no promotion", r.class_id);
    }
    std::string operator()(const UseRefusal::OtherItem& r) const {
        return fmt::format("class `{}` is promoted with `{}`", r.class_id, r.item);
    }
    // The required level comes first: need 15 and level 12 give "promotion needs level 15 (the
    // officer is level 12)".
    std::string operator()(const UseRefusal::LevelTooLow& r) const {
        return fmt::format("promotion needs level {} (the officer is level {})", r.need, r.level);
    }
    std::string operator()(const UseRefusal::FixedClass&) const { return "the officer cannot change class"; }
    std::string operator()(const UseRefusal::AlreadyClass& r) const {
        return fmt::format("the officer already is `{}`", r.class_id);
    }
    // Worded exactly like UnknownClass, so code that must tell the two apart has to look at the
    // variant and not at the text.
    std::string operator()(const UseRefusal::UnknownTarget& r) const {
        return fmt::format("unknown class `{}`", r.class_id);
    }
    std::string operator()(const UseRefusal::NoCampEffect&) const {
        return "the item has no effect outside battle";
    }
};

}  // namespace

std::string UseRefusal::fmt() const {
    return std::visit(RenderRefusal{}, value);
}

std::string CampError::fmt() const {
    return std::visit(Render{}, value);
}

}  // namespace kestrel::campaign
