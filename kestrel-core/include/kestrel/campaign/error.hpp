#pragma once

// The one error of the campaign operations. Its text is shown to the player unchanged, so every variant
// renders a fixed English sentence with the ids it carries written between backquotes as stored.

#include <cstdint>
#include <string>
#include <variant>

namespace kestrel::campaign {

// The variants, kept outside CampError so that their member initialisers are complete before the
// std::variant that holds them is.
// Why a camp tool cannot be used on an officer: its first class-changing effect refuses him.
namespace use_refusal {
// The pack lacks the officer's class.
struct UnknownClass {
    std::string class_id;
    bool operator==(const UnknownClass&) const = default;
};
struct NoPromotion {
    std::string class_id;
    bool operator==(const NoPromotion&) const = default;
};
// The officer's class is promoted with another item.
struct OtherItem {
    std::string class_id;
    std::string item;
    bool operator==(const OtherItem&) const = default;
};
struct LevelTooLow {
    std::uint32_t need = 0;
    std::uint32_t level = 0;
    bool operator==(const LevelTooLow&) const = default;
};
struct FixedClass {
    bool operator==(const FixedClass&) const = default;
};
struct AlreadyClass {
    std::string class_id;
    bool operator==(const AlreadyClass&) const = default;
};
// The class the tool leads to is missing from the pack.
struct UnknownTarget {
    std::string class_id;
    bool operator==(const UnknownTarget&) const = default;
};
struct NoCampEffect {
    bool operator==(const NoCampEffect&) const = default;
};
}  // namespace use_refusal

struct UseRefusal {
    using UnknownClass = use_refusal::UnknownClass;
    using NoPromotion = use_refusal::NoPromotion;
    using OtherItem = use_refusal::OtherItem;
    using LevelTooLow = use_refusal::LevelTooLow;
    using FixedClass = use_refusal::FixedClass;
    using AlreadyClass = use_refusal::AlreadyClass;
    using UnknownTarget = use_refusal::UnknownTarget;
    using NoCampEffect = use_refusal::NoCampEffect;

    std::variant<UnknownClass, NoPromotion, OtherItem, LevelTooLow, FixedClass, AlreadyClass, UnknownTarget,
                 NoCampEffect>
        value;

    // The English clause the campaign's error ends with.
    std::string fmt() const;

    bool operator==(const UseRefusal&) const = default;
};

namespace camp_error {

struct UnknownOfficer {
    std::string officer;
    bool operator==(const UnknownOfficer&) const = default;
};
struct NotInArmy {
    std::string officer;
    bool operator==(const NotInArmy&) const = default;
};
struct UnknownItem {
    std::string item;
    bool operator==(const UnknownItem&) const = default;
};
struct UnknownClass {
    std::string class_id;
    bool operator==(const UnknownClass&) const = default;
};
struct NotInInventory {
    std::string item;
    bool operator==(const NotInInventory&) const = default;
};
struct NotEnoughGold {
    std::int64_t need = 0;
    std::int64_t have = 0;
    bool operator==(const NotEnoughGold&) const = default;
};
struct WrongFamily {
    std::string item;
    std::string family;  // the officer's class family, possibly empty
    bool operator==(const WrongFamily&) const = default;
};
struct NotEquipment {
    std::string item;
    bool operator==(const NotEquipment&) const = default;
};
struct CannotSell {
    std::string item;
    bool operator==(const CannotSell&) const = default;
};
struct CannotUse {
    std::string item;
    std::string officer;
    UseRefusal reason;
    bool operator==(const CannotUse&) const = default;
};
struct UnknownNode {
    std::string node;
    bool operator==(const UnknownNode&) const = default;
};
struct NotForSale {
    std::string item;
    bool operator==(const NotForSale&) const = default;
};
struct BranchLoop {
    std::string node;  // where the resolution started
    bool operator==(const BranchLoop&) const = default;
};

}  // namespace camp_error

struct CampError {
    using UnknownOfficer = camp_error::UnknownOfficer;
    using NotInArmy = camp_error::NotInArmy;
    using UnknownItem = camp_error::UnknownItem;
    using UnknownClass = camp_error::UnknownClass;
    using NotInInventory = camp_error::NotInInventory;
    using NotEnoughGold = camp_error::NotEnoughGold;
    using WrongFamily = camp_error::WrongFamily;
    using NotEquipment = camp_error::NotEquipment;
    using CannotSell = camp_error::CannotSell;
    using CannotUse = camp_error::CannotUse;
    using UnknownNode = camp_error::UnknownNode;
    using NotForSale = camp_error::NotForSale;
    using BranchLoop = camp_error::BranchLoop;

    std::variant<UnknownOfficer, NotInArmy, UnknownItem, UnknownClass, NotInInventory, NotEnoughGold,
                 WrongFamily, NotEquipment, CannotSell, CannotUse, UnknownNode, NotForSale, BranchLoop>
        value;

    // The text the camp screens and the campaign flow show.
    std::string fmt() const;

    bool operator==(const CampError&) const = default;
};

}  // namespace kestrel::campaign
