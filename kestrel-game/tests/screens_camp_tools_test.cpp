#include "kestrel/game/screens/camp/tools.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kestrel/campaign/state.hpp"
#include "kestrel/game/audio.hpp"
#include "support/camp_pack.hpp"
#include "support/camp_run.hpp"
#include "support/fake_pictures.hpp"
#include "support/golden.hpp"
#include "support/test_app.hpp"
#include "support/widget_gfx.hpp"

namespace kestrel::game::camp {
namespace {
namespace KESTREL_UNITY_ID {

using platform::Key;
using Texts = std::vector<std::string>;

TEST(RemovedEquipment, NamesWhatNoSlotKeepsWeaponFirst) {
    const load::LoadedPack pack = test::camp_pack();
    struct Case {
        const char* name;
        pack::Equipment before;
        pack::Equipment after;
        Texts names;
    };
    // Items are compared over the whole set, not slot by slot: in the third case the sword moves
    // from the first slot to the last and counts as kept, so only the boots are named. An id the
    // pack does not know has no display name and stands for itself.
    const Case cases[] = {
        {"all kept", {"sword", "mail", "boots"}, {"sword", "mail", "boots"}, {}},
        {"weapon before armour", {"sword", "mail", std::nullopt}, {}, {"검", "갑옷"}},
        {"kept in another slot",
         {"sword", std::nullopt, "boots"},
         {std::nullopt, std::nullopt, "sword"},
         {"장화"}},
        {"an unknown item by its id", {"ghost", std::nullopt, std::nullopt}, {}, {"ghost"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(removed_equipment_names(c.before, c.after, pack), c.names);
    }
}

// The screen over a stand-in hub, driven by keys.
class ToolsScreen : public ::testing::Test {
  protected:
    // Both pieces are limited to the "foot" family, so a class outside it has to give them up,
    // while the sword and the boots of the base pack stay. They go in before the pack is handed to
    // the app.
    ToolsScreen() {
        auto pike = test::camp_item("pike", "보병창", pack::ItemKind::Weapon, 100);
        pike.families = {"foot"};
        test::put(pack->items, std::move(pike));
        auto shield = test::camp_item("shield", "방패", pack::ItemKind::Armor, 100);
        shield.families = {"foot"};
        test::put(pack->items, std::move(shield));
        t.load_cues();
        t.app().game() = pack;
    }
    // The campaign is set first because the screen opens on it. May be called again within one
    // test, which replaces both. A failed ASSERT here leaves only this function, not the test that
    // called it.
    void open(const Texts& roster, campaign::ItemCounts inventory) {
        t.app().campaign() = test::camp_with(*pack, roster, std::move(inventory));
        tools = test::open_over_hub<CampToolsScreen>(t, [] { return std::make_unique<CampToolsScreen>(); });
        ASSERT_NE(tools, nullptr);
    }
    // Returns the cues the keys played, in order.
    Texts press(std::initializer_list<Key> keys) { return test::press_keys(t, keys); }
    const ToolsOverlay::Notice* notice() const {
        return std::get_if<ToolsOverlay::Notice>(&tools->overlay.value);
    }
    bool idle() const { return std::holds_alternative<ToolsOverlay::Idle>(tools->overlay.value); }
    campaign::CampaignState& campaign() { return *t.app().campaign(); }
    // The texts the screen draws now, with fake fonts.
    Texts drawn() {
        // Draws into a recorder of its own, so the texts can be read back without stepping the
        // app.
        test::RecordingGfx f({480, 270}, {480, 270});
        test::FakePictures pictures;
        gfx::PictureContext pcx{f.gfx, pictures, pack.get()};
        tools->draw_camp({pcx, &campaign(), {0, 0}, 0});
        Texts out;
        for (const test::TextDraw& d : f.renderer.all<test::TextDraw>())
            out.push_back(d.text);
        return out;
    }

    std::shared_ptr<load::LoadedPack> pack = std::make_shared<load::LoadedPack>(test::camp_pack());
    test::TestApp t;
    // Not owned: it must not be followed after the screen has closed.
    const CampToolsScreen* tools = nullptr;
};

TEST_F(ToolsScreen, TheLastPieceUsedLeavesTheListAndTheTextExplainsWhy) {
    open({"hero", "knight", "monk"}, {{"seal", 1}});
    press({Key::Z});
    ASSERT_TRUE(tools->officer_focus);
    EXPECT_EQ(tools->officer_menu.cursor, 2u) << "the monk is the only one the seal promotes";
    press({Key::Z});
    const auto* confirm = std::get_if<ToolsOverlay::Confirm>(&tools->overlay.value);
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->dialog.lines, (Texts{"승려에게 인장을 사용할까요?", "보병 → 근위병"}));
    EXPECT_EQ(confirm->dialog.yes_label, "사용");

    // The dialog opens with yes selected, so Right is needed to reach no; further down a plain Z
    // accepts.
    press({Key::Right, Key::Z});  // "취소"
    EXPECT_TRUE(idle());
    EXPECT_TRUE(tools->officer_focus) << "no goes back to the officers";
    EXPECT_EQ(campaign().item_count("seal"), 1u);

    // The first Z opens the dialog again, the second accepts it.
    press({Key::Z, Key::Z});
    ASSERT_TRUE(notice());
    EXPECT_EQ(notice()->headline, "승려가 근위병이 되었습니다!");
    EXPECT_EQ(notice()->lines, Texts{"보병 → 근위병"});
    EXPECT_EQ(campaign().officer("monk")->class_, "guard");
    // The only seal is gone, so the list is already empty while the notice is still up.
    EXPECT_TRUE(tools->tool_items.empty());

    EXPECT_EQ(press({Key::X}), Texts{"sfx/confirm"}) << "any key dismisses the notice";
    EXPECT_TRUE(idle());
    EXPECT_FALSE(tools->officer_focus);
    const Texts texts = drawn();
    EXPECT_TRUE(std::ranges::any_of(texts, [](const std::string& s) { return s.starts_with("승급이나"); }));
    // The texts are joined before the search, because a word split between two draws would be
    // missed in either one.
    std::string said;
    for (const std::string& text : texts)
        said += text;
    EXPECT_NE(said.find("상점에서"), std::string::npos) << "the hub's own name for where tools are bought";
    EXPECT_EQ(said.find("도구상"), std::string::npos) << said;
    EXPECT_EQ(press({Key::X}), Texts{"sfx/cancel"});
    // Leaving takes time: 0.6 seconds pass before the hub is expected on top.
    t.steps(6, 0.1f);
    EXPECT_EQ(t.top_name(), "hub");
}

TEST_F(ToolsScreen, TheNoticeNamesEquipmentTheNewClassCannotCarry) {
    struct Case {
        const char* name;
        pack::Equipment equip;
        Texts lines;
        std::uint32_t pikes_back;
    };
    const Case cases[] = {
        {"dropped, weapon first",
         {"pike", "shield", "boots"},
         {"보병 → 기병", "새 병과로 쓸 수 없는 보병창, 방패는 보관함으로 돌아갔습니다."},
         1},
        {"all kept", {"sword", std::nullopt, "boots"}, {"보병 → 기병"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two manuals, so that one is left after the use and the tool keeps its row.
        open({"hero"}, {{"manual", 2}});
        // Equipped after the screen has opened, so the notice depends on the officer as he is at
        // the moment of use. The inventory holds no pikes, so a count of 1 afterwards can only be
        // the one he carried.
        campaign().officer("hero")->equip = c.equip;
        press({Key::Z, Key::Z, Key::Z});
        ASSERT_TRUE(notice());
        EXPECT_EQ(notice()->headline, "장군이 기병이 되었습니다!");
        EXPECT_EQ(notice()->lines, c.lines);
        EXPECT_EQ(campaign().item_count("manual"), 1u);
        EXPECT_EQ(campaign().item_count("pike"), c.pikes_back);
        EXPECT_TRUE(tools->officer_focus) << "the focus stays until the notice goes";
    }
}

TEST_F(ToolsScreen, AToolNoOfficerCanUseIsRefused) {
    open({"knight", "monk"}, {{"manual", 1}});
    // The list accepts the key first and the refusal follows, hence two cues for one press.
    EXPECT_EQ(press({Key::Z}), (Texts{"sfx/confirm", "sfx/error"}));
    EXPECT_FALSE(tools->officer_focus);
    EXPECT_EQ(t.toasts().back(), "지금 이 도구를 쓸 수 있는 무장이 없습니다.");
}

TEST_F(ToolsScreen, FrameOfTheNotice) {
    open({"hero", "knight"}, {{"manual", 1}, {"seal", 2}});
    // The pike is dropped and the boots are kept, so the frame shows the longer notice with its
    // equipment line.
    campaign().officer("hero")->equip = {"pike", std::nullopt, "boots"};
    press({Key::Z, Key::Z, Key::Z});
    t.steps(3, 0.1f);
    EXPECT_TRUE(test::matches_golden(t.screenshot(), "camp_tools_notice"));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game::camp
