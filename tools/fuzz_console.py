#!/usr/bin/env python3
"""Feeds random and hostile input to a grelm binary for a bounded time.

  tools/fuzz_console.py BINARY [--mode MODE] [--seconds N] [--seed N] [--out DIR]

Modes:
  lines    random console lines: near-moves, commands with extreme numbers,
           file prompts with odd names, binary bytes, very long lines
  xboard   the same after "xboard" (protocol 1)
  save     a valid save file with a few bytes changed, restored, played on
  book     a small valid book (Grelm's own or polyglot) with records, counts,
           moves or trailer damaged, used for the engine's opening moves
  pgn      game collections with damaged moves, tags, comments and numbers,
           made into a book (-mbook); a book it writes must be well formed
  args     random command lines of options, values and file names
  uci      UCI sessions: positions (long and damaged ones), searches, stops
  xboard2  protocol-2 xboard sessions: usermove, ping, setboard, edit mode,
           undo, analysis, time controls

Meant for the sanitizer build (-DGRELM_SANITIZE=ON). Some runs of the lines,
xboard, save and pgn modes have a small file-size limit, as a full disk
would. A run is a finding when the program dies on a signal, exits with a
status its input does not explain, reports a sanitizer error, hangs (no end
within --timeout seconds), leaves a temporary file, or, in pgn mode, leaves
a damaged book. Each finding's input is written to
--out. Searches asked for on purpose to be long (a deep perft, a fixed depth
beyond a few plies, a long time control) are left out, since the sanitizers
make them legitimately slow. The last line is "N runs, N findings".
"""
import argparse
import os
import random
import re
import resource
import signal
import struct
import subprocess
import sys
import tempfile
import time

# allocator_may_return_null: a refused allocation returns null, as it does
# without the sanitizers, so the program's own message is what is tested.
ENV = dict(os.environ, ASAN_OPTIONS="exitcode=99:detect_leaks=0:allocator_may_return_null=1",
           UBSAN_OPTIONS="exitcode=98:print_stacktrace=1")
SANITIZER_MARKS = (b"runtime error", b"Sanitizer", b"AddressSanitizer")

# ---- Shared material ----

WORDS = ["new\nlevel 100 1 0", "force", "go", "white", "black", "xboard", "post", "nodes", "nps",
         "book", "d", "help", "?", "pgnin", "load", "result 1-0\nlevel 100 1 0", "time 100",
         "otim 100", "time -5", "otim -99999999999", "level -5 -9999999999 99999999999",
         "level 0 0 0", "level", "time", "otim", "perft 2", "perft -1", "perft", "#x",
         "style strong", "style classic", "style", "style x"]
PROMPTS = ["read", "save", "restore", "pgnout"]
NAMES = ["/nonexistent/x", "/tmp", ".", "", "/dev/null", "s.sav", "cmds.txt", "a" * 300, "l.pgn"]

