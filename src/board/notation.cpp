/*
 * Turns moves into text and finds moves from text for the current position. Both lookups generate
 * the position's moves, narrow them by text and keep only those try_move accepts. The coordinate
 * lookup compares whole strings made by coord_text. The algebraic one first has parse_san fill a
 * SanTarget from the grammar alone, then read_san matches that against the list. The syntax check
 * uses the same parser but never consults the position.
 */
#include "board/notation.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "board/attacks.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/position.h"

void coord_text(const Move& move, char* text) {
  if (!is_playing_cell(move.from) || !is_playing_cell(move.to)) {
    strcpy(text, "xxxx");
    return;
  }
  const char* format = "%c%d%c%d";
  switch (move.promoted) {
    case 0:
      break;
    case W_KNIGHT:
    case B_KNIGHT:
      format = "%c%d%c%dn";
      break;
    case W_ROOK:
    case B_ROOK:
      format = "%c%d%c%dr";
      break;
    case W_BISHOP:
    case B_BISHOP:
      format = "%c%d%c%db";
      break;
    // Any other nonzero promotion code is written as a queen.
    default:
      format = "%c%d%c%dq";
      break;
  }
  // Six bytes hold the longest text, as in "e7e8q": five characters and the terminator.
  snprintf(text, 6, format, 'a' + file_of(move.from), rank_of(move.from) + 1,
           'a' + file_of(move.to), rank_of(move.to) + 1);
}

// Any castling kind that is not one of the two king-side ones is written as the long form.
const char* castle_san(const Move& move) {
  if (move.castle_kind == NO_CASTLE) return nullptr;
  return move.castle_kind == king_side_castle(WHITE) || move.castle_kind == king_side_castle(BLACK)
             ? "O-O"
             : "O-O-O";
}

bool looks_like_coord(const char* text) {
  // The cast matters because isalpha and isdigit are undefined for negative values, which a plain
  // char may hold.
  auto letter = [](char c) { return isalpha(static_cast<unsigned char>(c)) != 0; };
  auto digit = [](char c) { return isdigit(static_cast<unsigned char>(c)) != 0; };
  // Testing one character at a time keeps a short string from being read past its end, since the
  // terminator is neither letter nor digit.
  if (!letter(text[0])) return false;
  if (!digit(text[1])) return false;
  if (!letter(text[2])) return false;
  return digit(text[3]);
}

bool find_coord_move(const char* text, Move& move) {
  Move list[MOVE_LIST_CAPACITY];
  int32_t count = 0;
  generate_moves(list, count);
  bool found = false;
  for (int i = 0; i < count; i++) {
    char here[6];
    coord_text(list[i], here);
    // The comparison is exact, so a promotion must carry its small letter: "e7e8" does not find
    // "e7e8q".
    if (strcmp(here, text) != 0) continue;
    if (try_move(list, i)) {
      move = list[i];
      found = true;
    }
  }
  return found;
}

bool is_file_letter(int c) { return c >= 'a' && c <= 'h'; }
bool is_rank_digit(int c) { return c >= '1' && c <= '8'; }
// The dash and colon count too, so "e2-e4" and "e2:e4" parse like "e2xe4".
bool is_capture_mark(int c) { return c == 'x' || c == 'X' || c == '-' || c == ':'; }
bool is_check_mark(int c) { return c == '+' || c == '#'; }
bool is_castle_letter(int c) { return c == '0' || c == 'O' || c == 'o'; }

int piece_of_letter(int c) {
  switch (c) {
    case 'K':
    case 'k':
      return KING;
    case 'Q':
    case 'q':
      return QUEEN;
    case 'R':
    case 'r':
      return ROOK;
    case 'N':
    case 'n':
      return KNIGHT;
    case 'B':
      return BISHOP;
    default:
      return NO_KIND;
  }
}

