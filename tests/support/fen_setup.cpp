// Position set-up from FEN for the tests, the benchmarks and the developer tool.
#include <cctype>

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

std::string mirror_fen(const std::string& fen) {
  const size_t space = fen.find(' ');
  std::string ranks[8];
  int r = 0;
  for (char c : fen.substr(0, space)) {
    if (c == '/')
      ++r;
    else
      ranks[r] += std::isupper(static_cast<unsigned char>(c))
                      ? static_cast<char>(std::tolower(static_cast<unsigned char>(c)))
                      : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  std::string out;
  for (int i = 7; i >= 0; --i) out += ranks[i] + (i > 0 ? "/" : "");
  const char side = fen[space + 1] == 'w' ? 'b' : 'w';
  return out + " " + side + " - - 0 1";
}
