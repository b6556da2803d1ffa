// Speed of the book builder on a real game collection: the first games of
// the PGN file named by GRELM_BOOK_PGN (plain or .gz; 20,000 games, or as
// many as GRELM_BOOK_GAMES says, 0 for all), copied into a temporary directory
// when the benchmark starts. Without GRELM_BOOK_PGN the book benchmarks are
// not registered. The whole program is timed as a user runs it ("grelm -mbook
// games.pgn 20"), and Debian's polyglot building its own book from the same
// file is timed beside it as the reference. A third figure times the PGN pass
// alone, in this process, without start-up and writing.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/position.h"
#include "book/book.h"
#include "fen.h"
#include "process.h"

namespace {

constexpr int DEFAULT_SLICE_GAMES = 20000;
const char* const POLYGLOT = "/usr/games/polyglot";

struct Slice {
  std::string dir;  // holds games.pgn
  int games = 0;    // games in it
  std::string error;
};

// The PGN file the benchmarks read, or "" when none is named.
std::string source_pgn() {
  const char* path = getenv("GRELM_BOOK_PGN");
  return path ? path : "";
}

// Copies the first games of the collection into a fresh directory.
Slice make_slice() {
  Slice slice;
  const std::string source = source_pgn();
  if (access(source.c_str(), R_OK) != 0) {
    slice.error = "cannot read " + source;
    return slice;
  }
  const char* games_text = getenv("GRELM_BOOK_GAMES");
  const int limit = games_text ? atoi(games_text) : DEFAULT_SLICE_GAMES;
  slice.dir = make_temp_dir();
  const bool packed = source.size() > 3 && source.compare(source.size() - 3, 3, ".gz") == 0;
  std::string quoted;
  for (const char c : source) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  const std::string command = (packed ? "gzip -dc '" : "cat '") + quoted + "'";
  FILE* in = popen(command.c_str(), "r");
  FILE* out = fopen((slice.dir + "/games.pgn").c_str(), "w");
  if (!in || !out) {
    slice.error = "cannot unpack the collection";
    if (in) pclose(in);
    if (out) fclose(out);
    return slice;
  }
  char line[4096];
  while (fgets(line, sizeof line, in)) {
    if (strncmp(line, "[Event ", 7) == 0 && ++slice.games > limit && limit > 0) {
      --slice.games;
      break;
    }
    fputs(line, out);
  }
  pclose(in);
  fclose(out);
  return slice;
}

const Slice& slice() {
  static const Slice s = make_slice();
  return s;
}

// The grelm program beside this benchmark in the build directory.
std::string grelm_binary() {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "grelm";
  self[n] = '\0';
  std::string path(self);
  return path.substr(0, path.rfind('/') + 1) + "grelm";
}

void set_games_counter(benchmark::State& state) {
  state.counters["games/s"] =
      benchmark::Counter(slice().games, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["games"] = slice().games;
}

void run_or_fail(benchmark::State& state, const std::string& binary,
                 const std::vector<std::string>& args, const char* output) {
  const ProcessResult r = run_process(binary, args, "", slice().dir, 600);
  if (r.status != 0 || access((slice().dir + "/" + output).c_str(), R_OK) != 0)
    state.SkipWithError((binary + " failed: " + r.err).c_str());
}

void BM_BookBuildGrelm(benchmark::State& state) {
  if (!slice().error.empty()) return state.SkipWithError(slice().error.c_str());
  const std::string grelm = grelm_binary();
  const std::string max_ply = std::to_string(state.range(0));
  for (auto _ : state) run_or_fail(state, grelm, {"-mbook", "games.pgn", max_ply}, "grelm.obk");
  set_games_counter(state);
}

// Polyglot with the same maximum ply, and with its own default (whole games).
void BM_BookBuildPolyglot(benchmark::State& state) {
  if (!slice().error.empty()) return state.SkipWithError(slice().error.c_str());
  if (access(POLYGLOT, X_OK) != 0)
    return state.SkipWithError("polyglot is not installed (apt-get install polyglot)");
  std::vector<std::string> args = {"make-book", "-pgn", "games.pgn", "-bin", "polyglot.bin"};
  if (state.range(0) > 0) {
    args.push_back("-max-ply");
    args.push_back(std::to_string(state.range(0)));
  }
  for (auto _ : state) run_or_fail(state, POLYGLOT, args, "polyglot.bin");
  set_games_counter(state);
}

// The PGN pass alone: reading, classifying and replaying the tokens and
// counting positions, in this process.
void BM_BookReadPgn(benchmark::State& state) {
  if (!slice().error.empty()) return state.SkipWithError(slice().error.c_str());
  ensure_keys_drawn();
  const std::string path = slice().dir + "/games.pgn";
  for (auto _ : state) {
    state.PauseTiming();
    // The table's report lines and the dots go nowhere.
    fflush(stdout);
    const int saved_stdout = dup(1);
    const int null_out = open("/dev/null", O_WRONLY);
    dup2(null_out, 1);
    const bool allocated = book_alloc();
    FILE* pgn = fopen(path.c_str(), "r");
    setup_new_game();
    state.ResumeTiming();
    PgnTally tally;
    if (allocated && pgn) book_read_pgn(pgn, 20, tally);
    state.PauseTiming();
    if (pgn) fclose(pgn);
    book_release();
    fflush(stdout);
    dup2(saved_stdout, 1);
    close(saved_stdout);
    close(null_out);
    if (tally.games != static_cast<uint32_t>(slice().games))
      state.SkipWithError("games miscounted");
    state.ResumeTiming();
  }
  set_games_counter(state);
}
// Registered only when there is a collection to read.
const bool registered = [] {
  if (source_pgn().empty()) {
    fprintf(stderr, "Book benchmarks skipped: set GRELM_BOOK_PGN to a PGN file (plain or .gz).\n");
    return false;
  }
  benchmark::RegisterBenchmark("BM_BookBuildGrelm", BM_BookBuildGrelm)
      ->Arg(20)
      ->Arg(40)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_BookBuildPolyglot", BM_BookBuildPolyglot)
      ->Arg(20)
      ->Arg(40)
      ->Arg(0)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_BookReadPgn", BM_BookReadPgn)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
