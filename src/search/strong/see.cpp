// Static exchange evaluation on the mailbox. Each step finds the cheapest
// piece of the side to recapture that reaches the cell; pieces already used
// are lifted off the board for the rest of the exchange, so that the pieces
// behind them (x-rays) are found by the same scan. Every lifted piece is put
// back before returning.
#include "search/strong/see.h"

#include <algorithm>

#include "board/attacks.h"
#include "board/position.h"

namespace strong {

namespace {

// The scan's own order of the rays: it settles which of two equal pieces
// (two queens, say) takes part in the exchange first.
constexpr int DIAGONALS[4] = {11, 13, -11, -13};
constexpr int LINES[4] = {1, -1, 12, -12};

// The cell of the cheapest piece of colour side that attacks cell, or 0.
int cheapest_attacker(int cell, int side) {
  const int32_t* cells = pos.cells;
  const int32_t pawn = side == WHITE ? W_PAWN : B_PAWN;
  const int back = side == WHITE ? -1 : 1;  // pawns capture towards the enemy
  if (cells[cell + back * 11] == pawn) return cell + back * 11;
  if (cells[cell + back * 13] == pawn) return cell + back * 13;
  const int32_t knight = side == WHITE ? W_KNIGHT : B_KNIGHT;
  for (int d : KNIGHT_STEPS)
    if (cells[cell + d] == knight) return cell + d;

  const int32_t bishop = side == WHITE ? W_BISHOP : B_BISHOP;
  const int32_t rook = side == WHITE ? W_ROOK : B_ROOK;
  const int32_t queen = side == WHITE ? W_QUEEN : B_QUEEN;
  int queen_cell = 0;
  for (int d : DIAGONALS) {
    int c = cell + d;
    while (cells[c] == EMPTY) c += d;
    if (cells[c] == bishop) return c;
    if (cells[c] == queen) queen_cell = c;
  }
  for (int d : LINES) {
    int c = cell + d;
    while (cells[c] == EMPTY) c += d;
    if (cells[c] == rook) return c;
    if (cells[c] == queen) queen_cell = c;
  }
  if (queen_cell != 0) return queen_cell;
  const int32_t king = side == WHITE ? W_KING : B_KING;
  for (int d : QUEEN_STEPS)
    if (cells[cell + d] == king) return cell + d;
  return 0;
}

}  // namespace

int see(const Move& move) {
  int32_t* cells = pos.cells;
  const int to = move.to;
  const int32_t mover = cells[move.from];
  int gain[40];
  int lifted_cell[40];
  int32_t lifted_code[40];
  int lifted = 0;

  gain[0] = see_value[move.captured == EMPTY ? 0 : move.captured];
  int on_cell = see_value[mover];  // value of the piece that now stands on the cell
  if (move.promoted != 0) {
    gain[0] += see_value[move.promoted] - see_value[W_PAWN];
    on_cell = see_value[move.promoted];
  }
  lifted_cell[lifted] = move.from;
  lifted_code[lifted++] = mover;
  cells[move.from] = EMPTY;

  int side = (mover & 1) ^ 1;
  int d = 0;
  while (d < 38) {
    const int attacker = cheapest_attacker(to, side);
    if (attacker == 0) break;
    ++d;
    gain[d] = on_cell - gain[d - 1];
    // Neither side can gain by going on: the rest of the exchange cannot matter.
    if (std::max(-gain[d - 1], gain[d]) < 0) break;
    const int32_t code = cells[attacker];
    on_cell = see_value[code];
    // A pawn that recaptures on the last rank comes back as a queen.
    if ((code == W_PAWN || code == B_PAWN) && (rank_of(to) == 0 || rank_of(to) == 7)) {
      gain[d] += see_value[W_QUEEN] - see_value[W_PAWN];
      on_cell = see_value[W_QUEEN];
    }
    lifted_cell[lifted] = attacker;
    lifted_code[lifted++] = code;
    cells[attacker] = EMPTY;
    side ^= 1;
  }
  while (d > 0) {
    gain[d - 1] = -std::max(-gain[d - 1], gain[d]);
    --d;
  }
  for (int i = lifted - 1; i >= 0; --i) cells[lifted_cell[i]] = lifted_code[i];
  return gain[0];
}

bool see_at_least(const Move& move, int threshold) {
  const int victim = see_value[move.captured == EMPTY ? 0 : move.captured];
  // Taking a piece worth at least the taker cannot lose more than the taker
  // minus the victim.
  if (move.promoted == 0 && victim - see_value[pos.cells[move.from]] >= threshold) return true;
  return see(move) >= threshold;
}

namespace {

// Whether a piece of this code on cell attacks target along the line d
// (d = line_direction(cell, target)), the cells between being empty but for
// skip, which counts as empty.
bool slides_to(int32_t code, int cell, int target, int d, int skip) {
  const bool diagonal = d == 11 || d == -11 || d == 13 || d == -13;
  const bool bishop = code == W_BISHOP || code == B_BISHOP;
  const bool rook = code == W_ROOK || code == B_ROOK;
  const bool queen = code == W_QUEEN || code == B_QUEEN;
  if (!(queen || (diagonal ? bishop : rook))) return false;
  for (int c = cell + d; c != target; c += d)
    if (pos.cells[c] != EMPTY && c != skip) return false;
  return true;
}

}  // namespace

bool may_give_check(const Move& move) {
  if (move.castle_kind != 0 || move.ep_capture != 0) return true;
  const int32_t* cells = pos.cells;
  const int32_t mover = cells[move.from];
  const int side = mover & 1;
  const int king = side == WHITE ? pos.black_king : pos.white_king;
  const int32_t code = move.promoted != 0 ? move.promoted : mover;
  const int from = move.from;
  const int to = move.to;

  // The moved piece from its new cell.
  switch (code) {
    case W_PAWN:
      if (king == to + 11 || king == to + 13) return true;
      break;
    case B_PAWN:
      if (king == to - 11 || king == to - 13) return true;
      break;
    case W_KNIGHT:
    case B_KNIGHT:
      for (int d : KNIGHT_STEPS)
        if (to + d == king) return true;
      break;
    case W_KING:
    case B_KING:
      break;
    default: {
      const int d = line_direction(to, king);
      if (d != 0 && slides_to(code, to, king, d, from)) return true;
      break;
    }
  }
  // A line through the cell left, from the king out to a slider of the mover's.
  const int d = line_direction(king, from);
  if (d == 0 || line_direction(king, to) == d) return false;
  for (int c = king + d; c != from; c += d)
    if (cells[c] != EMPTY) return false;
  int c = from + d;
  while (cells[c] == EMPTY) c += d;
  const int32_t behind = cells[c];
  return is_piece(behind) && (behind & 1) == side && slides_to(behind, c, king, -d, from);
}

}  // namespace strong
