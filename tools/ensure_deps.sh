# Sourced by the build scripts: installs, through apt-get, the Debian packages
# named as arguments that dpkg does not report as installed. Building the
# program needs GRELM_BUILD_DEPS; the tests and benchmarks also GRELM_TEST_DEPS.
GRELM_BUILD_DEPS=(cmake make g++)
GRELM_TEST_DEPS=(libgtest-dev libbenchmark-dev)
# The libFuzzer targets: clang and its fuzzer runtime.
GRELM_FUZZ_DEPS=(clang libclang-rt-dev)

grelm_ensure_deps() {
  local missing=() pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done
  ((${#missing[@]} == 0)) && return 0
  echo "Installing missing packages: ${missing[*]}" >&2
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
  "${sudo[@]}" apt-get update </dev/null
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
    "${missing[@]}" </dev/null
}

# Installs, through apt-get build-dep, what debian/control's Build-Depends
# names (with build profiles, such as nocheck, as arguments) when
# dpkg-checkbuilddeps reports some of it missing; dpkg-buildpackage needs it.
grelm_ensure_deb_deps() {
  local control
  control="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/debian/control"
  local profiles=()
  if (($# > 0)); then profiles=(-P "$(
    IFS=,
    echo "$*"
  )"); fi
  grelm_ensure_deps dpkg-dev
  dpkg-checkbuilddeps "${profiles[@]}" "$control" 2>/dev/null && return 0
  echo "Installing the build dependencies of debian/control" >&2
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
  "${sudo[@]}" apt-get update </dev/null
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get build-dep -y --no-install-recommends \
    "${profiles[@]}" "$(dirname "$(dirname "$control")")" </dev/null
}
