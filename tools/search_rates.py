#!/usr/bin/env python3
"""Node rates of the classic and the strong search on the search benchmark.

Runs each given grelm_bench binary in turn, round after round, so that builds
compared share the machine's moods; prints for each build and position the
best rate of each style over the rounds and the median, over the rounds, of
the strong style's rate as a share of the classic one measured in the same
run. With several builds, the rates are also given against the first.

    tools/search_rates.py --rounds 12 /tmp/old/grelm_bench build/grelm_bench
"""
import argparse
import json
import statistics
import subprocess
import sys

POSITIONS = ["Opening", "Middlegame", "QueensGambit", "Endgame"]


def run(bench):
    out = subprocess.run(
        [bench, "--benchmark_filter=Search(" + "|".join(POSITIONS) + ")",
         "--benchmark_format=json"],
        capture_output=True, text=True, check=True).stdout
    results = {}
    for b in json.loads(out)["benchmarks"]:
        name = b["name"].split("/")[0].removeprefix("BM_")
        results[name] = (b["nodes"], b["real_time"])
    return results


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rounds", type=int, default=10)
    parser.add_argument("bench", nargs="+", help="grelm_bench binaries")
    args = parser.parse_args()
    best = {}
    shares = {}
    for _ in range(args.rounds):
        for bench in args.bench:
            results = run(bench)
            for p in POSITIONS:
                rates = {}
                for style in ("Search", "StrongSearch"):
                    nodes, ms = results[style + p]
                    rate = nodes / ms / 1000.0  # millions a second
                    rates[style] = rate
                    key = (bench, style + p)
                    best[key] = max(best.get(key, 0.0), rate)
                shares.setdefault((bench, p), []).append(rates["StrongSearch"] / rates["Search"])
    first = args.bench[0]
    for bench in args.bench:
        print(bench)
        for p in POSITIONS:
            classic = best[(bench, "Search" + p)]
            strong = best[(bench, "StrongSearch" + p)]
            line = (f"  {p:13s} classic {classic:5.2f} M/s  strong {strong:5.2f} M/s  "
                    f"strong/classic {100 * statistics.median(shares[(bench, p)]):5.1f} %")
            if bench != first:
                line += (f"  against the first: classic "
                         f"{classic / best[(first, 'Search' + p)]:5.3f}, strong "
                         f"{strong / best[(first, 'StrongSearch' + p)]:5.3f}")
            print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
