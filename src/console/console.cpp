// Start-up, the command loop, the line reader and the command-file stack.
#include "console/console.h"

#include <strings.h>
#include <sys/stat.h>

#include <cctype>
#include <cinttypes>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "board/fen.h"
#include "board/notation.h"
#include "board/perft.h"
#include "board/position.h"
#include "book/book.h"
#include "console/book_use.h"
#include "console/input.h"
#include "console/listing.h"
#include "console/options.h"
#include "console/play.h"
#include "console/savefile.h"
#include "console/uci.h"
#include "console/xboard.h"
#include "grelm_version.h"
#include "hash/tt.h"
#include "hash/zobrist.h"
#include "search/clock.h"
#include "search/engine.h"

ConsoleState console;

bool names_a_command(const char* text) {
  static const char* const words[] = {
      "quit", "exit", "diagram", "d",     "perft",  "new",    "xboard",   "nodes",
      "nps",  "post", "pgnout",  "pgnin", "white",  "black",  "book",     "force",
      "go",   "time", "otim",    "level", "result", "save",   "restore",  "load",
      "read", "help", "style",   "edit",  "undo",   "remove", "protover", "chess960"};
  size_t length = std::strcspn(text, " \t");
  for (const char* word : words)
    if (std::strlen(word) == length && strncasecmp(text, word, length) == 0) return true;
  return false;
}

namespace {

// The loop's line buffer: the line last handled, kept until the next is read
// (the prompt step looks at it).
char line[LINE_CAPACITY];

// Reads a decimal int the way "%d" does (leading white space, a sign, digits),
// clamping values beyond the int range instead of leaving them undefined.
// Returns false, changing nothing, when no number starts the text.
bool read_int(const char* text, int32_t& value) {
  char* end = nullptr;
  long n = std::strtol(text, &end, 10);
  if (end == text) return false;
  if (n > INT32_MAX) n = INT32_MAX;
  if (n < INT32_MIN) n = INT32_MIN;
  value = static_cast<int32_t>(n);
  return true;
}

// The argument text of a command that reads it from the 1-based character
// position `position`: null when the line ends before that position.
const char* argument_at(const char* text, size_t position) {
  return std::strlen(text) >= position ? text + position - 1 : nullptr;
}

bool starts_with(const char* text, const char* word) {
  return std::strncmp(text, word, std::strlen(word)) == 0;
}

void cmd_perft(const char* text) {
  if (const char* args = argument_at(text, 7)) read_int(args, perft_depth);
  perft_nodes = 0;
  perft(perft_depth);
  std::printf("Raw nodes for depth %d: %" PRId64 "\n", perft_depth, perft_nodes);
}

void cmd_new() {
  start_new_game();
  engine_new_game();
  if (!play.xboard_on) std::printf("New game.\n");
}

// "chess960 N": a new game from Chess960 start position N (0..959, 518 the
// standard one), as "new" begins one.
void cmd_chess960(const char* args) {
  char* end = nullptr;
  const long n = args != nullptr ? std::strtol(args, &end, 10) : -1;
  char fen[FEN_CAPACITY];
  if (args == nullptr || end == args || *end != '\0' || !chess960_start_fen(n, fen)) {
    std::printf("Usage: chess960 N, where N is a start position from 0 to 959.\n");
    return;
  }
  start_new_game();
  engine_new_game();
  read_fen(fen, true);
  mark_game_start();
  if (!play.xboard_on) std::printf("New Chess960 game from start position %ld.\n", n);
}

void unimplemented() { std::printf("Unimplemented command.\n"); }

// Runs the first command of the table that matches the lower-cased line;
// false when none does.
bool run_command(const char* text) {
  auto is = [text](const char* word) { return std::strcmp(text, word) == 0; };
  if (is("quit") || is("exit")) exit_program(0);
  if (is("diagram") || is("d")) {
    console.diagram_on = !console.diagram_on;
  } else if (starts_with(text, "perft")) {
    cmd_perft(text);
  } else if (is("new")) {
    cmd_new();
  } else if (is("chess960") || starts_with(text, "chess960 ")) {
    cmd_chess960(argument_at(text, 10));
  } else if (is("xboard")) {
    cmd_xboard();
  } else if (is("nodes")) {
    cmd_nodes();
  } else if (is("nps")) {
    cmd_nps();
  } else if (is("post")) {
    cmd_post();
  } else if (is("pgnout")) {
    list_game();
  } else if (is("pgnin")) {
    unimplemented();
  } else if (is("?")) {
    print_help();
  } else if (is("white")) {
    cmd_white();
  } else if (is("black")) {
    cmd_black();
  } else if (is("book")) {
    cmd_book();
  } else if (is("force")) {
    cmd_force();
  } else if (is("go")) {
    cmd_go();
  } else if (starts_with(text, "time")) {
    cmd_time(argument_at(text, 6));
  } else if (starts_with(text, "otim")) {
    cmd_otim(argument_at(text, 6));
  } else if (starts_with(text, "level")) {
    cmd_level(argument_at(text, 7));
  } else if (starts_with(text, "result")) {
    cmd_result();
  } else if (starts_with(text, "save")) {
    save_game();
  } else if (starts_with(text, "restore")) {
    restore_game(nullptr);
    game_start.known = false;
  } else if (starts_with(text, "load")) {
    unimplemented();
  } else if (starts_with(text, "read")) {
    push_command_file(nullptr);
  } else if (is("help")) {
    print_help();
  } else if (is("style") || starts_with(text, "style ")) {
    cmd_style(argument_at(text, 7));
  } else {
    return false;
  }
  return true;
}

void show_diagram() {
  std::printf("\n");
  print_diagram(stdout, 1 - play.engine_side);
}

// One pass of the loop: the engine's turn, the prompt, one line handled.
void loop_pass() {
  if (xboard_analysis_pass()) {
    // Analysis takes the place of the engine's turn.
  } else if (play.engine_side == pos.to_move && !play.manual_mode && !play.no_position) {
    engine_turn();
  }
  while (xboard_ponder_pass()) {
  }
  if (!play.xboard_on) {
    if (console.diagram_on && std::strcmp(line, "help") != 0) show_diagram();
    if (console.command_depth == 0) std::printf("Grelm> ");
  }
  read_line(line, LINE_CAPACITY, stdin);
  // Every later read of an ended standard input would give an empty line.
  if (console.input_ended) exit_program(0);
  if (line[0] == '\0') return;
  if (play.xboard_on && xboard_first(line)) return;
  const bool command_first = play.xboard_on && play.protocol >= 2 && names_a_command(line);
  if (!command_first && enter_move(line)) return;
  // Under protocol 2 a move that is not legal here is refused as a move, so
  // that xboard takes it back, also in algebraic notation and castling.
  if (play.xboard_on && play.protocol >= 2 && !command_first && san_syntax_ok(line)) {
    std::printf("Illegal move: %s\n", line);
    return;
  }
  for (char* c = line; *c; ++c)
    *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  if (line[0] == '#') return;
  if (run_command(line)) return;
  if (play.xboard_on) {
    xboard_fallback(line);
    return;
  }
  // A UCI front end begins with "uci"; the console switches for good.
  if (std::strcmp(line, "uci") == 0) run_uci();
  std::printf("Illegal move: %s\n", line);
}

}  // namespace

