// grelm-tool search FEN ITERATIONS: the move choice's iterative deepening for
// exactly iterations 1..ITERATIONS (1..30) from a freshly zeroed table of the
// default size, with no book and the clock out of play. Prints the thinking
// lines in their console form, then "bestmove MOVE score S nodes N qnodes Q"
// and "result R". The output depends on nothing but the position, so it is
// the search's signature.
#include <cstdio>

#include "board/notation.h"
#include "board/position.h"
#include "console/play.h"
#include "fen.h"
#include "hash/tt.h"
#include "search/clock.h"
#include "search/search.h"
#include "tool_args.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: grelm-tool search FEN ITERATIONS\n");
  return 2;
}

}  // namespace

int tool_search(int argc, char** argv) {
  if (argc != 3) return usage();
  int iterations = 0;
  if (!read_bounded(argv[2], 1, MAX_ITERATION, iterations)) {
    std::fprintf(stderr, "grelm-tool: bad iterations: %s (1 to %d)\n", argv[2], MAX_ITERATION);
    return 2;
  }
  if (!set_position_from_fen(argv[1])) {
    std::fprintf(stderr, "grelm-tool: bad FEN: %s\n", argv[1]);
    return 2;
  }
  clocks.show_thinking = false;  // no allocation report
  tt.tt_megabytes = 0;
  tt_allocate();
  clocks.show_thinking = true;
  clocks.search_start = rtime();

  PlayReport report;
  const Move best = search_fixed_iterations(iterations, report);
  char text[8];
  coord_text(best, text);
  std::printf("bestmove %s score %d nodes %d qnodes %d\n", text, search.root_score,
              search.nodes_searched, search.qnodes_searched);
  std::printf("result %d\n", pos.game_result);
  tt_release();
  return 0;
}
