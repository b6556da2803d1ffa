// The strong style's tree search: a fail-soft principal variation search
// with the table, a null move, razoring, reverse futility, futility and
// late-move pruning near the leaves, late-move reductions, a check extension,
// mate-distance pruning, and a quiescence search that skips losing captures.
#include "search/strong/search.h"

#include <cmath>
#include <cstdio>

#include "board/attacks.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/position.h"
#include "eval/eval.h"
#include "eval/nnue/network.h"
#include "eval/strong_terms.h"
#include "hash/repetition.h"
#include "hash/zobrist.h"
#include "search/clock.h"
#include "search/ordering.h"
#include "search/search.h"
#include "search/strong/ordering.h"
#include "search/strong/picker.h"
#include "search/strong/searcher.h"
#include "search/strong/see.h"
#include "search/strong/table.h"

namespace strong {

namespace {

constexpr int TRIED_CAPACITY = 64;  // quiet moves remembered for the history penalty

// Pruning near the leaves; depths are remaining plies.
constexpr int RAZOR_DEPTH = 3;
constexpr int RAZOR_MARGIN = 150;
constexpr int RAZOR_MARGIN_PER_PLY = 250;
constexpr int REVERSE_FUTILITY_DEPTH = 7;
constexpr int REVERSE_FUTILITY_PER_PLY = 80;
constexpr int FUTILITY_DEPTH = 6;
constexpr int FUTILITY_MARGIN = 100;
constexpr int FUTILITY_PER_PLY = 100;
constexpr int LATE_MOVE_DEPTH = 4;
constexpr int SEE_PRUNE_DEPTH = 4;
constexpr int SEE_PRUNE_PER_PLY = 100;
constexpr int DELTA_MARGIN = 200;  // quiescence: a capture must be able to reach alpha
constexpr int LAZY_MARGIN = 150;   // quiescence: most the strong terms are taken to add
constexpr int IIR_DEPTH = 4;       // a node without a table move searches one ply less

// Late-move reductions by remaining depth and move number.
struct Reductions {
  int8_t r[64][64] = {};
  Reductions() {
    for (int d = 1; d < 64; ++d)
      for (int m = 1; m < 64; ++m)
        r[d][m] = static_cast<int8_t>(0.75 + std::log(d) * std::log(m) / 2.25);
  }
};
const Reductions reductions;

// Quiet moves tried at a shallow node before the rest are pruned, by
// improving and depth.
constexpr int late_move_limit(bool improving, int depth) {
  return (3 + depth * depth) / (improving ? 1 : 2);
}

// Looks at the clock, then asks whoever started the search. From the first
// iteration on: a position with many pieces may take long over any of them.
// A helper looks at its flag instead.
void poll_clock(Searcher& s) {
  s.check_countdown = CLOCK_INTERVAL;
  if (s.halt != nullptr) {
    // A helper: the main searcher stops it.
    s.nodes_seen.store(s.nodes, std::memory_order_relaxed);
    if (s.halt->load(std::memory_order_relaxed)) s.stop = true;
  } else if (s.timed && centis_between(rtime(), s.start) >= s.limits.hard)
    s.stop = true;
  else if (s.report != nullptr && s.report->stop_requested())
    s.stop = true;
}

inline bool line_full(int ply) {
  return ply >= MAX_PLY || pos.key_history_len >= HISTORY_CAPACITY - 2;
}

// Whether the side has a piece other than pawns and its king: without one,
// passing may be the best move (zugzwang) and the null move is not tried.
bool has_pieces(int side) {
  const CellSet* sets = pos.piece_sets;
  if (side == WHITE) return (sets[W_KNIGHT] | sets[W_BISHOP] | sets[W_ROOK] | sets[W_QUEEN]) != 0;
  return (sets[B_KNIGHT] | sets[B_BISHOP] | sets[B_ROOK] | sets[B_QUEEN]) != 0;
}

// The strong evaluation of the position, from the cache when this search
// has already worked it out.
inline EvalSlot& eval_slot(Searcher& s, const HashKey& key) {
  return s.eval_cache[key.low & (EVAL_CACHE_SLOTS - 1)];
}
inline EvalSlot& eval_slot(Searcher& s) { return eval_slot(s, pos.pos_key); }

// Starts loading the evaluation slot of the position after m, and with
// bucket its table bucket, a while before the child needs them. The key is
// play_move's but for castling rights, which few moves change: a wrong guess
// costs a load. A child that goes straight to quiescence never reads the
// table, so its bucket is not asked for.
inline void prefetch_after(Searcher& s, const Move& m, bool bucket) {
  const int32_t p = pos.cells[m.from];
  HashKey key = pos.pos_key;
  key_xor(key, zobrist.zkey_piece[p][m.from]);
  key_xor(key, zobrist.zkey_piece[pos.cells[m.to]][m.to]);
  key_xor(key, zobrist.zkey_piece[m.promoted != 0 ? m.promoted : p][m.to]);
  key_xor(key, zobrist.zkey_ep[pos.ep_target]);
  key_xor(key, zobrist.zkey_side[0]);
  key_xor(key, zobrist.zkey_side[1]);
  if (m.ep_capture != 0) {
    const int taken = p == W_PAWN ? m.to - 12 : m.to + 12;
    key_xor(key, zobrist.zkey_piece[m.captured][taken]);
  } else if ((p == W_PAWN || p == B_PAWN) && (m.to - m.from == 24 || m.from - m.to == 24)) {
    key_xor(key, zobrist.zkey_ep[(m.from + m.to) / 2]);
  }
  if (bucket) s.table->prefetch(key);
  __builtin_prefetch(&eval_slot(s, key));
}

// The same for the position after passing, for the null move.
inline void prefetch_after_null(Searcher& s) {
  HashKey key = pos.pos_key;
  key_xor(key, zobrist.zkey_side[0]);
  key_xor(key, zobrist.zkey_side[1]);
  key_xor(key, zobrist.zkey_ep[pos.ep_target]);
  s.table->prefetch(key);
  __builtin_prefetch(&eval_slot(s, key));
}

inline bool cached_eval(Searcher& s, int& value) {
  const EvalSlot& slot = eval_slot(s);
  if (slot.key_high != pos.pos_key.high || slot.key_rest != pos.pos_key.low >> EVAL_CACHE_BITS ||
      slot.value == EVAL_SLOT_EMPTY)
    return false;
  value = slot.value;
  return true;
}

// Keeps value for the position; one beyond a slot's range (no real
// evaluation is) is not kept.
inline int store_eval(Searcher& s, int value) {
  if (value <= EVAL_SLOT_EMPTY || value > INT16_MAX) return value;
  EvalSlot& slot = eval_slot(s);
  slot.key_high = pos.pos_key.high;
  slot.key_rest = static_cast<uint16_t>(pos.pos_key.low >> EVAL_CACHE_BITS);
  slot.value = static_cast<int16_t>(value);
  return value;
}

// Makes moves[index] at the next ply, unless it would leave the mover's king
// in check: false then, with nothing changed. in_check tells whether the
// mover is in check now. Legality is settled before the move: most moves
// cannot uncover the king, and an illegal one is never made.
inline bool make(Searcher& s, Move* moves, int index, Undo& undo, bool in_check) {
  const int king = pos.to_move == WHITE ? pos.white_king : pos.black_king;
  if (!legal_before_move(moves[index], king, in_check)) return false;
  if (nnue::active_net != nullptr) s.net_line.before_move(pos.cur_ply + 1, moves[index]);
  undo = make_move(moves, index);
  return true;
}

int null_move_search(Searcher& s, int beta, int depth) {
  const int ply = pos.cur_ply;
  s.played[ply] = NULL_MOVE;
  s.played_piece[ply] = 0;
  if (nnue::active_net != nullptr) s.net_line.before_null_move(ply + 1);
  const int32_t saved_ep = make_null_move();
  // The side that passed was not in check, so the other side is not either.
  const int score = -pvs(s, -beta, -beta + 1, depth, false, false);
  unmake_null_move(saved_ep);
  return score;
}

// The classic evaluation, its pawns' part from the pawn cache.
inline int classic_eval(Searcher& s) {
  const CellSet w = pos.piece_sets[W_PAWN];
  const CellSet b = pos.piece_sets[B_PAWN];
  const uint64_t h = w * 0x9E3779B97F4A7C15ULL ^ b * 0xC2B2AE3D27D4EB4FULL;
  return evaluate(s.pawn_cache[h >> (64 - PAWN_CACHE_BITS)]);
}

// With a net, the evaluation is the net's score alone: the net plays better
// alone, and faster, than the mean of it and the hand-written evaluation
// (doc/network.md). NET_MEAN_WITH_HAND_WRITTEN brings back the mean, to
// measure a new net both ways. The net's score is kept clear of the mate
// scores.
constexpr bool NET_MEAN_WITH_HAND_WRITTEN = false;
constexpr int NET_SCORE_LIMIT = 20000;
inline int net_eval(Searcher& s) {
  int net = s.net_line.evaluate(*nnue::active_net, pos.cur_ply, pos.to_move);
  net = net > NET_SCORE_LIMIT ? NET_SCORE_LIMIT : net < -NET_SCORE_LIMIT ? -NET_SCORE_LIMIT : net;
  if constexpr (NET_MEAN_WITH_HAND_WRITTEN)
    return (net + classic_eval(s) + strong_terms_to_move()) / 2;
  return net;
}

inline int static_eval(Searcher& s) {
  int value;
  if (cached_eval(s, value)) return value;
  if (nnue::active_net != nullptr) return store_eval(s, net_eval(s));
  return store_eval(s, classic_eval(s) + strong_terms_to_move());
}

// Plies by which the legal-th move, quiet or a losing capture, just made,
// is first searched shallower: more the later and the deeper it comes, less
// at a PV node, while improving, for killers and the counter-move and for
// a quiet move with good histories (stat, its quiet_score).
inline int late_move_reduction(const Move& m, Stage stage, int depth, int legal, bool pv_node,
                               bool improving, int32_t stat) {
  const bool quiet = is_quiet(m);
  int r = reductions.r[depth < 64 ? depth : 63][legal < 64 ? legal : 63];
  if (pv_node) --r;
  if (!improving) ++r;
  if (quiet && stage <= Stage::COUNTER) --r;
  if (quiet) r -= stat / 8000;
  if (r > depth - 2) r = depth - 2;
  if (r < 0) r = 0;
  return r;
}

// Whether the root move m is not to be searched: not among the allowed
// moves, or the move of a better line of this depth.
bool root_move_left_out(const Searcher& s, const Move& m) {
  if (!root_move_allowed(s.root_moves, s.root_move_count, m)) return true;
  for (int k = 0; k < s.line; ++k)
    if (moves_match(s.depth_lines[k].move, m)) return true;
  return false;
}

inline void record_line(Searcher& s, int ply, const Move& m) {
  s.pv[ply][ply] = m;
  const int end = s.pv_length[ply + 1];
  for (int k = ply + 1; k < end; ++k) s.pv[ply][k] = s.pv[ply + 1][k];
  s.pv_length[ply] = end > ply + 1 ? end : ply + 1;
}

}  // namespace

void start_net_line(Searcher& s) {
  if (nnue::active_net != nullptr) s.net_line.start(*nnue::active_net, pos.cur_ply);
}

int static_evaluation(Searcher& s) {
  // Outside a search the line holds nothing of this position.
  start_net_line(s);
  return static_eval(s);
}

int qsearch(Searcher& s, int alpha, int beta, bool in_check) {
  const int ply = pos.cur_ply;
  ++s.nodes;
  ++s.qnodes;
  if (ply > s.sel_ply) s.sel_ply = ply;
  if (--s.check_countdown <= 0) poll_clock(s);
  if (s.stop) return 0;
  if (line_full(ply)) return static_eval(s);

  int best;
  int stand = 0;
  if (in_check) {
    best = ply - SCORE_INF;  // mated unless an evasion is found
  } else {
    // The strong terms rarely move a score by more than LAZY_MARGIN, so a
    // classic score that far above beta stands without them.
    if (!cached_eval(s, stand)) {
      if (nnue::active_net != nullptr) {
        stand = store_eval(s, net_eval(s));
      } else {
        stand = classic_eval(s);
        if (stand - LAZY_MARGIN >= beta) return stand;
        stand = store_eval(s, stand + strong_terms_to_move());
      }
    }
    if (stand >= beta) return stand;
    if (stand > alpha) alpha = stand;
    best = stand;
  }

  // In check every evasion is tried; otherwise captures and promotions only.
  Move moves[MOVE_LIST_CAPACITY];
  OrderKey keys[MOVE_LIST_CAPACITY];
  int32_t count = 0;
  generate_moves_on_sets(moves, count, !in_check);
  order_captures(moves, keys, count);

  Undo undo;
  bool any_legal = false;
  for (int n = 0; n < count; ++n) {
    const int i = select_next(keys, n, count);
    const Move& m = moves[i];
    if (!in_check) {
      const int victim = see_value[m.captured == EMPTY ? 0 : m.captured];
      if (m.promoted == 0 && stand + victim + DELTA_MARGIN <= alpha) continue;
      if (!see_at_least(m, 0)) continue;  // losing captures are not searched
    }
    prefetch_after(s, m, false);
    const bool checking = may_give_check(m);
    if (!make(s, moves, i, undo, in_check)) continue;
    any_legal = true;
    const int score = -qsearch(s, -beta, -alpha, checking && mover_in_check_on_sets());
    unmake_move(moves, i, undo);
    if (s.stop) return 0;
    if (score > best) {
      best = score;
      if (score > alpha) {
        if (score >= beta) return score;
        alpha = score;
      }
    }
  }
  if (in_check && !any_legal) return ply - SCORE_INF;
  return best;
}

int pvs(Searcher& s, int alpha, int beta, int depth, bool null_ok, bool in_check) {
  const int ply = pos.cur_ply;
  const bool root = ply == 1;
  const bool pv_node = beta - alpha > 1;
  s.pv_length[ply] = ply;
  if (depth <= 0 && !in_check) return qsearch(s, alpha, beta, false);

  ++s.nodes;
  if (ply > s.sel_ply) s.sel_ply = ply;
  if (--s.check_countdown <= 0) poll_clock(s);
  if (s.stop) return 0;
  if (!root) {
    if (pos.quiet_plies > FIFTY_MOVE_PLIES || repeated_position()) return 0;
    if (line_full(ply)) return in_check ? 0 : static_eval(s);
    // No line from here can beat a mate already found nearer the root.
    if (alpha < ply - SCORE_INF) alpha = ply - SCORE_INF;
    if (beta > SCORE_INF - ply - 1) beta = SCORE_INF - ply - 1;
    if (alpha >= beta) return alpha;
  }
  if (in_check) ++depth;  // a check is never the last ply

  const TableHit hit = s.table->probe(pos.pos_key, ply);
  const Move table_move = hit.found ? hit.move : NULL_MOVE;
  if (!pv_node && hit.found && hit.depth >= depth &&
      (hit.bound == BOUND_EXACT || (hit.bound == BOUND_LOWER && hit.score >= beta) ||
       (hit.bound == BOUND_UPPER && hit.score <= alpha)))
    return hit.score;

  // The table's move is likely to be searched first, and the null move
  // next: their children's table buckets start loading now, while this
  // node evaluates.
  if (move_is_set(table_move)) prefetch_after(s, table_move, depth > 1);
  if (!pv_node && !in_check && null_ok && depth >= 2) prefetch_after_null(s);

  int eval = NO_EVAL;
  if (!in_check) {
    eval = static_eval(s);
    // The table's bound is a better guess than the static evaluation.
    if (hit.found && ((hit.bound == BOUND_LOWER && hit.score > eval) ||
                      (hit.bound == BOUND_UPPER && hit.score < eval)))
      eval = hit.score;
  }
  s.static_eval[ply] = eval;
  const bool improving =
      !in_check && ply >= 3 && s.static_eval[ply - 2] != NO_EVAL && eval > s.static_eval[ply - 2];

  if (!pv_node && !in_check && !root) {
    // Razoring: far below alpha, only a capture could help.
    if (depth <= RAZOR_DEPTH && eval + RAZOR_MARGIN + RAZOR_MARGIN_PER_PLY * depth <= alpha) {
      const int v = qsearch(s, alpha, alpha + 1, false);
      if (s.stop) return 0;
      if (v <= alpha) return v;
    }
    // Reverse futility: far above beta, the opponent will not get back in time.
    if (depth <= REVERSE_FUTILITY_DEPTH && eval < MATE_FOUND_SCORE &&
        eval - REVERSE_FUTILITY_PER_PLY * (depth - (improving ? 1 : 0)) >= beta)
      return eval;
    // Null move: if passing still holds beta, a real move will too.
    if (null_ok && depth >= 2 && eval >= beta && beta > -MATE_FOUND_SCORE &&
        has_pieces(pos.to_move)) {
      int r = 3 + depth / 4 + ((eval - beta) / 200 > 3 ? 3 : (eval - beta) / 200);
      const int score = null_move_search(s, beta, depth - 1 - r);
      if (s.stop) return 0;
      if (score >= beta) return score >= MATE_FOUND_SCORE ? beta : score;
    }
  }
  // Without a table move the node is probably new: search it a ply shallower.
  if (!move_is_set(table_move) && depth >= IIR_DEPTH) --depth;

  MovePicker picker(s, table_move, ply);
  Move* const moves = picker.moves();
  CheckCells checks;
  bool checks_found = false;

  Move tried[TRIED_CAPACITY];
  int tried_count = 0;
  const int old_alpha = alpha;
  int best = -SCORE_INF;
  Move best_move = NULL_MOVE;
  int legal = 0;
  Undo undo;

  for (int i; (i = picker.next()) >= 0;) {
    if (root && s.root_filter && root_move_left_out(s, moves[i])) continue;
    const bool quiet = is_quiet(moves[i]);
    const int32_t piece = pos.cells[moves[i].from];
    // The check cells pay for themselves once more than one move is asked
    // about: the table's move alone is tested without them.
    if (!checks_found && !picker.table_move_alone()) {
      find_check_cells(checks);
      checks_found = true;
    }
    const bool checking =
        checks_found ? may_give_check(moves[i], checks) : may_give_check(moves[i]);

    // Near the leaves, once a move has held off a mate: quiet moves stop
    // after a count or when even a good one could not reach alpha, checks
    // apart, and captures that lose too much are passed over. All this is
    // judged before the move is made.
    if (!root && !in_check && best > -MATE_FOUND_SCORE) {
      if (quiet) {
        if (!picker.skipping_quiets() &&
            ((depth <= LATE_MOVE_DEPTH && tried_count >= late_move_limit(improving, depth)) ||
             (depth <= FUTILITY_DEPTH &&
              eval + FUTILITY_MARGIN + FUTILITY_PER_PLY * depth <= alpha)))
          picker.skip_quiets(checks);
        if (picker.skipping_quiets() && !checking) continue;
      } else if (depth <= SEE_PRUNE_DEPTH && picker.see_of(i) < -SEE_PRUNE_PER_PLY * depth) {
        continue;
      }
    }

    prefetch_after(s, moves[i], depth > 1 || checking);
    // Once the moves are sorted the one after this is known: its child's
    // bucket loads while this move's subtree is searched.
    if (depth > 1 && !picker.skipping_quiets())
      if (const Move* next = picker.known_next()) prefetch_after(s, *next, true);
    const int64_t nodes_before = s.nodes;
    const int32_t stat = quiet && depth >= 3 ? quiet_score(s, moves[i], ply) : 0;
    if (!make(s, moves, i, undo, in_check)) continue;
    ++legal;
    if (root && s.report != nullptr) s.report->root_move(moves[i], s.line + legal, s.depth);
    const bool gives_check = checking && mover_in_check_on_sets();

    s.played[ply] = moves[i];
    s.played_piece[ply] = piece;
    const int new_depth = depth - 1;
    int score;
    if (legal == 1) {
      score = -pvs(s, -beta, -alpha, new_depth, true, gives_check);
    } else {
      const bool bad_capture = !quiet && picker.stage() == Stage::BAD_NOISY;
      const int r = depth >= 3 && (quiet || bad_capture) && !in_check && !gives_check
                        ? late_move_reduction(moves[i], picker.stage(), depth, legal, pv_node,
                                              improving, stat)
                        : 0;
      score = -pvs(s, -alpha - 1, -alpha, new_depth - r, true, gives_check);
      if (score > alpha && r > 0) score = -pvs(s, -alpha - 1, -alpha, new_depth, true, gives_check);
      if (score > alpha && score < beta)
        score = -pvs(s, -beta, -alpha, new_depth, true, gives_check);
    }
    unmake_move(moves, i, undo);
    if (s.stop) return 0;

    if (score > best) {
      best = score;
      if (score > alpha) {
        best_move = moves[i];
        record_line(s, ply, moves[i]);
        if (root) {
          s.iteration_best = moves[i];
          s.iteration_score = score;
          s.iteration_best_nodes = s.nodes - nodes_before;
        }
        if (score >= beta) {
          if (quiet) reward_quiet(s, moves[i], tried, tried_count, ply, depth);
          break;
        }
        alpha = score;
      }
    }
    if (quiet && tried_count < TRIED_CAPACITY) tried[tried_count++] = moves[i];
  }

  if (legal == 0) return in_check ? ply - SCORE_INF : 0;
  const int bound = best >= beta ? BOUND_LOWER : best > old_alpha ? BOUND_EXACT : BOUND_UPPER;
  // The root's entry keeps the best line's move, which orders the next depth.
  if (root && s.line > 0) return best;
  s.table->store(pos.pos_key, ply, depth, best, bound, best_move);
  return best;
}

}  // namespace strong
