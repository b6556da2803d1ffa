// xboard: the protocol-2 commands, edit mode, takebacks, analysis, and the
// stop test that reads ahead while the engine thinks. Protocol 1 keeps the
// console loop's own handling; only lines it ignores reach this file.
#include "console/xboard.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/fen.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/position.h"
#include "console/book_use.h"
#include "console/console.h"
#include "console/engine_options.h"
#include "console/input.h"
#include "console/play.h"
#include "grelm_version.h"
#include "search/clock.h"
#include "search/engine.h"
#include "search/ordering.h"
#include "search/search.h"

namespace {

constexpr int32_t ST_MARGIN = 20;  // centiseconds an "st" move keeps back for its own overhead
constexpr int MAX_ST_SECONDS = 1000000;

// The xboard front end's own state.
struct XboardState {
  bool editing = false;          // inside edit mode, until "."
  int32_t edit_colour = WHITE;   // colour of the pieces edit lines place
  char edit_board[64] = {};      // FEN letters by square a1..h8, '\0' for empty
  bool analyzing = false;        // analyze mode, until "exit"
  bool analysis_fresh = false;   // the position has changed since the last analysis search
  ThinkingLine last{};           // the last thinking line of the analysis, for "."
  HashKey analysed_key{};        // the position the last analysis search was of
  int32_t analysed_length = -1;  // and its key_history_len
  int32_t root_moves = 0;        // legal moves of the analysed position
  bool chess960 = false;         // "variant fischerandom" until "new": positions are Chess960's
  // exclude and include: the root moves the searches of one position leave
  // out, until the position changes or "include all".
  Move excluded[MOVE_LIST_CAPACITY] = {};
  int32_t excluded_count = 0;
  HashKey excluded_key{};                 // the position they were given in
  int32_t excluded_length = -1;           // and its key_history_len
  Move allowed[MOVE_LIST_CAPACITY] = {};  // the legal moves not left out, for a search
  bool hard = false;                      // "hard" until "easy": ponder on the opponent's time
  // The reply the engine's last searched move expects, from its variation:
  // pondered once, in the position after that move.
  Move guess = NULL_MOVE;
  HashKey guess_key{};        // the position the move was chosen in
  int32_t guess_length = -1;  // and its key_history_len
};

XboardState xb;

bool word_is(const char* line, const char* word) {
  const size_t n = std::strlen(word);
  return std::strncmp(line, word, n) == 0 && (line[n] == '\0' || line[n] == ' ');
}

// The text after the command word, or "" when there is none.
const char* argument_of(const char* line) {
  const char* space = std::strchr(line, ' ');
  if (space == nullptr) return "";
  while (*space == ' ') ++space;
  return space;
}

template <size_t N>
bool word_in(const char* line, const char* const (&words)[N]) {
  for (const char* w : words)
    if (word_is(line, w)) return true;
  return false;
}

// Commands this engine understands and has no use for: pondering, names,
// ratings, offers and the like. "variant" is one more, kept apart because
// it names the game and so does not wait while the engine thinks.
constexpr const char* NO_USE_WORDS[] = {"easy",    "hard",     "computer", "name",
                                        "rating",  "ics",      "random",   "cores",
                                        "egtpath", "accepted", "rejected", "draw"};

bool of_no_use(const char* line) { return word_in(line, NO_USE_WORDS) || word_is(line, "variant"); }

// Commands that may wait until the engine has moved: they neither change the
// game nor need an answer before the move.
bool harmless_while_thinking(const std::string& line) {
  // exclude and include given while the engine thinks on its move are
  // taken once it has moved: they then name moves of the new position.
  static const char* const waiting_words[] = {"ping",   "post", "nopost", "time",    "otim",
                                              "option", "hint", "bk",     "exclude", "include"};
  return word_in(line.c_str(), waiting_words) || word_in(line.c_str(), NO_USE_WORDS);
}

// The name front ends show: the strong style says so, since games of the
// two styles are games of two players.
std::string myname_feature() {
  return std::string("myname=\"Grelm " GRELM_VERSION) +
         (search_style == SearchStyle::STRONG ? " strong" : "") + "\"";
}

void print_features() {
  std::printf(
      "feature ping=1 setboard=1 playother=1 san=0 usermove=0 time=1 draw=0 sigint=0 sigterm=1 "
      "reuse=1 analyze=1 colors=0 ics=0 name=0 pause=0 nps=0 debug=0 memory=1 smp=1 exclude=1 "
      "setscore=0 variants=\"normal,fischerandom\" %s\n",
      myname_feature().c_str());
  for (const EngineOption& option : ENGINE_OPTIONS)
    if (option.on_xboard) std::printf("%s\n", xboard_option_line(option).c_str());
  std::printf("feature done=1\n");
}

void begin_edit() {
  xb.editing = true;
  xb.edit_colour = WHITE;
  for (int square = 0; square < 64; ++square)
    xb.edit_board[square] = fen_letter(pos.cells[cell_of(square % 8, square / 8)]);
}

// The FEN of the edited board: the side to move as before, castling where
// king and rook stand on their home squares (in Chess960 a king on its home
// rank with the outermost rook of each side), no en-passant cell.
std::string edited_fen() {
  std::string fen;
  for (int rank = 7; rank >= 0; --rank) {
    int empty = 0;
    for (int file = 0; file < 8; ++file) {
      const char c = xb.edit_board[rank * 8 + file];
      if (c == '\0') {
        ++empty;
        continue;
      }
      if (empty > 0) fen += static_cast<char>('0' + empty);
      empty = 0;
      fen += c;
    }
    if (empty > 0) fen += static_cast<char>('0' + empty);
    if (rank > 0) fen += '/';
  }
  fen += pos.to_move == WHITE ? " w " : " b ";
  const auto at = [](int square, char c) { return xb.edit_board[square] == c; };
  std::string rights;
  if (xb.chess960) {
    for (const char king : {'K', 'k'}) {
      const int first = king == 'K' ? 0 : 56;
      const char rook = king == 'K' ? 'R' : 'r';
      int king_square = -1, low_rook = -1, high_rook = -1;
      for (int square = first; square < first + 8; ++square)
        if (at(square, king)) king_square = square;
      for (int square = first; square < first + 8 && king_square >= 0; ++square) {
        if (!at(square, rook)) continue;
        if (square < king_square && low_rook < 0) low_rook = square;
        if (square > king_square) high_rook = square;
      }
      if (high_rook >= 0) rights += king;
      if (low_rook >= 0) rights += king == 'K' ? 'Q' : 'q';
    }
    fen += rights.empty() ? "-" : rights;
    fen += " - 0 1";
    return fen;
  }
  if (at(4, 'K') && at(7, 'R')) rights += 'K';
  if (at(4, 'K') && at(0, 'R')) rights += 'Q';
  if (at(60, 'k') && at(63, 'r')) rights += 'k';
  if (at(60, 'k') && at(56, 'r')) rights += 'q';
  fen += rights.empty() ? "-" : rights;
  fen += " - 0 1";
  return fen;
}

// The moves excluded hold for the position they were given in alone.
bool exclusions_hold() {
  return xb.excluded_count > 0 && pos.pos_key == xb.excluded_key &&
         pos.key_history_len == xb.excluded_length;
}

void forget_exclusions() { xb.excluded_count = 0; }

// "exclude MOVE", "include MOVE", "exclude all", "include all". A move that
// is not legal here gets an error line and changes nothing; any change
// starts the analysis again.
void change_exclusions(const char* line, bool exclude) {
  const char* move_text = argument_of(line);
  if (!exclusions_hold()) xb.excluded_count = 0;
  xb.excluded_key = pos.pos_key;
  xb.excluded_length = pos.key_history_len;
  if (std::strcmp(move_text, "all") == 0) {
    xb.excluded_count = 0;
    if (exclude) {
      Move moves[MOVE_LIST_CAPACITY];
      int32_t count = 0;
      generate_moves(moves, count);
      for (int i = 0; i < count; ++i)
        if (try_move(moves, i)) xb.excluded[xb.excluded_count++] = moves[i];
    }
  } else {
    Move move = read_san(move_text);
    if (!move_is_set(move) && !(looks_like_coord(move_text) && std::strlen(move_text) <= 5 &&
                                find_coord_move(move_text, move))) {
      std::printf("Error (illegal move): %s\n", line);
      return;
    }
    int at = 0;
    while (at < xb.excluded_count && !root_move_allowed(&xb.excluded[at], 1, move)) ++at;
    if (exclude && at == xb.excluded_count) xb.excluded[xb.excluded_count++] = move;
    if (!exclude && at < xb.excluded_count) xb.excluded[at] = xb.excluded[--xb.excluded_count];
  }
  if (xb.analyzing) xb.analysis_fresh = true;
}

// The legal moves of the position that are not excluded, in xb.allowed:
// their count, or -1 when nothing is excluded.
int allowed_root_moves() {
  if (!exclusions_hold()) return -1;
  Move moves[MOVE_LIST_CAPACITY];
  int32_t count = 0;
  generate_moves(moves, count);
  int allowed = 0;
  for (int i = 0; i < count; ++i)
    if (!root_move_allowed(xb.excluded, xb.excluded_count, moves[i]) && try_move(moves, i))
      xb.allowed[allowed++] = moves[i];
  return allowed;
}

void position_changed() {
  forget_exclusions();
  mark_game_start();
  play.too_long_noted = false;
  if (xb.analyzing) xb.analysis_fresh = true;
}

// Protocol 1 keeps the old board after a refusal; from protocol 2 on the
// engine then holds no position until the next one is set.
void set_board(const char* fen) {
  const bool modern = play.protocol >= 2;
  const FenResult r = modern ? read_playable_fen(fen, xb.chess960) : read_fen(fen, xb.chess960);
  if (!r.ok()) {
    std::printf("tellusererror Illegal position\n");
    if (modern) play.no_position = true;
    return;
  }
  play.no_position = false;
  position_changed();
}

// Lines that need a position: refused, with the protocol's error, while the
// engine holds none.
bool refused_without_position(const char* line) {
  static const char* const needing[] = {"go",     "playother", "analyze", "usermove", "undo",
                                        "remove", "white",     "black",   "exclude",  "include"};
  if (!play.no_position || !word_in(line, needing)) return false;
  std::printf("Error (no position): %s\n", line);
  return true;
}

// One line of edit mode: "c", "#", a piece and a square ("Pe4"), "x" and a
// square to empty it, "." to leave. Anything else is passed over.
void edit_line(const char* line) {
  if (std::strcmp(line, ".") == 0) {
    xb.editing = false;
    set_board(edited_fen().c_str());
    return;
  }
  if (std::strcmp(line, "c") == 0) {
    xb.edit_colour = 1 - xb.edit_colour;
    return;
  }
  if (std::strcmp(line, "#") == 0) {
    std::memset(xb.edit_board, 0, sizeof xb.edit_board);
    return;
  }
  if (std::strlen(line) != 3) return;
  const int file = line[1] - 'a';
  const int rank = line[2] - '1';
  if (file < 0 || file > 7 || rank < 0 || rank > 7) return;
  const char piece = static_cast<char>(std::toupper(static_cast<unsigned char>(line[0])));
  if (piece == 'X') {
    xb.edit_board[rank * 8 + file] = '\0';
    return;
  }
  if (std::strchr("PNBRQK", piece) == nullptr) return;
  xb.edit_board[rank * 8 + file] =
      xb.edit_colour == WHITE ? piece : static_cast<char>(std::tolower(piece));
}

void undo_plies(int plies, const char* command) {
  if (!take_back(plies)) {
    std::printf("Error (cannot take back): %s\n", command);
    return;
  }
  forget_exclusions();
  if (xb.analyzing) xb.analysis_fresh = true;
}

void set_memory(const char* args) {
  const long megabytes = std::strtol(args, nullptr, 10);
  if (megabytes < 1) return;
  if (resize_table(megabytes > INT32_MAX ? INT32_MAX : static_cast<int32_t>(megabytes))) return;
  std::printf("tellusererror Not enough memory for %ld MB\n", megabytes);
}

// "cores N": the threads of the strong style's search; more than it uses
// is its most.
void set_cores(const char* line, const char* args) {
  char* end = nullptr;
  const long cores = std::strtol(args, &end, 10);
  if (end == args || *end != '\0' || cores < 1) {
    std::printf("Error (cores needs a number of 1 or more): %s\n", line);
    return;
  }
  engine_set_threads(cores > MAX_SEARCH_THREADS ? MAX_SEARCH_THREADS : static_cast<int>(cores));
}

// "option NAME=VALUE" (a button: "option NAME"). A bad value or an unknown
// name gets an error line and changes nothing.
void set_option(const char* args) {
  const char* equals = std::strchr(args, '=');
  const std::string name = equals == nullptr ? args : std::string(args, equals);
  const EngineOption* option = find_engine_option(name);
  if (option == nullptr || !option->on_xboard) {
    std::printf("Error (unknown option): %s\n", args);
    return;
  }
  std::string why;
  const SearchStyle style = search_style;
  if (option->set(equals == nullptr ? "" : equals + 1, why)) {
    // Front ends take features at any time; the name follows the style.
    if (search_style != style) std::printf("feature %s\n", myname_feature().c_str());
    return;
  }
  // A file that cannot be used leaves the option at its fallback, which the
  // user is told; any other refusal changes nothing.
  if (option->kind == OptionKind::FILE)
    std::printf("telluser %s\n", why.c_str());
  else
    std::printf("Error (%s): %s\n", why.c_str(), args);
}

// "MPS BASE INC": a count of moves, minutes or minutes:seconds (a base of
// some time), and seconds, whole or with a fraction.
bool level_well_formed(const char* args) {
  const auto digits = [](const std::string& t) {
    return !t.empty() && t.find_first_not_of("0123456789") == std::string::npos;
  };
  char moves[32], base[32], increment[32], extra[2];
  if (std::sscanf(args, "%31s %31s %31s %1s", moves, base, increment, extra) != 3) return false;
  const std::string b = base, inc = increment;
  const size_t colon = b.find(':');
  const bool base_ok = colon == std::string::npos
                           ? digits(b)
                           : digits(b.substr(0, colon)) && digits(b.substr(colon + 1));
  const size_t dot = inc.find('.');
  const bool inc_ok = dot == std::string::npos
                          ? digits(inc)
                          : digits(inc.substr(0, dot)) && digits(inc.substr(dot + 1));
  return digits(moves) && base_ok && inc_ok;
}

// A line read during the engine's turn: "?" moves now, and any line that
// cannot wait ends the search; all but "?" are kept for after the move.
AheadDecision turn_decision(const std::string& line) {
  if (line == "?") return AheadDecision{false, true};
  return AheadDecision{true, !harmless_while_thinking(line)};
}

// The engine's turn under protocol 2. The variation's second move is kept as
// the guess of the opponent's reply.
class XboardReport : public PlayReport {
 public:
  void thinking(const ThinkingLine& line) override {
    if (line.multipv <= 1) {
      pv_first_ = line.pv_count > 0 ? line.pv[0] : NULL_MOVE;
      pv_second_ = line.pv_count > 1 ? line.pv[1] : NULL_MOVE;
    }
    PlayReport::thinking(line);
  }
  void best_move(const Move& move, int score) override {
    (void)score;
    const bool known = move_is_set(move) && moves_match(move, pv_first_);
    xb.guess = known ? pv_second_ : NULL_MOVE;
    xb.guess_key = pos.pos_key;
    xb.guess_length = pos.key_history_len;
    pv_first_ = NULL_MOVE;
    pv_second_ = NULL_MOVE;
  }
  bool stop_requested() override { return stop_before_start_ || read_ahead(turn_decision); }
  // A turn begins: lines already kept that would have stopped it (a "?"
  // that came with the move that began it) stop it at once.
  void begin_turn() { stop_before_start_ = review_kept(turn_decision); }

