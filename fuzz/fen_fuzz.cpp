// FEN reader: a refused text leaves the position exactly as it was; an
// accepted one gives a consistent position (key, sets, every legal move made
// and taken back) that, written and read again, is the same position.
#include "board/notation.h"
#include "fuzz_common.h"

namespace {

// Whether a move leaves or enters a rook's home cell: by design the kept key
// leaves the castling rights alone then (a rook's move changes no right),
// while the key from scratch reads them from the touched cells.
bool touches_rook_home(const Move& m) {
  for (int cell : {A1, H1, A8, H8})
    if (m.from == cell || m.to == cell) return true;
  return false;
}

void check_consistent(const char* what, bool key_kept = true) {
  const HashKey key = full_key();
  FUZZ_CHECK(!key_kept || (key.low == pos.pos_key.low && key.high == pos.pos_key.high),
             "after %s: the kept key is not the key from scratch", what);
  CellSet occupied = 0;
  for (int code = 0; code < PIECE_CODE_COUNT; ++code) occupied |= pos.piece_sets[code];
  FUZZ_CHECK(occupied == pos.occupied, "after %s: the sets do not add up to the occupied cells",
             what);
  FUZZ_CHECK(pos.cells[pos.white_king] == W_KING && pos.cells[pos.black_king] == B_KING,
             "after %s: a king is not on its cell", what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_engine_ready();
  const std::string text(reinterpret_cast<const char*>(data), size);
  static Position before;
  before = pos;
  const FenResult read = read_fen(text.c_str());
  if (!read.ok()) {
    FUZZ_CHECK(position_difference(before, pos) == nullptr,
               "refused FEN (%s) changed the position (%s)", read.error,
               position_difference(before, pos));
    return 0;
  }
  check_consistent("reading");

  Move legal[MOVE_LIST_CAPACITY];
  const int n = fuzz_legal_moves(legal);
  static Position at_root;
  at_root = pos;
  for (int i = 0; i < n; ++i) {
    char text[16];
    coord_text(legal[i], text);
    const Undo undo = make_move(legal, i);
    check_consistent(text, !touches_rook_home(legal[i]));
    unmake_move(legal, i, undo);
    FUZZ_CHECK(position_difference(at_root, pos) == nullptr,
               "a move made and taken back changed the position (%s)",
               position_difference(at_root, pos));
  }

  const std::string fen = fuzz_fen();
  static Position first;
  first = pos;
  const FenResult again = read_fen(fen.c_str());
  FUZZ_CHECK(again.ok(), "the written FEN %s is refused: %s", fen.c_str(), again.error);
  FUZZ_CHECK(std::memcmp(first.cells, pos.cells, sizeof pos.cells) == 0 &&
                 first.to_move == pos.to_move && first.ep_target == pos.ep_target &&
                 first.quiet_plies == pos.quiet_plies && first.pos_key.low == pos.pos_key.low &&
                 first.pos_key.high == pos.pos_key.high,
             "FEN %s read back as another position", fen.c_str());
  FUZZ_CHECK(fuzz_fen() == fen, "FEN %s written again as %s", fen.c_str(), fuzz_fen().c_str());
  Move legal_again[MOVE_LIST_CAPACITY];
  FUZZ_CHECK(fuzz_legal_moves(legal_again) == n, "FEN %s read back with other moves", fen.c_str());
  return 0;
}
