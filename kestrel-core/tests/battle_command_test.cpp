#include "kestrel/battle/command.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "battle_fixture.hpp"
#include "kestrel/battle/phase.hpp"
#include "kestrel/battle/setup.hpp"
#include "kestrel/load/rules.hpp"
#include "kestrel/pack/battle.hpp"
#include "kestrel/pack/class.hpp"
#include "kestrel/pack/item.hpp"

namespace kestrel::battle {
namespace {
namespace KESTREL_UNITY_ID {

using testing::battle_item;
using testing::StateBuilder;
using C = Command;
using E = BattleEvent;
using K = ActionError::Kind;
using Fx = variant::Effect;

// The player's phase of turn 1 on a 6 x 4 field, with a unit in each condition a command checks.
struct Commands {
    load::LoadedPack pack = testing::battle_pack();
    StateBuilder b{pack, "......\n.T....\n......\n......"};
    std::uint64_t hero = b.add(Side::Player, {0, 0});
    std::uint64_t mate = b.add(Side::Player, {1, 0});
    std::uint64_t foe = b.add(Side::Enemy, {0, 1});
    std::uint64_t far_foe = b.add(Side::Enemy, {5, 3});
    std::uint64_t hidden = b.add(Side::Player, {2, 2});
    std::uint64_t gone = b.add(Side::Player, {3, 3});
    std::uint64_t moved = b.add(Side::Player, {4, 0});
    std::uint64_t confused = b.add(Side::Player, {4, 1});
    std::uint64_t acted = b.add(Side::Player, {5, 0});
    std::uint64_t ally = b.add(Side::Ally, {2, 0});

