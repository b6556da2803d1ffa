#!/bin/sh
# Checks that an installed Grelm is offered by xboard: a real xboard, in a
# virtual display and with a settings file of its own, reads the plugin
# directories at start-up (-autoInstall) and must add grelm to its engine
# list, which it saves when it quits; a second xboard then loads the engine
# by that name (-fe grelm), which must answer 1. e4 from its book.
#
#   tools/xboard_plugin_check.sh
#
# Needs the package installed (tools/package.sh --system runs this then),
# xboard, xvfb and libxtst6. Prints one line a step, "ok" or "FAILED: why",
# and exits non-zero when a step failed.
set -u
work=$(mktemp -d /tmp/grelm-plugin.XXXXXX)
rc=$work/xboardrc
failed=0
PATH=$PATH:/usr/games
export PATH

report() { # step, condition text ("" when fine)
  if [ -z "$2" ]; then echo "$1: ok"; else echo "$1: FAILED: $2"; failed=1; fi
}

wait_for() { # pattern file seconds
  i=0
  while [ "$i" -lt "$(($3 * 10))" ]; do
    grep -qE "$1" "$2" 2>/dev/null && return 0
    sleep 0.1
    i=$((i + 1))
  done
  return 1
}

# Quits xboard as a user does, with Ctrl-Q typed into its window (the pointer
# over it gives it the keyboard, there being no window manager).
quit_xboard() {
  DISPLAY=$display python3 - <<'PY'
import ctypes, time
x = ctypes.cdll.LoadLibrary("libX11.so.6")
t = ctypes.cdll.LoadLibrary("libXtst.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
d = ctypes.c_void_p(x.XOpenDisplay(None))
x.XStringToKeysym.restype = ctypes.c_ulong
def code(name):
    return x.XKeysymToKeycode(d, x.XStringToKeysym(name.encode()))
t.XTestFakeMotionEvent(d, -1, 200, 200, 0)
t.XTestFakeKeyEvent(d, code("Control_L"), True, 0)
t.XTestFakeKeyEvent(d, code("q"), True, 0)
t.XTestFakeKeyEvent(d, code("q"), False, 0)
t.XTestFakeKeyEvent(d, code("Control_L"), False, 0)
x.XFlush(d)
time.sleep(0.2)
PY
}

if [ ! -f /usr/share/games/plugins/xboard/grelm.eng ] || ! command -v grelm >/dev/null; then
  echo "xboard_plugin_check.sh: Grelm's package is not installed" >&2
  exit 1
fi

Xvfb -displayfd 3 -screen 0 1024x768x24 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
wait_for '[0-9]' "$work/display" 10
display=:$(cat "$work/display")

# 1. The engine list after a first start.
(cd "$work" && DISPLAY=$display xboard -settingsFile "$rc" -saveSettingsFile "$rc" \
  -saveSettingsOnExit true >"$work/first.out" 2>&1) &
gui=$!
sleep 3
quit_xboard
i=0
while kill -0 "$gui" 2>/dev/null && [ "$i" -lt 50 ]; do
  sleep 0.1
  i=$((i + 1))
done
kill "$gui" 2>/dev/null
why=""
if [ ! -f "$rc" ]; then
  why="xboard saved no settings (the quit key did not reach it)"
elif ! sed -n '/^-firstChessProgramNames {/,/^}/p' "$rc" | grep -qx grelm; then
  why="grelm is not in the saved engine list"
fi
report "engine list" "$why"

# 2. The engine loaded from the list by its name, playing Black to 1. e4.
printf '[Event "plugin"]\n[White "user"]\n[Black "grelm"]\n[Result "*"]\n\n1. e4 *\n' >"$work/e4.pgn"
(cd "$work" && DISPLAY=$display xboard -settingsFile "$rc" -saveSettingsOnExit false -fe grelm \
  -lgf "$work/e4.pgn" -mode MachineBlack -tc 5 -inc 0 -debug -nameOfDebugFile "$work/play.log" \
  >"$work/play.out" 2>&1) &
gui=$!
why=""
if ! wait_for '<first *: *move ' "$work/play.log" 30; then
  why="the engine named grelm did not reply to 1. e4"
elif ! grep -q 'StartChildProcess.* grelm' "$work/play.log"; then
  why="xboard did not start grelm: $(grep -m1 StartChildProcess "$work/play.log")"
fi
report "engine from the list" "$why"
kill "$gui" 2>/dev/null
wait "$gui" 2>/dev/null
kill "$xvfb" 2>/dev/null
rm -rf "$work"
exit $failed
