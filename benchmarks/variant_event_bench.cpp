// Reading the scripted part of a battle file: a list of events, each with a trigger and a list of actions
// (one of them a `when` block holding further actions), and the victory and defeat conditions.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "kestrel/read/reader.hpp"
#include "kestrel/toml/parse.hpp"
#include "kestrel/variant/action.hpp"
#include "kestrel/variant/condition.hpp"
#include "kestrel/variant/trigger.hpp"

namespace bench_events {

using namespace kestrel;

// One [[event]] table of the script: what sets it off and the actions that follow.
struct Event {
    variant::Trigger trigger;
    std::vector<variant::EventAction> actions;
};

// Maps the TOML keys to the members. The Tag argument carries just the type, which is how the
// overloads for Event and Script are told apart.
constexpr auto describe(read::Tag<Event>) {
    return read::record("Event", read::lenient, read::field("trigger", &Event::trigger),
                        read::field("actions", &Event::actions));
}

struct Script {
    std::vector<variant::Condition> victory;
    std::vector<variant::Condition> defeat;
    std::vector<Event> event;
};

constexpr auto describe(read::Tag<Script>) {
    using read::defaulted;
    using read::field;
    // The three lists are marked defaulted, unlike the two fields of Event.
    return read::record("Script", read::lenient, field("victory", &Script::victory, defaulted),
                        field("defeat", &Script::defeat, defaulted),
                        field("event", &Script::event, defaulted));
}

// Builds a script with the given number of events. The text depends on that number alone, so runs
// are comparable.
std::string synthetic_script(int events) {
    // The two condition lists have to come before the first [[event]]: in TOML, a key after a
    // table header belongs to that table. This part does not pass through fmt, so its braces are
    // single.
    std::string out =
        "victory = [{type = \"defeat_commander\"}, {type = \"reach\", who = \"lord\", pos = [12, 3], to = "
        "[14, 5]}]\n"
        "defeat = [{type = \"unit_retreated\", target = \"lord\"}, [\"survive_turns\", 30]]\n\n";
    // Five trigger shapes used in turn, the last in the short array form. Doubled braces are fmt's
    // escape for literal ones; {0} is the event number and {1} that number modulo 100. Event 7
    // takes shape 7 % 5 = 2 and becomes a reach trigger at [7, 7]; event 104 takes shape 4 with
    // the value 4.
    static const char* triggers[] = {
        "{{type = \"turn_start\", turn = {0}, side = \"enemy\"}}",
        "{{type = \"unit_defeated\", target = \"captain_{0}\"}}",
        "{{type = \"reach\", pos = [{0}, 7], radius = 2}}",
        "{{type = \"adjacent\", a = \"hero\", b = \"captain_{0}\"}}",
        "[\"hp_below\", \"lord\", {1}]",
    };
    for (int i = 0; i < events; ++i) {
        // The pattern is picked at run time, so fmt::runtime is needed to get past fmt's
        // compile-time format check.
        out += "[[event]]\ntrigger = " + fmt::format(fmt::runtime(triggers[i % 5]), i, i % 100) + "\n";
        // Five actions per event, with three more nested in the `when` block, in both table and
        // array form. The numbers in the names keep the events distinct, and the gold is i * 25,
        // so event 4 gives 100.
        out += fmt::format(
            "actions = [\n"
            "  {{type = \"drama\", scene = \"scene_{0}\"}},\n"
            "  {{type = \"set_ai\", target = \"wave_{0}\", ai = \"guard\", ai_pos = [{0}, 4]}},\n"
            "  [\"give_gold\", {1}],\n"
            "  {{type = \"when\", when = [{{flag = \"met_{0}\", cmp = \">=\", value = 2}}], unless = "
            "[[\"fled\"]], "
            "actions = [\n"
            "    {{type = \"set_terrain\", pos = [{0}, 9], terrain = \"bridge\", image = \"broken\"}},\n"
            "    {{type = \"halve\", side = \"enemy\", stat = \"morale\"}},\n"
            "    [\"set_flag\", \"seen_{0}\", 1],\n"
            "  ]}},\n"
            "  {{type = \"set_objective\", text = \"Hold the bridge until turn {0}\"}},\n"
            "]\n\n",
            i, i * 25);
    }
    return out;
}

void BM_ReadBattleEvents(benchmark::State& state) {
    const std::string text = synthetic_script(static_cast<int>(state.range(0)));
    // Parsed once before the loop, so the timing covers turning the document tree into a Script
    // and not the TOML parsing.
    auto doc = toml::parse(text);
    if (!doc) {
        state.SkipWithError("synthetic script does not parse");
        return;
    }
    for (auto _ : state) {
        auto script = read::read<Script>(*doc);
        benchmark::DoNotOptimize(script);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    // Items are events, which makes the rates of the different sizes comparable.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// From 100 to 3,000 events, to show whether the time grows in step with the script.
BENCHMARK(BM_ReadBattleEvents)->Arg(100)->Arg(300)->Arg(1000)->Arg(3000);

// Parses the text anew in each iteration as well. Compared with the benchmark above at 100 and
// 1,000 events, the extra time is the parser's share.
void BM_ParseAndReadBattleEvents(benchmark::State& state) {
    const std::string text = synthetic_script(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto doc = toml::parse(text);
        auto script = read::read<Script>(*doc);
        benchmark::DoNotOptimize(script);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParseAndReadBattleEvents)->Arg(100)->Arg(1000);

}  // namespace bench_events
