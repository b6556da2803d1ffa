#!/usr/bin/env bash
# Builds Grelm twice, as a Release build in build/ and with the address and
# undefined-behaviour sanitizers in build-asan/, and runs every test in both.
# Exits non-zero when a build or a test fails. GRELM_JOBS sets the parallelism
# (default: every processor).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${GRELM_JOBS:-$(nproc)}"
source "$root/tools/ensure_deps.sh"
grelm_ensure_deps "${GRELM_BUILD_DEPS[@]}" "${GRELM_TEST_DEPS[@]}"

build_and_test() {
  local dir="$root/$1"
  shift
  cmake -S "$root" -B "$dir" -DGRELM_TESTS=ON -DGRELM_BENCH=ON "$@"
  cmake --build "$dir" -j"$jobs"
  ctest --test-dir "$dir" -j"$jobs" --output-on-failure </dev/null
}

build_and_test build -DCMAKE_BUILD_TYPE=Release -DGRELM_SANITIZE=OFF
build_and_test build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGRELM_SANITIZE=ON
echo "All tests passed in the Release and the sanitizer builds."
