/*
 * Checks the helpers that prepare imported battles: fallback names and objectives, skeleton
 * definitions, deploy slots and lists, army scripts, and the pruning of events and drama text.
 * Several tests run a table of cases through one helper and compare the whole result, so a change
 * in order or fallback text shows up too. The pruning helpers edit the battle or its drama text in
 * place, which is why those tests start each case from a fresh copy.
 */
#include "kestrel/import/scenario/chapter_battles.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrel::import::scenario {
namespace {
namespace KESTREL_UNITY_ID {

using map::Pos;

// Map ids pad the number to two digits and let longer numbers grow. An operand lookup takes the
// first operand of that name, here 0x40 and not 0x50, and gives nullopt when the payload holds no
// operands.
TEST(ChapterBattles, MapIdsAndOperands) {
    EXPECT_EQ(original_map_id(7), "fld_07");
    EXPECT_EQ(original_map_id(123), "fld_123");
    ScenarioCommand c;
    c.name = "set_objective";
    c.payload = Operands{{"text", 0x40}, {"text", 0x50}};
    EXPECT_EQ(operand_value(c, "text"), std::optional<std::uint16_t>(0x40));
    EXPECT_EQ(operand_value(c, "person"), std::nullopt);
    c.payload = IfFlags{};
    EXPECT_EQ(operand_value(c, "text"), std::nullopt);
}

// Message i is "line i\nnext"; message 9 is empty and others fail.
class Messages final : public MessageSource {
  public:
    std::expected<std::vector<DialogueLine>, std::string> dialogue(std::uint16_t) const override {
        return std::unexpected("no dialogues");
    }
    std::expected<std::string, std::string> message(std::uint16_t at) const override {
        if (at == 9) return std::string();
        if (at > 9) return std::unexpected("no message");
        return "line " + std::to_string(at) + "\nnext";
    }
};

TEST(ChapterBattles, SkeletonTexts) {
    // Lookup goes by number, not id: record 20 carries the id fld_09, yet asking for 9 finds
    // nothing and falls back to the id passed in. Digits at the end of a name are dropped, so
    // Hulao12 becomes Hulao, while 123 leaves nothing and falls back as well.
    std::vector<pack::MapRecord> maps(3);
    maps[0].number = 7;
    maps[0].id = "fld_07";
    maps[0].name = "Hulao12";
    maps[1].number = 8;
    maps[1].id = "fld_08";
    maps[1].name = "123";
    maps[2].number = 20;
    maps[2].id = "fld_09";
    maps[2].name = "Elsewhere";
    EXPECT_EQ(skeleton_place(maps, 7, "fld_07"), "Hulao");
    EXPECT_EQ(skeleton_place(maps, 8, "fld_08"), "fld_08");
    EXPECT_EQ(skeleton_place(maps, 9, "fld_09"), "fld_09");
    EXPECT_EQ(skeleton_battle_name("Hulao", 0), "Hulao 전투");
    EXPECT_EQ(skeleton_battle_name("Hulao", 1), "Hulao 전투 2");

    const auto record = [](std::vector<ScenarioCommand> commands) {
        SceneRecord r;
        r.commands = CommandList(std::move(commands));
        return r;
    };
    const auto objective = [](Operands operands) {
        ScenarioCommand c;
        c.name = "set_objective";
        c.payload = operands;
        return c;
    };
    const Messages messages;
    struct Case {
        const char* name;
        std::vector<SceneRecord> records;
        std::string expected;
    };
    // Only the first set_objective counts. When it has no text, the second one with message 4 is
    // not tried and the default line is used. An empty message and a failed one end in that
    // default too.
    const std::vector<Case> cases = {
        {"first objective",
         {record({objective({{"text", 3}})}), record({objective({{"text", 4}})})},
         "line 3 / next"},
        {"first without text", {record({objective({}), objective({{"text", 4}})})}, "적을 물리쳐라"},
        {"empty text", {record({objective({{"text", 9}})})}, "적을 물리쳐라"},
        {"text fails", {record({objective({{"text", 10}})})}, "적을 물리쳐라"},
        {"none", {}, "적을 물리쳐라"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(skeleton_objective(c.records, &messages), c.expected);
    }
}

TEST(ChapterBattles, SkeletonsReadBackFromTheirFile) {
    using variant::Condition;
    struct Case {
        const char* name;
        bool victory_officer;
        std::optional<std::string> lord;
        std::vector<Condition> victory;
    };
    // The officer switch picks between defeating the commander and defeating everyone. A lord adds
    // a second condition, a Reach at {0, 0}.
    const std::vector<Case> cases = {
        {"commander and lord",
         true,
         "liu",
         {{Condition::DefeatCommander{}}, {Condition::Reach{"liu", {0, 0}, 0, {}}}}},
        {"everyone, no lord", false, std::nullopt, {{Condition::DefeatAll{}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto b =
            new_battle_skeleton("c0_s1_b2", "Hulao 전투", "적을 물리쳐라", c.victory_officer, 25, c.lord);
        EXPECT_EQ(b.victory, c.victory);
        EXPECT_EQ(b.deploy.max, 12U);
        EXPECT_EQ(b.turn_limit, 25U);
        EXPECT_EQ(b.bgm, "battle");
        EXPECT_EQ(b.bgm_enemy, "enemy");
        const auto text = b.to_toml_string();
        ASSERT_TRUE(text) << text.error();
        const auto back = kestrel::pack::BattleDef::from_toml_str("battles/c0_s1_b2.toml", *text);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, b);
    }
}

// A slot's terrain sits at y * 3 + x: {1, 0} reads code 1 and is dropped, {1, 1} reads 0 and
// stays. Each coordinate needs its own bounds check, because {3, 0} would otherwise land on index
// 3, the first cell of the next row. In the last check four codes at width 3 make one whole row,
// so {0, 1} is dropped although index 3 exists.
TEST(ChapterBattles, DeploySlotsFootUnitsCanEnter) {
    // A 3 x 2 grid: terrain 1 is impassable for move type 0, terrain 25 has no cost at all.
    const std::vector<std::uint8_t> terrain = {0, 1, 0, 25, 0, 0};
    MovementCosts costs{};
    costs[0][1] = 0xFF;
    struct Case {
        const char* name;
        std::vector<Pos> slots;
        std::optional<std::uint8_t> foot;
        std::set<Pos> occupied;
        std::vector<Pos> kept;
    };
    const std::vector<Case> cases = {
        {"impassable and occupied", {{0, 0}, {1, 0}, {2, 0}}, 0, {{2, 0}}, {{0, 0}}},
        {"unknown code", {{0, 1}, {1, 1}}, 0, {}, {{1, 1}}},
        {"off the grid", {{3, 0}, {0, 2}, {-1, 0}, {2, 1}}, 0, {}, {{2, 1}}},
        {"other move type", {{1, 0}}, 1, {}, {{1, 0}}},
        {"no foot move type", {{0, 0}}, std::nullopt, {}, {}},
        {"move type without a row", {{0, 0}}, 4, {}, {}},
        {"no slots", {}, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(retain_enterable_deploy_slots(c.slots, terrain, 3, c.foot, costs, c.occupied), c.kept);
    }
    // A grid row cut short leaves its missing cells out instead of reading past the codes.
    EXPECT_TRUE(retain_enterable_deploy_slots(std::vector<Pos>{{0, 1}}, std::vector<std::uint8_t>{0, 0, 0, 0},
                                              3, 0, costs, {})
                    .empty());
}

TEST(ChapterBattles, AlliedOfficersCannotDeploy) {
    kestrel::pack::BattleDef battle;
    const auto unit = [](variant::Side side, std::optional<std::string> officer) {
        kestrel::pack::UnitSpawn u;
        u.side = side;
        u.officer = std::move(officer);
        return u;
    };
    battle.units = {unit(variant::Side::Ally, "zhao"), unit(variant::Side::Player, "ma"),
                    unit(variant::Side::Enemy, "dong"), unit(variant::Side::Ally, "liu"),
                    unit(variant::Side::Ally, std::nullopt)};
    battle.deploy.required = {"ma", "guan", "zhao"};
    battle.deploy.forbidden = {"zhao", "cao"};
    // Named player and ally units both leave the required list and become forbidden, so ma and
    // zhao go and guan stays. zhao is already forbidden and is not added twice. The lord liu is
    // exempt, and the enemy dong and the unnamed ally add nothing.
    forbid_allied_officers(battle, "liu");
    EXPECT_EQ(battle.deploy.required, (std::vector<std::string>{"guan"}));
    EXPECT_EQ(battle.deploy.forbidden, (std::vector<std::string>{"zhao", "cao", "ma"}));
}

// Each change is guarded by its own flag, and the jump skips the change while that flag is 0. The
// position in the list numbers the label, which keeps labels distinct within one script.
TEST(ChapterBattles, ArmyChangeScripts) {
    const std::vector<std::pair<std::string, bool>> changes = {{"a", true}, {"b", false}};
    EXPECT_EQ(army_change_script(changes),
              "@if orig_join_a == 0 -> army_0\n@join a\n@label army_0\n"
              "@if orig_away_b == 0 -> army_1\n@away b\n@label army_1\n");
    EXPECT_EQ(army_change_script({}), "");
}

TEST(ChapterBattles, CuttingDramaScenes) {
    const std::string drama = "# head\n\n== one\nhello\n\n== two\nbye\n\n== one_more\nx\n";
    struct Case {
        const char* scene;
        std::string expected;
    };
    // A scene goes together with the blank line before it, so cutting the last one leaves no
    // trailing gap. Names must match whole: one leaves one_more alone, and on changes nothing.
    const std::vector<Case> cases = {
        {"one", "# head\n\n== two\nbye\n\n== one_more\nx\n"},
        {"two", "# head\n\n== one\nhello\n\n== one_more\nx\n"},
        {"one_more", "# head\n\n== one\nhello\n\n== two\nbye\n"},
        {"on", drama},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        std::string text = drama;
        cut_drama_scene(text, c.scene);
        EXPECT_EQ(text, c.expected);
    }
}

kestrel::pack::EventDef event(std::optional<std::uint32_t> stage, std::vector<variant::EventAction> actions) {
    kestrel::pack::EventDef e;
    e.stage = stage;
    e.actions = std::move(actions);
    return e;
}

variant::EventAction drama(std::string scene) {
    return {variant::EventAction::Drama{std::move(scene)}};
}

variant::EventAction set_stage(std::uint32_t stage) {
    return {variant::EventAction::SetStage{stage}};
}

TEST(ChapterBattles, EventsOfStagesNeverReachedAreLeftOut) {
    const std::string text = "\n== a\nA\n\n== b\nB\n\n== c\nC\n";
    // Stage 1's event sets stage 2 from inside a condition.
    const variant::EventAction nested{variant::EventAction::When{{}, {}, {set_stage(2)}}};
    struct Case {
        const char* name;
        bool stage_0_leads_on;
        std::size_t removed;
        std::string drama;
    };
    // Reaching is transitive: stage 0 sets 1, and 1 sets 2 from its nested action. Without the
    // first step both later events go, which leaves 4 - 2 = 2: stage 0's event and the one with no
    // stage. Scenes b and c are cut with them, but a stays because stage 0 still plays it.
    const std::vector<Case> cases = {
        {"every stage reached", true, 0, text},
        {"stage 1 never set", false, 2, "\n== a\nA\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kestrel::pack::BattleDef battle;
        std::vector<variant::EventAction> first = {drama("a")};
        if (c.stage_0_leads_on) first.push_back(set_stage(1));
        battle.events = {event(0, first), event(1, {drama("b"), nested}), event(2, {drama("c"), drama("a")}),
                         event(std::nullopt, {})};
        std::string text_copy = text;
        EXPECT_EQ(keep_reached_stage_events(battle, text_copy), c.removed);
        EXPECT_EQ(battle.events.size(), 4 - c.removed);
        EXPECT_EQ(text_copy, c.drama);
    }
}

// The search must go down into When actions, as the flag is set only there.
TEST(ChapterBattles, EndedFlagIsFoundInNestedActions) {
    const variant::EventAction set{variant::EventAction::SetFlag{"orig_c0_s1_b2_ended", 1}};
    const std::vector<kestrel::pack::EventDef> events = {
        event(0, {drama("a")}), event(1, {{variant::EventAction::When{{}, {}, {set}}}})};
    EXPECT_TRUE(events_set_flag(events, "orig_c0_s1_b2_ended"));
    EXPECT_FALSE(events_set_flag(events, "orig_c0_s1_b3_ended"));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::scenario
