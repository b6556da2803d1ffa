// The engine's turn and the play commands: sides, force mode, xboard mode,
// clocks and time control, thinking output, the book, statistics, results.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "board/attacks.h"
#include "board/makemove.h"
#include "board/notation.h"
#include "board/position.h"
#include "console/book_use.h"
#include "console/console.h"
#include "console/engine_options.h"
#include "console/listing.h"
#include "console/play.h"
#include "console/xboard.h"
#include "hash/repetition.h"
#include "hash/zobrist.h"
#include "search/clock.h"
#include "search/engine.h"
#include "search/search.h"

namespace {

constexpr double CLOCK_TICKS_PER_SECOND = 1000000.0;

// The position whose result the engine's turn last announced under protocol
// 2: the front end has it, and every later line must not bring it again.
struct ToldResult {
  bool told = false;
  HashKey key{};
  int32_t length = 0;
};
ToldResult told_result;

// The processor clock in the 32 bits the play state keeps; it wraps.
int32_t cpu_now() { return static_cast<int32_t>(static_cast<uint32_t>(std::clock())); }

// The line that ends the engine's turn without a move, or null to play on.
const char* game_over_line() {
  const int result = pos.game_result;
  if (play.engine_side == WHITE && result == RESULT_BLACK_MATES) return "0-1 {Black Mates}";
  if (play.engine_side == BLACK && result == RESULT_WHITE_MATES) return "1-0 {White Mates}";
  if (result == RESULT_STALEMATE) return "1/2-1/2 {Stalemate}";
  if (result == RESULT_FIFTY_MOVES) return "1/2-1/2 {Fifty move rule}";
  if (result == RESULT_REPETITION) return "1/2-1/2 {3 fold repetition}";
  return nullptr;
}

// The line announced after the engine's move when the game has a result.
const char* result_line(int result) {
  switch (result) {
    case RESULT_BLACK_MATES:
      return "0-1 {Black Mates}";
    case RESULT_WHITE_MATES:
      return "1-0 {White Mates}";
    case RESULT_FIFTY_MOVES:
      return "1/2-1/2 {Fifty move rule}";
    case RESULT_REPETITION:
      return "1/2-1/2 {3 fold repetition}";
    default:
      return "1/2-1/2 {Draw}";
  }
}

// Reads one number the way "%ld" does, from *text on, and moves *text past
// it. Values beyond the range are clamped to [low, high]. False, with *text
// unchanged, when no number starts there.
bool read_number(const char*& text, long low, long high, int32_t& value) {
  char* end = nullptr;
  long n = std::strtol(text, &end, 10);
  if (end == text) return false;
  text = end;
  if (n < low) n = low;
  if (n > high) n = high;
  value = static_cast<int32_t>(n);
  return true;
}

// Reads the fraction of a number of seconds ("5" or "0.25") after the whole
// part: centiseconds, the third decimal and beyond dropped.
int32_t read_hundredths(const char*& text) {
  if (*text != '.') return 0;
  ++text;
  int32_t hundredths = 0;
  for (int place = 0; *text >= '0' && *text <= '9'; ++text, ++place) {
    if (place == 0) hundredths += (*text - '0') * 10;
    if (place == 1) hundredths += *text - '0';
  }
  return hundredths;
}

// The side to move changes outside a move: the key must carry the new
// side's key, and an en-passant target left by the other side's double step
// means nothing to the new side (its pawns would "take" an empty cell).
void set_side_to_move(int32_t side) {
  if (pos.to_move == side) return;
  key_xor(pos.pos_key, zobrist.zkey_side[0]);
  key_xor(pos.pos_key, zobrist.zkey_side[1]);
  key_xor(pos.pos_key, zobrist.zkey_ep[pos.ep_target]);
  pos.ep_target = 0;
  pos.to_move = side;
}

// A side may only be given the move when the other side's king is not in
// check: it could take that king, and the game would go on without it (a
// kingless game is one no save file can hold).
bool may_take_move(int32_t side) {
  if (pos.to_move == side) return true;
  const int32_t other_king = side == WHITE ? pos.black_king : pos.white_king;
  if (!attacked_by(other_king, side)) return true;
  std::fprintf(stderr, side == WHITE ? "Black is in check, so White cannot be to move.\n"
                                     : "White is in check, so Black cannot be to move.\n");
  return false;
}

}  // namespace

SearchLimits play_limits() {
  SearchLimits limits;
  limits.book = book_pick;
  if (play.depth_limit > 0) limits.depth = play.depth_limit;
  limits.budget = play.move_time;
  limits.xboard_clocks = play.xboard_on;
  limits.stop_at_once = play.xboard_on && play.protocol >= 2;
  if (play.xboard_on) xboard_root_limits(limits);
  if (play.xboard_on && play.protocol >= 2) limits.overhead = overhead_centis();
  return limits;
}

int overhead_centis() { return (play.move_overhead_ms + 9) / 10; }

