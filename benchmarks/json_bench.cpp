#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include "kestrel/json/parse.hpp"
#include "kestrel/json/write.hpp"

namespace {

using kestrel::json::Value;

Value unit_value(std::uint64_t i) {
    Value u = Value::object();
    u["id"] = i;
    u["side"] = i % 3 == 0 ? "player" : "enemy";
    u["officer"] = i % 2 ? Value(nullptr) : Value("officer_" + std::to_string(i));
    u["name"] = "\xec\x9e\xa5\xec\x88\x98 " + std::to_string(i);  // Korean name
    u["class"] = "cavalry";
    u["level"] = 12 + i % 20;
    u["exp"] = i * 7 % 100;
    for (const char* k : {"str", "int", "lead", "hp", "max_hp", "mp", "max_mp", "morale"})
        u[k] = static_cast<std::int64_t>(i % 97) - 10;
    u["pos"] = Value::array({i % 40, i % 30});
    u["facing"] = "down";
    u["moved"] = i % 2 == 0;
    u["acted"] = false;
    u["equip"] = {{"weapon", "iron_sword"}, {"armor", nullptr}, {"accessory", nullptr}};
    u["statuses"] = Value::array();
    u["ai"] = "aggressive";
    u["ai_target"] = nullptr;
    u["ai_pos"] = nullptr;
    u["commander"] = false;
    u["lord"] = i == 0;
    u["tag"] = nullptr;
    u["group"] = nullptr;
    u["state"] = "active";
    u["portrait"] = nullptr;
    u["drop"] = nullptr;
    return u;
}

// A save-like document of about 5 MB: a battle with its units and a long replay of events.
const std::string& save_text() {
    static const std::string text = [] {
        Value battle = Value::object();
        battle["battle_id"] = "b01";
        Value units = Value::array();
        for (std::uint64_t i = 0; i < 2000; ++i)
            units.push_back(unit_value(i));
        battle["units"] = std::move(units);
        Value tiles = Value::array();
        for (int i = 0; i < 40 * 30; ++i)
            tiles.push_back(i % 7);
        battle["map"] = {
            {"width", 40}, {"height", 30}, {"terrain_ids", {"plain", "forest"}}, {"tiles", tiles}};
        battle["rng"] = {{"state", UINT64_MAX}};
        battle["gold_found"] = INT64_MIN;
        Value save = {
            {"version", 4}, {"pack_id", "base"}, {"battle", std::move(battle)}, {"events", Value::array()}};
        auto& events = save["events"];
        while (true) {
            for (std::uint64_t i = 0; i < 5000; ++i) {
                events.push_back({{"Moved", {{"unit", i}, {"path", {{1, 2}, {1, 3}, {2, 3}}}}}});
                events.push_back({{"Strike",
                                   {{"attacker", i},
                                    {"target", i + 1},
                                    {"damage", -17},
                                    {"critical", false},
                                    {"text", "\"\xed\x9a\xa8\xea\xb3\xbc\"\n"}}}});
                events.push_back("Victory");
            }
            std::string t = kestrel::json::write_compact(save);
            if (t.size() >= 5'000'000) return t;
        }
    }();
    return text;
}

void BM_JsonParseSave(benchmark::State& state) {
    const std::string& text = save_text();
    for (auto _ : state) {
        auto v = kestrel::json::parse(text);
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonParseSave)->Unit(benchmark::kMillisecond);

void BM_JsonWriteSave(benchmark::State& state) {
    const std::string& text = save_text();
    const Value v = *kestrel::json::parse(text);
    for (auto _ : state) {
        std::string out = kestrel::json::write_compact(v);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonWriteSave)->Unit(benchmark::kMillisecond);

}  // namespace
