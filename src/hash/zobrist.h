// Zobrist keys, drawn from one fixed generator in one fixed order so that
// every build has the same tables and book and save files agree.
#pragma once

#include <cstdint>

#include "board/types.h"

struct ZobristKeys {
  HashKey zkey_piece[PIECE_CODE_COUNT]
                    [BOARD_CELLS];  // piece code x cell; rows OFFBOARD and EMPTY are zero
  HashKey zkey_ep[BOARD_CELLS];     // en-passant target cell; entry 0 is zero
  HashKey zkey_wk[2];               // index 1: White's king-side right kept
  HashKey zkey_wq[2];
  HashKey zkey_bk[2];
  HashKey zkey_bq[2];
  HashKey zkey_side[2];  // by to_move
};

// Filled once by seed_zobrist; only a restored game writes them again.
extern ZobristKeys zobrist;

// The generator's state; starts at 1 and is never reset.
extern int32_t lcg_state;

int lcg_step();
int draw_byte();
uint32_t draw_word();
void seed_zobrist();

// The two keys of the right a castle kind (1..4) needs: index 1 while it is kept.
inline const HashKey* castle_right_keys(int kind) {
  switch (kind) {
    case 1:
      return zobrist.zkey_wk;
    case 2:
      return zobrist.zkey_wq;
    case 3:
      return zobrist.zkey_bk;
    default:
      return zobrist.zkey_bq;
  }
}

// What a kept right of castle kind `kind` adds to its key when its rook
// starts on another file than the standard game's (Chess960): a key of its
// own for each rook file, zero for the standard file. They come from a fixed
// mixer of their own, so the drawn tables above stay as they are.
constexpr HashKey castle_file_key(int kind, int rook_cell) {
  const int file = file_of(rook_cell);
  if (file == file_of(CASTLINGS[kind].rook_from)) return HashKey{0, 0};
  uint64_t z = 0x9E3779B97F4A7C15ull * static_cast<uint64_t>(8 * kind + file + 1);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return HashKey{static_cast<uint32_t>(z), static_cast<uint32_t>(z >> 32)};
}

// Key of the current position computed from scratch.
HashKey full_key();
