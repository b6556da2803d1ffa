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
