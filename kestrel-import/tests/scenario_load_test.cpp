/*
 * Checks the loading of a scene together with its message section. The tests write small scene and
 * message files in memory, place them in `ScenarioSources` by part number and read them back with
 * `load_scene`. The two kinds of file fail differently: an unreadable scene makes the load fail,
 * while unreadable texts still give the scene, with a reason returned for each message asked for.
 * `count_scenes` needs just the scene files.
 */
#include "kestrel/import/scenario/load.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ls11_writer.hpp"
#include "support/scene_assembler.hpp"

namespace kestrel::import::scenario {
namespace {
namespace KESTREL_UNITY_ID {

using Bytes = std::vector<std::uint8_t>;
using namespace testing;

// Scenario part 1 with eight scenes (scene i narrates message i of its section) and `sections` message
// sections.
struct PartFixture {
    std::vector<Bytes> scenes, sections;
    ScenarioSources sources;

    // All eight scenes are written whatever the count. With `section_count` 7, scene 7 is the one
    // left without a section.
    explicit PartFixture(std::size_t section_count) {
        for (std::size_t i = 0; i < 8; ++i) {
            SectionWriter section;
            // The same filler opens each section, so the scene's own text is not the first
            // message. Only the text differs between sections, and a scene paired with the wrong
            // one would show another scene's number.
            section.message("filler");
            const std::uint16_t at = section.message("scene " + std::to_string(i));
            const std::vector<BlockSpec> blocks = {{{{0, 0, {op("narration", {at})}}}}};
            scenes.push_back(assemble_scene(blocks));
            if (i < section_count) sections.push_back(section.bytes());
        }
        auto files = write_scenario_part(scenes, sections);
        sources.acts[1] = std::move(files.acts);
        sources.plots[1] = std::move(files.plot);
    }
};

// Needs a scene whose first command has a `text` operand. A failed lookup is returned as text too,
// so that a failing comparison prints the reason.
std::string narration(const LoadedScene& loaded) {
    const ScenarioCommand& c = loaded.scene.blocks.at(0).records[0].commands[0];
    const auto text = loaded.messages->message(c.operand("text")->value);
    return text ? *text : "error: " + text.error();
}

TEST(LoadScene, PairsEachSceneWithItsSection) {
    const PartFixture part(8);
    ASSERT_EQ(count_scenes(part.sources.acts, 1), std::size_t{8});
    for (std::size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const auto loaded = load_scene(part.sources, 1, i);
        ASSERT_TRUE(loaded) << loaded.error();
        // The fixture keeps the scene bytes from before packing, so this compares the loaded scene
        // with a direct decode of them.
        EXPECT_EQ(loaded->scene, *decode_scene(part.scenes[i]));
        EXPECT_EQ(narration(*loaded), "scene " + std::to_string(i));
    }
}

TEST(LoadScene, DecodesTextsWithTheEditionsEncoding) {
    SectionWriter section;
    const std::uint16_t at = section.message("\xA4\x40");  // Big5 for U+4E00; not EUC-KR
    const std::vector<Bytes> scenes = {
        assemble_scene(std::vector<BlockSpec>{{{{0, 0, {op("narration", {at})}}}}})};
    const std::vector<Bytes> sections = {section.bytes()};
    auto files = write_scenario_part(scenes, sections);
    ScenarioSources sources;
    sources.acts[0] = std::move(files.acts);
    sources.plots[0] = std::move(files.plot);
    for (bool big5 : {true, false}) {
        SCOPED_TRACE(big5);
        sources.big5 = big5;
        const auto loaded = load_scene(sources, 0, 0);
        ASSERT_TRUE(loaded) << loaded.error();
        // Checks both directions: the UTF-8 form of U+4E00 must come out with Big5 on and must not
        // with it off, whether the other reading gives different text or an error.
        EXPECT_EQ(narration(*loaded) == "\xE4\xB8\x80", big5);
    }
}

// A text problem must not cost the scene. The same reason is given behind "text left out" for
// messages and "dialogue left out" for dialogues.
TEST(LoadScene, MissingTextsGivePlaceholders) {
    struct Case {
        const char* what;
        std::size_t sections;
        std::optional<std::variant<FileBytes, std::string>> plot;  // none: leave the fixture's file
        bool drop_plot = false;
        const char* message;
        const char* dialogue;
    };
    const Case cases[] = {
        {"no section 7", 7, std::nullopt, false, "text left out: PLOT1.Q9 has no section 7",
         "dialogue left out: PLOT1.Q9 has no section 7"},
        {"broken file", 8, FileBytes{1}, false, "text left out: PLOT1.Q9: message file too short (1 bytes)",
         "dialogue left out: PLOT1.Q9: message file too short (1 bytes)"},
        {"a reason", 8, std::string("PLOT1.Q9 is not in the install"), false,
         "text left out: PLOT1.Q9 is not in the install",
         "dialogue left out: PLOT1.Q9 is not in the install"},
        {"no entry in the map", 8, std::nullopt, true, "text left out: PLOT1.Q9 missing",
         "dialogue left out: PLOT1.Q9 missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PartFixture part(c.sections);
        // A string in place of the file's bytes is a reason, and it is passed on word for word.
        if (c.plot) part.sources.plots[1] = *c.plot;
        if (c.drop_plot) part.sources.plots.clear();
        // Scene 7 is the last one, so it is the scene that loses its section when just seven are
        // written.
        const auto loaded = load_scene(part.sources, 1, 7);
        ASSERT_TRUE(loaded) << loaded.error();
        EXPECT_EQ(loaded->scene, *decode_scene(part.scenes[7]));
        const auto message = loaded->messages->message(2);
        ASSERT_FALSE(message);
        EXPECT_EQ(message.error(), c.message);
        const auto dialogue = loaded->messages->dialogue(0);
        ASSERT_FALSE(dialogue);
        EXPECT_EQ(dialogue.error(), c.dialogue);
    }
}

TEST(LoadScene, ReportsUnreadableScenes) {
    PartFixture part(8);
    // An entry without a file and a part with no entry at all, such as 9, give the same "missing"
    // error.
    part.sources.acts[2] = std::nullopt;
    part.sources.acts[3] = FileBytes{'L', 'S', '1', '1'};
    // This scene is packed into a sound archive, so the archive opens and the error comes from
    // decoding the scene itself.
    const std::vector<Bytes> broken = {Bytes{0x04, 0x00}};
    part.sources.acts[4] = write_scenario_part(broken, {}).acts;
    struct Case {
        std::uint32_t part;
        std::size_t scene;
        const char* text;
    };
    // Scenes count from 0, so in a part of eight, scene 8 is the first index past the end.
    const Case cases[] = {
        {2, 0, "ACTS2.Q9 missing"},
        {9, 0, "ACTS9.Q9 missing"},
        {3, 0, "ACTS3.Q9: LS11: file too short (4 bytes)"},
        {1, 8, "ACTS1.Q9 scene 8: LS11: no entry 8 (archive has 8)"},
        {4, 0, "ACTS4.Q9 scene 0: scene: block table has no FFFF terminator"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto loaded = load_scene(part.sources, c.part, c.scene);
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error(), c.text);
    }
    EXPECT_EQ(count_scenes(part.sources.acts, 2).error(), "ACTS2.Q9 missing");
    EXPECT_EQ(count_scenes(part.sources.acts, 9).error(), "ACTS9.Q9 missing");
    EXPECT_EQ(count_scenes(part.sources.acts, 3).error(), "ACTS3.Q9: LS11: file too short (4 bytes)");
    // Counting does not decode the scenes: part 4 has one, though loading it fails above.
    EXPECT_EQ(count_scenes(part.sources.acts, 4), std::size_t{1});
}

// `first` is changed after the call, so the pair would show "changed" if it only referred to the
// caller's string. The second slot stays empty.
TEST(OneTextPair, HoldsCopiesOfBothTexts) {
    std::string first = "a", second = "b";
    const TextPairs pairs = one_text_pair(first, second);
    first = "changed";
    EXPECT_EQ(pairs, (TextPairs{{{"a", "b"}}, std::nullopt}));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::scenario
