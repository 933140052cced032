/*
 * Generates the text of each file with plain index arithmetic, so every call gives the same pack.
 * One function writes each kind of file, and make_large_pack stores the results under their paths.
 * The files refer to each other by ids built from the same counts and number widths, such as
 * class_007 or strat_7. A change to a count, a modulus or a width in one function therefore has to
 * fit the functions that use those ids.
 */
#pragma once

// A large pack chain held in memory: a base pack of 80 battles (40x40 maps, 40 units and 30 events each),
// 500 officers, 200 classes and 60 drama files, under a small mod that overrides some of it. Shared by the
// loading and checking benchmarks.

#include <iterator>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "kestrel/load/memory_reader.hpp"

namespace kestrel::bench {

inline constexpr int kBattles = 80;
inline constexpr int kMapSide = 40;
inline constexpr int kUnits = 40;
inline constexpr int kEvents = 30;
inline constexpr int kOfficers = 500;
inline constexpr int kClasses = 200;
inline constexpr int kDramaFiles = 60;
inline constexpr int kScenesPerFile = 3;
inline constexpr int kMapsEntries = 20;

// Glyph i belongs to terrain id i, so both lists need the same length and order. map_rows also
// relies on there being 8. The glyphs are pasted into TOML strings that treat backslash and double
// quote specially, so neither can be used here.
inline constexpr std::string_view kGlyphs = ".~^#TsHo";
inline constexpr std::string_view kTerrainIds[] = {"plain",  "river", "hill",  "wall",
                                                   "forest", "sand",  "house", "fort"};

// Draws a repeating pattern instead of random ground. The glyph index falls by one per column,
// modulo 8, so any 8 cells in a row show all glyphs; with seed 0 the first row starts with indexes
// 0, 7, 6, giving ".oH". Seeds that differ by 8 give the same map.
inline std::string map_rows(int side, int seed) {
    std::string rows;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x)
            rows += kGlyphs[static_cast<std::size_t>((x * 7 + y * 3 + seed) % 8)];
        rows += '\n';
    }
    return rows;
}

inline std::string terrain_file() {
    std::string out;
    for (std::size_t i = 0; i < kGlyphs.size(); ++i)
        fmt::format_to(
            std::back_inserter(out),
            "[[terrain]]\nid = \"{}\"\nname = \"지형 {}\"\nglyph = \"{}\"\ndefense = {}\nheal_hp = 0\n"
            "cost = {{ foot = 1, horse = 2, boat = 3 }}\nelements = [\"fire\"]\n\n",
            kTerrainIds[i], i, kGlyphs[i], i * 5);
    return out;
}

// Classes form promotion chains of four: class_000 leads to 001, 002 and 003, where the chain
// ends. kClasses has to stay a multiple of 4, or the last class would name a successor that does
// not exist. The three strategies wrap at 50: class_045 gets strat_45, strat_2 and strat_8.
inline std::string classes_file() {
    std::string out;
    for (int i = 0; i < kClasses; ++i) {
        fmt::format_to(
            std::back_inserter(out),
            "[[class]]\nid = \"class_{0:03}\"\nname = \"병종 {0}\"\nfamily = \"family_{1}\"\ntier = {2}\n"
            "move = 5\nmove_type = \"foot\"\nrange = \"adjacent4\"\natk = 60\ndef = 40\nhp = 120\n"
            "hp_growth = 12\ngeneric = [50, 50, 50]\nsprite = \"class_{0:03}\"\ncan_counter = true\n"
            "strategies = [{{ level = 1, id = \"strat_{3}\" }}, {{ level = 8, id = \"strat_{4}\" }}, "
            "{{ level = 15, id = \"strat_{5}\" }}]\n",
            i, i % 20, i % 4 + 1, i % 50, (i + 7) % 50, (i + 13) % 50);
        if (i % 4 != 3)
            fmt::format_to(std::back_inserter(out),
                           "promote = {{ to = \"class_{:03}\", level = 20, item = \"seal\" }}\n", i + 1);
        out += '\n';
    }
    return out;
}

inline std::string strategies_file() {
    std::string out;
    // The 50 here is the same 50 that classes_file uses as its modulus; fewer strategies would
    // leave classes with unknown ids.
    for (int i = 0; i < 50; ++i)
        fmt::format_to(
            std::back_inserter(out),
            "[[strategy]]\nid = \"strat_{0}\"\nname = \"책략 {0}\"\nkind = \"attack\"\nmp = 6\n"
            "range = \"range8\"\narea = \"cross\"\ntarget = \"enemy\"\nelement = \"fire\"\n"
            "effects = [{{ type = \"damage\", power = 30 }}, {{ type = \"status\", status = \"confused\", "
            "turns = 2 }}]\n\n",
            i);
    return out;
}