void trim_blanks(char* text) {
  if (text == nullptr) return;
  size_t start = std::strspn(text, " \t");
  size_t length = std::strlen(text + start);
  std::memmove(text, text + start, length + 1);
  while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\t')) text[--length] = '\0';
}

bool read_line(char* buffer, int capacity, FILE* stream) {
  if (buffer == nullptr || capacity <= 0) return false;
  const bool substituted = stream == stdin && console.command_depth > 0;
  if (substituted) stream = console.command_files[console.command_depth];
  // Standard input may have been read ahead during a search.
  const bool ahead = stream == stdin && !substituted;
  int stored = 0;
  bool cut = false;
  for (;;) {
    int c = ahead ? read_ahead_char() : INPUT_NOT_AHEAD;
    if (c == INPUT_NOT_AHEAD) c = std::getc(stream);
    if (c == '\n') break;
    if (c == EOF) {
      if (substituted) {
        std::fclose(stream);
        console.command_files[console.command_depth] = nullptr;
        --console.command_depth;
      } else if (stream == stdin && stored == 0) {
        console.input_ended = true;
      }
      break;
    }
    if (stored < capacity - 1)
      buffer[stored++] = static_cast<char>(c);
    else
      cut = true;
  }
  buffer[stored] = '\0';
  trim_blanks(buffer);
  return !cut;
}

bool read_file_name(char* name, const char* what) {
  if (read_line(name, PATH_CAPACITY, stdin)) return true;
  std::fprintf(stderr, "%s name too long (at most %d characters).\n", what, PATH_CAPACITY - 1);
  return false;
}

