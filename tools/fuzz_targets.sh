#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, -DGRELM_FUZZ=ON, in BUILD), makes
# their starting corpora from the tests' fixtures and runs each for a while.
#
#   tools/fuzz_targets.sh [--seconds N | --runs N] [--seed N] [--jobs N] [--keep-going]
#                         [--build DIR] [--out DIR] [TARGET...]
#
# TARGET is fen, move, pgn, save, options, grelm_book or polyglot_book
# (default: all). Each runs N seconds (default 10), or N inputs with --runs
# and no time limit (with --seed, the same inputs every time, as CI wants), on its own corpus
# in OUT/corpus/TARGET (default OUT: BUILD/fuzz-runs, BUILD build-fuzz),
# which grows from run to run; an input that breaks a check or trips a
# sanitizer is kept as OUT/TARGET-crash-*. --jobs runs that many targets side
# by side (default 1). A target stops at its first finding unless --keep-going, which runs it
# in libFuzzer's fork mode and keeps every distinct finding. Exits non-zero
# when any target found something.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds=10
seconds_given=""
jobs=1
out=""
build="$root/build-fuzz"
targets=()
mode=()
limit=()
while (($#)); do
  case "$1" in
    --seconds) seconds=$2; seconds_given=$2; shift 2 ;;
    --runs) limit+=(-runs="$2"); seconds=${seconds_given:-0}; shift 2 ;;
    --seed) limit+=(-seed="$2"); shift 2 ;;
    --build) build=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --keep-going) mode=(-fork=1 -ignore_crashes=1); shift ;;
    -h | --help) sed -n '2,17p' "$0"; exit 0 ;;
    *) targets+=("$1"); shift ;;
  esac
done
((${#targets[@]})) || targets=(fen move pgn save options grelm_book polyglot_book)
out="${out:-$build/fuzz-runs}"
source "$root/tools/ensure_deps.sh"
grelm_ensure_deps "${GRELM_BUILD_DEPS[@]}" "${GRELM_FUZZ_DEPS[@]}"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DGRELM_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"${GRELM_JOBS:-4}" --target grelm \
  $(printf '%s_fuzz ' "${targets[@]}") >/dev/null

# Seed inputs, made once: FENs from the tests, single games of the PGN
# fixtures, the save fixture, books built from the fixtures, option lines.
corpus="$out/corpus"
seed_corpus() {
  local t=$1 dir="$corpus/$1"
  [ -d "$dir" ] && return 0
  mkdir -p "$dir"
  case "$t" in
    fen | move)
      local n=0
      { grep -ho '"[1-8pnbrqkPNBRQK]*/[1-8pnbrqkPNBRQK/]* [wb] [KQkq-]* [a-h1-8-]*[ 0-9]*"' \
          "$root"/tests/*.cpp | tr -d '"'
        printf '%s\n' "qqqqkqqq/qqqqqqqq/8/8/8/8/QQQQQQQQ/QQQQKQQQ w - - 0 1" \
          "rnbqkbnr/qqqqqqqq/8/8/8/8/QQQQQQQQ/RNBQKBNR w KQkq - 0 1" \
          "4k3/8/8/8/8/8/8/4K2R w K - 101 99999" "8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1"
      } | sort -u | while read -r fen; do
        n=$((n + 1))
        if [ "$t" = fen ]; then
          printf '%s' "$fen" >"$dir/$n"
        else
          for m in e2e4 Nf3 exd5 O-O O-O-O e8=Q+ Qxe7# a7a8q bxc6 Rad1 N1f3 0-0; do
            printf '%s\n%s' "$fen" "$m" >"$dir/$n-$m"
          done
        fi
      done
      ;;
    pgn)
      local f i=0
      for f in "$root"/tests/fixtures/book/*.pgn "$root"/tests/fixtures/book/styles/*.pgn; do
        # One game a file, as the fuzzer works best on short inputs.
        awk -v dir="$dir" -v stem="$(basename "$f" .pgn)" '
          /^\[Event / && body { n++; body = 0 }
          { print > (dir "/" stem "-" n + 0); if ($0 !~ /^\[/ && $0 != "") body = 1 }
        ' "$f"
        i=$((i + 1))
      done
      ;;
    save) cp "$root"/tests/fixtures/save/*.sav "$dir/" ;;
    grelm_book)
      local tmp
      tmp="$(mktemp -d)"
      for f in two_copies styles/clean styles/glued; do
        (cd "$tmp" && "$build/grelm" -mbook "$root/tests/fixtures/book/$f.pgn" 8 >/dev/null 2>&1) || true
        if [ -f "$tmp/grelm.obk" ]; then
          for plies in 0 1 2 4; do
            { printf "\\x$(printf %02x $plies)"; cat "$tmp/grelm.obk"; } >"$dir/$(basename $f)-$plies"
          done
          rm -f "$tmp/grelm.obk"
        fi
      done
      rm -rf "$tmp"
      ;;
    polyglot_book)
      for plies in 0 1 2 3; do
        { printf "\\x$(printf %02x $plies)"; cat "$root/tests/fixtures/book/styles/polyglot.bin"; } >"$dir/p-$plies"
      done
      ;;
    options)
      local i=0 l
      for l in "level 40 5 0" "level 0 0:30 0.5" "level 40 0:30 0" "time 30000" "otim 100" \
        "st 5" "sd 3" "option Style=strong" "style classic" "level 0 1 0"$'\n'"time 100" \
        "time -5" "level 1 99999999 0" "st 0.5"; do
        i=$((i + 1))
        printf '%s' "$l" >"$dir/$i"
      done
      ;;
  esac
}

status=0
run_target() {
  local t=$1
  seed_corpus "$t"
  mkdir -p "$out/log"
  # A save file is 34910 bytes: the longest input must hold one whole.
  local max_len=8192
  [ "$t" = save ] && max_len=35000
  # A few inputs ask for large tables; they must fail cleanly, not swap.
  ASAN_OPTIONS="allocator_may_return_null=1:detect_leaks=0" \
    "$build/${t}_fuzz" "$corpus/$t" -max_total_time="$seconds" -rss_limit_mb=3072 \
    -malloc_limit_mb=3072 -timeout=20 -max_len="$max_len" -print_final_stats=1 \
    -artifact_prefix="$out/$t-" "${mode[@]}" "${limit[@]}" >"$out/log/$t.log" 2>&1 &&
    ! compgen -G "$out/$t-crash-*" >/dev/null && ! compgen -G "$out/$t-timeout-*" >/dev/null &&
    ! compgen -G "$out/$t-oom-*" >/dev/null
}

pids=()
names=()
for t in "${targets[@]}"; do
  run_target "$t" &
  pids+=($!)
  names+=("$t")
  while (($(jobs -rp | wc -l) >= jobs)); do sleep 0.2; done
done
for i in "${!pids[@]}"; do
  t=${names[$i]}
  if wait "${pids[$i]}"; then
    runs=$(grep -o -e 'stat::number_of_executed_units: [0-9]*' -e '^#[0-9]*' "$out/log/$t.log" |
      tail -1 | grep -o '[0-9]*$' || true)
    echo "$t: ${runs:-?} runs, nothing found"
  else
    status=1
    echo "$t: FOUND something; see $out/log/$t.log and $out/$t-*"
    grep -e 'fuzz check failed' -e 'ERROR: [A-Z]' -e 'runtime error' "$out/log/$t.log" |
      sort | uniq -c | sort -rn | head -8 || true
  fi
done
exit $status
