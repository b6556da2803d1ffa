// Static exchange evaluation on the position's sets of cells. Each step
// finds the cheapest piece of the side to recapture that reaches the cell;
// pieces already used are taken out of the occupied set for the rest of the
// exchange, so that the pieces behind them (x-rays) are found by the same
// scan. The board itself is only read.
#include "search/strong/see.h"

#include <algorithm>

#include "board/attacks.h"
#include "board/cellsets.h"
#include "board/position.h"
#include "board/sliders.h"

namespace strong {

namespace {

// The scan's own order of the rays: it settles which of two equal pieces
// (two queens, say) takes part in the exchange first.
constexpr int DIAGONALS[4] = {RAY_NORTH_WEST, RAY_NORTH_EAST, RAY_SOUTH_EAST, RAY_SOUTH_WEST};
constexpr int LINES[4] = {RAY_EAST, RAY_WEST, RAY_NORTH, RAY_SOUTH};

// The nearest piece of occupied on each of the four rays from square sq, in
// their order: the cell of the first that is a slider of this code, else 0.
// A queen met as the nearest piece of a ray is kept in queen_cell (the last
// one met).
int nearest_slider(int sq, const int* rays, CellSet occupied, int32_t slider, int32_t queen,
                   int& queen_cell) {
  for (int k = 0; k < 4; ++k) {
    const int ray = rays[k];
    const CellSet blockers = cell_tables.ray[sq][ray] & occupied;
    if (blockers == 0) continue;
    const int c = cell_of_square(nearest_on_ray(blockers, ray));
    if (pos.cells[c] == slider) return c;
    if (pos.cells[c] == queen) queen_cell = c;
  }
  return 0;
}

constexpr bool one_cell(CellSet set) { return (set & (set - 1)) == 0; }

// Of the pieces of sliders (bishops or rooks) in reach, the diagonals' or
// the lines' from sq along rays: the cell of the one the ray scan takes
// first, or 0, and then the queens in reach in queens_met.
int nearest_of(CellSet reach, CellSet sliders, CellSet queens, int sq, const int* rays,
               CellSet occupied, int32_t slider, int32_t queen, CellSet& queens_met) {
  const CellSet found = reach & sliders;
  if (found != 0) {
    if (one_cell(found)) return cell_of_square(std::countr_zero(found));
    int queen_cell = 0;
    return nearest_slider(sq, rays, occupied, slider, queen, queen_cell);
  }
  queens_met = reach & queens;
  return 0;
}

// The cell of the cheapest piece of colour side that attacks cell (square
// sq) over the pieces of occupied, or 0.
int cheapest_attacker(int cell, int sq, int side, CellSet occupied) {
  const CellSet* sets = pos.piece_sets;
  const int32_t pawn = side == WHITE ? W_PAWN : B_PAWN;
  const int back = side == WHITE ? -1 : 1;  // pawns capture towards the enemy
  const CellSet pawns = sets[pawn] & occupied;
  if ((pawns & cell_bit(cell + back * 11)) != 0) return cell + back * 11;
  if ((pawns & cell_bit(cell + back * 13)) != 0) return cell + back * 13;
  const CellSet knights =
      sets[side == WHITE ? W_KNIGHT : B_KNIGHT] & occupied & cell_tables.knight[sq];
  if (knights != 0) return cell_of_square(std::countr_zero(knights));

  // The nearest pieces of the diagonals and of the lines come from the
  // reaches; the rays are scanned in their order only when two pieces of one
  // kind are among them, for the one the scan takes.
  const int32_t bishop = side == WHITE ? W_BISHOP : B_BISHOP;
  const int32_t rook = side == WHITE ? W_ROOK : B_ROOK;
  const int32_t queen = side == WHITE ? W_QUEEN : B_QUEEN;
  const CellSet queens = sets[queen] & occupied;
  const CellSet bishops = sets[bishop] & occupied;
  const CellSet rooks = sets[rook] & occupied;
  CellSet diagonal_queens = 0;
  if ((bishops | queens) != 0) {
    const int c = nearest_of(bishop_reach(sq, occupied), bishops, queens, sq, DIAGONALS, occupied,
                             bishop, queen, diagonal_queens);
    if (c != 0) return c;
  }
  CellSet line_queens = 0;
  if ((rooks | queens) != 0) {
    const int c = nearest_of(rook_reach(sq, occupied), rooks, queens, sq, LINES, occupied, rook,
                             queen, line_queens);
    if (c != 0) return c;
  }
  // The scan keeps the last queen it meets, the lines' after the diagonals'
  // (asked for EMPTY, which no cell of occupied holds, it only keeps the queen).
  const CellSet found = line_queens != 0 ? line_queens : diagonal_queens;
  if (found != 0) {
    if (one_cell(found)) return cell_of_square(std::countr_zero(found));
    int queen_cell = 0;
    nearest_slider(sq, line_queens != 0 ? LINES : DIAGONALS, occupied, EMPTY, queen, queen_cell);
    return queen_cell;
  }
  const CellSet king = sets[side == WHITE ? W_KING : B_KING] & occupied & cell_tables.king[sq];
  if (king != 0) return cell_of_square(std::countr_zero(king));
  return 0;
}

}  // namespace

int see(const Move& move) {
  const int32_t* cells = pos.cells;
  const int to = move.to;
  const int to_sq = square_of(to);
  const int32_t mover = cells[move.from];
  int gain[40];

  gain[0] = see_value[move.captured == EMPTY ? 0 : move.captured];
  int on_cell = see_value[mover];  // value of the piece that now stands on the cell
  if (move.promoted != 0) {
    gain[0] += see_value[move.promoted] - see_value[W_PAWN];
    on_cell = see_value[move.promoted];
  }
  CellSet occupied = pos.occupied & ~cell_bit(move.from);
  const bool last_rank = rank_of(to) == 0 || rank_of(to) == 7;

  int side = (mover & 1) ^ 1;
  int d = 0;
  while (d < 38) {
    const int attacker = cheapest_attacker(to, to_sq, side, occupied);
    if (attacker == 0) break;
    ++d;
    gain[d] = on_cell - gain[d - 1];
    // Neither side can gain by going on: the rest of the exchange cannot matter.
    if (std::max(-gain[d - 1], gain[d]) < 0) break;
    const int32_t code = cells[attacker];
    on_cell = see_value[code];
    // A pawn that recaptures on the last rank comes back as a queen.
    if ((code == W_PAWN || code == B_PAWN) && last_rank) {
      gain[d] += see_value[W_QUEEN] - see_value[W_PAWN];
      on_cell = see_value[W_QUEEN];
    }
    occupied &= ~cell_bit(attacker);
    side ^= 1;
  }
  while (d > 0) {
    gain[d - 1] = -std::max(-gain[d - 1], gain[d]);
    --d;
  }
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

namespace {

constexpr bool ray_is_diagonal(int ray) {
  return ray == RAY_NORTH_EAST || ray == RAY_NORTH_WEST || ray == RAY_SOUTH_EAST ||
         ray == RAY_SOUTH_WEST;
}

}  // namespace

void find_check_cells(CheckCells& out) {
  for (CellSet& d : out.direct) d = 0;
  out.uncovering = 0;
  const int side = pos.to_move;
  const int king = side == WHITE ? pos.black_king : pos.white_king;
  out.king = king > 0 && king < BOARD_CELLS && square_of(king) >= 0 ? king : 0;
  if (out.king == 0) return;
  const int ksq = square_of(king);
  const CellSet* sets = pos.piece_sets;
  const CellSet occupied = pos.occupied;
  const bool white = side == WHITE;
  // A pawn checks from the cells a pawn of the king's colour would attack.
  out.direct[white ? W_PAWN : B_PAWN] =
      white ? cell_bit(king - 11) | cell_bit(king - 13) : cell_bit(king + 11) | cell_bit(king + 13);
  out.direct[white ? W_KNIGHT : B_KNIGHT] = cell_tables.knight[ksq];
  const CellSet diagonals = bishop_reach(ksq, occupied);
  const CellSet lines = rook_reach(ksq, occupied);
  out.direct[white ? W_BISHOP : B_BISHOP] = diagonals;
  out.direct[white ? W_ROOK : B_ROOK] = lines;
  out.direct[white ? W_QUEEN : B_QUEEN] = diagonals | lines;

  // Along each ray from the king with a slider of the mover's on it: the
  // nearest piece, when it is the mover's and the next one beyond it is
  // such a slider.
  const CellSet queens = sets[white ? W_QUEEN : B_QUEEN];
  const CellSet on_diagonals = sets[white ? W_BISHOP : B_BISHOP] | queens;
  const CellSet on_lines = sets[white ? W_ROOK : B_ROOK] | queens;
  if ((on_diagonals | on_lines) == 0) return;
  const CellSet own = side_cells(side);
  for (int ray = 0; ray < RAY_COUNT; ++ray) {
    const CellSet sliders = ray_is_diagonal(ray) ? on_diagonals : on_lines;
    const CellSet cells = cell_tables.ray[ksq][ray];
    if ((cells & sliders) == 0) continue;
    const CellSet blockers = cells & occupied;
    const CellSet near = CellSet{1} << nearest_on_ray(blockers, ray);
    if ((near & own) == 0) continue;
    const CellSet beyond = blockers & ~near;
    if (beyond != 0 && (sliders & (CellSet{1} << nearest_on_ray(beyond, ray))) != 0)
      out.uncovering |= near;
  }
}

}  // namespace strong
