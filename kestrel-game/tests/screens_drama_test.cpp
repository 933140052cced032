#include "kestrel/game/screens/drama/drama.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "kestrel/campaign/state.hpp"
#include "kestrel/game/app.hpp"
#include "kestrel/game/assets/store.hpp"
#include "kestrel/game/audio.hpp"
#include "kestrel/game/flow.hpp"
#include "kestrel/game/flow_event.hpp"
#include "kestrel/game/gfx/text.hpp"
#include "kestrel/game/input.hpp"
#include "kestrel/game/snapshot.hpp"
#include "kestrel/game/ui/dialogue.hpp"
#include "kestrel/game/ui/toast.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/platform/log.hpp"
#include "kestrel/platform/platform.hpp"
#include "kestrel/platform/window.hpp"
#include "kestrel/save/scene.hpp"
#include "kestrel/script/compile.hpp"
#include "support/test_app.hpp"
#include "support/test_pack.hpp"

namespace kestrel::game {
namespace {
namespace KESTREL_UNITY_ID {

using drama::PlayState;
using kestrel::drama::Step;
using platform::Key;

// Everything the screen shows once: a title, a narration, a line, a choice whose first answer waits, fades
// out and in, joins an officer, pays gold and an item and stages a duel; the second answer ends the scene
// after one narration.
constexpr std::string_view kScene =
    "== s\n"
    "@bg hall\n@bgm theme\n@show hero L\n"
    "@title 1장\n  북쪽으로\n"
    "@narr 비가 온다.\n"
    "hero: 가자.\n"
    "@choice\n- 싸운다 -> fight\n- 달아난다 -> run\n"
    "@label run\n@narr 도망쳤다.\n@end\n"
    "@label fight\n@wait 300\n@fade out\n@fade in\n"
    "@set brave = 1\n@join aide\n@gold +500\n@item herb\n"
    "@duel hero aide terrain\n@duel_act left charge\n@duel_act right strike 4\n@duel_end\n"
    "미라: 끝났다.\n"
    "== quiet\n@bg hall\n@show hero C\n"
    "== bad\n@duel hero aide\n@duel_end\n@duel_act left charge\n";

load::LoadedPack drama_pack() {
    load::LoadedPack pack = test::small_pack();
    pack.rules.gold_cap = 99999;
    pack.campaign.node.push_back(variant::Node{variant::Node::Drama{"story", "s", "camp1"}});
    pack::ItemDef herb;
    herb.id = "herb";
    herb.name = "약초";
    herb.hanja = "藥草";
    pack.items.emplace(herb.id, herb);
    pack::ClassDef soldier;
    soldier.id = "soldier";
    soldier.name = "보병";
    pack.classes.emplace(soldier.id, soldier);
    pack.officers["aide"].class_ = "soldier";
    pack.officers["aide"].level = 3;
    pack.officers["aide"].hanja = "美羅";
    pack.officers["aide"].courtesy = "청아";
    auto scenes = script::compile_drama("test.drama", kScene);
    if (!scenes) throw std::runtime_error(scenes.error().message);
    for (script::CompiledScene& scene : *scenes) {
        std::string id = scene.id;
        pack.scenes.insert_or_assign(std::move(id), std::move(scene));
    }
    return pack;
}

const char* const kStateNames[] = {"Idle",     "Text", "Title",  "Choice",  "Wait",
                                   "FadeWait", "Duel", "Notice", "Finished"};

std::string describe(const DramaScreen& s) {
    std::string name = kStateNames[s.state.value.index()];
    if (const auto* text = std::get_if<PlayState::Text>(&s.state.value))
        name += ":" + text->shown.flow.pages.at(0).at(0);
    if (const auto* notice = std::get_if<PlayState::Notice>(&s.state.value))
        name += ":" + notice->notice.title;
    return name;
}

std::vector<ui::BacklogEntry> entries(std::initializer_list<std::pair<const char*, const char*>> list) {
    std::vector<ui::BacklogEntry> out;
    for (const auto& [speaker, text] : list)
        out.push_back({text, speaker ? std::optional<std::string>(speaker) : std::nullopt});
    return out;
}

class Drama : public ::testing::Test {
  protected:
    Drama() {
        t.app().game() = std::make_shared<load::LoadedPack>(drama_pack());
        t.app().campaign() = test::small_campaign();
        t.load_cues();
    }

    drama::DramaContext context() { return drama_context(t.app().context()); }

    // The screen of the scene as the whole stack, its fade-in done.
    DramaScreen* start(std::string_view scene, save::SceneKind kind = {save::SceneKind::Node{}}) {
        auto made = DramaScreen::create(context(), std::string(scene), std::move(kind), {});
        DramaScreen* raw = made.get();
        t.start(std::move(made));
        while (!t.app().idle())
            t.step();
        return raw;
    }
    bool on_top(const DramaScreen* screen) const { return t_top() == screen; }
    const Screen* t_top() const { return const_cast<test::TestApp&>(t).app().top(); }

