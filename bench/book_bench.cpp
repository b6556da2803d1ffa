// Speed of the book builder on a real game collection: the first 20,000
// games of the master collection, unpacked into a temporary directory when
// the benchmark starts. The whole program is timed as a user runs it
// ("grelm -mbook games.pgn 20"), and Debian's polyglot building its own book
// from the same file is timed beside it as the reference. A third figure
// times the PGN pass alone, in this process, without start-up and writing.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board/position.h"
#include "book/book.h"
#include "fen.h"
#include "process.h"

namespace {

constexpr int SLICE_GAMES = 20000;
const char* const POLYGLOT = "/usr/games/polyglot";

struct Slice {
  std::string dir;  // holds games.pgn
  int games = 0;    // games in it
  std::string error;
};

// Copies the first SLICE_GAMES games of the collection into a fresh directory.
Slice make_slice() {
  Slice slice;
  const std::string source =
      std::string(GRELM_SOURCE_DIR) + "/../shared/data/pgn/masters-otb.pgn.gz";
  if (access(source.c_str(), R_OK) != 0) {
    slice.error = "cannot read " + source;
    return slice;
  }
  slice.dir = make_temp_dir();
  const std::string command = "gzip -dc '" + source + "'";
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
    if (strncmp(line, "[Event ", 7) == 0 && ++slice.games > SLICE_GAMES) {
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
BENCHMARK(BM_BookBuildGrelm)->Arg(20)->Arg(40)->UseRealTime()->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_BookBuildPolyglot)
    ->Arg(20)
    ->Arg(40)
    ->Arg(0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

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
    uint32_t games = 0;
    if (allocated && pgn) book_read_pgn(pgn, 20, games);
    state.PauseTiming();
    if (pgn) fclose(pgn);
    book_release();
    fflush(stdout);
    dup2(saved_stdout, 1);
    close(saved_stdout);
    close(null_out);
    if (games != static_cast<uint32_t>(slice().games)) state.SkipWithError("games miscounted");
    state.ResumeTiming();
  }
  set_games_counter(state);
}
BENCHMARK(BM_BookReadPgn)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
