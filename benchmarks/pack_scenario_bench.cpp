// Decoding the scenario files of a large pack through their file readers: a battle with many units and
// scripted events, a campaign of many nodes and a maps file of large maps, parsing included.

#include <benchmark/benchmark.h>

#include <iterator>
#include <string>

#include <fmt/format.h>

#include "kestrel/pack/battle.hpp"
#include "kestrel/pack/campaign.hpp"
#include "kestrel/pack/maps.hpp"

namespace {

using namespace kestrel::pack;

// Each step in x moves the glyph index by 7 % 4 = 3, so any four neighbouring cells in a row hold
// all four glyphs. Row 0 begins ".#^~" and row 1, shifted by 3, begins "#^~.". The glyphs must
// stay the ones that the legends in battle_file() and maps_file() list.
std::string map_rows(int width, int height) {
    static constexpr char kGlyphs[] = ".~^#";
    std::string rows;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            rows += kGlyphs[(x * 7 + y * 3) % 4];
        // Every row ends in a newline, the last too, so the text has (width + 1) * height
        // characters: 1,230 for 40 x 30.
        rows += '\n';
    }
    return rows;
}

// Builds one TOML document: the single keys and tables first, then a [[units]] table for each unit
// and an [[events]] table for each event. The top-level keys must come before [map], since TOML
// would count later ones as part of that table.
std::string battle_file(int units, int events) {
    // Doubled braces are fmt's escape for literal ones; the lone {} takes the map rows. TOML drops
    // the newline right after the opening triple quotes, so the rows begin with a glyph row and
    // not an empty one.
    std::string out = fmt::format(
        "id = \"big\"\nname = \"큰 전투\"\nobjective = \"적을 모두 물리쳐라\"\nturn_limit = 40\nreward_gold "
        "= 3000\n"
        "intro = \"big_intro\"\nvictory = [{{ type = \"defeat_all\" }}, {{ type = \"reach\", pos = [1, 1], "
        "to = [3, 3] }}]\n"
        "defeat = [{{ type = \"defeat_unit\", target = \"hero\" }}]\n"
        "deploy = {{ max = 12, required = [\"hero\"], slots = [[1, 1], [1, 2], [2, 1], [2, 2], [3, 1], [3, "
        "2]] }}\n"
        "treasures = [{{ pos = [5, 5], item = \"herb\" }}, {{ pos = [9, 2], gold = 500 }}]\n"
        "[map]\nrows = \"\"\"\n{}\"\"\"\nlegend = {{ \".\" = \"plain\", \"~\" = \"river\", \"^\" = \"hill\", "
        "\"#\" = \"wall\" }}\n"
        "[bonus]\ncondition = {{ type = \"survive_turns\", turns = 10 }}\nexp = 100\n",
        map_rows(40, 30));
    // Units fill rows of 40 from row 10 down, so no two share a cell: unit 85 stands at [5, 12]
    // with level 26 and class_1. Up to 800 units stay inside the 40 x 30 map.
    for (int i = 0; i < units; ++i) {
        fmt::format_to(
            std::back_inserter(out),
            "[[units]]\nside = \"enemy\"\nofficer = \"officer_{0}\"\nclass = \"class_{1}\"\nlevel = {2}\n"
            "pos = [{3}, {4}]\nai = \"{5}\"\ntag = \"unit_{0}\"\nequip = {{ weapon = \"sword\" }}\n"
            "drop = \"herb\"\n",
            i, i % 12, i % 30 + 1, i % 40, i / 40 + 10, i % 2 ? "defensive" : "aggressive");
    }
    // The argument i % 40 + 1 runs from 1 to 40, within the turn limit of 40, and also names the
    // flag, the scene and the target unit. With 80 events each turn comes up twice, and the
    // targets unit_1 to unit_40 exist as long as there are at least 41 units.
    for (int i = 0; i < events; ++i) {
        fmt::format_to(
            std::back_inserter(out),
            "[[events]]\ntrigger = {{ type = \"turn_start\", turn = {0} }}\nonce = true\n"
            "when = [{{ flag = \"f{0}\", cmp = \"<\", value = 3 }}]\nactions = [\n"
            "  {{ type = \"set_flag\", flag = \"f{0}\", value = 1 }},\n"
            "  {{ type = \"set_ai\", target = \"unit_{0}\", ai = \"guard\", ai_pos = [3, 4] }},\n"
            "  {{ type = \"when\", when = [{{ flag = \"g\" }}], actions = [{{ type = \"give_gold\", "
            "amount = 10 }}, {{ type = \"drama\", scene = \"s{0}\" }}] }},\n]\n",
            i % 40 + 1);
    }
    return out;
}

