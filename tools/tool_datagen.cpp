// grelm-tool datagen [--net NAME] DIR SHARDS [DEPTH [PROCESSES [SEED]]]:
// plays the strong style against itself and writes its quiet positions with
// the search's score and the game's result, for the network's trainer
// (training_data.h).
//
// The games are played with the hand-written evaluation unless --net names a
// net as -evalfile does ("embedded" for the built-in one, or a file): a
// later round of data then comes from the better player.
//
// The work is cut into SHARDS shards of GAMES_PER_SHARD games, shard n with
// the random seed SEED + n, each written to DIR/shard-NNNNN.gdat through a
// temporary file that is renamed once the shard is complete: a run that was
// stopped starts again where it was by skipping the shards that exist. The
// strong search keeps process-wide state, so PROCESSES (1..6) child
// processes share the shards, child k taking shards k, k + PROCESSES, ...
//
// A game starts from RANDOM_PLIES_MIN..MAX random legal plies and is played
// with strong_search_fixed_depth(DEPTH) on both sides; it is thrown away when
// the first search finds one side already far ahead. Positions are kept from
// SKIP_PLIES after the random plies on, when the side to move is not in check,
// the move chosen is neither a capture nor a promotion and the score is no
// mate. A game is adjudicated a win once the score has stayed beyond
// WIN_SCORE for WIN_PLIES plies, and a draw at MAX_GAME_PLY or once the
// score has stayed within DRAW_SCORE for DRAW_PLIES plies past DRAW_FROM_PLY,
// or when no side has more than a king and one minor piece.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board_util.h"
#include "eval/nnue/choice.h"
#include "fen.h"
#include "hash/repetition.h"
#include "hash/tt.h"
#include "search/clock.h"
#include "search/search.h"
#include "search/strong/strong.h"
#include "tool_args.h"
#include "training_data.h"

namespace {

constexpr int GAMES_PER_SHARD = 20;
constexpr int RANDOM_PLIES_MIN = 6;
constexpr int RANDOM_PLIES_MAX = 9;
constexpr int OPENING_LIMIT = 250;  // a first score beyond this: the random plies decided the game
constexpr int SKIP_PLIES = 4;
constexpr int MAX_GAME_PLY = 300;
constexpr int WIN_SCORE = 1000;
constexpr int WIN_PLIES = 6;
constexpr int DRAW_SCORE = 10;
constexpr int DRAW_PLIES = 16;
constexpr int DRAW_FROM_PLY = 80;
constexpr int MATE_LIMIT = 20000;  // scores beyond are mates
constexpr int MAX_PROCESSES = 6;
constexpr int MAX_SHARDS = 99999;

constexpr const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

int usage() {
  std::fprintf(stderr,
               "usage: grelm-tool datagen [--net NAME] DIR SHARDS [DEPTH [PROCESSES [SEED]]]\n");
  return 2;
}

// The record's nibble of a piece code: kinds in the order P N B R Q K.
int record_piece(int32_t code) {
  static constexpr int BY_KIND[7] = {0,
                                     training::R_PAWN,
                                     training::R_KNIGHT,
                                     training::R_KING,
                                     training::R_ROOK,
                                     training::R_QUEEN,
                                     training::R_BISHOP};
  return BY_KIND[kind_of(code)] + (is_white_piece(code) ? 0 : 6);
}

training::Sample sample_of_position() {
  training::Sample s;
  int k = 0;
  for (int sq = 0; sq < 64; ++sq) {
    const int32_t code = pos.cells[cell_of_square(sq)];
    if (!is_piece(code)) continue;
    s.occupancy |= uint64_t{1} << sq;
    s.piece[k++] = static_cast<uint8_t>(record_piece(code));
  }
  s.side = pos.to_move == WHITE ? 0 : 1;
  return s;
}

// No side has more than a king and a knight or a bishop: no mate can come.
bool bare_material() {
  const CellSet* sets = pos.piece_sets;
  const CellSet heavy =
      sets[W_PAWN] | sets[B_PAWN] | sets[W_ROOK] | sets[B_ROOK] | sets[W_QUEEN] | sets[B_QUEEN];
  if (heavy != 0) return false;
  const int white_minors = __builtin_popcountll(sets[W_KNIGHT] | sets[W_BISHOP]);
  const int black_minors = __builtin_popcountll(sets[B_KNIGHT] | sets[B_BISHOP]);
  return white_minors <= 1 && black_minors <= 1;
}

// Plays one game; appends its positions to out with the result. False when
// the opening was thrown away.
bool play_game(std::mt19937_64& random, int depth, std::vector<training::Sample>& out) {
  set_position_from_fen(START);
  strong_reset();
  const int random_plies =
      RANDOM_PLIES_MIN + static_cast<int>(random() % (RANDOM_PLIES_MAX - RANDOM_PLIES_MIN + 1));
  for (int i = 0; i < random_plies; ++i)
    if (!play_random_legal(random)) return false;
  if (count_legal_moves() == 0) return false;

  std::vector<training::Sample> game;
  int result = 0;  // White's view
  int win_run = 0, draw_run = 0;
  for (int ply = random_plies;; ++ply) {
    pos.cur_ply = 0;
    const Move best = strong_search_fixed_depth(depth);
    if (!move_is_set(best)) {
      if (pos.game_result == RESULT_WHITE_MATES) result = 1;
      if (pos.game_result == RESULT_BLACK_MATES) result = -1;
      break;
    }
    const int score = strong_result().score;
    const int white_score = pos.to_move == WHITE ? score : -score;
    if (ply == random_plies && (score > OPENING_LIMIT || score < -OPENING_LIMIT)) return false;
    if (ply >= random_plies + SKIP_PLIES && !mover_in_check() && best.captured == EMPTY &&
        best.promoted == 0 && score > -MATE_LIMIT && score < MATE_LIMIT) {
      training::Sample s = sample_of_position();
      s.score = static_cast<int16_t>(score);
      s.ply = static_cast<uint16_t>(ply);
      game.push_back(s);
    }
    if (pos.game_result == RESULT_WHITE_MATES || white_score >= MATE_LIMIT) {
      result = 1;
      break;
    }
    if (pos.game_result == RESULT_BLACK_MATES || white_score <= -MATE_LIMIT) {
      result = -1;
      break;
    }
    win_run = white_score >= WIN_SCORE    ? (win_run > 0 ? win_run + 1 : 1)
              : white_score <= -WIN_SCORE ? (win_run < 0 ? win_run - 1 : -1)
                                          : 0;
    if (win_run >= WIN_PLIES || win_run <= -WIN_PLIES) {
      result = win_run > 0 ? 1 : -1;
      break;
    }
    draw_run =
        ply >= DRAW_FROM_PLY && score >= -DRAW_SCORE && score <= DRAW_SCORE ? draw_run + 1 : 0;
    if (draw_run >= DRAW_PLIES || ply >= MAX_GAME_PLY) break;

    Move m = best;
    play_move(&m, 0);
    rebuild_occupants();
    pos.cur_ply = 0;
    if (repeated_position() || pos.quiet_plies > FIFTY_MOVE_PLIES || bare_material()) break;
  }
  for (training::Sample& s : game) s.result = static_cast<int8_t>(result);
  out.insert(out.end(), game.begin(), game.end());
  return true;
}

std::string shard_path(const std::string& dir, int shard) {
  char name[32];
  std::snprintf(name, sizeof name, "/shard-%05d.gdat", shard);
  return dir + name;
}

bool file_exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Plays one shard's games and writes them; false when the file cannot be
// written.
bool make_shard(const std::string& dir, int shard, int depth, uint64_t seed) {
  std::mt19937_64 random(seed + static_cast<uint64_t>(shard));
  std::vector<training::Sample> samples;
  int games = 0, thrown = 0;
  while (games < GAMES_PER_SHARD) {
    if (play_game(random, depth, samples))
      ++games;
    else if (++thrown > 50 * GAMES_PER_SHARD)
      break;
  }
  const std::string path = shard_path(dir, shard);
  const std::string temporary = path + ".part";
  FILE* f = std::fopen(temporary.c_str(), "wb");
  if (f == nullptr) return false;
  uint8_t header[training::HEADER_BYTES];
  training::write_header(header);
  bool ok = std::fwrite(header, 1, sizeof header, f) == sizeof header;
  for (const training::Sample& s : samples) {
    uint8_t record[training::RECORD_BYTES];
    training::encode(s, record);
    ok = ok && std::fwrite(record, 1, sizeof record, f) == sizeof record;
  }
  ok = std::fclose(f) == 0 && ok;
  if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  std::fprintf(stderr, "shard %d: %d games, %zu positions\n", shard, games, samples.size());
  return true;
}

int run_child(const std::string& dir, int first, int step, int shards, int depth, uint64_t seed) {
  clocks.show_thinking = false;
  tt.tt_megabytes = 0;
  for (int shard = first; shard < shards; shard += step) {
    if (file_exists(shard_path(dir, shard))) continue;
    if (!make_shard(dir, shard, depth, seed)) {
      std::fprintf(stderr, "grelm-tool: cannot write %s\n", shard_path(dir, shard).c_str());
      return 1;
    }
  }
  return 0;
}

}  // namespace

