// Attack tests and the legality test of a move just made.
#pragma once

#include "board/position.h"
#include "board/types.h"

// True when a piece of the colour (lowest bit: odd White) attacks the cell.
bool attacked_by(int cell, int colour);

// True when the king of the side to move is attacked.
bool mover_in_check();

// The same answers as attacked_by and mover_in_check, read from the
// position's sets: for a position whose sets are current (not one with
// pieces moved on the cells alone, as the legality test of castling does for a moment).
bool attacked_on_sets(int cell, int colour);
bool mover_in_check_on_sets();

// Called after play_move(list, index): true when that move was legal.
bool leaves_king_safe(const Move* list, int index);

// The step (one of +-1, +-11, +-12, +-13) that leads from one playing cell to
// the other along a rank, file or diagonal; 0 when they share none.
int line_direction(int from, int to);

// The cell of the side's piece that alone shields the side's king on cell
// king from an enemy slider along direction d (one of the eight queen
// steps); 0 when there is none. Such a pinned piece may only move along d.
inline int pinned_on_line(int king, int d, int side) {
  const int32_t* cells = pos.cells;
  int c = king + d;
  while (cells[c] == EMPTY) c += d;
  const int32_t own = cells[c];
  if (!is_piece(own) || (own & 1) != side) return 0;
  int e = c + d;
  while (cells[e] == EMPTY) e += d;
  const int32_t p = cells[e];
  if (!is_piece(p) || (p & 1) == side) return 0;
  const int kind = kind_of(p);
  const bool diagonal = d == 13 || d == -13 || d == 11 || d == -11;
  return kind == QUEEN || kind == (diagonal ? BISHOP : ROOK) ? c : 0;
}

// The pinned pieces of a side, found once for all its moves.
struct Pins {
  int count = 0;
  int cell[8];
  int dir[8];
  Pins(int king, int side) {
    for (int d : QUEEN_STEPS) {
      const int c = pinned_on_line(king, d, side);
      if (c == 0) continue;
      cell[count] = c;
      dir[count] = d;
      count++;
    }
  }
  // The pin line of the piece on cell, 0 when it is free.
  int of(int c) const {
    for (int i = 0; i < count; i++)
      if (cell[i] == c) return dir[i];
    return 0;
  }
};

// Whether a piece with pin line pin (0 for none) keeps its king covered by
// moving to cell to.
inline bool keeps_pin(int king, int to, int pin) {
  return pin == 0 || line_direction(king, to) == pin;
}

// The same answer as play_move, leaves_king_safe and undo_move would give for
// a generated move of the current position, found without making it. king is
// the cell of the mover's king and in_check whether it is attacked now.
// Changes nothing (it moves pieces on the cells for a moment and back).
bool legal_before_move(const Move& move, int king, bool in_check);
