// One playing frame of the battle screen: a 40 x 40 map painted into its chunks, 60 units with sprites,
// bars and marks, floating numbers, the status bar, the unit and terrain panels and a banner, drawn on the
// software renderer at the default window's factor. Nearly all of the time is the renderer's own pixel
// work; the draw's layout, sorting and lookups are a small part of it.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kestrel/battle/state.hpp"
#include "kestrel/game/gfx/canvas.hpp"
#include "kestrel/game/gfx/pictures.hpp"
#include "kestrel/game/gfx/text.hpp"
#include "kestrel/game/screens/battle/battle.hpp"
#include "kestrel/game/screens/battle/draw.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/platform/log.hpp"
#include "kestrel/platform/sdl.hpp"

namespace {

using namespace kestrel;

constexpr std::int32_t kSide = 40;
constexpr std::size_t kUnits = 60;

// Every picture is ready: one unit sheet per side, the flag sheet; icons are not in the atlas.
class ReadyPictures final : public game::gfx::Pictures {
  public:
    // Fills each 64 x 96 sheet with the byte 200, alpha included, so the sprites are slightly
    // translucent and have to be blended. A sheet whose texture cannot be made is left out of the
    // map, and texture() then answers Failed for its key.
    explicit ReadyPictures(platform::Renderer& r) {
        for (const char* key : {"units/foot_player", "units/foot_ally", "units/foot_enemy", "ui/flags"}) {
            std::vector<std::uint8_t> rgba(64 * 96 * 4, 200);
            auto made = r.create_texture(64, 96, rgba);
            if (made) textures_[key] = game::assets::TextureHandle(std::move(*made));
        }
    }
    // Serves the four keys made in the constructor and reports any other as Failed, not as still
    // loading, so a missing picture is settled at once. The map's transparent comparison lets the
    // string_view be looked up without building a string.
    game::assets::TextureAnswer texture(std::string_view key) override {
        const auto it = textures_.find(key);
        if (it == textures_.end()) return {game::assets::AssetState::Failed, nullptr};
        return {game::assets::AssetState::Ready, it->second};
    }
    game::assets::TextureHandle other_variant_texture(std::string_view) const override { return nullptr; }
    game::assets::TextureHandle portrait(std::string_view) override { return nullptr; }
    std::optional<game::assets::IconCell> icon(std::string_view) override { return std::nullopt; }
    game::assets::AssetState icon_state(std::string_view) override {
        return game::assets::AssetState::Failed;
    }

