// Small helpers for tests of the board: generated moves as text, finding a
// generated move, playing game moves, and comparing whole positions.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/position.h"
#include "fen.h"
#include "hash/zobrist.h"

// The sanitizers make move generation several times slower: tests that count
// many nodes count fewer under them.
#if defined(__SANITIZE_ADDRESS__)
#define GRELM_SLOW_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GRELM_SLOW_BUILD 1
#endif
#endif

inline std::string move_text(const Move& m) {
  char text[8];
  coord_text(m, text);
  return text;
}

// Coordinate texts of the generated moves of the current position, in order.
inline std::vector<std::string> generated_texts(bool captures_only = false) {
  MoveList list;
  generate_moves(list.moves, list.count, captures_only);
  std::vector<std::string> texts;
  for (int i = 0; i < list.count; ++i) texts.push_back(move_text(list.moves[i]));
  return texts;
}

// Coordinate texts of the legal moves of the current position, in order.
inline std::vector<std::string> legal_texts() {
  MoveList list;
  generate_moves(list.moves, list.count);
  std::vector<std::string> texts;
  for (int i = 0; i < list.count; ++i)
    if (try_move(list.moves, i)) texts.push_back(move_text(list.moves[i]));
  return texts;
}

// The first generated move (legal or not) whose text is text.
inline bool generated_move(const char* text, Move& move) {
  MoveList list;
  generate_moves(list.moves, list.count);
  for (int i = 0; i < list.count; ++i) {
    if (move_text(list.moves[i]) == text) {
      move = list.moves[i];
      return true;
    }
  }
  return false;
}

// Plays the generated move named text (legal or not) from kept, which holds
// it afterwards, captured_slot included, for undo_move. False when no
// generated move has that text.
inline bool play_generated(const char* text, Move& kept) {
  if (!generated_move(text, kept)) return false;
  play_move(&kept, 0);
  return true;
}

// Plays a generated move as the game does: then the piece list is rebuilt.
inline bool play_game_move(const char* text) {
  Move m;
  if (!play_generated(text, m)) return false;
  rebuild_occupants();
  return true;
}

// Plays a legal move of the current position picked by random as the game
// does (the piece list rebuilt, the ply count back to 0); false when there is
// none.
template <typename Random>
inline bool play_random_legal(Random& random) {
  MoveList list;
  generate_moves(list.moves, list.count);
  std::vector<int> legal;
  for (int i = 0; i < list.count; ++i)
    if (try_move(list.moves, i)) legal.push_back(i);
  if (legal.empty()) return false;
  play_move(list.moves, legal[random() % legal.size()]);
  rebuild_occupants();
  pos.cur_ply = 0;
  return true;
}

// Plays a generated move inside a search line: no rebuild, cur_ply raised.
// The moves are kept in a ring of 64 for undo_move.
inline bool play_in_line(const char* text) {
  static Move line[64];
  static int used = 0;
  if (!play_generated(text, line[used++ % 64])) return false;
  ++pos.cur_ply;
  return true;
}

// Whether two positions agree in every variable, apart from slot 0 of
// occupants, the entries of key_history above key_history_len, and the
// entries of quiet_plies_at from stale_from on (those that moves made and
// undone at plies stale_from and above write; by default all of them).
// Whether the position's sets hold exactly the pieces on its cells.
inline bool sets_match_cells(const Position& p) {
  CellSet sets[PIECE_CODE_COUNT] = {};
  CellSet occupied = 0;
  for (int c = 0; c < BOARD_CELLS; ++c)
    if (is_piece(p.cells[c])) {
      sets[p.cells[c]] |= cell_bit(c);
      occupied |= cell_bit(c);
    }
  return std::memcmp(sets, p.piece_sets, sizeof sets) == 0 && occupied == p.occupied;
}

inline bool same_position(const Position& a, const Position& b, int stale_from = 0) {
  if (std::memcmp(a.cells, b.cells, sizeof a.cells) != 0) return false;
  if (std::memcmp(a.touches, b.touches, sizeof a.touches) != 0) return false;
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
  for (int i = 0; i < a.key_history_len; ++i)
    if (a.key_history[i] != b.key_history[i]) return false;
  for (int i = 0; i < stale_from && i < HISTORY_CAPACITY; ++i)
    if (a.quiet_plies_at[i] != b.quiet_plies_at[i]) return false;
  return true;
}
