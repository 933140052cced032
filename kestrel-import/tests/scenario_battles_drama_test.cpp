/*
 * Checks how converted battles are gathered and then written out. The tests feed hand-made jobs
 * and results to `add_converted_battle`, which collects the battles, the joined drama text, a
 * scene count and the ended flags in one BattleLoop and puts failures into a separate error list.
 * `write_battle_outputs` then takes the filled loop, so the gathering has to be complete before
 * the writing starts. The sink is in memory, which lets the tests compare the order and the bytes
 * of the written files.
 */
#include "kestrel/import/scenario/battles_drama.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrel::import::scenario {
namespace {
namespace KESTREL_UNITY_ID {

// Battles that share event scenes carry the same share_key, and a battle that stands alone passes
// its own id. So `c1_s2_b3_40` with the key `c1_s2_b3` is a variant of `c1_s2_b3`.
BattleJob job(std::string id, std::string share_key) {
    BattleJob j;
    j.id = std::move(id);
    j.share_key = std::move(share_key);
    return j;
}

// The source is fixed because it shows up in the expected section line, as in `# ----- b01
// (ACTS1.Q9 scene 2 block 3)`, whatever the id is.
ChapterBattleFile file(const std::string& id, std::string drama, bool ended = false) {
    ChapterBattleFile f;
    f.entry.id = id;
    f.entry.source = "ACTS1.Q9 scene 2 block 3";
    f.drama = std::move(drama);
    f.ended_flag = ended;
    return f;
}

std::vector<std::string> ids(const BattleLoop& loop) {
    std::vector<std::string> out;
    for (const auto& b : loop.battles)
        out.push_back(b.id);
    return out;
}

// The order of the steps matters: the first battle of a share key sets the scenes and a later one
// is compared with them. A battle whose scenes clash is left out of the list and gives one error,
// while what was gathered before it stays.
TEST(BattlesDrama, SharesTheScenesOfRouteVariantsOnce) {
    const std::string scenes = "\n== orig_c1_s2_b3_4\n@narr Rain.\n@hide all\n";
    struct Step {
        BattleJob job;
        // An unexpected value stands for a battle whose conversion failed; its text becomes the
        // error, with the job's id in front.
        std::expected<ChapterBattleFile, std::string> converted;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> battles;
        std::vector<std::string> errors;
        std::string sections;  // the drama after its header
        std::size_t scenes;
    };
    // A section is the comment line followed by the battle's text unchanged, so the blank line
    // between them is the one that opens `scenes`.
    const std::string section = "\n# ----- c1_s2_b3 (ACTS1.Q9 scene 2 block 3)\n" + scenes;
    // In the first case both battles are listed but their section appears once. In the failed case
    // `b02` has an empty drama, so it is listed and the text stays the bare header. In the last
    // case the text opens with `== a` and no blank line, and none may be added.
    const std::vector<Case> cases = {
        {"same scenes",
         {{job("c1_s2_b3", "c1_s2_b3"), file("c1_s2_b3", scenes)},
          {job("c1_s2_b3_40", "c1_s2_b3"), file("c1_s2_b3_40", scenes)}},
         {"c1_s2_b3", "c1_s2_b3_40"},
         {},
         section,
         1},
        {"other scenes",
         {{job("c1_s2_b3", "c1_s2_b3"), file("c1_s2_b3", scenes)},
          {job("c1_s2_b3_40", "c1_s2_b3"), file("c1_s2_b3_40", scenes + "@wait 300\n")}},
         {"c1_s2_b3"},
         {"c1_s2_b3_40: its event scenes differ from those of `c1_s2_b3`, which it shares"},
         section,
         1},
        {"a scene id of another battle",
         {{job("b01", "b01"), file("b01", "\n== orig_c1_s2_b3_4\nx: y\n")},
          {job("c1_s2_b3", "c1_s2_b3"), file("c1_s2_b3", scenes)}},
         {"b01"},
         {"c1_s2_b3: its event scene `orig_c1_s2_b3_4` has the id of a scene of `b01`; left out"},
         "\n# ----- b01 (ACTS1.Q9 scene 2 block 3)\n\n== orig_c1_s2_b3_4\nx: y\n",
         1},
        {"a failed battle",
         {{job("c1_s2_b3", "c1_s2_b3"), std::unexpected("the original battle has no player slot")},
          {job("b02", "b02"), file("b02", "")}},
         {"b02"},
         {"c1_s2_b3: the original battle has no player slot"},
         "",
         0},
        {"the first scene line opens the text",
         {{job("c1_s2_b3", "c1_s2_b3"), file("c1_s2_b3", "== a\nx: y\n\n== b\nx: z\n")}},
         {"c1_s2_b3"},
         {},
         "\n# ----- c1_s2_b3 (ACTS1.Q9 scene 2 block 3)\n== a\nx: y\n\n== b\nx: z\n",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The loop remembers scene ids and share keys from call to call, so a case must not
        // inherit the loop of the one before.
        BattleLoop loop;
        std::vector<std::string> errors;
        for (const Step& s : c.steps)
            add_converted_battle(loop, s.job, s.converted, errors);
        EXPECT_EQ(ids(loop), c.battles);
        EXPECT_EQ(errors, c.errors);
        EXPECT_EQ(loop.drama, battles_drama_header() + c.sections);
        EXPECT_EQ(loop.drama_scenes, c.scenes);
    }
}

// The set holds share keys, not battle ids: the variant `c1_s2_b3_40` sets the flag, `c1_s2_b3`
// itself does not, and the entry is still `c1_s2_b3`. One battle of a group is enough.
TEST(BattlesDrama, GathersTheBattlesThatSetTheirEndedFlag) {
    BattleLoop loop;
    std::vector<std::string> errors;
    add_converted_battle(loop, job("c1_s2_b3", "c1_s2_b3"), file("c1_s2_b3", "", false), errors);
    add_converted_battle(loop, job("c1_s2_b3_40", "c1_s2_b3"), file("c1_s2_b3_40", "", true), errors);
    add_converted_battle(loop, job("b01", "b01"), file("b01", "", false), errors);
    EXPECT_EQ(loop.ended_flag_battles, std::set<std::string>{"c1_s2_b3"});
    EXPECT_TRUE(errors.empty());
}

// `at` throws for a path that was not written, so callers first make sure that the sink has the
// file.
std::string text_of(const pack::OutputSink& sink, const std::string& path) {
    const auto& bytes = sink.files().at(path);
    return {bytes.begin(), bytes.end()};
}

TEST(BattlesDrama, WritesPicturesDuelsAndTheDramaAfterTheLoop) {
    maps::ChangedCellPictures pictures;
    // The originals are given b before a but are expected in the sink a before b, so the write
    // order follows the ids. The failed remake picture costs one error and does not hold back the
    // other files.
    pictures.original = {{"fld_07_b", {2}}, {"fld_07_a", {1}}};
    pictures.remake = {{"fld_07_a", maps::PictureBytes{3}}, {"fld_07_b", std::unexpected("no remake tile")}};
    struct Case {
        const char* name;
        std::string drama;  // the one battle's event scenes
        // Failure has two levels: an unexpected DuelPictures inside is reported and the writing
        // goes on, while an outer ImportError ends the whole step.
        std::expected<pack::DuelPictures, pack::ImportError> duels;
        std::vector<std::string> written;
        std::vector<std::string> errors;
        std::size_t duel_pictures;
    };
    const std::vector<pack::OutputFile> duel_files = {{"gfx/duel/left.png", {4}},
                                                      {"gfx/duel/right.png", {5}}};
    const std::vector<std::string> pictures_written = {"gfx/maps/fld_07_a.png", "gfx/maps/fld_07_b.png",
                                                       "gfx/remake/maps/fld_07_a.png"};
    const auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> all = pictures_written;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    const std::string remake_error = "fld_07_b: new-art cell picture: no remake tile";
    // The drama text decides what is written. An `@duel` line brings in the duel pictures even
    // outside a scene, a `==` line brings in the drama file, and `@duels` is another word that
    // brings in neither.
    const std::vector<Case> cases = {
        {"a duel opens the section",
         "@duel hero boss terrain\n@duel_end\n",
         duel_files,
         with({"gfx/duel/left.png", "gfx/duel/right.png"}),
         {remake_error},
         2},
        {"a duel in a scene",
         "\n== orig_b01_3\n@duel hero boss terrain\n@duel_end\n",
         duel_files,
         with({"gfx/duel/left.png", "gfx/duel/right.png", std::string(kBattlesDramaFile)}),
         {remake_error},
         2},
        {"no duel pictures",
         "\n== orig_b01_3\n@duel hero boss terrain\n@duel_end\n",
         pack::DuelPictures(std::unexpected("ICNCHR.Q9 missing")),
         with({std::string(kBattlesDramaFile)}),
         {remake_error, "duel pictures: ICNCHR.Q9 missing"},
         0},
        {"no duel and no scene", "@duels\n", duel_files, pictures_written, {remake_error}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BattleLoop loop;
        std::vector<std::string> errors;
        add_converted_battle(loop, job("b01", "b01"), file("b01", c.drama), errors);
        auto sink = pack::OutputSink::memory();
        const auto out = write_battle_outputs(
            loop, pictures, [&] { return c.duels; }, sink, errors);
        ASSERT_TRUE(out);
        EXPECT_EQ(sink.written(), c.written);
        EXPECT_EQ(errors, c.errors);
        // These are the two original pictures; the remake picture that was written too is not
        // counted.
        EXPECT_EQ(out->cell_pictures, 2U);
        EXPECT_EQ(out->duel_pictures, c.duel_pictures);
        EXPECT_EQ(out->drama_written, sink.wrote(kBattlesDramaFile));
        if (out->drama_written) {
            EXPECT_EQ(text_of(sink, std::string(kBattlesDramaFile)), loop.drama);
        }
    }
    // A failing duel step stops the writing with its error.
    BattleLoop loop;
    std::vector<std::string> errors;
    add_converted_battle(loop, job("b01", "b01"), file("b01", "\n== s\n@duel a b terrain\n"), errors);
    auto sink = pack::OutputSink::memory();
    const pack::ImportError failure = pack::ImportError::io("ICNCHR.Q9", "unreadable");
    const auto out = write_battle_outputs(
        loop, {},
        [&]() -> std::expected<pack::DuelPictures, pack::ImportError> { return std::unexpected(failure); },
        sink, errors);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error(), failure);
    // The text has a scene, so the drama file would otherwise be written. That it is absent shows
    // that the duel step runs before the drama is written.
    EXPECT_FALSE(sink.wrote(kBattlesDramaFile));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::scenario
