#!/usr/bin/env python3
"""A match between two chess engine commands under a real xboard.

Every game is one `xboard -noGUI` run on a shared virtual display (Xvfb), so
that xboard itself judges illegal moves, flags, crashes and results. Several
games run at once; each opening of the set is played twice, once with each
engine as White. After every game the script prints the running score, an Elo
estimate with its 95% error bar and the log-likelihood ratio of a sequential
probability ratio test, which may end the match early.

    tools/match.py --engine1 "build/grelm -style strong" --name1 strong \\
                   --engine2 "build/grelm" --name2 classic \\
                   --games 200 --concurrency 6 --tc 60+0.5 --out /tmp/m1

Engine commands whose first word is a file are run from a copy made at the
start, so that rebuilding during a match changes nothing; the opening book
grelm.obk of the repository is copied beside them. Needs Debian's xboard and
xvfb. Games go to OUT/games.pgn, one xboard log per game to OUT/logs/.
"""

import argparse
import concurrent.futures
import math
import random
import os
import re
import select
import shlex
import shutil
import signal
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
DEFAULT_OPENINGS = os.path.join(HERE, "match", "openings.pgn")


# ---------------------------------------------------------------------------
# Statistics.

def elo_from_score(score):
    score = min(max(score, 1e-6), 1 - 1e-6)
    return -400.0 * math.log10(1.0 / score - 1.0)


def score_from_elo(elo):
    return 1.0 / (1.0 + 10.0 ** (-elo / 400.0))


def elo_estimate(wins, losses, draws):
    """Elo difference and its 95% interval, (point, low, high); Nones when no game.
    The interval is taken on the score and turned into Elo, so it is not symmetric."""
    n = wins + losses + draws
    if n == 0:
        return None, None, None
    score = (wins + 0.5 * draws) / n
    var = (wins * (1 - score) ** 2 + draws * (0.5 - score) ** 2 + losses * score ** 2) / n
    # A clean sweep has no spread of its own: take that of one game in n going the
    # other way, so that the bar stays honest about how little n games show.
    var = max(var, (n - 1) / n ** 2)
    sd = math.sqrt(var / n)
    low = elo_from_score(score - 1.96 * sd)
    high = elo_from_score(score + 1.96 * sd)
    # A sweep's score is kept half a game short of it: its Elo would be infinite.
    point = min(max(score, 0.5 / n), 1 - 0.5 / n)
    return elo_from_score(point), low, high


def sprt_llr(wins, losses, draws, elo0, elo1):
    """Log-likelihood ratio of H1 (elo1) against H0 (elo0), normal approximation."""
    n = wins + losses + draws
    if n == 0 or wins + draws == 0 or losses + draws == 0:
        return 0.0
    score = (wins + 0.5 * draws) / n
    var = (wins * (1 - score) ** 2 + draws * (0.5 - score) ** 2 + losses * score ** 2) / n
    if var <= 0:
        return 0.0
    s0, s1 = score_from_elo(elo0), score_from_elo(elo1)
    return n * (s1 - s0) * (2 * score - s0 - s1) / (2 * var)


def sprt_bounds(alpha, beta):
    return math.log(beta / (1 - alpha)), math.log((1 - beta) / alpha)


# ---------------------------------------------------------------------------
# Openings and results.

