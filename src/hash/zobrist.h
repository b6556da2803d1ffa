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

// Key of the current position computed from scratch.
HashKey full_key();