// Only the names depend on prefix. The ids are the same on every call, so a second file made here
// redefines the items of the first.
inline std::string items_file(std::string_view prefix) {
    std::string out;
    // Odd numbers are weapons and even ones consumables, which is why officers and units can carry
    // item_1 as their weapon.
    for (int i = 0; i < 80; ++i)
        fmt::format_to(
            std::back_inserter(out),
            "[[item]]\nid = \"item_{0}\"\nname = \"{1} {0}\"\nkind = \"{2}\"\nprice = {3}\natk_pct = 10\n"
            "families = [\"family_1\", \"family_2\"]\n\n",
            i, prefix, i % 2 ? "weapon" : "consumable", i * 100);
    // Class promotions ask for this item by id.
    out += "[[item]]\nid = \"seal\"\nname = \"인장\"\nkind = \"consumable\"\n";
    return out;
}

// Classes repeat after kClasses officers, so officer_200 has class_000 again. Levels run from 1 to
// 30, below the level cap of 50 in the game rules.
inline std::string officers_file() {
    std::string out;
    for (int i = 0; i < kOfficers; ++i)
        fmt::format_to(std::back_inserter(out),
                       "[[officer]]\nid = \"officer_{0:03}\"\nname = \"장수 {0}\"\nclass = \"class_{1:03}\"\n"
                       "level = {2}\nstr = 70\nint = 60\nlead = 65\nequip = {{ weapon = \"item_1\" }}\n"
                       "bio = \"북쪽 고개에서 온 장수 {0}.\"\n\n",
                       i, i % kClasses, i % 30 + 1);
    return out;
}

// Makes one straight path: b0, c0, b1, c1 and so on to b79, c79, end. Each camp names the next
// battle, and the last one names the ending that is written after the loop.
inline std::string campaign_file() {
    std::string out =
        "title = \"긴 원정\"\nstart = \"b0\"\nstarting_officers = [\"officer_000\", \"officer_001\"]\n";
    for (int i = 0; i < kBattles; ++i)
        fmt::format_to(
            std::back_inserter(out),
            "[[node]]\ntype = \"battle\"\nid = \"b{0}\"\nbattle = \"battle_{0:02}\"\nnext = \"c{0}\"\n\n"
            "[[node]]\ntype = \"camp\"\nid = \"c{0}\"\ntitle = \"마을 {0}\"\nshop = [\"item_1\"]\n"
            "next = \"{1}\"\n\n",
            i, i + 1 < kBattles ? fmt::format("b{}", i + 1) : std::string("end"));
    out += "[[node]]\ntype = \"ending\"\nid = \"end\"\ntitle = \"끝\"\n";
    return out;
}

// TOML drops the line break right after the opening quotes, so the text begins with the first map
// row. The same holds for the map in battle_file.
inline std::string maps_file() {
    std::string out;
    for (int i = 0; i < kMapsEntries; ++i)
        fmt::format_to(std::back_inserter(out),
                       "[[map]]\nid = \"map_{0}\"\nname = \"지도 {0}\"\nrows = \"\"\"\n{1}\"\"\"\n\n", i,
                       map_rows(kMapSide, i));
    return out;
}

// Keys such as victory and deploy have to stand before the [map] header, since TOML would
// otherwise put them in the map table. The legend gives glyph s to plain, where the terrain file
// gives it to sand.
inline std::string battle_file(int n) {
    std::string out = fmt::format(
        "id = \"battle_{0:02}\"\nname = \"전투 {0}\"\nobjective = \"적을 모두 물리쳐라\"\nturn_limit = 40\n"
        "victory = [{{ type = \"defeat_all\" }}]\ndefeat = [{{ type = \"defeat_unit\", target = "
        "\"officer_000\" }}]\n"
        "deploy = {{ max = 12, required = [\"officer_000\"], slots = [[1, 1], [1, 2], [2, 1], [2, 2]] }}\n"
        "[map]\nrows = \"\"\"\n{1}\"\"\"\nlegend = {{ \"s\" = \"plain\" }}\n",
        n, map_rows(kMapSide, n));
    // Each battle takes the next 40 officers and wraps at 500: battle 12 has 480 to 499, then 0 to
    // 19. No officer repeats within a battle while kUnits is at most kOfficers. The units stand
    // side by side with second coordinate 10, clear of the deploy slots; a 41st would start the
    // next line at 11.
    for (int i = 0; i < kUnits; ++i)
        fmt::format_to(
            std::back_inserter(out),
            "[[units]]\nside = \"enemy\"\nofficer = \"officer_{0:03}\"\nclass = \"class_{1:03}\"\nlevel = "
            "{2}\n"
            "pos = [{3}, {4}]\nai = \"{5}\"\ntag = \"unit_{0}\"\nequip = {{ weapon = \"item_1\" }}\n"
            "drop = \"item_2\"\n",
            (n * kUnits + i) % kOfficers, i % kClasses, i % 30 + 1, i % kMapSide, i / kMapSide + 10,
            i % 2 ? "defensive" : "aggressive");
    // Event i uses the number i + 1 for its turn, its flag and the unit it changes, so 30 events
    // reach unit_1 to unit_30. From 40 events on it would name unit_40, which 40 units do not
    // include.
    for (int i = 0; i < kEvents; ++i)
        fmt::format_to(std::back_inserter(out),
                       "[[events]]\ntrigger = {{ type = \"turn_start\", turn = {0} }}\nonce = true\n"
                       "when = [{{ flag = \"f{0}\", cmp = \"<\", value = 3 }}]\nactions = [\n"
                       "  {{ type = \"set_flag\", flag = \"f{0}\", value = 1 }},\n"
                       "  {{ type = \"set_ai\", target = \"unit_{0}\", ai = \"guard\", ai_pos = [3, 4] }},\n"
                       "  {{ type = \"drama\", scene = \"scene_{1}_0\" }},\n]\n",
                       i % 40 + 1, n % kDramaFiles);
    return out;
}

