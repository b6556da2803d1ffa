#!/bin/sh
# Remakes the opening book grelm.obk at the repository root from a PGN
# collection, with the program's own book builder at max ply 20.
#
# Usage: tools/make_book.sh PGN [GRELM]
#   PGN    the games, plain or gzip-compressed (.gz)
#   GRELM  the program that builds the book (default build/grelm)
#
# The shipped book was made this way from the 81,506 master games of
# masters-otb.pgn.gz (over-the-board games from 1851 to 2023; README.md and
# debian/copyright say where they come from):
#   tools/make_book.sh masters-otb.pgn.gz
# gives 92,594 positions, the shipped grelm.obk byte for byte.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "Usage: tools/make_book.sh PGN [GRELM]" >&2
  exit 2
fi
games=$1
grelm=${2:-$root/build/grelm}
max_ply=20

if [ ! -x "$grelm" ]; then
  echo "make_book.sh: no grelm program at $grelm (build first, or pass its path)" >&2
  exit 1
fi
grelm=$(cd "$(dirname "$grelm")" && pwd)/$(basename "$grelm")
if [ ! -r "$games" ] || [ -d "$games" ]; then
  echo "make_book.sh: cannot read $games" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

case "$games" in
  *.gz) gzip -dc "$games" > "$work/games.pgn" ;;
  *) cp "$games" "$work/games.pgn" ;;
esac

# The builder always writes grelm.obk in its working directory; the old book
# is replaced only once the new one is whole.
(cd "$work" && "$grelm" -mbook games.pgn "$max_ply")
cp "$work/grelm.obk" "$root/grelm.obk.new"
mv "$root/grelm.obk.new" "$root/grelm.obk"
echo "make_book.sh: wrote $root/grelm.obk"
