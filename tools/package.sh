#!/usr/bin/env bash
# Installs Grelm and checks the result the way a user meets it: the files in
# their places, and the installed program, started in an unrelated directory,
# answering 1. e4 from its installed book.
#
# Usage: tools/package.sh [--lintian] [--system] [BUILD_DIR]
#   BUILD_DIR  a configured build directory (default build/); it is built first
#
# 1. cmake --install into a scratch prefix, and check that tree.
# 2. On a Debian machine: the build dependencies of debian/control are
#    installed when missing (tools/deb_deps.sh), tools/deb_build.sh makes
#    BUILD_DIR/grelm_VERSION_ARCH.deb with dpkg-buildpackage (no root needed),
#    which is unpacked into a scratch root (dpkg-deb -x) and checked there.
#    DEB_BUILD_OPTIONS is passed on (nocheck leaves the tests out), and so is
#    DEBEMAIL (with DEBFULLNAME), the maintainer it then checks in the package.
# 3. With --lintian: lintian -EvIL +pedantic on the package (lintian is
#    installed when missing); an error or a warning fails.
# 4. With --system (needs root or sudo, and changes the machine, so CI leaves it
#    out): apt-get install ./grelm_*.deb, run grelm from the path, check that
#    xboard offers it (tools/xboard_plugin_check.sh, where xboard and Xvfb
#    are installed), remove.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/tools/ensure_deps.sh"
lintian=false
system=false
while (($# > 0)); do
  case "$1" in
  --lintian) lintian=true ;;
  --system) system=true ;;
  *) break ;;
  esac
  shift
done
build="$(cd "${1:-$root/build}" && pwd)"
jobs="${GRELM_JOBS:-$(nproc)}"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT INT TERM

fail() {
  echo "package.sh: $*" >&2
  exit 1
}

cached() {
  sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"
}
version="$(cached CMAKE_PROJECT_VERSION)"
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

# Checks the installed files under prefix $1: the program in $2 and the book
# in $3 (both under the prefix), then the other files named.
check_tree() {
  local prefix="$1" bindir="$2" bookdir="$3" file
  shift 3
  for file in "$bindir/grelm" "$bookdir/grelm.obk" share/games/plugins/xboard/grelm.eng \
    share/games/plugins/logos/grelm.png "$@"; do
    [ -f "$prefix/$file" ] || fail "$prefix/$file is missing"
  done
  [ -x "$prefix/$bindir/grelm" ] || fail "$prefix/$bindir/grelm is not executable"
  cmp -s "$prefix/$bookdir/grelm.obk" "$root/grelm.obk" || fail "the installed book differs"
  # xboard lists the engine by the command on the second line of its .eng,
  # which is the shipped file unchanged.
  local eng="$prefix/share/games/plugins/xboard/grelm.eng"
  cmp -s "$eng" "$root/packaging/grelm.eng" && [ "$(sed -n 2p "$eng")" = grelm ] ||
    fail "$eng does not offer grelm to xboard"
  [ "$(head -c 8 "$prefix/share/games/plugins/logos/grelm.png" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] ||
    fail "$prefix/share/games/plugins/logos/grelm.png is no PNG"
  check_book_reply "$prefix/$bindir/grelm"
}

cmake --build "$build" -j"$jobs" --target grelm >/dev/null

# 1. A scratch install under a prefix of its own.
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
check_tree "$scratch/prefix" "$(cached GRELM_INSTALL_BINDIR)" "$(cached GRELM_INSTALL_BOOKDIR)" \
  share/man/man6/grelm.6 share/doc/grelm/README.md share/doc/grelm/LICENSE \
  share/doc/grelm/copyright

# 2. The Debian package, unpacked into a scratch root.
if ! command -v dpkg-query >/dev/null; then
  echo "package.sh: not a Debian machine, the Debian package is not checked"
  exit 0
fi
profiles=()
[[ " ${DEB_BUILD_OPTIONS:-} " == *" nocheck "* ]] && profiles=(nocheck)
grelm_ensure_deb_deps "${profiles[@]}"
rm -f "$build"/grelm_*.deb
"$root/tools/deb_build.sh" "$build" >/dev/null
deb="$(ls "$build"/grelm_"$version"_*.deb)" || fail "no package for version $version: debian/changelog names another"
[ "$(dpkg-deb -f "$deb" Package)" = grelm ] || fail "$deb is not the grelm package"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$deb does not carry version $version"
dpkg-deb -x "$deb" "$scratch/deb"
# The maintainer a user sets is the one in the package and in its changelog.
if [ -n "${DEBEMAIL:-}" ]; then
  address="${DEBEMAIL##*<}"
  address="<${address%>}>"
  [[ "$(dpkg-deb -f "$deb" Maintainer)" == *" $address" ]] ||
    fail "$deb has maintainer $(dpkg-deb -f "$deb" Maintainer), not the one of DEBEMAIL"
  zcat "$scratch/deb/usr/share/doc/grelm/changelog.gz" >"$scratch/changelog"
  grep -m1 '^ -- ' "$scratch/changelog" | grep -qF " $address  " ||
    fail "the changelog's trailer does not name $address"
fi
check_tree "$scratch/deb/usr" games share/games/grelm \
  share/man/man6/grelm.6.gz share/doc/grelm/README.md.gz share/doc/grelm/changelog.gz \
  share/doc/grelm/copyright
echo "package.sh: $deb is whole"

# 3. lintian's judgement.
if $lintian; then
  grelm_ensure_deps lintian
  tags="$(lintian -EvIL +pedantic "$deb" 2>&1 | grep -v -e '^N: ' -e 'running with root privileges')" || true
  [ -z "$tags" ] || echo "$tags"
  ! grep -q '^[EW]: ' <<<"$tags" || fail "lintian reports errors or warnings"
  echo "package.sh: lintian reports no error and no warning"
fi

# 4. The package installed on this machine, then removed.
$system || exit 0
sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
if dpkg-query -W -f='${Status}' grelm 2>/dev/null | grep -q "install ok installed"; then
  fail "a grelm package is installed already; remove it first"
fi
PATH="$PATH:/usr/games"
command -v grelm >/dev/null && fail "$(command -v grelm) is in the way"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "$deb" </dev/null >/dev/null
[ "$(command -v grelm)" = /usr/games/grelm ] || fail "grelm is not installed as /usr/games/grelm"
man -w grelm >/dev/null || fail "man does not find grelm(6)"
check_book_reply grelm
if command -v /usr/games/xboard Xvfb python3 >/dev/null; then
  "$root/tools/xboard_plugin_check.sh" || fail "xboard does not offer the installed grelm"
else
  echo "package.sh: no xboard, Xvfb or python3: xboard's engine list is not checked"
fi
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get purge -y grelm </dev/null >/dev/null
[ ! -e /usr/games/grelm ] && [ ! -e /usr/share/games/grelm/grelm.obk ] || fail "apt-get purge left files"
echo "package.sh: installed with apt-get, played its book reply, removed"
