#!/usr/bin/env python3
"""Clocks of the two engines of a tools/match.py run, read from xboard's logs.

    tools/match_clocks.py OUT

For each engine: the mean clock it was given (xboard's "time") before its
20th, 30th, 40th and 60th move, before its last move, the lowest clock it
was ever given, and the time forfeits in OUT/games.pgn. Unfinished games
count with the moves they reached.
"""
import glob
import os
import re
import statistics
import sys

MOVE = re.compile(r"[a-h][1-8][a-h][1-8][qrbn]?")


def clocks(log, index):
    """(move number, centiseconds) given before each move, for engine1 and engine2."""
    opening = moves = 0
    seen_go = False
    given = {"first": [], "second": []}
    with open(log, errors="replace") as f:
        for line in f:
            m = re.match(r"\d+ >(first|second)\s*: (\S+)(?: (\S+))?", line)
            if m:
                who, cmd, arg = m.groups()
                if cmd == "go":
                    seen_go = True
                elif cmd == "time" and arg is not None and arg.lstrip("-").isdigit():
                    given[who].append(((opening + moves) // 2 + 1, int(arg)))
                elif not seen_go and who == "second" and MOVE.fullmatch(cmd):
                    opening += 1  # the opening line, sent before the first go
            elif re.match(r"\d+ <(first|second)\s*: move ", line):
                moves += 1
    # engine1 is White, xboard's first engine, in even games
    one = "first" if index % 2 == 0 else "second"
    two = "second" if one == "first" else "first"
    return given[one], given[two]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip())
    out = sys.argv[1]
    points = (20, 30, 40, 60)
    rows = {1: {}, 2: {}}
    for log in sorted(glob.glob(os.path.join(out, "logs", "game*.log"))):
        index = int(re.search(r"game(\d+)\.log$", log).group(1))
        for engine, given in zip((1, 2), clocks(log, index)):
            if not given:
                continue
            row = rows[engine]
            for point in points:
                later = [t for move, t in given if move >= point]
                if later:
                    row.setdefault(point, []).append(later[0] / 100)
            row.setdefault("last", []).append(given[-1][1] / 100)
            row.setdefault("lowest", []).append(min(t for _, t in given) / 100)
    for engine in (1, 2):
        row = rows[engine]
        parts = ["move %d %.1f s (%d)" % (p, statistics.mean(row[p]), len(row[p]))
                 for p in points if p in row]
        if "last" in row:
            parts.append("last move %.1f s" % statistics.mean(row["last"]))
            parts.append("lowest %.2f s" % min(row["lowest"]))
        print("engine%d: %s" % (engine, ", ".join(parts)))
    pgn = os.path.join(out, "games.pgn")
    text = open(pgn, errors="replace").read() if os.path.exists(pgn) else ""
    print("time forfeits:", len(re.findall(r"(?i)\{[^}]*(on time|time forfeit)[^}]*\}", text)))


if __name__ == "__main__":
    main()
