// Position set-up from FEN for the tests, the benchmarks and the developer tool.
#include "fen.h"
#include "hash/zobrist.h"

namespace {

bool keys_drawn = false;  // whether ensure_keys_drawn has run in this process

}  // namespace

void ensure_keys_drawn() {
  // The generator starts at 1 and only a draw moves it, so a state other than
  // 1 means someone in this process has drawn the tables already.
  if (!keys_drawn && lcg_state == 1) seed_zobrist();
  keys_drawn = true;
}

bool set_position_from_fen(const char* fen, bool chess960) {
  ensure_keys_drawn();
  return read_fen(fen, chess960).ok();
}
