// Command-line options: the settings they make, their messages and their
// exit statuses.
#include "console/options.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "console/console.h"
#include "console_text.h"
#include "eval/nnue/network.h"
#include "grelm_version.h"
#include "hash/tt.h"
#include "process.h"

namespace {

struct Parsed {
  std::string err;
  std::vector<std::string> argv;  // the arguments after parsing (lower-cased in place)
};

void reset_settings() {
  tt.tt_megabytes = 0;
  strcpy(console.book_path, "grelm.obk");
  console.option_read_path[0] = '\0';
  console.option_restore_path[0] = '\0';
}

// Runs parse_args in this process on copies of args (after a program name).
Parsed parse(const std::vector<std::string>& args) {
  std::vector<std::vector<char>> storage;
  storage.push_back({'g', 'r', 'e', 'l', 'm', '\0'});
  for (const std::string& a : args) storage.emplace_back(a.c_str(), a.c_str() + a.size() + 1);
  std::vector<char*> argv;
  for (auto& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  reset_settings();
  // parse_args chooses the default net, which other tests of this process
  // do not search with.
  const nnue::Network* const net = nnue::active_net;
  testing::internal::CaptureStderr();
  parse_args(static_cast<int>(storage.size()), argv.data());
  Parsed p{testing::internal::GetCapturedStderr(), {}};
  nnue::active_net = net;
  for (size_t i = 1; i < storage.size(); ++i) p.argv.push_back(storage[i].data());
  return p;
}

std::string unrecognized(const std::string& arg) {
  return "\nUnrecognized command line argument: " + arg + "\n\n";
}

TEST(Options, SettingsTakenFromTheCommandLine) {
  const std::string longest(255, 'p');
  struct Case {
    std::vector<std::string> args;
    int32_t megabytes;
    std::string book, read, restore, err;
  } cases[] = {
      {{}, 0, "grelm.obk", "", "", ""},
      {{"-hash", "16"}, 16, "grelm.obk", "", "", ""},
      {{"/hash", "32"}, 32, "grelm.obk", "", "", ""},
      {{"-HASH", "16"}, 16, "grelm.obk", "", "", ""},
      {{"-hash", "0"}, 0, "grelm.obk", "", "", ""},
      {{"-hash", "abc"}, 0, "grelm.obk", "", "", ""},
      {{"-hash", "12mb"}, 12, "grelm.obk", "", "", ""},
      {{"-hash", "99999999999"}, 2147483647, "grelm.obk", "", "", ""},
      {{"-hash", "8", "/Hash", "64"}, 64, "grelm.obk", "", "", ""},
      {{"-read", "MyFile"}, 0, "grelm.obk", "MyFile", "", ""},
      {{"/READ", "Cmds.TXT"}, 0, "grelm.obk", "Cmds.TXT", "", ""},
      {{"-restore", "Saved.Game"}, 0, "grelm.obk", "", "Saved.Game", ""},
      {{"/restore", "a", "-restore", "b"}, 0, "grelm.obk", "", "b", ""},
      {{"-book", "Other.OBK"}, 0, "Other.OBK", "", "", ""},
      {{"/Book", longest}, 0, longest, "", "", ""},
      {{"-book", "-hash"}, 0, "-hash", "", "", ""},
      {{"-read", "r", "-restore", "s", "-book", "b", "-hash", "4"}, 4, "b", "r", "s", ""},
      {{"Foo"}, 0, "grelm.obk", "", "", unrecognized("foo")},
      {{"-hashsize", "16"}, 0, "grelm.obk", "", "", unrecognized("-hashsize") + unrecognized("16")},
      {{"--hash", "4"}, 0, "grelm.obk", "", "", unrecognized("--hash") + unrecognized("4")},
      {{"hash", "4"}, 0, "grelm.obk", "", "", unrecognized("hash") + unrecognized("4")},
      {{"-X", "-hash", "2", "Y"}, 2, "grelm.obk", "", "", unrecognized("-x") + unrecognized("y")},
      // Help and version are these exact words; an option's value is never one.
      {{"-book", "--help"}, 0, "--help", "", "", ""},
      {{"-read", "-h", "-restore", "--version"}, 0, "grelm.obk", "-h", "--version", ""},
      {{"-help", "/h", "/help", "--h", "-version", "/version", "version"},
       0,
       "grelm.obk",
       "",
       "",
       unrecognized("-help") + unrecognized("/h") + unrecognized("/help") + unrecognized("--h") +
           unrecognized("-version") + unrecognized("/version") + unrecognized("version")},
  };
  for (const Case& c : cases) {
    const Parsed p = parse(c.args);
    std::string what;
    for (const std::string& a : c.args) what += a.substr(0, 20) + " ";
    EXPECT_EQ(p.err, c.err) << what;
    EXPECT_EQ(tt.tt_megabytes, c.megabytes) << what;
    EXPECT_EQ(std::string(console.book_path), c.book) << what;
    EXPECT_EQ(std::string(console.option_read_path), c.read) << what;
    EXPECT_EQ(std::string(console.option_restore_path), c.restore) << what;
  }
  reset_settings();
}

TEST(Options, OptionWordsAreLowerCasedInPlaceAndValuesKept) {
  const Parsed p = parse({"-READ", "MyFile", "Foo", "/BOOK", "My.Obk"});
  EXPECT_EQ(p.argv, (std::vector<std::string>{"-read", "MyFile", "foo", "/book", "My.Obk"}));
  reset_settings();
}

// ---- Options that end the program, and book making, run as the real program ----

const std::string VERSION_LINE = "Grelm version " GRELM_VERSION "\n";
const std::string USAGE = "(usage)";  // stands for the help text in the table below

// The help text names every option and points to the manual.
void expect_usage(const std::string& out, const std::string& what) {
  EXPECT_EQ(out.rfind("Usage: grelm", 0), 0u) << what << out;
  for (const char* option :
       {"\n  -hash MB", "\n  -book FILE", "\n  -read FILE", "\n  -restore FILE", "\n  -style NAME",
        "\n  -mbook PGN [PLY]", "\n  -h, --help", "\n  --version", "\n  bench [DEPTH]", "grelm(6)"})
    EXPECT_NE(out.find(option), std::string::npos) << what << "lacks " << option;
  EXPECT_EQ(out.find(BANNER), std::string::npos) << what << "starts no engine";
}

struct EndingRun {
  std::vector<std::string> args;
  std::string out;  // USAGE for the help text
  std::string err;
  int status;
};

TEST(Options, OptionsThatEndTheProgram) {
  const std::string too_long(256, 'p');
  const EndingRun cases[] = {
      {{"-hash"}, "", "You must specify a hash size: grelm -hash <size>\n", 1},
      {{"/HASH"}, "", "You must specify a hash size: grelm -hash <size>\n", 1},
      {{"-hash", "-5"}, "", "Hash table size must be positive!\n", 1},
      {{"-hash", "-1", "-hash", "4"}, "", "Hash table size must be positive!\n", 1},
      {{"-restore"}, "", "You must specify a save file: grelm -restore <save file>\n", 1},
      {{"/read"}, "", "You must specify a command file: grelm -read <command input>\n", 1},
      {{"-book"}, "", "You must specify a book file: grelm -book <book file>\n", 1},
      {{"-mbook"}, "", "You must specify an input file: grelm -mbook <PGN input> [<max ply>]\n", 1},
      {{"Foo", "/mbook"},
       "",
       unrecognized("foo") +
           "You must specify an input file: grelm -mbook <PGN input> [<max ply>]\n",
       1},
      {{"-mbook", "games.pgn", "-1"}, "", "Max ply must be positive!\n", 1},
      {{"-book", too_long},
       "",
       "Book file name too long (at most 255 characters): grelm -book <book file>\n",
       1},
      {{"-read", too_long},
       "",
       "Command file name too long (at most 255 characters): grelm -read <command input>\n",
       1},
      {{"-restore", too_long},
       "",
       "Save file name too long (at most 255 characters): grelm -restore <save file>\n",
       1},
      // Help and version end the program at once, before the banner; the
      // arguments before them have been taken, those after them never are.
      {{"--help"}, USAGE, "", 0},
      {{"-h"}, USAGE, "", 0},
      {{"--HELP"}, USAGE, "", 0},
      {{"-H", "-hash"}, USAGE, "", 0},
      {{"Foo", "-h", "Bar"}, USAGE, unrecognized("foo"), 0},
      {{"--version"}, VERSION_LINE, "", 0},
      {{"-hash", "4", "--Version", "--help"}, VERSION_LINE, "", 0},
      {{"-hash", "-5", "--version"}, "", "Hash table size must be positive!\n", 1},
  };
  for (const EndingRun& c : cases) {
    const std::string dir = make_temp_dir();
    const ProcessResult r = run_process(GRELM_BINARY, c.args, "", dir);
    std::string what;
    for (const std::string& a : c.args) what += a.substr(0, 20) + " ";
    EXPECT_EQ(r.status, c.status) << what;
    if (c.out == USAGE) {
      expect_usage(r.out, what);
    } else {
      EXPECT_EQ(r.out, c.out) << what << "ends before the banner";
    }
    EXPECT_EQ(r.err, c.err) << what;
    std::filesystem::remove_all(dir);
  }
}

// The README's list of options is the help text's, which a newcomer reads
// first: a new or changed option must reach both.
TEST(Options, TheReadmeListsTheOptionsAsHelpPrintsThem) {
  const ProcessResult help = run_in_own_dir(GRELM_BINARY, {"--help"}, "");
  ASSERT_EQ(help.status, 0);
  std::string from_help;
  size_t at = help.out.find("\n  -");
  ASSERT_NE(at, std::string::npos) << help.out;
  const size_t end = help.out.find("\nType help");
  ASSERT_NE(end, std::string::npos) << help.out;
  from_help = help.out.substr(at + 1, end - at);

  const std::string readme = read_file(std::string(GRELM_SOURCE_DIR) + "/README.md");
  at = readme.find("as `grelm --help` prints them:\n\n");
  ASSERT_NE(at, std::string::npos);
  at = readme.find('\n', at) + 2;
  std::string from_readme;
  // The block's lines, each indented two more spaces than the help's.
  while (readme.compare(at, 4, "    ") == 0) {
    const size_t line_end = readme.find('\n', at);
    from_readme += readme.substr(at + 2, line_end + 1 - at - 2);
    at = line_end + 1;
  }
  EXPECT_EQ(from_readme, from_help);
}

TEST(Options, BookMakingArguments) {
  const std::string game = read_file(std::string(GRELM_FIXTURES) + "/book/two_copies.pgn");
  struct Case {
    std::vector<std::string> args;
    std::string err;
    std::string made_from;  // the path the builder reports
    int max_ply;
  } cases[] = {
      {{"-mbook", "games.pgn"}, "No max ply set, max ply defaulted to 20.\n", "games.pgn", 20},
      {{"/MBOOK", "Games.PGN", "5"}, "", "Games.PGN", 5},
      {{"-mbook", "games.pgn", "0"},
       "No position occurs twice in games.pgn; no book written.\n",
       "games.pgn",
       0},
      {{"-mbook", "games.pgn", "40"}, "", "games.pgn", 40},
      {{"-mbook", "games.pgn", "100"},
       "Max ply set to 40 (max ply needs to be <= 40).\n",
       "games.pgn",
       40},
      {{"-mbook", "games.pgn", "-hash"},
       "No position occurs twice in games.pgn; no book written.\n",
       "games.pgn",
       0},
      {{"-mbook", "games.pgn", "3", "-bogus", "-hash"}, "", "games.pgn", 3},
      {{"-hash", "4", "-book", "other.obk", "Foo", "-mbook", "games.pgn", "2"},
       unrecognized("foo"),
       "games.pgn",
       2},
  };
  for (const Case& c : cases) {
    const std::string dir = make_temp_dir();
    write_file(dir + "/games.pgn", game);
    write_file(dir + "/Games.PGN", game);
    const ProcessResult r = run_process(GRELM_BINARY, c.args, "", dir);
    std::string what;
    for (const std::string& a : c.args) what += a + " ";
    // Max ply 0 counts no position, so there is no book to write.
    EXPECT_EQ(r.status, c.max_ply == 0 ? 1 : 0) << what;
    EXPECT_EQ(r.err, c.err) << what;
    const std::string start = "\nMaking a new book from input file " + c.made_from +
                              ".\n(Max book ply of " + std::to_string(c.max_ply) + ")\n";
    EXPECT_NE(r.out.find(start), std::string::npos) << what << "\n" << r.out;
    // The builder always writes grelm.obk, whatever -book said; both game
    // copies give every counted position twice.
    const std::string book = read_file(dir + "/grelm.obk");
    const size_t positions = c.max_ply;
    EXPECT_EQ(book.size(), positions == 0 ? 0 : 12 * positions + 4) << what;
    EXPECT_FALSE(std::filesystem::exists(dir + "/other.obk")) << what;
  }
}

TEST(Options, ValuesReachTheConsole) {
  // A command file named in mixed case is read as given, and answers quit.
  const std::string dir = make_temp_dir();
  write_file(dir + "/Cmds.TXT", "quit\n");
  const ProcessResult r = run_process(GRELM_BINARY, {"-READ", "Cmds.TXT", "-hash", "1"}, "", dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");

  // A missing book is reported when the engine first wants a move.
  const ProcessResult book =
      run_process(GRELM_BINARY, {"-book", "Missing.obk"}, "level 200 1 0\ngo\nquit\n", dir);
  EXPECT_EQ(book.status, 0);
  EXPECT_EQ(book.err, "Couldn't open book file grelm.obk!\nProceeding without book.\n");
}

// ---- Where the book is found ----

// A book whose only reply to 1. e4 is the given Black move, built by the
// program itself in dir and moved to path.
void make_reply_book(const std::string& dir, const std::string& black_move,
                     const std::string& path) {
  const std::string game = "[Result \"*\"]\n\n1. e4 " + black_move + " *\n\n";
  write_file(dir + "/reply.pgn", game + game);
  const ProcessResult made = run_process(GRELM_BINARY, {"-mbook", "reply.pgn", "2"}, "", dir);
  ASSERT_EQ(made.status, 0) << made.err;
  std::filesystem::rename(dir + "/grelm.obk", path);
}

TEST(Options, BookInTheWorkingDirectoryThenTheInstalledOne) {
  // An installed tree, prefix/bin/grelm with its book where the install
  // puts it (prefix/share/grelm/grelm.obk), reached directly and through a
  // link elsewhere (as from /usr/games).
  namespace fs = std::filesystem;
  const std::string root = make_temp_dir();
  const fs::path installed_book =
      (fs::path(root) / "prefix/bin" / GRELM_BOOK_FROM_BIN).lexically_normal();
  fs::create_directories(root + "/prefix/bin");
  fs::create_directories(installed_book.parent_path());
  fs::create_directories(root + "/links");
  fs::copy_file(GRELM_BINARY, root + "/prefix/bin/grelm");
  fs::create_symlink(root + "/prefix/bin/grelm", root + "/links/grelm");
  make_reply_book(root, "e5", installed_book);
  make_reply_book(root, "c5", root + "/working.obk");
  make_reply_book(root, "e6", root + "/other.obk");

  const std::string missing = "Couldn't open book file grelm.obk!\nProceeding without book.\n";
  struct Case {
    std::string program;       // under root
    bool book_in_working_dir;  // working.obk copied in as grelm.obk
    std::vector<std::string> args;
    std::string reply;  // "" where the engine searches instead
    std::string err;
  } cases[] = {
      {"/prefix/bin/grelm", false, {}, "e7e5", ""},
      {"/links/grelm", false, {}, "e7e5", ""},
      {"/prefix/bin/grelm", true, {}, "c7c5", ""},
      {"/prefix/bin/grelm", true, {"-book", root + "/other.obk"}, "e7e6", ""},
      {"/prefix/bin/grelm", false, {"-book", root + "/other.obk"}, "e7e6", ""},
      // A book named on the command line is the one read, or none.
      {"/prefix/bin/grelm", false, {"-book", "grelm.obk"}, "", missing},
      {"/prefix/bin/grelm", false, {"/BOOK", "Missing.obk"}, "", missing},
  };
  for (const Case& c : cases) {
    const std::string dir = make_temp_dir();
    if (c.book_in_working_dir) fs::copy_file(root + "/working.obk", dir + "/grelm.obk");
    const ProcessResult r =
        run_process(root + c.program, c.args, "level 200 1 0\ne2e4\nquit\n", dir);
    std::string what = c.program + (c.book_in_working_dir ? " with grelm.obk " : " ");
    for (const std::string& a : c.args) what += a + " ";
    EXPECT_EQ(r.status, 0) << what;
    EXPECT_EQ(r.err, c.err) << what;
    if (!c.reply.empty()) {
      EXPECT_EQ(r.out, BANNER + PROMPT + PROMPT + "\n" + c.reply + "\n" + PROMPT) << what;
    }
    fs::remove_all(dir);
  }

  // A UCI front end that sends the default BookFile back gets the default
  // book, found the same way; any other name is the only book read.
  const std::pair<std::string, std::string> uci_cases[] = {{"grelm.obk", "e7e5"},
                                                           {root + "/other.obk", "e7e6"}};
  for (const auto& [book_file, reply] : uci_cases) {
    const std::string dir = make_temp_dir();
    const ProcessResult r =
        run_process(root + "/prefix/bin/grelm", {},
                    "uci\nsetoption name BookFile value " + book_file +
                        "\nposition startpos moves e2e4\ngo movetime 100\nquit\n",
                    dir);
    EXPECT_EQ(r.status, 0) << book_file;
    EXPECT_EQ(r.err, "") << book_file;
    EXPECT_NE(r.out.find("info string book move " + reply + "\nbestmove " + reply + "\n"),
              std::string::npos)
        << book_file << "\n"
        << r.out;
    fs::remove_all(dir);
  }
  fs::remove_all(root);
}

}  // namespace
