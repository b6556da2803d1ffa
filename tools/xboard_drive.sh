#!/bin/sh
# Drives a real xboard through what people do with an engine, and checks in
# xboard's own log that grelm (xboard protocol 2) keeps up:
#   1. a takeback: a game from 1. e4, grelm replies as Black, the user
#      retracts (xboard's Ctrl-X, typed into the window by XTest), then lets
#      grelm play White from the position that is left;
#   2. a setboard game against Fairy-Max from a FEN, 10 s + 0.1 s;
#   3. an analysis session over a game file, moves arriving while grelm analyses;
#   4. a 10-second game with a 0.1-second increment against Fairy-Max.
#
#   tools/xboard_drive.sh [GRELM [WORK_DIR]]
#
# Needs xboard, fairymax, xvfb and libxtst6 (the first is a GUI session in a
# virtual display). Prints one line a step, "ok" or "FAILED: why", and exits
# non-zero when any step failed.
set -u

here=$(cd "$(dirname "$0")/.." && pwd)
grelm=${1:-$here/build/grelm}
work=${2:-$(mktemp -d /tmp/grelm-drive.XXXXXX)}
. "$here/tools/match_setup.sh"
grelm_prepare_match_dir "$work" "$grelm" "$here"
failed=0

report() {  # step, condition text ("" when fine)
  if [ -z "$2" ]; then echo "$1: ok"; else echo "$1: FAILED: $2"; failed=1; fi
}

# Faults grelm may have shown in an xboard log.
faults_in() {
  grep -E '<first *: *(Illegal move|Error|tellusererror)' "$1" | head -3
  grep -E 'xboard adjudication.*(illegal|False)|exited unexpectedly|wins on time.*grelm' "$1" | head -3
}