  private:
    // Filled once in the constructor and not changed afterwards, so the frames drawn all get the
    // same textures.
    std::map<std::string, game::assets::TextureHandle, std::less<>> textures_;
};

// The ids here tie the scene together: "big" is the state's battle_id, "soldier" the class of each
// unit, and the sprite "foot" is the stem of the unit sheets in ReadyPictures. The terrains stand
// in the order of the state's terrain_ids.
std::shared_ptr<load::LoadedPack> bench_pack() {
    auto pack = std::make_shared<load::LoadedPack>();
    for (const char* id : {"plain", "forest", "hill", "river"}) {
        pack::TerrainDef t;
        t.id = id;
        t.name = id;
        t.defense = 10;
        t.cost = {{"foot", 1}};
        pack->terrain.push_back(t);
    }
    pack::ClassDef soldier;
    soldier.id = "soldier";
    soldier.name = "보병";
    soldier.sprite = "foot";
    soldier.move = 4;
    soldier.move_type = "foot";
    pack->classes.emplace("soldier", soldier);
    pack::BattleDef def;
    def.id = "big";
    def.name = "대평원 전투";
    def.treasures = {{{5, 5}, std::nullopt, 100}, {{30, 30}, std::nullopt, 200}};
    pack->battles.emplace("big", def);
    return pack;
}

battle::BattleState bench_state() {
    battle::BattleState s;
    s.battle_id = "big";
    s.turn = 3;
    s.turn_limit = 30;
    s.map.width = kSide;
    s.map.height = kSide;
    s.map.terrain_ids = {"plain", "forest", "hill", "river"};
    // Paints blocks five tiles wide and three high, numbered by the xor of their column and row.
    // Tile (12, 7) is in block column 2, row 2, and 2 ^ 2 = 0 gives plain; (12, 3) is in row 1,
    // and 2 ^ 1 = 3 gives river.
    for (std::int32_t y = 0; y < kSide; ++y)
        for (std::int32_t x = 0; x < kSide; ++x)
            s.map.tiles.push_back(static_cast<std::uint16_t>(((x / 5) ^ (y / 3)) % 4));
    for (std::size_t i = 0; i < kUnits; ++i) {
        battle::Unit u;
        u.id = i;
        u.name = fmt::format("장수{}", i);
        u.side = i % 3 == 0 ? battle::Side::Player : i % 3 == 1 ? battle::Side::Enemy : battle::Side::Ally;
        u.class_ = "soldier";
        // Packed around the map's centre, where the camera starts, so that most of them are in view.
        u.pos = {static_cast<std::int32_t>(10 + (i % 10) * 2), static_cast<std::int32_t>(12 + (i / 10) * 2)};
        // Rises from 100 to 985 over the 60 units and stays below the maximum of 1000, so each
        // health bar is filled to a different length. More than 61 units would exceed the maximum.
        u.hp = static_cast<std::int32_t>(100 + 15 * i);
        u.max_hp = 1000;
        u.max_mp = 30;
        u.morale = 70;
        u.level = 5;
        // Six commanders, units 0, 10, 20 and so on up to 50; unit 0 is the lord as well.
        u.commander = i % 10 == 0;
        u.lord = i == 0;
        u.state = battle::UnitState::Active;
        s.units.push_back(std::move(u));
    }
    return s;
}

// Builds the whole scene first and times nothing but draw_frame. No update runs in between and the
// clock values in the context are fixed, so each iteration draws the same frame. If the renderer
// or the canvas cannot be made, the benchmark is skipped with the error text.
void BM_BattleFrame(benchmark::State& state) {
    auto renderer = platform::make_surface_renderer(1440, 810);
    if (!renderer) {
        state.SkipWithError(renderer.error().c_str());
        return;
    }
    platform::CaptureLog log;
    // The 1440 x 810 window is exactly three times the 480 x 270 canvas in both directions.
    auto canvas = game::gfx::Canvas::create(**renderer, log, {1440, 810}, 480, 270);
    if (!canvas) {
        state.SkipWithError(canvas.error().c_str());
        return;
    }
    // The canvas is moved into gfx here, so from now on it must be reached through gfx.canvas()
    // and not through the local variable.
    auto gfx = game::gfx::Gfx::default_fonts(**renderer, log, std::move(*canvas));
    auto pack = bench_pack();
    auto screen = game::battle_screen::BattleScreen::over_battle(pack, bench_state(), {480, 270});
    // Sets the flow directly to play, since no updates run that could lead the screen there.
    screen->pacing().flow().value = game::battle_screen::BattleFlow::Play{};
    // The map is painted before the loop, so the frames measured do not include that first
    // painting.
    screen->map_view().canvas().build(**renderer, log, screen->state().map,
                                      game::battle_screen::MapArt{*pack});
    // The visuals are indexed like the state's units. They are set by hand: all 60 visible, every
    // seventh confused, and a damage number over every fourth, 15 in total.
    for (std::size_t i = 0; i < kUnits; ++i) {
        screen->show().visuals().units[i].visible = true;
        screen->show().visuals().units[i].confused = i % 7 == 0;
        if (i % 4 == 0)
            screen->show().visuals().add_text(i, fmt::format("-{}", 10 * i),
                                              game::battle_screen::text_style::kDamage);
    }
    // Unit 12 stands at (14, 14), so the cursor rests on a unit and on a terrain at once and both
    // panels have something to show.
    screen->control().put_cursor(screen->state().units[12].pos);
    game::battle_screen::AnimBanner banner;
    banner.title = "아군 페이즈";
    banner.subtitle = "제 3턴";
    // A third of the way through its duration, so the banner is still showing.
    banner.elapsed = 0.5f;
    banner.duration = 1.5f;
    screen->show().visuals().banner = banner;
    // Declared after the renderer and therefore destroyed before it, which releases these texture
    // handles while the renderer still exists.
    ReadyPictures pictures(**renderer);
    const game::battle_screen::DrawContext cx{gfx, pictures, 12.5, true, 12345, std::nullopt};
    gfx.canvas().bind();
    for (auto _ : state) {
        screen->draw_frame(cx);
        // draw_frame hands back no result to hold on to, so the compiler is told that memory may
        // be read here and has to keep the pixel writes.
        benchmark::ClobberMemory();
    }
    state.counters["units"] = static_cast<double>(kUnits);
}
BENCHMARK(BM_BattleFrame)->Unit(benchmark::kMillisecond);

}  // namespace