    Commands() {
        auto& infantry = pack.classes.at("infantry");
        infantry.strategies = {{1, "scorch"}, {1, "mend"}, {1, "rally"}, {5, "blast"}};
        pack.class_lines = load::build_class_lines(pack.classes);
        for (auto item : {battle_item("salve", {{Fx::Heal{20}}, {Fx::Morale{5}}}),
                          battle_item("mend_scroll", {}, "mend"), battle_item("rally_scroll", {}, "rally")}) {
            b.state.inventory[item.id] = 2;
            pack.items[item.id] = std::move(item);
        }
        pack.battles.at("b01").victory = {};
        b.state.turn_limit = 20;
        b.state.rng = Rng{5};
        for (auto& u : b.state.units) {
            u.morale = 80;
            u.int_ = 40;
            u.mp = u.max_mp = 20;
        }
        b.unit(hidden).state = UnitState::Hidden;
        b.unit(gone).state = UnitState::Retreated;
        b.unit(moved).moved = true;
        b.unit(confused).moved = true;
        b.unit(confused).statuses = {{StatusKind::Confused, 2}};
        b.unit(acted).acted = true;
    }
    BattleState& state() { return b.state; }
    std::expected<Events, ActionError> apply(const Command& c) { return apply_action(b.state, pack, c); }
};

TEST(BattleCommand, RefusedCommandsChangeNothing) {
    const auto unit_error = [](K k, std::uint64_t u) { return ActionError::for_unit(k, u); };
    const auto plain = [](K k) { return ActionError::of(k); };
    struct Case {
        const char* name;
        std::function<Command(Commands&)> command;
        ActionError expected;
        std::function<void(Commands&)> before = nullptr;
    };
    const std::vector<Case> cases = {
        {"a unit id past the list", [](Commands&) { return C{C::Wait{10}}; }, unit_error(K::NoSuchUnit, 10)},
        {"a hidden unit", [](Commands& t) { return C{C::Wait{t.hidden}}; }, unit_error(K::NoSuchUnit, 4)},
        {"a retreated unit",
         [](Commands& t) {
             return C{C::Move{t.gone, {3, 2}}};
         },
         unit_error(K::NoSuchUnit, 5)},
        {"another side's unit", [](Commands& t) { return C{C::Wait{t.foe}}; },
         unit_error(K::NotThisPhase, 2)},
        {"the ally in the player's phase", [](Commands& t) { return C{C::Wait{t.ally}}; },
         unit_error(K::NotThisPhase, 9)},
        {"acted, waiting", [](Commands& t) { return C{C::Wait{t.acted}}; }, unit_error(K::AlreadyActed, 8)},
        {"acted, moving",
         [](Commands& t) {
             return C{C::Move{t.acted, {5, 1}}};
         },
         unit_error(K::AlreadyActed, 8)},
        {"confused and moved, moving",
         [](Commands& t) {
             return C{C::Move{t.confused, {4, 2}}};
         },
         unit_error(K::Confused, 7)},
        {"confused, using an item",
         [](Commands& t) {
             return C{C::UseItem{t.confused, "salve", t.confused}};
         },
         unit_error(K::Confused, 7)},
        {"moving twice",
         [](Commands& t) {
             return C{C::Move{t.moved, {3, 0}}};
         },
         unit_error(K::AlreadyMoved, 6)},
        {"onto a unit of the own camp",
         [](Commands& t) {
             return C{C::Move{t.hero, {1, 0}}};
         },
         plain(K::DestinationBlocked)},
        {"too far",
         [](Commands& t) {
             return C{C::Move{t.mate, {5, 3}}};
         },
         plain(K::DestinationBlocked)},
        {"off the map",
         [](Commands& t) {
             return C{C::Move{t.mate, {-1, 0}}};
         },
         plain(K::DestinationBlocked)},
        {"the acting unit is checked first",
         [](Commands& t) {
             return C{C::Attack{t.acted, 99}};
         },
         unit_error(K::AlreadyActed, 8)},
        {"a target past the list",
         [](Commands& t) {
             return C{C::Attack{t.hero, 99}};
         },
         unit_error(K::NoSuchUnit, 99)},
        {"a hidden target",
         [](Commands& t) {
             return C{C::Attack{t.hero, t.hidden}};
         },
         unit_error(K::NoSuchUnit, 4)},
        {"attacking the own camp",
         [](Commands& t) {
             return C{C::Attack{t.hero, t.mate}};
         },
         plain(K::InvalidTarget)},
        {"attacking an ally",
         [](Commands& t) {
             return C{C::Attack{t.mate, t.ally}};
         },
         plain(K::InvalidTarget)},
        {"attacking itself",
         [](Commands& t) {
             return C{C::Attack{t.hero, t.hero}};
         },
         plain(K::InvalidTarget)},
        {"an enemy out of reach",
         [](Commands& t) {
             return C{C::Attack{t.hero, t.far_foe}};
         },
         plain(K::OutOfRange)},
        {"an unknown strategy",
         [](Commands& t) {
             return C{C::Strategy{t.hero, "nope", {0, 1}}};
         },
         ActionError::for_id(K::UnknownStrategy, "nope")},
        {"a strategy not learned yet, and no MP",
         [](Commands& t) {
             return C{C::Strategy{t.hero, "blast", {0, 1}}};
         },
         ActionError::for_id(K::UnknownStrategy, "blast"), [](Commands& t) { t.b.unit(t.hero).mp = 0; }},
        {"not enough MP",
         [](Commands& t) {
             return C{C::Strategy{t.hero, "scorch", {0, 1}}};
         },
         plain(K::NotEnoughMp), [](Commands& t) { t.b.unit(t.hero).mp = 5; }},
        {"fire on a plain",
         [](Commands& t) {
             return C{C::Strategy{t.hero, "scorch", {0, 1}}};
         },
         plain(K::NotAllowedHere)},
        {"a strategy out of range",
         [](Commands& t) {
             return C{C::Strategy{t.hero, "scorch", {5, 3}}};
         },
         plain(K::OutOfRange)},
        {"healing an enemy",
         [](Commands& t) {
             return C{C::Strategy{t.hero, "mend", {0, 1}}};
         },
         plain(K::InvalidTarget)},
        {"an item not held",
         [](Commands& t) {
             return C{C::UseItem{t.hero, "herb", 99}};
         },
         ActionError::for_id(K::ItemNotUsable, "herb")},
        {"an item used up",
         [](Commands& t) {
             return C{C::UseItem{t.hero, "salve", t.hero}};
         },
         ActionError::for_id(K::ItemNotUsable, "salve"),
         [](Commands& t) { t.state().inventory["salve"] = 0; }},
        {"an item's target past the list",
         [](Commands& t) {
             return C{C::UseItem{t.hero, "salve", 99}};
         },
         unit_error(K::NoSuchUnit, 99)},
        {"a plain item on an enemy",
         [](Commands& t) {
             return C{C::UseItem{t.hero, "salve", t.foe}};
         },
         plain(K::InvalidTarget)},
        {"a plain item two tiles away",
         [](Commands& t) {
             return C{C::UseItem{t.hero, "salve", t.ally}};
         },
         plain(K::OutOfRange)},
        {"a scroll for all around aimed at another",
         [](Commands& t) {
             return C{C::UseItem{t.hero, "rally_scroll", t.mate}};
         },
         plain(K::InvalidTarget)},
        {"a healing scroll on an enemy",
         [](Commands& t) {
             return C{C::UseItem{t.hero, "mend_scroll", t.foe}};
         },
         plain(K::InvalidTarget)},
        {"a healing scroll out of its range",
         [](Commands& t) {
             return C{C::UseItem{t.hero, "mend_scroll", t.moved}};
         },
         plain(K::OutOfRange)},
        {"a decided battle", [](Commands&) { return C{C::EndPhase{}}; }, plain(K::BattleOver),
         [](Commands& t) { t.state().outcome = Outcome{Outcome::Victory{}}; }},
        {"a decided battle, any command", [](Commands& t) { return C{C::Wait{t.hero}}; },
         plain(K::BattleOver),
         [](Commands& t) { t.state().outcome = Outcome{Outcome::Defeat{DefeatReason::Event}}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Commands t;
        if (c.before) c.before(t);
        const BattleState before = t.state();
        const auto r = t.apply(c.command(t));
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), c.expected) << r.error().message();
        EXPECT_EQ(t.state(), before);
    }
}

TEST(BattleCommand, MoveTakesTreasuresOfThePlayersUnits) {
    Commands t;
    auto& def = t.pack.battles.at("b01");
    def.treasures = {{{2, 1}, "herb", 30}, {{3, 2}, std::nullopt, 5}, {{2, 1}, std::nullopt, 7}};
    t.state().treasures_taken.clear();
    t.b.unit(t.mate).facing = Dir::Up;
    const auto r = t.apply(C{C::Move{t.mate, {2, 1}}});
    ASSERT_TRUE(r.has_value()) << r.error().message();
    // Across the ally's tile: the forest below costs more.
    const Events expected{{E::Moved{t.mate, {{1, 0}, {2, 0}, {2, 1}}}},
                          {E::TreasureFound{t.mate, "herb", 30}},
                          {E::TreasureFound{t.mate, std::nullopt, 7}}};
    EXPECT_EQ(*r, expected);
    EXPECT_EQ(t.state().treasures_taken, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(t.state().items_found, (std::vector<std::string>{"herb"}));
    EXPECT_EQ(t.state().gold_found, 37);
    const Unit& m = t.b.unit(t.mate);
    EXPECT_EQ(m.pos, (Pos{2, 1}));
    EXPECT_EQ(m.facing, Dir::Down) << "the last step's direction";
    EXPECT_TRUE(m.moved);
    EXPECT_FALSE(m.acted);

    // A move that stays put keeps the facing; the enemy takes no treasure.
    Commands e;
    e.pack.battles.at("b01").treasures = def.treasures;
    e.state().phase = Side::Enemy;
    e.b.unit(e.far_foe).facing = Dir::Left;
    const auto stay = e.apply(C{C::Move{e.far_foe, {5, 3}}});
    ASSERT_TRUE(stay.has_value());
    EXPECT_EQ(*stay, (Events{{E::Moved{e.far_foe, {{5, 3}}}}}));
    EXPECT_EQ(e.b.unit(e.far_foe).facing, Dir::Left);
    ASSERT_TRUE(e.apply(C{C::Move{e.foe, {2, 1}}}).has_value());
    EXPECT_TRUE(e.state().items_found.empty());
    EXPECT_EQ(e.state().gold_found, 0);
}

TEST(BattleCommand, MoveThenActThenNothingMore) {
    Commands t;
    ASSERT_TRUE(t.apply(C{C::Move{t.mate, {1, 1}}}).has_value());
    EXPECT_EQ(t.apply(C{C::Move{t.mate, {1, 2}}}).error(), ActionError::for_unit(K::AlreadyMoved, t.mate));
    const auto hit = t.apply(C{C::Attack{t.mate, t.foe}});
    ASSERT_TRUE(hit.has_value()) << hit.error().message();
    ASSERT_FALSE(hit->empty());
    EXPECT_TRUE(std::holds_alternative<E::Strike>(hit->front().value));
    EXPECT_EQ(t.b.unit(t.mate).facing, Dir::Left);
    EXPECT_EQ(t.b.unit(t.foe).facing, Dir::Right) << "the defender turns to the attacker";
    EXPECT_EQ(t.apply(C{C::Wait{t.mate}}).error(), ActionError::for_unit(K::AlreadyActed, t.mate));

    ASSERT_TRUE(t.apply(C{C::Wait{t.hero}}).has_value());
    for (const auto& c : {C{C::Move{t.hero, {0, 2}}}, C{C::Strategy{t.hero, "rally", {0, 0}}},
                          C{C::UseItem{t.hero, "salve", t.hero}}})
        EXPECT_EQ(t.apply(c).error(), ActionError::for_unit(K::AlreadyActed, t.hero));
}

TEST(BattleCommand, StrategyPaysItsMp) {
    Commands t;
    t.b.unit(t.mate).hp = 50;
    const auto r = t.apply(C{C::Strategy{t.hero, "mend", {1, 0}}});
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(t.b.unit(t.hero).mp, 16);
    EXPECT_TRUE(t.b.unit(t.hero).acted);
    ASSERT_FALSE(r->empty());
    const auto& used = std::get<E::StrategyUsed>(r->front().value);
    EXPECT_EQ(used.hits.at(0).unit, t.mate);
    EXPECT_GT(t.b.unit(t.mate).hp, 50);
}

TEST(BattleCommand, PlainItems) {
    Commands t;
    const auto full = t.apply(C{C::UseItem{t.hero, "salve", t.mate}});
    ASSERT_TRUE(full.has_value()) << full.error().message();
    EXPECT_EQ(*full, (Events{{E::ItemUsed{t.hero, t.mate, "salve", 0, 5}}})) << "nothing to heal, still used";
    EXPECT_EQ(t.state().inventory.at("salve"), 1u);
    EXPECT_EQ(t.state().items_used.at("salve"), 1u);
    EXPECT_TRUE(t.b.unit(t.hero).acted);
    EXPECT_EQ(t.b.unit(t.hero).facing, Dir::Right);

    t.b.unit(t.mate).hp = 90;
    t.b.unit(t.mate).morale = 98;
    const auto own = t.apply(C{C::UseItem{t.mate, "salve", t.mate}});
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(*own, (Events{{E::ItemUsed{t.mate, t.mate, "salve", 10, 2}}}));
    EXPECT_EQ(t.state().inventory.count("salve"), 0u);
    EXPECT_EQ(t.b.unit(t.mate).hp, 100);
    EXPECT_EQ(t.b.unit(t.mate).morale, 100);
}

TEST(BattleCommand, PlainItemBonusDrawsUnderTheOriginalRules) {
    Commands t;
    t.pack.rules.strategy_formulas = pack::StrategyFormulas::Original;
    t.b.unit(t.mate).hp = 10;
    t.b.unit(t.mate).morale = 40;
    Rng rng = t.state().rng;
    const auto heal_bonus = rng.below(2);  // heal 20: a draw below 2; morale 5: none
    const auto r = t.apply(C{C::UseItem{t.hero, "salve", t.mate}});
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(t.b.unit(t.mate).hp, 10 + 20 + static_cast<std::int32_t>(heal_bonus));
    // Morale rose: a cure attempt only for a unit with a status, so no further draw.
    EXPECT_EQ(t.state().rng, rng);
}

TEST(BattleCommand, StrategyItems) {
    Commands t;
    t.b.unit(t.mate).hp = 50;
    const auto r = t.apply(C{C::UseItem{t.hero, "mend_scroll", t.mate}});
    ASSERT_TRUE(r.has_value()) << r.error().message();
    ASSERT_GE(r->size(), 2u);
    EXPECT_EQ((*r)[0], (E{E::ItemUsed{t.hero, t.mate, "mend_scroll", 0, 0}}));
    EXPECT_EQ(std::get<E::StrategyUsed>((*r)[1].value).strategy, "mend");
    EXPECT_EQ(t.b.unit(t.hero).mp, 20) << "a scroll costs no MP";
    EXPECT_TRUE(t.b.unit(t.hero).acted);
    EXPECT_EQ(t.state().inventory.at("mend_scroll"), 1u);

    const auto all = t.apply(C{C::UseItem{t.mate, "rally_scroll", t.mate}});
    ASSERT_TRUE(all.has_value()) << all.error().message();
    const auto& used = std::get<E::StrategyUsed>(all->at(1).value);
    EXPECT_EQ(used.target, (Pos{1, 0}));
    EXPECT_EQ(used.hits.size(), 3u) << "the user, the hero and the ally around it";
}

TEST(BattleCommand, EndPhaseWhateverIsLeftToDo) {
    Commands t;
    const auto r = t.apply(C{C::EndPhase{}});
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(t.state().phase, Side::Ally);
    EXPECT_EQ(r->front(), (E{E::PhaseStart{Side::Ally, 1}}));
}

// A scripted battle played through setup: the lord and a sage against a scout, a chief with armour and a
// reinforcement that comes in turn 2, beside an ally the player must keep. The chief drops a herb, a
// treasure lies at (2, 0), reaching the pass sets a new objective, catching the scout is the bonus, and a
// bandit reaching the player's camp column loses the battle.
// The rules, terrain and strategies are the battle's own, so that the log below depends on nothing else.
constexpr std::string_view kScriptedRules = R"(level_cap = 30
exp_per_level = 100
gold_cap = 999999
mp_cap = 200
morale_start = 80
morale_loss_pct = 50
confuse_morale = 20
exp_attack = [[0, 8]]
exp_kill = [[0, 30]]
exp_commander = 20
exp_support = 6
counter_divisor = 120
counter_damage_pct = 50
weather = { clear = 6, cloudy = 3, rain = 1 }
)";

constexpr std::string_view kScriptedTerrain = R"([[terrain]]
id = "plain"
name = "Plain"
glyph = "."
cost = { foot = 1 }

[[terrain]]
id = "forest"
name = "Forest"
glyph = "T"
cost = { foot = 2 }

[[terrain]]
id = "river"
name = "River"
glyph = "~"
)";

constexpr std::string_view kScriptedStrategies = R"([[strategy]]
id = "blast"
name = "Blast"
kind = "attack"
mp = 6
range = "range12"
area = "cross"
target = "enemy"
effects = [{ type = "damage", power = 30 }]

[[strategy]]
id = "mend"
name = "Mend"
kind = "heal"
mp = 4
range = "adjacent4"
area = "single"
target = "ally"
effects = [{ type = "heal", power = 30 }]
)";

constexpr std::string_view kScriptedClasses = R"([[class]]
id = "lancer"
name = "Lancer"
family = "foot"
tier = 1
move = 4
move_type = "foot"
range = "adjacent4"
atk = 9
def = 6
hp = 200
hp_growth = 10
generic = [60, 30, 50]
sprite = "lancer"
can_counter = true
provokes_counter = true

[[class]]
id = "sage"
name = "Sage"
family = "mind"
tier = 1
move = 3
move_type = "foot"
range = "adjacent4"
atk = 4
def = 4
hp = 120
hp_growth = 6
generic = [20, 70, 40]
sprite = "sage"
provokes_counter = true
strategies = [{ level = 1, id = "blast" }, { level = 1, id = "mend" }]

[[class]]
id = "bandit"
name = "Bandit"
family = "foot"
tier = 1
move = 4
move_type = "foot"
range = "adjacent4"
atk = 8
def = 5
hp = 250
hp_growth = 10
generic = [50, 20, 40]
sprite = "bandit"
can_counter = true
provokes_counter = true
)";