def count_openings(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return sum(1 for line in f if line.startswith("[Event "))


TAG = re.compile(r'^\[(\w+) "(.*)"\]\s*$')


def read_games(path):
    """The games of a PGN file as (tags, movetext) pairs."""
    games = []
    tags, text = {}, []
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            lines = f.read().splitlines()
    except OSError:
        return games
    for line in lines:
        m = TAG.match(line)
        if m:
            if text:
                games.append((tags, " ".join(text)))
                tags, text = {}, []
            tags[m.group(1)] = m.group(2)
        elif line.strip():
            text.append(line.strip())
    if tags:
        games.append((tags, " ".join(text)))
    return games


def termination(movetext):
    """The last comment of the game, which xboard fills with how it ended."""
    comments = re.findall(r"\{([^}]*)\}", movetext)
    return comments[-1].strip() if comments else ""


def classify(reason):
    r = reason.lower()
    if "on time" in r or "time forfeit" in r or "flag" in r:
        return "time forfeit"
    if "illegal" in r:
        return "illegal move"
    if "exited" in r or "crash" in r or "stalled" in r or "connection" in r or "died" in r:
        return "crash"
    return "normal"


# ---------------------------------------------------------------------------
# Running the games.

def interrupt(number, frame):
    raise KeyboardInterrupt

class Match:
    def __init__(self, args):
        self.args = args
        self.lock = threading.Lock()
        self.wins = self.losses = self.draws = 0
        self.unfinished = 0
        self.faults = {}
        self.reasons = {}
        self.done = 0
        self.stop = False
        self.processes = set()
        self.games_path = os.path.join(args.out, "games.pgn")
        self.log_dir = os.path.join(args.out, "logs")
        os.makedirs(self.log_dir, exist_ok=True)
        # --ponder-only N: xboard tells both engines "hard"; the other one reads "easy" instead.
        deaf = {1: "engine2", 2: "engine1"}.get(args.ponder_only)
        self.commands = [self.snapshot(args.engine1, "engine1", deaf == "engine1"),
                         self.snapshot(args.engine2, "engine2", deaf == "engine2")]
        self.names = [args.name1, args.name2]
        self.protocols = [args.protocol1, args.protocol2]
        self.openings = args.openings
        self.opening_count = count_openings(args.openings) if args.openings else 0

    def snapshot(self, command, label, no_ponder=False):
        """The engine's command, its program copied into OUT/label with the book."""
        words = shlex.split(command)
        program = words[0]
        directory = os.path.join(self.args.out, label)
        os.makedirs(directory, exist_ok=True)
        book = os.path.join(REPO, "grelm.obk")
        if os.path.isfile(book):
            shutil.copy(book, os.path.join(directory, "grelm.obk"))
        if os.path.isfile(program):
            copy = os.path.join(directory, os.path.basename(program))
            shutil.copy(program, copy)
            words[0] = copy
        # xboard interrupts engines with SIGINT; every engine runs with it ignored.
        wrapper = os.path.join(directory, "run.sh")
        with open(wrapper, "w") as f:
            line = " ".join(shlex.quote(w) for w in words)
            if no_ponder:
                f.write("#!/bin/sh\ntrap '' INT\ncd %s\nsed -u 's/^hard$/easy/' | exec %s\n" %
                        (shlex.quote(directory), line))
            else:
                f.write("#!/bin/sh\ntrap '' INT\ncd %s\nexec %s\n" % (shlex.quote(directory), line))
        os.chmod(wrapper, 0o755)
        return wrapper, directory

    def time_options(self):
        tc = self.args.tc
        m = re.fullmatch(r"(?:(\d+)/)?(\d+(?:\.\d+)?)(?:\+(\d+(?:\.\d+)?))?", tc)
        if not m:
            sys.exit("bad --tc %r: use SECONDS[+INC] or MOVES/SECONDS" % tc)
        moves, base, inc = m.group(1), float(m.group(2)), m.group(3)
        minutes, seconds = int(base // 60), int(round(base % 60))
        opts = ["-tc", "%d:%02d" % (minutes, seconds)]
        opts += ["-mps", moves] if moves else ["-inc", inc or "0"]
        self.game_timeout = 2 * base + 600 * float(inc or 0) + 300
        return opts

    def play(self, index):
        if self.stop:
            return
        first = index % 2  # engine1 is White in even games
        white, black = (0, 1) if first == 0 else (1, 0)
        (wcmd, wdir), (bcmd, bdir) = self.commands[white], self.commands[black]
        pgn = os.path.join(self.log_dir, "game%04d.pgn" % index)
        log = os.path.join(self.log_dir, "game%04d.log" % index)
        cmd = ["/usr/games/xboard", "-noGUI", "-fcp", wcmd, "-fd", wdir, "-fn", self.names[white],
               "-scp", bcmd, "-sd", bdir, "-sn", self.names[black], "-mg", "1",
               "-saveGameFile", pgn, "-xexit", "-saveSettingsOnExit", "false",
               "-repeatsToDraw", "3", "-materialDraws", "true", "-ruleMoves", "51",
               "-debug", "-nameOfDebugFile", log] + self.time_opts
        # xboard lets engines ponder unless told otherwise; a match against an
        # engine that cannot would hand the other free time and a second core.
        cmd += ["-ponder"] if self.args.ponder or self.args.ponder_only else ["-xponder"]
        # A protocol-1 engine named as such spares xboard's wait for features.
        for flag, engine in (("-firstProtocolVersion", white), ("-secondProtocolVersion", black)):
            if self.protocols[engine]:
                cmd += [flag, str(self.protocols[engine])]
        if self.args.variant == "fischerandom":
            # Both games of a pair start from the same Chess960 position.
            start = random.Random(self.args.frc_seed * 100003 + index // 2).randrange(960)
            cmd += ["-variant", "fischerandom", "-defaultFrcPosition", str(start)]
        elif self.opening_count:
            cmd += ["-lgf", self.openings, "-lgi", str(index // 2 % self.opening_count + 1)]
        env = dict(os.environ, DISPLAY=self.display)
        proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True, cwd=self.args.out)
        with self.lock:
            self.processes.add(proc)
        try:
            proc.wait(timeout=self.game_timeout)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
        with self.lock:
            self.processes.discard(proc)
        self.record(index, pgn)

    def record(self, index, pgn):
        games = read_games(pgn)
        with self.lock:
            self.done += 1
            if not games:
                self.unfinished += 1
                print("game %d: no game saved (see %s)" % (index + 1, pgn.replace(".pgn", ".log")),
                      flush=True)
                return
            tags, text = games[-1]
            with open(pgn, encoding="utf-8", errors="replace") as f, \
                    open(self.games_path, "a") as out:
                out.write(f.read().rstrip("\n") + "\n\n")
            result = tags.get("Result", "*")
            reason = termination(text)
            engine1_white = tags.get("White") == self.names[0]
            if result == "1/2-1/2":
                self.draws += 1
            elif result in ("1-0", "0-1"):
                if (result == "1-0") == engine1_white:
                    self.wins += 1
                else:
                    self.losses += 1
            else:
                self.unfinished += 1
            kind = classify(reason)
            if kind != "normal":
                loser = (tags.get("Black") if result == "1-0" else tags.get("White"))
                key = "%s by %s" % (kind, loser)
                self.faults[key] = self.faults.get(key, 0) + 1
            self.reasons[reason] = self.reasons.get(reason, 0) + 1
            self.report(index, tags, result, reason)

    def report(self, index, tags, result, reason):
        w, l, d = self.wins, self.losses, self.draws
        n = w + l + d
        elo, low, high = elo_estimate(w, l, d)
        line = "game %d/%d %s-%s %s {%s} | %s +%d -%d =%d %.1f%%" % (
            self.done, self.args.games, tags.get("White", "?"), tags.get("Black", "?"), result,
            reason, self.names[0], w, l, d, 100.0 * (w + 0.5 * d) / n if n else 0)
        if elo is not None:
            line += " Elo %+.0f [%+.0f, %+.0f]" % (elo, low, high)
        if self.args.sprt:
            elo0, elo1, alpha, beta = self.args.sprt
            llr = sprt_llr(w, l, d, elo0, elo1)
            low, high = sprt_bounds(alpha, beta)
            line += " LLR %.2f (%.2f, %.2f)" % (llr, low, high)
            if n >= self.args.min_games and (llr >= high or llr <= low) and not self.stop:
                self.stop = True
                self.verdict = "H1 (elo >= %g) accepted" % elo1 if llr >= high else \
                    "H0 (elo <= %g) accepted" % elo0
                line += " -> SPRT stop: " + self.verdict
        print(line, flush=True)

    def start_display(self):
        # Xvfb picks a free display number itself and writes it to the pipe
        # once it listens, so that matches started together never share one.
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                      "1024x768x24", "-nolisten", "tcp"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     pass_fds=(write_end,), start_new_session=True)
        os.close(write_end)
        number = b""
        deadline = time.time() + 10
        while not number.endswith(b"\n") and time.time() < deadline:
            ready, _, _ = select.select([read_end], [], [], 0.5)
            if ready:
                chunk = os.read(read_end, 16)
                if not chunk:
                    break
                number += chunk
        os.close(read_end)
        if not number.strip().isdigit():
            sys.exit("Xvfb did not start")
        self.display = ":%d" % int(number)

    def run(self):
        self.time_opts = self.time_options()
        self.verdict = None
        # A terminated match ends its games and display like an interrupted one.
        signal.signal(signal.SIGTERM, interrupt)
        self.start_display()
        pool = concurrent.futures.ThreadPoolExecutor(self.args.concurrency)
        try:
            first = self.args.first_game
            for f in [pool.submit(self.play, i) for i in range(first, first + self.args.games)]:
                f.result()
        except KeyboardInterrupt:
            # Games not begun are dropped; those under way are ended.
            self.stop = True
            with self.lock:
                for proc in self.processes:
                    os.killpg(proc.pid, signal.SIGKILL)
            print("match stopped", flush=True)
        finally:
            pool.shutdown(wait=True)
            os.killpg(self.xvfb.pid, signal.SIGTERM)
        self.summary()

    def summary(self):
        w, l, d = self.wins, self.losses, self.draws
        n = w + l + d
        print("\n%s vs %s, %d games at %s: +%d -%d =%d, score %.1f/%d (%.1f%%), unfinished %d" % (
            self.names[0], self.names[1], n, self.args.tc, w, l, d, w + 0.5 * d, n,
            100.0 * (w + 0.5 * d) / n if n else 0, self.unfinished))
        elo, low, high = elo_estimate(w, l, d)
        if elo is not None:
            print("Elo %+.1f, 95%% interval [%+.1f, %+.1f]" % (elo, low, high))
        if self.verdict:
            print("SPRT: " + self.verdict)
        print("Faults: " + (", ".join("%s %d" % kv for kv in sorted(self.faults.items())) or "none"))
        print("Endings:")
        for reason, count in sorted(self.reasons.items(), key=lambda kv: -kv[1]):
            print("  %4d  %s" % (count, reason))
        print("Games in %s" % self.games_path)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--engine1", required=True, help="command of the engine scored")
    p.add_argument("--engine2", required=True, help="command of its opponent")
    p.add_argument("--name1", default="engine1")
    p.add_argument("--name2", default="engine2")
    p.add_argument("--protocol1", type=int, default=0, choices=(0, 1, 2),
                   help="xboard protocol of engine1 (0: let xboard find out)")
    p.add_argument("--protocol2", type=int, default=0, choices=(0, 1, 2))
    p.add_argument("--games", type=int, default=100)
    p.add_argument("--concurrency", type=int, default=4, help="games at once (at most 6)")
    p.add_argument("--tc", default="10+0.1",
                   help="SECONDS[+INCREMENT] a side, or MOVES/SECONDS repeating")
    p.add_argument("--openings", default=DEFAULT_OPENINGS,
                   help="PGN of opening lines, each played with both colours ('' for none)")
    p.add_argument("--sprt", type=float, nargs=4, metavar=("ELO0", "ELO1", "ALPHA", "BETA"),
                   help="stop early once the test accepts a hypothesis")
    p.add_argument("--min-games", type=int, default=0, help="games before the SPRT may stop")
    p.add_argument("--first-game", type=int, default=0,
                   help="number of the first game, to go on with the openings of an earlier run")
    p.add_argument("--variant", default="normal", choices=("normal", "fischerandom"),
                   help="fischerandom: Chess960 from start positions drawn per pair of games "
                        "(the openings are not used)")
    p.add_argument("--frc-seed", type=int, default=1, help="seed of the Chess960 start draws")
    p.add_argument("--ponder", action="store_true",
                   help="let the engines think on the opponent's time (off by default)")
    p.add_argument("--ponder-only", type=int, choices=(1, 2),
                   help="let only engine 1 (or 2) ponder: the other reads xboard's hard as easy")
    p.add_argument("--out", required=True, help="directory for the games and logs")
    args = p.parse_args()
    if args.concurrency < 1 or args.concurrency > 6:
        sys.exit("--concurrency must be 1 to 6")
    if args.name1 == args.name2:
        sys.exit("--name1 and --name2 must differ")
    for program in ("/usr/games/xboard", shutil.which("Xvfb")):
        if not program or not os.path.exists(program):
            sys.exit("missing xboard or Xvfb: apt-get install -y xboard xvfb")
    os.makedirs(args.out, exist_ok=True)
    args.out = os.path.abspath(args.out)
    if args.openings:
        args.openings = os.path.abspath(args.openings)
    Match(args).run()


if __name__ == "__main__":
    main()