    // Frames of 0.05 s until `done` holds, reading every text, title and banner with a tap of Z and giving
    // the choice its answer. The state of each step on the way, once per runner position.
    std::vector<std::string> play(DramaScreen* screen, std::uint64_t answer,
                                  const std::function<bool(const DramaScreen&)>& done = {}) {
        std::vector<std::string> log;
        std::uint64_t pc = ~0ull;
        for (int frame = 0; frame < 3000 && on_top(screen); ++frame) {
            if (done && done(*screen)) return log;
            const std::string name = describe(*screen);
            const std::uint64_t at = screen->runner ? screen->runner->pc : 0;
            if (name != "Idle" && (log.empty() || log.back() != name || pc != at)) log.push_back(name);
            pc = at;
            if (screen->state.is<PlayState::Finished>()) {
                t.step(0.05f);
                continue;
            }
            if (auto* choice = std::get_if<PlayState::Choice>(&screen->state.value))
                t.tap(choice->dialog.menu.cursor == answer ? Key::Z : Key::Down);
            else if (screen->state.is<PlayState::Text>() || screen->state.is<PlayState::Title>() ||
                     screen->state.is<PlayState::Notice>())
                t.tap(Key::Z);
            t.step(0.05f);
        }
        return log;
    }

    bool cued(std::string_view cue) const {
        const auto& cues = const_cast<test::TestApp&>(t).app().audio().cues_this_frame();
        return std::ranges::find(cues, fmt::format("sfx/{}", cue)) != cues.end();
    }