// Scene names hold the file number and the scene number. Battle events call scene 0 of file n %
// kDramaFiles, so battle 60 plays scene_0_0 again.
inline std::string drama_file(int n) {
    std::string out;
    for (int s = 0; s < kScenesPerFile; ++s) {
        fmt::format_to(std::back_inserter(out), "== scene_{}_{}\n@bg castle/hall\n@show officer_{:03} left\n",
                       n, s, n % kOfficers);
        for (int line = 0; line < 12; ++line)
            fmt::format_to(std::back_inserter(out),
                           "장수{0}: 북쪽 고개의 사신이 왔습니다. 오래 기다리지 않을 것입니다.\n"
                           "@narr 비가 지붕을 두드린다.\n",
                           line);
        fmt::format_to(std::back_inserter(out), "@join officer_{:03}\n@set seen_{} = 1\n@end\n\n",
                       (n * 7) % kOfficers, n);
    }
    return out;
}

// Writes one TOML array line. The pattern brings its own quotes and is known only at run time,
// hence fmt::runtime, so a malformed one throws instead of failing to compile. A count of 0 gives
// an empty array.
inline std::string list(std::string_view key, std::string_view pattern, int count) {
    std::string out = fmt::format("{} = [", key);
    for (int i = 0; i < count; ++i)
        out += fmt::format(fmt::runtime(pattern), i) + (i + 1 < count ? ", " : "");
    return out + "]\n";
}

// The mod sits at the root and the base under ../base/, the path that the mod's extends names.
inline load::MemoryFiles make_large_pack() {
    load::MemoryFiles files;
    // The lists and maps come before [rules], because keys after that header belong to the rules
    // table. The path patterns have to match the names used for storing the files below.
    files["../base/pack.toml"] =
        "id = \"base\"\nname = \"기본\"\nversion = \"1.0\"\nofficers = \"officers.toml\"\ncampaign = "
        "\"campaign.toml\"\n" +
        list("battles", "\"battles/battle_{:02}.toml\"", kBattles) +
        list("dramas", "\"dramas/d{:02}.txt\"", kDramaFiles) +
        "maps = [\"maps/maps.toml\"]\n"
        "[rules]\ngame = \"rules/game.toml\"\nterrain = \"rules/terrain.toml\"\nclasses = "
        "\"rules/classes.toml\"\n"
        "strategies = \"rules/strategies.toml\"\nitems = \"rules/items.toml\"\n";
    files["../base/rules/game.toml"] =
        "level_cap = 50\nexp_per_level = 100\ngold_cap = 999999\nmp_cap = 200\nmorale_start = 80\n"
        "morale_loss_pct = 50\nconfuse_morale = 20\nexp_attack = [[-5, 4], [0, 8], [5, 12]]\nexp_kill = [[0, "
        "30]]\n"
        "exp_commander = 20\nexp_support = 6\ncounter_divisor = 120\ncounter_damage_pct = 50\n"
        "weather = { clear = 6, cloudy = 3, rain = 1 }\n";
    files["../base/rules/terrain.toml"] = terrain_file();
    files["../base/rules/classes.toml"] = classes_file();
    files["../base/rules/strategies.toml"] = strategies_file();
    files["../base/rules/items.toml"] = items_file("물건");
    files["../base/officers.toml"] = officers_file();
    files["../base/campaign.toml"] = campaign_file();
    files["../base/maps/maps.toml"] = maps_file();
    for (int i = 0; i < kBattles; ++i)
        files[fmt::format("../base/battles/battle_{:02}.toml", i)] = battle_file(i);
    for (int i = 0; i < kDramaFiles; ++i)
        files[fmt::format("../base/dramas/d{:02}.txt", i)] = drama_file(i);

    // The mod: its own items, one battle replaced and a scene retold.
    files["pack.toml"] =
        "id = \"mod\"\nname = \"개조\"\nversion = \"1.0\"\nextends = \"../base\"\nbattles = "
        "[\"battle_00.toml\"]\n"
        "dramas = [\"d00.txt\"]\nrules = { items = \"items.toml\" }\n";
    files["items.toml"] = items_file("개조 물건");
    // Same id and content as the base battle, so the override adds loading work without changing
    // the battle. The drama file likewise repeats all three scenes of its base file.
    files["battle_00.toml"] = battle_file(0);
    files["d00.txt"] = drama_file(0);
    return files;
}

}  // namespace kestrel::bench
