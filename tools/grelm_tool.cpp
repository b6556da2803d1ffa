// grelm-tool: answers questions about one position given as FEN, for
// debugging, benchmarks and comparisons with other engines.
//
//   grelm-tool perft [--chess960] FEN DEPTH
//                                cumulative perft count (of a Chess960 game's
//                                position, its castling field Shredder-FEN or X-FEN)
//   grelm-tool moves [--chess960] FEN
//                                generated moves in order, each with 1 (legal) or 0
//   grelm-tool key [--chess960] FEN
//                                full key, low word then high word, in hex
//   grelm-tool eval ...          see tool_eval.cpp
//   grelm-tool search ...        see tool_search.cpp
//   grelm-tool tune ...          see tool_tune.cpp
//   grelm-tool datagen ...       see tool_datagen.cpp
//   grelm-tool train ...         see tool_train.cpp
//
// A bad FEN or argument prints a message on standard error and exits with 2.
#include <cstdio>
#include <cstring>

#include "board/attacks.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/perft.h"
#include "board/position.h"
#include "board_util.h"
#include "fen.h"
#include "hash/zobrist.h"
#include "tool_args.h"

int tool_eval(int argc, char** argv);
int tool_search(int argc, char** argv);
int tool_tune(int argc, char** argv);
int tool_datagen(int argc, char** argv);
int tool_train(int argc, char** argv);

namespace {

constexpr int MAX_TOOL_DEPTH = 99;

int usage() {
  std::fprintf(stderr,
               "usage: grelm-tool perft [--chess960] FEN DEPTH\n"
               "       grelm-tool moves [--chess960] FEN\n"
               "       grelm-tool key [--chess960] FEN\n"
               "       grelm-tool eval ...\n"
               "       grelm-tool search ...\n"
               "       grelm-tool tune ...\n"
               "       grelm-tool datagen ...\n"
               "       grelm-tool train ...\n");
  return 2;
}

// The game of the FEN: "--chess960" before it, which main takes off the
// arguments, makes it a Chess960 game's.
bool chess960 = false;

bool setup(const char* fen) {
  if (set_position_from_fen(fen, chess960)) return true;
  std::fprintf(stderr, "grelm-tool: bad FEN: %s\n", fen);
  return false;
}

int run_perft(int argc, char** argv) {
  if (argc != 3) return usage();
  int depth = 0;
  if (!read_bounded(argv[2], 0, MAX_TOOL_DEPTH, depth)) {
    std::fprintf(stderr, "grelm-tool: bad depth: %s (0 to %d)\n", argv[2], MAX_TOOL_DEPTH);
    return 2;
  }
  if (!setup(argv[1])) return 2;
  perft_nodes = 0;
  perft(depth);
  std::printf("%lld\n", static_cast<long long>(perft_nodes));
  return 0;
}

int run_moves(int argc, char** argv) {
  if (argc != 2) return usage();
  if (!setup(argv[1])) return 2;
  MoveList list;
  generate_moves(list.moves, list.count);
  for (int i = 0; i < list.count; ++i) {
    const bool legal = try_move(list.moves, i);
    char text[8];
    coord_text(list.moves[i], text);
    std::printf("%s %d\n", text, legal ? 1 : 0);
  }
  return 0;
}

int run_key(int argc, char** argv) {
  if (argc != 2) return usage();
  if (!setup(argv[1])) return 2;
  const HashKey key = full_key();
  std::printf("%08x %08x\n", static_cast<unsigned>(key.low), static_cast<unsigned>(key.high));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const char* command = argv[1];
  if (argc >= 3 && std::strcmp(argv[2], "--chess960") == 0 &&
      (std::strcmp(command, "perft") == 0 || std::strcmp(command, "moves") == 0 ||
       std::strcmp(command, "key") == 0)) {
    chess960 = true;
    argv[2] = argv[1];
    --argc;
    ++argv;
  }
  // Each subcommand sees its own word as argv[0].
  if (std::strcmp(command, "perft") == 0) return run_perft(argc - 1, argv + 1);
  if (std::strcmp(command, "moves") == 0) return run_moves(argc - 1, argv + 1);
  if (std::strcmp(command, "key") == 0) return run_key(argc - 1, argv + 1);
  if (std::strcmp(command, "eval") == 0) return tool_eval(argc - 1, argv + 1);
  if (std::strcmp(command, "search") == 0) return tool_search(argc - 1, argv + 1);
  if (std::strcmp(command, "tune") == 0) return tool_tune(argc - 1, argv + 1);
  if (std::strcmp(command, "datagen") == 0) return tool_datagen(argc - 1, argv + 1);
  if (std::strcmp(command, "train") == 0) return tool_train(argc - 1, argv + 1);
  std::fprintf(stderr, "grelm-tool: unknown subcommand: %s\n", command);
  return usage();
}