 private:
  bool stop_before_start_ = false;
  Move pv_first_ = NULL_MOVE, pv_second_ = NULL_MOVE;
};

// Analysis: every iteration shown, "." answered at once, and any other line
// (a move, undo, new, setboard, exit) ends the search so that the loop can
// take it; ping is answered at once, as while pondering.
class AnalysisReport : public SearchReport {
 public:
  void thinking(const ThinkingLine& line) override {
    xb.last = line;
    if (!repeats_shown_line(line)) write_thinking(stdout, line, ThinkingForm::XBOARD_MATES);
  }
  bool stop_requested() override {
    bool stopping = false;
    stopped_by_line_ = read_ahead([&stopping](const std::string& line) {
      if (!stopping && line == ".") {
        print_status();
        return AheadDecision{false, false};
      }
      if (!stopping && word_is(line.c_str(), "ping")) {
        std::printf("pong %s\n", argument_of(line.c_str()));
        return AheadDecision{false, false};
      }
      stopping = true;
      return AheadDecision{true, true};
    });
    return stopped_by_line_;
  }
  // The search ended for a line of the front end's, not by itself.
  bool stopped_by_line() const { return stopped_by_line_; }
  static void print_status() {
    std::printf("stat01: %d %ld %d 0 %d\n", xb.last.centis, static_cast<long>(xb.last.nodes),
                xb.last.depth, xb.root_moves);
  }

