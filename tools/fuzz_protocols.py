#!/usr/bin/env python3
"""Plays random sessions with a grelm binary and judges every answer.

  tools/fuzz_protocols.py BINARY --mode uci|xboard2|xboard|console
                          [--seconds N] [--seed N] [--out DIR] [--runs N]

Where tools/fuzz_console.py looks for crashes only, this driver talks to the
engine line by line, as a front end does, and holds it to what a front end
relies on:

  liveness  during any search "isready" (UCI) or "ping N" (analysis) is
            answered within --answer seconds (default 1), and after "stop" or
            "?" the move comes within that time; every session ends at
            "quit" within it;
  legality  every move the engine plays or announces (bestmove, "move", the
            principal variation of its thinking lines) is legal in the game
            the driver holds, judged by chessops (tools/fuzz_oracle, npm ci
            there), not by Grelm's own move generator; a side without moves
            gets "bestmove 0000" (UCI) or no move;
  the clock every move comes within the time the driver gave (movetime, the
            side's own clock, st) plus --margin seconds;
  position  a position or move the referee accepts is accepted, one it
            refuses is refused, and after a refusal the engine plays no
            move from a board the front end does not hold; at the console
            "perft 1" after every line must count the referee's moves.

Positions are legal but extreme (sixteen queens a side, every pawn a queen,
counters at their limits, en-passant and castling corners), games run to
hundreds of plies, and damaged FENs, moves and limits come between.

Each finding is written to --out as NAME.log (the dialogue, with times) and
NAME.in (the lines sent, replayable with "grelm < NAME.in" where the timing
does not matter); --seed with the seed printed for a run gives it again.
Findings of one kind beyond --per-kind are counted, not written. The last
line is "N runs, N findings" and the counts by kind.
"""
import argparse
import collections
import json
import os
import queue
import random
import re
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ORACLE_DIR = os.path.join(HERE, "fuzz_oracle")
ENV = dict(os.environ, ASAN_OPTIONS="exitcode=99:detect_leaks=0:allocator_may_return_null=1",
           UBSAN_OPTIONS="exitcode=98:print_stacktrace=1")
SANITIZER_MARKS = ("runtime error", "Sanitizer", "AddressSanitizer")
START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"

# Legal positions at the edges of what a board holds.
EXTREME = [
    "qqqqkqqq/qqqqqqqq/8/8/8/8/QQQQQQQQ/QQQQKQQQ w - - 0 1",
    "rnbqkbnr/qqqqqqqq/8/8/8/8/QQQQQQQQ/RNBQKBNR w KQkq - 0 1",
    "rnbqkbnr/qqqqqqqq/8/8/8/8/QQQQQQQQ/RNBQKBNR b KQkq - 0 1",
    "rrrrkrrr/rrrrrrrr/8/8/8/8/RRRRRRRR/RRRRKRR1 w - - 0 1",
    "nnnnknnn/nnnnnnnn/8/8/8/8/NNNNNNNN/NNNNKNNN w - - 0 1",
    "bbbbkbbb/bbbbbbbb/8/8/8/8/BBBBBBBB/BBBBKBBB b - - 0 1",
    "1q1q1q1q/q1q1q1qk/1q1q1q1q/8/8/Q1Q1Q1Q1/1Q1Q1Q1Q/KQ1Q1Q1Q w - - 0 1",
    "4k3/8/8/8/8/8/8/4K2R w K - 99 80",
    "4k3/8/8/8/8/8/8/4K2R w K - 100 80",
    "4k3/8/8/8/8/8/8/4K2R b K - 101 80",
    "4k3/8/8/8/8/8/8/R3K2R w KQ - 9999 99999",
    "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 99999",
    "r3k2r/8/8/8/8/1r6/8/R3K2R w KQkq - 0 1",
    "r3k2r/8/8/8/8/5r2/8/R3K2R w KQkq - 0 1",
    "r3k2r/8/8/8/8/8/6r1/R3K2R w KQkq - 0 1",
    "4k3/8/8/8/8/8/8/4K3 w KQkq - 0 1",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "8/8/8/KPp4r/8/8/8/k7 w - c6 0 2",
    "8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1",
    "8/8/8/8/k2Pp2Q/8/8/4K3 b - d3 0 1",
    "1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1",
    "8/P6k/8/8/8/8/6p1/K7 w - - 0 1",
    "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",
    "k7/1Q6/1K6/8/8/8/8/8 b - - 0 1",
    "k7/8/1K6/8/8/8/8/1Q6 w - - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "K7/8/8/8/8/8/8/7k w - - 0 1",
    "K7/8/8/8/8/8/8/7k b - - 100 1",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 4000000000",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1",
]
# What the engine puts right where the referee refuses (castling letters,
# en-passant cells, counters): such a position is taken, and not judged.
LENIENT = ("ERR_CASTLING", "ERR_EP_SQUARE", "ERR_HALFMOVES", "ERR_FULLMOVES", "bad counters")


def lenient(verdict):
    return any(mark in (verdict.get("error") or "") for mark in LENIENT)


# Refused for good reasons, which the referee may still take.
REFUSAL_REASONS = ("more than sixteen", "Game too long", "bad full-move", "bad half-move",
                   "bad castling", "bad en-passant", "too long")


