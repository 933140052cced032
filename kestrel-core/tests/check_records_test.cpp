// The class, strategy, item, officer and map sections of check_pack.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "check_fixture.hpp"
#include "kestrel/check/pack.hpp"

namespace kestrel::check {
namespace {
namespace KESTREL_UNITY_ID {

using namespace kestrel::check::testing;
using variant::Effect;

// One row of a table test: the change breaks a valid pack in place, and expected lists everything
// check_pack must then report, repeats included.
struct Case {
    std::string name;
    std::function<void(load::LoadedPack&)> change;
    Findings expected;
};

// Runs each case under its own trace name, and a mismatch does not stop the cases after it,
// because EXPECT_EQ is not fatal.
void run_cases(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new pack for each case keeps one change from leaking into the next, so a case may
        // damage shared entries such as guard freely.
        auto pack = clean_pack();
        c.change(pack);
        // Compares the complete result rather than searching for one message. A change that sets
        // off an extra finding elsewhere in the pack must therefore list that one too, as the
        // cases that stop using `seal` do.
        EXPECT_EQ(check_pack(pack), c.expected);
    }
}

// A copy of the guard class under another id.
void add_class(load::LoadedPack& p, std::string id, std::optional<std::string> promote_to = std::nullopt) {
    // at() throws if guard is missing, so the helper depends on clean_pack defining it. Working on
    // a copy leaves guard itself as it was.
    auto c = p.classes.at("guard");
    // Copies the id into the record before the insert below moves it away, so that the key and the
    // record's own id agree.
    c.id = id;
    // Level 10 is under the cap of 30 and `seal` is a valid promotion item, so an added class
    // brings no findings about its level or item, just those about where it leads.
    if (promote_to) c.promote = pack::Promotion{*promote_to, 10, "seal"};
    p.classes.insert_or_assign(std::move(id), std::move(c));
}

variant::RangeSpec shape(std::string name) {
    return {variant::RangeSpec::Shape{std::move(name)}};
}

TEST(CheckRecords, Classes) {
    run_cases({
        {"fields of one class in row order",
         [](load::LoadedPack& p) {
             // Breaks many fields of a single class at once, which shows that one bad field does
             // not stop the checks on the others and fixes the order of their findings.
             auto& c = p.classes.at("guard");
             // A name of blanks counts as empty, and so does the tab used as a sprite key below.
             c.name = " ";
             c.family = "";
             c.move_type = "wing";
             c.hp = 0;
             c.hp_growth = -1;
             c.tier = 0;
             c.sprite = "\t";
             // 101 is just above the range and -1 just below it, yet the three values share a
             // single warning.
             c.generic = {101, 0, -1};
         },
         {warning("class guard", "name is empty"), error("class guard", "family must not be empty"),
          error("class guard",
                "move type `wing` has a cost on no terrain, so units of this class can never move"),
          error("class guard", "hp must be positive"),
          warning("class guard", "hp_growth is negative: units lose troops when they level up"),
          warning("class guard", "tier should be 1, 2 or 3"),
          error("class guard", "sprite key must not be empty"),
          warning("class guard", "generic [str, int, lead] should be within 0..=100")}},
        {"tier 4",
         [](load::LoadedPack& p) { p.classes.at("guard").tier = 4; },
         {warning("class guard", "tier should be 1, 2 or 3")}},
        {"a shape name is matched exactly",
         [](load::LoadedPack& p) { p.classes.at("guard").range = shape("Range8"); },
         {error("class guard", "unknown attack range `Range8`")}},
        {"the shape self holds the own tile",
         [](load::LoadedPack& p) { p.classes.at("guard").range = shape("self"); },
         {warning("class guard", "attack range includes the unit's own tile")}},
        {"a list holding [0, 0] twice is reported once",
         [](load::LoadedPack& p) {
             p.classes.at("guard").range = {variant::RangeSpec::Offsets{{{0, 0}, {1, 0}, {0, 0}}}};
         },
         {warning("class guard", "attack range includes the unit's own tile")}},
        {"a learned strategy that does not exist, at level 0",
         [](load::LoadedPack& p) {
             // Levels 0 and 31 sit just outside 1..=30. The unknown strategy gets two findings,
             // since its level is checked even though `ghost` does not exist.
             p.classes.at("guard").strategies = {{0, "ghost"}, {31, "mend"}};
         },
         {error("class guard", "learns unknown strategy `ghost`"),
          warning("class guard", "learns `ghost` at level 0, outside 1..=30"),
          warning("class guard", "learns `mend` at level 31, outside 1..=30")}},
        {"promotes to itself with an item that does not exist",
         [](load::LoadedPack& p) {
             // A class that names itself is reported twice, once directly and once as a loop of
             // length one. Infantry also stops using `seal`, and as no other class uses it, the
             // item gets a warning of its own.
             p.classes.at("infantry").promote = pack::Promotion{"infantry", 40, "nothing"};
         },
         {error("class infantry", "promotes to itself"),
          error("class infantry", "promotion item `nothing` does not exist"),
          warning("class infantry", "promotion level 40 is above level_cap 30"),
          error("class infantry", "promotion chain loops: infantry -> infantry"),
          warning("item seal", "no class is promoted with this item")}},
        {"promotes to an unknown class with an item that cannot promote",
         [](load::LoadedPack& p) {
             // Level 30 equals the cap and brings no warning. `salve` exists but lacks a promote
             // effect, which is a different error from a missing item, and the unknown target
             // simply ends the chain without a loop.
             p.classes.at("infantry").promote = pack::Promotion{"paladin", 30, "salve"};
         },
         {error("class infantry", "promotes to unknown class `paladin`"),
          error("class infantry", "promotion item `salve` has no `promote` effect, so it cannot be used"),
          warning("item seal", "no class is promoted with this item")}},
    });
}

TEST(CheckRecords, PromotionLoops) {
    run_cases({
        {"a and b promote into each other: one error on a",
         [](load::LoadedPack& p) {
             add_class(p, "a", "b");
             add_class(p, "b", "a");
         },
         {error("class a", "promotion chain loops: a -> b -> a")}},
        {"the loop is reported from its smallest member",
         [](load::LoadedPack& p) {
             // Infantry already promotes to guard in the clean pack, so this single change closes
             // the loop. The report starts at guard because it sorts before infantry.
             p.classes.at("guard").promote = pack::Promotion{"infantry", 20, "seal"};
         },
         {error("class guard", "promotion chain loops: guard -> infantry -> guard")}},
        {"a class that leads into a loop is not reported; its loop member is a shared target",
         [](load::LoadedPack& p) {
             // x enters the loop b -> c -> b from outside and gets no error. Class b is now the
             // target of both c and x, which adds the shared-target warning, and c is named as the
             // source because it sorts first.
             add_class(p, "b", "c");
             add_class(p, "c", "b");
             add_class(p, "x", "b");
         },
         {error("class b", "promotion chain loops: b -> c -> b"),
          warning(
              "class b",
              "is the promotion target of several classes (c, x); inherited strategies come from `c` only")}},
        {"three classes into one that does not exist",
         [](load::LoadedPack& p) {
             // Each source gets its own unknown-class error, and the shared-target warning is
             // still filed under `d` although no such class exists.
             add_class(p, "a", "d");
             add_class(p, "b", "d");
             add_class(p, "c", "d");
         },
         {error("class a", "promotes to unknown class `d`"),
          error("class b", "promotes to unknown class `d`"),
          error("class c", "promotes to unknown class `d`"),
          warning("class d",
                  "is the promotion target of several classes (a, b, c); inherited strategies come from `a` "
                  "only")}},
    });
}

TEST(CheckRecords, Strategies) {
    run_cases({
        {"fields of one strategy in row order",
         [](load::LoadedPack& p) {
             auto& s = p.strategies.at("mend");
             s.name = "";
             s.mp = -1;
             s.range = shape("nowhere");
             s.element = "ice";
             // The aim warning is still expected with the effects gone, so what makes this a heal
             // strategy is not read from this list.
             s.effects.clear();
             s.target = pack::TargetSide::Enemy;
         },
         {warning("strategy mend", "name is empty"), error("strategy mend", "mp must not be negative"),
          error("strategy mend", "unknown range `nowhere`"),
          error("strategy mend", "element `ice` is allowed by no terrain, so the strategy can never be cast"),
          error("strategy mend", "has no effects"),
          warning("strategy mend", "heal strategy is aimed at enemies")}},
        {"effects in order, then the aim",
         [](load::LoadedPack& p) {
             auto& s = p.strategies.at("scorch");
             // Each effect is judged by itself, so promote and change_class give the same error
             // twice and the two powers of -1 give two warnings. Morale at -5 and damage at 0 pass
             // without a finding, which makes five findings from seven effects, followed by the
             // one about the aim.
             s.effects = {{Effect::Status{variant::StatusKind::Confused, 0}},
                          {Effect::Promote{}},
                          {Effect::ChangeClass{"guard"}},
                          {Effect::Damage{-1}},
                          {Effect::Heal{-1}},
                          {Effect::Morale{-5}},
                          {Effect::Damage{0}}};
             s.target = pack::TargetSide::Ally;
         },
         {warning("strategy scorch", "status lasts 0 turns"),
          error("strategy scorch", "`promote` and `change_class` effects only work on items"),
          error("strategy scorch", "`promote` and `change_class` effects only work on items"),
          warning("strategy scorch", "effect power is negative"),
          warning("strategy scorch", "effect power is negative"),
          warning("strategy scorch", "attack strategy is aimed at allies")}},
        {"no terrain lists any element",
         [](load::LoadedPack& p) {
             for (auto& t : p.terrain) {
                 // The loop takes each terrain by reference so that the clearing reaches the pack.
                 // Only `scorch` is reported, so `mend` as defined in the clean pack does not
                 // depend on a terrain element.
                 t.elements.clear();
                 t.boost.clear();
             }
         },
         {error("strategy scorch",
                "element `fire` is allowed by no terrain, so the strategy can never be cast")}},
    });
}

// Builds a consumable with little more than an id and effects. The id doubles as the name so that
// the empty-name warning stays out of the expected lists, and callers must insert the item under
// the same id.
pack::ItemDef consumable(std::string id, std::vector<Effect> effects) {
    pack::ItemDef item;
    item.id = id;
    item.name = id;
    item.kind = pack::ItemKind::Consumable;
    item.effects = std::move(effects);
    return item;
}

TEST(CheckRecords, Items) {
    run_cases({
        {"common checks, then the equipment checks",
         [](load::LoadedPack& p) {
             auto& i = p.items.at("sword");
             i.name = " ";
             // `foot` is a known family and passes, so just `ghost` is reported. The strategy is
             // checked for existence first and then reported again as ignored, because a sword is
             // equipment.
             i.families = {"ghost", "foot"};
             i.strategy = "nowhere";
         },
         {warning("item sword", "name is empty"), error("item sword", "unknown class family `ghost`"),
          error("item sword", "casts unknown strategy `nowhere`"),
          warning("item sword", "effects and strategies are ignored on equipment")}},
        {"each effect on its own",
         [](load::LoadedPack& p) {
             // Damage and status each give their own warning, while heal, morale and the change to
             // the existing guard class give none. The closing equipment warning comes once for
             // the item, not once per effect.
             p.items.at("boots").effects = {{Effect::Promote{}},
                                            {Effect::ChangeClass{"paladin"}},
                                            {Effect::Damage{5}},
                                            {Effect::Status{}},
                                            {Effect::Heal{5}},
                                            {Effect::Morale{5}},
                                            {Effect::ChangeClass{"guard"}}};
         },
         {warning("item boots", "no class is promoted with this item"),
          error("item boots", "changes to unknown class `paladin`"),
          warning("item boots",
                  "`damage` and `status` effects do nothing on items (give the item a `strategy` instead)"),
          warning("item boots",
                  "`damage` and `status` effects do nothing on items (give the item a `strategy` instead)"),
          warning("item boots", "effects and strategies are ignored on equipment")}},
        {"a promotion item used in battle",
         [](load::LoadedPack& p) { p.items.at("seal").battle_use = true; },
         {warning("item seal", "class items are used in camp; `battle_use` has no effect on them")}},
        {"a promote item no class uses, in battle: no battle-effects warning",
         [](load::LoadedPack& p) {
             // No class names `relic` as its promotion item, so it is reported as unused as well
             // as for its battle flag. The promote effect makes it a class item, which rules out
             // the warning about battle effects.
             auto relic = consumable("relic", {{Effect::Promote{}}});
             relic.battle_use = true;
             p.items.emplace("relic", relic);
         },
         {warning("item relic", "no class is promoted with this item"),
          warning("item relic", "class items are used in camp; `battle_use` has no effect on them")}},
        {"a change-class item counts as a class item",
         [](load::LoadedPack& p) {
             // Holds a class effect and a heal together. The class effect decides, so the book
             // gets the camp warning even though it could also heal, and cavalry must exist in the
             // clean pack for the list to stay this short.
             auto book = consumable("book", {{Effect::ChangeClass{"cavalry"}}, {Effect::Heal{5}}});
             book.battle_use = true;
             p.items.emplace("book", book);
         },
         {warning("item book", "class items are used in camp; `battle_use` has no effect on them")}},
        {"heal or strategy without battle_use",
         [](load::LoadedPack& p) {
             p.items.at("salve").battle_use = false;
             auto scroll = consumable("scroll", {});
             // A strategy alone counts as a battle effect, so the scroll gets the battle_use
             // warning and not the one for a consumable with nothing to do.
             scroll.strategy = "scorch";
             p.items.emplace("scroll", scroll);
         },
         {warning("item salve", "battle effects without `battle_use = true` can never be used"),
          warning("item scroll", "battle effects without `battle_use = true` can never be used")}},
        {"a consumable with nothing to do",
         [](load::LoadedPack& p) { p.items.emplace("dust", consumable("dust", {})); },
         {warning("item dust", "consumable has no effects and casts no strategy")}},
        {"equipment fields on a consumable",
         [](load::LoadedPack& p) {
             auto& i = p.items.at("salve");
             i.regen_morale = 1;
             // `foot` is a valid family, which leaves only the warning that families are ignored
             // here and no unknown-family error.
             i.families = {"foot"};
         },
         {warning("item salve", "equipment bonuses are ignored on consumables"),
          warning("item salve", "families are ignored on consumables")}},
        {"bonuses that count on other slots",
         [](load::LoadedPack& p) {
             // Gives the same four bonuses to a weapon, an armor and an accessory. Each item keeps
             // the one that fits its slot and is warned about the other two, while regen_hp is
             // accepted on all three. The findings come back by item id, boots first, not in the
             // order of this loop.
             for (auto id : {"sword", "mail", "boots"}) {
                 auto& i = p.items.at(id);
                 i.atk_pct = 5;
                 i.def_pct = 5;
                 i.move_bonus = 1;
                 i.regen_hp = 3;
             }
             // The battle flag is reported ahead of the bonus warnings for the same item.
             p.items.at("mail").battle_use = true;
         },
         {warning("item boots", "atk_pct only counts on weapons"),
          warning("item boots", "def_pct only counts on armor"),
          warning("item mail", "`battle_use` is ignored on equipment"),
          warning("item mail", "atk_pct only counts on weapons"),
          warning("item mail", "move_bonus only counts on accessories"),
          warning("item sword", "def_pct only counts on armor"),
          warning("item sword", "move_bonus only counts on accessories")}},
    });
}

TEST(CheckRecords, Officers) {
    run_cases({
        {"every row of one officer; equipment without a family",
         [](load::LoadedPack& p) {
             auto& o = p.officers.at("friend");
             o.name = "";
             // With an unknown class there is no family to compare against, so the sword set below
             // brings no family warning.
             o.class_ = "paladin";
             o.level = 0;
             o.str = -1;
             o.int_ = 101;
             // 100 is still inside the range, while str at -1 and int at 101 fall one step outside
             // it.
             o.lead = 100;
             o.equip.weapon = "sword";
             o.equip.armor = "boots";
         },
         {warning("officer friend", "name is empty"), error("officer friend", "unknown class `paladin`"),
          error("officer friend", "level 0 is outside 1..=30"),
          warning("officer friend", "str -1 should be within 0..=100"),
          warning("officer friend", "int 101 should be within 0..=100"),
          error("officer friend", "`boots` (accessory) cannot go in the armor slot")}},
        {"slots in order; a wrong kind gets no family warning",
         [](load::LoadedPack& p) {
             // The values fill weapon, armor and accessory in that order. `nothing` fails the
             // lookup, and the other two exist but have the wrong kind, which ends the check for
             // that slot before families are compared.
             p.officers.at("hero").equip = {"nothing", "sword", "mail"};
         },
         {error("officer hero", "weapon `nothing` does not exist"),
          error("officer hero", "`sword` (weapon) cannot go in the armor slot"),
          error("officer hero", "`mail` (armor) cannot go in the accessory slot")}},
        {"an item meant for other families",
         [](load::LoadedPack& p) { p.officers.at("friend").equip.weapon = "sword"; },
         {warning("officer friend", "`sword` is not meant for class family `horse`")}},
        {"level above the cap",
         [](load::LoadedPack& p) { p.officers.at("rival").level = 31; },
         {error("officer rival", "level 31 is outside 1..=30")}},
    });
}

TEST(CheckRecords, Maps) {
    run_cases({
        {"legend keys and terrains, then the image",
         [](load::LoadedPack& p) {
             auto& m = p.maps.at("ford");
             // The key `ab` is wrong in two ways and gives two errors, one for its length and one
             // for the terrain it names. The entry for `x` is valid and shows that a good key
             // passes beside a bad one.
             m.legend = {{"ab", "lava"}, {"x", "plain"}};
             // The escape leaves one backslash in the string. It is neither the `/` separator nor
             // an allowed character, so the whole key is rejected.
             m.image = "maps\\ford";
         },
         {error("map ford", "map legend key `ab` must be exactly one character"),
          error("map ford", "map legend maps `ab` to unknown terrain `lava`"),
          error("map ford",
                "map image `maps\\ford` must be a media key: `/`-separated parts of letters, digits, `_` and "
                "`-`")}},
        {"an image with a dot",
         [](load::LoadedPack& p) { p.maps.at("ford").image = "maps/ford.png"; },
         {error("map ford",
                "map image `maps/ford.png` must be a media key: `/`-separated parts of letters, digits, `_` "
                "and `-`")}},
        {"an image with an underscore and digits",
         [](load::LoadedPack& p) { p.maps.at("ford").image = "maps/forest_01"; },
         {}},
    });
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::check
