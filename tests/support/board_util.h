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

// Whether the position allows m (known by its cells and promotion).
inline bool is_legal(const Move& m) {
  MoveList list;
  generate_moves(list.moves, list.count);
  for (int i = 0; i < list.count; ++i) {
    const Move& g = list.moves[i];
    if (g.from == m.from && g.to == m.to && g.promoted == m.promoted)
      return try_move(list.moves, i);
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
bool sets_match_cells(const Position& p);
// Compiled apart, not inline: g++ 12's undefined-behaviour sanitizer takes
// the thread-local board for a null reference once these are inlined.
bool same_position(const Position& a, const Position& b, int stale_from = 0);