# Openings in algebraic notation, for books and games.
OPENINGS = [
    "e4 e5 Nf3 Nc6 Bb5 a6 Ba4 Nf6 O-O Be7 Re1 b5 Bb3 d6 c3 O-O h3 Nb8 d4 Nbd7",
    "e4 c5 Nf3 d6 d4 cxd4 Nxd4 Nf6 Nc3 a6 Be3 e5 Nb3 Be6 f3 Be7 Qd2 O-O O-O-O Nbd7",
    "d4 d5 c4 e6 Nc3 Nf6 Bg5 Be7 e3 O-O Nf3 h6 Bh4 b6 cxd5 Nxd5 Bxe7 Qxe7 Nxd5 exd5",
    "d4 Nf6 c4 g6 Nc3 Bg7 e4 d6 Nf3 O-O Be2 e5 O-O Nc6 d5 Ne7 Ne1 Nd7 Nd3 f5",
    "e4 e6 d4 d5 Nc3 Bb4 e5 c5 a3 Bxc3+ bxc3 Ne7 Qg4 Qc7 Qxg7 Rg8 Qxh7 cxd4 Ne2 Nbc6",
    "c4 e5 Nc3 Nf6 Nf3 Nc6 g3 d5 cxd5 Nxd5 Bg2 Nb6 O-O Be7 d3 O-O a3 Be6 b4 a5",
    "e4 c6 d4 d5 e5 Bf5 Nf3 e6 Be2 c5 Be3 Nd7 O-O Ne7 c4 dxc4 Na3 Nd5 Nxc4 Be7",
    "Nf3 d5 g3 Nf6 Bg2 c6 O-O Bg4 d3 Nbd7 Nbd2 e5 e4 dxe4 dxe4 Be7 h3 Bh5 Qe1 O-O",
    "e4 e5 f4 exf4 Nf3 g5 h4 g4 Ne5 Nf6 d4 d6 Nd3 Nxe4 Bxf4 Bg7 c3 O-O Nd2 Re8",
    "e4 Nf6 e5 Nd5 d4 d6 Nf3 Bg4 Be2 e6 O-O Be7 c4 Nb6 h3 Bh5 exd6 cxd6 Nc3 O-O",
    "e4 d5 exd5 Qxd5 Nc3 Qa5 d4 Nf6 Nf3 c6 Bc4 Bf5 Bd2 e6 Nd5 Qd8 Nxf6+ Qxf6 Qe2 Nd7",
    "e4 f5 exf5 e5 fxe6 d5 exd5 Nf6 d6 Bxd6 d4 O-O Nf3 Re8+ Be2 c5 dxc5 Bxc5 O-O Qb6",
]

FENS = [
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "rnbqkb1r/pp1p1ppp/5n2/2pPp3/8/8/PPP1PPPP/RNBQKBNR w KQkq e6 0 4",
    "8/P6k/8/8/8/8/6p1/K7 w - - 0 1",
    "4k3/8/8/8/8/8/8/4K2R w K - 99 80",
    "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",
    "k7/8/1K6/8/8/8/8/1Q6 w - - 0 1",
]


def near_move(rng):
    sq = lambda: rng.choice("abcdefghij") + rng.choice("0123456789")
    return rng.choice([
        lambda: sq() + sq() + rng.choice(["", "q", "k", "=Q", "x"]),
        lambda: rng.choice("KQRBNP") + rng.choice(["", "x", "a", "1"]) + sq() + rng.choice(["", "+", "#"]),
        lambda: rng.choice(["O-O", "O-O-O", "0-0", "O-O-O-O", "o-o", "O-"]),
        lambda: rng.choice("abcdefgh") + "x" + sq() + rng.choice(["", "e.p.", "ep", "=Q", "=K"]),
        lambda: "".join(rng.choice("KQRBNxabcdefgh12345678=+#-O0") for _ in range(rng.randint(1, 12))),
    ])()


def junk_bytes(rng, most=40):
    return bytes(rng.randrange(1, 256) for _ in range(rng.randint(0, most))).replace(
        b"\n", b"").decode("latin-1")


def damaged_fen(rng):
    fen = rng.choice(FENS)
    k = rng.random()
    if k < 0.3:
        return fen
    if k < 0.5:
        chars = list(fen)
        for _ in range(rng.randint(1, 3)):
            chars[rng.randrange(len(chars))] = rng.choice("pnbrqkPNBRQK12345678/ -wbKQkqa3e6x9")
        return "".join(chars)
    fields = fen.split(" ")
    i = rng.randrange(len(fields))
    fields[i] = rng.choice(["", "-", "9" * 12, "-1", "KQkqKQ", "z9", "w", "b", "8/8/8/8/8/8/8/8",
                            "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/8", "e9", "h6"])
    if rng.random() < 0.2:
        fields = fields[:rng.randrange(1, len(fields) + 1)]
    return " ".join(fields)


