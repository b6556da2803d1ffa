#include "board/perft.h"

#include <algorithm>
#include <bit>
#include <optional>

#include "board/attacks.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/sliders.h"

int32_t perft_depth = 4;
int64_t perft_nodes = 0;

namespace {

// Legal moves along the rays of a slider; a pinned one keeps to its line,
// which a ray does whole when its first cell does.
inline int64_t slider_count(int c, const int* rays, int n, int side, int king, int pin) {
  const int32_t* cells = pos.cells;
  int64_t legal = 0;
  for (int i = 0; i < n; i++) {
    const int d = rays[i];
    if (!keeps_pin(king, c + d, pin)) continue;
    int to = c + d;
    while (cells[to] == EMPTY) {
      legal++;
      to += d;
    }
    legal += is_enemy(cells[to], side);
  }
  return legal;
}

// One side's pieces sorted by kind. They are gathered without a branch per
// slot: the colours of the slots alternate too irregularly for branches to be
// guessed well, and the order of a count does not matter. Cell 0 holds OFFBOARD, kind 0.
struct Army {
  int by_kind[8][32];
  int found[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  explicit Army(int side) {
    const int32_t* cells = pos.cells;
    for (int s = 1; s <= pos.occupant_count; s++) {
      const int c = pos.occupants[s];
      const int32_t code = cells[c];
      const int kind = kind_of(code);
      by_kind[kind][found[kind]] = c;
      found[kind] += c != 0 && (code & 1) == side;
    }
  }
};

// Legal moves of the side to move, which is not in check, counted by the
// generator's rules without writing a list; legality is the board's own
// (the pins, keeps_pin and legal_before_move of attacks.h). army holds its
// pieces; the one on cell taken, if any, has just been captured.
int64_t count_legal_not_in_check(int king, int side, const Pins& pins, const Army& army,
                                 int taken) {
  const int32_t* cells = pos.cells;
  // Whether a target cell can be entered: empty or the enemy's.
  auto open = [side](int32_t code) {
    return code == EMPTY || (is_piece(code) && (code & 1) != side);
  };
  int64_t legal = 0;

  const int up = side == WHITE ? 12 : -12;
  const int captures[2] = {side == WHITE ? 13 : -13, side == WHITE ? 11 : -11};
  const int32_t enemy_pawn = side == WHITE ? B_PAWN : W_PAWN;
  for (int k = 0; k < army.found[PAWN]; k++) {
    const int c = army.by_kind[PAWN][k];
    if (c == taken) continue;
    const int pin = pins.of(c);
    auto on_line = [&](int to) { return keeps_pin(king, to, pin); };
    const bool home = on_rank(c, pawn_home_rank(side));
    const int per_move = on_rank(c, pawn_last_step_rank(side)) ? 4 : 1;
    if (cells[c + up] == EMPTY) {
      if (on_line(c + up)) legal += per_move;
      if (home && cells[c + 2 * up] == EMPTY && on_line(c + 2 * up)) legal++;
    }
    for (int d : captures) {
      const int32_t target = cells[c + d];
      if (is_piece(target) && (target & 1) != side && on_line(c + d)) legal += per_move;
      if (c + d == pos.ep_target) {
        const Move m{1,
                     static_cast<uint8_t>(c),
                     static_cast<uint8_t>(c + d),
                     static_cast<uint8_t>(enemy_pawn),
                     0,
                     0,
                     0};
        legal += legal_before_move(m, king, false);
      }
    }
  }
  for (int k = 0; k < army.found[KNIGHT]; k++) {
    const int c = army.by_kind[KNIGHT][k];
    if (c == taken || pins.of(c) != 0) continue;  // a pinned knight always leaves its line
    for (int d : KNIGHT_STEPS) legal += open(cells[c + d]);
  }
  struct Slider {
    int kind;
    const int* rays;
    int rays_count;
  };
  static constexpr Slider SLIDERS[3] = {
      {BISHOP, DIAGONAL_STEPS, 4}, {ROOK, LINE_STEPS, 4}, {QUEEN, QUEEN_STEPS, 8}};
  for (const Slider& sl : SLIDERS) {
    for (int k = 0; k < army.found[sl.kind]; k++) {
      const int c = army.by_kind[sl.kind][k];
      if (c != taken) legal += slider_count(c, sl.rays, sl.rays_count, side, king, pins.of(c));
    }
  }

  for (int k = 0; k < army.found[KING]; k++) {
    const int c = army.by_kind[KING][k];
    for (int d : QUEEN_STEPS) {
      const int32_t target = cells[c + d];
      if (!open(target)) continue;
      const Move m{0,
                   static_cast<uint8_t>(c),
                   static_cast<uint8_t>(c + d),
                   static_cast<uint8_t>(target),
                   0,
                   0,
                   0};
      legal += legal_before_move(m, king, false);
    }
    // Castling, as the generator gives it, tested as the move itself.
    if (c == pos.castlings[king_side_castle(side)].king_from && pos.touches[c] == 0) {
      Move castles[2];
      int32_t n = 0;
      generate_castlings(castles, n, side);
      for (int i = 0; i < n; i++) legal += legal_before_move(castles[i], king, false);
    }
  }
  return legal;
}

// What making and taking back every generated move would leave in slot 0 of
// occupants: the to cell of the last quiet move of the list, 0 when the last
// such move is en passant, the old value when every move captures. Returns
// false when the side to move has no moves at all.
bool settle_slot_zero() {
  bool any = false;
  for (int s = pos.occupant_count; s >= 1; s--) {
    const int c = pos.occupants[s];
    if (c == 0) continue;
    Move moves[32];
    int32_t n = 0;
    generate_piece_moves(c, moves, n);
    any = any || n > 0;
    for (int i = n - 1; i >= 0; i--) {
      if (moves[i].ep_capture == 1) {
        pos.occupants[0] = 0;
        return true;
      }
      if (moves[i].captured == EMPTY) {
        pos.occupants[0] = moves[i].to;
        return true;
      }
    }
  }
  return any;
}

// The last level, counted without making the moves. It leaves behind the
// same values that making and taking back every move would: the key and the
// fifty-move count in the entries of this ply, and slot 0 of occupants. The
// caller may pass the pieces of the side to move, gathered before the move
// that led here (which took the piece on cell taken, 0 for none), and may
// waive slot 0 when taking that move back writes slot 0 anyway.
int64_t count_last_level(const Army* army, int taken, bool settle) {
  const int side = pos.to_move;
  const int king = side == WHITE ? pos.white_king : pos.black_king;
  const bool in_check = attacked_by(king, side ^ 1);
  if (!in_check) {
    int64_t legal;
    if (army != nullptr) {
      legal = count_legal_not_in_check(king, side, Pins(king, side), *army, taken);
    } else {
      legal = count_legal_not_in_check(king, side, Pins(king, side), Army(side), 0);
    }
    // A side with no moves at all makes none, so it writes nothing.
    if ((settle || legal == 0) && !settle_slot_zero()) return 0;
    pos.key_history[pos.key_history_len] = pos.pos_key;
    pos.quiet_plies_at[pos.cur_ply] = pos.quiet_plies;
    return legal;
  }
  Move list[MOVE_LIST_CAPACITY];
  int32_t count = 0;
  generate_moves(list, count);
  if (count == 0) return 0;
  pos.key_history[pos.key_history_len] = pos.pos_key;
  pos.quiet_plies_at[pos.cur_ply] = pos.quiet_plies;
  int64_t legal = 0;
  for (int i = 0; i < count; i++) legal += legal_before_move(list[i], king, in_check);
  for (int i = count - 1; i >= 0; i--) {
    if (list[i].ep_capture == 1) {
      pos.occupants[0] = 0;
      break;
    }
    if (list[i].captured == EMPTY) {
      pos.occupants[0] = list[i].to;
      break;
    }
  }
  return legal;
}

bool history_full() {
  return pos.key_history_len >= HISTORY_CAPACITY || pos.cur_ply >= HISTORY_CAPACITY;
}

// The walk on the mailbox: every level but the last made move by move.
void perft_on_mailbox(int depth) {
  if (depth <= 0) return;
  if (history_full()) return;
  if (depth == 1) {
    perft_nodes += count_last_level(nullptr, 0, true);
    return;
  }
  Move list[MOVE_LIST_CAPACITY];
  int32_t count = 0;
  generate_moves(list, count);
  const int side = pos.to_move;
  const int king = side == WHITE ? pos.white_king : pos.black_king;
  const bool in_check = attacked_by(king, side ^ 1);
  // One level above the last, the replying side's pieces are gathered once:
  // a move changes them only by the piece it takes.
  std::optional<Army> replies;
  if (depth == 2) replies.emplace(side ^ 1);
  for (int i = 0; i < count; i++) {
    const Move& m = list[i];
    const bool legal = legal_before_move(m, king, in_check);
    const Undo undo = make_move(list, i);
    if (legal) {
      perft_nodes++;
      if (!replies) {
        perft_on_mailbox(depth - 1);
      } else if (!history_full()) {
        const int taken = m.ep_capture == 1     ? (side == WHITE ? m.to - 12 : m.to + 12)
                          : m.captured != EMPTY ? m.to
                                                : 0;
        // Taking back a quiet move puts its to cell in slot 0 in any case.
        perft_nodes += count_last_level(&*replies, taken, m.captured != EMPTY);
      }
    }
    unmake_move(list, i, undo);
  }
}

// The walk on the mailbox above counts any board, one whose piece list and
// sets disagree with its cells included (a damaged saved game). The walk
// below counts on the sets instead, and takes positions a game can reach.

// Cells strictly between two squares on a line, and the whole line through
// them, edge to edge; 0 for squares on no common line.
struct LineSets {
  CellSet between[64][64];
  CellSet line[64][64];
  constexpr LineSets() : between{}, line{} {
    for (int a = 0; a < 64; ++a)
      for (int ray = 0; ray < RAY_COUNT; ++ray) {
        const CellSet whole =
            cell_tables.ray[a][ray] | cell_tables.ray[a][(ray + 4) % RAY_COUNT] | CellSet{1} << a;
        for (CellSet rest = cell_tables.ray[a][ray]; rest != 0; rest &= rest - 1) {
          const int b = std::countr_zero(rest);
          between[a][b] = cell_tables.ray[a][ray] & ~cell_tables.ray[b][ray] & ~(CellSet{1} << b);
          line[a][b] = whole;
        }
      }
  }
};
constexpr LineSets LINE_SETS{};

// The cells a pawn of each side on a square attacks, by side (BLACK, WHITE).
struct PawnReach {
  CellSet of[2][64];
  constexpr PawnReach() : of{} {
    for (int sq = 0; sq < 64; ++sq) {
      const CellSet b = CellSet{1} << sq;
      of[WHITE][sq] = ((b & ~FILE_A_CELLS) << 7) | ((b & ~FILE_H_CELLS) << 9);
      of[BLACK][sq] = ((b & ~FILE_A_CELLS) >> 9) | ((b & ~FILE_H_CELLS) >> 7);
    }
  }
};
constexpr PawnReach PAWN_REACH{};

constexpr CellSet bit_of(int sq) { return CellSet{1} << sq; }
constexpr CellSet LAST_RANK[2] = {RANK_1_CELLS, RANK_1_CELLS << 56};
constexpr CellSet THIRD_RANK[2] = {RANK_1_CELLS << 40, RANK_1_CELLS << 16};

// The castlings whose right a move from or to a square takes: those whose
// king or rook starts there; and each castling on the squares: the cells it
// needs empty, the king's home and the cells it crosses (safe as the board
// stands), its target (safe once both pieces have moved), and the squares
// both pieces leave and enter. They follow the game's castlings (a Chess960
// start's or the standard ones), which no move changes, so perft finds them
// once.
struct CastleCells {
  unsigned lost[64] = {};
  CellSet between[5] = {};
  CellSet way[5] = {};
  int king_from[5] = {}, king_to[5] = {};
  CellSet king_move[5] = {}, rook_move[5] = {};  // the from and to squares' bits, xored
  CellSet left[5] = {}, entered[5] = {};
  constexpr CastleCells() = default;
  constexpr explicit CastleCells(const Castling* table) {
    for (int kind = 1; kind <= 4; ++kind) {
      const Castling& c = table[kind];
      if (c.rook_from == 0) continue;
      lost[square_of(c.king_from)] |= 1u << kind;
      lost[square_of(c.rook_from)] |= 1u << kind;
      for (int cell : c.between)
        if (cell != 0) between[kind] |= CellSet{1} << square_of(cell);
      for (int cell : c.king_path)
        if (cell != 0 && (cell != c.king_to || cell == c.king_from))
          way[kind] |= CellSet{1} << square_of(cell);
      king_from[kind] = square_of(c.king_from);
      king_to[kind] = square_of(c.king_to);
      const CellSet kf = CellSet{1} << square_of(c.king_from);
      const CellSet kt = CellSet{1} << square_of(c.king_to);
      const CellSet rf = CellSet{1} << square_of(c.rook_from);
      const CellSet rt = CellSet{1} << square_of(c.rook_to);
      king_move[kind] = kf ^ kt;
      rook_move[kind] = rf ^ rt;
      left[kind] = kf | rf;
      entered[kind] = kt | rt;
    }
  }
};
// The standard game's, known when compiling, and the current game's.
constexpr CastleCells STANDARD_CASTLE_CELLS{CASTLINGS};
CastleCells castle_cells;

// The walk on the sets comes in two copies: the standard game's reads its
// castlings from the table known when compiling, as fast as before Chess960
// came, and a Chess960 game's from castle_cells.
template <bool Chess960>
inline const CastleCells& game_castle_cells() {
  if constexpr (Chess960)
    return castle_cells;
  else
    return STANDARD_CASTLE_CELLS;
}

// A position as sets alone: what counting the legal moves needs, and what
// one move changes in it.
struct Board {
  CellSet sets[PIECE_CODE_COUNT];  // by piece code
  CellSet side_sets[2];            // by side
  CellSet occupied;
  int to_move;
  int ep_square;     // the square passed over by the last double step, else -1
  unsigned castles;  // bit k: castle kind k's king and rook unmoved on their home cells
};

Board board_of_position() {
  Board b;
  for (int code = 0; code < PIECE_CODE_COUNT; ++code) b.sets[code] = pos.piece_sets[code];
  b.side_sets[WHITE] = side_cells(WHITE);
  b.side_sets[BLACK] = side_cells(BLACK);
  b.occupied = pos.occupied;
  b.to_move = pos.to_move;
  b.ep_square = pos.ep_target != 0 ? square_of(pos.ep_target) : -1;
  b.castles = 0;
  for (int kind = 1; kind <= 4; ++kind) {
    const Castling& c = pos.castlings[kind];
    if (castle_right_kept(c) && pos.cells[c.king_from] == c.king &&
        pos.cells[c.rook_from] == c.rook)
      b.castles |= 1u << kind;
  }
  return b;
}

// Whether side's pieces attack square over the cells of occupied.
inline bool attacked_over(const Board& b, int sq, int side, CellSet occupied) {
  const CellSet* s = b.sets;
  if (cell_tables.knight[sq] & s[piece_of(KNIGHT, side)]) return true;
  if (PAWN_REACH.of[side ^ 1][sq] & s[piece_of(PAWN, side)]) return true;
  if (cell_tables.king[sq] & s[piece_of(KING, side)]) return true;
  const CellSet queens = s[piece_of(QUEEN, side)];
  if (bishop_reach(sq, occupied) & (s[piece_of(BISHOP, side)] | queens)) return true;
  return (rook_reach(sq, occupied) & (s[piece_of(ROOK, side)] | queens)) != 0;
}

// Visits the legal moves of the side to move, a set of targets at a time:
// sink.moves(code, from, targets) for the moves of one piece (a pawn's to
// the last rank being its four promotions), sink.pawns(targets, shift) and
// sink.promotions(targets, shift) for pawn moves from shift squares back,
// sink.en_passant(from, to) and sink.castle(kind).
template <bool Chess960, typename Sink>
void visit_legal_moves(const Board& b, Sink& sink) {
  const int us = b.to_move;
  const int them = us ^ 1;
  const CellSet* s = b.sets;
  const CellSet own = b.side_sets[us];
  const CellSet enemy = b.side_sets[them];
  const CellSet occupied = b.occupied;
  const int king_code = piece_of(KING, us);
  const int king = std::countr_zero(s[king_code]);
  const CellSet their_diagonals = s[piece_of(BISHOP, them)] | s[piece_of(QUEEN, them)];
  const CellSet their_lines = s[piece_of(ROOK, them)] | s[piece_of(QUEEN, them)];
  const CellSet checkers = (cell_tables.knight[king] & s[piece_of(KNIGHT, them)]) |
                           (PAWN_REACH.of[us][king] & s[piece_of(PAWN, them)]) |
                           (bishop_reach(king, occupied) & their_diagonals) |
                           (rook_reach(king, occupied) & their_lines);

  // The king's steps, each target tested with the king gone from its cell,
  // so that it cannot shelter behind itself.
  {
    const CellSet without_king = occupied ^ bit_of(king);
    CellSet safe = 0;
    for (CellSet t = cell_tables.king[king] & ~own; t != 0; t &= t - 1) {
      const int sq = std::countr_zero(t);
      if (!attacked_over(b, sq, them, without_king)) safe |= bit_of(sq);
    }
    sink.moves(king_code, king, safe);
  }
  if (checkers & (checkers - 1)) return;  // a double check leaves the king alone

  // Out of check, a move must take the checker or step between.
  const CellSet target =
      checkers != 0 ? checkers | LINE_SETS.between[king][std::countr_zero(checkers)] : ~own;

  // A piece is pinned when it alone stands between the king and an enemy
  // slider that would see the king through it.
  CellSet pinned = 0;
  for (CellSet snipers =
           (rook_reach(king, enemy) & their_lines) | (bishop_reach(king, enemy) & their_diagonals);
       snipers != 0; snipers &= snipers - 1) {
    const CellSet between = LINE_SETS.between[king][std::countr_zero(snipers)] & occupied;
    if ((between & (between - 1)) == 0 && (between & own) != 0) pinned |= between;
  }
  // A pinned piece never answers a check; out of check it keeps to its line.
  const CellSet movable = checkers != 0 ? ~pinned : ~CellSet{0};

  for (CellSet p = s[piece_of(KNIGHT, us)] & ~pinned; p != 0; p &= p - 1) {
    const int sq = std::countr_zero(p);
    sink.moves(piece_of(KNIGHT, us), sq, cell_tables.knight[sq] & target);
  }
  auto sliders = [&](int code, auto reach) {
    for (CellSet p = s[code] & movable; p != 0; p &= p - 1) {
      const int sq = std::countr_zero(p);
      CellSet to = reach(sq) & target;
      if (pinned & bit_of(sq)) to &= LINE_SETS.line[king][sq];
      sink.moves(code, sq, to);
    }
  };
  sliders(piece_of(BISHOP, us), [occupied](int sq) { return bishop_reach(sq, occupied); });
  sliders(piece_of(ROOK, us), [occupied](int sq) { return rook_reach(sq, occupied); });
  sliders(piece_of(QUEEN, us), [occupied](int sq) { return queen_reach(sq, occupied); });

  // Pawns: the free ones all at once, the pinned ones (out of check) one by one.
  const int pawn_code = piece_of(PAWN, us);
  const CellSet pawns = s[pawn_code];
  const CellSet empty = ~occupied;
  const CellSet last = LAST_RANK[us];
  const bool white = us == WHITE;
  auto ahead = [white](CellSet set, int n) { return white ? set << n : set >> n; };
  const CellSet free = pawns & ~pinned;
  const CellSet one = ahead(free, 8) & empty;
  const CellSet two = ahead(one & THIRD_RANK[us], 8) & empty & target;
  const CellSet west = ahead(free & ~FILE_A_CELLS, white ? 7 : 9) & enemy & target;
  const CellSet east = ahead(free & ~FILE_H_CELLS, white ? 9 : 7) & enemy & target;
  const int up = white ? 8 : -8;
  sink.pawns((one & target) & ~last, up);
  sink.promotions(one & target & last, up);
  sink.pawns(two, 2 * up);
  sink.pawns(west & ~last, white ? 7 : -9);
  sink.promotions(west & last, white ? 7 : -9);
  sink.pawns(east & ~last, white ? 9 : -7);
  sink.promotions(east & last, white ? 9 : -7);
  if (checkers == 0) {
    for (CellSet p = pawns & pinned; p != 0; p &= p - 1) {
      const int sq = std::countr_zero(p);
      const CellSet step = ahead(bit_of(sq), 8) & empty;
      const CellSet to =
          step | (ahead(step & THIRD_RANK[us], 8) & empty) | (PAWN_REACH.of[us][sq] & enemy);
      sink.moves(pawn_code, sq, to & LINE_SETS.line[king][sq]);
    }
  }

  // En passant, tested whole: the two pawns leave their rank together.
  if (b.ep_square >= 0) {
    const int ep = b.ep_square;
    const CellSet taken = bit_of(ep - up);
    for (CellSet p = PAWN_REACH.of[them][ep] & pawns; p != 0; p &= p - 1) {
      const int from = std::countr_zero(p);
      const CellSet after = (occupied ^ bit_of(from) ^ taken) | bit_of(ep);
      const bool exposed = (cell_tables.knight[king] & s[piece_of(KNIGHT, them)]) != 0 ||
                           (PAWN_REACH.of[us][king] & s[piece_of(PAWN, them)] & ~taken) != 0 ||
                           (cell_tables.king[king] & s[piece_of(KING, them)]) != 0 ||
                           (bishop_reach(king, after) & their_diagonals) != 0 ||
                           (rook_reach(king, after) & their_lines) != 0;
      if (!exposed) sink.en_passant(from, ep);
    }
  }

  // Castling, as the legality test takes it: the king's home and the cells
  // it crosses not attacked as the board stands, its target not attacked
  // once king and rook stand on their new cells.
  for (int kind = king_side_castle(us); kind <= king_side_castle(us) + 1; ++kind) {
    const CastleCells& k = game_castle_cells<Chess960>();
    if ((b.castles >> kind & 1) == 0 || (k.between[kind] & occupied) != 0) continue;
    bool safe = true;
    for (CellSet way = k.way[kind]; safe && way != 0; way &= way - 1)
      safe = !attacked_over(b, std::countr_zero(way), them, occupied);
    const CellSet after = (occupied & ~k.left[kind]) | k.entered[kind];
    if (safe && !attacked_over(b, k.king_to[kind], them, after)) sink.castle(kind);
  }
}

// Counts the moves without making any.
struct MoveCounter {
  int64_t count = 0;
  CellSet last;
  explicit MoveCounter(int side) : last(LAST_RANK[side]) {}
  void moves(int code, int, CellSet to) {
    count += std::popcount(to);
    if (kind_of(code) == PAWN) count += 3 * std::popcount(to & last);
  }
  void pawns(CellSet to, int) { count += std::popcount(to); }
  void promotions(CellSet to, int) { count += 4 * std::popcount(to); }
  void en_passant(int, int) { count++; }
  void castle(int) { count++; }
};

template <bool Chess960>
int64_t count_legal_moves_on(const Board& b) {
  MoveCounter counter(b.to_move);
  visit_legal_moves<Chess960>(b, counter);
  return counter.count;
}

// Makes each legal move on a copy of the sets and counts the replies: the
// last two levels of a walk. The captured piece is read from the cells,
// which hold the position the board was made from.
template <bool Chess960>
struct ReplyCounter {
  const Board& board;
  bool replies;  // whether the replies are counted (the history tables have room)
  int64_t moves_made = 0;
  int64_t reply_count = 0;

