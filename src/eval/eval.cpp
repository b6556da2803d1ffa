// Phase choice and the exchange adjustment.
#include "eval/eval.h"

#include "board/position.h"

constinit thread_local int32_t eval_root_phase = 0;

int evaluate() {
  if (pos.phase_pieces >= OPENING_MIN_PIECES) return eval_opening();
  if (pos.phase_pieces >= MIDDLEGAME_MIN_PIECES) return eval_middlegame();
  return eval_endgame();
}

int evaluate(PawnEntry& pawns) {
  if (pos.phase_pieces >= OPENING_MIN_PIECES) return eval_opening(pawns);
  if (pos.phase_pieces >= MIDDLEGAME_MIN_PIECES) return eval_middlegame(pawns);
  return eval_endgame(pawns);
}

// Once material has come off, a side that is ahead is pushed to trade on and
// a side that is behind to avoid it. The threshold is on White's scale both
// ways, so this step is not colour-symmetric.
int32_t exchange_adjust(int32_t score) {
  if (pos.phase_pieces >= eval_root_phase) return score;
  if (score > 90) return score + 10;
  if (score < 90) return score - 10;
  return score;
}
