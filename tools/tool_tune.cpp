// grelm-tool tune GAMES [ITERATIONS]: fits the weights of the strong
// evaluation terms to the results of real games.
//
// GAMES holds one game a line: its moves in coordinate notation and then its
// result (1-0, 0-1 or 1/2-1/2), as pgn-extract writes them with
//   pgn-extract -Wuci --notags -C -N -V -w 100000 -s
// From every third position from the sixteenth ply on that is quiet (the side
// to move not in check, no capture winning material by exchange), the tool
// keeps the classic evaluation, the counts of the strong terms and the game's
// result. It then finds the scale K that best turns the present evaluation
// into an expected score, 1 / (1 + 10^(-K * eval / 400)), and moves the
// weights to lower the mean squared error between expected scores and
// results, classic evaluation fixed. It prints the error before and after and
// the weights found, rounded, in the order of strong_weights.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "board/attacks.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/position.h"
#include "eval/eval.h"
#include "eval/strong_terms.h"
#include "search/strong/see.h"
#include "tool_args.h"

namespace {

constexpr int FIRST_PLY = 16;  // opening positions come from books, not from judgement
constexpr int PLY_STEP = 3;    // neighbouring positions say almost the same
constexpr int LAST_PLY = 400;  // the key history's room, with a margin
constexpr int LINE_CAPACITY = 1 << 16;
constexpr int DEFAULT_ITERATIONS = 400;
constexpr int MAX_ITERATIONS = 100000;

struct Sample {
  int16_t count[STRONG_TERM_COUNT];
  int32_t classic;  // White's view
  int8_t phase;     // 0..STRONG_FULL_PHASE
  float result;     // for White: 1, 0.5 or 0
};

int usage() {
  std::fprintf(stderr, "usage: grelm-tool tune GAMES [ITERATIONS]\n");
  return 2;
}

// Whether the side to move has a capture that wins material, or is in check:
// the static evaluation says little then.
bool unquiet() {
  if (mover_in_check()) return true;
  MoveList list;
  generate_moves(list.moves, list.count, true);
  for (int i = 0; i < list.count; ++i)
    if (strong::see(list.moves[i]) > 0) return true;
  return false;
}

void take_sample(float result, std::vector<Sample>& samples) {
  Sample s{};
  StrongCounts counts;
  strong_counts(counts);
  for (int t = 0; t < STRONG_TERM_COUNT; ++t) {
    int c = counts.count[t];
    if (c > INT16_MAX) c = INT16_MAX;
    if (c < INT16_MIN) c = INT16_MIN;
    s.count[t] = static_cast<int16_t>(c);
  }
  eval_root_phase = pos.phase_pieces;
  const int e = evaluate();
  s.classic = pos.to_move == WHITE ? e : -e;
  s.phase = static_cast<int8_t>(strong_phase());
  s.result = result;
  samples.push_back(s);
}

// Takes the samples of one game's line. A line without a result at its end
// gives none; at a move that is not legal the rest of the game is passed over.
void read_game(char* line, std::vector<Sample>& samples) {
  char* words[LAST_PLY + 2];
  int n = 0;
  for (char* w = std::strtok(line, " \t\r\n"); w != nullptr && n < LAST_PLY + 2;
       w = std::strtok(nullptr, " \t\r\n"))
    words[n++] = w;
  if (n < 2) return;
  const char* last = words[n - 1];
  float result;
  if (std::strcmp(last, "1-0") == 0)
    result = 1.0f;
  else if (std::strcmp(last, "0-1") == 0)
    result = 0.0f;
  else if (std::strcmp(last, "1/2-1/2") == 0)
    result = 0.5f;
  else
    return;
  setup_new_game();
  for (int ply = 0; ply < n - 1 && ply < LAST_PLY; ++ply) {
    Move move;
    if (!find_coord_move(words[ply], move)) return;
    play_move(&move, 0);
    pos.cur_ply = 0;
    if (ply + 1 >= FIRST_PLY && (ply + 1) % PLY_STEP == 0 && !unquiet())
      take_sample(result, samples);
  }
}

double expected(double eval, double k) { return 1.0 / (1.0 + std::pow(10.0, -k * eval / 400.0)); }

// The strong terms of a sample with weights w (mg then eg for each term).
double terms(const Sample& s, const std::vector<double>& w) {
  double mg = 0;
  double eg = 0;
  for (int t = 0; t < STRONG_TERM_COUNT; ++t) {
    mg += w[2 * t] * s.count[t];
    eg += w[2 * t + 1] * s.count[t];
  }
  return (mg * s.phase + eg * (STRONG_FULL_PHASE - s.phase)) / STRONG_FULL_PHASE;
}

double mean_error(const std::vector<Sample>& samples, const std::vector<double>& w, double k) {
  double sum = 0;
  for (const Sample& s : samples) {
    const double d = s.result - expected(s.classic + terms(s, w), k);
    sum += d * d;
  }
  return sum / static_cast<double>(samples.size());
}

}  // namespace

