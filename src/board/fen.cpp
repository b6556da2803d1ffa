// Reading a position from FEN.
//
// The text is read into local tables first and checked whole; the position is
// written only once every field has passed, and restored if the final check
// (the side that just moved must not be left in check) fails.
#include "board/fen.h"

#include <cstdio>
#include <cstring>

#include "board/attacks.h"
#include "board/position.h"

namespace {

// FEN's letters by piece code.
constexpr char FEN_LETTERS[] = " PpNnKkRrQqBb";

int32_t piece_of_fen_letter(char c) {
  for (int32_t piece = W_PAWN; piece <= B_BISHOP; ++piece)
    if (FEN_LETTERS[piece] == c) return piece;
  return OFFBOARD;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Copies the next blank-separated field of text (at most capacity - 1
// characters) into field and advances text; false when there is none or it is
// too long.
bool next_field(const char*& text, char* field, int capacity) {
  while (is_blank(*text)) ++text;
  if (*text == '\0') return false;
  int n = 0;
  while (*text != '\0' && !is_blank(*text)) {
    if (n + 1 >= capacity) return false;
    field[n++] = *text++;
  }
  field[n] = '\0';
  return true;
}

// Reads a decimal count 0..limit made of digits only.
bool read_count(const char* field, int limit, int& value) {
  if (*field == '\0') return false;
  long v = 0;
  for (const char* p = field; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + (*p - '0');
    if (v > limit) return false;
  }
  value = static_cast<int>(v);
  return true;
}

bool read_board(const char* field, int32_t* cells) {
  for (int c = 0; c < BOARD_CELLS; ++c) cells[c] = OFFBOARD;
  for (int rank = 0; rank < 8; ++rank)
    for (int file = 0; file < 8; ++file) cells[cell_of(file, rank)] = EMPTY;
  int rank = 7;
  int file = 0;
  for (const char* p = field;; ++p) {
    const char c = *p;
    if (c == '\0' || c == '/') {
      if (file != 8) return false;
      if (c == '\0') return rank == 0;
      if (rank == 0) return false;
      --rank;
      file = 0;
    } else if (c >= '1' && c <= '8') {
      file += c - '0';
      if (file > 8) return false;
    } else {
      const int32_t piece = piece_of_fen_letter(c);
      if (piece == OFFBOARD || file >= 8) return false;
      cells[cell_of(file, rank)] = piece;
      ++file;
    }
  }
}

FenResult refuse(const char* why) { return FenResult{why}; }

// The castlings a Chess960 castling field names, read into table: "-", or
// for each side at most one letter of each kind: K or Q for the outermost
// rook on that side of the king, or the rook's file letter (capitals for
// White), which Shredder-FEN always gives and X-FEN where K or Q would be
// ambiguous. Each right needs its king and its rook on the side's home rank.
// Kinds not named keep no rook (rook_from 0).
bool read_chess960_castlings(const char* field, const int32_t* cells, const int* king_cell,
                             Castling* table) {
  for (int kind = 0; kind < 5; ++kind) table[kind] = CASTLINGS[kind];
  for (int kind = 1; kind <= 4; ++kind) table[kind].rook_from = 0;
  if (std::strcmp(field, "-") == 0) return true;
  for (const char* p = field; *p != '\0'; ++p) {
    const char c = *p;
    const int side = (c >= 'A' && c <= 'Z') ? WHITE : BLACK;
    const char upper = side == WHITE ? c : static_cast<char>(c - 'a' + 'A');
    const int home_rank = side == WHITE ? 0 : 7;
    const int king = king_cell[side];
    const int32_t rook = side == WHITE ? W_ROOK : B_ROOK;
    if (rank_of(king) != home_rank) return false;
    const int king_file = file_of(king);
    int rook_file = -1;
    if (upper == 'K') {
      for (int f = 7; f > king_file && rook_file < 0; --f)
        if (cells[cell_of(f, home_rank)] == rook) rook_file = f;
    } else if (upper == 'Q') {
      for (int f = 0; f < king_file && rook_file < 0; ++f)
        if (cells[cell_of(f, home_rank)] == rook) rook_file = f;
    } else if (upper >= 'A' && upper <= 'H') {
      rook_file = upper - 'A';
      if (rook_file == king_file || cells[cell_of(rook_file, home_rank)] != rook) return false;
    } else {
      return false;
    }
    if (rook_file < 0) return false;
    const int kind = king_side_castle(side) + (rook_file < king_file ? 1 : 0);
    if (table[kind].rook_from != 0) return false;
    table[kind] = chess960_castling(kind, king, cell_of(rook_file, home_rank));
  }
  // The two castlings of a side start from the same king cell.
  for (int side = BLACK; side <= WHITE; ++side) {
    const int first = king_side_castle(side);
    for (int kind = first; kind <= first + 1; ++kind)
      if (table[kind].rook_from == 0) table[kind].king_from = king_cell[side];
  }
  return true;
}

}  // namespace

FenResult read_fen(const char* fen, bool chess960) {
  if (fen == nullptr) return refuse("no FEN");

  char board_field[128], side_field[8], castle_field[8], ep_field[8], half_field[16],
      full_field[16], extra[8];
  const char* p = fen;
  if (!next_field(p, board_field, sizeof board_field)) return refuse("bad board field");
  if (!next_field(p, side_field, sizeof side_field)) return refuse("bad side to move");
  if (!next_field(p, castle_field, sizeof castle_field)) return refuse("bad castling field");
  if (!next_field(p, ep_field, sizeof ep_field)) return refuse("bad en-passant field");
  const bool has_half = next_field(p, half_field, sizeof half_field);
  const bool has_full = has_half && next_field(p, full_field, sizeof full_field);
  if (has_full && next_field(p, extra, sizeof extra)) return refuse("too many fields");
  while (is_blank(*p)) ++p;
  if (*p != '\0') return refuse("field too long");

  int32_t cells[BOARD_CELLS];
  if (!read_board(board_field, cells)) return refuse("bad board field");

  int kings[2] = {0, 0}, pieces[2] = {0, 0}, king_cell[2] = {0, 0};
  int phase = 0;
  for (int c = 0; c < BOARD_CELLS; ++c) {
    const int32_t piece = cells[c];
    if (!is_piece(piece)) continue;
    const int colour = piece & 1;
    ++pieces[colour];
    if (piece == W_KING || piece == B_KING) {
      ++kings[colour];
      king_cell[colour] = c;
    } else if (piece != W_PAWN && piece != B_PAWN) {
      ++phase;
    } else if (rank_of(c) == 0 || rank_of(c) == 7) {
      return refuse("pawn on rank 1 or 8");
    }
  }
  if (kings[0] != 1 || kings[1] != 1) return refuse("not exactly one king a side");
  if (pieces[0] > 16 || pieces[1] > 16) return refuse("more than sixteen pieces a side");

  int32_t side;
  if (std::strcmp(side_field, "w") == 0) {
    side = WHITE;
  } else if (std::strcmp(side_field, "b") == 0) {
    side = BLACK;
  } else {
    return refuse("bad side to move");
  }

  // Castling rights: "-" or each of K, Q, k, q at most once, by castle kind.
  bool named[5] = {false, false, false, false, false};
  Castling table[5];
  if (chess960) {
    if (!read_chess960_castlings(castle_field, cells, king_cell, table))
      return refuse("bad castling field");
  } else if (std::strcmp(castle_field, "-") != 0) {
    for (const char* c = castle_field; *c != '\0'; ++c) {
      int kind = 1;
      while (kind <= 4 && CASTLINGS[kind].letter != *c) ++kind;
      if (kind > 4 || named[kind]) return refuse("bad castling field");
      named[kind] = true;
    }
  }

  // En passant: the cell a pawn of the side that just moved passed over; the
  // generator relies on that pawn standing beyond it, so it must be there.
  int ep_target = 0;
  if (std::strcmp(ep_field, "-") != 0) {
    if (std::strlen(ep_field) != 2 || ep_field[0] < 'a' || ep_field[0] > 'h')
      return refuse("bad en-passant field");
    const int file = ep_field[0] - 'a';
    const int rank = ep_field[1] - '1';
    // The cell lies on the rank the other side's pawns pass over; that pawn
    // stands one step towards the side to move, and its start cell is empty.
    const int up = forward(side);
    const int32_t passed_pawn = side == WHITE ? B_PAWN : W_PAWN;
    if (rank != (side == WHITE ? 5 : 2)) return refuse("bad en-passant field");
    ep_target = cell_of(file, rank);
    if (cells[ep_target - up] != passed_pawn || cells[ep_target] != EMPTY ||
        cells[ep_target + up] != EMPTY)
      return refuse("bad en-passant field");
  }

  int quiet = 0;
  if (has_half && !read_count(half_field, 9999, quiet)) return refuse("bad half-move count");
  int full_moves = 0;
  if (has_full && (!read_count(full_field, 99999, full_moves) || full_moves == 0))
    return refuse("bad full-move number");

  thread_local Position saved;
  saved = pos;

  std::memcpy(pos.cells, cells, sizeof cells);
  for (int c = 0; c < BOARD_CELLS; ++c)
    pos.touches[c] = is_playing_cell(c) && cells[c] != initial_board[c] ? 1 : 0;
  set_standard_castlings();
  if (chess960) {
    for (int kind = 0; kind < 5; ++kind) pos.castlings[kind] = table[kind];
    pos.chess960 = 1;
    for (int kind = 1; kind <= 4; ++kind) {
      const Castling& r = table[kind];
      if (r.rook_from == 0) continue;
      pos.touches[r.king_from] = 0;
      pos.touches[r.rook_from] = 0;
    }
  }
  for (int kind = 1; kind <= 4 && !chess960; ++kind) {
    const Castling& r = CASTLINGS[kind];
    if (named[kind]) {
      if (cells[r.king_from] == r.king && cells[r.rook_from] == r.rook) {
        pos.touches[r.king_from] = 0;
        pos.touches[r.rook_from] = 0;
      }
    } else if (pos.touches[r.rook_from] == 0) {
      pos.touches[r.rook_from] = 1;
    }
  }
  pos.to_move = side;
  pos.ep_target = ep_target;
  pos.white_king = king_cell[WHITE];
  pos.black_king = king_cell[BLACK];
  pos.quiet_plies = quiet;
  pos.phase_pieces = phase;
  pos.cur_ply = 0;
  begin_game_state();

  // The side that has just moved may not be left in check.
  const bool waiting_in_check =
      side == WHITE ? attacked_by(pos.black_king, WHITE) : attacked_by(pos.white_king, BLACK);
  if (waiting_in_check) {
    pos = saved;
    return refuse("side not to move is in check");
  }
  return FenResult{nullptr};
}

char fen_letter(int32_t piece) { return is_piece(piece) ? FEN_LETTERS[piece] : '\0'; }

namespace {

// Whether the right of castling c is kept with its king and rook at home.
bool right_standing(const Castling& c) {
  return castle_right_kept(c) && pos.cells[c.king_from] == c.king &&
         pos.cells[c.rook_from] == c.rook;
}

// The X-FEN letter of a kept Chess960 right: K or Q (k or q) when its rook
// is the outermost of its side of the king, else the rook's file.
char chess960_letter(int kind, const Castling& c) {
  const int step = c.rook_from > c.king_from ? 1 : -1;
  bool outermost = true;
  for (int cell = c.rook_from + step; is_playing_cell(cell); cell += step)
    if (pos.cells[cell] == c.rook) outermost = false;
  if (outermost) return CASTLINGS[kind].letter;
  const char file = static_cast<char>('a' + file_of(c.rook_from));
  return c.rook == W_ROOK ? static_cast<char>(file - 'a' + 'A') : file;
}

}  // namespace

void write_fen(char* text) {
  int n = 0;
  for (int rank = 7; rank >= 0; --rank) {
    int empty = 0;
    for (int file = 0; file < 8; ++file) {
      const int32_t piece = pos.cells[cell_of(file, rank)];
      if (!is_piece(piece)) {
        ++empty;
        continue;
      }
      if (empty > 0) text[n++] = static_cast<char>('0' + empty);
      empty = 0;
      text[n++] = FEN_LETTERS[piece];
    }
    if (empty > 0) text[n++] = static_cast<char>('0' + empty);
    if (rank > 0) text[n++] = '/';
  }
  text[n++] = ' ';
  text[n++] = pos.to_move == WHITE ? 'w' : 'b';
  text[n++] = ' ';
  const int rights_at = n;
  for (int kind = 1; kind <= 4; ++kind) {
    const Castling& c = pos.castlings[kind];
    if (!right_standing(c)) continue;
    text[n++] = pos.chess960 ? chess960_letter(kind, c) : c.letter;
  }
  if (n == rights_at) text[n++] = '-';
  text[n++] = ' ';
  if (pos.ep_target != 0) {
    text[n++] = static_cast<char>('a' + file_of(pos.ep_target));
    text[n++] = static_cast<char>('1' + rank_of(pos.ep_target));
  } else {
    text[n++] = '-';
  }
  const int plies = pos.key_history_len;
  const int first_side = plies % 2 == 0 ? pos.to_move : pos.to_move ^ 1;
  const int full_move = 1 + (plies + (first_side == BLACK ? 1 : 0)) / 2;
  std::snprintf(text + n, FEN_CAPACITY - n, " %d %d", pos.quiet_plies, full_move);
}

bool chess960_start_fen(int n, char* text) {
  if (n < 0 || n > 959) return false;
  char rank[9] = "........";
  // Scharnagl's numbering: the bishops, the queen, the knights, then rook,
  // king and rook on the three cells left.
  rank[2 * (n % 4) + 1] = 'B';
  n /= 4;
  rank[2 * (n % 4)] = 'B';
  n /= 4;
  const auto place_on_free = [&rank](int index, char piece) {
    for (int f = 0; f < 8; ++f) {
      if (rank[f] != '.') continue;
      if (index-- == 0) {
        rank[f] = piece;
        return;
      }
    }
  };
  place_on_free(n % 6, 'Q');
  n /= 6;
  static constexpr int KNIGHTS[10][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2},
                                         {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
  // The second knight's index counts the free cells left after the first.
  place_on_free(KNIGHTS[n][0], 'N');
  place_on_free(KNIGHTS[n][1] - 1, 'N');
  place_on_free(0, 'R');
  place_on_free(0, 'K');
  place_on_free(0, 'R');
  char black[9];
  for (int f = 0; f < 9; ++f)
    black[f] = static_cast<char>(rank[f] >= 'A' && rank[f] <= 'Z' ? rank[f] - 'A' + 'a' : rank[f]);
  std::snprintf(text, FEN_CAPACITY, "%s/pppppppp/8/8/8/8/PPPPPPPP/%s w KQkq - 0 1", black, rank);
  return true;
}