constexpr std::string_view kScriptedItems = R"([[item]]
id = "herb"
name = "Herb"
kind = "consumable"
battle_use = true
effects = [{ type = "heal", power = 30 }]

[[item]]
id = "mail"
name = "Mail"
kind = "armor"
def_pct = 160
)";

constexpr std::string_view kScriptedOfficers = R"([[officer]]
id = "hero"
name = "Hero"
class = "lancer"
level = 2
str = 70
int = 30
lead = 60
lord = true

[[officer]]
id = "sage"
name = "Sage"
class = "sage"
level = 2
str = 20
int = 75
lead = 40
)";

constexpr std::string_view kScriptedBattle = R"(id = "b01"
name = "Pass"
objective = "Rout the bandits"
turn_limit = 5
reward_gold = 100
intro = "intro"
outro = "outro"
victory = [{ type = "defeat_commander" }]
defeat = [{ type = "unit_retreated", target = "militia" }]
bonus = { condition = { type = "defeat_unit", target = "scout" }, exp = 40, desc = "Catch the scout" }
treasures = [{ pos = [2, 0], item = "herb", gold = 30 }]
deploy = { max = 2, slots = [[0, 1], [0, 2]] }

[[events]]
trigger = { type = "reach", pos = [3, 1], radius = 1 }
actions = [{ type = "set_objective", text = "Take the chief" }, { type = "set_flag", flag = "pass", value = 1 }]

