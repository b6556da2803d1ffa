// The strong style's move picker: hands a node its moves one at a time,
// best first. The table's move comes before the other moves are even
// generated (it often cuts off alone, and then their generation and ordering
// are saved); then, all scored at once by order_moves, the captures and
// promotions that do not lose material (most valuable victim first), the
// killers and the counter-move, the quiet moves by history, and the captures
// that lose material. Once the search rules the quiet moves out, only those
// that may give check are still handed out.
#pragma once

#include <cstdint>

#include "board/movegen.h"
#include "board/types.h"
#include "search/ordering.h"
#include "search/strong/ordering.h"
#include "search/strong/searcher.h"
#include "search/strong/see.h"

namespace strong {

// The bands of the ordering, best first.
enum class Stage { TABLE_MOVE, GOOD_NOISY, KILLER, COUNTER, QUIET, BAD_NOISY };

// The stage of a move scored order by order_moves.
constexpr Stage stage_of(int32_t order) {
  return order >= ORDER_TABLE_MOVE       ? Stage::TABLE_MOVE
         : order >= ORDER_GOOD_CAPTURE   ? Stage::GOOD_NOISY
         : order >= ORDER_KILLER2        ? Stage::KILLER
         : order >= ORDER_COUNTER        ? Stage::COUNTER
         : order > ORDER_BAD_CAPTURE / 2 ? Stage::QUIET
                                         : Stage::BAD_NOISY;
}

class MovePicker {
 public:
  // The picker of the node at ply, whose table move is table_move (or NULL_MOVE).
  MovePicker(Searcher& s, const Move& table_move, int ply)
      : s_(s), table_move_(table_move), ply_(ply) {
    // Until the other moves are wanted the list holds only the moves of the
    // table move's piece, which is also how a move of a colliding key is
    // found to be no move here.
    if (move_is_set(table_move)) {
      generate_piece_moves(table_move.from, moves_, count_);
      for (int i = 0; i < count_; ++i)
        if (moves_match(moves_[i], table_move)) {
          table_index_ = i;
          break;
        }
    }
    if (table_index_ < 0) generate();
  }

  // The next move as an index into moves(), or -1 when none is left.
  int next() {
    const int n = ++n_;
    if (table_index_ >= 0) {
      if (n == 0) {
        order_ = ORDER_TABLE_MOVE;
        return table_index_;
      }
      if (n == 1) {
        generate();
        if (n >= count_) return -1;
        order_moves(s_, moves_, keys_, sees_, count_, table_move_, ply_);
        ordered_ = true;
        select_next(keys_, 0, count_);  // the table's move, handed out already
      }
    }
    if (n >= count_) return -1;
    if (!ordered_) {
      order_moves(s_, moves_, keys_, sees_, count_, table_move_, ply_);
      ordered_ = true;
    }
    const int i = select_next(keys_, n, count_);
    order_ = key_score(keys_[n]);
    return i;
  }

  Move* moves() { return moves_; }
  // Whether the move last handed out is the table's, before any other move was generated.
  bool table_move_alone() const { return table_index_ >= 0 && n_ == 0; }
  // The ordering score of the move last handed out, and its stage.
  int32_t order() const { return order_; }
  Stage stage() const { return stage_of(order_); }
  // A lower bound of the exchange value of moves()[index], exact where it
  // is negative; 0 for quiet moves.
  int32_t see_of(int index) const { return sees_[index]; }

  // From now on only the quiet moves that may give check are handed out; the
  // other moves keep their order.
  void skip_quiets(const CheckCells& checks) {
    skipping_ = true;
    int kept = n_ + 1;
    for (int k = n_ + 1; k < count_; ++k) {
      const Move& m = moves_[key_index(keys_[k])];
      if (!is_quiet(m) || may_give_check(m, checks)) keys_[kept++] = keys_[k];
    }
    count_ = kept;
  }
  bool skipping_quiets() const { return skipping_; }

  // The move after the one last handed out, once the rest are sorted (from
  // the SELECTED_FIRST-th on); null before, or when none is left.
  const Move* known_next() const {
    if (n_ < SELECTED_FIRST || n_ + 1 >= count_) return nullptr;
    return &moves_[key_index(keys_[n_ + 1])];
  }

 private:
  void generate() {
    count_ = 0;
    generate_moves_on_sets(moves_, count_);
  }

  Searcher& s_;
  const Move table_move_;
  const int ply_;
  Move moves_[MOVE_LIST_CAPACITY];
  OrderKey keys_[MOVE_LIST_CAPACITY];
  int32_t sees_[MOVE_LIST_CAPACITY];
  int32_t count_ = 0;
  int n_ = -1;             // position of the move last handed out
  int table_index_ = -1;   // of the table's move in the list of its piece's moves; -1: none
  int32_t order_ = 0;      // score of the move last handed out
  bool ordered_ = false;   // keys_ are filled
  bool skipping_ = false;  // skip_quiets was called
};

}  // namespace strong
