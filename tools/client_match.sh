#!/bin/sh
# Games of grelm against Fairy-Max under a real xboard in a virtual display,
# with grelm speaking xboard protocol 2 itself or UCI through Debian's
# polyglot adaptor. xboard judges illegal moves, flags and results; this
# script counts them.
#
#   tools/client_match.sh MODE TC GAMES [PARALLEL [GRELM [WORK_DIR]]]
#
#   MODE      xboard | uci
#   TC        40/30 (40 moves in 30 seconds, repeating) or 10+0.1 (10 s, 0.1 s a move)
#             or any MOVES/SECONDS or SECONDS+INC
#   GAMES     games in all, colours alternating
#   PARALLEL  xboard processes at once, each with its own share of the games (default 1)
#
# Needs xboard, fairymax, polyglot and xvfb (apt-get install -y xboard
# fairymax polyglot xvfb). Prints one summary line:
#   MODE TC: games N, grelm +W -L =D, illegal I, forfeits F (opponent O), crashes C, unfinished U
# and leaves every match's games.pgn and xboard.log under WORK_DIR.
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:?mode: xboard or uci}
tc=${2:?time control: 40/30 or 10+0.1}
games=${3:?number of games}
parallel=${4:-1}
grelm=${5:-$here/build/grelm}
work=${6:-$(mktemp -d /tmp/grelm-clients.XXXXXX)}

for program in /usr/games/xboard /usr/games/fairymax /usr/games/polyglot xvfb-run; do
  if ! command -v "$program" >/dev/null 2>&1; then
    echo "missing $program: apt-get install -y xboard fairymax polyglot xvfb" >&2
    exit 1
  fi
done
[ -x "$grelm" ] || { echo "no grelm binary at $grelm" >&2; exit 1; }

case $tc in
  */*) moves=${tc%/*}; seconds=${tc#*/}; tc_args="-tc 0:$seconds -mps $moves -inc -1" ;;
  *+*) seconds=${tc%+*}; inc=${tc#*+}; tc_args="-tc 0:$seconds -inc $inc" ;;
  *) echo "time control must be MOVES/SECONDS or SECONDS+INC" >&2; exit 1 ;;
esac

. "$here/tools/match_setup.sh"
grelm_prepare_match_dir "$work" "$grelm" "$here"

one_match() {
  dir=$1 n=$2
  mkdir -p "$dir"
  if [ "$mode" = uci ]; then
    engine="/usr/games/polyglot -noini -ec $work/grelm -ed $work -log true -lf $dir/polyglot.log"
  else
    engine="$work/grelm"
  fi
  # shellcheck disable=SC2086
  (cd "$dir" && xvfb-run -a /usr/games/xboard -noGUI \
    -fcp "$engine" -fd "$work" -fn grelm \
    -scp "$work/fairymax.sh" -sd "$work" -sn fairymax \
    -mg "$n" $tc_args -autoCallFlag true -ponderNextMove false \
    -saveGameFile "$dir/games.pgn" -xexit -saveSettingsOnExit false \
    -debug -nameOfDebugFile "$dir/xboard.log" >"$dir/xboard.out" 2>&1) || true
}

i=1
left=$games
while [ "$i" -le "$parallel" ]; do
  share=$((left / (parallel - i + 1)))
  left=$((left - share))
  if [ "$share" -gt 0 ]; then one_match "$work/match$i" "$share" & fi
  i=$((i + 1))
done
wait

cat "$work"/match*/games.pgn >"$work/all.pgn" 2>/dev/null || true
awk -v mode="$mode" -v tc="$tc" -v want="$games" '
  /^\[White / { white = $0 }
  /^\[Result / {
    r = $2; gsub(/[]"]/, "", r); n++
    gw = (white ~ /grelm/)
    lost = (r == "1-0" && !gw) || (r == "0-1" && gw)
    if (r == "1-0") { if (gw) win++; else loss++ }
    else if (r == "0-1") { if (gw) loss++; else win++ }
    else if (r == "1/2-1/2") draw++
    else unfinished++
  }
  # The termination comment of each game: it follows the last move. A loss
  # on time counts against grelm only when grelm lost the game.
  /\{[^}]*\} *(1-0|0-1|1\/2-1\/2|\*) *$/ {
    c = tolower($0)
    if (c ~ /illegal/) illegal++
    if (c ~ /time|flag/) { if (lost) forfeit++; else other_forfeit++ }
    if (c ~ /crash|exit|terminated|died|disconnect|stalled|not respond/) crash++
  }
  END {
    unfinished += want - n
    printf "%s %s: games %d, grelm +%d -%d =%d, illegal %d, forfeits %d (opponent %d), crashes %d, unfinished %d\n",
      mode, tc, n, win, loss, draw, illegal, forfeit, other_forfeit, crash, unfinished
  }' "$work/all.pgn"
echo "Terminations:"
grep -ho '{[^}]*} *\(1-0\|0-1\|1/2-1/2\|\*\) *$' "$work/all.pgn" | sort | uniq -c | sort -rn || true
echo "Games in $work/all.pgn, logs in $work/match*/"