namespace {

// Files and ranks count from 1 here ('a' gives 1, 'h' gives 8), which leaves 0 free to mean not
// given.
int file_number(char c) { return c - 'a' + 1; }
int rank_number(char c) { return c - '0'; }

// What the text says of the move sought; 0 for a file or rank not given.
struct SanTarget {
  int kind = NO_KIND;
  int from_file = 0, from_rank = 0, to_file = 0, to_rank = 0;
  int promotion = NO_KIND;  // the kind a pawn becomes, NO_KIND when none is given
  bool castle = false;      // from and to on the mover's home rank
};

// The algebraic grammar, read from the start of s: fills t and returns where
// the move's text ends (check marks and an en-passant mark may follow), or
// nullptr when s does not start with a move.
const char* parse_san(const char* s, SanTarget& t) {
  // Small file letters are tested before piece letters, so "bxc3" is a pawn move and "Bxc3" a
  // bishop's.
  if (is_file_letter(s[0])) {
    t.kind = PAWN;
    const char* p;
    if (is_rank_digit(s[1])) {
      p = is_capture_mark(s[2]) ? s + 3 : s + 2;
      // A second file letter makes the first square the origin, as in "e2e4"; without one, as in
      // "e4", the first square is the destination.
      if (is_file_letter(*p)) {
        t.from_file = file_number(s[0]);
        t.from_rank = rank_number(s[1]);
        t.to_file = file_number(*p);
        p++;
        if (is_rank_digit(*p)) t.to_rank = rank_number(*p++);
      } else {
        t.to_file = file_number(s[0]);
        t.to_rank = rank_number(s[1]);
      }
    } else {
      p = is_capture_mark(s[1]) ? s + 2 : s + 1;
      if (!is_file_letter(*p)) return nullptr;
      t.from_file = file_number(s[0]);
      t.to_file = file_number(*p);
      p++;
      // The destination rank is optional: "ed" leaves to_rank at 0, and read_san then accepts any
      // rank.
      if (is_rank_digit(*p)) t.to_rank = rank_number(*p++);
    }
    if (*p == '=') p++;
    // Any piece letter is read; a king names no promotion.
    const int kind = piece_of_letter(toupper(static_cast<unsigned char>(*p)));
    // The equals sign is optional, so "e8Q" and "e8=Q" give the same promotion.
    if (kind != NO_KIND) {
      if (kind != KING) t.promotion = kind;
      p++;
    }
    return p;
  }
  const int kind = piece_of_letter(s[0]);
  if (kind != NO_KIND) {
    t.kind = kind;
    // A rank alone tells the pieces apart, as in "N1f3" or "N1xf3".
    if (is_rank_digit(s[1])) {
      const char* p = is_capture_mark(s[2]) ? s + 3 : s + 2;
      if (!is_file_letter(p[0]) || !is_rank_digit(p[1])) return nullptr;
      t.from_rank = rank_number(s[1]);
      t.to_file = file_number(p[0]);
      t.to_rank = rank_number(p[1]);
      return p + 2;
    }
    if (is_capture_mark(s[1])) {
      if (!is_file_letter(s[2]) || !is_rank_digit(s[3])) return nullptr;
      t.to_file = file_number(s[2]);
      t.to_rank = rank_number(s[3]);
      return s + 4;
    }
    if (!is_file_letter(s[1])) return nullptr;
    const char* p = is_capture_mark(s[2]) ? s + 3 : s + 2;
    // No rank after the first file means that file is the origin's: "Nbd2" gives from_file 2,
    // to_file 4 and to_rank 2.
    if (!is_rank_digit(*p)) {
      if (!is_file_letter(p[0]) || !is_rank_digit(p[1])) return nullptr;
      t.from_file = file_number(s[1]);
      t.to_file = file_number(p[0]);
      t.to_rank = rank_number(p[1]);
      return p + 2;
    }
    // One full square has been read and p is on its rank digit. "Nf3" ends there and names the
    // destination; in "Ng1f3" another file letter follows, so g1 becomes the origin.
    const char* q = is_capture_mark(p[1]) ? p + 2 : p + 1;
    if (!is_file_letter(q[0])) {
      t.to_file = file_number(s[1]);
      t.to_rank = rank_number(*p);
      return p + 1;
    }
    if (!is_rank_digit(q[1])) return nullptr;
    t.from_file = file_number(s[1]);
    t.from_rank = rank_number(*p);
    t.to_file = file_number(q[0]);
    t.to_rank = rank_number(q[1]);
    return q + 2;
  }
  if (is_castle_letter(s[0])) {
    t.kind = KING;
    t.castle = true;
    t.from_file = file_of(E1) + 1;
    const char* p = s + 1;
    if (*p == '-') p++;
    if (!is_castle_letter(*p)) return nullptr;
    p++;
    if (*p == '-') p++;
    // A third letter makes it the long castling; the dashes may be left out, so "OO" and "O-O"
    // read alike.
    const bool long_side = is_castle_letter(*p);
    if (long_side) p++;
    t.to_file = file_of(long_side ? C1 : G1) + 1;
    return p;
  }
  return nullptr;
}

}  // namespace