def damaged_fen(rng):
    fen = rng.choice(EXTREME)
    k = rng.random()
    if k < 0.4:
        chars = list(fen)
        for _ in range(rng.randint(1, 3)):
            chars[rng.randrange(len(chars))] = rng.choice("pnbrqkPNBRQK12345678/ -wbKQkqa3e6x9")
        return "".join(chars)
    fields = fen.split(" ")
    i = rng.randrange(len(fields))
    fields[i] = rng.choice(["", "-", "9" * 12, "-1", "KQkqKQ", "z9", "w", "b", "8/8/8/8/8/8/8/8",
                            "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/8", "e9", "h6", "e3",
                            "100000", "10000", "0", "18446744073709551616"])
    if rng.random() < 0.2:
        fields = fields[:rng.randrange(1, len(fields) + 1)]
    return " ".join(fields)


def chess960_fen(n, shredder=False):
    """Start position n (0 to 959) of the standard numbering, its castling
    field in X-FEN (KQkq) or Shredder-FEN (the rooks' files)."""
    rank = [None] * 8
    n, b = divmod(n, 4)
    rank[2 * b + 1] = "b"
    n, b = divmod(n, 4)
    rank[2 * b] = "b"
    n, q = divmod(n, 6)
    free = [i for i in range(8) if rank[i] is None]
    rank[free[q]] = "q"
    knights = [(0, 1), (0, 2), (0, 3), (0, 4), (1, 2), (1, 3), (1, 4), (2, 3), (2, 4), (3, 4)][n]
    free = [i for i in range(8) if rank[i] is None]
    for k in knights:
        rank[free[k]] = "n"
    free = [i for i in range(8) if rank[i] is None]
    for i, piece in zip(free, "rkr"):
        rank[i] = piece
    back = "".join(rank)
    rooks = [i for i in range(8) if back[i] == "r"]
    castling = ("".join("abcdefgh"[i] for i in reversed(rooks)).upper() +
                "".join("abcdefgh"[i] for i in reversed(rooks))) if shredder else "KQkq"
    return "%s/pppppppp/8/8/8/8/PPPPPPPP/%s w %s - 0 1" % (back, back.upper(), castling)


def near_move(rng):
    sq = lambda: rng.choice("abcdefghi") + rng.choice("0123456789")
    return rng.choice([
        lambda: sq() + sq() + rng.choice(["", "q", "k", "p", "x"]),
        lambda: rng.choice(["e1g1", "e1c1", "e8g8", "e8c8", "e2e4", "a7a8q", "0000", "e1h1"]),
    ])()


