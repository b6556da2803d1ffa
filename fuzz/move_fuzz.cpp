// Move readers: the first line is a FEN (the initial position when it is
// refused), the rest a move as a user types it. A move that either reader
// takes is legal; the coordinate reader takes exactly the text it would
// write (the algebraic one reads a move's text and ignores what follows);
// neither changes the position.
#include "board/notation.h"
#include "fuzz_common.h"

namespace {

bool is_legal(const Move& m, const Move* legal, int n) {
  for (int i = 0; i < n; ++i)
    if (legal[i].from == m.from && legal[i].to == m.to && legal[i].promoted == m.promoted)
      return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_engine_ready();
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t newline = input.find('\n');
  const std::string fen = input.substr(0, newline);
  std::string text = newline == std::string::npos ? "" : input.substr(newline + 1);
  text = text.substr(0, text.find('\0'));
  if (!read_fen(fen.c_str()).ok()) setup_new_game();

  Move legal[MOVE_LIST_CAPACITY];
  const int n = fuzz_legal_moves(legal);
  static Position before;
  before = pos;

  const Move san = read_san(text.c_str());
  FUZZ_CHECK(position_difference(before, pos) == nullptr, "read_san changed the position (%s)",
             position_difference(before, pos));
  if (move_is_set(san)) {
    FUZZ_CHECK(is_legal(san, legal, n), "read_san(\"%s\") gave an illegal move", text.c_str());
  }

  Move coord = NULL_MOVE;
  const bool found = find_coord_move(text.c_str(), coord);
  FUZZ_CHECK(position_difference(before, pos) == nullptr,
             "find_coord_move changed the position (%s)", position_difference(before, pos));
  if (found) {
    FUZZ_CHECK(is_legal(coord, legal, n), "find_coord_move(\"%s\") gave an illegal move",
               text.c_str());
    char written[16];
    coord_text(coord, written);
    FUZZ_CHECK(text == written, "find_coord_move(\"%s\") took the move written %s", text.c_str(),
               written);
  }

  // Every legal move reads back from its own text; once a position, as it
  // costs a generation a move.
  for (int i = 0; text.empty() && i < n; ++i) {
    char written[16];
    coord_text(legal[i], written);
    Move back = NULL_MOVE;
    FUZZ_CHECK(find_coord_move(written, back) && back.from == legal[i].from &&
                   back.to == legal[i].to && back.promoted == legal[i].promoted,
               "the legal move %s does not read back", written);
  }
  return 0;
}
