// grelm-tool eval FEN [PHASE_AT_ROOT]: the score of evaluate() and of each
// evaluator called directly, all from the side to move's view. PHASE_AT_ROOT
// (0..30) stands for the pieces on the board when the search began, which
// decides whether the exchange adjustment applies; by default it is the
// position's own count, so the adjustment does not apply.
#include <cstdio>

#include "board/position.h"
#include "eval/eval.h"
#include "fen.h"
#include "search/search.h"
#include "tool_args.h"

namespace {

// The most knights, bishops, rooks and queens a position can hold.
constexpr int MAX_PHASE_PIECES = 30;

int usage() {
  std::fprintf(stderr, "usage: grelm-tool eval FEN [PHASE_AT_ROOT]\n");
  return 2;
}

}  // namespace

int tool_eval(int argc, char** argv) {
  if (argc != 2 && argc != 3) return usage();
  int phase = 0;
  if (argc == 3 && !read_bounded(argv[2], 0, MAX_PHASE_PIECES, phase)) {
    std::fprintf(stderr, "grelm-tool: bad phase at root: %s (0 to %d)\n", argv[2],
                 MAX_PHASE_PIECES);
    return 2;
  }
  if (!set_position_from_fen(argv[1])) {
    std::fprintf(stderr, "grelm-tool: bad FEN: %s\n", argv[1]);
    return 2;
  }
  eval_root_phase = argc == 3 ? phase : pos.phase_pieces;
  std::printf("evaluate %d\n", evaluate());
  std::printf("opening %d\n", eval_opening());
  std::printf("middlegame %d\n", eval_middlegame());
  std::printf("endgame %d\n", eval_endgame());
  return 0;
}
