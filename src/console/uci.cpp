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

#include "board/fen.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/position.h"
#include "console/book_use.h"
#include "console/console.h"
#include "console/input.h"
#include "console/options.h"
#include "console/play.h"
#include "grelm_version.h"
#include "hash/tt.h"
#include "search/clock.h"
#include "search/search.h"

namespace {

constexpr int UCI_LINE_CAPACITY = 1 << 16;  // a "position" line of a long game
constexpr int MAX_HASH_MB = 4096;
constexpr int64_t MILLIS_PER_CENTI = 10;
constexpr int32_t MOVETIME_MARGIN = 2;   // centiseconds a fixed move time keeps for its overhead
constexpr int DEEP_SHOWN_ITERATION = 5;  // new best moves within an iteration from this depth on

const char* const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// The UCI front end's state.
struct UciState {
  int64_t node_limit = 0;   // "go nodes": stop beyond this many nodes; 0: none
  bool quit_after = false;  // "quit" arrived during the search
};

UciState uci;

std::vector<std::string> words_of(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

// Reads a whole decimal number; false for anything else.
bool read_long(const std::string& text, int64_t& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  const long long n = std::strtoll(text.c_str(), &end, 10);
  if (*end != '\0') return false;
  value = n;
  return true;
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
  std::printf("option name Hash type spin default 8 min 1 max %d\n", MAX_HASH_MB);
  std::printf("option name OwnBook type check default true\n");
  std::printf("option name BookFile type string default grelm.obk\n");
  std::printf("option name Clear Hash type button\n");
  std::printf("option name Style type combo default classic var classic var strong\n");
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
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

  if (name == "hash") {
    int64_t mb = 0;
    if (!read_long(value, mb) || mb < 1 || mb > MAX_HASH_MB) {
      std::printf("info string Hash must be 1 to %d\n", MAX_HASH_MB);
      return;
    }
    if (resize_table(static_cast<int32_t>(mb))) return;
    std::printf("info string Not enough memory for %ld MB\n", static_cast<long>(mb));
  } else if (name == "ownbook") {
    if (value == "true")
      play.book_enabled = true;
    else if (value == "false")
      play.book_enabled = false;
    else
      std::printf("info string OwnBook must be true or false\n");
  } else if (name == "bookfile") {
    if (value.empty() || value.size() >= PATH_CAPACITY) {
      std::printf("info string BookFile must be 1 to %d characters\n", PATH_CAPACITY - 1);
      return;
    }
    // The default name, which front ends send back, means the default book.
    if (value == "grelm.obk")
      find_default_book();
    else
      std::snprintf(console.book_path, PATH_CAPACITY, "%s", value.c_str());
  } else if (name == "clear hash") {
    tt_clear();
  } else if (name == "style") {
    if (value == "classic")
      search_style = SearchStyle::CLASSIC;
    else if (value == "strong")
      search_style = SearchStyle::STRONG;
    else
      std::printf("info string Style must be classic or strong\n");
  } else {
    std::printf("info string Unknown option: %s\n", name.c_str());
  }
}

// "position startpos|fen FEN [moves M...]": all or nothing.
void set_position(const std::vector<std::string>& words) {
  const Position saved = pos;
  const PlayState saved_play = play;
  const auto refuse = [&](const std::string& why) {
    pos = saved;
    play = saved_play;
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
  const FenResult r = read_fen(fen.c_str());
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
    if (pos.key_history_len >= GAME_MOVE_LIMIT) {
      refuse("Game too long: a game holds at most " + std::to_string(GAME_MOVE_LIMIT) + " moves");
      return;
    }
    play_game_move(move);
  }
  pos.game_result = RESULT_NONE;
}

class UciReport : public SearchReport {
 public:
  void thinking(const ThinkingLine& line) override {
    if (!line.iteration_done && line.depth < DEEP_SHOWN_ITERATION) return;
    const int64_t millis = int64_t{line.centis} * MILLIS_PER_CENTI;
    const uint32_t nodes = static_cast<uint32_t>(line.nodes);
    const int64_t nps = millis > 0 ? int64_t{nodes} * 1000 / millis : 0;
    std::printf("info depth %d score ", line.depth);
    const int mate = mate_in_moves(line.score);
    if (mate != 0)
      std::printf("mate %d", mate);
    else
      std::printf("cp %d", line.score);
    std::printf(" time %ld nodes %lu nps %ld pv", static_cast<long>(millis),
                static_cast<unsigned long>(nodes), static_cast<long>(nps));
    char text[16];
    for (int i = 0; i < line.pv_count; ++i) {
      coord_text(line.pv[i], text);
      std::printf(" %s", text);
    }
    std::printf("\n");
  }
  void book_move(const Move& move) override {
    char text[8];
    coord_text(move, text);
    std::printf("info string book move %s\n", text);
  }
  bool stop_requested() override {
    if (uci.node_limit > 0 && static_cast<uint32_t>(search.nodes_searched) >= uci.node_limit)
      return true;
    return read_ahead([](const std::string& line) {
      const std::vector<std::string> w = words_of(line);
      const std::string first = w.empty() ? "" : w[0];
      if (first == "isready") {
        std::printf("readyok\n");
        return AheadDecision{false, false};
      }
      if (first == "stop") return AheadDecision{false, true};
      if (first == "ponderhit") return AheadDecision{false, false};
      if (first == "quit") return AheadDecision{true, true};
      return AheadDecision{true, false};
    });
  }
};

void go(const std::vector<std::string>& words) {
  int64_t wtime = -1, btime = -1, winc = 0, binc = 0, movestogo = 0, movetime = -1, depth = 0,
          nodes = 0;
  bool infinite = false;
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string& w = words[i];
    int64_t* target = nullptr;
    if (w == "wtime") target = &wtime;
    if (w == "btime") target = &btime;
    if (w == "winc") target = &winc;
    if (w == "binc") target = &binc;
    if (w == "movestogo") target = &movestogo;
    if (w == "movetime") target = &movetime;
    if (w == "depth") target = &depth;
    if (w == "nodes") target = &nodes;
    if (w == "mate") target = &depth;  // a mate in N is found within 2N iterations
    if (w == "infinite" || w == "ponder") infinite = true;
    if (target == nullptr) continue;
    if (i + 1 >= words.size() || !read_long(words[i + 1], *target)) {
      std::printf("info string go: %s needs a number\n", w.c_str());
      std::printf("bestmove 0000\n");
      return;
    }
    if (w == "mate") *target *= 2;
    ++i;
  }

  SearchLimits limits;
  limits.use_book = true;
  limits.book = book_pick;
  const bool white = pos.to_move == WHITE;
  int64_t own = white ? wtime : btime;
  const int64_t other = white ? btime : wtime;
  // Only the other side's clock given: the engine's is taken to be the same.
  if (own < 0) own = other;
  const bool timed = own >= 0 || movetime >= 0;
  if (own >= 0) {
    clocks.engine_clock = to_centis(own);
    clocks.opponent_clock = to_centis(other >= 0 ? other : own);
    clocks.tc_increment = to_centis(white ? winc : binc);
    clocks.clock_known = true;
    clocks.time_reserve = 0;
    if (movestogo > 0) {
      // The rest of the clock is the period, spread over the moves to go.
      clocks.tc_moves = movestogo > INT32_MAX ? INT32_MAX : static_cast<int32_t>(movestogo);
      clocks.tc_base_centis = clocks.engine_clock > 0 ? clocks.engine_clock : 1;
    } else {
      clocks.tc_moves = 0;
    }
  }
  if (movetime >= 0) {
    limits.budget = fixed_time_budget(to_centis(movetime), MOVETIME_MARGIN);
  }
  if (depth > 0) limits.depth = depth > MAX_SEARCH_PLY ? MAX_SEARCH_PLY : static_cast<int>(depth);
  uci.node_limit = nodes > 0 ? nodes : 0;
  limits.use_clock = timed && !infinite;
  if (!limits.use_clock) limits.use_book = !infinite && depth == 0 && nodes == 0;

  begin_move_choice();
  UciReport report;
  Move best = choose_move(report, limits);
  // The search gives no move for a position it scores as drawn by
  // repetition or the fifty-move rule; under UCI the front end judges draws,
  // so the move comes from a search that does not claim them.
  if (!move_is_set(best) && count_legal_moves() > 0) {
    const int32_t quiet = pos.quiet_plies;
    pos.quiet_plies = 0;
    limits.use_book = false;
    best = choose_move(report, limits);
    pos.quiet_plies = quiet;
  }
  pos.game_result = RESULT_NONE;
  uci.node_limit = 0;
  char text[8] = "0000";
  if (move_is_set(best)) coord_text(best, text);
  std::printf("bestmove %s\n", text);
}

void new_game() {
  setup_new_game();
  play.played_count = 0;
  tt_clear();
}

}  // namespace

void run_uci() {
  play.xboard_on = false;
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
