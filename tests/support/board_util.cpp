// The whole-position comparers of board_util.h.
#include "board_util.h"

// Rebuilds the sets from the cells alone and compares them whole, so a stray bit under a code that
// no cell holds also fails.
bool sets_match_cells(const Position& p) {
  CellSet sets[PIECE_CODE_COUNT] = {};
  CellSet occupied = 0;
  for (int c = 0; c < BOARD_CELLS; ++c)
    if (is_piece(p.cells[c])) {
      sets[p.cells[c]] |= cell_bit(c);
      occupied |= cell_bit(c);
    }
  return std::memcmp(sets, p.piece_sets, sizeof sets) == 0 && occupied == p.occupied;
}

bool same_position(const Position& a, const Position& b, int stale_from) {
  if (std::memcmp(a.cells, b.cells, sizeof a.cells) != 0) return false;
  if (std::memcmp(a.touches, b.touches, sizeof a.touches) != 0) return false;
  // Starting one element in and comparing one element less leaves slot 0 out without running past
  // the end.
  if (std::memcmp(a.occupants + 1, b.occupants + 1, sizeof a.occupants - sizeof a.occupants[0]))
    return false;
  if (std::memcmp(a.slot_of, b.slot_of, sizeof a.slot_of) != 0) return false;
  if (std::memcmp(a.piece_sets, b.piece_sets, sizeof a.piece_sets) != 0 || a.occupied != b.occupied)
    return false;
  if (a.occupant_count != b.occupant_count || a.to_move != b.to_move ||
      a.ep_target != b.ep_target || a.white_king != b.white_king || a.black_king != b.black_king ||
      a.castled_white != b.castled_white || a.castled_black != b.castled_black ||
      a.quiet_plies != b.quiet_plies || a.phase_pieces != b.phase_pieces ||
      a.cur_ply != b.cur_ply || a.key_history_len != b.key_history_len || a.pos_key != b.pos_key ||
      a.game_result != b.game_result)
    return false;
  // The lengths were found equal above, so a's length bounds both histories.
  for (int i = 0; i < a.key_history_len; ++i)
    if (a.key_history[i] != b.key_history[i]) return false;
  // With stale_from 3 this compares entries 0 to 2, and with the default 0 none; the capacity
  // check keeps a larger value inside the array.
  for (int i = 0; i < stale_from && i < HISTORY_CAPACITY; ++i)
    if (a.quiet_plies_at[i] != b.quiet_plies_at[i]) return false;
  return true;
}