int tool_datagen(int argc, char** argv) {
  const char* net = "none";
  if (argc > 1 && std::strcmp(argv[1], "--net") == 0) {
    if (argc < 3) return usage();
    net = argv[2];
    argv[2] = argv[0];
    argv += 2;
    argc -= 2;
  }
  if (argc < 3 || argc > 6) return usage();
  int shards = 0, depth = 6, processes = 1, seed = 1;
  if (!read_bounded(argv[2], 1, MAX_SHARDS, shards) ||
      (argc > 3 && !read_bounded(argv[3], 1, 20, depth)) ||
      (argc > 4 && !read_bounded(argv[4], 1, MAX_PROCESSES, processes)) ||
      (argc > 5 && !read_bounded(argv[5], 0, 1000000000, seed))) {
    std::fprintf(stderr,
                 "grelm-tool: bad arguments (shards 1..%d, depth 1..20, processes 1..%d, seed "
                 "0..1000000000)\n",
                 MAX_SHARDS, MAX_PROCESSES);
    return 2;
  }
  const nnue::NetStatus status = nnue::choose_net(net);
  if (status != nnue::NetStatus::OK) {
    std::fprintf(stderr, "grelm-tool: the net %s %s\n", net, nnue::net_status_text(status));
    return 2;
  }
  const std::string dir = argv[1];
  mkdir(dir.c_str(), 0777);
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    std::fprintf(stderr, "grelm-tool: not a directory: %s\n", dir.c_str());
    return 2;
  }
  ensure_keys_drawn();
  if (processes == 1) return run_child(dir, 0, 1, shards, depth, static_cast<uint64_t>(seed));
  std::fflush(stderr);
  std::vector<pid_t> children;
  for (int k = 0; k < processes; ++k) {
    const pid_t child = fork();
    if (child == 0)
      std::_Exit(run_child(dir, k, processes, shards, depth, static_cast<uint64_t>(seed)));
    if (child > 0) children.push_back(child);
  }
  int failed = 0;
  for (pid_t child : children) {
    int status = 0;
    if (waitpid(child, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
  }
  return failed == 0 ? 0 : 1;
}