[[events]]
trigger = { type = "turn_start", turn = 2, side = "enemy" }
actions = [{ type = "spawn", group = "wave" }]

[[events]]
trigger = { type = "unit_defeated", target = "scout" }
actions = [{ type = "give_gold", amount = 20 }]

[[events]]
trigger = { type = "reach", who = "wave", pos = [0, 0], to = [0, 3] }
actions = [{ type = "defeat" }]

[map]
rows = """
......
......
..T...
......
"""

[[units]]
side = "enemy"
class = "bandit"
level = 1
pos = [2, 1]
tag = "scout"

[[units]]
side = "enemy"
class = "bandit"
level = 6
pos = [5, 1]
tag = "chief"
commander = true
drop = "herb"
equip = { armor = "mail" }

[[units]]
side = "ally"
name = "Militia"
class = "lancer"
level = 1
pos = [1, 3]
tag = "militia"

[[units]]
side = "enemy"
class = "bandit"
level = 1
pos = [5, 3]
group = "wave"
tag = "wave"
)";

struct Step {
    Command command;
    std::optional<ActionError> refused;  // none: the command must be accepted
};

class ScriptedBattle {
  public:
    explicit ScriptedBattle(bool with_lord = true) {
        auto files = testing::battle_pack_files();
        files.put("", "rules/game.toml", std::string(kScriptedRules));
        files.put("", "rules/terrain.toml", std::string(kScriptedTerrain));
        files.put("", "rules/strategies.toml", std::string(kScriptedStrategies));
        files.put("", "rules/classes.toml", std::string(kScriptedClasses));
        files.put("", "rules/items.toml", std::string(kScriptedItems));
        files.put("", "officers.toml", std::string(kScriptedOfficers));
        files.put("", "battles/b01.toml", std::string(kScriptedBattle));
        files.put("", "dramas/intro.txt",
                  "== intro\nHero: Bandits hold the pass.\n\n== outro\nHero: The pass is ours.\n");
        pack_ = testing::load_battle_pack(files);
        CampaignState campaign;
        const campaign::OfficerState sage{"sage", "sage", 2, 0, 20, 75, 40, {}, false};
        campaign.roster = {sage};
        if (with_lord)
            campaign.roster.insert(campaign.roster.begin(), {"hero", "lancer", 2, 0, 70, 30, 60, {}, false});
        campaign.inventory = {{"herb", 1}};
        auto s = setup_battle(pack_, "b01", campaign, 2024);
        EXPECT_TRUE(s.has_value()) << (s ? "" : s.error().text());
        if (s) state_ = std::move(*s);
        for (const auto& line : event_texts(begin_battle(state_, pack_)))
            log_.push_back("  " + line);
    }

