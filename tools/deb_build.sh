#!/usr/bin/env bash
# Makes the Debian binary package from debian/ with dpkg-buildpackage, in a
# scratch copy of the source tree, so that the tree itself stays clean.
#
# Usage: tools/deb_build.sh [OUT_DIR]
#   OUT_DIR  where grelm_VERSION_ARCH.deb is put (default build/)
#
# The maintainer written into debian/control and debian/changelog's trailer
# is DEBEMAIL ("Name <address>", or an address with the name in DEBFULLNAME),
# as dch takes them; without DEBEMAIL the tree's own placeholder stays.
# DEB_BUILD_OPTIONS is passed on: "nocheck" leaves the tests out of the
# package build, "parallel=N" sets its jobs (default GRELM_JOBS, else every
# processor). Needs no root: the build dependencies come from
# tools/deb_deps.sh.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${1:-$root/build}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

fail() {
  echo "deb_build.sh: $*" >&2
  exit 1
}

maintainer=""
if [ -n "${DEBEMAIL:-}" ]; then
  if [[ "$DEBEMAIL" == *"<"* ]]; then
    maintainer="$DEBEMAIL"
  else
    maintainer="${DEBFULLNAME:-$(getent passwd "$(id -un)" | cut -d: -f5 | cut -d, -f1)} <$DEBEMAIL>"
  fi
  [[ "$maintainer" =~ ^[^\<\>]*[^\<\>\ ]\ \<[^@\<\>\ ]+@[^@\<\>\ ]+\.[^@\<\>\ ]+\>$ ]] ||
    fail "DEBEMAIL/DEBFULLNAME give \"$maintainer\", not \"Full Name <user@host.domain>\""
fi

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT INT TERM
src="$scratch/grelm"
mkdir "$src"
# The files git knows or would add, as they are in the tree (edits included),
# else everything but the build directories.
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$root" && git ls-files -z --cached --others --exclude-standard |
    xargs -0 tar -cf - --no-recursion --ignore-failed-read 2>/dev/null) | tar -xf - -C "$src"
else
  (cd "$root" && tar -cf - --exclude='./build*' --exclude='./out' .) | tar -xf - -C "$src"
fi

if [ -n "$maintainer" ]; then
  # The Maintainer field, and the trailer of the newest changelog entry only.
  export GRELM_MAINTAINER="$maintainer"
  awk '/^Maintainer: / { $0 = "Maintainer: " ENVIRON["GRELM_MAINTAINER"] } { print }' \
    "$src/debian/control" >"$scratch/control"
  awk '!done && /^ -- / { $0 = " -- " ENVIRON["GRELM_MAINTAINER"] substr($0, index($0, ">  ") + 1); done = 1 }
       { print }' \
    "$src/debian/changelog" >"$scratch/changelog"
  mv "$scratch/control" "$src/debian/control"
  mv "$scratch/changelog" "$src/debian/changelog"
fi

options="${DEB_BUILD_OPTIONS:-}"
[[ "$options" == *parallel=* ]] || options="${options:+$options }parallel=${GRELM_JOBS:-$(nproc)}"
profiles=()
[[ " $options " == *" nocheck "* ]] && profiles=(-Pnocheck)

if ! (cd "$src" && DEB_BUILD_OPTIONS="$options" dpkg-buildpackage -us -uc -b "${profiles[@]}" \
  >"$scratch/build.log" 2>&1); then
  tail -40 "$scratch/build.log" >&2
  fail "dpkg-buildpackage failed (the lines above are the end of its log)"
fi
version="$(cd "$src" && dpkg-parsechangelog -S Version)"
arch="$(dpkg-architecture -q DEB_HOST_ARCH)"
deb="$scratch/grelm_${version}_${arch}.deb"
[ -f "$deb" ] || fail "dpkg-buildpackage made no $(basename "$deb")"
cp "$deb" "$out/"
echo "deb_build.sh: $out/$(basename "$deb")"
