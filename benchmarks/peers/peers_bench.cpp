// Our JSON and TOML readers and writers timed beside other libraries on the same documents, in one run:
// a save-like JSON text (64-bit integers, escapes, Korean texts, a long event list) and a pack-like TOML
// text (Korean texts, inline tables, arrays of tables), about 5 MB each.
//
// Each reader's time is that of a parse and the freeing of what it built (manual time; the input is ready
// before the clock starts); the counters split it (`parse_ms`, `free_ms`, per iteration) and give the peak
// heap bytes of one parse (`peak_MB`) and that peak over the document's size (`peak_x`).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <simdjson.h>
#include <toml++/toml.h>
#include <nlohmann/json.hpp>

#include "../documents.hpp"
#include "heap_count.hpp"
#include "kestrel/json/parse.hpp"
#include "kestrel/json/record.hpp"
#include "kestrel/json/write.hpp"
#include "kestrel/toml/parse.hpp"

namespace {

using Clock = std::chrono::steady_clock;

const std::string& json_text() {
    return bench_save::save_text();
}

const std::string& toml_text() {
    return bench_pack::pack_text();
}

// ---- the readers: each makes a document from a text and gives it back whole -------------------------------

struct OursJson {
    static auto parse(const std::string& text) {
        auto d = kestrel::json::parse(text);
        if (!d) std::abort();
        return std::move(*d);
    }
};

// Straight from the text to the save's records (our reader's real use).
struct OursJsonRecords {
    static auto parse(const std::string& text) {
        auto s = kestrel::json::from_text<bench_save::Save>(text);
        if (!s) std::abort();
        return std::move(*s);
    }
};

template <unsigned Flags>
struct RapidJson {
    static auto parse(const std::string& text) {
        auto d = std::make_unique<rapidjson::Document>();
        d->Parse<Flags>(text.data(), text.size());
        if (d->HasParseError()) std::abort();
        return d;
    }
};

const simdjson::padded_string& padded_json() {
    static const simdjson::padded_string padded(json_text());
    return padded;
}

// A parser of its own for each document, so that freeing the document frees the parser's buffers.
struct SimdJsonFresh {
    struct Doc {
        std::unique_ptr<simdjson::dom::parser> parser;
        simdjson::dom::element root;
    };
    static Doc parse(const std::string&) {
        Doc d{std::make_unique<simdjson::dom::parser>(), {}};
        if (d.parser->parse(padded_json()).get(d.root) != simdjson::SUCCESS) std::abort();
        return d;
    }
};

struct NlohmannJson {
    static auto parse(const std::string& text) { return nlohmann::json::parse(text); }
};

struct OursToml {
    static auto parse(const std::string& text) {
        auto d = kestrel::toml::parse(text);
        if (!d) std::abort();
        return std::move(*d);
    }
};

struct TomlPlusPlus {
    static auto parse(const std::string& text) { return toml::parse(text); }
};

template <class Lib>
void read_bench(benchmark::State& state, const std::string& text) {
    double parse_seconds = 0;
    double free_seconds = 0;
    const auto seconds = [](auto d) { return std::chrono::duration<double>(d).count(); };
    for (auto _ : state) {
        const auto t0 = Clock::now();
        std::optional doc(Lib::parse(text));
        benchmark::DoNotOptimize(doc);
        const auto t1 = Clock::now();
        doc.reset();
        const auto t2 = Clock::now();
        parse_seconds += seconds(t1 - t0);
        free_seconds += seconds(t2 - t1);
        state.SetIterationTime(seconds(t2 - t0));
    }
    // From a cold start: our arenas keep freed chunks for the next document.
    kestrel::json::release_cached_memory();
    heap_count::start();
    {
        std::optional doc(Lib::parse(text));
        benchmark::DoNotOptimize(doc);
    }
    const std::size_t peak = heap_count::stop();
    const auto n = static_cast<double>(state.iterations());
    state.counters["parse_ms"] = parse_seconds * 1000 / n;
    state.counters["free_ms"] = free_seconds * 1000 / n;
    state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
    state.counters["peak_x"] = static_cast<double>(peak) / static_cast<double>(text.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The time of one iteration is the parse and the free together; the counters split it.
template <class Lib>
void register_reader(const char* name, const std::string& (*text)()) {
    benchmark::RegisterBenchmark(name, [text](benchmark::State& s) { read_bench<Lib>(s, text()); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

// ---- the writers: each writes the compact text of the save from what it reads -----------------------------

template <class Make, class Write>
void write_bench(benchmark::State& state, Make make, Write write) {
    const auto source = make();
    std::size_t size = 0;
    for (auto _ : state) {
        auto out = write(source);
        size = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

template <class Make, class Write>
void register_writer(const char* name, Make make, Write write) {
    benchmark::RegisterBenchmark(name, [make, write](benchmark::State& s) {
        write_bench(s, make, write);
    })->Unit(benchmark::kMillisecond);
}

int register_all() {
    register_reader<OursJson>("json_read/kestrel", json_text);
    register_reader<OursJsonRecords>("json_read/kestrel_to_records", json_text);
    register_reader<RapidJson<rapidjson::kParseValidateEncodingFlag>>("json_read/rapidjson_validating",
                                                                      json_text);
    register_reader<RapidJson<rapidjson::kParseDefaultFlags>>("json_read/rapidjson_default", json_text);
    register_reader<SimdJsonFresh>("json_read/simdjson_dom", json_text);
    register_reader<NlohmannJson>("json_read/nlohmann", json_text);

    register_writer(
        "json_write/kestrel_from_records", [] { return &bench_save::save(); },
        [](const bench_save::Save* s) { return kestrel::json::to_text(*s); });
    register_writer(
        "json_write/kestrel_from_document", [] { return OursJson::parse(json_text()); },
        [](const auto& d) { return kestrel::json::write_compact(d); });
    register_writer(
        "json_write/rapidjson", [] { return RapidJson<0>::parse(json_text()); },
        [](const auto& d) {
            rapidjson::StringBuffer buffer;
            rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
            d->Accept(writer);
            return std::string(buffer.GetString(), buffer.GetSize());
        });
    register_writer(
        "json_write/simdjson", [] { return std::make_shared<SimdJsonFresh::Doc>(SimdJsonFresh::parse({})); },
        [](const auto& d) { return simdjson::minify(d->root); });
    register_writer(
        "json_write/nlohmann", [] { return NlohmannJson::parse(json_text()); },
        [](const nlohmann::json& d) { return d.dump(); });

    register_reader<OursToml>("toml_read/kestrel", toml_text);
    register_reader<TomlPlusPlus>("toml_read/tomlplusplus", toml_text);
    return 0;
}

const int registered = register_all();

}  // namespace
