// Command-line options: hash size, book file, command file, save file to
// restore, and book making, each in a "-" and a "/" form; --help and
// --version; and where the book is found when no option names it.
#include "console/options.h"

#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "book/book.h"
#include "console/console.h"
#include "console/engine_options.h"
#include "eval/nnue/choice.h"
#include "grelm_version.h"
#include "hash/tt.h"
#include "search/search.h"

namespace {

constexpr int DEFAULT_BOOK_PLY = 20;

// True when arg is "-word" or "/word".
bool is_option(const char* arg, const char* word) {
  return (arg[0] == '-' || arg[0] == '/') && strcmp(arg + 1, word) == 0;
}

// The value after option i, or the end of the process with the usage message.
const char* value_after(int argc, char** argv, int i, const char* usage) {
  if (i + 1 >= argc) {
    fputs(usage, stderr);
    exit_program(1);
  }
  return argv[i + 1];
}

// Copies a path value into its setting; a value that does not fit is refused
// rather than cut, since a cut name would open some other file.
void set_path(char* setting, const char* value, const char* too_long) {
  if (strlen(value) >= PATH_CAPACITY) {
    fputs(too_long, stderr);
    exit_program(1);
  }
  strcpy(setting, value);
}

// Builds the book and ends the process with the builder's messages.
[[noreturn]] void run_book_builder(const char* pgn_path, int max_ply) {
  const char* book_file = "grelm.obk";  // always in the working directory
  const BookRun run = build_book(pgn_path, max_ply, book_file);
  const PgnTally& tally = run.tally;
  if (run.pgn_read && (tally.set_up != 0 || tally.cut_short != 0))
    fprintf(stderr,
            "Games passed over: %lu set up from another position, %lu read only up to an "
            "illegal or unreadable move.\n",
            static_cast<unsigned long>(tally.set_up), static_cast<unsigned long>(tally.cut_short));
  switch (run.error) {
    case BookError::none:
      exit_program(0);
    case BookError::pgn_unopened:
      fprintf(stderr, "Couldn't open file %s!\n", pgn_path);
      break;
    case BookError::no_memory:
      fprintf(stderr, "Couldn't allocate memory for book hash tables!\n");
      break;
    case BookError::game_limit:
      fprintf(stderr, "Game count has reached %lu, exiting..\n",
              static_cast<unsigned long>(BOOK_COUNT_MAX));
      break;
    case BookError::pgn_unread:
      fprintf(stderr, "Error reading file %s; no book written.\n", pgn_path);
      break;
    case BookError::nothing_repeated:
      fprintf(stderr, "No position occurs twice in %s; no book written.\n", pgn_path);
      break;
    case BookError::book_unopened:
      fprintf(stderr, "Couldn't open file %s for writing!\n", book_file);
      break;
    case BookError::book_unwritten:
      fprintf(stderr, "Couldn't write book file %s: %s; any earlier book is left as it was.\n",
              book_file, strerror(run.error_number));
      break;
  }
  exit_program(1);
}

[[noreturn]] void make_book(int argc, char** argv, int i) {
  const char* pgn_path = value_after(
      argc, argv, i, "You must specify an input file: grelm -mbook <PGN input> [<max ply>]\n");
  if (i + 2 >= argc) {
    fprintf(stderr, "No max ply set, max ply defaulted to %d.\n", DEFAULT_BOOK_PLY);
    run_book_builder(pgn_path, DEFAULT_BOOK_PLY);
  }
  long max_ply = strtol(argv[i + 2], nullptr, 10);
  if (max_ply < 0) {
    fprintf(stderr, "Max ply must be positive!\n");
    exit_program(1);
  }
  if (max_ply > BOOK_MAX_PLY) {
    fprintf(stderr, "Max ply set to %d (max ply needs to be <= %d).\n", BOOK_MAX_PLY, BOOK_MAX_PLY);
    max_ply = BOOK_MAX_PLY;
  }
  run_book_builder(pgn_path, static_cast<int>(max_ply));
}

[[noreturn]] void print_usage() {
  static const char* const lines[] = {
      "Usage: grelm [option ...]",
      "Options (those with a value also have a / form, such as /hash):",
      "  -hash MB          transposition table size in megabytes (default 8)",
      "  -threads N        threads of the strong style's search, 1 to 256 (default 1)",
      "  -book FILE        opening book to read, Grelm's own or a polyglot .bin",
      "                    (default grelm.obk in the working directory, else the",
      "                    installed book)",
      "  -read FILE        run the lines of FILE as console input first",
      "  -restore FILE     carry on a saved game",
      "  -style NAME       search style: classic (the default) or strong",
      "  -evalfile FILE    the strong style's evaluation net: a net file, embedded",
      "                    (the one built in) or none (the hand-written evaluation)",
      "  -mbook PGN [PLY]  build grelm.obk from a PGN file (max ply 20) and exit",
      "  -h, --help        print this help and exit",
      "  --version         print the version and exit",
      "  bench [DEPTH]     (first word) search fixed positions in both styles and exit",
      "Type help at the Grelm> prompt for the console commands. The manual page",
      "grelm(6) (man grelm) describes the commands, xboard and UCI use, the book",
      "and saved games.",
  };
  for (const char* text : lines) printf("%s\n", text);
  exit_program(0);
}

// A net that cannot be used leaves the hand-written evaluation in use.
void choose_net(const char* name) {
  std::string why;
  if (!find_engine_option("EvalFile")->set(name, why)) fprintf(stderr, "%s.\n", why.c_str());
}

// Copies the path of the installed book into path. The book lies at
// GRELM_BOOK_FROM_BIN from the directory that holds the program, so an
// installed tree finds it wherever it was put (a package, another prefix).
// False, with path unchanged, when there is no such book.
bool installed_book(char* path) {
  char program[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
  if (length <= 0) return false;
  program[length] = '\0';
  char* slash = strrchr(program, '/');
  if (slash == nullptr) return false;
  slash[1] = '\0';
  char joined[2 * PATH_MAX];
  snprintf(joined, sizeof joined, "%s%s", program, GRELM_BOOK_FROM_BIN);
  char resolved[PATH_MAX];
  if (realpath(joined, resolved) == nullptr || access(resolved, R_OK) != 0) return false;
  if (strlen(resolved) >= PATH_CAPACITY) return false;
  strcpy(path, resolved);
  return true;
}

}  // namespace

void parse_args(int argc, char** argv) {
  choose_net(nnue::default_net_name());
  bool book_named = false;
  for (int i = 1; i < argc; ++i) {
    char* arg = argv[i];
    for (char* c = arg; *c; ++c) *c = static_cast<char>(tolower(static_cast<unsigned char>(*c)));

    if (is_option(arg, "hash")) {
      const long size =
          strtol(value_after(argc, argv, i, "You must specify a hash size: grelm -hash <size>\n"),
                 nullptr, 10);
      if (size < 0) {
        fprintf(stderr, "Hash table size must be positive!\n");
        exit_program(1);
      }
      // Sizes beyond the setting's range ask for the largest one, which the
      // table's allocation then refuses with its own message.
      tt.tt_megabytes = size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
      ++i;
    } else if (is_option(arg, "threads")) {
      const char* text =
          value_after(argc, argv, i, "You must specify a number of threads: grelm -threads <n>\n");
      std::string why;
      if (!find_engine_option("Threads")->set(text, why)) {
        fprintf(stderr, "%s: grelm -threads <n>\n", why.c_str());
        exit_program(1);
      }
      ++i;
    } else if (is_option(arg, "restore")) {
      set_path(
          console.option_restore_path,
          value_after(argc, argv, i, "You must specify a save file: grelm -restore <save file>\n"),
          "Save file name too long (at most 255 characters): grelm -restore <save file>\n");
      ++i;
    } else if (is_option(arg, "read")) {
      set_path(
          console.option_read_path,
          value_after(argc, argv, i,
                      "You must specify a command file: grelm -read <command input>\n"),
          "Command file name too long (at most 255 characters): grelm -read <command input>\n");
      ++i;
    } else if (is_option(arg, "book")) {
      set_path(
          console.book_path,
          value_after(argc, argv, i, "You must specify a book file: grelm -book <book file>\n"),
          "Book file name too long (at most 255 characters): grelm -book <book file>\n");
      book_named = true;
      ++i;
    } else if (is_option(arg, "style")) {
      const char* name =
          value_after(argc, argv, i, "You must specify a style: grelm -style classic|strong\n");
      std::string why;
      if (!find_engine_option("Style")->set(name, why)) {
        fprintf(stderr, "Unknown style %s: grelm -style classic|strong\n", name);
        exit_program(1);
      }
      ++i;
    } else if (is_option(arg, "evalfile")) {
      choose_net(value_after(argc, argv, i,
                             "You must specify a net: grelm -evalfile <net file>|embedded|none\n"));
      ++i;
    } else if (is_option(arg, "mbook")) {
      make_book(argc, argv, i);
    } else if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
      print_usage();
    } else if (strcmp(arg, "--version") == 0) {
      printf("Grelm version " GRELM_VERSION "\n");
      exit_program(0);
    } else {
      fprintf(stderr, "\nUnrecognized command line argument: %s\n\n", arg);
    }
  }
  if (!book_named) find_default_book();
}

void find_default_book() {
  // The working directory's grelm.obk comes first, as it always has; an
  // installed program without one there reads the book installed with it.
  strcpy(console.book_path, "grelm.obk");
  if (access(console.book_path, F_OK) != 0) installed_book(console.book_path);
}