class Case:
    """One run: command-line arguments, standard input, files in the working
    directory (bytes, or None for a directory), the exit statuses the input
    explains, and an optional check of what the run left behind."""

    def __init__(self, stdin=b"", args=(), files=None, allowed=(0,), check=None, fsize=None):
        if not isinstance(stdin, bytes):
            stdin = stdin.encode("latin-1", errors="replace")
        self.stdin = stdin
        self.args = list(args)
        self.files = files or {}
        self.allowed = allowed
        self.check = check
        self.fsize = fsize  # a file-size limit in bytes, as a full disk would set one


def with_fsize_limit(rng, case, share=0.15):
    """Gives some cases a file-size limit, with the file-size signal at its
    default action: every write beyond it must fail cleanly."""
    if rng.random() < share:
        case.fsize = rng.choice([0, 1, 100, 4096, 20000, 34909, 40000])
    return case


# ---- Modes ----

def random_lines(rng, count, prompts=PROMPTS):
    lines = []
    for _ in range(count):
        k = rng.random()
        if k < 0.45:
            line = near_move(rng)
        elif k < 0.7:
            line = rng.choice(WORDS)
        elif k < 0.78:
            line = rng.choice(prompts) + "\n" + rng.choice(NAMES)
        elif k < 0.86:
            line = junk_bytes(rng)
        elif k < 0.92:
            line = near_move(rng) * rng.randint(20, 400)
        elif k < 0.998:
            line = "e2e4\0" + rng.choice(WORDS).upper()
        else:
            line = near_move(rng) * rng.randint(100000, 2000000)  # megabytes
        lines.append(line)
    return lines


def console_input(rng, ctx, xboard):
    lines = ["xboard"] if xboard else []
    lines += ["level 100 1 0"] + (["force"] if rng.random() < 0.5 else [])
    lines += random_lines(rng, rng.randint(10, 200))
    # The command file the prompts may name, which may read itself once, at
    # its end: reading itself twice would run it 2^8 times by design.
    commands = random_lines(rng, rng.randint(0, 20), ["save", "restore", "pgnout"]) + rng.choice(
        [[], ["read", "cmds.txt"]])
    return Case("\n".join(lines) + "\nquit\n",
                files={"cmds.txt": "\n".join(commands).encode("latin-1", errors="replace")})


def save_input(rng, ctx):
    data = bytearray(ctx["save"])
    for _ in range(rng.randint(1, 4)):
        off = rng.randrange(11, len(data) - 4)
        if 5935 <= off < 5955:
            continue  # the time control and the clocks: a long one is no fault
        if rng.random() < 0.5:
            data[off] ^= 1 << rng.randrange(8)
        else:
            off -= (off - 11) % 4  # the 32-bit fields start at offset 11
            value = rng.choice([0x7FFFFFFF, -0x80000000, -1, 1000, 873, 999,
                                rng.randrange(-2**31, 2**31)])
            data[off:off + 4] = struct.pack("<i", value)
    after = [b"go\n", b"force\nNc3\ngo\n", b"perft 2\n", b"pgnout\nl.pgn\n", b"white\ngo\n",
             b"save\ns2.sav\nrestore\ns2.sav\n", b"xboard\ngo\n", b"style strong\ngo\n"]
    cmds = b"level 100 1 0\nrestore\nf.sav\n" + b"".join(
        rng.choice(after) for _ in range(rng.randint(1, 5))) + b"go\nquit\n"
    return Case(cmds, files={"f.sav": bytes(data)})