    // Plays the steps in order; a refused step must leave the battle exactly as it was.
    void play(const std::vector<Step>& steps) {
        for (const auto& step : steps) {
            SCOPED_TRACE(debug_text(step.command));
            log_.push_back("> " + debug_text(step.command));
            const BattleState before = state_;
            const auto r = apply_action(state_, pack_, step.command);
            if (step.refused) {
                ASSERT_FALSE(r.has_value());
                EXPECT_EQ(r.error(), *step.refused);
                EXPECT_EQ(state_, before);
                log_.push_back("  refused: " + r.error().message());
                continue;
            }
            ASSERT_TRUE(r.has_value()) << r.error().message();
            for (const auto& line : event_texts(*r))
                log_.push_back("  " + line);
        }
    }

    const BattleState& state() const { return state_; }
    const std::vector<std::string>& log() const { return log_; }

  private:
    load::LoadedPack pack_;
    BattleState state_;
    std::vector<std::string> log_;
};

Step ok(Command c) {
    return {std::move(c), std::nullopt};
}

// Unit ids with the lord in the army: hero 0, sage 1, scout 2, chief 3, militia 4, the reinforcement 5.
const std::vector<Step> kToVictory = {
    ok({C::Move{0, {2, 0}}}),
    ok({C::Attack{0, 2}}),
    {{C::Move{0, {2, 1}}}, ActionError::for_unit(K::AlreadyActed, 0)},
    ok({C::Move{1, {1, 2}}}),
    ok({C::Strategy{1, "blast", {2, 1}}}),
    ok({C::EndPhase{}}),
    ok({C::Wait{4}}),
    ok({C::EndPhase{}}),
    ok({C::Move{3, {3, 0}}}),
    ok({C::Wait{3}}),
    ok({C::EndPhase{}}),
    ok({C::Move{1, {2, 1}}}),
    ok({C::Strategy{1, "blast", {3, 0}}}),
    ok({C::Attack{0, 3}}),
    ok({C::EndPhase{}}),
    ok({C::EndPhase{}}),
    ok({C::Attack{3, 0}}),
    ok({C::Move{5, {3, 3}}}),
    ok({C::EndPhase{}}),
    {{C::UseItem{1, "herb", 5}}, ActionError::of(K::InvalidTarget)},
    ok({C::UseItem{1, "herb", 0}}),
    ok({C::Attack{0, 3}}),
    {{C::EndPhase{}}, ActionError::of(K::BattleOver)},
};