 private:
  bool stopped_by_line_ = false;
};

XboardReport turn_report;

// The ponder search: the expected reply is on the board and searched without
// the clock. The reply itself arriving makes the search the engine's timed
// turn (a hit); ping, time, otim, post, nopost, hint, "." and "?" are taken
// at once; any other line that changes something ends the search, which the
// caller then takes back, and waits for the loop.
class PonderReport : public XboardReport {
 public:
  PonderReport(const char* text, const char* shown) : text_(text), shown_(shown) {}
  bool stop_requested() override {
    if (stop_) return true;
    if (read_ahead([this](const std::string& line) { return decide(line); })) stop_ = true;
    return stop_;
  }
  // Waits until the reply or a line that ends the ponder search arrives.
  void wait_for_decision() {
    while (!hit_ && !stop_) {
      wait_for_input();
      stop_requested();
    }
  }
  void set_searching(bool on) { searching_ = on; }
  bool hit() const { return hit_; }

 private:
  AheadDecision decide(const std::string& line) {
    if (hit_ || stop_) {
      const AheadDecision d = hit_ ? turn_decision(line) : AheadDecision{true, true};
      stop_ = stop_ || d.stop;
      return d;
    }
    const char* l = line.c_str();
    const std::string move = word_is(l, "usermove") ? argument_of(l) : line;
    if (move == text_ || move == shown_) {
      hit_ = true;
      if (searching_) engine_ponderhit(play_limits());
      return AheadDecision{false, false};
    }
    if (word_is(l, "ping")) {
      std::printf("pong %s\n", argument_of(l));
    } else if (word_is(l, "time")) {
      cmd_time(argument_of(l));
    } else if (word_is(l, "otim")) {
      cmd_otim(argument_of(l));
    } else if (word_is(l, "post") || word_is(l, "nopost")) {
      clocks.show_thinking = word_is(l, "post");
    } else if (word_is(l, "hint")) {
      std::printf("Hint: %s\n", shown_.c_str());
    } else if (line == "?" || line == "." || word_is(l, "hard")) {
      // Not the engine's move, and no analysis: nothing to do.
    } else if (of_no_use(l) && !word_is(l, "easy") && !word_is(l, "variant")) {
      return AheadDecision{true, false};
    } else {
      stop_ = true;
      return AheadDecision{true, true};
    }
    return AheadDecision{false, false};
  }