    test::TestApp t;
};

// The box of the scene menu's buttons at the top right, as drawn.
std::vector<std::uint8_t> button_strip(const platform::Image& image) {
    std::vector<std::uint8_t> out;
    for (std::uint32_t y = 0; y < 20; ++y) {
        const std::size_t row = std::size_t{y} * image.width * 4;
        out.insert(out.end(), image.rgba.begin() + static_cast<std::ptrdiff_t>(row + (image.width - 240) * 4),
                   image.rgba.begin() + static_cast<std::ptrdiff_t>(row + std::size_t{image.width} * 4));
    }
    return out;
}

TEST_F(Drama, AToastLeavesTheSceneButtonsInSight) {
    DramaScreen* screen = start("s");
    // Past the chapter title, to the first text, which waits for the player.
    play(screen, 0, [](const DramaScreen& s) { return s.state.is<PlayState::Text>(); });
    t.steps(20, 0.1f);
    const std::vector<std::uint8_t> without = button_strip(t.screenshot());
    t.step(0.1f);
    ASSERT_EQ(button_strip(t.screenshot()), without) << "the buttons stand still";
    t.app().toasts().push("순간 저장 1에 저장했습니다. 알림은 장면의 단추를 가리지 않습니다.");
    t.steps(3, 0.1f);
    ASSERT_EQ(t.app().toasts().entries().size(), 1u);
    EXPECT_EQ(button_strip(t.screenshot()), without);
}

TEST_F(Drama, PlaysTheFixtureSceneToItsEnd) {
    DramaScreen* screen = start("s");
    std::vector<ui::BacklogEntry> backlog;
    const auto log = play(screen, 0, [&](const DramaScreen& s) {
        backlog = s.backlog.list();
        return false;
    });
    EXPECT_EQ(
        log, (std::vector<std::string>{"Title", "Text:비가 온다.", "Text:가자.", "Choice", "Wait", "FadeWait",
                                       "FadeWait", "Notice:미라 합류!", "Notice:금 500 획득",
                                       "Notice:약초 획득", "Duel", "Duel", "Text:끝났다.", "Finished"}));
    EXPECT_EQ(backlog, entries({{nullptr, "【1장 북쪽으로】"},
                                {nullptr, "비가 온다."},
                                {"레온", "가자."},
                                {nullptr, "▶ 싸운다"},
                                {nullptr, "【미라 합류!】"},
                                {nullptr, "【금 500 획득】"},
                                {nullptr, "【약초 획득】"},
                                {"미라", "끝났다."}}));
    const campaign::CampaignState& campaign = *t.app().campaign();
    EXPECT_EQ(campaign.flags, (campaign::Flags{{"brave", 1}}));
    EXPECT_EQ(campaign.gold, 12845);
    EXPECT_EQ(campaign.inventory.at("herb"), 3u);
    EXPECT_NE(campaign.officer("aide"), nullptr);
    ASSERT_EQ(t.flow_events.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<FlowEvent::NextStage>(t.flow_events[0].value));
    EXPECT_EQ(t.top_name(), "flow");
    EXPECT_EQ(t.app().audio().requested(), "theme");
}

TEST_F(Drama, TheOtherAnswerTakesTheOtherRoad) {
    const auto log = play(start("s"), 1);
    EXPECT_EQ(log.at(3), "Choice");
    EXPECT_EQ(log.at(4), "Text:도망쳤다.");
    EXPECT_TRUE(t.app().campaign()->flags.empty());
}

TEST_F(Drama, TheEndOfASceneByKind) {
    // A scene with no waiting step ends in the frame it starts.
    for (auto kind :
         {save::SceneKind{save::SceneKind::Node{}}, save::SceneKind{save::SceneKind::Ending{"끝"}},
          save::SceneKind{save::SceneKind::Overlay{}}}) {
        SCOPED_TRACE(kind.value.index());
        test::TestApp app;
        app.app().game() = t.app().game();
        app.app().campaign() = test::small_campaign();
        auto screen = DramaScreen::create(drama_context(app.app().context()), "quiet", kind, {});
        EXPECT_EQ(screen->is_overlay(), kind.value.index() == 2);
        drama::DramaContext ctx = drama_context(app.app().context());
        const ScreenRequest request = screen->update_scene(ctx);
        EXPECT_TRUE(screen->state.is<PlayState::Finished>());
        if (kind.value.index() == 2) {
            EXPECT_TRUE(std::holds_alternative<ScreenRequest::Pop>(request.value));
            EXPECT_TRUE(screen->stage.background.image());
        } else {
            const auto* flow = std::get_if<ScreenRequest::Flow>(&request.value);
            ASSERT_NE(flow, nullptr);
            if (kind.value.index() == 1) {
                const auto* credits = std::get_if<FlowEvent::Credits>(&flow->event().value);
                ASSERT_NE(credits, nullptr);
                EXPECT_EQ(credits->title, "끝");
            } else {
                EXPECT_TRUE(std::holds_alternative<FlowEvent::NextStage>(flow->event().value));
            }
        }
    }
}

TEST_F(Drama, OneFrameTakesAtMostTenThousandSteps) {
    load::LoadedPack pack = drama_pack();
    std::string source = "== many\n";
    for (int i = 0; i < 10'001; ++i)
        source += i % 2 ? "@bg a\n" : "@bg b\n";
    auto scenes = script::compile_drama("many.drama", source);
    ASSERT_TRUE(scenes);
    pack.scenes.insert_or_assign("many", scenes->front());
    t.app().game() = std::make_shared<load::LoadedPack>(std::move(pack));
    auto screen = DramaScreen::create(context(), "many", {save::SceneKind::Node{}}, {});
    drama::DramaContext ctx = context();
    EXPECT_TRUE(std::holds_alternative<ScreenRequest::None>(screen->update_scene(ctx).value));
    EXPECT_EQ(screen->runner->pc, 10'000u);
    EXPECT_TRUE(screen->state.is<PlayState::Idle>());
    EXPECT_TRUE(std::holds_alternative<ScreenRequest::Flow>(screen->update_scene(ctx).value));
    EXPECT_TRUE(screen->state.is<PlayState::Finished>());
}

TEST_F(Drama, AnOverlaySceneOverABattlePopsItself) {
    test::FakeScreen* battle = nullptr;
    t.start(t.screen("battle", false, false, &battle));
    t.steps(15);
    auto made = DramaScreen::create(context(), "quiet", {save::SceneKind::Overlay{}}, {});
    EXPECT_TRUE(made->stage.background.transparent());
    t.app().handle_request(push_request(std::move(made)));
    EXPECT_EQ(t.top_name(), "drama");
    t.steps(2);
    EXPECT_EQ(t.top_name(), "battle");
    EXPECT_NE(std::ranges::find(*t.journal(), "battle.enter(true)"), t.journal()->end());
}

TEST_F(Drama, AFailedSceneIsToastedAndTheFlowGoesOn) {
    struct Case {
        const char* name;
        const char* scene;
        std::function<void(App&)> setup;
        std::string message;
    };
    const Case cases[] = {
        {"no pack", "s", [](App& app) { app.game().reset(); }, "데이터 팩이 로드되지 않았습니다"},
        {"a scene the pack lacks", "nope", [](App&) {}, "unknown scene `nope`"},
        {"no campaign", "s", [](App& app) { app.campaign().reset(); }, "진행 중인 캠페인이 없습니다"},
        {"a duel act after the duel", "bad", [](App&) {}, "@duel_act without an open @duel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestApp app;
        app.app().game() = t.app().game();
        app.app().campaign() = test::small_campaign();
        c.setup(app.app());
        auto made =
            DramaScreen::create(drama_context(app.app().context()), c.scene, {save::SceneKind::Node{}}, {});
        app.start(std::move(made));
        app.steps(40);
        EXPECT_EQ(app.toasts(), std::vector<std::string>{fmt::format("장면 `{}`을(를) 재생할 수 없습니다: {}",
                                                                     c.scene, c.message)});
        const auto logs = app.log();
        EXPECT_TRUE(std::ranges::any_of(logs, [&](const platform::LogRecord& r) {
            return r.level == platform::LogLevel::Error && r.target == drama::kLogTarget &&
                   r.text == fmt::format("drama `{}`: {}", c.scene, c.message);
        }));
        ASSERT_EQ(app.flow_events.size(), 1u);
        EXPECT_TRUE(std::holds_alternative<FlowEvent::NextStage>(app.flow_events[0].value));
    }
}

TEST_F(Drama, ANewGameWhoseFirstNodeIsADramaReachesTheDramaScreen) {
    load::LoadedPack pack = drama_pack();
    auto intro = script::compile_drama("intro.drama", "== intro_scene\n@narr 시작.\n");
    ASSERT_TRUE(intro);
    pack.scenes.insert_or_assign("intro_scene", std::move(intro->front()));
    t.app().game() = std::make_shared<load::LoadedPack>(std::move(pack));
    t.app().campaign().reset();
    t.hooks.drama = drama_screen;
    t.on_flow = [](App& app, const FlowEvent& event) { return next_screen_for_flow(app, event); };
    t.start(t.screen("title"));
    t.steps(15);
    t.app().handle_request(flow_request({FlowEvent::NewGame{}}));
    t.steps(40);
    EXPECT_EQ(t.top_name(), "drama");
    EXPECT_TRUE(t.toasts().empty());
}

// ---- input

TEST_F(Drama, ACancelTapOpensTheQuickMenuAndAHoldFastForwards) {
    DramaScreen* screen = start("s");
    play(screen, 0, [](const DramaScreen& s) { return s.state.is<PlayState::Text>(); });
    t.tap(Key::X);
    t.step();
    ASSERT_TRUE(std::holds_alternative<drama::DramaOverlay::QuickMenu>(screen->overlay.value));
    EXPECT_EQ(std::get<drama::DramaOverlay::QuickMenu>(screen->overlay.value).dialog.menu.items.size(), 7u);
    t.tap(Key::X);  // cancel answers "계속"
    t.step();
    EXPECT_TRUE(std::holds_alternative<drama::DramaOverlay::None>(screen->overlay.value));

    t.hold(Key::X);
    t.steps(12);  // 0.2 s
    EXPECT_FALSE(screen->fast_now);
    t.steps(8);
    EXPECT_TRUE(screen->fast_now);
    t.release(Key::X);
    t.step();
    EXPECT_FALSE(screen->fast_now);
    EXPECT_TRUE(std::holds_alternative<drama::DramaOverlay::None>(screen->overlay.value));

    t.platform().window.press(platform::MouseButton::Right);
    t.platform().window.release(platform::MouseButton::Right);
    t.step();
    EXPECT_TRUE(std::holds_alternative<drama::DramaOverlay::QuickMenu>(screen->overlay.value));
}

TEST_F(Drama, WithTheToggleOnConfirmOnlySwitchesItOff) {
    DramaScreen* screen = start("s");
    play(screen, 0, [](const DramaScreen& s) { return s.state.is<PlayState::Text>(); });
    play(screen, 0, [](const DramaScreen& s) {
        return s.state.is<PlayState::Text>() && s.record.last_text &&
               std::holds_alternative<Step::Line>(s.record.last_text->value);
    });
    screen->fast_forward = true;
    const ui::TextFlow before = std::get<PlayState::Text>(screen->state.value).shown.flow;
    t.tap(Key::Z);
    t.step();
    EXPECT_FALSE(screen->fast_forward);
    EXPECT_TRUE(cued("cancel"));
    const ui::TextFlow& after = std::get<PlayState::Text>(screen->state.value).shown.flow;
    EXPECT_EQ(after.page, before.page);
    EXPECT_EQ(after.shown, before.shown);
}

TEST_F(Drama, TheSceneButtons) {
    DramaScreen* screen = start("s");
    play(screen, 0, [](const DramaScreen& s) { return s.state.is<PlayState::Text>(); });
    const auto buttons = drama::scene_menu_layout(t.app().gfx(), 480, 4);
    EXPECT_EQ(buttons[3].x + buttons[3].w, 476);
    for (std::size_t i = 0; i + 1 < buttons.size(); ++i)
        EXPECT_EQ(buttons[i].x + buttons[i].w + 3, buttons[i + 1].x) << i;
    const auto centre = [&](std::size_t i) {
        return Point{buttons[i].x + buttons[i].w / 2, buttons[i].y + buttons[i].h / 2};
    };
    t.click(centre(1));
    t.step();
    EXPECT_TRUE(screen->fast_forward);
    t.click(centre(1));
    t.step();
    EXPECT_FALSE(screen->fast_forward);
    t.click(centre(0));
    t.step();
    EXPECT_TRUE(std::holds_alternative<drama::DramaOverlay::Backlog>(screen->overlay.value));
    t.tap(Key::X);
    t.step();
    t.click(centre(2));
    t.step();
    ASSERT_TRUE(std::holds_alternative<drama::DramaOverlay::SkipConfirm>(screen->overlay.value));
    EXPECT_FALSE(std::get<drama::DramaOverlay::SkipConfirm>(screen->overlay.value).dialog.yes_selected);
    t.tap(Key::Z);  // "계속 보기"
    t.step();
    EXPECT_FALSE(screen->skipping);
    t.click(centre(3));
    t.step();
    EXPECT_EQ(t.top_name(), "settings");
}

TEST_F(Drama, BacklogKeysDoNothingInAChoice) {
    DramaScreen* screen = start("s");
    play(screen, 0, [](const DramaScreen& s) { return s.state.is<PlayState::Text>(); });
    for (Key key : {Key::L, Key::PageUp}) {
        SCOPED_TRACE(static_cast<int>(key));
        t.tap(key);
        t.step();
        EXPECT_TRUE(std::holds_alternative<drama::DramaOverlay::Backlog>(screen->overlay.value));
        t.tap(Key::X);
        t.step();
    }
    play(screen, 0, [](const DramaScreen& s) { return s.state.is<PlayState::Choice>(); });
    for (Key key : {Key::L, Key::PageUp}) {
        t.tap(key);
        t.step();
        EXPECT_TRUE(std::holds_alternative<drama::DramaOverlay::None>(screen->overlay.value));
    }
    t.scroll(1);
    t.step();
    EXPECT_TRUE(std::holds_alternative<drama::DramaOverlay::None>(screen->overlay.value));
    EXPECT_TRUE(screen->state.is<PlayState::Choice>());
}

TEST_F(Drama, ASkipAcrossAChoiceGoesOnAfterTheAnswer) {
    DramaScreen* screen = start("s");
    play(screen, 0, [](const DramaScreen& s) { return s.state.is<PlayState::Choice>(); });
    screen->open_skip_confirm(t.app().gfx());
    std::get<drama::DramaOverlay::SkipConfirm>(screen->overlay.value).dialog.yes_selected = true;
    t.tap(Key::Z);
    t.step();
    EXPECT_TRUE(screen->skipping);
    EXPECT_TRUE(screen->state.is<PlayState::Choice>());
    t.tap(Key::Z);  // the first answer
    t.step();
    // The rest runs in the same frame: banners are toasts, the duel plays at once, the last line is kept.
    EXPECT_TRUE(screen->state.is<PlayState::Finished>());
    EXPECT_EQ(t.toasts(), (std::vector<std::string>{"미라 합류!", "금 500 획득", "약초 획득"}));
    ASSERT_TRUE(screen->kept_text);
    EXPECT_EQ(screen->kept_text->flow.pages.at(0).at(0), "끝났다.");
    EXPECT_FALSE(screen->duel);
    t.steps(30);
    ASSERT_EQ(t.flow_events.size(), 1u);
}

TEST_F(Drama, ASkipFromTheTitleRunsOnToTheChoice) {
    DramaScreen* screen = start("s");
    play(screen, 0, [](const DramaScreen& s) { return s.state.is<PlayState::Title>(); });
    screen->open_skip_confirm(t.app().gfx());
    std::get<drama::DramaOverlay::SkipConfirm>(screen->overlay.value).dialog.yes_selected = true;
    t.tap(Key::Z);
    t.step();
    EXPECT_TRUE(screen->state.is<PlayState::Idle>());
    t.step();
    // The title card and the texts were not waited for; the line is the kept text under the choice.
    ASSERT_TRUE(screen->state.is<PlayState::Choice>());
    ASSERT_TRUE(screen->kept_text);
    EXPECT_EQ(screen->kept_text->flow.pages.at(0).at(0), "가자.");
    EXPECT_EQ(screen->current_highlight(), (drama::Highlight{drama::Highlight::Portrait{"hero_face"}}));
    EXPECT_EQ(screen->backlog.entries().size(), 3u);
}

// ---- snapshots

TEST_F(Drama, SnapshotsRoundTripThroughTheSavedForm) {
    struct Case {
        const char* name;
        std::function<bool(const DramaScreen&)> at;
        std::size_t state;
    };
    const Case cases[] = {
        {"on a line",
         [](const DramaScreen& s) {
             return s.state.is<PlayState::Text>() && s.record.last_text &&
                    std::holds_alternative<Step::Line>(s.record.last_text->value);
         },
         1},
        {"mid-wait",
         [](const DramaScreen& s) {
             const auto* w = std::get_if<PlayState::Wait>(&s.state.value);
             return w && w->left < 0.2f;
         },
         4},
        {"mid-fade",
         [](const DramaScreen& s) { return s.state.is<PlayState::FadeWait>() && s.stage.fade > 0.2f; }, 5},
        {"on a choice", [](const DramaScreen& s) { return s.state.is<PlayState::Choice>(); }, 3},
        {"mid-duel-act",
         [](const DramaScreen& s) {
             return s.state.is<PlayState::Duel>() && s.duel && s.duel->fighters[0].pos == 8;
         },
         6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestApp app;
        app.app().game() = t.app().game();
        app.app().campaign() = test::small_campaign();
        auto made = DramaScreen::create(drama_context(app.app().context()), "s", {save::SceneKind::Node{}},
                                        {{"hero", "plain"}});
        DramaScreen* screen = made.get();
        app.start(std::move(made));
        for (int frame = 0; frame < 600 && !c.at(*screen); ++frame) {
            if (auto* choice = std::get_if<PlayState::Choice>(&screen->state.value))
                app.tap(choice->dialog.menu.cursor == 0 ? Key::Z : Key::Down);
            else if (!screen->state.is<PlayState::Wait>() && !screen->state.is<PlayState::FadeWait>() &&
                     !screen->state.is<PlayState::Duel>())
                app.tap(Key::Z);
            app.step(0.05f);
        }
        ASSERT_TRUE(c.at(*screen));
        const std::optional<ScreenSnapshot> snap = screen->snapshot(app.app().context());
        ASSERT_TRUE(snap);
        const auto* scene = std::get_if<ScreenSnapshot::DramaScene>(&snap->value);
        ASSERT_NE(scene, nullptr);
        EXPECT_EQ(scene->scene.bgm, "theme");
        EXPECT_TRUE(scene->scene.fingerprint);
        auto read = save::scene_from_json(save::scene_to_json(scene->scene));
        ASSERT_TRUE(read) << read.error();
        ASSERT_EQ(*read, scene->scene);

        test::TestApp other;
        other.app().game() = t.app().game();
        other.app().campaign() = test::small_campaign();
        auto restored = DramaScreen::start_scene(drama_context(other.app().context()), *read);
        EXPECT_EQ(restored->state.value.index(), c.state);
        EXPECT_EQ(other.app().audio().requested(), "theme");
        EXPECT_EQ(restored->stage.background, screen->stage.background);
        EXPECT_EQ(restored->stage.fade_target, screen->stage.fade_target);
        EXPECT_EQ(restored->backlog.list(), screen->backlog.list());
        const std::optional<ScreenSnapshot> again = restored->snapshot(other.app().context());
        ASSERT_TRUE(again);
        const auto* scene_again = std::get_if<ScreenSnapshot::DramaScene>(&again->value);
        ASSERT_NE(scene_again, nullptr);
        if (c.state == 6) {
            // The act that was playing starts again from its beginning: the fighter is back at 7.
            ASSERT_TRUE(restored->duel);
            EXPECT_EQ(restored->duel->fighters[0].pos, 7);
            EXPECT_EQ(restored->duel->frames.size(), 3u);
            EXPECT_EQ(restored->duel->background, "terrain_plain");
        }
        if (c.state == 5) {
            EXPECT_NEAR(restored->stage.fade, screen->stage.fade, 0.001f);
        }
        if (c.state == 3) {
            ASSERT_TRUE(restored->kept_text);
            EXPECT_EQ(restored->kept_text->flow.pages, screen->kept_text->flow.pages);
        }
        EXPECT_EQ(scene_again->scene, scene->scene);
    }
}

TEST_F(Drama, ASceneThatCannotBeSavedSaysWhy) {
    auto missing = DramaScreen::create(context(), "nope", {save::SceneKind::Node{}}, {});
    auto finished = DramaScreen::create(context(), "quiet", {save::SceneKind::Node{}}, {});
    drama::DramaContext ctx = context();
    (void)finished->update_scene(ctx);
    for (auto [screen, message] :
         {std::pair{missing.get(), drama::kNotReady}, std::pair{finished.get(), drama::kEnding}}) {
        SCOPED_TRACE(message);
        const std::optional<ScreenSnapshot> snap = screen->snapshot(t.app().context());
        ASSERT_TRUE(snap);
        const auto* refused = std::get_if<ScreenSnapshot::Refused>(&snap->value);
        ASSERT_NE(refused, nullptr);
        EXPECT_EQ(refused->message, message);
    }
}

TEST_F(Drama, LoadingASaveWithAPausedSceneResumesIt) {
    DramaScreen* screen = start("s");
    play(screen, 0, [](const DramaScreen& s) { return s.state.is<PlayState::Choice>(); });
    const auto snap = screen->snapshot(t.app().context());
    ASSERT_TRUE(snap);
    save::SaveGame saved = test::small_save("장면");
    saved.campaign = *t.app().campaign();
    saved.campaign.node = "story";  // a node's scene resumes only on its own node
    saved.scene = std::get<ScreenSnapshot::DramaScene>(snap->value).scene;
    saved.version = saved.content_version();

    t.hooks.resumed_scene = resumed_scene_screen;
    t.on_flow = [](App& app, const FlowEvent& event) { return next_screen_for_flow(app, event); };
    t.app().handle_request(flow_request({FlowEvent::LoadGame{saved}}));
    t.steps(30);
    ASSERT_EQ(t.top_name(), "drama");
    const auto* loaded = dynamic_cast<const DramaScreen*>(t.app().top());
    ASSERT_NE(loaded, nullptr);
    ASSERT_TRUE(loaded->state.is<PlayState::Choice>());
    EXPECT_EQ(std::get<PlayState::Choice>(loaded->state.value).options,
              (std::vector<std::string>{"싸운다", "달아난다"}));
    EXPECT_TRUE(t.error_screens.empty());
}

TEST_F(Drama, AResumedSceneReplaysOnlyTextsFromTheSave) {
    // What no snapshot writes: an end or a duel act as the shown text, a choice without options.
    struct Case {
        const char* name;
        std::function<void(save::SceneResume&)> edit;
        std::size_t state;
    };
    const Case cases[] = {
        {"an end as the shown step", [](save::SceneResume& r) { r.shown = Step{Step::End{}}; }, 0},
        {"a duel act as the last text",
         [](save::SceneResume& r) {
             r.last_text = Step{Step::DuelAct{script::DuelSide::Left, script::DuelAct::fall()}};
         },
         0},
        {"a choice without options", [](save::SceneResume& r) { r.choice = std::vector<std::string>{}; }, 0},
        {"a narration is shown", [](save::SceneResume& r) { r.shown = Step{Step::Narration{"비."}}; }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        save::SceneResume resume;
        resume.kind = {save::SceneKind::Node{}};
        resume.runner = *kestrel::drama::DramaRunner::start(*t.app().game(), "s");
        c.edit(resume);
        auto screen = DramaScreen::start_scene(context(), resume);
        EXPECT_EQ(screen->state.value.index(), c.state);
        EXPECT_TRUE(t.toasts().empty());
    }
}

TEST_F(Drama, QuickMenuRows) {
    struct Case {
        std::uint64_t row;
        std::size_t request;  // the index of the request's kind
        std::size_t overlay;  // what is open afterwards
        bool fast_forward;
    };
    const Case cases[] = {
        {0, 0, 0, false}, {1, 0, 3, false}, {2, 0, 0, true},  {3, 0, 2, false},
        {4, 6, 0, false}, {5, 7, 0, false}, {6, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        auto screen = DramaScreen::create(context(), "s", {save::SceneKind::Node{}}, {});
        screen->open_quick_menu(t.app().gfx());
        std::get<drama::DramaOverlay::QuickMenu>(screen->overlay.value).dialog.menu.select(c.row);
        drama::DramaContext ctx = context();
        ctx.input.input_consumed = false;
        ctx.input.confirm = true;
        const ScreenRequest request = screen->update_scene(ctx);
        EXPECT_EQ(request.value.index(), c.request);
        EXPECT_EQ(screen->overlay.value.index(), c.overlay);
        EXPECT_EQ(screen->fast_forward, c.fast_forward);
        EXPECT_TRUE(screen->state.is<PlayState::Idle>());  // the scene did not move on in that frame
    }
}

TEST_F(Drama, AWaitSavedBeyondTheSavedRangeSaturates) {
    auto screen = DramaScreen::create(context(), "s", {save::SceneKind::Node{}}, {});
    screen->state = {PlayState::Wait{1e10f}};
    const auto snap = screen->snapshot_scene(t.app().game().get(), std::nullopt);
    const auto& scene = std::get<ScreenSnapshot::DramaScene>(snap.value).scene;
    ASSERT_TRUE(scene.playing);
    EXPECT_EQ(std::get<save::Playing::Wait>(scene.playing->value).ms, 4294967295u);
}

// ---- what single steps do

TEST(DramaBacklog, KeepsTheLast120NonBlankLines) {
    drama::Backlog backlog;
    backlog.push(std::string(), "   \n ");
    EXPECT_TRUE(backlog.entries().empty());
    for (int i = 0; i < 121; ++i)
        backlog.push(i % 2 ? std::optional<std::string>("") : std::optional<std::string>("레온"),
                     std::to_string(i));
    ASSERT_EQ(backlog.entries().size(), 120u);
    EXPECT_EQ(backlog.entries().front().text, "1");
    EXPECT_EQ(backlog.entries().front().speaker, std::nullopt);  // an empty speaker is none
    EXPECT_EQ(backlog.entries().back(), (ui::BacklogEntry{"120", "레온"}));
}

TEST_F(Drama, BannersOfJoinsAndRewards) {
    struct Case {
        const char* name;
        Step step;
        std::optional<std::string> title;  // none: no banner and no backlog line
        std::optional<std::string> detail;
        std::string picture;  // the portrait key or the icon name
    };
    const Case cases[] = {
        {"a known officer", Step{Step::Joined{"aide", "미라", false}}, "미라 합류!",
         "美羅 · 자 청아 · 보병 Lv3", "aide"},
        {"one who returns, with his portrait", Step{Step::Joined{"hero", "레온", true}}, "레온 복귀", " Lv0",
         "hero_face"},
        {"an officer the pack lacks", Step{Step::Joined{"ghost", "유령", false}}, "유령 합류!", std::nullopt,
         "ghost"},
        {"gold", Step{Step::Received{1234567, std::nullopt}}, "금 1,234,567 획득", std::nullopt, "gold"},
        {"gold spent", Step{Step::Received{-1500, std::nullopt}}, "금 1,500 지출", std::nullopt, "gold"},
        {"no gold", Step{Step::Received{0, std::nullopt}}, std::nullopt, std::nullopt, ""},
        {"a known item hides the gold", Step{Step::Received{50, "herb"}}, "약초 획득", "藥草", "consumable"},
        {"an item the pack lacks", Step{Step::Received{0, "relic"}}, "relic 획득", std::nullopt,
         "consumable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto screen = DramaScreen::create(context(), "s", {save::SceneKind::Node{}}, {});
        drama::DramaContext ctx = context();
        EXPECT_FALSE(screen->exec_scene_command(ctx, c.step));
        const auto* notice = std::get_if<PlayState::Notice>(&screen->state.value);
        if (!c.title) {
            EXPECT_EQ(notice, nullptr);
            EXPECT_TRUE(screen->backlog.entries().empty());
            continue;
        }
        ASSERT_NE(notice, nullptr);
        EXPECT_EQ(notice->notice.title, *c.title);
        EXPECT_EQ(notice->notice.detail, c.detail);
        std::visit(
            [&](const auto& kind) {
                if constexpr (requires { kind.portrait; })
                    EXPECT_EQ(kind.portrait, c.picture);
                else
                    EXPECT_EQ(kind.icon, c.picture);
            },
            notice->notice.kind);
        EXPECT_EQ(screen->backlog.list(),
                  (std::vector<ui::BacklogEntry>{{fmt::format("【{}】", *c.title), std::nullopt}}));
    }
}

TEST_F(Drama, TheChoiceSitsAboveTheKeptText) {
    struct Case {
        const char* name;
        std::optional<Step> before;
        float lift;  // the dialog's bottom above the box's bottom, or above H without a box
    };
    const Case cases[] = {
        {"no kept text", std::nullopt, 70},
        {"a narration", Step{Step::Narration{"비."}}, 74},
        {"a line with a name", Step{Step::Line{"병사", std::nullopt, "예."}}, 90},
        {"a line with a portrait", Step{Step::Line{"레온", "hero_face", "가자."}}, 92},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto screen = DramaScreen::create(context(), "s", {save::SceneKind::Node{}}, {});
        drama::DramaContext ctx = context();
        float bottom = 270;
        if (c.before) {
            screen->skipping = true;  // the text lands in `kept_text` at once
            (void)screen->exec_scene_command(ctx, *c.before);
            screen->skipping = false;
            ASSERT_TRUE(screen->kept_text);
            const ui::TextFlow& flow = screen->kept_text->flow;
            const ui::DialogueLayout layout =
                ui::dialogue_layout(flow.area_w, flow.area_h, flow.portrait.has_value());
            bottom = layout.box.y + layout.box.h;
        }
        screen->fast_forward = true;
        (void)screen->exec_scene_command(ctx, Step{Step::Choice{{"예", "아니오"}}});
        EXPECT_FALSE(screen->fast_forward);
        const auto& choice = std::get<PlayState::Choice>(screen->state.value);
        EXPECT_FLOAT_EQ(choice.dialog.y + choice.dialog.h, bottom - c.lift);
        EXPECT_FLOAT_EQ(
            choice.dialog.menu.y - choice.dialog.y,
            ui::MenuDialog::create(t.app().gfx(), std::nullopt, {"예", "아니오"}, false, 0).menu.y -
                ui::MenuDialog::create(t.app().gfx(), std::nullopt, {"예", "아니오"}, false, 0).y);
    }
}

TEST_F(Drama, TheFirstBackgroundShowsAtOnceALaterOneCrossFades) {
    auto screen = DramaScreen::create(context(), "s", {save::SceneKind::Node{}}, {});
    drama::DramaContext ctx = context();
    (void)screen->exec_scene_command(ctx, Step{Step::Background{"hall"}});
    EXPECT_EQ(screen->stage.crossfade, 1);
    (void)screen->exec_scene_command(ctx, Step{Step::Wait{10}});
    EXPECT_TRUE(screen->blocked_once);
    (void)screen->exec_scene_command(ctx, Step{Step::Background{"yard"}});
    EXPECT_EQ(screen->stage.crossfade, 0);
}

TEST_F(Drama, ALineLightsItsSpeakerOnlyWhenHeIsOnStage) {
    auto screen = DramaScreen::create(context(), "s", {save::SceneKind::Node{}}, {});
    drama::DramaContext ctx = context();
    (void)screen->exec_scene_command(ctx, Step{Step::Show{"hero_face", script::Slot::Left}});
    (void)screen->exec_scene_command(ctx, Step{Step::Line{"레온", "hero_face", "가자."}});
    EXPECT_EQ(screen->current_highlight(), (drama::Highlight{drama::Highlight::Portrait{"hero_face"}}));
    (void)screen->exec_scene_command(ctx, Step{Step::Line{"미라", "aide", "네."}});
    EXPECT_EQ(screen->current_highlight(), (drama::Highlight{drama::Highlight::Nobody{}}));
    screen->state = {PlayState::Wait{1}};
    EXPECT_EQ(screen->current_highlight(), (drama::Highlight{drama::Highlight::Everyone{}}));
}

TEST_F(Drama, TimedStatesRunOutAndConfirmShortensThem) {
    struct Case {
        const char* name;
        PlayState state;
        bool confirm;
        bool fast;
        float dt;
        std::size_t last_frame;  // the frame (from 0) in which the state turns Idle
    };
    // Frame times of whole binary fractions, so that the sums land exactly on the limits.
    const Case cases[] = {
        {"a title holds 3.2 s and fades out over 0.7 s",
         {PlayState::Title{{{"1장"}, 0, 3.2f}}},
         false,
         false,
         0.125f,
         31},
        {"confirm shortens the hold to 0.8 s at least",
         {PlayState::Title{{{"1장"}, 0, 3.2f}}},
         true,
         false,
         0.125f,
         11},
        {"a banner runs 2.6 s",
         {PlayState::Notice{{drama::notice_kind::Received{"gold"}, "금", {}, 0}}},
         false,
         false,
         0.125f,
         20},
        {"confirm jumps it to 2.25 s",
         {PlayState::Notice{{drama::notice_kind::Received{"gold"}, "금", {}, 0}}},
         true,
         false,
         0.125f,
         3},
        {"a wait", {PlayState::Wait{0.5f}}, false, false, 0.125f, 3},
        {"six times faster under fast-forward", {PlayState::Wait{0.75f}}, false, true, 0.0625f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto screen = DramaScreen::create(context(), "s", {save::SceneKind::Node{}}, {});
        screen->state = c.state;
        std::size_t frames = 0;
        for (; frames < 100; ++frames) {
            drama::DramaContext ctx = context();
            ctx.dt = c.dt;
            ctx.input.input_consumed = false;
            ctx.input.confirm = c.confirm && frames == 0;
            EXPECT_FALSE(screen->tick_state(ctx, c.fast));
            if (screen->state.is<PlayState::Idle>()) break;
        }
        EXPECT_EQ(frames, c.last_frame);
    }
}

TEST_F(Drama, TheScenesPicturesAndSoundsAreAskedForAhead) {
    load::LoadedPack pack = drama_pack();
    auto scenes = script::compile_drama("p.drama",
                                        "== p\n@bg hall\n@picture map\n@show hero L\n@show stranger R\n@show "
                                        "미라 C\nhero: 가.\nGuard: 서라!\n"
                                        "@sfx door\n@join aide\n@duel hero aide terrain\n@duel aide hero\n");
    ASSERT_TRUE(scenes);
    pack.scenes.insert_or_assign("p", scenes->front());
    t.app().game() = std::make_shared<load::LoadedPack>(std::move(pack));
    const std::size_t before = t.platform().files.requested().size();
    auto screen = DramaScreen::create(context(), "p", {save::SceneKind::Node{}}, {{"aide", "forest"}});
    for (int i = 0; i < 5; ++i)
        t.app().assets().poll_loads();
    std::vector<std::string> asked(
        t.platform().files.requested().begin() + static_cast<std::ptrdiff_t>(before),
        t.platform().files.requested().end());
    // Once each, in key order; a speaker the pack does not know ("Guard") has no portrait to ask for.
    EXPECT_EQ(asked,
              (std::vector<std::string>{
                  "pack/gfx/bg/hall.png", "pack/gfx/duel/aide.png", "pack/gfx/duel/hero.png",
                  "pack/gfx/duel/left.png", "pack/gfx/duel/right.png", "pack/gfx/duel/terrain_forest.png",
                  "pack/gfx/pictures/map.png", "pack/gfx/portraits/_unknown.png",
                  "pack/gfx/portraits/aide.png", "pack/gfx/portraits/hero_face.png",
                  "pack/gfx/portraits/stranger.png", "pack/sfx/door.wav", "pack/sfx/door.ogg"}));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game
