#!/usr/bin/env python3
"""Writes the same games in the styles PGN files come in, for the book tests.

Usage: tools/make_pgn_fixtures.py CLEAN_PGN OUT_DIR [--games N] [--styles a,b]

CLEAN_PGN is a collection in the plain export layout (tag lines, a blank line,
movetext with "1." standing alone), plain or .gz, such as the shared master
games. From it the script takes N games spread over the file (default 36; 0
takes them all) and writes OUT_DIR/STYLE.pgn for each style:

  clean        the games as they are
  glued        move numbers glued to their moves: "1.d4 Nf6 2.c4"
  comments     {comments}, some over several lines and full of words that
               read as moves, and ; comments to the end of the line
  variations   (variations) nested two deep, with comments inside them
  annotations  !, ?, !!, ??, !?, ?!, glued and standing alone, and $ glyphs
  clock        an online server's export: every move numbered and followed by
               { [%clk 0:03:00] }, all movetext on one line
  dos          CRLF line ends, a byte-order mark, % escape lines and tags with
               escaped quotes and backslashes

Every style gives the same book as the clean file. With --fixtures the
script also writes the small fixtures comment_word.pgn (a comment whose words
are legal moves) and setup.pgn (a game set up from a FEN between two normal
games), polyglot.bin, polyglot's own book of the clean file, when
/usr/games/polyglot is there, and the clean file in pgn-extract's coordinate
exports (uci.pgn, lalg.pgn, elalg.pgn and xlalg.pgn, from -Wuci, -Wlalg,
-Welalg and -Wxlalg: "g1f3", "g1f3+", "Ng1f3", "Ng1-f3" and "Nf3xe5"), which
give the same book too, when /usr/games/pgn-extract is there. The choice of games and of every decoration is
fixed, so the files come out the same on every run. The test fixtures are

  tools/make_pgn_fixtures.py /work/shared/data/pgn/masters-otb.pgn.gz \
      tests/fixtures/book/styles --fixtures
"""

import argparse
import gzip
import os
import random
import re
import subprocess
import sys

STYLES = ["clean", "glued", "comments", "variations", "annotations", "clock", "dos"]

# pgn-extract's output formats in coordinate notation, written with --fixtures.
COORDINATE_EXPORTS = ["uci", "lalg", "elalg", "xlalg"]

COMMENT_WORDS = [
    "Nf3 and e4 were both possible here",
    "Black may answer c5 too",
    "after Qxd5 exd5 the ending is equal",
    "a6 or b5 next, then Bb7",
    "O-O would be premature",
    "the book move is d4",
]


def read_games(path):
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rt", encoding="utf-8", errors="replace") as f:
        text = f.read()
    games = []
    for block in re.split(r"\n\s*\n(?=\[)", text.strip()):
        lines = block.strip().split("\n")
        tags = [l for l in lines if l.startswith("[")]
        moves = " ".join(l for l in lines if not l.startswith("[")).split()
        if tags and moves:
            games.append((tags, moves))
    return games


def pick(games, count):
    if count == 0 or count >= len(games):
        return games
    step = len(games) // count
    return [games[i * step] for i in range(count)]


def split_moves(tokens):
    """The movetext as (number, white, black) plies and the result."""
    result = tokens[-1] if tokens[-1] in ("1-0", "0-1", "1/2-1/2", "*") else "*"
    body = tokens[:-1] if tokens[-1] == result else tokens
    plies = [t for t in body if not re.fullmatch(r"\d+\.+", t)]
    return plies, result


def wrap(words, width=79):
    lines, line = [], ""
    for w in words:
        if line and len(line) + 1 + len(w) > width:
            lines.append(line)
            line = w
        else:
            line = w if not line else line + " " + w
    if line:
        lines.append(line)
    return "\n".join(lines)


def numbered(plies, glue=False, every_black=False, after=None):
    """Movetext words: move numbers, the plies, and what after(i) adds."""
    words = []
    for i, ply in enumerate(plies):
        number = i // 2 + 1
        if i % 2 == 0:
            words.extend([f"{number}.{ply}"] if glue else [f"{number}.", ply])
        elif every_black:
            words.extend([f"{number}...{ply}"] if glue else [f"{number}...", ply])
        else:
            words.append(ply)
        if after:
            words.extend(after(i))
    return words


