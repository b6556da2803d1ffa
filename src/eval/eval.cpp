// Phase choice and the exchange adjustment.
#include "eval/eval.h"

#include "board/position.h"
#include "search/search.h"

int evaluate() {
  if (pos.phase_pieces >= OPENING_MIN_PIECES) return eval_opening();
  if (pos.phase_pieces >= MIDDLEGAME_MIN_PIECES) return eval_middlegame();
  return eval_endgame();
}

// Once material has come off, a side that is ahead is pushed to trade on and
// a side that is behind to avoid it. The threshold is on White's scale both
// ways, so this step is not colour-symmetric.
int32_t exchange_adjust(int32_t score) {
  if (pos.phase_pieces >= search.phase_at_root) return score;
  if (score > 90) return score + 10;
  if (score < 90) return score - 10;
  return score;
}