Move legal_reply(const Move& after, const Move& reply) {
  if (!move_is_set(reply)) return NULL_MOVE;
  char text[8];
  coord_text(reply, text);
  Move found = NULL_MOVE;
  if (!move_is_set(after)) {
    if (!find_coord_move(text, found)) return NULL_MOVE;
    return found;
  }
  if (pos.key_history_len >= HISTORY_CAPACITY - 2) return NULL_MOVE;
  Move played[1] = {after};
  const Undo undo = make_move(played, 0);
  const bool ok = leaves_king_safe(played, 0) && find_coord_move(text, found);
  unmake_move(played, 0, undo);
  return ok ? found : NULL_MOVE;
}

bool game_too_long() {
  if (pos.key_history_len >= 0 && pos.key_history_len < GAME_MOVE_LIMIT) {
    play.too_long_noted = false;
    return false;
  }
  if (!play.too_long_noted) {
    play.too_long_noted = true;
    std::fprintf(stderr, "The game has reached %d moves, the most a game holds: it ends drawn.\n",
                 GAME_MOVE_LIMIT);
    std::printf("1/2-1/2 {Game too long}\n");
  }
  return true;
}

void begin_move_choice() {
  search.nodes_searched = 0;
  search.qnodes_searched = 0;
  pos.cur_ply = 0;
  clocks.search_start = rtime();
  forget_shown_line();
}

void engine_turn() {
  // A game at the move limit ends once; no search follows.
  if (play.games_unlimited && pos.key_history_len >= GAME_MOVE_LIMIT) forget_irreversible_past();
  if (game_too_long()) return;
  const bool modern = play.xboard_on && play.protocol >= 2;
  if (modern && pos.game_result != RESULT_NONE && told_result.told &&
      told_result.key == pos.pos_key && told_result.length == pos.key_history_len)
    return;
  begin_move_choice();
  play.cpu_start = cpu_now();
  PlayReport console_report;
  SearchReport& report = play.xboard_on && play.protocol >= 2 ? xboard_report() : console_report;
  const Move move = engine_choose_move(report, play_limits());
  play.cpu_end = cpu_now();
  finish_engine_turn(move);
}

void finish_engine_turn(const Move& move) {
  const bool modern = play.xboard_on && play.protocol >= 2;
  // game_result is left as the search set it, so a result stays announced
  // until a new game, a result command or a restored game clears it.
  if (const char* over = game_over_line()) {
    std::printf("%s\n", over);
    if (modern) told_result = ToldResult{true, pos.pos_key, pos.key_history_len};
    return;
  }
  // No move and no result: the position allowed no search at all.
  if (!move_is_set(move)) return;

  char text[8];
  front_end_move_text(move, text);
  if (!play_game_move(move)) return;
  if (repeated_position())
    pos.game_result = RESULT_REPETITION;
  else if (pos.quiet_plies > FIFTY_MOVE_PLIES)
    pos.game_result = RESULT_FIFTY_MOVES;

  if (play.xboard_on)
    std::printf("move %s\n", text);
  else
    std::printf("\n%s\n", text);
  if (pos.game_result != 0) std::printf("%s\n", result_line(pos.game_result));
}

void start_new_game() {
  clocks.show_thinking = false;
  clocks.tc_moves = 60;
  clocks.tc_minutes = 10;
  clocks.tc_base_centis = 0;
  clocks.time_reserve = 0;
  clocks.period_start_len = 0;
  setup_new_game();
  mark_game_start();
  play.manual_mode = false;
  play.engine_side = BLACK;
}

void cmd_xboard() {
  play.xboard_on = true;
  console.diagram_on = false;
  std::signal(SIGINT, SIG_IGN);
  std::printf("\n");
}

void cmd_nodes() {
  const double share = static_cast<double>(search.qnodes_searched) /
                       static_cast<double>(search.nodes_searched) * 100.0;
  std::printf("Number of nodes: %li (%0.2f%% qnodes)\n", static_cast<long>(search.nodes_searched),
              share);
}

void cmd_nps() {
  // The difference is taken modulo 2^32, so a processor clock that wrapped
  // between the two readings still gives the time in between.
  const uint32_t ticks =
      static_cast<uint32_t>(play.cpu_end) - static_cast<uint32_t>(play.cpu_start);
  play.last_elapsed = static_cast<double>(ticks) / CLOCK_TICKS_PER_SECOND;
  play.last_nps = static_cast<double>(search.nodes_searched) /
                  static_cast<double>(static_cast<float>(play.last_elapsed));
  if (play.last_elapsed == 0) {
    std::printf("NPS: N/A\n");
    return;
  }
  std::printf("NPS: %ld\n", static_cast<long>(play.last_nps));
}

void cmd_post() {
  clocks.show_thinking = !clocks.show_thinking;
  if (play.xboard_on) clocks.show_thinking = true;
}