  std::string text_;   // the reply in coordinates
  std::string shown_;  // as the engine writes it (a Chess960 castling as O-O)
  bool searching_ = false;
  bool hit_ = false;
  bool stop_ = false;
};
constexpr int HINT_DEPTH = 5;  // iterations of the search behind a hint outside the book

// The hint's search: silent, and ended by any line that cannot wait.
class HintReport : public SearchReport {
 public:
  bool stop_requested() override { return turn_report.stop_requested(); }
};

// "Hint: MOVE": the book's move, else the best of a short search; nothing
// where the side to move has no move.
void answer_hint() {
  Move move = book_hint();
  if (!move_is_set(move) && count_legal_moves() > 0) {
    const int32_t result = pos.game_result;
    begin_move_choice();
    SearchLimits limits;
    limits.depth = HINT_DEPTH;
    limits.use_clock = false;
    limits.use_book = false;
    limits.stop_at_once = play.protocol >= 2;
    HintReport report;
    move = choose_move(report, limits);
    pos.game_result = result;
  }
  if (!move_is_set(move)) return;
  char text[8];
  front_end_move_text(move, text);
  std::printf("Hint: %s\n", text);
}

}  // namespace

SearchReport& xboard_report() {
  turn_report.begin_turn();
  return turn_report;
}

