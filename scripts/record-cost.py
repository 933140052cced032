#!/usr/bin/env python3
"""Measures what records cost the build.

Compiles, with the flags of a test file of the given build directory, a generated test of N ten-field
records (each read from TOML and round-tripped through JSON) and the same test without records, and a
file that includes only kestrel/pack/battle.hpp. Prints user CPU seconds and peak memory of each, and
the cost of one record: (with N records - without) / N.

    scripts/record-cost.py build/release [N]
"""
import json
import os
import shlex
import subprocess
import sys
import tempfile

FIELDS = """\
struct Rec{i} {{
    std::string id;
    std::string name;
    std::int32_t atk = 0;
    std::uint32_t level = 0;
    std::int64_t gold = 0;
    bool lord = false;
    std::optional<std::string> portrait;
    std::vector<std::string> tags;
    std::map<std::string, std::uint32_t, std::less<>> counts;
    Kind kind = Kind::Alpha;
    bool operator==(const Rec{i}&) const = default;
}};
constexpr auto describe(read::Tag<Rec{i}>) {{
    using read::defaulted;
    using read::field;
    return read::record("Rec{i}", read::lenient, field("id", &Rec{i}::id), field("name", &Rec{i}::name, defaulted),
                        field("atk", &Rec{i}::atk), field("level", &Rec{i}::level),
                        field("gold", &Rec{i}::gold, defaulted), field("lord", &Rec{i}::lord, defaulted).with(read::omit_when_false),
                        field("portrait", &Rec{i}::portrait, read::optional),
                        field("tags", &Rec{i}::tags, defaulted), field("counts", &Rec{i}::counts, defaulted),
                        field("kind", &Rec{i}::kind, defaulted));
}}
"""

TEST = """\
TEST(Generated, Rec{i}) {{
    auto r = read::from_toml_text<Rec{i}>(kText);
    ASSERT_TRUE(r.has_value());
    auto back = json::from_text<Rec{i}>(json::to_text(*r));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, *r);
}}
"""

HEAD = """\
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kestrel/json/record.hpp"
#include "kestrel/read/document.hpp"

namespace gen {
using namespace kestrel;
enum class Kind : std::uint8_t { Alpha, Beta };
constexpr auto describe(read::Tag<Kind>) { return read::enumeration<Kind>("Kind", "alpha", "beta"); }
[[maybe_unused]] constexpr const char* kText =
    "id = 'a'\\natk = -3\\nlevel = 4\\nlord = true\\nportrait = 'p'\\ntags = ['x']\\ncounts = {{ a = 1 }}\\nkind = 'beta'\\n";
"""

BATTLE_ONLY = """\
#include "kestrel/pack/battle.hpp"

std::size_t count_units(const kestrel::pack::BattleDef& b) { return b.units.size(); }
"""


def compile_command(build_dir):
    with open(os.path.join(build_dir, "compile_commands.json")) as f:
        for entry in json.load(f):
            if entry["file"].endswith("kestrel-core/tests/json_record_test.cpp"):
                return entry
    sys.exit("no compile command for json_record_test.cpp in " + build_dir)


def measure(entry, source_text, work):
    src = os.path.join(work, "probe.cpp")
    with open(src, "w") as f:
        f.write(source_text)
    args = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    if args and os.path.basename(args[0]).endswith(".sh"):
        args = args[1:]  # a compiler launcher
    out = []
    skip = False
    for a in args:
        if skip:
            skip = False
            continue
        if a in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if a in ("-c", "-MD", "-MMD") or a == entry["file"]:
            continue
        out.append(a)
    out += ["-c", src, "-o", os.path.join(work, "probe.o")]
    stats = os.path.join(work, "time.txt")
    subprocess.run(["/usr/bin/time", "-o", stats, "-f", "%U %M"] + out, cwd=entry["directory"], check=True)
    user, peak = open(stats).read().split()[-2:]
    return float(user), int(peak) // 1024


def generated(n):
    text = HEAD
    for i in range(n):
        text += FIELDS.format(i=i)
    text += "}  // namespace gen\n\nnamespace gen {\n"
    for i in range(n):
        text += TEST.format(i=i)
    return text + "}  // namespace gen\n"


def main():
    build_dir = os.path.abspath(sys.argv[1])
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    entry = compile_command(build_dir)
    with tempfile.TemporaryDirectory() as work:
        t0, m0 = measure(entry, generated(0), work)
        tn, mn = measure(entry, generated(n), work)
        tb, mb = measure(entry, BATTLE_ONLY, work)
    print(f"generated test, no records:   {t0:6.2f} s  {m0:5d} MB")
    print(f"generated test, {n} records:   {tn:6.2f} s  {mn:5d} MB")
    print(f"one record:                   {(tn - t0) / n:6.2f} s")
    print(f"only kestrel/pack/battle.hpp: {tb:6.2f} s  {mb:5d} MB")


main()