  void play(int code, int from, int to, int placed, bool ep) {
    moves_made++;
    if (!replies) return;
    const int us = board.to_move;
    const int them = us ^ 1;
    Board b = board;
    const CellSet from_bit = bit_of(from);
    const CellSet to_bit = bit_of(to);
    const int32_t captured = pos.cells[cell_of_square(to)];
    if (captured != EMPTY) {
      b.sets[captured] ^= to_bit;
      b.side_sets[them] ^= to_bit;
    }
    b.sets[code] ^= from_bit;
    b.sets[placed] ^= to_bit;
    b.side_sets[us] ^= from_bit | to_bit;
    b.occupied = (b.occupied ^ from_bit) | to_bit;
    b.ep_square = -1;
    if (ep) {
      const CellSet taken = bit_of(us == WHITE ? to - 8 : to + 8);
      b.sets[piece_of(PAWN, them)] ^= taken;
      b.side_sets[them] ^= taken;
      b.occupied ^= taken;
    } else if (kind_of(code) == PAWN && (to - from == 16 || from - to == 16)) {
      b.ep_square = (from + to) / 2;
    }
    const CastleCells& k = game_castle_cells<Chess960>();
    b.castles &= ~(k.lost[from] | k.lost[to]);
    b.to_move = them;
    reply_count += count_legal_moves_on<Chess960>(b);
  }
  void promote(int from, int to) {
    const int us = board.to_move;
    for (int kind : {QUEEN, ROOK, KNIGHT, BISHOP})
      play(piece_of(PAWN, us), from, to, piece_of(kind, us), false);
  }
  void moves(int code, int from, CellSet to) {
    for (; to != 0; to &= to - 1) {
      const int sq = std::countr_zero(to);
      if (kind_of(code) == PAWN && (bit_of(sq) & LAST_RANK[board.to_move]))
        promote(from, sq);
      else
        play(code, from, sq, code, false);
    }
  }
  void pawns(CellSet to, int shift) {
    const int code = piece_of(PAWN, board.to_move);
    for (; to != 0; to &= to - 1) {
      const int sq = std::countr_zero(to);
      play(code, sq - shift, sq, code, false);
    }
  }
  void promotions(CellSet to, int shift) {
    for (; to != 0; to &= to - 1) {
      const int sq = std::countr_zero(to);
      promote(sq - shift, sq);
    }
  }
  void en_passant(int from, int to) {
    const int code = piece_of(PAWN, board.to_move);
    play(code, from, to, code, true);
  }
  // Both pieces leave their cells before either lands: in Chess960 a target
  // may be the other piece's start, or the king's own.
  void castle(int kind) {
    moves_made++;
    if (!replies) return;
    const int us = board.to_move;
    const CastleCells& k = game_castle_cells<Chess960>();
    Board b = board;
    b.sets[piece_of(KING, us)] ^= k.king_move[kind];
    b.sets[piece_of(ROOK, us)] ^= k.rook_move[kind];
    b.side_sets[us] = (b.side_sets[us] & ~k.left[kind]) | k.entered[kind];
    b.occupied = (b.occupied & ~k.left[kind]) | k.entered[kind];
    b.ep_square = -1;
    b.castles &= ~k.lost[k.king_from[kind]];
    b.to_move = us ^ 1;
    reply_count += count_legal_moves_on<Chess960>(b);
  }
};

// What a level of the walk on the mailbox leaves behind in the position
// when it makes every generated move and takes it back: slot 0 of
// occupants settled as the last of them leaves it, and the key and the
// fifty-move count in this ply's entries, written when there is any move.
void leave_level_entries() {
  if (!settle_slot_zero()) return;
  pos.key_history[pos.key_history_len] = pos.pos_key;
  pos.quiet_plies_at[pos.cur_ply] = pos.quiet_plies;
}

// The last two levels counted on the sets leave nothing behind, so the
// entries that the walk on the mailbox would leave are written by making
// only the moves that write last, in the generator's order: those from the
// last legal move whose replies write anything, and from the last quiet
// move (whose taking back writes slot 0), to the end of the list.
void leave_two_levels_entries(bool replies) {
  Move list[MOVE_LIST_CAPACITY];
  int32_t count = 0;
  generate_moves(list, count);
  if (count == 0) return;
  const int side = pos.to_move;
  const int king = side == WHITE ? pos.white_king : pos.black_king;
  const bool in_check = attacked_by(king, side ^ 1);
  int last_quiet = -1;
  for (int i = count - 1; i >= 0 && last_quiet < 0; i--)
    if (list[i].captured == EMPTY) last_quiet = i;
  int last_writing = -1;
  if (replies) {
    const int32_t slot_zero = pos.occupants[0];
    const HashKey key_entry = pos.key_history[pos.key_history_len];
    const int32_t quiet_entry = pos.quiet_plies_at[pos.cur_ply];
    for (int i = count - 1; i >= 0 && last_writing < 0; i--) {
      if (!legal_before_move(list[i], king, in_check)) continue;
      const Undo undo = make_move(list, i);
      if (settle_slot_zero()) last_writing = i;
      unmake_move(list, i, undo);
    }
    pos.occupants[0] = slot_zero;
    pos.key_history[pos.key_history_len] = key_entry;
    pos.quiet_plies_at[pos.cur_ply] = quiet_entry;
  }
  const int first = last_quiet < 0     ? 0
                    : last_writing < 0 ? last_quiet
                                       : std::min(last_quiet, last_writing);
  for (int i = first; i < count; i++) {
    const bool legal = legal_before_move(list[i], king, in_check);
    const Undo undo = make_move(list, i);
    if (legal && replies) leave_level_entries();
    unmake_move(list, i, undo);
  }
}

template <bool Chess960>
void perft_on_sets(int depth) {
  if (depth == 1) {
    perft_nodes += count_legal_moves_on<Chess960>(board_of_position());
    leave_level_entries();
    return;
  }
  if (depth == 2) {
    const Board b = board_of_position();
    // The replies are counted only while both history tables have room for them.
    const bool replies =
        pos.key_history_len + 1 < HISTORY_CAPACITY && pos.cur_ply + 1 < HISTORY_CAPACITY;
    ReplyCounter<Chess960> counter{b, replies};
    visit_legal_moves<Chess960>(b, counter);
    perft_nodes += counter.moves_made + counter.reply_count;
    leave_two_levels_entries(replies);
    return;
  }
  Move list[MOVE_LIST_CAPACITY];
  int32_t count = 0;
  generate_moves(list, count);
  const int side = pos.to_move;
  const int king = side == WHITE ? pos.white_king : pos.black_king;
  const bool in_check = attacked_by(king, side ^ 1);
  for (int i = 0; i < count; i++) {
    const bool legal = legal_before_move(list[i], king, in_check);
    const Undo undo = make_move(list, i);
    if (legal) {
      perft_nodes++;
      if (!history_full()) perft_on_sets<Chess960>(depth - 1);
    }
    unmake_move(list, i, undo);
  }
}

// Whether the walk on the sets counts the position as the mailbox would: the
// sets agree with the cells and the piece list, each side has one king
// where the position says, no pawn stands on a last rank, an en-passant cell
// has the pawn that passed it, and the side that just moved is not in check.
bool sets_walk_fits() {
  CellSet sets[PIECE_CODE_COUNT] = {};
  for (int sq = 0; sq < 64; ++sq) {
    const int32_t code = pos.cells[cell_of_square(sq)];
    if (code != EMPTY) sets[code] |= bit_of(sq);
  }
  CellSet all = 0;
  for (int code = W_PAWN; code <= B_BISHOP; ++code) {
    if (sets[code] != pos.piece_sets[code]) return false;
    all |= sets[code];
  }
  if (sets[OFFBOARD] != 0 || all != pos.occupied) return false;
  CellSet listed = 0;
  int list_count = 0;
  for (int s = 1; s <= pos.occupant_count; ++s) {
    if (pos.occupants[s] == 0) continue;
    if (square_of(pos.occupants[s]) < 0) return false;
    listed |= cell_bit(pos.occupants[s]);
    list_count++;
  }
  if (listed != all || list_count != std::popcount(all)) return false;
  if (sets[W_KING] != cell_bit(pos.white_king) || sets[B_KING] != cell_bit(pos.black_king) ||
      cell_bit(pos.white_king) == 0 || cell_bit(pos.black_king) == 0)
    return false;
  if ((sets[W_PAWN] | sets[B_PAWN]) & (LAST_RANK[WHITE] | LAST_RANK[BLACK])) return false;
  if (pos.to_move != WHITE && pos.to_move != BLACK) return false;
  const int side = pos.to_move;
  if (pos.ep_target != 0) {
    const int ep = pos.ep_target;
    const int passed = ep - forward(side);
    if (square_of(ep) < 0 || !on_rank(ep, side == WHITE ? 5 : 2) || pos.cells[ep] != EMPTY ||
        pos.cells[passed] != piece_of(PAWN, side ^ 1))
      return false;
  }
  return !attacked_by(side == WHITE ? pos.black_king : pos.white_king, side);
}

}  // namespace

void perft(int depth) {
  if (depth <= 0) return;
  // Each level appends to key_history and uses the quiet_plies_at entry of
  // its ply; a level that would pass either table's end counts nothing.
  if (history_full()) return;
  castle_cells = CastleCells(pos.castlings);
  if (sets_walk_fits() && pos.chess960)
    perft_on_sets<true>(depth);
  else if (sets_walk_fits())
    perft_on_sets<false>(depth);
  else
    perft_on_mailbox(depth);
}