void xboard_root_limits(SearchLimits& limits) {
  if (play.protocol < 2) return;
  const int allowed = allowed_root_moves();
  if (allowed <= 0) return;
  limits.root_moves = xb.allowed;
  limits.root_move_count = allowed;
}

bool xboard_first(const char* line) {
  if (xb.editing) {
    edit_line(line);
    return true;
  }
  if (play.protocol < 2) return false;
  if (refused_without_position(line)) return true;
  const char* args = argument_of(line);
  if (word_is(line, "protover")) {
    print_features();
  } else if (word_is(line, "ping")) {
    std::printf("pong %s\n", args);
  } else if (word_is(line, "setboard")) {
    set_board(args);
  } else if (word_is(line, "force")) {
    play.manual_mode = true;
  } else if (word_is(line, "playother")) {
    play.manual_mode = false;
    play.engine_side = 1 - pos.to_move;
  } else if (word_is(line, "st")) {
    char* end = nullptr;
    const double seconds = std::strtod(args, &end);
    if (end == args || *end != '\0' || !(seconds > 0 && seconds < MAX_ST_SECONDS)) {
      std::printf("Error (st needs seconds above 0): %s\n", line);
    } else {
      const int32_t centis = static_cast<int32_t>(seconds * CENTIS_PER_SECOND);
      play.move_time = fixed_time_budget(centis, ST_MARGIN);
    }
  } else if (word_is(line, "sd")) {
    char* end = nullptr;
    const long depth = std::strtol(args, &end, 10);
    if (end == args || *end != '\0' || depth < 1) {
      std::printf("Error (sd needs a depth of 1 or more): %s\n", line);
    } else {
      play.depth_limit = depth > MAX_ITERATION ? MAX_ITERATION : static_cast<int32_t>(depth);
    }
  } else if (word_is(line, "level")) {
    if (!level_well_formed(args)) {
      std::printf("Error (level needs MPS BASE INC): %s\n", line);
      return true;
    }
    play.move_time = -1;  // a clock control replaces st; the console reads the rest
    return false;
  } else if (word_is(line, "variant")) {
    // Chess960 begins from the standard start until a setboard; another
    // variant is not played.
    if (std::strcmp(args, "fischerandom") == 0) {
      xb.chess960 = true;
      set_board("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    } else if (std::strcmp(args, "normal") == 0) {
      xb.chess960 = false;
    }
  } else if (word_is(line, "new")) {
    play.no_position = false;
    xb.chess960 = false;
    play.depth_limit = 0;
    play.move_time = -1;
    forget_exclusions();
    if (xb.analyzing) xb.analysis_fresh = true;
    return false;  // the console's new game
  } else if (word_is(line, "memory")) {
    set_memory(args);
  } else if (word_is(line, "exclude") || word_is(line, "include")) {
    change_exclusions(line, word_is(line, "exclude"));
  } else if (word_is(line, "cores")) {
    set_cores(line, args);
  } else if (word_is(line, "analyze")) {
    xb.analyzing = true;
    xb.analysis_fresh = true;
    play.manual_mode = true;
  } else if (word_is(line, "exit")) {
    if (!xb.analyzing) return false;  // outside analysis, exit ends the program as ever
    xb.analyzing = false;
    // Analysis is force mode that thinks; "new" inside it set no side to play.
    play.manual_mode = true;
  } else if (std::strcmp(line, ".") == 0) {
    if (xb.analyzing) AnalysisReport::print_status();
  } else if (std::strcmp(line, "?") == 0) {
    // Move now: only meaningful while thinking, where the stop test takes it.
  } else if (word_is(line, "post")) {
    clocks.show_thinking = true;
  } else if (word_is(line, "nopost")) {
    clocks.show_thinking = false;
  } else if (word_is(line, "option")) {
    set_option(args);
  } else if (word_is(line, "usermove")) {
    return false;
  } else if (word_is(line, "hint")) {
    answer_hint();
  } else if (word_is(line, "bk")) {
    print_book_moves();
  } else if (word_is(line, "hard")) {
    xb.hard = true;
  } else if (word_is(line, "easy")) {
    xb.hard = false;
  } else if (of_no_use(line)) {
    // Understood, and nothing to do.
  } else if (play.no_position && !names_a_command(line) &&
             (looks_like_coord(line) || san_syntax_ok(line))) {
    std::printf("Error (no position): %s\n", line);
  } else {
    return false;
  }
  return true;
}

bool xboard_fallback(const char* line) {
  if (word_is(line, "protover")) {
    const long version = std::strtol(argument_of(line), nullptr, 10);
    if (version < 2) return true;
    play.protocol = version > 1000 ? 1000 : static_cast<int32_t>(version);
    play.games_unlimited = true;
    print_features();
  } else if (word_is(line, "edit")) {
    begin_edit();
  } else if (word_is(line, "undo")) {
    undo_plies(1, line);
  } else if (word_is(line, "remove")) {
    undo_plies(2, line);
  } else if (play.protocol >= 2) {
    std::printf("Error (unknown command): %s\n", line);
  } else {
    return false;
  }
  return true;
}

bool xboard_ponder_pass() {
  if (!xb.hard || !play.xboard_on || play.protocol < 2 || xb.analyzing || xb.editing ||
      play.manual_mode || play.no_position)
    return false;
  if (pos.to_move == play.engine_side || pos.game_result != RESULT_NONE || input_ahead())
    return false;
  // The guess answers the engine's move just played, from the position the
  // search had.
  const int32_t before = xb.guess_length;
  if (!move_is_set(xb.guess) || before < 0 || pos.key_history_len != before + 1 ||
      !(pos.key_history[before] == xb.guess_key))
    return false;
  const Move reply = legal_reply(NULL_MOVE, xb.guess);
  xb.guess = NULL_MOVE;
  if (!move_is_set(reply)) return false;
  char text[8], shown[8];
  coord_text(reply, text);
  front_end_move_text(reply, shown);

  const Position saved = pos;
  const int32_t saved_count = play.played_count;
  const bool saved_noted = play.record_full_noted;
  const auto take_back_reply = [&] {
    pos = saved;
    play.played_count = saved_count;
    play.record_full_noted = saved_noted;
  };
  if (!play_game_move(reply)) return false;
  // Nothing to think about: the reply ends the game, or the book answers it.
  if (count_legal_moves() == 0 || (play.book_enabled && move_is_set(book_hint()))) {
    take_back_reply();
    return false;
  }
  // Thinking lines then leave out the reply, which the hint names.
  if (clocks.show_thinking) std::printf("Hint: %s\n", shown);
  begin_move_choice();
  SearchLimits limits = play_limits();
  limits.use_clock = false;
  limits.use_book = false;
  PonderReport report(text, shown);
  report.set_searching(true);
  const Move move = engine_choose_move(report, limits);
  report.set_searching(false);
  report.wait_for_decision();
  if (!report.hit()) {
    take_back_reply();
    return false;
  }
  finish_engine_turn(move);
  return true;
}

bool xboard_analysis_pass() {
  if (!xb.analyzing) return false;
  if (play.no_position) return true;
  // A move, a takeback, new or setboard gives the analysis a new position.
  const bool moved = pos.pos_key != xb.analysed_key || pos.key_history_len != xb.analysed_length;
  if (!(xb.analysis_fresh || moved) || input_ahead()) return true;
  xb.analysis_fresh = false;
  xb.analysed_key = pos.pos_key;
  xb.analysed_length = pos.key_history_len;
  xb.last = ThinkingLine{};
  xb.root_moves = count_legal_moves();
  // Every move excluded: nothing to analyse until one is included again.
  const int allowed = allowed_root_moves();
  if (allowed == 0 && xb.root_moves > 0) return true;
  // The analysis must not end the game: a mate or draw it finds is shown,
  // not announced.
  const int32_t result = pos.game_result;
  begin_move_choice();
  SearchLimits limits;
  limits.use_clock = false;
  limits.use_book = false;
  limits.stop_at_once = play.protocol >= 2;
  if (allowed > 0) {
    limits.root_moves = xb.allowed;
    limits.root_move_count = allowed;
  }
  AnalysisReport report;
  engine_choose_move(report, limits);
  pos.game_result = result;
  // A line that left the position as it was (post, hard, option, bk, hint,
  // a refused move) stopped the search only so that it could be read: under
  // protocol 2 the analysis goes on once it has been.
  if (report.stopped_by_line() && play.protocol >= 2) xb.analysis_fresh = true;
  return true;
}
