#!/usr/bin/env bash
# Installs Grelm and checks the result the way a user meets it: the files in
# their places, and the installed program, started in an unrelated directory,
# answering 1. e4 from its installed book.
#
# Usage: tools/package.sh [--system] [BUILD_DIR]
#   BUILD_DIR  a configured build directory (default build/); it is built first
#
# 1. cmake --install into a scratch prefix, and check that tree.
# 2. When dpkg-deb is present: cpack -G DEB makes BUILD_DIR/grelm_VERSION_ARCH.deb;
#    unpack it into a scratch root (dpkg-deb -x) and check that tree.
# 3. With --system (needs root or sudo, and changes the machine, so CI leaves it
#    out): apt-get install ./grelm_*.deb, run grelm from the path, check, remove.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
system=false
if [ "${1:-}" = "--system" ]; then
  system=true
  shift
fi
build="$(cd "${1:-$root/build}" && pwd)"
jobs="${GRELM_JOBS:-$(nproc)}"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT INT TERM

fail() {
  echo "package.sh: $*" >&2
  exit 1
}

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"

# Runs the program $1 in a fresh directory with a scripted 1. e4 and checks
# that it answers at once from its book: a move and nothing on standard error
# (without a book it reports that it found none).
check_book_reply() {
  local program="$1" run="$scratch/run.$RANDOM"
  mkdir "$run"
  local out err
  out="$(cd "$run" && printf 'e2e4\nquit\n' | "$program" 2>"$run/err")" ||
    fail "$program ended with status $?"
  err="$(cat "$run/err")"
  [ -z "$err" ] || fail "$program in an empty directory: $err"
  grep -qx '[a-h][1-8][a-h][1-8]' <<<"$out" || fail "$program gave no reply to e2e4: $out"
  [ "$(cd "$run" && "$program" --version)" = "Grelm version $version" ] ||
    fail "$program --version does not say $version"
  [ -z "$(ls -A "$run" | grep -vx err)" ] || fail "$program left files in its working directory"
  echo "package.sh: $program answers e2e4 with $(grep -x '[a-h][1-8][a-h][1-8]' <<<"$out") from its book"
}

# Checks the installed files under prefix $1.
check_tree() {
  local prefix="$1" file
  for file in bin/grelm share/grelm/grelm.obk share/man/man6/grelm.6 \
    share/doc/grelm/README.md share/doc/grelm/LICENSE share/doc/grelm/copyright; do
    [ -f "$prefix/$file" ] || fail "$prefix/$file is missing"
  done
  [ -x "$prefix/bin/grelm" ] || fail "$prefix/bin/grelm is not executable"
  cmp -s "$prefix/share/grelm/grelm.obk" "$root/grelm.obk" || fail "the installed book differs"
  check_book_reply "$prefix/bin/grelm"
}

cmake --build "$build" -j"$jobs" --target grelm >/dev/null

# 1. A scratch install under a prefix of its own.
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
check_tree "$scratch/prefix"

# 2. The Debian package, unpacked into a scratch root.
if ! command -v dpkg-deb >/dev/null; then
  echo "package.sh: no dpkg-deb, the Debian package is not checked"
  exit 0
fi
rm -f "$build"/grelm_*.deb
(cd "$build" && cpack -G DEB >"$scratch/cpack.log" 2>&1) || {
  cat "$scratch/cpack.log" >&2
  fail "cpack -G DEB failed"
}
deb="$(ls "$build"/grelm_"$version"_*.deb)"
[ "$(dpkg-deb -f "$deb" Package)" = grelm ] || fail "$deb is not the grelm package"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$deb does not carry version $version"
dpkg-deb -x "$deb" "$scratch/deb"
check_tree "$scratch/deb/usr"
echo "package.sh: $deb is whole"

# 3. The package installed on this machine, then removed.
$system || exit 0
sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
if dpkg-query -W -f='${Status}' grelm 2>/dev/null | grep -q "install ok installed"; then
  fail "a grelm package is installed already; remove it first"
fi
command -v grelm >/dev/null && fail "$(command -v grelm) is in the way"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "$deb" </dev/null >/dev/null
[ "$(command -v grelm)" = /usr/bin/grelm ] || fail "grelm is not installed as /usr/bin/grelm"
man -w grelm >/dev/null || fail "man does not find grelm(6)"
check_book_reply grelm
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get purge -y grelm </dev/null >/dev/null
[ ! -e /usr/bin/grelm ] && [ ! -e /usr/share/grelm/grelm.obk ] || fail "apt-get purge left files"
echo "package.sh: installed with apt-get, played its book reply, removed"
