// Static evaluation, from the side to move's point of view, in centipawns.
#pragma once

int evaluate();
int eval_opening();
int eval_middlegame();
int eval_endgame();