# Types a key with modifiers into whatever window has the focus.
type_key() {  # keysym [modifier keysym]
  DISPLAY=$display python3 - "$@" <<'PY'
import ctypes, sys, time
x = ctypes.cdll.LoadLibrary("libX11.so.6")
t = ctypes.cdll.LoadLibrary("libXtst.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
d = x.XOpenDisplay(None)
if not d:
    sys.exit("no display")
x.XStringToKeysym.restype = ctypes.c_ulong
def code(name):
    return x.XKeysymToKeycode(ctypes.c_void_p(d), x.XStringToKeysym(name.encode()))
key = code(sys.argv[1])
mods = [code(m) for m in sys.argv[2:]]
t.XTestFakeMotionEvent(ctypes.c_void_p(d), -1, 200, 200, 0)
for m in mods:
    t.XTestFakeKeyEvent(ctypes.c_void_p(d), m, True, 0)
t.XTestFakeKeyEvent(ctypes.c_void_p(d), key, True, 0)
t.XTestFakeKeyEvent(ctypes.c_void_p(d), key, False, 0)
for m in reversed(mods):
    t.XTestFakeKeyEvent(ctypes.c_void_p(d), m, False, 0)
x.XFlush(ctypes.c_void_p(d))
time.sleep(0.2)
PY
}

wait_for() {  # pattern file seconds
  i=0
  while [ "$i" -lt "$(($3 * 10))" ]; do
    grep -qE "$1" "$2" 2>/dev/null && return 0
    sleep 0.1
    i=$((i + 1))
  done
  return 1
}

# 1. The takeback, in a GUI session.
display=:$((50 + $$ % 200))
Xvfb "$display" -screen 0 1280x1024x24 >/dev/null 2>&1 &
xvfb=$!
sleep 1
printf '[Event "takeback"]\n[White "user"]\n[Black "grelm"]\n[Result "*"]\n\n1. e4 *\n' >"$work/e4.pgn"
log=$work/takeback.log
(cd "$work" && DISPLAY=$display /usr/games/xboard -fcp "$work/grelm" -fd "$work" \
  -lgf "$work/e4.pgn" -mode MachineBlack -tc 5 -inc 0 -saveSettingsOnExit false \
  -debug -nameOfDebugFile "$log" >"$work/takeback.out" 2>&1) &
gui=$!
why=""
if ! wait_for '<first *: *move ' "$log" 30; then
  why="grelm did not reply to 1. e4"
else
  sleep 1
  type_key x Control_L
  if ! wait_for '>first *: *(remove|undo)' "$log" 10; then
    why="xboard sent no takeback (the key did not reach it)"
  else
    # Machine White: grelm plays White from the position the takeback left.
    type_key w Control_L
    if ! wait_for '>first *: *go' "$log" 10 || ! wait_for '<first *: *move ' "$log" 30; then
      why="no move after the takeback"
    fi
    sleep 2
  fi
fi
[ -z "$why" ] && why=$(faults_in "$log")
kill "$gui" 2>/dev/null
wait "$gui" 2>/dev/null
kill "$xvfb" 2>/dev/null
report "takeback" "$why"

# A game or a session under -noGUI; its log is $work/$1.log.
nogui() {  # name, xboard arguments...
  name=$1
  shift
  (cd "$work" && xvfb-run -a /usr/games/xboard -noGUI -fcp "$work/grelm" -fd "$work" -fn grelm \
    -saveSettingsOnExit false -debug -nameOfDebugFile "$work/$name.log" "$@" \
    >"$work/$name.out" 2>&1)
}

game_check() {  # name: one finished game, no fault
  pgn=$work/$1.pgn
  if ! grep -q '^\[Result "\(1-0\|0-1\|1/2-1/2\)"\]' "$pgn" 2>/dev/null; then
    echo "no finished game"
    return
  fi
  grep -ioE '\{[^}]*(illegal|time|crash|exit)[^}]*\}' "$pgn" | head -2
  faults_in "$work/$1.log"
}

# 2. A game from a set-up position (grelm gets it by setboard).
echo "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/2N2N2/PPPP1PPP/R1BQK2R w KQkq - 6 5" >"$work/start.fen"
nogui setboard -scp "$work/fairymax.sh" -sd "$work" -lpf "$work/start.fen" -mg 1 \
  -tc 0:10 -inc 0.1 -autoCallFlag true -saveGameFile "$work/setboard.pgn" -xexit
why=$(game_check setboard)
[ -z "$why" ] && ! grep -q '>first *: *setboard' "$work/setboard.log" && why="no setboard sent"
report "setboard game" "$why"

# 3. Analysis of each position of a game file, xboard stepping on.
printf '[Event "analysis"]\n[Result "*"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 *\n' >"$work/ruy.pgn"
timeout 40 sh -c "cd '$work' && xvfb-run -a /usr/games/xboard -noGUI -fcp '$work/grelm' \
  -fd '$work' -lgf '$work/ruy.pgn' -mode AnalyzeFile -td 2 -saveSettingsOnExit false \
  -debug -nameOfDebugFile '$work/analysis.log'" >"$work/analysis.out" 2>&1
why=""
grep -q '>first *: *analyze' "$work/analysis.log" || why="no analyze sent"
[ -z "$why" ] && ! grep -qE '<first *: *[0-9]+ -?[0-9]+ [0-9]+ [0-9]+ ' "$work/analysis.log" &&
  why="no thinking lines"
[ -z "$why" ] && [ "$(grep -cE '>first *: *[a-h][1-8][a-h][1-8]' "$work/analysis.log")" -lt 4 ] &&
  why="fewer than 4 moves reached the analysis"
[ -z "$why" ] && why=$(faults_in "$work/analysis.log")
report "analysis" "$why"

# 4. Ten seconds and a tenth a move.
nogui increment -scp "$work/fairymax.sh" -sd "$work" -mg 1 -tc 0:10 -inc 0.1 \
  -autoCallFlag true -saveGameFile "$work/increment.pgn" -xexit
report "10 s + 0.1 s game" "$(game_check increment)"

echo "Logs in $work"
exit $failed