def damaged_book(rng, base):
    data = bytearray(base)
    records = (len(data) - 4) // 12
    for _ in range(rng.randint(1, 4)):
        k = rng.random()
        if k < 0.3 and records:
            i = rng.randrange(records)
            data[12 * i + 8:12 * i + 12] = struct.pack(
                "<I", rng.choice([0, 1, 0xFFFFFFFF, 0x80000000, 0x7FFFFFFF, rng.randrange(2**32)]))
        elif k < 0.45:
            data[-4:] = struct.pack("<I", rng.choice(
                [0, 1, records - 1, records + 1, 0xFFFFFFFF, rng.randrange(2**32)]) & 0xFFFFFFFF)
        elif k < 0.55 and data:
            data[rng.randrange(len(data))] ^= 1 << rng.randrange(8)
        elif k < 0.65 and records > 2:
            i, j = rng.randrange(records), rng.randrange(records)
            a, b = data[12 * i:12 * i + 12], data[12 * j:12 * j + 12]
            data[12 * i:12 * i + 12], data[12 * j:12 * j + 12] = b, a
        elif k < 0.75:
            del data[rng.randrange(len(data) + 1):]
        elif k < 0.85 and records:
            i = rng.randrange(records)
            del data[12 * i:12 * i + rng.choice([1, 5, 12, 13])]
        elif k < 0.92:
            data += bytes(rng.randrange(256) for _ in range(rng.randint(1, 30)))
        else:
            data = bytearray(rng.choice([b"", b"\0\0\0", b"\0\0\0\0", b"\1\0\0\0", b"\xff" * 16]))
    return bytes(data)


# Polyglot keys of positions the format's description gives examples for
# (the initial position, 1. e4, 1. e4 d5, 1. e4 d5 2. e5, 1. e4 d5 2. e5 f5),
# with moves from each.
POLYGLOT_MOVES = [
    (0x0756b94461c50fb0, ["e4d5", "e4e5", "b1c3"]),
    (0x22a48b5a8e47ff78, ["e5f6", "e1e2", "d2d4"]),
    (0x463b96181691fc9c, ["e2e4", "d2d4", "g1f3", "c2c4"]),
    (0x662fafb965db29d4, ["f7f5", "c7c5", "c8f5"]),
    (0x823c9b50fd114196, ["e7e5", "c7c5", "d7d5"]),
]
POLYGLOT_LINE = ["e2e4", "d7d5", "e4e5", "f7f5"]


def polyglot_move(text):
    """A move in polyglot's 16 bits: to file, to row, from file, from row,
    promotion piece, three bits each."""
    ff, fr, tf, tr = ord(text[0]) - 97, int(text[1]) - 1, ord(text[2]) - 97, int(text[3]) - 1
    promotion = " nbrq".index(text[4]) if len(text) > 4 else 0
    return tf | tr << 3 | ff << 6 | fr << 9 | promotion << 12


def damaged_polyglot(rng):
    entries = [[key, polyglot_move(m), rng.randint(1, 50), 0]
               for key, moves in POLYGLOT_MOVES for m in moves]
    for _ in range(rng.randint(0, 3)):
        e = rng.choice(entries)
        k = rng.random()
        if k < 0.3:
            e[1] = rng.choice([0, 0xFFFF, rng.randrange(1 << 16), polyglot_move("e1h1"),
                               polyglot_move("a7a8q"), polyglot_move("e2e2")])
        elif k < 0.5:
            e[2] = rng.choice([0, 0xFFFF])
        elif k < 0.6:
            e[0] = rng.randrange(1 << 64)
        elif k < 0.7:
            entries.append(list(e))
        elif k < 0.8:
            entries.remove(e)
            if not entries:
                break
    if rng.random() < 0.9:
        entries.sort(key=lambda e: e[0])
    data = b"".join(struct.pack(">QHHI", *e) for e in entries)
    if rng.random() < 0.1:
        data = data[:rng.randrange(len(data) + 1)]
    return data