void cmd_white() {
  if (!may_take_move(WHITE)) return;
  const bool changed = pos.to_move != WHITE;
  set_side_to_move(WHITE);
  play.engine_side = BLACK;
  // No move gave the turn away, so a takeback cannot reach behind this.
  if (changed) mark_game_start();
}

void cmd_black() {
  if (!may_take_move(BLACK)) return;
  const bool changed = pos.to_move != BLACK;
  set_side_to_move(BLACK);
  play.engine_side = WHITE;
  if (changed) mark_game_start();
}

void cmd_book() {
  play.book_enabled = !play.book_enabled;
  if (console.command_depth == 0)
    std::printf(play.book_enabled ? "Book usage is now ON.\n" : "Book usage is now OFF.\n");
}

void cmd_force() {
  play.manual_mode = !play.manual_mode;
  if (!play.manual_mode) {
    play.engine_side = 1 - pos.to_move;
    if (console.command_depth == 0) std::printf("Single player mode.  Your move.\n");
  } else if (console.command_depth == 0) {
    std::printf("Two player mode.\n");
  }
}

void cmd_go() {
  // Asked to play, the engine says a finished game's result again.
  told_result.told = false;
  play.manual_mode = false;
  play.engine_side = pos.to_move;
}

void cmd_time(const char* args) {
  if (args && read_number(args, INT32_MIN, INT32_MAX, clocks.engine_clock))
    clocks.clock_known = true;
}

void cmd_otim(const char* args) {
  if (args) read_number(args, INT32_MIN, INT32_MAX, clocks.opponent_clock);
}

void cmd_level(const char* args) {
  // On every way out: the reserve of the old control may be more than one
  // period of the new one.
  struct ClampOnReturn {
    ~ClampOnReturn() { clamp_reserve_to_period(); }
  } clamp_on_return;
  if (!args) return;
  // Minutes and seconds are clamped so that the clocks in centiseconds fit.
  int32_t moves = -1;
  int32_t minutes = 0;
  int32_t seconds = 0;
  if (!read_number(args, INT32_MIN, INT32_MAX, moves)) return;
  if (moves >= 0) clocks.tc_moves = moves;
  clocks.period_start_len = pos.key_history_len;
  if (!read_number(args, INT32_MIN, INT32_MAX / CENTIS_PER_MINUTE, minutes)) return;
  // The base may be minutes:seconds, as xboard writes a base below a minute
  // or with odd seconds ("0:30", "2:30").
  int32_t base_seconds = 0;
  if (*args == ':' && minutes >= 0) {
    ++args;
    if (!read_number(args, 0, INT32_MAX / CENTIS_PER_SECOND, base_seconds)) return;
  }
  const int64_t base =
      int64_t{minutes} * CENTIS_PER_MINUTE + int64_t{base_seconds} * CENTIS_PER_SECOND;
  if (base <= 0 || (minutes <= 0 && base_seconds == 0)) return;
  const int32_t base_centis = base > INT32_MAX ? INT32_MAX / CENTIS_PER_MINUTE * CENTIS_PER_MINUTE
                                               : static_cast<int32_t>(base);
  clocks.tc_minutes = minutes;
  clocks.tc_base_centis = base_seconds == 0 ? 0 : base_centis;
  clocks.engine_clock = base_centis;
  clocks.opponent_clock = base_centis;
  // The increment may have a fraction of a second ("0.1").
  if (*args == ':') return;
  const char* increment = args;
  while (*increment == ' ' || *increment == '\t') ++increment;
  const bool negative = *increment == '-';
  if (read_number(args, INT32_MIN / CENTIS_PER_SECOND, INT32_MAX / CENTIS_PER_SECOND, seconds)) {
    // A clamped value keeps no fraction, so the sum stays in range.
    const bool clamped =
        seconds == INT32_MAX / CENTIS_PER_SECOND || seconds == INT32_MIN / CENTIS_PER_SECOND;
    const int32_t hundredths = clamped ? 0 : read_hundredths(args);
    clocks.tc_increment = seconds * CENTIS_PER_SECOND + (negative ? -hundredths : hundredths);
  }
}

void cmd_result() {
  announce_game_end();
  // Under protocol 2 a result only says that the game is over: the front
  // end may still take moves back or play on from its position, and begins
  // the next game with new. The engine stops and waits in force mode.
  if (play.xboard_on && play.protocol >= 2) {
    play.manual_mode = true;
    return;
  }
  start_new_game();
}

void cmd_style(const char* args) {
  while (args != nullptr && *args == ' ') ++args;
  if (args == nullptr || *args == '\0') {
    if (!play.xboard_on) std::printf("Style: %s\n", style_name(search_style));
    return;
  }
  std::string why;
  if (!find_engine_option("Style")->set(args, why)) {
    std::fprintf(stderr, "Unknown style %s (classic or strong)\n", args);
    return;
  }
  if (console.command_depth == 0 && !play.xboard_on)
    std::printf("Style is now %s.\n", style_name(search_style));
}
