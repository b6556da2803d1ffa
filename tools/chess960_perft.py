#!/usr/bin/env python3
"""Compares grelm-tool's perft with stockfish's on Chess960 positions.

usage: tools/chess960_perft.py GRELM_TOOL DEPTH [FEN...]

Without FENs it takes the start positions 0..959 given by --starts A:B
(default 0:960 in steps of 37). Stockfish's counts are per depth; grelm-tool's
are cumulative, so each depth's stockfish count is added up. Prints each
position's counts and exits 1 on any difference.
"""
import subprocess
import sys

STOCKFISH = "/usr/games/stockfish"


def stockfish_counts(fen, depth):
    lines = ["uci", "setoption name UCI_Chess960 value true", f"position fen {fen}"]
    for d in range(1, depth + 1):
        lines.append(f"go perft {d}")
    lines.append("isready")
    out = subprocess.run([STOCKFISH], input="\n".join(lines) + "\n", capture_output=True,
                         text=True, check=True).stdout
    return [int(l.split(":")[1]) for l in out.splitlines() if l.startswith("Nodes searched")]


def grelm_count(tool, fen, depth):
    out = subprocess.run([tool, "perft", "--chess960", fen, str(depth)], capture_output=True,
                         text=True, check=True).stdout
    return int(out.strip())


def start_fen(n):
    rank = ["."] * 8
    rank[2 * (n % 4) + 1] = "B"
    n //= 4
    rank[2 * (n % 4)] = "B"
    n //= 4
    def place(index, piece):
        free = [f for f in range(8) if rank[f] == "."]
        rank[free[index]] = piece
    place(n % 6, "Q")
    n //= 6
    a, b = [(0, 1), (0, 2), (0, 3), (0, 4), (1, 2), (1, 3), (1, 4), (2, 3), (2, 4), (3, 4)][n]
    place(a, "N")
    place(b - 1, "N")
    for piece in "RKR":
        place(0, piece)
    white = "".join(rank)
    return f"{white.lower()}/pppppppp/8/8/8/8/PPPPPPPP/{white} w KQkq - 0 1"


def main():
    args = sys.argv[1:]
    starts = "0:960:37"
    if "--starts" in args:
        i = args.index("--starts")
        starts = args[i + 1]
        del args[i:i + 2]
    tool, depth, fens = args[0], int(args[1]), args[2:]
    if not fens:
        a, b, *step = [int(x) for x in starts.split(":")]
        fens = [start_fen(n) for n in range(a, b, step[0] if step else 1)]
    bad = 0
    for fen in fens:
        sf = stockfish_counts(fen, depth)
        ours = grelm_count(tool, fen, depth)
        ok = ours == sum(sf)
        bad += not ok
        print(f"{'ok ' if ok else 'BAD'} {fen} stockfish {sf} grelm cumulative {ours}")
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