def book_input(rng, ctx):
    polyglot = rng.random() < 0.3
    name, files = "b.obk", {"b.obk": damaged_polyglot(rng) if polyglot
                            else damaged_book(rng, ctx["book"])}
    if rng.random() < 0.05:
        name, files = rng.choice([("adir", {"adir": None}), ("/dev/null", {}), ("missing", {})])
    lines = ["level 100 1 0"]
    if rng.random() < 0.2:
        lines.insert(0, "xboard")
    if rng.random() < 0.2:
        lines.append("style strong")
    coords = POLYGLOT_LINE if polyglot else rng.choice(ctx["coords"])
    k = rng.random()
    if k < 0.4:
        lines += coords[:rng.randint(1, 8)]  # the engine answers each, as Black
    elif k < 0.7:
        lines += ["force"] + coords[:rng.randint(0, 12)] + ["force", "go"]
    else:
        lines += ["new", "level 100 1 0", "go"] + [near_move(rng) for _ in range(rng.randint(0, 3))]
    # A new game brings back the default time control: the level follows it.
    lines += rng.sample(["book", "new\nlevel 100 1 0\ngo", "go", "d", "result 1-0\nlevel 100 1 0",
                         "force\ngo"], rng.randint(0, 3))
    # A book without records ends the program with status 1.
    return Case("\n".join(lines) + "\nquit\n", args=["-book", name], files=files, allowed=(0, 1))


