// What a search tells whoever started it, and how that one stops it: the
// front ends (console, xboard, UCI) each give the search their own report,
// so that the search itself neither prints nor reads input.
#pragma once

#include <cstdint>

#include "board/types.h"

// One thinking line: the current best variation at the root.
struct ThinkingLine {
  int depth;            // iteration
  int score;            // centipawns from the side to move's view; mate scores near SCORE_INF
  int centis;           // centiseconds since the search began
  int64_t nodes;        // nodes searched so far (the classic count runs on modulo 2^32)
  const Move* pv;       // the variation, pv[0] first
  int pv_count;         // moves in pv
  bool iteration_done;  // the iteration is complete (else a new best move within it)
  int seldepth = 0;     // deepest ply from the root the iteration reached
  int multipv = 1;      // rank of this line among the root lines shown (1: the best)
  // A line whose search fell outside its aspiration window: score is then
  // only a bound, at least it (LOWER) or at most it (UPPER).
  enum class Bound { EXACT, LOWER, UPPER } bound = Bound::EXACT;
};

class SearchReport {
 public:
  virtual ~SearchReport() = default;
  // A new best root move within an iteration, or a finished iteration.
  virtual void thinking(const ThinkingLine& line) { (void)line; }
  // A root search that failed at its aspiration window and is searched
  // again wider; line.bound says which side failed.
  virtual void window_fail(const ThinkingLine& line) { (void)line; }
  // The root move the iteration of that depth now searches, the number-th
  // of the iteration; a front end shows some of them in a long search.
  virtual void root_move(const Move& move, int number, int depth) {
    (void)move;
    (void)number;
    (void)depth;
  }
  // The move came from the opening book; no search followed.
  virtual void book_move(const Move& move) { (void)move; }
  // The search is over; move is NULL_MOVE when the position has none.
  virtual void best_move(const Move& move, int score) {
    (void)move;
    (void)score;
  }
  // Asked every few thousand nodes from iteration 4 on, after the clock:
  // true stops the search at once (input waiting, "stop", a node limit).
  virtual bool stop_requested() { return false; }
};

// A report that shows nothing and never stops the search.
SearchReport& silent_report();
