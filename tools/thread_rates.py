#!/usr/bin/env python3
"""Node rates of the strong style on 1, 2, 4 ... threads, under UCI.

Each round searches every position for a fixed time (go movetime) once with
each number of threads, in turn, so that a change of the machine's load
touches all of them alike; a rate is the nodes over the time of the last
thinking line (both summed over the positions), and the share is that of
the one-thread rate of the same round. The positions are those of the bench
command unless --fen names one.

    tools/thread_rates.py build/grelm --threads 1 2 4 --movetime 2000 --rounds 3
    tools/thread_rates.py build/grelm --fen "FEN" --movetime 10000 --rounds 3
"""
import argparse
import statistics
import subprocess

BENCH = [
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
    "rnbqkb1r/pp2pppp/3p1n2/8/3NP3/8/PPP2PPP/RNBQKB1R w KQkq - 1 5",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "2rq1rk1/pb1nbppp/1p2pn2/2pp4/2PP4/1PN1PN2/PB2BPPP/2RQ1RK1 w - - 0 11",
    "r1b1k2r/ppppnppp/2n2q2/2b5/3NP3/2P1B3/PP3PPP/RN1QKB1R w KQkq - 0 7",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "8/5pk1/6p1/R6p/7P/6P1/r4PK1/8 w - - 0 45",
    "8/8/1p1k4/p1p5/P1P1K3/1P6/8/8 w - - 0 1",
    "8/8/8/3k4/8/8/8/2Q1K3 w - - 0 1",
]


def search(binary, threads, fen, movetime):
    """Nodes and milliseconds of the last thinking line of one search."""
    script = (f"uci\nsetoption name OwnBook value false\nsetoption name Style value strong\n"
              f"setoption name Threads value {threads}\nucinewgame\nisready\n"
              f"position fen {fen}\ngo movetime {movetime}\n")
    proc = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    proc.stdin.write(script)
    proc.stdin.flush()
    nodes = millis = 0
    for line in proc.stdout:
        words = line.split()
        if words and words[0] == "info" and "nodes" in words and "time" in words:
            nodes = int(words[words.index("nodes") + 1])
            millis = int(words[words.index("time") + 1])
        if words and words[0] == "bestmove":
            break
    proc.stdin.write("quit\n")
    proc.stdin.close()
    proc.wait()
    return nodes, millis


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("binary")
    p.add_argument("--threads", type=int, nargs="+", default=[1, 2, 4])
    p.add_argument("--movetime", type=int, default=2000, help="milliseconds a position")
    p.add_argument("--rounds", type=int, default=3)
    p.add_argument("--fen", help="one position instead of the bench positions")
    args = p.parse_args()
    fens = [args.fen] if args.fen else BENCH
    shares = {t: [] for t in args.threads}
    rates = {t: [] for t in args.threads}
    for r in range(args.rounds):
        this = {}
        for t in args.threads:
            nodes = millis = 0
            for fen in fens:
                n, ms = search(args.binary, t, fen, args.movetime)
                nodes += n
                millis += ms
            this[t] = 1000.0 * nodes / max(millis, 1)
            rates[t].append(this[t])
        base = this[args.threads[0]]
        for t in args.threads:
            shares[t].append(this[t] / base)
        print(f"round {r + 1}: " + ", ".join(f"{t}T {this[t] / 1e6:.2f} Mnps ({this[t] / base:.2f})"
                                               for t in args.threads), flush=True)
    print("median: " + ", ".join(f"{t}T {statistics.median(rates[t]) / 1e6:.2f} Mnps, share "
                                 f"{statistics.median(shares[t]):.2f}" for t in args.threads))


if __name__ == "__main__":
    main()