def style_game(style, tags, plies, result, rng):
    if style == "clean":
        body = wrap(numbered(plies) + [result])
        return "\n".join(tags) + "\n\n" + body + "\n"
    if style == "glued":
        return "\n".join(tags) + "\n\n" + wrap(numbered(plies, glue=True) + [result]) + "\n"
    if style == "comments":
        def after(i):
            if rng.random() < 0.25:
                text = rng.choice(COMMENT_WORDS)
                # Braces standing apart from the words, now and then.
                if rng.random() < 0.3:
                    return ["{"] + text.split() + ["}"]
                return ("{" + text + "}").split()
            return []
        body = wrap(numbered(plies, after=after) + [result], width=60)
        # A ; comment at the end of some lines outside the braces, with words
        # that read as moves.
        lines, open_brace = [], False
        for n, line in enumerate(body.split("\n")):
            for c in line:
                open_brace = (open_brace or c == "{") and c != "}"
            lines.append(line + " ; e4 e5 Nf3" if n % 3 == 1 and not open_brace else line)
        return "\n".join(tags) + "\n\n" + "\n".join(lines) + "\n"
    if style == "variations":
        def after(i):
            if i + 3 < len(plies) and rng.random() < 0.2:
                # The game's own next moves, out of turn: played, they would
                # derail it. Nested once, with a comment holding a ")".
                return ["(" + plies[i + 1], plies[i + 2], "(" + plies[i + 3], "{a", "comment",
                        "with", ")", "in", "it}", plies[i + 1] + ")", plies[i + 3] + ")"]
            return []
        return "\n".join(tags) + "\n\n" + wrap(numbered(plies, after=after) + [result]) + "\n"
    if style == "annotations":
        marks = ["!", "?", "!!", "??", "!?", "?!"]

        def decorate(ply):
            r = rng.random()
            return ply + rng.choice(marks) if r < 0.15 else ply

        def after(i):
            r = rng.random()
            if r < 0.08:
                return [rng.choice(marks)]
            if r < 0.18:
                return ["$" + str(rng.randint(1, 140))]
            return []
        decorated = [decorate(p) for p in plies]
        return "\n".join(tags) + "\n\n" + wrap(numbered(decorated, after=after) + [result]) + "\n"
    if style == "clock":
        seconds = [180, 180]

        def after(i):
            seconds[i % 2] = max(0, seconds[i % 2] - rng.randint(0, 6))
            s = seconds[i % 2]
            return ["{", f"[%clk 0:{s // 60:02d}:{s % 60:02d}]", "}"]
        body = " ".join(numbered(plies, every_black=True, after=after) + [result])
        return "\n".join(tags) + "\n\n" + body + "\n"
    if style == "dos":
        extra = ['[Annotator "A \\"quoted\\" name, a \\\\ backslash ] and a bracket"]']
        body = wrap(numbered(plies) + [result])
        lines = tags[:1] + extra + tags[1:] + [""] + body.split("\n")
        lines.insert(len(tags) + 2, "% an escape line: e4 e5 Nf3 are not moves here")
        return "\r\n".join(lines) + "\r\n"
    raise ValueError(style)


def write_style(style, games, out_dir):
    rng = random.Random(style)
    parts = []
    for tags, tokens in games:
        plies, result = split_moves(tokens)
        parts.append(style_game(style, tags, plies, result, rng))
    sep = "\r\n" if style == "dos" else "\n"
    text = sep.join(parts)
    if style == "dos":
        text = "\ufeff" + text
    path = os.path.join(out_dir, style + ".pgn")
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(text)
    return path


SMALL_FIXTURES = {
    "comment_word.pgn": """[Event "A comment whose words are moves"]
[Site "?"]

1. e4 {Black may answer c5 too} e5 2. Nf3 Nc6 *

[Event "A comment whose words are moves"]
[Site "?"]

1. e4 {Black may answer c5 too} e5 2. Nf3 Nc6 *
""",
    "setup.pgn": """[Event "Normal"]
[Site "?"]

1. e4 e5 2. Nf3 Nc6 *

[Event "Set up from a position"]
[Site "?"]
[SetUp "1"]
[FEN "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1"]

1. e4 Kd7 2. Kd2 Ke6 *

[Event "Normal"]
[Site "?"]

1. e4 e5 2. Nf3 Nc6 *
""",
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("clean_pgn")
    parser.add_argument("out_dir")
    parser.add_argument("--games", type=int, default=36)
    parser.add_argument("--styles", default=",".join(STYLES))
    parser.add_argument("--fixtures", action="store_true",
                        help="also write the small fixtures and polyglot.bin")
    args = parser.parse_args()
    styles = args.styles.split(",")
    for s in styles:
        if s not in STYLES:
            sys.exit(f"make_pgn_fixtures.py: unknown style {s}")
    os.makedirs(args.out_dir, exist_ok=True)
    games = pick(read_games(args.clean_pgn), args.games)
    for style in styles:
        print(write_style(style, games, args.out_dir))
    if args.fixtures:
        for name, text in SMALL_FIXTURES.items():
            with open(os.path.join(args.out_dir, name), "w") as f:
                f.write(text)
        polyglot = "/usr/games/polyglot"
        clean = os.path.join(args.out_dir, "clean.pgn")
        if os.access(polyglot, os.X_OK) and os.path.exists(clean):
            subprocess.run(
                [polyglot, "make-book", "-pgn", clean, "-bin",
                 os.path.join(args.out_dir, "polyglot.bin"), "-max-ply", "20"],
                check=True, stdout=subprocess.DEVNULL)
        pgn_extract = "/usr/games/pgn-extract"
        if os.access(pgn_extract, os.X_OK) and os.path.exists(clean):
            for export in COORDINATE_EXPORTS:
                subprocess.run(
                    [pgn_extract, "-s", "-W" + export, "-o",
                     os.path.join(args.out_dir, export + ".pgn"), clean],
                    check=True, stdout=subprocess.DEVNULL)


if __name__ == "__main__":
    main()