TEST(BattleCommandScripted, PlayedToVictoryWithItsGoldenLog) {
    ScriptedBattle battle;
    battle.play(kToVictory);
    // Seed 2024. Random draws: the weather at each player phase and the counters' rolls.
    const std::vector<std::string> golden = {
        "  Drama intro",
        "  PhaseStart player 1",
        "  WeatherChanged cloudy",
        "> Move { unit: 0, to: Pos { x: 2, y: 0 } }",
        "  Moved 0 (0,1) (0,0) (1,0) (2,0)",
        "  TreasureFound 0 herb 30",
        "> Attack { unit: 0, target: 2 }",
        "  Strike 0>2 damage 179 morale 36",
        "  Strike 2>0 damage 35 morale 9 counter",
        "  ExpGained 0 8",
        "> Move { unit: 0, to: Pos { x: 2, y: 1 } }",
        "  refused: unit 0 has already acted",
        "> Move { unit: 1, to: Pos { x: 1, y: 2 } }",
        "  Moved 1 (0,2) (1,2)",
        "> Strategy { unit: 1, strategy: \"blast\", target: Pos { x: 2, y: 1 } }",
        "  StrategyUsed 1 blast (2,1): [2 hit damage 166 healed 0 morale -34]",
        "  Retreated 2",
        "  ExpGained 1 30",
        "  BonusAchieved 40",
        "> EndPhase",
        "  PhaseStart ally 1",
        "> Wait { unit: 4 }",
        "> EndPhase",
        "  PhaseStart enemy 1",
        "> Move { unit: 3, to: Pos { x: 3, y: 0 } }",
        "  Moved 3 (5,1) (5,0) (4,0) (3,0)",
        "> Wait { unit: 3 }",
        "> EndPhase",
        "  PhaseStart player 2",
        "> Move { unit: 1, to: Pos { x: 2, y: 1 } }",
        "  Moved 1 (1,2) (1,1) (2,1)",
        "  ObjectiveChanged Take the chief",
        "> Strategy { unit: 1, strategy: \"blast\", target: Pos { x: 3, y: 0 } }",
        "  StrategyUsed 1 blast (3,0): [3 hit damage 164 healed 0 morale -28]",
        "  ExpGained 1 8",
        "> Attack { unit: 0, target: 3 }",
        "  Strike 0>3 damage 80 morale 14",
        "  ExpGained 0 8",
        "> EndPhase",
        "  PhaseStart ally 2",
        "> EndPhase",
        "  PhaseStart enemy 2",
        "  Spawned 5",
        "> Attack { unit: 3, target: 0 }",
        "  Strike 3>0 damage 151 morale 36",
        "  Strike 0>3 damage 27 morale 5 counter",
        "  ExpGained 0 8",
        "> Move { unit: 5, to: Pos { x: 3, y: 3 } }",
        "  Moved 5 (5,3) (4,3) (3,3)",
        "> EndPhase",
        "  PhaseStart player 3",
        "  WeatherChanged clear",
        "> UseItem { unit: 1, item: \"herb\", target: 5 }",
        "  refused: invalid target",
        "> UseItem { unit: 1, item: \"herb\", target: 0 }",
        "  ItemUsed 1>0 herb healed 30 morale 0",
        "> Attack { unit: 0, target: 3 }",
        "  Strike 0>3 damage 62 morale 11",
        "  Retreated 3",
        "  ItemDropped 3 herb",
        "  ExpGained 0 50",
        "  ExpGained 0 40",
        "  LevelUp 0 level 3 hp 10 mp 0",
        "  ExpGained 1 40",
        "  Victory",
        "  Drama outro",
        "> EndPhase",
        "  refused: battle is already over",
    };
    EXPECT_EQ(battle.log(), golden);

    const BattleState& s = battle.state();
    EXPECT_EQ(s.outcome, (Outcome{Outcome::Victory{}}));
    EXPECT_EQ(s.turn, 3u);
    EXPECT_EQ(s.gold_found, 30 + 20 + 100) << "treasure, the scout's event gift, the reward";
    EXPECT_EQ(s.items_found, (std::vector<std::string>{"herb", "herb"}))
        << "the treasure and the chief's drop";
    EXPECT_EQ(s.items_used, (ItemCounts{{"herb", 1}}));
    EXPECT_TRUE(s.inventory.empty());
    EXPECT_EQ(s.objective, "Take the chief");
    EXPECT_EQ(s.flags, (FlagMap{{"pass", 1}}));
    EXPECT_TRUE(s.bonus_done);

    ScriptedBattle again;
    again.play(kToVictory);
    EXPECT_EQ(again.state(), s) << "the same seed and commands give the same battle";
}

