#!/usr/bin/env bash
# Builds Grelm (Release, in build/) and starts it at the console from the
# repository root, where it finds its opening book grelm.obk. Arguments are
# passed on to grelm (for instance -hash 64).
#
# The build says what it is doing on standard error: a first build takes a
# while, and the program starts only when it is done.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/tools/ensure_deps.sh"
grelm_ensure_deps "${GRELM_BUILD_DEPS[@]}"

started=$SECONDS
if [ ! -f "$root/build/CMakeCache.txt" ]; then
  echo "play.sh: configuring the build in build/" >&2
fi
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null

# Make's progress lines ("[ 42%] Building CXX object .../search.cpp.o") become
# one line that is rewritten on a terminal, and plain lines elsewhere; the
# compiler's messages go to standard error as they come.
progress() {
  local line shown=false
  while IFS= read -r line; do
    local percent what
    if [[ "$line" =~ ^\[\ *([0-9]+)%\]\ (Building|Linking)\ [A-Z+]+\ (object|executable|static\ library)\ (.*)$ ]]; then
      percent="${BASH_REMATCH[1]}" what="${BASH_REMATCH[4]}"
    elif [[ "$line" =~ ^\[([0-9]+)/([0-9]+)\]\ (Building|Linking)\ [A-Z+]+\ (object|executable|static\ library)\ (.*)$ ]]; then
      percent=$((100 * BASH_REMATCH[1] / BASH_REMATCH[2])) what="${BASH_REMATCH[5]}"  # Ninja
    else
      continue
    fi
    what="${what%.o}"
    what="${what#CMakeFiles/*.dir/}"
    if ! $shown; then
      echo "play.sh: building Grelm in build/ (the first build takes longest)" >&2
      shown=true
    fi
    if [ -t 2 ]; then
      printf '\r\033[K[%3s%%] %s' "$percent" "$what" >&2
    else
      printf '[%3s%%] %s\n' "$percent" "$what" >&2
    fi
  done
  if $shown; then
    if [ -t 2 ]; then printf '\r\033[K' >&2; fi
    echo "play.sh: built in $((SECONDS - started)) s" >&2
  fi
}
cmake --build "$root/build" -j"${GRELM_JOBS:-$(nproc)}" --target grelm grelm-tool | progress
cd "$root"
exec build/grelm "$@"
