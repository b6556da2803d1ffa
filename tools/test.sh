#!/usr/bin/env bash
# Builds Grelm twice, as a Release build in build/ and with the address and
# undefined-behaviour sanitizers in build-asan/, and runs every test in both;
# checks the formatting of every C++ file, the manual page, a scratch install
# and the Debian package (built, unpacked, run and judged by lintian) once,
# and runs each libFuzzer target briefly.
# Exits non-zero when a build or a test fails. GRELM_JOBS sets the parallelism
# (default: every processor).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${GRELM_JOBS:-$(nproc)}"
source "$root/tools/ensure_deps.sh"
grelm_ensure_deps "${GRELM_BUILD_DEPS[@]}" "${GRELM_TEST_DEPS[@]}" clang-format \
  "${GRELM_FUZZ_DEPS[@]}"

# Every tracked C++ file must match the root .clang-format.
check_format() {
  local files=()
  if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git -C "$root" ls-files '*.cpp' '*.h')
  else
    mapfile -t files < <(cd "$root" && find src tests bench tools -name '*.cpp' -o -name '*.h')
  fi
  if ! (cd "$root" && clang-format --dry-run --Werror "${files[@]}"); then
    echo "Files above do not match .clang-format; run clang-format -i on them." >&2
    exit 1
  fi
}
check_format

build_and_test() {
  local dir="$root/$1"
  shift
  cmake -S "$root" -B "$dir" -DGRELM_TESTS=ON -DGRELM_BENCH=ON "$@"
  cmake --build "$dir" -j"$jobs"
  ctest --test-dir "$dir" -j"$jobs" --output-on-failure </dev/null
}

build_and_test build -DCMAKE_BUILD_TYPE=Release -DGRELM_SANITIZE=OFF

# The manual page, formatted without a warning, where a formatter is present.
if command -v groff >/dev/null; then
  warnings="$(groff -man -Tutf8 -ww -z "$root/build/grelm.6" 2>&1)"
elif command -v man >/dev/null; then
  warnings="$(MANWIDTH=80 man --warnings -l "$root/build/grelm.6" 2>&1 >/dev/null)"
else
  warnings=""
  echo "No groff or man: the manual page is not checked."
fi
if [ -n "$warnings" ]; then
  echo "$warnings" >&2
  echo "The manual page grelm.6 has warnings." >&2
  exit 1
fi
# Every option that --help lists is described in the manual page.
if command -v groff >/dev/null; then
  manual="$(groff -man -Tascii -P-cbou "$root/build/grelm.6" 2>/dev/null)"
  for option in $("$root/build/grelm" --help | grep '^  -' | cut -c3-19 | grep -o -- '--\?[a-z]\+'); do
    if ! grep -q -e "^ *$option\b" -e "[ ,]$option\b" <<<"$manual"; then
      echo "The manual page does not describe $option." >&2
      exit 1
    fi
  done
fi
# The install under a scratch prefix and the Debian package, made without
# root and judged by lintian; its build leaves out the tests run above.
DEB_BUILD_OPTIONS="nocheck ${DEB_BUILD_OPTIONS:-}" DEBEMAIL="${DEBEMAIL:-Grelm Check <check@example.org>}" \
  "$root/tools/package.sh" --lintian "$root/build"
# A plain configure needs neither test library; asking for the tests without
# GoogleTest fails with a message that names it.
plain="$(mktemp -d)"
no_libs=(--no-warn-unused-cli -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
cmake -S "$root" -B "$plain/plain" "${no_libs[@]}" >/dev/null
if cmake -S "$root" -B "$plain/tests" "${no_libs[@]}" -DGRELM_TESTS=ON >/dev/null 2>"$plain/err" ||
  ! grep -q "needs GoogleTest" "$plain/err"; then
  cat "$plain/err" >&2
  echo "Configuring with -DGRELM_TESTS=ON and no GoogleTest did not fail as it should." >&2
  exit 1
fi
rm -rf "$plain"
build_and_test build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGRELM_SANITIZE=ON
# A few thousand inputs of each libFuzzer target from its seed corpus, the
# same ones every time; the long runs are doc/fuzzing.md's.
fuzz_out="$(mktemp -d)"
GRELM_JOBS="$jobs" "$root/tools/fuzz_targets.sh" --runs 3000 --seed 1 --jobs "$jobs" \
  --out "$fuzz_out"
rm -rf "$fuzz_out"
# The UCI match runner's own tests (its referee and fault reports, against
# fake engines), where Node.js is installed; tools/uci_match/setup.sh installs it.
if command -v node >/dev/null && command -v npm >/dev/null; then
  (cd "$root/tools/uci_match" && npm ci --no-audit --no-fund >/dev/null && npm test </dev/null)
else
  echo "No Node.js: the UCI match runner is not tested."
fi
echo "All tests passed in the Release and the sanitizer builds."
