// Pseudo-legal move generation on the position's sets of cells: the moves of
// generate_moves, found a piece kind at a time (pawns all at once) instead of
// by walking the mailbox from every piece, in an order of its own.
#include <bit>
#include <initializer_list>

#include "board/cellsets.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/sliders.h"

namespace {

// Appends one move of side. Only a board with more pieces than a game can
// have (a damaged saved game, whose surplus pieces stand on the cells but in
// none of the sets) could fill the list or put a piece of the mover's own
// in its way: such moves are left out.
inline void add(Move* list, int32_t& count, int side, int from, int to, int captured,
                int promoted = 0, int ep = 0) {
  if (count >= MOVE_LIST_CAPACITY || (captured != EMPTY && !is_enemy(captured, side))) return;
  set_generated(list[count++], from, to, captured, promoted, ep, 0);
}

// A pawn's step to the last rank: its four promotions, the queen first.
inline void promotions(Move* list, int32_t& count, int from, int to, int captured, int side) {
  const int32_t queen = side == WHITE ? W_QUEEN : B_QUEEN;
  const int32_t rook = side == WHITE ? W_ROOK : B_ROOK;
  const int32_t knight = side == WHITE ? W_KNIGHT : B_KNIGHT;
  const int32_t bishop = side == WHITE ? W_BISHOP : B_BISHOP;
  add(list, count, side, from, to, captured, queen);
  add(list, count, side, from, to, captured, rook);
  add(list, count, side, from, to, captured, knight);
  add(list, count, side, from, to, captured, bishop);
}

// The cells of a set one at a time, the one nearest the enemy's side of the
// board first: the search tries moves of equal rank in the order they come.
inline int take_forward(CellSet& set, int side) {
  if (side == WHITE) {
    const int sq = 63 - std::countl_zero(set);
    set ^= CellSet{1} << sq;
    return sq;
  }
  const int sq = std::countr_zero(set);
  set &= set - 1;
  return sq;
}

// Pawn moves to the cells of targets, each from the cell shift squares back
// (shift may be negative): promotions on the last rank, plain moves elsewhere.
inline void pawn_targets(Move* list, int32_t& count, CellSet targets, int shift, CellSet last_rank,
                         int side) {
  const int32_t* cells = pos.cells;
  while (targets != 0) {
    const int sq = take_forward(targets, side);
    const int to = cell_of_square(sq);
    const int from = cell_of_square(sq - shift);
    if ((CellSet{1} << sq) & last_rank)
      promotions(list, count, from, to, cells[to], side);
    else
      add(list, count, side, from, to, cells[to]);
  }
}

// The moves of every piece of one code to the cells of reach(square) & mask.
template <typename Reach>
inline void piece_targets(Move* list, int32_t& count, int side, CellSet pieces, CellSet mask,
                          Reach reach) {
  const int32_t* cells = pos.cells;
  for (; pieces != 0; pieces &= pieces - 1) {
    const int sq = std::countr_zero(pieces);
    const int from = cell_of_square(sq);
    for (CellSet t = reach(sq) & mask; t != 0;) {
      const int to = cell_of_square(take_forward(t, side));
      add(list, count, side, from, to, cells[to]);
    }
  }
}

template <bool CapturesOnly>
void generate(Move* list, int32_t& count) {
  const int side = pos.to_move;
  const bool white = side == WHITE;
  const CellSet* sets = pos.piece_sets;
  const CellSet occupied = pos.occupied;
  const CellSet own = side_cells(side);
  const CellSet enemy = side_cells(side ^ 1);
  const CellSet empty = ~occupied;
  const CellSet mask = CapturesOnly ? enemy : ~own;

  // Pawns: captures to either side, en passant, then steps.
  const CellSet pawns = sets[white ? W_PAWN : B_PAWN];
  const CellSet last_rank = white ? RANK_1_CELLS << 56 : RANK_1_CELLS;
  const int ahead = white ? 8 : -8;
  const CellSet west = pawns & ~FILE_A_CELLS;
  const CellSet east = pawns & ~FILE_H_CELLS;
  if (white) {
    pawn_targets(list, count, (west << 7) & enemy, 7, last_rank, side);
    pawn_targets(list, count, (east << 9) & enemy, 9, last_rank, side);
  } else {
    pawn_targets(list, count, (west >> 9) & enemy, -9, last_rank, side);
    pawn_targets(list, count, (east >> 7) & enemy, -7, last_rank, side);
  }
  if (pos.ep_target != 0 && square_of(pos.ep_target) >= 0) {
    // The pawns that attack the cell passed over are those a pawn of the
    // other colour on it would attack.
    const int ep = pos.ep_target;
    const int32_t taken = white ? B_PAWN : W_PAWN;
    const int back = white ? -12 : 12;
    for (int d : {back - 1, back + 1})
      if (pos.cells[ep + d] == (white ? W_PAWN : B_PAWN))
        add(list, count, side, ep + d, ep, taken, 0, 1);
  }
  const CellSet steps = (white ? pawns << 8 : pawns >> 8) & empty;
  pawn_targets(list, count, steps & last_rank, ahead, last_rank, side);
  if (!CapturesOnly) {
    pawn_targets(list, count, steps & ~last_rank, ahead, last_rank, side);
    const CellSet third = white ? RANK_1_CELLS << 16 : RANK_1_CELLS << 40;
    const CellSet doubles = (white ? (steps & third) << 8 : (steps & third) >> 8) & empty;
    pawn_targets(list, count, doubles, 2 * ahead, last_rank, side);
  }

  piece_targets(list, count, side, sets[white ? W_KNIGHT : B_KNIGHT], mask,
                [](int sq) { return cell_tables.knight[sq]; });
  piece_targets(list, count, side, sets[white ? W_BISHOP : B_BISHOP], mask,
                [occupied](int sq) { return bishop_reach(sq, occupied); });
  piece_targets(list, count, side, sets[white ? W_ROOK : B_ROOK], mask,
                [occupied](int sq) { return rook_reach(sq, occupied); });
  piece_targets(list, count, side, sets[white ? W_QUEEN : B_QUEEN], mask,
                [occupied](int sq) { return queen_reach(sq, occupied); });
  piece_targets(list, count, side, sets[white ? W_KING : B_KING], mask,
                [](int sq) { return cell_tables.king[sq]; });
  if (!CapturesOnly && count <= MOVE_LIST_CAPACITY - 2) generate_castlings(list, count, side);
}

}  // namespace

void generate_moves_on_sets(Move* list, int32_t& count, bool captures_only) {
  if (captures_only)
    generate<true>(list, count);
  else
    generate<false>(list, count);
}