int tool_tune(int argc, char** argv) {
  if (argc != 2 && argc != 3) return usage();
  int iterations = DEFAULT_ITERATIONS;
  if (argc == 3 && !read_bounded(argv[2], 1, MAX_ITERATIONS, iterations)) {
    std::fprintf(stderr, "grelm-tool: bad iteration count: %s (1 to %d)\n", argv[2],
                 MAX_ITERATIONS);
    return 2;
  }
  FILE* in = std::fopen(argv[1], "r");
  if (in == nullptr) {
    std::fprintf(stderr, "grelm-tool: cannot read %s\n", argv[1]);
    return 2;
  }
  std::vector<Sample> samples;
  std::vector<char> line(LINE_CAPACITY);
  while (std::fgets(line.data(), LINE_CAPACITY, in) != nullptr) read_game(line.data(), samples);
  std::fclose(in);
  if (samples.empty()) {
    std::fprintf(stderr,
                 "grelm-tool: no position to fit in %s (games with a result, past ply %d)\n",
                 argv[1], FIRST_PLY);
    return 2;
  }
  std::printf("positions: %zu\n", samples.size());

  std::vector<double> w(2 * STRONG_TERM_COUNT);
  for (int t = 0; t < STRONG_TERM_COUNT; ++t) {
    w[2 * t] = strong_weights[t].mg;
    w[2 * t + 1] = strong_weights[t].eg;
  }
  // The scale, by golden-section search.
  double lo = 0.1;
  double hi = 3.0;
  const double g = (std::sqrt(5.0) - 1) / 2;
  for (int i = 0; i < 40; ++i) {
    const double a = hi - g * (hi - lo);
    const double b = lo + g * (hi - lo);
    if (mean_error(samples, w, a) < mean_error(samples, w, b))
      hi = b;
    else
      lo = a;
  }
  const double k = (lo + hi) / 2;
  std::printf("K %.4f, error %.6f\n", k, mean_error(samples, w, k));

  // Adam on the whole set.
  const size_t n = w.size();
  std::vector<double> m(n, 0.0);
  std::vector<double> v(n, 0.0);
  std::vector<double> grad(n);
  const double rate = 0.5;
  const double beta1 = 0.9;
  const double beta2 = 0.999;
  const double ln10 = std::log(10.0);
  for (int it = 1; it <= iterations; ++it) {
    std::fill(grad.begin(), grad.end(), 0.0);
    for (const Sample& s : samples) {
      const double p = expected(s.classic + terms(s, w), k);
      // d(error)/d(eval), then the eval's share of each weight.
      const double d = -2.0 * (s.result - p) * p * (1 - p) * k * ln10 / 400.0;
      const double mg_share = d * s.phase / STRONG_FULL_PHASE;
      const double eg_share = d * (STRONG_FULL_PHASE - s.phase) / STRONG_FULL_PHASE;
      for (int t = 0; t < STRONG_TERM_COUNT; ++t) {
        if (s.count[t] == 0) continue;
        grad[2 * t] += mg_share * s.count[t];
        grad[2 * t + 1] += eg_share * s.count[t];
      }
    }
    for (size_t i = 0; i < n; ++i) {
      const double gi = grad[i] / static_cast<double>(samples.size());
      m[i] = beta1 * m[i] + (1 - beta1) * gi;
      v[i] = beta2 * v[i] + (1 - beta2) * gi * gi;
      const double mh = m[i] / (1 - std::pow(beta1, it));
      const double vh = v[i] / (1 - std::pow(beta2, it));
      w[i] -= rate * mh / (std::sqrt(vh) + 1e-12);
    }
    if (it % 100 == 0 || it == iterations)
      std::printf("iteration %d, error %.6f\n", it, mean_error(samples, w, k));
  }
  for (int t = 0; t < STRONG_TERM_COUNT; ++t)
    std::printf("%-24s %5ld %5ld   (was %d, %d)\n", strong_term_names[t], std::lround(w[2 * t]),
                std::lround(w[2 * t + 1]), strong_weights[t].mg, strong_weights[t].eg);
  return 0;
}