class Referee:
    """The chessops process of tools/fuzz_oracle/oracle.mjs."""

    def __init__(self):
        if not os.path.isdir(os.path.join(ORACLE_DIR, "node_modules", "chessops")):
            subprocess.run(["npm", "ci", "--no-audit", "--no-fund"], cwd=ORACLE_DIR, check=True,
                           stdout=subprocess.DEVNULL)
        self.p = subprocess.Popen(["node", os.path.join(ORACLE_DIR, "oracle.mjs")],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def ask(self, fen, moves=(), castling="king"):
        self.p.stdin.write(json.dumps({"fen": fen, "moves": list(moves), "castling": castling}) +
                           "\n")
        self.p.stdin.flush()
        return json.loads(self.p.stdout.readline())

    def random_game(self, rng, fen, plies, castling="king"):
        moves = []
        for _ in range(plies):
            legal = self.ask(fen, moves, castling).get("legal") or []
            if not legal:
                break
            moves.append(rng.choice(legal))
        return moves


class Finding(Exception):
    def __init__(self, kind, detail):
        super().__init__(kind)
        self.kind, self.detail = kind, detail


class Engine:
    """The engine under test, with its output read by a thread and every
    line, sent or received, kept with its time."""

    def __init__(self, binary, cwd, args=()):
        self.t0 = time.monotonic()
        self.log, self.sent = [], []
        self.lines = queue.Queue()
        self.p = subprocess.Popen([binary] + list(args), stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=cwd, env=ENV)
        self.err = []
        threading.Thread(target=self._read, args=(self.p.stdout, True), daemon=True).start()
        threading.Thread(target=self._read, args=(self.p.stderr, False), daemon=True).start()

    def _read(self, stream, out):
        for raw in stream:
            line = raw.decode("latin-1").rstrip("\r\n")
            now = time.monotonic() - self.t0
            self.log.append("%9.3f %s %s" % (now, "<" if out else "!", line))
            if out:
                self.lines.put((time.monotonic(), line))
            else:
                self.err.append(line)
        if out:
            self.lines.put((time.monotonic(), None))

    def send(self, line):
        self.log.append("%9.3f > %s" % (time.monotonic() - self.t0, line[:2000]))
        self.sent.append(line)
        try:
            self.p.stdin.write(line.encode("latin-1", errors="replace") + b"\n")
            self.p.stdin.flush()
        except (BrokenPipeError, OSError):
            raise Finding("exit", "the engine closed its input: status %s" % self.p.poll())

    def expect(self, wanted, seconds, what, on_line=None):
        """Reads lines until wanted(line) holds; a Finding after seconds."""
        end = time.monotonic() + seconds
        while True:
            left = end - time.monotonic()
            try:
                at, line = self.lines.get(timeout=max(left, 0))
            except queue.Empty:
                raise Finding("deaf", "no %s within %.1f s" % (what, seconds))
            if line is None:
                self.p.wait()
                raise Finding("exit", "output ended waiting for %s: status %s" %
                              (what, self.p.returncode))
            if on_line:
                on_line(line)
            if wanted(line):
                return at, line

    def drain(self, on_line=None):
        got = []
        while True:
            try:
                _, line = self.lines.get_nowait()
            except queue.Empty:
                return got
            if line is None:
                self.lines.put((time.monotonic(), None))
                return got
            if on_line:
                on_line(line)
            got.append(line)

    def finish(self, answer):
        try:
            self.send("quit")
            self.p.stdin.close()
        except (Finding, OSError):
            pass
        try:
            self.p.wait(timeout=max(answer * 2, 2))
        except subprocess.TimeoutExpired:
            self.p.kill()
            self.p.wait()
            raise Finding("deaf", "no exit within %.1f s of quit" % (answer * 2))
        time.sleep(0.05)
        err = "\n".join(self.err)
        if any(m in err for m in SANITIZER_MARKS):
            raise Finding("sanitizer", err[-3000:])
        if self.p.returncode < 0:
            raise Finding("signal", "signal %d" % -self.p.returncode)
        if self.p.returncode != 0:
            raise Finding("exit", "status %d after quit" % self.p.returncode)

    def kill(self):
        if self.p.poll() is None:
            self.p.kill()
            self.p.wait()


class Game:
    """The game the front end holds: a start FEN and the moves since, or
    None after a position the engine refused."""

    def __init__(self, ref, fen=START, moves=(), castling="king"):
        self.ref, self.fen, self.moves = ref, fen, list(moves)
        self.castling = castling  # how castlings are written: see oracle.mjs
        self.none = False

    def state(self, extra=()):
        return self.ref.ask(self.fen, self.moves + list(extra), self.castling)

    def legal(self):
        return self.state().get("legal") or []

    def check_moves(self, moves, what):
        """Raises a Finding unless moves are legal in turn from here."""
        if self.none:
            raise Finding("refused-board-played",
                          "%s %s after a refused position" % (what, " ".join(moves)))
        s = self.state(moves)
        if s.get("error"):
            return  # the referee cannot judge this position
        at = s["illegal_at"] - len(self.moves)
        if s["illegal_at"] >= 0 and at < 0:
            raise Finding("driver", "the game held has an illegal move %s" %
                          self.moves[s["illegal_at"]])
        if at >= 0:
            raise Finding("illegal-move", "%s: %s is illegal after %s (FEN %s, moves %s)" % (
                what, moves[at], " ".join(moves[:at]) or "nothing", self.fen,
                " ".join(self.moves[-12:])))


def clock_check(elapsed, limit, margin, what):
    if limit is not None and elapsed > limit + margin:
        raise Finding("clock", "%s took %.3f s of %.3f s" % (what, elapsed, limit))


# ---- UCI ----

def uci_position(rng, ref, castling="king"):
    """A position command and the game it should give, or None when the
    referee refuses it."""
    k = rng.random()
    fen = START if k < 0.35 else rng.choice(EXTREME) if k < 0.85 else damaged_fen(rng)
    if castling == "rook" and rng.random() < 0.6:
        fen = chess960_fen(rng.randrange(960), rng.random() < 0.5)
    plies = rng.choice([0, 0, 1, 2, 5, 20, 60, rng.randint(100, 300), rng.randint(600, 990)])
    moves = []
    if fen != START or rng.random() < 0.9:
        if not ref.ask(fen, (), castling).get("error"):
            moves = ref.random_game(rng, fen, plies, castling)
    if rng.random() < 0.1:
        moves.append(near_move(rng))
    text = "position " + ("startpos" if fen == START and rng.random() < 0.7 else "fen " + fen)
    if moves or rng.random() < 0.2:
        text += " moves " + " ".join(moves)
    return text, fen, moves


def uci_go(rng, game):
    """A go command and its time limit in seconds (None: no clock)."""
    white = not game.fen.split()[1:2] == ["b"]
    if len(game.moves) % 2:
        white = not white
    k = rng.random()
    if k < 0.25:
        t = rng.choice([1, 10, 50, 200, 500, 1000, 1500])
        return "go movetime %d" % t, t / 1000.0, False
    if k < 0.5:
        own, other = rng.choice([1, 50, 300, 1000, 3000, 8000]), rng.randint(1, 9000)
        inc = rng.choice([0, 0, 10, 100])
        mtg = rng.choice(["", "", " movestogo 1", " movestogo 40", " movestogo 2"])
        w, b = (own, other) if white else (other, own)
        return "go wtime %d btime %d winc %d binc %d%s" % (w, b, inc, inc, mtg), own / 1000.0, False
    if k < 0.62:
        return "go depth %d" % rng.randint(1, 5), None, False
    if k < 0.72:
        return "go nodes %d" % rng.choice([1, 100, 5000, 50000]), None, False
    if k < 0.8:
        return "go mate %d" % rng.randint(1, 3), None, False
    if k < 0.93:
        return rng.choice(["go infinite", "go ponder", "go"]) if rng.random() < 0.3 else \
            "go infinite", None, True
    return rng.choice(["go depth", "go wtime x", "go movetime -5", "go wtime -100 btime -100",
                       "go mate 4611686018427387904", "go nodes -1"]), None, False


OPTION_LINE = re.compile(r"^option name (.+?) type (\w+)(.*)$")
# Within range, a larger table would take the machine's memory: only small
# sizes are asked for, and sizes no machine has.
HASH_VALUES = ["1", "2", "16", "64", "0", "-1", "33554432", "33554433", "9" * 30, "1e3"]


def odd_case(rng, name):
    return rng.choice([name, name.lower(), name.upper(), name.swapcase(),
                       name.replace(" ", "  "), " " + name])


def uci_setoption(rng, options):
    """A setoption line for one of the engine's options (from its uci
    answer) or a damaged one: values in and out of range, not numbers,
    huge, empty; names in odd case."""
    k = rng.random()
    if k < 0.08:
        return rng.choice(["setoption", "setoption name", "setoption name  value 1",
                           "setoption Hash value 1", "setoption name Nonexistent value 1",
                           "setoption name value", "setoption name Hash value",
                           "setoption value 5 name Hash"])
    name = rng.choice(sorted(options))
    kind, rest = options[name]
    head = "setoption name " + (odd_case(rng, name) if rng.random() < 0.3 else name)
    junk = ["", "x", " ", "-", "9" * 40, "\t", "true false", "a" * 400, "\u00e9"]
    if name.lower() == "uci_chess960":
        # The notation of castling follows this one: only refused values.
        return head + " value " + rng.choice(["maybe", "2", "", "x"])
    if kind == "button":
        return head + rng.choice(["", "", " value", " value x"])
    if name.lower() == "hash":
        values = HASH_VALUES
    elif kind == "spin":
        lo = int(re.search(r" min (-?\d+)", rest).group(1))
        hi = int(re.search(r" max (-?\d+)", rest).group(1))
        values = [str(lo), str(hi), str((lo + hi) // 2), str(lo - 1), str(hi + 1),
                  str(rng.randint(lo, hi)), "+%d" % lo, "%d.5" % lo, "0x10", " %d " % hi,
                  "%dx" % lo, "-" + "9" * 30, "9" * 30, str(2 ** 63), str(-2 ** 63 - 1)]
    elif kind == "check":
        values = ["true", "false", "TRUE", "False", "1", "0", "yes"]
    elif kind == "combo":
        choices = re.findall(r" var (\S+)", rest)
        values = choices + [c.upper() for c in choices] + ["x", "classicstrong"]
    else:
        values = ["missing", "grelm.obk", "embedded", "none", "/nonexistent/dir/f", ".", "adir",
                  " spaced name ", "a" * 5000]
    value = rng.choice(values) if rng.random() < 0.8 else rng.choice(junk)
    return head + " value " + value


def uci_session(rng, eng, ref, opt):
    # A third of the sessions play Chess960: castling as king takes rook.
    castling = "rook" if rng.random() < 0.33 else "king"
    game = Game(ref, castling=castling)
    infos = []

    def keep_info(line):
        if line.startswith("info ") and " pv " in line:
            infos.append(line)

    eng.send("uci")
    options = {}

    def keep_option(line):
        m = OPTION_LINE.match(line)
        if m:
            options[m.group(1)] = (m.group(2), m.group(3))

    eng.expect(lambda l: l == "uciok", opt.answer * 3, "uciok", keep_option)
    if castling == "rook":
        eng.send("setoption name UCI_Chess960 value true")
    for _ in range(rng.randint(3, 25)):
        k = rng.random()
        if k < 0.35:
            text, fen, moves = uci_position(rng, ref, castling)
            eng.send(text)
            eng.send("isready")
            said = []
            eng.expect(lambda l: l == "readyok", opt.answer * 2, "readyok after position",
                       lambda l: said.append(l) if l.startswith("info string") else None)
            verdict = ref.ask(fen, moves, castling)
            refused = any("Illegal" in s or "Unexpected" in s or "too long" in s or "Game" in s
                          for s in said)
            judged = not verdict.get("error")
            legal = judged and verdict["illegal_at"] < 0
            if refused and legal and not any(r in " ".join(said) for r in REFUSAL_REASONS):
                raise Finding("refused-legal", "%s: %s" % (text[:300], " ".join(said)))
            if not refused and judged and not legal:
                raise Finding("accepted-illegal", "%s: move %d (%s) is illegal" % (
                    text[:300], verdict["illegal_at"], moves[verdict["illegal_at"]]))
            if not refused and not judged and not lenient(verdict):
                raise Finding("accepted-illegal", "%s taken; the referee: %s" % (
                    text[:300], verdict.get("error")))
            if refused:
                game = Game(ref, fen, moves, castling)
                game.none = True
            else:
                game = Game(ref, fen, moves, castling) if judged else None
        elif k < 0.75 and game is not None:
            go, limit, infinite = uci_go(rng, game)
            legal = [] if game.none else game.legal()
            infos.clear()
            eng.send(go)
            start = time.monotonic()
            deadline = start + (limit if limit is not None else opt.deaf)
            stop_at = start + rng.uniform(0.05, 2.0) if infinite else None
            stopped = None
            best = None
            while best is None:
                now = time.monotonic()
                if stop_at and now >= stop_at and stopped is None:
                    eng.send("stop")
                    stopped = time.monotonic()
                elif stopped is None and now > deadline + opt.margin:
                    # Past its time (or a long search): it must still stop.
                    eng.send("stop")
                    stopped = time.monotonic()
                if rng.random() < 0.3 and stopped is None:
                    eng.send("isready")
                    sent = time.monotonic()
                    at, line = eng.expect(lambda l: l == "readyok" or l.startswith("bestmove"),
                                          opt.answer, "readyok during a search", keep_info)
                    if line.startswith("bestmove"):
                        best, best_at = line, at
                        eng.expect(lambda l: l == "readyok", opt.answer, "readyok after bestmove")
                    continue
                wait = 0.1 if stopped is None else opt.answer
                try:
                    at, line = eng.expect(lambda l: l.startswith("bestmove"), wait, "bestmove",
                                          keep_info)
                    best, best_at = line, at
                except Finding as f:
                    if f.kind != "deaf" or stopped is not None:
                        if f.kind == "deaf":
                            f.detail = "no bestmove within %.1f s of stop (%s)" % (opt.answer, go)
                        raise
            elapsed = best_at - start
            if infinite and stopped is None and "infinite" in go:
                raise Finding("infinite-early", "%s answered %s before stop" % (go, best))
            if limit is not None and stopped is None:
                clock_check(elapsed, limit, opt.margin, go)
            words = best.split()
            move = words[1] if len(words) > 1 else ""
            if move == "0000":
                if legal and "needs a number" not in " ".join(eng.drain()):
                    if not go.startswith(("go depth", "go wtime x")):
                        raise Finding("null-bestmove", "%s gave 0000 with %d legal moves" %
                                      (go, len(legal)))
            else:
                if not legal and not game.none:
                    raise Finding("illegal-move", "%s gave %s where no move is legal" % (go, move))
                game.check_moves([move], "bestmove")
                if len(words) >= 4 and words[2] == "ponder":
                    game.check_moves([move, words[3]], "ponder move")
            for info in infos[-3:]:
                pv = info.split(" pv ", 1)[1].split()
                if pv:
                    game.check_moves(pv, "pv")
                    if pv[0] != move and info is infos[-1] and move != "0000" and False:
                        pass
        elif k < 0.85:
            # An option is taken or refused with an error line, and nothing
            # else is said; the searches after it must still play legally.
            eng.send(uci_setoption(rng, options) if rng.random() < 0.75 else rng.choice(
                ["ucinewgame", "debug on", "ponderhit", "stop"]))
            eng.send("isready")
            said = []
            eng.expect(lambda l: l == "readyok", opt.answer * 3, "readyok after an option",
                       lambda l: said.append(l) if l != "readyok" else None)
            odd = [l for l in said if not l.startswith("info string ")]
            if odd:
                raise Finding("option-answer", "%s answered %s" % (eng.sent[-2][:200], odd[:3]))
            if eng.sent[-2] == "ucinewgame":
                game = Game(ref, castling=castling)
        else:
            eng.send(rng.choice(["", "   ", "xyzzy", "position", "position fen",
                                 "position startpos moves", near_move(rng)]))
            eng.send("isready")
            eng.expect(lambda l: l == "readyok", opt.answer, "readyok after junk")
            if eng.sent[-2] == "position startpos moves":
                game = Game(ref, castling=castling)
            elif eng.sent[-2] in ("position", "position fen"):
                game = Game(ref, castling=castling)
                game.none = True


# ---- xboard, protocol 2 and 1 ----

MOVE_RE = re.compile(r"^move (\S+)$")
COORD = re.compile(r"^[a-h][1-8][a-h][1-8][qrbn]?$")
PV_WORD = re.compile(r"^([a-h][1-8][a-h][1-8][qrbn]?|O-O|O-O-O)$")


def xboard_session(rng, eng, ref, opt, protocol):
    # A third of the protocol 2 sessions play Chess960, which "new" ends:
    # "variant fischerandom" follows every new, and castling goes as O-O.
    castling = "san" if protocol == 2 and rng.random() < 0.33 else "king"
    game = Game(ref, castling=castling)
    engine_side = "b"  # the side the engine plays after new; None in force mode
    analyzing = False
    eng.send("xboard")
    if protocol == 2:
        eng.send("protover 2")
        eng.expect(lambda l: l == "feature done=1", opt.answer, "feature done=1")

    def new_game():
        eng.send("new")
        if castling == "san":
            eng.send("variant fischerandom")
        return Game(ref, castling=castling)

    new_game()
    eng.send("level 0 5 0")
    limit = None
    post_lines = []
    # While a change of position travels to the engine, analysis lines may
    # be of the positions before it: those since the last pong.
    before = []
    blind = [False]  # analysis lines of a position the driver could not follow

    def keep(line):
        m = re.match(r"^\s*(\d+)\s+(-?\d+)\s+(\d+)\s+(\d+)\s+(.*)$", line)
        if not m:
            return
        if analyzing and not game.none and not blind[0]:
            words = m.group(5).split()
            pv = [w for w in words if PV_WORD.match(w)]
            if not words or not PV_WORD.match(words[0]):
                return
            for g in before:
                if not g.none and g.state(pv).get("illegal_at", 0) < 0:
                    return
            game.check_moves(pv, "analysis pv")
        else:
            post_lines.append(m.group(5))

    def analysis_sees():
        """After a ping answered in analysis, its lines are of the game."""
        before.clear()
        blind[0] = False

    def to_move():
        fen = game.state().get("fen", "x w")
        return fen.split()[1]

    def sync(said=None):
        if protocol == 2:
            n = rng.randint(1, 10 ** 6)
            eng.send("ping %d" % n)
            eng.expect(lambda l: l == "pong %d" % n, opt.answer * 2, "pong %d" % n,
                       lambda l: (keep(l), said is not None and said.append(l)))
        else:
            time.sleep(0.05)

    tc = ["level", 0]

    def give_clock():
        """The front end's clock commands before the engine's turn."""
        nonlocal limit
        eng.drain(keep)
        if tc[0] == "level":
            c = rng.choice([10, 50, 100, 300] + ([1000, 3000] if protocol == 2 else []))
            eng.send("time %d" % c)
            eng.send("otim %d" % rng.randint(1, 5000))
            limit = c / 100.0

    def engine_moves(interrupt):
        """Waits for the engine's move, with "?" or ping on the way."""
        start = time.monotonic()
        legal = [] if game.none else game.legal()
        post_lines.clear()
        interrupted = None
        if interrupt and protocol == 2:
            time.sleep(rng.uniform(0.0, 0.5))
            eng.send("?")
            interrupted = time.monotonic()
        wait = opt.answer if interrupted else (limit if limit is not None else opt.deaf)
        try:
            at, line = eng.expect(lambda l: MOVE_RE.match(l) or re.match(r"^(1-0|0-1|1/2-1/2)", l),
                                  wait + opt.margin + (0 if interrupted else 1.0), "move", keep)
        except Finding as f:
            if f.kind == "deaf" and not legal:
                return None  # no move to make: nothing is owed
            if f.kind == "deaf":
                f.detail = "no move within %.1f s%s" % (wait, " of ?" if interrupted else "")
            raise
        m = MOVE_RE.match(line)
        if not m:
            return None
        if limit is not None and not interrupted:
            clock_check(at - start, limit, opt.margin, "move")
        move = m.group(1)
        if not legal and not game.none:
            raise Finding("illegal-move", "move %s where no move is legal" % move)
        game.check_moves([move], "move")
        for pv in post_lines[-3:]:
            words = [w for w in pv.split() if PV_WORD.match(w)]
            if words and pv.split()[0] == words[0]:
                game.check_moves(words, "pv")
        game.moves.append(move)
        if not game.legal():
            # The result line may follow the move a little later.
            try:
                eng.expect(lambda l: re.match(r"^(1-0|0-1|1/2-1/2)", l), 1.0, "result", keep)
            except Finding as f:
                if f.kind != "deaf":
                    raise
        return move

    for _ in range(rng.randint(5, 40)):
        k = rng.random()
        if analyzing:
            snap = Game(ref, game.fen, game.moves, castling)
            snap.none = game.none
            before.append(snap)
        if k < 0.4 and not game.none:
            legal = game.legal()
            if not legal:
                game, engine_side = new_game(), "b"
                tc[:] = ["level", 0]
                continue
            bad = rng.random() < 0.1
            move = console_near_move(rng, legal) if bad else rng.choice(legal)
            turn = move in legal and engine_side is not None and not analyzing and \
                game.state([move]).get("fen", "x w").split()[1] == engine_side
            if turn:
                give_clock()
            said = []
            eng.send(move)
            if move not in legal:
                if protocol == 2:
                    sync(said)
                    if not any(s.startswith(("Illegal move", "Error")) for s in said):
                        raise Finding("accepted-illegal", "%s taken: %s" % (move, said[-3:]))
                continue
            game.moves.append(move)
            if analyzing:
                eng.send("ping 7")
                eng.expect(lambda l: l == "pong 7", opt.answer, "pong during analysis", keep)
                analysis_sees()
            elif engine_side is not None and to_move() == engine_side:
                engine_moves(rng.random() < 0.3)
        elif k < 0.5:
            if rng.random() < 0.6 and protocol == 2:
                s = rng.choice([1, 1, 2])
                eng.send("st %d" % s)
                tc[:] = ["st", s]
                limit = float(s)
            else:
                eng.send("level 0 %d %d" % (rng.choice([1, 5]), rng.choice([0, 1])))
                tc[:] = ["level", 0]
        elif k < 0.6 and protocol == 2:
            fen = rng.choice(EXTREME) if rng.random() < 0.7 else damaged_fen(rng)
            if castling == "san" and rng.random() < 0.6:
                fen = chess960_fen(rng.randrange(960), rng.random() < 0.5)
            if not analyzing:
                eng.send("force")  # as xboard does before a setboard
                engine_side = None
            eng.send("setboard " + fen)
            said = []
            n = rng.randint(1, 99)
            eng.send("ping %d" % n)
            eng.expect(lambda l: l == "pong %d" % n, opt.answer * 2, "pong after setboard",
                       lambda l: said.append(l))
            refused = any("Illegal position" in s for s in said)
            verdict = ref.ask(fen, (), castling)
            if refused:
                game = Game(ref, fen, (), castling)
                game.none = True
            elif not verdict.get("error"):
                game = Game(ref, fen, (), castling)
            elif lenient(verdict):
                # Taken with its fields put right, which the driver cannot
                # follow: on with a new game.
                game, engine_side = new_game(), "b"
                tc[:] = ["level", 0]
                blind[0] = analyzing
            else:
                raise Finding("accepted-illegal", "setboard %s taken; the referee: %s" %
                              (fen, ref.ask(fen).get("error")))
        elif k < 0.68 and not analyzing and game.none and protocol == 2:
            # No position since a refusal: go is refused, nothing is searched.
            said = []
            eng.send("go")
            sync(said)
            if any(MOVE_RE.match(s) for s in said) or not any(
                    s.startswith("Error") for s in said):
                raise Finding("refused-board-played", "go after a refused position: %s" % said[-3:])
        elif k < 0.68 and not analyzing:
            engine_side = to_move() if not game.none else "w"
            give_clock()
            eng.send("go")
            if analyzing:
                continue
            engine_moves(rng.random() < 0.4)
        elif k < 0.74:
            eng.send("force")
            if protocol == 1 and engine_side is None:
                # Protocol 1's force toggles, and gives the user the move.
                engine_side = "b" if to_move() == "w" else "w"
            else:
                engine_side = None
        elif k < 0.8 and protocol == 2 and not analyzing and game.none:
            # No position since a refusal: analyze is refused.
            said = []
            eng.send("analyze")
            sync(said)
            if not any(s.startswith("Error (no position)") for s in said):
                raise Finding("refused-board-played", "analyze after a refused position: %s" %
                              said[-3:])
        elif k < 0.8 and protocol == 2 and not analyzing:
            eng.send("analyze")
            analyzing = True
            analysis_sees()
            engine_side = None
            time.sleep(rng.uniform(0, 0.5))
            eng.send("ping 5")
            eng.expect(lambda l: l == "pong 5", opt.answer, "pong during analysis", keep)
            eng.send(".")
            eng.expect(lambda l: l.startswith("stat01:"), opt.answer, "stat01", keep)
        elif k < 0.85 and analyzing:
            eng.send("exit")
            # Analysis leaves the engine in force mode, even after a new.
            analyzing, engine_side = False, None
            time.sleep(0.3)
            got = eng.drain()
            for line in got:
                if MOVE_RE.match(line):
                    raise Finding("move-after-exit", "%s after exit from analysis" % line)
            post_lines.clear()
        elif k < 0.9 and not game.none:
            # As xboard does: force mode first, outside analysis.
            n = rng.choice([1, 2])
            if not analyzing and (protocol == 2 or engine_side is not None):
                eng.send("force")
                engine_side = None
            eng.send("undo" if n == 1 else "remove")
            said = []
            if protocol == 2:
                if analyzing and len(game.moves) >= n:
                    before.append(Game(ref, game.fen, game.moves[:len(game.moves) - n], castling))
                eng.send("ping 3")
                eng.expect(lambda l: l == "pong 3", opt.answer, "pong after undo",
                           lambda l: (keep(l), said.append(l)))
                refused = any("cannot take back" in s for s in said)
                if not refused and len(game.moves) < n:
                    raise Finding("undo", "%s took back more than the game holds" % eng.sent[-2])
                if refused and len(game.moves) >= n:
                    raise Finding("undo", "%s refused with %d moves played: %s" % (
                        eng.sent[-2], len(game.moves), said[-2:]))
            else:
                time.sleep(0.1)
            if len(game.moves) >= n:
                del game.moves[len(game.moves) - n:]
        elif k < 0.95:
            game, engine_side, analyzing_was = new_game(), "b", analyzing
            # new drops an st (and sd): the clocks of the level rule again.
            tc[:] = ["level", 0]
            if analyzing_was:
                continue
        else:
            eng.send(rng.choice(["post", "nopost", "hard", "easy", "random", "xyzzy",
                                 "option Style=strong", "memory 1", "sd 3", "st -1", "level x"]))
        if protocol == 2 and analyzing:
            sync()
            analysis_sees()
        elif protocol == 2 and rng.random() < 0.3:
            sync()


# ---- Console ----

def console_near_move(rng, legal):
    """A coordinate move that is not legal here and whose start is not an
    algebraic move either: the console reads a move's text and ignores what
    follows it, so "a3i9" would be the move a3."""
    sq = lambda: rng.choice("abcdefgh") + rng.choice("12345678")
    while True:
        text = rng.choice([sq() + sq(), rng.choice("ijz") + rng.choice("19") + sq(),
                           sq()[0] + "0" + sq()])
        if text not in legal:
            return text


def console_session(rng, eng, ref, opt):
    """Moves and near-moves at the console, in force mode or against the
    engine; after every line "perft 1" must count the referee's moves."""
    game = Game(ref)
    eng.send("level 0 0:02 0")
    engine_plays = rng.random() < 0.5
    if not engine_plays:
        eng.send("force")
    for _ in range(rng.randint(5, 60)):
        legal = game.legal()
        if not legal:
            break
        move = rng.choice(legal) if rng.random() < 0.85 else console_near_move(rng, legal)
        eng.send(move)
        said = []
        if move in legal:
            game.moves.append(move)
            if engine_plays and game.legal():
                at, line = eng.expect(lambda l: COORD.match(l) or l.startswith(("1-0", "0-1", "1/2")),
                                      2 + opt.margin + 1, "the engine's move", said.append)
                if not line.startswith(("1", "0")):
                    game.check_moves([line], "move")
                    game.moves.append(line)
        eng.send("perft 1")
        _, line = eng.expect(lambda l: "Raw nodes for depth 1:" in l, opt.answer * 3, "perft 1",
                             said.append)
        refused = any("Illegal move" in s for s in said)
        if refused == (move in legal):
            raise Finding("refused-legal" if refused else "accepted-illegal",
                          "%s: %s (FEN %s)" % (move, said[-2:], game.state().get("fen")))
        count = int(line.rsplit(":", 1)[1])
        want = len(game.legal())
        if count != want:
            raise Finding("position", "perft 1 counts %d moves, the referee %d (FEN %s)" % (
                count, want, game.state().get("fen")))


# ---- Running ----

SESSIONS = {
    "uci": uci_session,
    "xboard2": lambda rng, eng, ref, opt: xboard_session(rng, eng, ref, opt, 2),
    "xboard": lambda rng, eng, ref, opt: xboard_session(rng, eng, ref, opt, 1),
    "console": console_session,
}


def run_one(binary, mode, seed, ref, opt):
    rng = random.Random(seed)
    with tempfile.TemporaryDirectory() as d:
        os.mkdir(os.path.join(d, "adir"))
        book = os.path.join(HERE, "..", "grelm.obk")
        if rng.random() < 0.5 and os.path.exists(book):
            with open(book, "rb") as src, open(os.path.join(d, "grelm.obk"), "wb") as dst:
                dst.write(src.read())
        eng = Engine(binary, d, opt.engine_args)
        try:
            SESSIONS[mode](rng, eng, ref, opt)
            eng.finish(opt.answer)
            return None, eng
        except Finding as f:
            eng.kill()
            err = "\n".join(eng.err)
            if any(m in err for m in SANITIZER_MARKS):
                return Finding("sanitizer", err[-3000:]), eng
            if eng.p.returncode is not None and eng.p.returncode < 0 and f.kind == "exit":
                return Finding("signal", "signal %d" % -eng.p.returncode), eng
            return f, eng
        finally:
            eng.kill()


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("binary")
    ap.add_argument("--mode", choices=sorted(SESSIONS), default="uci")
    ap.add_argument("--seconds", type=float, default=60)
    ap.add_argument("--runs", type=int, default=0, help="stop after this many runs (0: no limit)")
    ap.add_argument("--seed", type=int, default=int(time.time()))
    ap.add_argument("--out", default=os.path.join(tempfile.gettempdir(), "grelm-protocol-findings"))
    ap.add_argument("--answer", type=float, default=1.0, help="seconds an answer may take")
    ap.add_argument("--margin", type=float, default=0.15, help="seconds beyond a time limit")
    ap.add_argument("--deaf", type=float, default=20.0,
                    help="seconds after which a search without a time limit is stopped")
    ap.add_argument("--per-kind", type=int, default=5, help="findings of one kind written")
    ap.add_argument("--engine-args", nargs="*", default=[])
    opt = ap.parse_args()
    binary = os.path.abspath(opt.binary)
    os.makedirs(opt.out, exist_ok=True)
    ref = Referee()
    print("mode %s, seed %d" % (opt.mode, opt.seed))
    sys.stdout.flush()
    start, runs, kinds = time.time(), 0, collections.Counter()
    while time.time() - start < opt.seconds and (opt.runs == 0 or runs < opt.runs):
        seed = opt.seed + runs
        found, eng = run_one(binary, opt.mode, seed, ref, opt)
        runs += 1
        if not found:
            continue
        kinds[found.kind] += 1
        if kinds[found.kind] > opt.per_kind:
            continue
        stem = os.path.join(opt.out, "%s-%s-%d" % (opt.mode, found.kind, seed))
        with open(stem + ".log", "w") as f:
            f.write("mode %s seed %d: %s: %s\n" % (opt.mode, seed, found.kind, found.detail))
            f.write("\n".join(eng.log) + "\n")
        with open(stem + ".in", "w") as f:
            f.write("\n".join(eng.sent) + "\n")
        print("FINDING %s (seed %d): %s\n  %s.log" % (found.kind, seed, found.detail[:500], stem))
        sys.stdout.flush()
    total = sum(kinds.values())
    print("%d runs, %d findings%s" % (runs, total, "".join(
        ", %s %d" % kv for kv in sorted(kinds.items()))))
    return 1 if total else 0


if __name__ == "__main__":
    sys.exit(main())
