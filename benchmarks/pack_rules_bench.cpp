// Reading the rules files of a large pack through their file readers: text parsing and record reading
// together, as the pack loader does at every start.

#include <benchmark/benchmark.h>

#include <string>

#include <fmt/format.h>

#include "kestrel/pack/class.hpp"
#include "kestrel/pack/item.hpp"
#include "kestrel/pack/officer.hpp"
#include "kestrel/pack/strategy.hpp"
#include "kestrel/pack/terrain.hpp"
#include "kestrel/text/utf8.hpp"

namespace {

using namespace kestrel::pack;

// A Hangul syllable per terrain, as map glyphs often are.
std::string glyph(int i) {
    std::string out;
    // 0xAC00 is the first precomposed Hangul syllable, and the block runs on for 11,172 code
    // points. The 64 terrains of the benchmark therefore get distinct glyphs, each three bytes in
    // UTF-8.
    kestrel::text::append(out, static_cast<char32_t>(0xAC00 + i));
    return out;
}

std::string terrain_file(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        // Doubled braces come out as single ones, which the inline cost table needs, while {0} to
        // {2} are filled in.
        fmt::format_to(
            std::back_inserter(out),
            "[[terrain]]\nid = \"ground_{0}\"\nname = \"지형 {0}\"\nglyph = \"{1}\"\ndefense = {2}\n"
            "heal_hp = 5\nelements = [\"fire\", \"water\", \"wind\"]\nboost = [\"fire\"]\n"
            "cost = {{ foot = 1, horse = 2, boat = 4, flying = 1 }}\ntile = \"ground_{0}_a\"\n\n",
            i, glyph(i), i % 40);
    }
    return out;
}

// Tiers cycle through 1, 2 and 3, and each class promotes to the next: class_4 has tier 2 and
// leads to class_5. The last record names an id beyond the file, so this text suits reading a file
// by itself.
std::string classes_file(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        fmt::format_to(
            std::back_inserter(out),
            "[[class]]\nid = \"class_{0}\"\nname = \"병종 {0}\"\nhanja = \"兵種\"\nfamily = \"foot\"\n"
            "tier = {1}\nmove = 5\nmove_type = \"foot\"\nrange = [[0, -1], [1, 0], [0, 1], [-1, 0]]\n"
            "atk = 80\ndef = 60\nhp = 1000\nhp_growth = 30\ngeneric = [60, 50, 55]\n"
            "strategies = [{{ level = 1, id = \"scorch\" }}, {{ level = 10, id = \"blaze\" }}]\n"
            "promote = {{ to = \"class_{2}\", level = 20, item = \"seal\" }}\nsprite = \"class_{0}\"\n"
            "can_counter = true\nprovokes_counter = true\ndesc = \"A class of the line.\"\n\n",
            i, i % 3 + 1, i + 1);
    }
    return out;
}

// Each strategy carries two effects of different types, so the reader meets both record shapes.
// The mp value cycles from 0 to 19.
std::string strategies_file(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        fmt::format_to(
            std::back_inserter(out),
            "[[strategy]]\nid = \"strategy_{0}\"\nname = \"책략 {0}\"\nhanja = \"火計\"\nkind = \"attack\"\n"
            "mp = {1}\nrange = \"range8\"\narea = \"cross\"\ntarget = \"enemy\"\nelement = \"fire\"\n"
            "effects = [{{ type = \"damage\", power = 30 }}, "
            "{{ type = \"status\", status = \"confused\", turns = 2 }}]\nfx = \"fire_small\"\n"
            "desc = \"Sets the enemy ablaze.\"\n\n",
            i, i % 20);
    }
    return out;
}

// Even numbers become weapons and odd ones consumables, but the remaining fields are the same for
// both kinds. Prices rise by 100, up to 51,100 for item 511.
std::string items_file(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        fmt::format_to(std::back_inserter(out),
                       "[[item]]\nid = \"item_{0}\"\nname = \"도구 {0}\"\nhanja = \"道具\"\nkind = \"{1}\"\n"
                       "price = {2}\ndesc = \"Something useful.\"\nfamilies = [\"foot\", \"cavalry\"]\n"
                       "atk_pct = 110\nregen_hp = 5\neffects = [{{ type = \"heal\", power = 40 }}]\n"
                       "battle_use = true\nicon = \"item_{0}\"\n\n",
                       i, i % 2 == 0 ? "weapon" : "consumable", 100 * i);
    }
    return out;
}

// Classes repeat after 40 officers and levels after 30: officer 75 gets class_35 and level 16.
std::string officers_file(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        fmt::format_to(
            std::back_inserter(out),
            "[[officer]]\nid = \"officer_{0}\"\nname = \"무장 {0}\"\nhanja = \"武將\"\ncourtesy = \"자{0}\"\n"
            "class = \"class_{1}\"\nlevel = {2}\nstr = 75\nint = 60\nlead = 80\n"
            "equip = {{ weapon = \"sword\", armor = \"mail\" }}\n"
            "bio = \"An officer of the river lands, known for his loyalty.\"\n\n",
            i, i % 40, i % 30 + 1);
    }
    return out;
}

// The builder comes in as a function pointer, so one template serves the five file types. File
// needs a from_toml_str taking a name and the text, and an error with a message.
template <class File>
void read_file(benchmark::State& state, std::string (*make)(int)) {
    // The text is made once, before the loop, so generating it does not count as reading time.
    const std::string text = make(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto r = File::from_toml_str("bench.toml", text);
        if (!r) state.SkipWithError(r.error().message.c_str());
        benchmark::DoNotOptimize(r);
    }
    // Total bytes over all iterations give a throughput that can be compared between file types
    // whose records differ in length.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
    // The builders write one record per count, so the argument is also the number of records read
    // in an iteration.
    state.counters["records"] = static_cast<double>(state.range(0));
}

void BM_ReadTerrainFile(benchmark::State& state) {
    read_file<TerrainFile>(state, terrain_file);
}
void BM_ReadClassesFile(benchmark::State& state) {
    read_file<ClassesFile>(state, classes_file);
}
void BM_ReadStrategiesFile(benchmark::State& state) {
    read_file<StrategiesFile>(state, strategies_file);
}
void BM_ReadItemsFile(benchmark::State& state) {
    read_file<ItemsFile>(state, items_file);
}
void BM_ReadOfficersFile(benchmark::State& state) {
    read_file<OfficersFile>(state, officers_file);
}

BENCHMARK(BM_ReadTerrainFile)->Arg(64);
BENCHMARK(BM_ReadClassesFile)->Arg(256);
BENCHMARK(BM_ReadStrategiesFile)->Arg(256);
BENCHMARK(BM_ReadItemsFile)->Arg(512);
// The second size is eight times the first, so a reader whose cost grows faster than the file
// shows up as a drop in throughput.
BENCHMARK(BM_ReadOfficersFile)->Arg(1024)->Arg(8192);

}  // namespace
