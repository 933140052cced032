#!/usr/bin/env python3
"""Times the same benchmarks of two kestrel-bench builds, run in turn, and prints each one's median CPU
time and the median of the paired ratios (before / after). On a shared machine one run swings a lot;
runs taken in turn see about the same load, so their ratio holds better than either time.

    benchmarks/compare_builds.py BEFORE AFTER [--runs 5] [--filter REGEX] [--min-time 0.2]
"""

import argparse
import json
import statistics
import subprocess


def run(binary, pattern, min_time):
    out = subprocess.run(
        [binary, f"--benchmark_filter={pattern}", "--benchmark_format=json", f"--benchmark_min_time={min_time}"],
        capture_output=True, text=True, check=True).stdout
    return {b["name"]: b["cpu_time"] for b in json.loads(out)["benchmarks"]}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--filter", default="BM_Ai")
    # A plain number of seconds, which older and newer Google Benchmark releases both read.
    parser.add_argument("--min-time", default="0.2")
    args = parser.parse_args()
    before, after, ratios = {}, {}, {}
    for _ in range(args.runs):
        a = run(args.before, args.filter, args.min_time)
        b = run(args.after, args.filter, args.min_time)
        for name in a.keys() & b.keys():
            before.setdefault(name, []).append(a[name])
            after.setdefault(name, []).append(b[name])
            ratios.setdefault(name, []).append(a[name] / b[name])
    for name in sorted(ratios):
        r = ratios[name]
        print(f"{name:36s} before {statistics.median(before[name]):11.2f}  after {statistics.median(after[name]):11.2f}"
              f"  ratio {statistics.median(r):5.2f} ({min(r):.2f}-{max(r):.2f})")


if __name__ == "__main__":
    main()
