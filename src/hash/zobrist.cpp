/*
 * Builds the random key tables and hashes a position from them. Generator steps are narrowed to
 * bytes, four bytes make a word and two words a key. seed_zobrist must run before full_key, which
 * XORs together the entries matching the current position.
 */
#include "hash/zobrist.h"

#include "board/position.h"

ZobristKeys zobrist;
int32_t lcg_state = 1;

int lcg_step() {
  // The state wraps modulo 2^32; the division truncates toward zero, which for
  // a negative state differs from a shift, and the drawn keys depend on it.
  uint32_t next = static_cast<uint32_t>(lcg_state) * 1103515245u + 12345u;
  lcg_state = static_cast<int32_t>(next);
  // State -1 gives 0 here; a shift would give 32767 after the mask.
  int32_t q = lcg_state / 65536;
  return q & 0x7FFF;
}

int draw_byte() {
  int r;
  do {
    // The remainder is 0..256; 256 is drawn again, so one byte may take several steps.
    r = lcg_step() % 257;
  } while (r == 256);
  return r;
}

uint32_t draw_word() {
  // Separate statements fix the draw order, which operands of one expression would not.
  uint32_t b0 = draw_byte();
  uint32_t b1 = draw_byte();
  uint32_t b2 = draw_byte();
  uint32_t b3 = draw_byte();
  return b0 | (b1 << 8) | (b2 << 16) | (b3 << 24);
}

namespace {

HashKey draw_key() {
  HashKey k;
  k.low = draw_word();
  k.high = draw_word();
  return k;
}

}  // namespace

void seed_zobrist() {
  for (int c = 0; c < BOARD_CELLS; c++) {
    zobrist.zkey_piece[OFFBOARD][c] = HashKey{0, 0};
    zobrist.zkey_piece[EMPTY][c] = HashKey{0, 0};
  }
  for (int code = 1; code <= 12; code++)
    for (int c = 0; c < BOARD_CELLS; c++) zobrist.zkey_piece[code][c] = draw_key();
  zobrist.zkey_ep[0] = HashKey{0, 0};
  for (int c = 1; c < BOARD_CELLS; c++) zobrist.zkey_ep[c] = draw_key();
  // Index 0 is drawn too, so a lost right also enters the key.
  for (int i = 0; i < 2; i++) {
    zobrist.zkey_wk[i] = draw_key();
    zobrist.zkey_wq[i] = draw_key();
    zobrist.zkey_bk[i] = draw_key();
    zobrist.zkey_bq[i] = draw_key();
  }
  zobrist.zkey_side[0] = draw_key();
  zobrist.zkey_side[1] = draw_key();
}

HashKey full_key() {
  HashKey k{0, 0};
  for (int s = 1; s <= pos.occupant_count; s++) {
    int c = pos.occupants[s];
    if (c != 0) key_xor(k, zobrist.zkey_piece[pos.cells[c]][c]);
  }
  // An ep_target of 0 picks the zero key and changes nothing.
  key_xor(k, zobrist.zkey_ep[pos.ep_target]);
  for (int kind = 1; kind <= 4; kind++) {
    const Castling& c = pos.castlings[kind];
    const bool kept = castle_right_kept(c);
    key_xor(k, castle_right_keys(kind)[kept]);
    if (kept) key_xor(k, castle_file_key(kind, c.rook_from));
  }
  key_xor(k, zobrist.zkey_side[pos.to_move]);
  return k;
}