// Whatever follows the move's text is not looked at.
Move read_san(const char* text) {
  SanTarget t;
  if (parse_san(text, t) == nullptr) return NULL_MOVE;
  const int side = pos.to_move;
  if (t.castle) {
    const int home_rank = rank_of(CASTLINGS[king_side_castle(side)].king_from) + 1;
    t.from_rank = home_rank;
    t.to_rank = home_rank;
  }
  const int32_t piece = piece_of(t.kind, side);
  const int32_t promotion = t.promotion != NO_KIND ? piece_of(t.promotion, side) : 0;

  Move list[MOVE_LIST_CAPACITY];
  int32_t count = 0;
  generate_moves(list, count);
  Move result = NULL_MOVE;
  int legal = 0;
  // A castling is found by its kind: in Chess960 the king may start on any
  // file and its move names the rook's cell.
  const int castle_kind = !t.castle                      ? NO_CASTLE
                          : t.to_file == file_of(C1) + 1 ? king_side_castle(side) + 1
                                                         : king_side_castle(side);
  for (int i = 0; i < count; i++) {
    const Move& m = list[i];
    if (pos.cells[m.from] != piece) continue;
    if (t.castle) {
      if (m.castle_kind == castle_kind && try_move(list, i)) {
        legal++;
        result = list[i];
      }
      // When castling is sought, the king's other moves must not reach the square tests below.
      continue;
    }
    // file_of and rank_of count from 0, hence the added 1; a field left at 0 filters nothing.
    if (t.from_file && file_of(m.from) + 1 != t.from_file) continue;
    if (t.from_rank && rank_of(m.from) + 1 != t.from_rank) continue;
    if (t.to_file && file_of(m.to) + 1 != t.to_file) continue;
    if (t.to_rank && rank_of(m.to) + 1 != t.to_rank) continue;
    // With no promotion named, all four choices pass, so a bare "e8" that promotes ends up
    // ambiguous and yields NULL_MOVE.
    if (promotion && m.promoted != promotion) continue;
    // Legality is tested before counting, so a second knight that may not legally move does not
    // make "Nf3" ambiguous.
    if (try_move(list, i)) {
      legal++;
      result = list[i];
    }
  }
  // With no legal match, result is still NULL_MOVE from its initial value.
  return legal > 1 ? NULL_MOVE : result;
}

bool san_syntax_ok(const char* text) {
  SanTarget t;
  const char* p = parse_san(text, t);
  if (p == nullptr) return false;
  while (is_check_mark(*p)) p++;
  // The suffix must follow directly and end the text: "exd6ep" passes, "exd6 ep" does not.
  return *p == '\0' || strcmp(p, "ep") == 0 || strcmp(p, "e.p.") == 0;
}

bool looks_like_tag(const char* text) {
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r') p++;
  // An empty or all-blank text stops at its terminator and gives false.
  return *p == '[';
}