TEST(BattleCommandScripted, PlayedToEachDefeat) {
    struct Case {
        const char* name;
        bool with_lord;
        std::vector<Step> steps;
        DefeatReason reason;
    };
    const auto end = ok({C::EndPhase{}});
    const std::vector<Case> cases = {
        {"the lord falls to the chief",
         true,
         {ok({C::Move{0, {2, 0}}}), ok({C::Attack{0, 2}}), ok({C::Move{1, {1, 2}}}),
          ok({C::Strategy{1, "blast", {2, 1}}}), end, end, ok({C::Move{3, {3, 0}}}), end, end, end,
          ok({C::Attack{3, 0}})},
         DefeatReason::LordRetreated},
        {"the army without a lord falls",
         false,  // sage 0, scout 1, chief 2
         {end, end, ok({C::Move{2, {1, 1}}}), ok({C::Attack{2, 0}})},
         DefeatReason::ArmyRetreated},
        {"the militia is lost",
         true,
         {end, end, ok({C::Move{3, {3, 3}}}), end, end, end, ok({C::Move{3, {2, 3}}}), ok({C::Attack{3, 4}})},
         DefeatReason::Condition},
        {"a bandit reaches the camp",
         true,
         {end, end, end, end, end, ok({C::Move{5, {3, 1}}}), end, end, end, ok({C::Move{5, {0, 0}}})},
         DefeatReason::Event},
        {"the turns run out", true, std::vector<Step>(15, end), DefeatReason::TurnLimit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedBattle battle(c.with_lord);
        battle.play(c.steps);
        EXPECT_EQ(battle.state().outcome, (Outcome{Outcome::Defeat{c.reason}}));
        EXPECT_EQ(battle.log().back(),
                  "  Defeat " + std::string(kDefeatReasonTexts[static_cast<std::size_t>(c.reason)]));
        ScriptedBattle after = battle;
        after.play({{{C::EndPhase{}}, ActionError::of(K::BattleOver)}});
    }
}

TEST(BattleCommand, DebugText) {
    EXPECT_EQ(debug_text(C{C::Move{3, {1, 2}}}), "Move { unit: 3, to: Pos { x: 1, y: 2 } }");
    EXPECT_EQ(debug_text(C{C::Attack{0, 7}}), "Attack { unit: 0, target: 7 }");
    EXPECT_EQ(debug_text(C{C::Strategy{1, "scorch", {0, -1}}}),
              "Strategy { unit: 1, strategy: \"scorch\", target: Pos { x: 0, y: -1 } }");
    EXPECT_EQ(debug_text(C{C::UseItem{2, "herb", 2}}), "UseItem { unit: 2, item: \"herb\", target: 2 }");
    EXPECT_EQ(debug_text(C{C::Wait{4}}), "Wait { unit: 4 }");
    EXPECT_EQ(debug_text(C{C::EndPhase{}}), "EndPhase");
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::battle
