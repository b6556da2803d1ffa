// The UCI front end: its own loop over the same engine. Positions come whole
// with every "position" command, so the game record is rebuilt each time;
// "go" turns the clocks it is given into the budget arithmetic of xboard's
// clocks, capped by the clock share.
#include "console/uci.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/fen.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/position.h"
#include "console/book_use.h"
#include "console/console.h"
#include "console/engine_options.h"
#include "console/input.h"
#include "console/options.h"
#include "console/play.h"
#include "grelm_version.h"
#include "hash/tt.h"
#include "search/clock.h"
#include "search/engine.h"
#include "search/ordering.h"
#include "search/search.h"

namespace {

constexpr int UCI_LINE_CAPACITY = 1 << 16;  // a "position" line of a long game
constexpr int64_t MILLIS_PER_CENTI = 10;
constexpr int32_t MOVETIME_MARGIN = 2;   // centiseconds a fixed move time keeps for its overhead
constexpr int DEEP_SHOWN_ITERATION = 5;  // new best moves within an iteration from this depth on
constexpr int64_t CURRMOVE_AFTER_MILLIS = 1000;  // the root moves are shown after this
constexpr int64_t CURRMOVE_GAP_MILLIS = 250;     // and at most this often

const char* const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// The UCI front end's state.
struct UciState {
  int64_t node_limit = 0;       // "go nodes": stop beyond this many nodes; 0: none
  bool quit_after = false;      // "quit" arrived during the search
  bool chess960 = false;        // UCI_Chess960: positions are Chess960 games'
  bool position_given = false;  // a position command came: the board is the front end's
};

UciState uci;

std::vector<std::string> words_of(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

int32_t to_centis(int64_t millis) {
  const int64_t c = millis / MILLIS_PER_CENTI;
  if (c > INT32_MAX) return INT32_MAX;
  if (c < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(c);
}

void print_identity() {
  std::printf("id name Grelm %s\n", GRELM_VERSION);
  std::printf("id author The Grelm developers\n");
  for (const EngineOption& option : ENGINE_OPTIONS)
    std::printf("%s\n", uci_option_line(option).c_str());
  std::printf("option name UCI_Chess960 type check default false\n");
  std::printf("uciok\n");
}

// "setoption name NAME [value VALUE]"; names are matched without regard to case.
void set_option(const std::string& line) {
  const size_t name_at = line.find(" name ");
  if (name_at == std::string::npos) {
    std::printf("info string setoption needs a name\n");
    return;
  }
  const size_t value_at = line.find(" value ", name_at);
  std::string name = line.substr(
      name_at + 6, value_at == std::string::npos ? std::string::npos : value_at - (name_at + 6));
  std::string value = value_at == std::string::npos ? "" : line.substr(value_at + 7);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  while (!value.empty() && value.back() == ' ') value.pop_back();
  while (!value.empty() && value.front() == ' ') value.erase(0, 1);
  std::string lowered = name;
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

  if (const EngineOption* option = find_engine_option(name)) {
    std::string why;
    if (!option->set(value, why)) std::printf("info string %s\n", why.c_str());
  } else if (lowered == "uci_chess960") {
    // Castling moves are then written as the king taking its own rook.
    if (value == "true" || value == "false") {
      uci.chess960 = value == "true";
      // Before any position command the board is the start, which is then
      // read as the option says, so that its castlings are written that way.
      if (!uci.position_given) read_playable_fen(START_FEN, uci.chess960);
    } else {
      std::printf("info string UCI_Chess960 must be true or false\n");
    }
  } else {
    std::printf("info string Unknown option: %s\n", name.c_str());
  }
}

// "position startpos|fen FEN [moves M...]": all or nothing. A refused
// position leaves the engine without one, so that no search answers for a
// board the front end does not show.
void set_position(const std::vector<std::string>& words) {
  uci.position_given = true;
  const Position saved = pos;
  const PlayState saved_play = play;
  const auto refuse = [&](const std::string& why) {
    pos = saved;
    play = saved_play;
    play.no_position = true;
    std::printf("info string %s\n", why.c_str());
  };

  size_t i = 1;
  std::string fen;
  if (i < words.size() && words[i] == "startpos") {
    fen = START_FEN;
    ++i;
  } else if (i < words.size() && words[i] == "fen") {
    for (++i; i < words.size() && words[i] != "moves"; ++i)
      fen += (fen.empty() ? "" : " ") + words[i];
  } else {
    refuse("position needs startpos or fen");
    return;
  }
  const FenResult r = read_playable_fen(fen.c_str(), uci.chess960);
  if (!r.ok()) {
    refuse(std::string("Illegal position: ") + r.error);
    return;
  }
  play.played_count = 0;
  play.record_full_noted = false;
  if (i < words.size() && words[i] != "moves") {
    refuse("Unexpected word in position: " + words[i]);
    return;
  }
  for (++i; i < words.size(); ++i) {
    Move move;
    if (words[i].size() > 5 || !find_coord_move(words[i].c_str(), move)) {
      refuse("Illegal move in position: " + words[i]);
      return;
    }
    play_game_move(move);
  }
  pos.game_result = RESULT_NONE;
  play.no_position = false;
}

// The info line of a line of the search: its depth, score (with its bound
// when the line fell outside its window), counts and variation.
std::string info_text(const ThinkingLine& line) {
  const int64_t millis = int64_t{line.centis} * MILLIS_PER_CENTI;
  // The classic count, an int32_t, runs on modulo 2^32.
  const int64_t nodes = line.nodes >= 0 ? line.nodes : static_cast<uint32_t>(line.nodes);
  const int64_t nps = millis > 0 ? nodes * 1000 / millis : 0;
  char part[160];
  std::snprintf(part, sizeof part, "info depth %d seldepth %d multipv %d score ", line.depth,
                line.seldepth > 0 ? line.seldepth : line.depth, line.multipv);
  std::string text = part;
  const int mate = mate_in_moves(line.score);
  std::snprintf(part, sizeof part, mate != 0 ? "mate %d" : "cp %d", mate != 0 ? mate : line.score);
  text += part;
  if (line.bound == ThinkingLine::Bound::LOWER) text += " lowerbound";
  if (line.bound == ThinkingLine::Bound::UPPER) text += " upperbound";
  std::snprintf(part, sizeof part, " nodes %lu nps %ld hashfull %d tbhits 0 time %ld pv",
                static_cast<unsigned long>(nodes), static_cast<long>(nps), engine_hashfull(),
                static_cast<long>(millis));
  text += part;
  char move[16];
  for (int i = 0; i < line.pv_count; ++i) {
    coord_text(line.pv[i], move);
    text += ' ';
    text += move;
  }
  return text;
}

class UciReport : public SearchReport {
 public:
  explicit UciReport(bool pondering, const SearchLimits& hit_limits = SearchLimits{})
      : pondering_(pondering), hit_limits_(hit_limits) {}

  void thinking(const ThinkingLine& line) override {
    // The best variation's first two moves, for the ponder move of bestmove.
    if (line.multipv <= 1) {
      pv_first_ = line.pv_count > 0 ? line.pv[0] : NULL_MOVE;
      pv_second_ = line.pv_count > 1 ? line.pv[1] : NULL_MOVE;
    }
    if (!line.iteration_done && line.depth < DEEP_SHOWN_ITERATION) return;
    // A root drawn by repetition has no variation: nothing to show.
    if (line.pv_count == 0) return;
    const std::string text = info_text(line);
    // A new best move that stays best to the end of its iteration would
    // give the same line twice.
    if (text == last_line_) return;
    last_line_ = text;
    std::printf("%s\n", text.c_str());
  }
  void window_fail(const ThinkingLine& line) override {
    std::printf("%s\n", info_text(line).c_str());
  }
  // The root move under way, once the search has run a second, and then
  // a few times a second at most.
  void root_move(const Move& move, int number, int depth) override {
    const int64_t millis = int64_t{centis_between(rtime(), started_)} * MILLIS_PER_CENTI;
    if (millis < CURRMOVE_AFTER_MILLIS || millis - currmove_shown_ < CURRMOVE_GAP_MILLIS) return;
    currmove_shown_ = millis;
    char text[8];
    coord_text(move, text);
    std::printf("info depth %d currmove %s currmovenumber %d\n", depth, text, number);
  }
  void book_move(const Move& move) override {
    char text[8];
    coord_text(move, text);
    std::printf("info string book move %s\n", text);
  }
  // A stop once heard holds for every search of the same go, so that one
  // "stop" always gives one "bestmove".
  bool stop_requested() override {
    if (stopped_) return true;
    if (uci.node_limit > 0 && nodes_so_far() >= uci.node_limit) return true;
    return read_commands();
  }
  // Reads the commands that have come: true once one of them ends the search.
  bool read_commands() {
    stopped_ = read_ahead([this](const std::string& line) {
      const std::vector<std::string> w = words_of(line);
      const std::string first = w.empty() ? "" : w[0];
      if (first == "isready") {
        std::printf("readyok\n");
        return AheadDecision{false, false};
      }
      if (first == "stop") return AheadDecision{false, true};
      // The ponder search goes on as the search of the move; one that has
      // already ended is answered at once.
      if (first == "ponderhit") {
        if (pondering_ && !ponderhit_ && searching_) engine_ponderhit(hit_limits_);
        ponderhit_ = true;
        return AheadDecision{false, false};
      }
      if (first == "quit") return AheadDecision{true, true};
      return AheadDecision{true, false};
    });
    return stopped_;
  }
  // An infinite search that ends by itself (a mate found, a root without
  // moves) answers only once the front end says so: stop, quit, the end of
  // the input or, after go ponder, ponderhit.
  void wait_for_stop() {
    while (!stopped_ && !(pondering_ && ponderhit_)) {
      wait_for_input();
      read_commands();
    }
  }
  void set_searching(bool on) { searching_ = on; }
  // A ponder search that ponderhit made the search of the move.
  bool hit() const { return pondering_ && ponderhit_; }
  // The move after best in the last variation that began with it, when it is
  // legal there.
  Move ponder_move(const Move& best) const {
    if (!move_is_set(best) || !moves_match(best, pv_first_)) return NULL_MOVE;
    return legal_reply(best, pv_second_);
  }

 private:
  // The search's node count, which runs on modulo 2^32, with its turns
  // counted: it is read far more often than 2^31 nodes apart, so a fall by
  // more than that is a turn (and a smaller one a new search of the same go,
  // which counts from 0).
  int64_t nodes_so_far() {
    const uint32_t now = static_cast<uint32_t>(search.nodes_searched);
    if (now < last_count_ && last_count_ - now > (uint32_t{1} << 31)) ++count_turns_;
    last_count_ = now;
    return (count_turns_ << 32) + now;
  }

  bool pondering_;
  TimeRecord started_ = rtime();  // the go: the time the currmove lines count from
  int64_t count_turns_ = 0;
  uint32_t last_count_ = 0;
  SearchLimits hit_limits_;  // the search ponderhit turns the ponder search into
  std::string last_line_;    // the last info line with a pv
  int64_t currmove_shown_ = -CURRMOVE_GAP_MILLIS;  // when the last currmove line was shown
  bool stopped_ = false;
  bool ponderhit_ = false;
  bool searching_ = false;  // a search is under way (not the wait after it)
  Move pv_first_ = NULL_MOVE, pv_second_ = NULL_MOVE;
};

// Reads the number after a go keyword into [low, high]; false for anything
// that is not a whole decimal number.
bool read_go_number(const std::string& text, int64_t low, int64_t high, int64_t& value) {
  if (!whole_number(text, value)) return false;
  if (value < low) value = low;
  if (value > high) value = high;
  return true;
}

// What "go" asks for. A limit below zero asks for a move at once; zero
// depth, nodes or mate is no limit, as for stockfish.
struct GoRequest {
  bool wtime_given = false, btime_given = false;
  int64_t wtime = 0, btime = 0, winc = 0, binc = 0, movestogo = 0;
  bool movetime_given = false;
  int64_t movetime = 0;
  int64_t depth = 0, nodes = 0, mate = 0;
  bool infinite = false, ponder = false;
  bool at_once = false;
  std::vector<std::string> searchmoves;  // the words after "searchmoves"
};

// The words that end the move list of searchmoves.
bool is_go_keyword(const std::string& w) {
  static const char* const keywords[] = {"wtime",     "btime",    "winc",   "binc",
                                         "movestogo", "depth",    "nodes",  "mate",
                                         "movetime",  "infinite", "ponder", "searchmoves"};
  for (const char* k : keywords)
    if (w == k) return true;
  return false;
}

// False, with the message and "bestmove 0000" printed, for a keyword
// without its number.
bool read_go(const std::vector<std::string>& words, GoRequest& go) {
  constexpr int64_t MAX_MILLIS = int64_t{INT32_MAX} * MILLIS_PER_CENTI;
  constexpr int64_t MAX_COUNT = int64_t{1} << 40;
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string& w = words[i];
    int64_t* target = nullptr;
    int64_t low = -1, high = MAX_COUNT;
    if (w == "wtime") {
      target = &go.wtime;
      go.wtime_given = true;
    }
    if (w == "btime") {
      target = &go.btime;
      go.btime_given = true;
    }
    if (w == "wtime" || w == "btime" || w == "movetime") low = -MAX_MILLIS, high = MAX_MILLIS;
    // An increment below zero is none.
    if (w == "winc") target = &go.winc, low = 0, high = MAX_MILLIS;
    if (w == "binc") target = &go.binc, low = 0, high = MAX_MILLIS;
    if (w == "movestogo") target = &go.movestogo, low = 0, high = INT32_MAX;
    if (w == "movetime") {
      target = &go.movetime;
      go.movetime_given = true;
    }
    if (w == "depth") target = &go.depth;
    if (w == "nodes") target = &go.nodes;
    if (w == "mate") target = &go.mate, high = MAX_ITERATION;
    if (w == "infinite") go.infinite = true;
    if (w == "ponder") go.ponder = true;
    if (w == "searchmoves")
      while (i + 1 < words.size() && !is_go_keyword(words[i + 1]))
        go.searchmoves.push_back(words[++i]);
    if (target == nullptr) continue;
    if (i + 1 >= words.size() || !read_go_number(words[i + 1], low, high, *target)) {
      std::printf("info string go: %s needs a number\n", w.c_str());
      std::printf("bestmove 0000\n");
      return false;
    }
    ++i;
  }
  const bool white = pos.to_move == WHITE;
  const bool own_given = white ? go.wtime_given : go.btime_given;
  const int64_t own = white ? go.wtime : go.btime;
  go.at_once = (own_given && own < 0) || (go.movetime_given && go.movetime < 0) || go.depth < 0 ||
               go.nodes < 0 || go.mate < 0;
  return true;
}

void go(const std::vector<std::string>& words) {
  GoRequest request;
  if (!read_go(words, request)) return;
  if (play.no_position) {
    std::printf("info string No position to search: the last one was refused\n");
    // An infinite search answers at stop even when there is nothing to search.
    if (request.infinite || request.ponder) UciReport(request.ponder).wait_for_stop();
    std::printf("bestmove 0000\n");
    return;
  }

  SearchLimits limits;
  limits.stop_at_once = true;
  limits.use_book = true;
  limits.book = book_pick;
  const bool white = pos.to_move == WHITE;
  const bool own_given = white ? request.wtime_given : request.btime_given;
  const bool other_given = white ? request.btime_given : request.wtime_given;
  int64_t own = white ? request.wtime : request.btime;
  const int64_t other = white ? request.btime : request.wtime;
  // Only the other side's clock given: the engine's is taken to be the same.
  if (!own_given && other_given) own = other;
  const bool clock_given = own_given || other_given;
  const bool infinite = request.infinite || request.ponder;
  const bool timed = clock_given || request.movetime_given;
  if (clock_given) {
    clocks.engine_clock = to_centis(own < 0 ? 0 : own);
    clocks.opponent_clock = to_centis(other_given ? (other < 0 ? 0 : other) : own);
    clocks.tc_increment = to_centis(white ? request.winc : request.binc);
    clocks.clock_known = true;
    clocks.time_reserve = 0;
    if (request.movestogo > 0) {
      // The rest of the clock is the period, spread over the moves to go.
      clocks.tc_moves = static_cast<int32_t>(request.movestogo);
      clocks.tc_base_centis = clocks.engine_clock > 0 ? clocks.engine_clock : 1;
    } else {
      clocks.tc_moves = 0;
    }
  }
  if (request.movetime_given && request.movetime >= 0) {
    limits.budget = fixed_time_budget(to_centis(request.movetime), MOVETIME_MARGIN);
  }
  int64_t depth = request.depth;
  // A mate in N is found within 2N iterations.
  if (request.mate > 0 && (depth <= 0 || depth > 2 * request.mate)) depth = 2 * request.mate;
  if (depth > 0) limits.depth = depth > MAX_SEARCH_PLY ? MAX_SEARCH_PLY : static_cast<int>(depth);
  uci.node_limit = request.nodes > 0 ? request.nodes : 0;
  limits.overhead = overhead_centis();
  // What the search becomes at ponderhit: the same go without ponder.
  SearchLimits hit_limits = limits;
  const auto finish_limits = [&](SearchLimits& l, bool endless) {
    l.use_clock = timed && !endless;
    if (!l.use_clock) l.use_book = !endless && depth == 0 && request.nodes == 0;
    if (request.at_once) {
      // One iteration, and the clock of a move with no time at all.
      l.depth = 1;
      l.use_clock = true;
      l.budget = 0;
      l.use_book = !endless;
    }
  };
  finish_limits(limits, infinite);
  finish_limits(hit_limits, request.infinite);

  // searchmoves: the legal moves named; the others are said and left out.
  std::vector<Move> root_moves;
  std::string refused;
  for (const std::string& w : request.searchmoves) {
    Move move;
    if (w.size() <= 5 && find_coord_move(w.c_str(), move))
      root_moves.push_back(move);
    else
      refused += " " + w;
  }
  if (!refused.empty())
    std::printf("info string searchmoves: not legal here, left out:%s\n", refused.c_str());
  if (!request.searchmoves.empty() && root_moves.empty())
    std::printf("info string searchmoves: no legal move named, all moves are searched\n");
  limits.root_moves = root_moves.data();
  limits.root_move_count = static_cast<int>(root_moves.size());
  limits.multi_pv = play.multi_pv;
  hit_limits.root_moves = limits.root_moves;
  hit_limits.root_move_count = limits.root_move_count;
  hit_limits.multi_pv = limits.multi_pv;
  if (play.multi_pv > 1 && search_style == SearchStyle::CLASSIC)
    std::printf("info string MultiPV: the classic style shows one line\n");

  begin_move_choice();
  UciReport report(request.ponder, hit_limits);
  Move best = NULL_MOVE;
  if (count_legal_moves() == 0) {
    // Nothing to search: the score of the end, as stockfish gives it.
    std::printf("info depth 0 score %s\n", mover_in_check() ? "mate 0" : "cp 0");
  } else {
    report.set_searching(true);
    best = engine_choose_move(report, limits);
    // The search gives no move for a position it scores as drawn by
    // repetition or the fifty-move rule; under UCI the front end judges
    // draws, so the move comes from a search that does not claim them.
    if (!move_is_set(best)) {
      const int32_t quiet = pos.quiet_plies;
      pos.quiet_plies = 0;
      SearchLimits again = report.hit() ? hit_limits : limits;
      again.use_book = false;
      if (report.hit()) begin_move_choice();
      best = engine_choose_move(report, again);
      pos.quiet_plies = quiet;
    }
    report.set_searching(false);
    if (!move_is_set(best)) best = first_allowed_move(limits.root_moves, limits.root_move_count);
  }
  if (infinite) report.wait_for_stop();
  pos.game_result = RESULT_NONE;
  uci.node_limit = 0;
  char text[8] = "0000";
  if (move_is_set(best)) coord_text(best, text);
  const Move reply = report.ponder_move(best);
  if (move_is_set(reply)) {
    char reply_text[8];
    coord_text(reply, reply_text);
    std::printf("bestmove %s ponder %s\n", text, reply_text);
  } else {
    std::printf("bestmove %s\n", text);
  }
}

void new_game() {
  setup_new_game();
  play.no_position = false;
  play.played_count = 0;
  engine_new_game();
}

}  // namespace

void run_uci() {
  play.xboard_on = false;
  play.uci_on = true;
  play.games_unlimited = true;
  console.diagram_on = false;
  // The console's prompt is still open on its line; the GUI reads whole lines.
  std::printf("\n");
  print_identity();
  static char line[UCI_LINE_CAPACITY];
  for (;;) {
    const bool whole = read_line(line, UCI_LINE_CAPACITY, stdin);
    if (console.input_ended) exit_program(0);
    if (!whole) {
      std::printf("info string Line too long (at most %d characters)\n", UCI_LINE_CAPACITY - 1);
      continue;
    }
    const std::string text = line;
    const std::vector<std::string> words = words_of(text);
    if (words.empty()) continue;
    const std::string& command = words[0];
    if (command == "quit") {
      exit_program(0);
    } else if (command == "uci") {
      print_identity();
    } else if (command == "isready") {
      std::printf("readyok\n");
    } else if (command == "setoption") {
      set_option(text);
    } else if (command == "ucinewgame") {
      new_game();
    } else if (command == "position") {
      set_position(words);
    } else if (command == "go") {
      go(words);
    } else if (command == "stop" || command == "ponderhit" || command == "debug" ||
               command == "register") {
      // Nothing is searching, so nothing to stop; no debugging or registration.
    } else {
      std::printf("info string Unknown command: %s\n", command.c_str());
    }
  }
}