void push_command_file(const char* name) {
  char asked[PATH_CAPACITY];
  // A name that is the last line of a file without a line end closes that
  // file as it is read, so the file it names takes the same slot. It counts
  // as nested all the same, as it would after a line end: otherwise a file
  // ending so with its own name would read itself for ever.
  const int32_t depth = console.command_depth;
  int32_t chained = depth > 0 ? console.chained_files[depth] : 0;
  if (name == nullptr) {
    std::printf("Enter file to read from: ");
    const bool read = read_file_name(asked, "Command file");
    if (console.command_depth < depth) ++chained;
    if (!read) return;
    name = asked;
  }
  if (console.command_depth + chained >= MAX_COMMAND_FILES) {
    std::fprintf(stderr, "Too many input files are already open.\n");
    return;
  }
  // A directory opens for reading but holds no lines: refused like a
  // missing file rather than read as an empty one.
  FILE* file = std::fopen(name, "r");
  struct stat st;
  if (file != nullptr && (fstat(fileno(file), &st) != 0 || S_ISDIR(st.st_mode))) {
    std::fclose(file);
    file = nullptr;
  }
  if (file == nullptr) {
    std::fprintf(stderr, "Could not open command input file %s.\n", name);
    return;
  }
  ++console.command_depth;
  console.command_files[console.command_depth] = file;
  console.chained_files[console.command_depth] = chained;
}

void print_banner() {
  std::printf("\n");
  std::printf("Grelm version " GRELM_VERSION "\n");
  std::printf("A chess engine for the console and for xboard front ends.\n");
  std::printf("Free software, written by the Grelm developers.\n");
  std::printf("\n");
}

void print_help() {
  static const char* const lines[] = {
      "diagram/d: toggle diagram display (default off)",
      "exit/quit: terminate Grelm",
      "go:        make Grelm play the side to move (turns off two player mode)",
      "force:     toggle two player (no computer) mode (default off)",
      "new:       start a new game",
      "book:      toggle opening book status (default on)",
      "pgnout:    list game moves to screen and PGN to file",
      "pgnin:     read PGN file (not implemented)",
      "save:      save current game",
      "restore:   restore a saved game",
      "fenin:     load a board position from FEN file (unimplemented)",
      "fenout:    save a board position to FEN file (unimplemented)",
      "read:      read commmands/moves from a file",
      "level <x>: xboard style command to set time (see manual)",
      "nodes:     outputs the number of nodes searched",
      "nps:       outputs Grelm's NPS in search",
      "perft <x>: compute raw nodes to depth x",
      "post:      toggles thinking output (default off)",
      "xboard:    put Grelm into xboard mode",
  };
  for (const char* text : lines) std::printf("%s\n", text);
}

void print_tt_report() {
  if (!clocks.show_thinking) return;
  const uint64_t entries = uint64_t{tt.tt_mask} + 1;
  std::printf("\nMemory Allocation:\n");
  std::printf("%lu hash entries * %lu bytes/entry = %lu kb of RAM\n",
              static_cast<unsigned long>(entries), static_cast<unsigned long>(TT_ENTRY_BYTES),
              static_cast<unsigned long>(entries * TT_ENTRY_BYTES / 1024));
}

namespace {
void allocate_or_exit_quietly() {
  if (tt_allocate()) return;
  std::fputs("Couldn't allocate memory for hash tables!\n", stderr);
  exit_program(1);
}
}  // namespace

void allocate_table_or_exit() {
  allocate_or_exit_quietly();
  print_tt_report();
}

bool resize_table(int32_t megabytes) {
  const int32_t before = tt.tt_megabytes;
  if (engine_resize(megabytes)) return true;
  tt.tt_megabytes = before;
  allocate_or_exit_quietly();
  return false;
}

void exit_program(int status) {
  tt_release();
  std::exit(status);
}

void run_program(int argc, char** argv) {
  seed_book_choice();
  console.option_read_path[0] = '\0';
  console.option_restore_path[0] = '\0';
  std::snprintf(console.book_path, PATH_CAPACITY, "%s", "grelm.obk");
  parse_args(argc, argv);
  print_banner();
  seed_zobrist();
  allocate_table_or_exit();
  // The table was sized for the classic style; a strong one frees it.
  engine_set_style(search_style);
  start_new_game();
  book_mask = (1u << 21) - 1;
  play.xboard_on = false;
  console.diagram_on = false;
  play.book_enabled = true;
  console.command_depth = 0;
  perft_depth = 4;
  play.cpu_start = 0;
  play.cpu_end = 0;
  std::setbuf(stdout, nullptr);
  std::setbuf(stdin, nullptr);
  if (console.option_read_path[0] != '\0') push_command_file(console.option_read_path);
  if (console.option_restore_path[0] != '\0') {
    restore_game(console.option_restore_path);
    game_start.known = false;
  }
  for (;;) loop_pass();
}