def pgn_text(rng, ctx):
    games = []
    for _ in range(rng.randint(1, 12)):
        moves = rng.choice(OPENINGS).split()
        words = []
        for n, move in enumerate(moves):
            if n % 2 == 0:
                words.append("%d." % (n // 2 + 1))
            words.append(move)
        for _ in range(rng.randint(0, 4)):
            k = rng.random()
            i = rng.randrange(len(words) + 1)
            if k < 0.2:
                words.insert(i, rng.choice(["{a comment}", "(1... e5)", "$1", "!?", "+-", "*",
                                            "1-0", "0-1", "1/2-1/2", "...", "1...", "9" * 30,
                                            "-1.", "1e999", "nan", "0x10", "e4e5", "O-O-O-O"]))
            elif k < 0.35 and words:
                del words[min(i, len(words) - 1)]
            elif k < 0.5:
                words.insert(i, near_move(rng))
            elif k < 0.6:
                words.insert(i, "x" * rng.choice([255, 256, 300, 5000]))
            elif k < 0.7:
                words.insert(i, junk_bytes(rng, 20).replace(" ", ""))
            elif k < 0.8 and words:
                words[min(i, len(words) - 1)] = words[min(i, len(words) - 1)].upper()
        tags = ['[Event "f"]', '[Site "?"]', '[Result "*"]']
        if rng.random() < 0.2:
            tags = rng.choice([[], ['[Event "unterminated'], ['[' + "t" * 400 + ']'],
                               ['[FEN "8/8/8/8/8/8/8/K6k w - - 0 1"]'], ["[]"]])
        sep = rng.choice(["\n", "\r\n", "\n\n"])
        games.append(sep.join(tags) + sep + sep + " ".join(words) + " " +
                     rng.choice(["1-0", "0-1", "*", ""]) + sep)
        if rng.random() < 0.5:
            games.append(games[-1])  # seen twice, so it reaches the book
    text = "\n".join(games)
    if rng.random() < 0.1:
        text = text[:rng.randrange(len(text) + 1)]
    return text.encode("latin-1", errors="replace")


def check_book(directory, proc):
    """A book the builder says it wrote must be whole and well formed."""
    path = os.path.join(directory, "grelm.obk")
    if proc.returncode != 0 or not os.path.exists(path):
        return None
    data = open(path, "rb").read()
    if len(data) < 4 or (len(data) - 4) % 12:
        return "book of %d bytes" % len(data)
    count = struct.unpack("<I", data[-4:])[0]
    if count != (len(data) - 4) // 12:
        return "book trailer %d for %d records" % (count, (len(data) - 4) // 12)
    last = -1
    for i in range(count):
        low, _, seen = struct.unpack("<III", data[12 * i:12 * i + 12])
        home = low & ((1 << 21) - 1)
        if home < last or seen < 2:
            return "book record %d out of order or seen %d times" % (i, seen)
        last = home
    return None


def pgn_input(rng, ctx):
    ply = rng.choice(["20", "0", "1", "40", "41", "-5", "99999999999", "x", "", None])
    args = ["-mbook", "g.pgn"] + ([ply] if ply is not None else [])
    return Case(b"", args=args, files={"g.pgn": pgn_text(rng, ctx)}, allowed=(0, 1),
                check=check_book)


def args_input(rng, ctx):
    options = ["-hash", "/hash", "-HASH", "-book", "/book", "-read", "-restore", "/restore",
               "-mbook", "-style", "/style", "-h", "--help", "--version", "-", "/", "--hash",
               "-x", "", "hash", "-hash8"]
    values = ["-1", "0", "1", "2", "8", "16", "64", "2147483647", "99999999999999999999",
              "-99999999999", "x", "8MB", " 9", "", "classic", "strong", "CLASSIC", "s.sav",
              "cmds.txt", "b.obk", "g.pgn", "missing", "adir", "/dev/null", "a" * 300, "a" * 255,
              "20", "41"]
    args = []
    for _ in range(rng.randint(0, 6)):
        args.append(rng.choice(options) if rng.random() < 0.6 else rng.choice(values))
    if rng.random() < 0.3:
        at = rng.randint(0, len(args))
        args[at:at] = ["-mbook", rng.choice(["g.pgn", "adir", "missing", "/dev/null"])] + (
            [rng.choice(values)] if rng.random() < 0.7 else [])
    commands = ["force", "e4", "d"] + random_lines(rng, rng.randint(0, 20),
                                                   ["save", "restore", "pgnout"])
    files = {"s.sav": ctx["save"], "b.obk": ctx["book"],
             "cmds.txt": "\n".join(commands).encode("latin-1", errors="replace"),
             "g.pgn": pgn_text(rng, ctx), "adir": None}
    stdin = rng.choice(["quit\n", "", "e2e4\nquit\n", "d\nsave\nout.sav\nquit\n", "go\nquit\n"])
    return Case("level 100 1 0\n" + stdin if stdin else "", args=args, files=files,
                allowed=(0, 1), check=check_book)


def uci_input(rng, ctx):
    lines = ["uci"]
    if rng.random() < 0.3:
        lines.append("setoption name Style value " + rng.choice(["strong", "classic", "x"]))
    for _ in range(rng.randint(3, 40)):
        k = rng.random()
        if k < 0.3:
            coords = rng.choice(ctx["coords"])
            moves = coords[:rng.randint(0, len(coords))]
            if rng.random() < 0.2:
                moves = moves + [near_move(rng) for _ in range(rng.randint(1, 3))]
            if rng.random() < 0.05:
                moves = ["g1f3", "g8f6", "f3g1", "f6g8"] * rng.randint(200, 260)  # past the limit
            lines.append("position startpos" + (" moves " + " ".join(moves) if moves else ""))
        elif k < 0.45:
            moves = rng.choice(["", " moves a7a8q", " moves e1g1", " moves " + near_move(rng)])
            lines.append("position fen " + damaged_fen(rng) + moves)
        elif k < 0.7:
            lines.append(rng.choice([
                "go depth %d" % rng.randint(-2, 4), "go movetime %d" % rng.randint(-5, 100),
                "go nodes %d" % rng.randint(-1, 3000), "go mate %d" % rng.randint(-1, 2),
                "go wtime %d btime %d" % (rng.randint(-100, 3000), rng.randint(-100, 3000)),
                "go wtime 1000 btime 1000 winc 100 binc 100 movestogo %d" % rng.randint(-1, 40),
                "go infinite\nstop", "go ponder\nponderhit", "go", "go depth", "go wtime x",
                "go movetime 99999999999999999999\nstop", "go depth 2 searchmoves e2e4 d2d4"]))
        elif k < 0.85:
            lines.append(rng.choice([
                "isready", "ucinewgame", "stop", "ponderhit", "debug on", "register later", "uci",
                "setoption name Hash value %s" % rng.choice(["1", "0", "-1", "99999999999", "x"]),
                "setoption name OwnBook value %s" % rng.choice(["true", "false", "maybe"]),
                "setoption name BookFile value %s" % rng.choice(["missing", "b.obk", "", "a" * 300]),
                "setoption", "setoption name", "position", "position fen", "position moves e2e4"]))
        elif k < 0.93:
            lines.append(junk_bytes(rng))
        else:
            lines.append("position startpos moves " + "e2e4 " * rng.randint(1, 20000))
    if rng.random() < 0.8:
        lines.append("quit")
    return Case("\n".join(lines) + "\n", files={"b.obk": ctx["book"]})


def xboard2_input(rng, ctx):
    lines = ["xboard", "protover 2", "accepted setboard", "st 1", "post"]
    coords = rng.choice(ctx["coords"])
    for _ in range(rng.randint(5, 60)):
        k = rng.random()
        if k < 0.25:
            move = coords.pop(0) if coords and rng.random() < 0.7 else near_move(rng)
            lines.append(("usermove " if rng.random() < 0.7 else "") + move)
        elif k < 0.35:
            lines.append("setboard " + damaged_fen(rng))
        elif k < 0.45:
            lines.append(rng.choice(["edit\n#\nKe1\nke8\nPa7\nc\nRh8\n.", "edit\nxx\n.", "edit",
                                     "edit\nc\nc\nZz9\n.", "edit\n#\n."]))
        elif k < 0.6:
            lines.append(rng.choice([
                "new", "force", "go", "?", "undo", "remove", "hard", "easy", "post", "nopost",
                "white", "black", "playother", "draw", "hint", "bk", "computer", "random",
                "result 1-0 {x}", "result *", "ping %d" % rng.randint(-5, 99999999999),
                "ping", "memory 1", "cores 2", "name X", "rating 1 2", "ics -", "variant normal",
                "variant suicide", "rejected usermove", "option Style=strong",
                "option Style=classic", "option x", "exit", ".", "style strong"]))
        elif k < 0.72:
            lines.append(rng.choice([
                "level 40 0:30 0", "level 0 1 0.5", "level 40 5 0", "level 0 0:05 0.1",
                "level 0 0:0 0", "level x", "level 40 0:99999999999 0", "st %d" % rng.randint(-1, 1),
                "sd %d" % rng.randint(-1, 4), "st 0.5", "sd x", "time %d" % rng.randint(-50, 30000),
                "otim %d" % rng.randint(-50, 30000), "time 99999999999"]))
        elif k < 0.8:
            lines.append("analyze\n" + "\n".join(
                rng.choice(["usermove e2e4", "undo", ".", "new", "e7e5", "setboard " + FENS[2]])
                for _ in range(rng.randint(0, 3))) + "\nexit")
        elif k < 0.9:
            lines.append(junk_bytes(rng))
        else:
            lines.append(near_move(rng))
    if rng.random() < 0.8:
        lines.append("quit")
    return Case("\n".join(lines) + "\n")


MODES = {
    "lines": lambda rng, ctx: with_fsize_limit(rng, console_input(rng, ctx, False)),
    "xboard": lambda rng, ctx: with_fsize_limit(rng, console_input(rng, ctx, True)),
    "save": lambda rng, ctx: with_fsize_limit(rng, save_input(rng, ctx)),
    "book": book_input,
    "pgn": lambda rng, ctx: with_fsize_limit(rng, pgn_input(rng, ctx)),
    "args": args_input,
    "uci": uci_input,
    "xboard2": xboard2_input,
}


# ---- Running ----

def prepare(binary):
    """Material the modes start from, made by the program itself: a save
    file, the openings in coordinate notation, and a small book of them."""
    ctx = {}
    with tempfile.TemporaryDirectory() as d:
        subprocess.run([binary], input=b"level 100 1 0\ne4\nd4\nNf3\nsave\nb.sav\nquit\n",
                       cwd=d, capture_output=True, env=ENV, timeout=120)
        ctx["save"] = open(os.path.join(d, "b.sav"), "rb").read()
        ctx["coords"] = []
        for line in OPENINGS:
            stdin = "force\n" + "\n".join(line.split()) + "\npgnout\nx.pgn\nquit\n"
            out = subprocess.run([binary], input=stdin.encode(), cwd=d, capture_output=True,
                                 env=ENV, timeout=120).stdout.decode(errors="replace")
            ctx["coords"].append(re.findall(r"\b[a-h][1-8][a-h][1-8][qrbn]?\b",
                                            out.split("Enter file name for move listing: ")[-1]))
        pgn = "".join('[Event "o"]\n\n%s *\n\n' % line for line in OPENINGS * 2)
        open(os.path.join(d, "o.pgn"), "w").write(pgn)
        subprocess.run([binary, "-mbook", "o.pgn", "20"], cwd=d, capture_output=True, env=ENV,
                       timeout=120)
        ctx["book"] = open(os.path.join(d, "grelm.obk"), "rb").read()
    return ctx


def run_case(binary, case, timeout):
    """Runs one case; returns the finding's description and the run's stderr,
    or None when the run went as its input explains."""
    with tempfile.TemporaryDirectory() as d:
        for name, data in case.files.items():
            if data is None:
                os.mkdir(os.path.join(d, name))
            else:
                open(os.path.join(d, name), "wb").write(data)
        def limit():
            if case.fsize is not None:
                resource.setrlimit(resource.RLIMIT_FSIZE, (case.fsize, case.fsize))
                signal.signal(signal.SIGXFSZ, signal.SIG_DFL)

        try:
            p = subprocess.run([binary] + case.args, input=case.stdin, cwd=d,
                               capture_output=True, timeout=timeout, env=ENV, preexec_fn=limit)
        except subprocess.TimeoutExpired:
            return "hang", b""
        left = [name for name in os.listdir(d) if name.endswith(".tmp")]
        if left:
            return "temporary file left: %s" % left[0], p.stderr
        if p.returncode < 0:
            return "signal %d" % -p.returncode, p.stderr
        if any(mark in p.stderr for mark in SANITIZER_MARKS):
            return "sanitizer report", p.stderr
        if p.returncode not in case.allowed:
            return "status %d" % p.returncode, p.stderr
        if case.check:
            what = case.check(d, p)
            if what:
                return what, p.stderr
    return None


def record(out, seed, runs, case, what, err):
    stem = os.path.join(out, "grelm-fuzz-%d-%d" % (seed, runs))
    open(stem + ".stdin", "wb").write(case.stdin)
    open(stem + ".args", "w").write("\n".join(case.args) + "\n")
    if case.fsize is not None:
        open(stem + ".fsize", "w").write("%d\n" % case.fsize)
    for name, data in case.files.items():
        if data is not None:
            open(stem + "." + name.replace("/", "_"), "wb").write(data)
    print("FINDING (%s): %s.*" % (what, stem))
    sys.stdout.write(err.decode(errors="replace")[-2000:])
    sys.stdout.flush()


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("binary")
    ap.add_argument("--mode", choices=sorted(MODES), default="lines")
    ap.add_argument("--seconds", type=float, default=60)
    ap.add_argument("--seed", type=int, default=int(time.time()))
    ap.add_argument("--out", default=tempfile.gettempdir())
    ap.add_argument("--timeout", type=float, default=60, help="seconds before a run is a hang")
    ap.add_argument("--max-findings", type=int, default=10)
    args = ap.parse_args()
    rng = random.Random(args.seed)
    binary = os.path.abspath(args.binary)
    ctx = prepare(binary)
    print("mode %s, seed %d" % (args.mode, args.seed))
    start, runs, findings = time.time(), 0, 0
    while time.time() - start < args.seconds and findings < args.max_findings:
        case = MODES[args.mode](rng, ctx)
        found = run_case(binary, case, args.timeout)
        if found:
            findings += 1
            record(args.out, args.seed, runs, case, *found)
        runs += 1
    print("%d runs, %d findings" % (runs, findings))
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
