/*
 * Builds small packs in a temporary folder and checks which portraits, backgrounds, tracks and
 * duel grounds are read out of their text files. What the files ask for is added to a fixed set
 * that every pack needs, which the test with no files shows on its own.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "media.hpp"

namespace kestrel::media {
namespace {

class PackNeedsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // One folder per test: ctest runs the tests of this file side by side.
        dir_ =
            std::filesystem::path(::testing::TempDir()) /
            (std::string("media_needs_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run may have left, since a stray file would add needs.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ / "battles");
        std::filesystem::create_directories(dir_ / "dramas");
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // The folder must exist already. The temporary stream closes at the end of the statement, so
    // the text is on disk before the pack is read.
    void write(const std::string& path, const std::string& text) { std::ofstream(dir_ / path) << text; }
    std::filesystem::path dir_;
};

TEST_F(PackNeedsTest, ReadsPortraitsMusicAndScenesFromThePacksOwnFiles) {
    // The first officer has no portrait key and so needs one named after the id; the second names
    // its own. The nested table's id must not count as an officer.
    write("officers.toml",
          "[[officer]]\nid = \"wren\"\nname = \"렌\"\n\n"
          "[[officer]]\nid = \"tam\"\nportrait = \"tam_old\"\n\n"
          "[officer.extra]\nid = \"not_an_officer\"\n");
    write("battles/b1.toml", "id = \"b1\"\nbgm = \"battle_cliffs\"\nbgm_enemy = \"enemy_raiders\"\n");
    // Covers a directive that is indented and padded with spaces, and a duel whose third word is
    // the ground.
    write("dramas/one.drama",
          "@bg quay_night\n@bgm hope\n  @bg   market_square\n@show wren\n@duel wren tam ridge\n@duel_act "
          "left charge\n");
    write("dramas/notes.txt", "@bg ignored\n");
    const PackNeeds needs = read_pack_needs(dir_);
    // Sorted by portrait name, not in file order: wren comes first in the file but second here.
    EXPECT_EQ(needs.officers, (std::vector<std::string>{"tam_old", "wren"}));
    for (const char* bg : {"quay_night", "market_square", "palace", "black"})
        EXPECT_NE(std::find(needs.backgrounds.begin(), needs.backgrounds.end(), bg), needs.backgrounds.end())
            << bg;
    EXPECT_EQ(std::find(needs.backgrounds.begin(), needs.backgrounds.end(), "ignored"),
              needs.backgrounds.end());
    for (const char* t : {"battle_cliffs", "enemy_raiders", "hope", "title", "victory", "enemy"})
        EXPECT_NE(std::find(needs.tracks.begin(), needs.tracks.end(), t), needs.tracks.end()) << t;
    EXPECT_TRUE(std::is_sorted(needs.tracks.begin(), needs.tracks.end()));
    // The exact list also shows that the @duel_act line adds no ground.
    EXPECT_EQ(needs.duels, (std::vector<std::string>{"ridge"}));
}

TEST_F(PackNeedsTest, AnEmptyPackStillNeedsTheFixedScenesAndTracks) {
    // SetUp made the battles and dramas folders, but they hold no files, and there is no
    // officers.toml.
    const PackNeeds needs = read_pack_needs(dir_);
    EXPECT_TRUE(needs.officers.empty());
    EXPECT_EQ(needs.backgrounds.size(), 10u);
    EXPECT_EQ(needs.tracks,
              (std::vector<std::string>{"battle", "camp", "defeat", "ending", "enemy", "title", "victory"}));
}

}  // namespace
}  // namespace kestrel::media
