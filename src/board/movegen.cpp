/*
 * Lists the pseudo-legal moves of the side to move by walking the occupant slots and handing each
 * piece to the routine for its kind. Stepping and sliding pieces share two loops over offset
 * tables, pawns have a routine for each colour, and castlings follow the king's steps. The
 * position is only read, and the order of slots, offsets and calls fixes the order of the moves.
 */
#include "board/movegen.h"

#include "board/position.h"

namespace {

// Also the room generate asks for before each piece. The king's 10 are eight steps and two
// castlings, the pawn's 12 are three targets with four promotions each.
constexpr int MAX_PIECE_MOVES = 27;  // a queen in the open; a king 10, a pawn 12

// Has no bound test of its own, so there must be room in the list before a piece's moves are
// added.
inline void add(Move* list, int32_t& count, int from, int to, int captured, int promoted = 0,
                int ep = 0, int castle = 0) {
  set_generated(list[count++], from, to, captured, promoted, ep, castle);
}

template <bool CapturesOnly>
inline void steps(Move* list, int32_t& count, int from, const int* offsets, int n, int side) {
  const int32_t* cells = pos.cells;
  for (int i = 0; i < n; i++) {
    int to = from + offsets[i];
    // There is no edge test: cells beyond the board must hold a code that is neither EMPTY nor an
    // enemy's.
    int32_t target = cells[to];
    if (target == EMPTY) {
      if (!CapturesOnly) add(list, count, from, to, EMPTY);
    } else if (is_enemy(target, side)) {
      add(list, count, from, to, target);
    }
  }
}

template <bool CapturesOnly>
inline void slides(Move* list, int32_t& count, int from, const int* rays, int n, int side) {
  const int32_t* cells = pos.cells;
  for (int i = 0; i < n; i++) {
    int d = rays[i];
    // Only a cell that is not EMPTY ends the ray, so the border must never read as EMPTY.
    for (int to = from + d;; to += d) {
      int32_t target = cells[to];
      if (target == EMPTY) {
        if (!CapturesOnly) add(list, count, from, to, EMPTY);
        // With captures only, the ray still runs on over empty cells to reach the first piece
        // behind them.
        continue;
      }
      if (is_enemy(target, side)) add(list, count, from, to, target);
      break;
    }
  }
}

// One pawn move that may promote: four moves when it reaches the last rank.
inline void pawn_move(Move* list, int32_t& count, int from, int to, int captured, bool promotes,
                      int side) {
  if (promotes) {
    if (side == WHITE) {
      add(list, count, from, to, captured, W_QUEEN);
      add(list, count, from, to, captured, W_ROOK);
      add(list, count, from, to, captured, W_KNIGHT);
      add(list, count, from, to, captured, W_BISHOP);
    } else {
      add(list, count, from, to, captured, B_QUEEN);
      add(list, count, from, to, captured, B_ROOK);
      add(list, count, from, to, captured, B_KNIGHT);
      add(list, count, from, to, captured, B_BISHOP);
    }
  } else {
    add(list, count, from, to, captured);
  }
}

template <bool CapturesOnly>
void white_pawn(Move* list, int32_t& count, int c) {
  const int32_t* cells = pos.cells;
  const bool promotes = on_rank(c, pawn_last_step_rank(WHITE));
  // Both cells must be empty: the one passed over and the one landed on.
  if (on_rank(c, pawn_home_rank(WHITE)) && !CapturesOnly && cells[c + 24] == EMPTY &&
      cells[c + 12] == EMPTY)
    add(list, count, c, c + 24, EMPTY);
  if (is_black_piece(cells[c + 13]))
    pawn_move(list, count, c, c + 13, cells[c + 13], promotes, WHITE);
  if (is_black_piece(cells[c + 11]))
    pawn_move(list, count, c, c + 11, cells[c + 11], promotes, WHITE);
  if (pos.ep_target != 0) {
    // The target cell is empty, so the capture test above does not add this move as well. captured
    // names the pawn beside the mover, which undo_move relies on.
    if (c + 13 == pos.ep_target) add(list, count, c, c + 13, B_PAWN, 0, 1);
    if (c + 11 == pos.ep_target) add(list, count, c, c + 11, B_PAWN, 0, 1);
  }
  // A push that promotes is kept even with captures only; a plain push is not.
  if (cells[c + 12] == EMPTY && (promotes || !CapturesOnly))
    pawn_move(list, count, c, c + 12, EMPTY, promotes, WHITE);
}

// White's routine mirrored, in the same order with the offsets negated: double step, -13, -11, en
// passant, single step.
template <bool CapturesOnly>
void black_pawn(Move* list, int32_t& count, int c) {
  const int32_t* cells = pos.cells;
  const bool promotes = on_rank(c, pawn_last_step_rank(BLACK));
  if (on_rank(c, pawn_home_rank(BLACK)) && !CapturesOnly && cells[c - 24] == EMPTY &&
      cells[c - 12] == EMPTY)
    add(list, count, c, c - 24, EMPTY);
  if (is_white_piece(cells[c - 13]))
    pawn_move(list, count, c, c - 13, cells[c - 13], promotes, BLACK);
  if (is_white_piece(cells[c - 11]))
    pawn_move(list, count, c, c - 11, cells[c - 11], promotes, BLACK);
  if (pos.ep_target != 0) {
    if (c - 13 == pos.ep_target) add(list, count, c, c - 13, W_PAWN, 0, 1);
    if (c - 11 == pos.ep_target) add(list, count, c, c - 11, W_PAWN, 0, 1);
  }
  if (cells[c - 12] == EMPTY && (promotes || !CapturesOnly))
    pawn_move(list, count, c, c - 12, EMPTY, promotes, BLACK);
}

// One castling of the game's table, when its rook is unmoved at home and the
// cells between are empty.
inline void castling(Move* list, int32_t& count, int kind) {
  const Castling& c = pos.castlings[kind];
  const int32_t* cells = pos.cells;
  // A rook standing here is not enough. Play raises the touches of a cell on arrival as well as
  // departure, so once the home rook is taken, another rook reaching the cell cannot castle.
  if (pos.touches[c.rook_from] != 0 || cells[c.rook_from] != c.rook) return;
  // A 0 ends the list early; a full array ends with the loop.
  for (int b : c.between) {
    if (b == 0) break;
    if (cells[b] != EMPTY) return;
  }
  // move_to is only the target the move shows. play_castling takes the landing cells from the
  // table by castle_kind.
  add(list, count, c.king_from, c.move_to, EMPTY, 0, 0, kind);
}

template <int SIDE>
inline void castlings(Move* list, int32_t& count) {
  constexpr int FIRST = king_side_castle(SIDE);
  const int king = SIDE == WHITE ? pos.white_king : pos.black_king;
  // Both castlings of a side start from the same king cell, so testing the first entry serves for
  // the two.
  if (king != pos.castlings[FIRST].king_from || pos.touches[king] != 0) return;
  castling(list, count, FIRST);
  castling(list, count, FIRST + 1);
}

// The moves of one piece of the side to move, by its kind.
template <bool CapturesOnly>
inline void piece_moves(Move* list, int32_t& count, int c, int32_t code, int side) {
  switch (code) {
    case W_PAWN:
      white_pawn<CapturesOnly>(list, count, c);
      break;
    case B_PAWN:
      black_pawn<CapturesOnly>(list, count, c);
      break;
    case W_KNIGHT:
    case B_KNIGHT:
      steps<CapturesOnly>(list, count, c, KNIGHT_STEPS, 8, side);
      break;
    case W_KING:
    case B_KING:
      steps<CapturesOnly>(list, count, c, QUEEN_STEPS, 8, side);
      // Castling takes nothing, so it has no place among the captures.
      if (!CapturesOnly) {
        if (side == WHITE)
          castlings<WHITE>(list, count);
        else
          castlings<BLACK>(list, count);
      }
      break;
    case W_ROOK:
    case B_ROOK:
      slides<CapturesOnly>(list, count, c, LINE_STEPS, 4, side);
      break;
    case W_QUEEN:
    case B_QUEEN:
      slides<CapturesOnly>(list, count, c, QUEEN_STEPS, 8, side);
      break;
    case W_BISHOP:
    case B_BISHOP:
      slides<CapturesOnly>(list, count, c, DIAGONAL_STEPS, 4, side);
      break;
    default:
      break;
  }
}

template <bool CapturesOnly>
void generate(Move* list, int32_t& count) {
  const int side = pos.to_move;
  const int32_t* cells = pos.cells;
  // Starts at 1 because slot 0 is scratch space that play and undo overwrite. A piece keeps its
  // slot as it moves, so trying moves does not disturb the order.
  for (int s = 1; s <= pos.occupant_count; s++) {
    const int c = pos.occupants[s];
    // The slot of a captured piece, empty until the capture is undone.
    if (c == 0) continue;
    const int32_t code = cells[c];
    if ((code & 1) != side) continue;
    // Sixteen pieces a side never fill the list; a board with more (which
    // only a damaged saved game could hold) loses its surplus moves instead.
    if (count > MOVE_LIST_CAPACITY - MAX_PIECE_MOVES) break;
    piece_moves<CapturesOnly>(list, count, c, code, side);
  }
}

}  // namespace

void generate_moves(Move* list, int32_t& count, bool captures_only) {
  if (captures_only)
    generate<true>(list, count);
  else
    generate<false>(list, count);
}

// side need not be the side to move, since the tests look only at that side's king, its table
// entries and the cells.
void generate_castlings(Move* list, int32_t& count, int side) {
  if (side == WHITE)
    castlings<WHITE>(list, count);
  else
    castlings<BLACK>(list, count);
}

void generate_piece_moves(int cell, Move* list, int32_t& count) {
  const int32_t code = pos.cells[cell];
  // is_piece comes first because the low bit gives a colour only for a piece. The list's room is
  // not tested here, so the caller must provide it.
  if (is_piece(code) && (code & 1) == pos.to_move)
    piece_moves<false>(list, count, cell, code, pos.to_move);
}
