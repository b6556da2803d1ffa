#!/bin/sh
# A match of grelm against Fairy-Max under a real xboard, without a display
# window: xboard itself judges illegal moves, flags and the results.
#
#   tools/xboard_match.sh [GRELM_BINARY [GAMES [WORK_DIR]]]
#
# Needs Debian's xboard, fairymax and xvfb (xboard still wants an X display
# with -noGUI):   apt-get install -y xboard fairymax xvfb
# The games go to WORK_DIR/games.pgn and xboard's log to WORK_DIR/xboard.log;
# the summary is printed at the end. Time control: 40 moves in 1 minute,
# repeating; grelm reads whole minutes from "level".
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
grelm=${1:-$here/build/grelm}
games=${2:-20}
work=${3:-$(mktemp -d /tmp/grelm-match.XXXXXX)}

for program in /usr/games/xboard /usr/games/fairymax xvfb-run; do
  if ! command -v "$program" >/dev/null 2>&1; then
    echo "missing $program: apt-get install -y xboard fairymax xvfb" >&2
    exit 1
  fi
done
if [ ! -x "$grelm" ]; then
  echo "no grelm binary at $grelm" >&2
  exit 1
fi

. "$here/tools/match_setup.sh"
grelm_prepare_match_dir "$work" "$grelm" "$here"

cd "$work"
rm -f games.pgn xboard.log
xvfb-run -a /usr/games/xboard -noGUI \
  -fcp "$work/grelm" -fd "$work" -fn grelm \
  -scp "$work/fairymax.sh" -sd "$work" \
  -mg "$games" -tc 1 -mps 40 -inc -1 \
  -saveGameFile "$work/games.pgn" -xexit -saveSettingsOnExit false \
  -debug -nameOfDebugFile "$work/xboard.log" >"$work/xboard.out" 2>&1 || true

# Score from grelm's side; colours alternate from game to game.
awk '
  /^\[White / { white = $2 }
  /^\[Result / {
    r = $2; gsub(/[]"]/, "", r); games++
    grelm_white = (white ~ /grelm/)
    if (r == "1-0") { if (grelm_white) win++; else loss++ }
    else if (r == "0-1") { if (grelm_white) loss++; else win++ }
    else if (r == "1/2-1/2") draw++
    else other++
  }
  END {
    printf "games %d: grelm +%d -%d =%d (unfinished %d), score %.1f/%d\n",
           games, win, loss, draw, other, win + draw / 2, games
  }' games.pgn
echo "Terminations:"
grep -o '{[^}]*}  *\(1-0\|0-1\|1/2-1/2\|\*\)' games.pgn | sed 's/  */ /' | sort | uniq -c | sort -rn
echo "Games in $work/games.pgn, log in $work/xboard.log"