// Writes four nodes for each battle and one shared ending, so 100 battles make 401 nodes.
std::string campaign_file(int battles) {
    // This text does not pass through fmt, so its braces are single.
    std::string out =
        "title = \"긴 원정\"\nstart = \"d0\"\nstarting_officers = [\"hero\", \"friend\"]\nstarting_gold = "
        "1000\n"
        "starting_items = { herb = 3, sword = 1 }\n";
    // Each round is linked by ids: d0 leads to c0, c0 to b0, b0 to x0, and x0 on to d1 when its
    // flag test holds. Defeat and a failed test both go to "end".
    for (int i = 0; i < battles; ++i) {
        fmt::format_to(
            std::back_inserter(out),
            "[[node]]\ntype = \"drama\"\nid = \"d{0}\"\nscene = \"scene_{0}\"\nnext = \"c{0}\"\n\n"
            "[[node]]\ntype = \"camp\"\nid = \"c{0}\"\ntitle = \"마을 {0}\"\nshop = [\"herb\", \"sword\", "
            "\"armor\"]\nbattle = \"b{0}\"\nnext = \"b{0}\"\n\n"
            "[[node]]\ntype = \"battle\"\nid = \"b{0}\"\nbattle = \"battle_{0}\"\nnext = \"x{0}\"\n"
            "on_defeat = \"end\"\n\n"
            "[[node]]\ntype = \"branch\"\nid = \"x{0}\"\nflag = \"won_{0}\"\ncmp = \">=\"\nvalue = 1\n"
            "then = \"d{1}\"\nelse = \"end\"\n\n",
            i, i + 1);
    }
    // Added once, after the loop, because every round refers to this same id.
    out += "[[node]]\ntype = \"ending\"\nid = \"end\"\ntitle = \"끝\"\n";
    return out;
}

// The maps differ in id, name and image but share the same 60 x 40 rows, which add 2,440
// characters to each.
std::string maps_file(int maps) {
    std::string out;
    for (int i = 0; i < maps; ++i) {
        fmt::format_to(
            std::back_inserter(out),
            "[[map]]\nid = \"map_{0}\"\nname = \"지도 {0}\"\nrows = \"\"\"\n{1}\"\"\"\n"
            "legend = {{ \".\" = \"plain\", \"~\" = \"river\", \"^\" = \"hill\", \"#\" = \"wall\" }}\n"
            "theme = \"autumn\"\nimage = \"maps/map_{0}.png\"\n\n",
            i, map_rows(60, 40));
    }
    return out;
}

// Times File's own from_toml_str() on a ready text. The result lives inside the loop body, so
// freeing it is timed along with the decoding.
template <class File>
void decode(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        auto r = File::from_toml_str("bench.toml", text);
        // A text that the reader refuses is reported as an error with the reader's message, not as
        // a fast time.
        if (!r) state.SkipWithError(r.error().message.c_str());
        benchmark::DoNotOptimize(r);
    }
    // The total over all iterations, from which the library works out bytes per second.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_BattleFile(benchmark::State& state) {
    // Static, because the library may call this function several times while it settles the
    // iteration count; the text is built once and outside the timed loop.
    static const std::string text = battle_file(120, 80);
    decode<BattleDef>(state, text);
}
BENCHMARK(BM_BattleFile);

void BM_CampaignFile(benchmark::State& state) {
    static const std::string text = campaign_file(100);
    decode<CampaignDef>(state, text);
}
BENCHMARK(BM_CampaignFile);

void BM_MapsFile(benchmark::State& state) {
    static const std::string text = maps_file(30);
    decode<MapsFile>(state, text);
}
BENCHMARK(BM_MapsFile);

}  // namespace
