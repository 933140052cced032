#include "kestrel/load/base_data.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "load_fixture.hpp"

namespace kestrel::load {
namespace {
namespace KESTREL_UNITY_ID {

using namespace kestrel::load::testing;
using Ids = std::vector<std::string>;

TEST(AssembleGameData, CopiesOfTheLoadedPack) {
    PackFixture f;
    f.add_base("");
    f.put("", "officers.toml",
          officer_entry("hero", "Hero", "portrait = \"hero_young\"\nhanja = \"H\"") +
              officer_entry("friend", "Friend") + officer_entry("loner", "Loner"));
    auto loaded = f.load();
    ASSERT_TRUE(loaded.has_value()) << loaded.error().display();
    auto pack = std::make_unique<LoadedPack>(std::move(*loaded));
    auto data = assemble_game_data(*pack, "../base", 255);
    const auto copy_of_campaign = pack->campaign;
    pack.reset();  // everything below must be the record's own

    EXPECT_EQ(data.extends, "../base");
    EXPECT_EQ(data.officer_summaries, (std::vector<OfficerSummary>{{"friend", "Friend", "", "friend"},
                                                                   {"hero", "Hero", "H", "hero_young"},
                                                                   {"loner", "Loner", "", "loner"}}));
    ASSERT_EQ(data.officers.size(), 3u);
    EXPECT_EQ(data.officers[1].id, "hero");
    EXPECT_EQ(data.terrain_summaries,
              (std::vector<TerrainSummary>{{"plain", "plain"}, {"forest", "woods"}, {"river", "river"}}));
    EXPECT_EQ(data.class_sprite_keys, (Ids{"guard", "infantry"}));
    EXPECT_EQ(data.class_summaries,
              (std::vector<ClassSummary>{{"guard", "guard"}, {"infantry", "infantry"}}));
    EXPECT_EQ(data.item_summaries, (std::vector<ItemSummary>{{"sword", "Sword", ""}}));
    ASSERT_EQ(data.battles.size(), 2u);
    EXPECT_EQ(data.battles[0].id, "b01");
    EXPECT_EQ(data.battles[0].map.rows, "..T\n.~.\n");  // as expanded from the maps file
    // Starting officers and those a scene has join; an officer only in the officers file is not among them.
    EXPECT_EQ(data.joinable_officers, (Ids{"friend", "hero"}));
    ASSERT_EQ(data.terrain.size(), 3u);
    EXPECT_EQ(data.terrain[2].id, "river");
    EXPECT_EQ(data.sprite_move_types, (std::vector<SpriteMoveType>{{"guard", "foot"}, {"infantry", "foot"}}));
    EXPECT_EQ(data.classes.size(), 2u);
    EXPECT_EQ(data.strategies.size(), 1u);
    EXPECT_EQ(data.items.size(), 1u);
    EXPECT_EQ(data.rules.level_cap, 30u);
    EXPECT_EQ(data.campaign, copy_of_campaign);
    EXPECT_TRUE(data.has_game_rules);
    EXPECT_TRUE(data.has_campaign);
    EXPECT_FALSE(data.base_fingerprint.has_value());
    EXPECT_FALSE(data.music_flag);
    EXPECT_FALSE(data.art_flag);
    EXPECT_EQ(data.edition_choice, 255);
}

TEST(AssembleGameData, SpriteMoveTypes) {
    auto with_classes = [](std::vector<std::array<const char*, 3>> specs) {  // id, sprite, move type
        LoadedPack pack;
        for (auto [id, sprite, move] : specs) {
            pack::ClassDef c;
            c.id = id;
            c.sprite = sprite;
            c.move_type = move;
            pack.classes.emplace(id, c);
        }
        return assemble_game_data(pack, "", 1);
    };
    // y borrows the sprite that x stands for.
    auto borrowed = with_classes({{"y", "x", "ride"}, {"x", "x", "foot"}});
    EXPECT_EQ(borrowed.sprite_move_types, (std::vector<SpriteMoveType>{{"x", "foot"}}));
    EXPECT_EQ(borrowed.class_sprite_keys, Ids{"x"});
    // Nobody stands for s, so both give a pair.
    auto shared = with_classes({{"y", "s", "ride"}, {"x", "s", "foot"}});
    EXPECT_EQ(shared.sprite_move_types, (std::vector<SpriteMoveType>{{"s", "foot"}, {"s", "ride"}}));
    // s is a class, but drawn with another sprite: it stands for nothing.
    auto other = with_classes({{"s", "t", "fly"}, {"x", "s", "foot"}});
    EXPECT_EQ(other.sprite_move_types, (std::vector<SpriteMoveType>{{"t", "fly"}, {"s", "foot"}}));
    EXPECT_EQ(other.edition_choice, 1);
}

TEST(AssembleGameData, EmptyPack) {
    auto data = assemble_game_data(LoadedPack{}, "base", 255);
    EXPECT_TRUE(data.officer_summaries.empty() && data.officers.empty() && data.terrain_summaries.empty() &&
                data.class_sprite_keys.empty() && data.battles.empty() && data.joinable_officers.empty() &&
                data.sprite_move_types.empty() && data.items.empty() && data.strategies.empty());
    // No rules file and no campaign file listed: the converter must not take the defaults for the chain's.
    EXPECT_FALSE(data.has_game_rules);
    EXPECT_FALSE(data.has_campaign);
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::load
