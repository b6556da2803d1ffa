// The one evaluation walk shared by the three evaluators, driven by a table
// of weights fixed at compile time for each phase.
//
// Every term is written for White and read on the mirrored board for Black
// (rank number n as 9 - n, own and enemy pawns swapped, Black's home squares);
// the score is kept from White's side throughout and turned to the side to
// move's view only at the end.
#pragma once

#include <bit>
#include <cstdint>

#include "board/position.h"
#include "eval/eval.h"
#include "eval/eval_tables.h"
#include "eval/pawns.h"

struct PhaseWeights {
  int backward;             // charge for a backward pawn
  bool backward_home_free;  // ... except one on its home rank
  int isolated;             // more for a backward pawn that is isolated
  int backward_open;        // more for a backward pawn on a file without enemy pawns
  int isolated_open;        // and more again when it is isolated too
  int doubled;              // per other own pawn on the file
  int passed_table;         // extra times a passed pawn's table entry is counted
  int passed_bonus;         // more for a passed pawn that is not isolated
  int rook_seventh;         // rook on the enemy's pawn rank
  int early_queen;          // queen off its home square while a minor piece is at home
  bool king_safety;         // castling and shelter; without it the endgame king table
  int castled;              // the king has castled
  int king_moved;           // the king has left its home square without castling
  int king_moved_open;      // ... and no own pawn stands on its file
  int shelter_own_step;     // per step of the shield pawn beyond the first, king's file
  int shelter_side_step;    // the same on each neighbouring file
  int shelter_missing;      // a file of the three without a shield pawn
  int blocked_centre;       // an unmoved d- or e-pawn with a piece in front of it
  int storm_weight;         // weight of the pawn sums when the kings are on opposite wings
  int storm_open_own;       // the king's file without enemy pawns, opposite wings
  int storm_open_side;      // each neighbouring file without enemy pawns, opposite wings
  bool exchange;            // apply exchange_adjust at the end
};

