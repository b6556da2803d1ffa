// Placeholder until the evaluators land.
#include "eval/eval.h"

int evaluate() { return 0; }
int eval_opening() { return 0; }
int eval_middlegame() { return 0; }
int eval_endgame() { return 0; }
