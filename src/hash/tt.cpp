// Placeholder until the table lands.
#include "hash/tt.h"

TranspositionTable tt;

void tt_allocate() {}
void tt_clear() {}
void tt_release() {}
int tt_probe(int, int, int, int& answer, Move& move) {
  answer = PROBE_NONE;
  move = NULL_MOVE;
  return 0;
}
void tt_store(int, int, int, const Move&) {}
