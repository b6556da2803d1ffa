#!/usr/bin/env python3
"""Feeds random and hostile input to a grelm binary for a bounded time.

  tools/fuzz_console.py BINARY [--mode lines|xboard|save] [--seconds N] [--seed N]

lines/xboard: random console lines (near-moves, commands with extreme
numbers, file prompts with odd names, binary bytes, very long lines), with
the engine moving quickly or in force mode. save: a valid save file with a
few bytes changed, restored, then played on. Meant for the sanitizer build
(-DGRELM_SANITIZE=ON): every run that exits non-zero, reports a sanitizer
error or hangs is written to the --out directory. Long searches asked for on
purpose (a huge perft depth or time control) are left out of the mix.
"""
import argparse
import os
import random
import struct
import subprocess
import sys
import tempfile
import time

ENV = dict(os.environ, ASAN_OPTIONS="exitcode=99:detect_leaks=0",
           UBSAN_OPTIONS="exitcode=98:print_stacktrace=1")
WORDS = ["new\nlevel 100 1 0", "force", "go", "white", "black", "xboard", "post", "nodes", "nps",
         "book", "d", "help", "?", "pgnin", "load", "result 1-0\nlevel 100 1 0", "time 100",
         "otim 100", "time -5", "otim -99999999999", "level -5 -9999999999 99999999999",
         "level 0 0 0", "level", "time", "otim", "perft 2", "perft -1", "perft", "#x"]
PROMPTS = ["read", "save", "restore", "pgnout"]
NAMES = ["/nonexistent/x", "/tmp", ".", "", "/dev/null", "s.sav", "cmds.txt", "a" * 300, "l.pgn"]


def near_move(rng):
    sq = lambda: rng.choice("abcdefghij") + rng.choice("0123456789")
    return rng.choice([
        lambda: sq() + sq() + rng.choice(["", "q", "k", "=Q", "x"]),
        lambda: rng.choice("KQRBNP") + rng.choice(["", "x", "a", "1"]) + sq() + rng.choice(["", "+", "#"]),
        lambda: rng.choice(["O-O", "O-O-O", "0-0", "O-O-O-O", "o-o", "O-"]),
        lambda: rng.choice("abcdefgh") + "x" + sq() + rng.choice(["", "e.p.", "ep", "=Q", "=K"]),
        lambda: "".join(rng.choice("KQRBNxabcdefgh12345678=+#-O0") for _ in range(rng.randint(1, 12))),
    ])()


def console_input(rng, xboard):
    lines = ["xboard"] if xboard else []
    lines += ["level 100 1 0"] + (["force"] if rng.random() < 0.5 else [])
    for _ in range(rng.randint(10, 200)):
        k = rng.random()
        if k < 0.45:
            line = near_move(rng)
        elif k < 0.7:
            line = rng.choice(WORDS)
        elif k < 0.78:
            prompt = rng.choice(PROMPTS)
            line = prompt + "\n" + rng.choice(NAMES)
        elif k < 0.86:
            line = bytes(rng.randrange(1, 256) for _ in range(rng.randint(0, 40))).replace(
                b"\n", b"").decode("latin-1")
        elif k < 0.92:
            line = near_move(rng) * rng.randint(20, 400)
        else:
            line = "e2e4\0" + rng.choice(WORDS).upper()
        lines.append(line)
    return ("\n".join(lines) + "\nquit\n").encode("latin-1"), {}


def save_input(rng, base):
    data = bytearray(base)
    for _ in range(rng.randint(1, 4)):
        off = rng.randrange(11, len(data) - 4)
        if 5931 <= off < 5967:
            continue  # the time control: a long one is no fault
        if rng.random() < 0.5:
            data[off] ^= 1 << rng.randrange(8)
        else:
            off -= (off - 11) % 4  # the 32-bit fields start at offset 11
            value = rng.choice([0x7FFFFFFF, -0x80000000, -1, 1000, rng.randrange(-2**31, 2**31)])
            data[off:off + 4] = struct.pack("<i", value)
    after = [b"go\n", b"force\nNc3\ngo\n", b"perft 2\n", b"pgnout\nl.pgn\n", b"white\ngo\n",
             b"save\ns2.sav\nrestore\ns2.sav\n", b"xboard\ngo\n"]
    cmds = b"level 100 1 0\nrestore\nf.sav\n" + b"".join(
        rng.choice(after) for _ in range(rng.randint(1, 5))) + b"go\nquit\n"
    return cmds, {"f.sav": bytes(data)}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binary")
    ap.add_argument("--mode", choices=["lines", "xboard", "save"], default="lines")
    ap.add_argument("--seconds", type=float, default=60)
    ap.add_argument("--seed", type=int, default=int(time.time()))
    ap.add_argument("--out", default=tempfile.gettempdir())
    args = ap.parse_args()
    rng = random.Random(args.seed)
    binary = os.path.abspath(args.binary)
    base = None
    if args.mode == "save":
        with tempfile.TemporaryDirectory() as d:
            subprocess.run([binary], input=b"level 100 1 0\ne4\nd4\nNf3\nsave\nb.sav\nquit\n",
                           cwd=d, capture_output=True, env=ENV)
            base = open(os.path.join(d, "b.sav"), "rb").read()
    start, runs, faults = time.time(), 0, 0
    while time.time() - start < args.seconds and faults < 5:
        stdin, files = (save_input(rng, base) if base else console_input(rng, args.mode == "xboard"))
        with tempfile.TemporaryDirectory() as d:
            for name, data in files.items():
                open(os.path.join(d, name), "wb").write(data)
            try:
                p = subprocess.run([binary], input=stdin, cwd=d, capture_output=True, timeout=60,
                                   env=ENV)
                bad = p.returncode != 0 or b"runtime error" in p.stderr or b"Sanitizer" in p.stderr
                what, err = ("status %d" % p.returncode, p.stderr) if bad else (None, b"")
            except subprocess.TimeoutExpired:
                what, err = "hang", b""
        if what:
            faults += 1
            stem = os.path.join(args.out, "grelm-fuzz-%d-%d" % (args.seed, runs))
            open(stem + ".stdin", "wb").write(stdin)
            for name, data in files.items():
                open(stem + "." + name, "wb").write(data)
            print("FAULT (%s): %s.*" % (what, stem))
            sys.stdout.write(err.decode(errors="replace")[-2000:])
        runs += 1
    print("%d runs, %d faults, seed %d" % (runs, faults, args.seed))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