namespace eval_detail {

// Base value plus the pawn-structure charges and the passed bonus of one pawn.
template <PhaseWeights W>
int32_t pawn_terms(const PawnShape& p, int32_t table_entry, bool on_home_rank) {
  int32_t v = PAWN_VALUE + table_entry;
  if (p.backward) {
    if (!(W.backward_home_free && on_home_rank)) v -= W.backward;
    if (p.isolated) v -= W.isolated;
    if (p.open_file) {
      v -= W.backward_open;
      if (p.isolated) v -= W.isolated_open;
    }
  }
  v -= W.doubled * p.doubled;
  if (p.passed) {
    v += W.passed_table * table_entry;
    if (!p.isolated) v += W.passed_bonus;
  }
  return v;
}

template <PhaseWeights W>
int32_t rook_terms(bool on_seventh, int32_t own_pawns, int32_t enemy_pawns) {
  int32_t v = ROOK_VALUE;
  if (on_seventh) v += W.rook_seventh;
  if (own_pawns == 0) {
    v += 5;
    if (enemy_pawns == 0) v += 3;
  }
  return v;
}

// Charge for the three shelter files; d is a shield distance, 0 for none.
template <PhaseWeights W>
int32_t shelter_charge(int own_d, int right_d, int left_d) {
  auto side = [](int d) { return d > 0 ? W.shelter_side_step * (d - 1) : W.shelter_missing; };
  const int32_t own = own_d > 0 ? W.shelter_own_step * (own_d - 1) : W.shelter_missing;
  return own + side(right_d) + side(left_d);
}

template <PhaseWeights W>
int32_t castling_terms(int32_t castled, int32_t home_touches, int32_t pawns_on_king_file) {
  if (castled != 0) return W.castled;
  if (home_touches == 0) return 0;
  return pawns_on_king_file == 0 ? -W.king_moved - W.king_moved_open : -W.king_moved;
}

template <PhaseWeights W>
int32_t white_king_terms(const PawnFiles& pf, int cell, int f, int n) {
  int32_t v = white_king_table[cell];
  v += castling_terms<W>(pos.castled_white, pos.touches[E1], pf.wcount(f));
  v -= shelter_charge<W>(white_shield_distance(pf, f, n), white_shield_distance(pf, f + 1, n),
                         white_shield_distance(pf, f - 1, n));
  return v;
}

template <PhaseWeights W>
int32_t black_king_terms(const PawnFiles& pf, int cell, int f, int n) {
  int32_t v = black_king_table[cell];
  v += castling_terms<W>(pos.castled_black, pos.touches[E8], pf.bcount(f));
  v -= shelter_charge<W>(black_shield_distance(pf, f, n), black_shield_distance(pf, f + 1, n),
                         black_shield_distance(pf, f - 1, n));
  return v;
}

// A queen off its home square while a knight's or bishop's home square is untouched.
template <PhaseWeights W>
int32_t queen_terms(int cell, int home, int b, int c, int f, int g) {
  const int32_t* t = pos.touches;
  if (W.early_queen != 0 && cell != home && (t[b] == 0 || t[c] == 0 || t[f] == 0 || t[g] == 0))
    return QUEEN_VALUE - W.early_queen;
  return QUEEN_VALUE;
}

template <PhaseWeights W>
int32_t blocked_centre_terms() {
  const int32_t* t = pos.touches;
  const int32_t* cells = pos.cells;
  int32_t s = 0;
  if (t[D2] == 0 && cells[D3] != EMPTY) s -= W.blocked_centre;
  if (t[E2] == 0 && cells[E3] != EMPTY) s -= W.blocked_centre;
  if (t[D7] == 0 && cells[D6] != EMPTY) s += W.blocked_centre;
  if (t[E7] == 0 && cells[E6] != EMPTY) s += W.blocked_centre;
  return s;
}

// Pawn storms and open files against each king when the kings stand more
// than two files apart.
template <PhaseWeights W>
int32_t opposite_wings_terms(const PawnFiles& pf) {
  if (!evaluable_cell(pos.white_king) || !evaluable_cell(pos.black_king)) return 0;
  const int wf = file_index(pos.white_king);
  const int bf = file_index(pos.black_king);
  if (wf - bf <= 2 && bf - wf <= 2) return 0;
  const int32_t against_white = black_advance[pf.brear(wf)] + black_advance[pf.brear(wf + 1)] +
                                black_advance[pf.brear(wf - 1)];
  const int32_t against_black = pf.wrear(bf) + pf.wrear(bf + 1) + pf.wrear(bf - 1);
  int32_t s = W.storm_weight * (against_black - against_white);
  if (pf.bcount(wf) == 0) s -= W.storm_open_own;
  if (pf.bcount(wf + 1) == 0) s -= W.storm_open_side;
  if (pf.bcount(wf - 1) == 0) s -= W.storm_open_side;
  if (pf.wcount(bf) == 0) s += W.storm_open_own;
  if (pf.wcount(bf + 1) == 0) s += W.storm_open_side;
  if (pf.wcount(bf - 1) == 0) s += W.storm_open_side;
  return s;
}

// The pawns' share of the score from White's side: each pawn's terms. It
// depends on the pawns alone.
template <PhaseWeights W>
int32_t pawn_score(const PawnFiles& pf, const int32_t* white_pawns, int white_count,
                   const int32_t* black_pawns, int black_count) {
  int32_t s = 0;
  for (int k = 0; k < white_count; ++k) {
    const int32_t cell = white_pawns[k];
    const int n = rank_number(cell);
    s += pawn_terms<W>(white_pawn_shape(pf, file_index(cell), n), white_pawn_table[cell], n == 2);
  }
  for (int k = 0; k < black_count; ++k) {
    const int32_t cell = black_pawns[k];
    const int n = rank_number(cell);
    s -= pawn_terms<W>(black_pawn_shape(pf, file_index(cell), n), black_pawn_table[cell], n == 7);
  }
  return s;
}

// One piece's share of the score from White's side (a black piece's is
// negative), by its code, known at compile time.
template <PhaseWeights W, int32_t CODE>
int32_t piece_term(const PawnFiles& pf, int32_t cell) {
  if constexpr (CODE == W_KNIGHT) return KNIGHT_VALUE + knight_table[cell];
  if constexpr (CODE == B_KNIGHT) return -(KNIGHT_VALUE + knight_table[cell]);
  if constexpr (CODE == W_BISHOP) return BISHOP_VALUE + bishop_table[cell];
  if constexpr (CODE == B_BISHOP) return -(BISHOP_VALUE + bishop_table[cell]);
  if constexpr (CODE == W_ROOK) {
    const int f = file_index(cell);
    return rook_terms<W>(rank_number(cell) == 7, pf.wcount(f), pf.bcount(f));
  }
  if constexpr (CODE == B_ROOK) {
    const int f = file_index(cell);
    return -rook_terms<W>(rank_number(cell) == 2, pf.bcount(f), pf.wcount(f));
  }
  if constexpr (CODE == W_QUEEN) return queen_terms<W>(cell, D1, B1, C1, F1, G1);
  if constexpr (CODE == B_QUEEN) return -queen_terms<W>(cell, D8, B8, C8, F8, G8);
  if constexpr (CODE == W_KING) {
    if constexpr (W.king_safety)
      return white_king_terms<W>(pf, cell, file_index(cell), rank_number(cell));
    return endgame_king_table[cell];
  }
  if constexpr (CODE == B_KING) {
    if constexpr (W.king_safety)
      return -black_king_terms<W>(pf, cell, file_index(cell), rank_number(cell));
    return -endgame_king_table[cell];
  }
  return 0;
}

// The whole-board terms, from White's side.
template <PhaseWeights W>
int32_t board_terms(const PawnFiles& pf) {
  int32_t s = 0;
  if constexpr (W.blocked_centre != 0) s += blocked_centre_terms<W>();
  if constexpr (W.storm_weight != 0) s += opposite_wings_terms<W>(pf);
  return s;
}

// The other pieces' share and the whole-board terms, from White's side.
template <PhaseWeights W>
int32_t piece_score(const PawnFiles& pf, const int32_t* cells, const int32_t* codes, int count) {
  int32_t s = 0;
  for (int k = 0; k < count; ++k) {
    const int32_t cell = cells[k];
    switch (codes[k]) {
      case W_KNIGHT:
        s += piece_term<W, W_KNIGHT>(pf, cell);
        break;
      case B_KNIGHT:
        s += piece_term<W, B_KNIGHT>(pf, cell);
        break;
      case W_BISHOP:
        s += piece_term<W, W_BISHOP>(pf, cell);
        break;
      case B_BISHOP:
        s += piece_term<W, B_BISHOP>(pf, cell);
        break;
      case W_ROOK:
        s += piece_term<W, W_ROOK>(pf, cell);
        break;
      case B_ROOK:
        s += piece_term<W, B_ROOK>(pf, cell);
        break;
      case W_QUEEN:
        s += piece_term<W, W_QUEEN>(pf, cell);
        break;
      case B_QUEEN:
        s += piece_term<W, B_QUEEN>(pf, cell);
        break;
      case W_KING:
        s += piece_term<W, W_KING>(pf, cell);
        break;
      case B_KING:
        s += piece_term<W, B_KING>(pf, cell);
        break;
      default:
        break;
    }
  }
  return s + board_terms<W>(pf);
}

// The pieces of one code on the sets, each by piece_term.
template <PhaseWeights W, int32_t CODE>
int32_t pieces_of_code(const PawnFiles& pf) {
  int32_t s = 0;
  for (CellSet set = pos.piece_sets[CODE]; set != 0; set &= set - 1)
    s += piece_term<W, CODE>(pf, cell_of_square(std::countr_zero(set)));
  return s;
}

// The score from White's side: pawns, the other pieces, the whole-board
// terms, then the exchange adjustment.
template <PhaseWeights W>
int32_t white_view_score() {
  PawnFiles pf;
  PlacedPieces placed;
  gather_pieces(pf, placed);
  int32_t s = pawn_score<W>(pf, placed.white_pawns, placed.white_pawn_count, placed.black_pawns,
                            placed.black_pawn_count);
  s += piece_score<W>(pf, placed.other_cells, placed.other_codes, placed.other_count);
  if constexpr (W.exchange) s = exchange_adjust(s);
  return s;
}

// The same score with the pawns' summary and share taken from entry, which
// is brought up to date first; the pieces are read from the position's sets.
// The sum does not depend on the order of the pieces, so the score is the
// same to the centipawn.
template <PhaseWeights W, int EVALUATOR>
int32_t white_view_score(PawnEntry& entry) {
  const CellSet* sets = pos.piece_sets;
  if (entry.filled == 0 || entry.white_pawns != sets[W_PAWN] || entry.black_pawns != sets[B_PAWN])
    fill_pawn_entry(entry, sets[W_PAWN], sets[B_PAWN]);
  if ((entry.scored & (1 << EVALUATOR)) == 0) {
    int32_t white_cells[64];
    int32_t black_cells[64];
    const int white_count = cells_of_set(entry.white_pawns, white_cells);
    const int black_count = cells_of_set(entry.black_pawns, black_cells);
    entry.score[EVALUATOR] =
        pawn_score<W>(entry.files, white_cells, white_count, black_cells, black_count);
    entry.scored |= 1 << EVALUATOR;
  }
  const PawnFiles& pf = entry.files;
  int32_t s = entry.score[EVALUATOR] + board_terms<W>(pf);
  s += pieces_of_code<W, W_KNIGHT>(pf) + pieces_of_code<W, B_KNIGHT>(pf);
  s += pieces_of_code<W, W_BISHOP>(pf) + pieces_of_code<W, B_BISHOP>(pf);
  s += pieces_of_code<W, W_ROOK>(pf) + pieces_of_code<W, B_ROOK>(pf);
  s += pieces_of_code<W, W_QUEEN>(pf) + pieces_of_code<W, B_QUEEN>(pf);
  s += pieces_of_code<W, W_KING>(pf) + pieces_of_code<W, B_KING>(pf);
  if constexpr (W.exchange) s = exchange_adjust(s);
  return s;
}

}  // namespace eval_detail

// The score of the phase's evaluator from the side to move's view.
template <PhaseWeights W>
int32_t side_to_move_score() {
  const int32_t s = eval_detail::white_view_score<W>();
  return pos.to_move == WHITE ? s : -s;
}

template <PhaseWeights W, int EVALUATOR>
int32_t side_to_move_score(PawnEntry& entry) {
  const int32_t s = eval_detail::white_view_score<W, EVALUATOR>(entry);
  return pos.to_move == WHITE ? s : -s;
}
