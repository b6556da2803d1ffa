#!/bin/sh
# Remakes the shipped opening book, grelm.obk at the repository root, from the
# master games collection, with the program's own book builder (max ply 20).
#
# Usage: tools/make_book.sh [grelm binary] [PGN file, plain or .gz]
# The binary defaults to build/grelm; the games to the shared collection.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
grelm=${1:-$root/build/grelm}
games=${2:-$root/../shared/data/pgn/masters-otb.pgn.gz}
max_ply=20

if [ ! -x "$grelm" ]; then
  echo "make_book.sh: no grelm binary at $grelm (build first, or pass its path)" >&2
  exit 1
fi
grelm=$(cd "$(dirname "$grelm")" && pwd)/$(basename "$grelm")
if [ ! -r "$games" ]; then
  echo "make_book.sh: cannot read $games" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

case "$games" in
  *.gz) gzip -dc "$games" > "$work/games.pgn" ;;
  *) cp "$games" "$work/games.pgn" ;;
esac

# The builder always writes grelm.obk in its working directory.
(cd "$work" && "$grelm" -mbook games.pgn "$max_ply")
mv "$work/grelm.obk" "$root/grelm.obk.new"
mv "$root/grelm.obk.new" "$root/grelm.obk"
echo "make_book.sh: wrote $root/grelm.obk"
