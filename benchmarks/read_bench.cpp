// Reading a rules-like file of 300 records through the generic reader: each record has texts, integers,
// an enumeration, an optional text, a table of integers, a range specification and a list of effects.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "kestrel/pack/decode.hpp"
#include "kestrel/read/reader.hpp"
#include "kestrel/toml/parse.hpp"
#include "kestrel/variant/effect.hpp"
#include "kestrel/variant/range_spec.hpp"

namespace bench {

using namespace kestrel;

enum class Kind : std::uint8_t { Attack, Heal, Support };
// The texts stand in the order of the enumerators, so a new kind needs its text at the same place.
// They are lower case, unlike the enumerator names.
constexpr auto describe(read::Tag<Kind>) {
    return read::enumeration<Kind>("Kind", "attack", "heal", "support");
}

struct Entry {
    std::string id;
    std::string name;
    std::string hanja;
    Kind kind = Kind::Attack;
    std::int32_t mp = 0;
    variant::RangeSpec range;
    std::optional<std::string> element;
    std::vector<variant::Effect> effects;
    // std::less<> allows lookups by string_view or literal without building a std::string.
    std::map<std::string, std::uint8_t, std::less<>> cost;
    std::vector<std::string> tags;
    std::uint32_t price = 0;
    std::string desc;
};

constexpr auto describe(read::Tag<Entry>) {
    using read::defaulted;
    using read::field;
    // Lenient, because each synthetic record carries an unknown_key that is not described here.
    // Id, name, kind, mp, range and effects have no mark, so they differ from the fields that are
    // defaulted or optional; synthetic_file() writes those six in every record.
    return read::record("Entry", read::lenient, field("id", &Entry::id), field("name", &Entry::name),
                        field("hanja", &Entry::hanja, defaulted), field("kind", &Entry::kind),
                        field("mp", &Entry::mp), field("range", &Entry::range),
                        field("element", &Entry::element, read::optional), field("effects", &Entry::effects),
                        field("cost", &Entry::cost, defaulted), field("tags", &Entry::tags, defaulted),
                        field("price", &Entry::price, defaulted), field("desc", &Entry::desc, defaulted));
}

struct EntriesFile {
    std::vector<Entry> entry;
};

constexpr auto describe(read::Tag<EntriesFile>) {
    return read::record("EntriesFile", read::strict,
                        read::field("entry", &EntriesFile::entry, read::defaulted));
}

// Varies the records so that the reader meets different shapes. Record 7, for example, is a "heal"
// with mp 7, price 70, a range of six offsets and no element, while record 0 is an "attack" with a
// named range and the element "fire".
std::string synthetic_file(int records) {
    static const char* kinds[] = {"attack", "heal", "support"};
    std::string out;
    for (int i = 0; i < records; ++i) {
        out += fmt::format(
            "[[entry]]\nid = \"entry_{0}\"\nname = \"항목 {0}\"\nhanja = \"項目\"\nkind = \"{1}\"\n", i,
            kinds[i % 3]);
        out += fmt::format("mp = {}\nprice = {}\ndesc = \"A synthetic record used to time the reader.\"\n",
                           i % 40, i * 10);
        // Even records give the range as a name and odd ones as a list of offsets, so both forms
        // of RangeSpec are read equally often.
        if (i % 2 == 0) {
            out += "range = \"adjacent4\"\n";
        } else {
            out += "range = [[1, 0], [-1, 0], [0, 1], [0, -1], [2, 0], [-2, 0]]\n";
        }
        // Two of three records leave the key out, which exercises the optional field.
        if (i % 3 == 0) out += "element = \"fire\"\n";
        out += fmt::format(
            "effects = [{{ type = \"damage\", power = {} }}, {{ type = \"status\", status = \"confused\", "
            "turns = 2 }}]\n",
            i);
        // Appended without fmt, so the braces are single here and doubled in the effects above.
        out +=
            "tags = [\"a\", \"b\", \"c\"]\ncost = { foot = 1, horse = 2, boat = 3 }\nunknown_key = [1, 2, "
            "3]\n\n";
    }
    return out;
}

// Times the reader alone: the text is parsed once before the loop, and each iteration reads
// records from that same document.
void BM_ReadRecords(benchmark::State& state) {
    const std::string text = synthetic_file(300);
    auto doc = toml::parse(text);
    if (!doc) {
        state.SkipWithError("synthetic file does not parse");
        // Returns before the loop, which dereferences doc.
        return;
    }
    for (auto _ : state) {
        auto r = read::read<EntriesFile>(*doc);
        // The record count is checked too, so a read that succeeds but loses entries is not timed
        // as a good one. The test of r comes first because r->entry needs a value.
        if (!r || r->entry.size() != 300) state.SkipWithError("synthetic file does not read");
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations() * 300);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ReadRecords);

// Starts from the text in each iteration; the difference from BM_ReadRecords is roughly the cost
// of parsing.
void BM_ParseAndReadRecords(benchmark::State& state) {
    const std::string text = synthetic_file(300);
    for (auto _ : state) {
        auto r = pack::from_toml_str<EntriesFile>("entries.toml", text);
        if (!r) state.SkipWithError("synthetic file does not read");
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations() * 300);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseAndReadRecords);

// The error path: a file whose last record fails renders one error against the shared source.
void BM_ReadRecordsFailingAtTheEnd(benchmark::State& state) {
    // The added record spells its kind "Attack", which is not among the three texts, and also
    // lacks mp, range and effects. It comes last, so the 300 good records stand before it.
    const std::string text = synthetic_file(300) + "[[entry]]\nid = \"x\"\nname = \"y\"\nkind = \"Attack\"\n";
    for (auto _ : state) {
        auto r = pack::from_toml_str<EntriesFile>("entries.toml", text);
        // The result is not checked, since failure is the expected outcome here.
        benchmark::DoNotOptimize(r);
    }
    // The 300 good records and the failing one.
    state.SetItemsProcessed(state.iterations() * 301);
}
BENCHMARK(BM_ReadRecordsFailingAtTheEnd);

}  // namespace bench
