// Converting one chapter scene of 60 blocks of 20 records: story blocks with titles, dialogue, questions,
// flag tests, record and location menus and jumps, and battle blocks with their victory, defeat and
// post-battle records, into drama scenes.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kestrel/import/scenario/chapter_scenes.hpp"
#include "support/scene_assembler.hpp"

namespace bench {

using namespace kestrel::import;
using scenario::ScenarioCommand;
using scenario::SceneRecord;

class ChapterMessages final : public scenario::MessageSource {
  public:
    std::expected<std::vector<scenario::DialogueLine>, std::string> dialogue(
        std::uint16_t offset) const override {
        // Offset 2 gives the numbers 2 and 3, both in the name table of BM_ConvertChapterScene;
        // offset 5 gives 5 and 6, and 6 has no name there. The scene thus covers numbers with and
        // without a name.
        return std::vector<scenario::DialogueLine>{
            {static_cast<std::uint16_t>(offset % 8), "We hold the ford."},
            {static_cast<std::uint16_t>(offset % 8 + 1), "Then hold it."}};
    }
    std::expected<std::string, std::string> message(std::uint16_t offset) const override {
        // The parity of the offset picks the shape of the text: the choice command asks for offset
        // 1 and gets three options, while titles and narration ask for 0, 2 or 4 and get two lines
        // of story.
        if (offset % 2 == 1) return std::string("Stay\nLeave\nAsk again");
        return std::string("The river rises.\nThe camp is quiet.");
    }
};

SceneRecord record(std::uint8_t kind, std::uint8_t group, std::vector<ScenarioCommand> commands,
                   std::uint32_t value_a = 0) {
    SceneRecord r;
    r.kind = kind;
    r.group = group;
    r.value_a = value_a;
    r.commands = scenario::CommandList(std::move(commands));
    return r;
}

scenario::Scene generated_scene() {
    using testing::op;
    scenario::Scene scene;
    for (std::uint16_t b = 0; b < 60; ++b) {
        std::vector<SceneRecord> records;
        // The jump target is the next block, wrapping from 59 to 0, so it names a block that
        // exists.
        const auto other = static_cast<std::uint16_t>((b + 1) % 60);
        // One block in six is a battle: 5, 11 and so on to 59, ten of the 60.
        if (b % 6 == 5) {
            records.push_back(record(0, 0,
                                     {op("load_map", {static_cast<std::uint16_t>(0x3000 + b)}),
                                      testing::battle_setup(std::nullopt, {}), op("set_country", {2, 0}),
                                      op("add_levels", {2, 3}), op("dialogue", {b})}));
            records.push_back(record(0, 1, {op("narration", {2}), op("begin_battle")}));
            // The size serves as loop bound and as flag number, so the records at index 2 to 16
            // set flags 2 to 16. The three records after the loop bring the block to 20; adding
            // another there means lowering the 17.
            while (records.size() < 17)
                records.push_back(
                    record(9, 3, {op("set_flag", {static_cast<std::uint16_t>(records.size()), 0})}));
            records.push_back(
                record(7, 3, {op("data", {2, 100}), op("narration", {4}), op("add_item", {3})}));
            records.push_back(record(8, 3, {op("narration", {4}), op("goto_block", {other})}));
            records.push_back(record(0, 4,
                                     {op("dialogue", {b}), op("if_answer", {0, 2}), op("set_flag", {3, 0}),
                                      op("goto_block", {other})}));
        } else {
            records.push_back(record(
                0, 0,
                {op("title", {0}), op("show_picture", {5, 0}), op("narration", {2}), op("play_music", {7})}));
            // The size is tested only between rounds, and a round adds one to three records. Five
            // rounds add 8, so the block holds 17 after r = 10 and 18 after r = 11; r = 12 then
            // adds three, and the block ends at 21.
            for (std::uint8_t r = 1; records.size() < 20; ++r) {
                switch (r % 5) {
                    case 0:
                        records.push_back(record(
                            0, 1,
                            {op("dialogue", {r}), op("if_answer", {0, 3}), op("add_item", {3}),
                             op("set_flag", {10, 0}), op("goto_block", {other}), op("narration", {0})}));
                        break;
                    case 1:
                        // Names flags 10 and 11. The records of case 0 set 10, and the filler
                        // records of the battle blocks set both.
                        records.push_back(record(0, 1,
                                                 {testing::if_flags(2, {10}, {11}), op("data", {2, 50}),
                                                  op("set_country", {1, 0}), op("dialogue", {r})}));
                        break;
                    case 2:
                        records.push_back(record(3, 2, {op("dialogue", {r}), op("choice", {1})}, 1));
                        records.push_back(record(3, 2, {op("add_item", {4})}));
                        records.push_back(record(3, 2, {op("goto_block", {other})}));
                        break;
                    case 3:
                        records.push_back(record(2, 3, {op("goto_block", {other})}));
                        // This jump names the block's own number, so the scene also holds blocks
                        // that lead back to themselves.
                        records.push_back(record(2, 3, {op("goto_block", {b})}));
                        break;
                    default:
                        records.push_back(record(0, 4,
                                                 {op("add_levels", {1, 2}), op("set_class", {1, 3}),
                                                  op("set_country", {1, 0}), op("narration", {0})}));
                }
            }
        }
        scenario::SceneBlock block;
        block.records = scenario::SharedList<SceneRecord>(std::move(records));
        scene.blocks.push_back(std::move(block));
    }
    return scene;
}

void BM_ConvertChapterScene(benchmark::State& state) {
    const scenario::Scene scene = generated_scene();
    const ChapterMessages messages;
    // Numbers 1 to 3 have an officer id and a name, 5 has just a name. The inputs keep a pointer
    // to this table, so it has to outlive the loop.
    pack::ClassLookup persons;
    persons.officers = {{1, "liu_bei"}, {2, "guan_yu"}, {3, "zhang_fei"}};
    persons.names = {{1, "Liu Bei"}, {2, "Guan Yu"}, {3, "Zhang Fei"}, {5, "Old Man"}};
    persons.classes = {{3, "archer"}};
    persons.items = {{3, "long_sword"}, {4, "herb"}};
    persons.joiners = {"liu_bei", "guan_yu"};
    // Song 7 is the one the story blocks play, so the lookup has a name for it; any other number
    // gives an empty optional.
    scenario::ChapterInputs inputs{&persons,
                                   [](std::uint16_t song) -> std::optional<std::string> {
                                       if (song == 7) return "river";
                                       return std::nullopt;
                                   },
                                   {3, 10, 11},
                                   {5}};
    std::size_t bytes = 0;
    for (auto _ : state) {
        // The conversion fills the object it is handed, so a new one for each iteration keeps the
        // parts of one run apart from the next.
        scenario::ChapterScenes out;
        scenario::convert_chapter_scene(out, 0, 0, scene, messages, inputs);
        // Reset in each iteration, so the counter shows the text of one conversion and not a sum
        // over the run. Parts without an entry add nothing.
        bytes = 0;
        for (const auto& p : out.parts)
            if (p.entry) bytes += p.entry->second.text.size();
        benchmark::DoNotOptimize(out);
    }
    state.counters["text_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ConvertChapterScene)->Unit(benchmark::kMillisecond);

}  // namespace bench
