#!/usr/bin/env python3
"""Writes opening lines for long matches: COUNT distinct lines of PLIES plies
taken at random from a PGN file of games (the shared master games), each as
a game of its own ending in '*', as the match runners read them.

    tools/match/make_openings.py GAMES.pgn[.gz] OUT.pgn [--plies 8] [--count 1000] [--seed 7]

The games are cut by pgn-extract (Debian's package), which checks every move.
"""
import argparse
import gzip
import random
import re
import subprocess
import sys

RESULTS = {"1-0", "0-1", "1/2-1/2", "*"}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("games")
    parser.add_argument("out")
    parser.add_argument("--plies", type=int, default=8)
    parser.add_argument("--count", type=int, default=1000)
    parser.add_argument("--seed", type=int, default=7)
    args = parser.parse_args()

    opener = gzip.open if args.games.endswith(".gz") else open
    with opener(args.games, "rb") as f:
        text = f.read()
    cut = subprocess.run(
        ["pgn-extract", "-s", "--plylimit", str(args.plies), "-C", "-N", "-V", "--noresults"],
        input=text, capture_output=True, check=True).stdout.decode("utf-8", "replace")

    lines, seen = [], set()
    for game in re.split(r"\n(?=\[)", cut):
        if "\n\n" not in game:
            continue
        moves = [re.sub(r"^\d+\.+", "", w) for w in game.split("\n\n", 1)[1].split()]
        moves = [m for m in moves if m and m not in RESULTS]
        key = " ".join(moves)
        if len(moves) == args.plies and key not in seen:
            seen.add(key)
            lines.append(moves)
    random.Random(args.seed).shuffle(lines)
    lines = lines[:args.count]
    if len(lines) < args.count:
        print(f"only {len(lines)} distinct lines", file=sys.stderr)
    with open(args.out, "w") as out:
        for n, moves in enumerate(lines, 1):
            text = " ".join((f"{i // 2 + 1}. " if i % 2 == 0 else "") + m for i, m in enumerate(moves))
            out.write(f'[Event "opening {n}"]\n[Result "*"]\n\n{text} *\n\n')
    return 0


if __name__ == "__main__":
    sys.exit(main())
