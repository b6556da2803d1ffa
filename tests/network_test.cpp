// The learnt evaluation: the net file's checks, the output's arithmetic on a
// net made by hand, and one score from every path (refresh, the update of a
// move, each kernel) on a table of positions.
#include "eval/nnue/network.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/fen.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/position.h"
#include "fen.h"
#include "process.h"

namespace {

using nnue::NetStatus;

// A net of small random weights, so that no sum nears its bounds.
nnue::Network random_net(int hidden, uint64_t seed) {
  std::mt19937_64 random(seed);
  nnue::Network net;
  net.hidden = hidden;
  auto draw = [&random](int bound) {
    return static_cast<int16_t>(static_cast<int>(random() % (2 * bound + 1)) - bound);
  };
  for (int i = 0; i < nnue::INPUTS * hidden; ++i) net.feature_weights.push_back(draw(120));
  for (int i = 0; i < hidden; ++i) net.feature_biases.push_back(draw(200));
  for (int i = 0; i < 2 * hidden; ++i) net.output_weights.push_back(draw(127));
  net.output_bias = 12345;
  return net;
}

// The kernels this processor runs, the one in use restored afterwards.
std::vector<nnue::Kernel> kernels() {
  std::vector<nnue::Kernel> out;
  for (nnue::Kernel k : {nnue::Kernel::PORTABLE, nnue::Kernel::AVX2})
    if (nnue::kernel_available(k)) out.push_back(k);
  return out;
}

struct KernelGuard {
  nnue::Kernel saved = nnue::current_kernel();
  ~KernelGuard() { nnue::use_kernel(saved); }
};

bool same_values(const nnue::Accumulator& a, const nnue::Accumulator& b, int hidden) {
  for (int view = 0; view < 2; ++view)
    if (std::memcmp(a.values[view], b.values[view], sizeof(int16_t) * hidden) != 0) return false;
  return true;
}

void put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The checksum written again after a change, so that only the change is seen.
void reseal(std::vector<uint8_t>& bytes) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i + 4 < bytes.size(); ++i) {
    h ^= bytes[i];
    h *= 16777619u;
  }
  put32(bytes, bytes.size() - 4, h);
}

TEST(NetworkFile, WrittenNetReadsBackTheSame) {
  const nnue::Network net = random_net(64, 1);
  const std::vector<uint8_t> bytes = nnue::write_network(net);
  EXPECT_EQ(bytes.size(), 32u + 2 * (768 * 64 + 64 + 128) + 4 + 4);
  nnue::Network back;
  ASSERT_EQ(nnue::read_network(bytes.data(), bytes.size(), back), NetStatus::OK);
  EXPECT_EQ(back.hidden, 64);
  EXPECT_EQ(back.feature_weights, net.feature_weights);
  EXPECT_EQ(back.feature_biases, net.feature_biases);
  EXPECT_EQ(back.output_weights, net.output_weights);
  EXPECT_EQ(back.output_bias, net.output_bias);
}

// Every fault of a file is named, and the net read into stays as it was.
TEST(NetworkFile, DamagedFilesAreRefusedAndChangeNothing) {
  const std::vector<uint8_t> good = nnue::write_network(random_net(32, 2));
  const size_t first_weight = 32;
  struct Case {
    const char* what;
    std::vector<uint8_t> (*damage)(std::vector<uint8_t>);
    NetStatus status;
  };
  const Case cases[] = {
      {"empty", [](std::vector<uint8_t>) { return std::vector<uint8_t>{}; }, NetStatus::SHORT},
      {"header cut",
       [](std::vector<uint8_t> b) {
         b.resize(20);
         return b;
       },
       NetStatus::SHORT},
      {"payload cut",
       [](std::vector<uint8_t> b) {
         b.pop_back();
         return b;
       },
       NetStatus::SHORT},
      {"byte after the end",
       [](std::vector<uint8_t> b) {
         b.push_back(0);
         return b;
       },
       NetStatus::LONG},
      {"magic",
       [](std::vector<uint8_t> b) {
         b[3] = 'X';
         return b;
       },
       NetStatus::BAD_MAGIC},
      {"short and not a net", [](std::vector<uint8_t>) { return std::vector<uint8_t>(10, 'a'); },
       NetStatus::BAD_MAGIC},
      {"version",
       [](std::vector<uint8_t> b) {
         put32(b, 8, 2);
         return b;
       },
       NetStatus::BAD_VERSION},
      {"inputs",
       [](std::vector<uint8_t> b) {
         put32(b, 12, 767);
         return b;
       },
       NetStatus::BAD_SIZES},
      {"hidden not a multiple of 32",
       [](std::vector<uint8_t> b) {
         put32(b, 16, 48);
         return b;
       },
       NetStatus::BAD_SIZES},
      {"hidden beyond the largest",
       [](std::vector<uint8_t> b) {
         put32(b, 16, 2048);
         return b;
       },
       NetStatus::BAD_SIZES},
      {"hidden zero",
       [](std::vector<uint8_t> b) {
         put32(b, 16, 0);
         return b;
       },
       NetStatus::BAD_SIZES},
      {"another scale",
       [](std::vector<uint8_t> b) {
         put32(b, 20, 127);
         return b;
       },
       NetStatus::BAD_SIZES},
      {"one weight flipped",
       [](std::vector<uint8_t> b) {
         b[1000] ^= 1;
         return b;
       },
       NetStatus::BAD_CHECKSUM},
      {"checksum flipped",
       [](std::vector<uint8_t> b) {
         b.back() ^= 0x80;
         return b;
       },
       NetStatus::BAD_CHECKSUM},
      {"feature weight too large",
       [](std::vector<uint8_t> b) {
         b[first_weight] = 0xDF;  // 991
         b[first_weight + 1] = 0x03;
         reseal(b);
         return b;
       },
       NetStatus::BAD_WEIGHTS},
      {"output weight too negative",
       [](std::vector<uint8_t> b) {
         const size_t at = b.size() - 8 - 2;  // the last output weight
         b[at] = 0xC3;                        // -3901
         b[at + 1] = 0xF0;
         reseal(b);
         return b;
       },
       NetStatus::BAD_WEIGHTS},
      {"output bias too large",
       [](std::vector<uint8_t> b) {
         put32(b, b.size() - 8, (1u << 26) + 1);
         reseal(b);
         return b;
       },
       NetStatus::BAD_WEIGHTS},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = c.damage(good);
    nnue::Network kept = random_net(32, 3);
    const nnue::Network before = kept;
    EXPECT_EQ(nnue::read_network(bytes.data(), bytes.size(), kept), c.status) << c.what;
    EXPECT_EQ(kept.feature_weights, before.feature_weights) << c.what;
    EXPECT_EQ(kept.hidden, before.hidden) << c.what;
  }
}

TEST(NetworkFile, FilesAreReadOrNamedMissing) {
  const std::string dir = make_temp_dir();
  const std::string path = dir + "/net.gnn";
  nnue::Network net;
  EXPECT_EQ(nnue::load_network_file(path.c_str(), net), NetStatus::MISSING);
  EXPECT_EQ(nnue::load_network_file(dir.c_str(), net), NetStatus::MISSING);  // a directory
  const std::vector<uint8_t> bytes = nnue::write_network(random_net(32, 4));
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size() - 100, f);
  std::fclose(f);
  EXPECT_EQ(nnue::load_network_file(path.c_str(), net), NetStatus::SHORT);
  f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  EXPECT_EQ(nnue::load_network_file(path.c_str(), net), NetStatus::OK);
  EXPECT_EQ(net.hidden, 32);
}

// A net made by hand: unit 0 counts the perspective's own pawns at 100 each,
// clipped at QA; the side to move's unit 0 weighs +1, the other side's -1.
// The score is (clip(100 a) - clip(100 b)) x 400 / 255 for a pawns of the
// side to move and b of the other.
TEST(NetworkOutput, HandMadeNetGivesTheWorkedScores) {
  nnue::Network net;
  net.hidden = 32;
  net.feature_weights.assign(768 * 32, 0);
  net.feature_biases.assign(32, 0);
  net.output_weights.assign(64, 0);
  for (int square = 0; square < 64; ++square) net.feature_weights[square * 32] = 100;
  net.output_weights[0] = nnue::QB;
  net.output_weights[32] = -nnue::QB;
  struct Case {
    const char* fen;
    int score;
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", 156},    // 100 x 400 / 255, truncated
      {"4k3/8/8/8/8/8/4P3/4K3 b - - 0 1", -156},   // the other side's view
      {"4k3/8/8/8/8/8/PPP5/4K3 w - - 0 1", 400},   // 300 clipped to 255
      {"4k3/p7/8/8/8/8/PP6/4K3 b - - 0 1", -156},  // 100 - 200
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0},
  };
  for (nnue::Kernel k : kernels()) {
    KernelGuard guard;
    nnue::use_kernel(k);
    for (const Case& c : cases) {
      ASSERT_TRUE(set_position_from_fen(c.fen)) << c.fen;
      nnue::Accumulator acc;
      nnue::refresh(net, acc);
      EXPECT_EQ(nnue::evaluate(net, acc, pos.to_move), c.score) << c.fen;
    }
  }
}

// Positions with every kind of move: castlings both ways and sides, en
// passant, promotions with and without capture, captures of every piece.
const char* const POSITIONS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "rnbqkbnr/pppp1ppp/8/8/3PpP2/8/PPP1P1PP/RNBQKBNR b KQkq d3 0 3",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N w - - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
};

// Chess960 starts, their castlings by the game's own table: the move names
// the rook's cell, the king may stay where it stands (g1) and a rook may
// land where the king stood.
const char* const CHESS960_POSITIONS[] = {
    "1r4kr/8/8/8/8/8/8/1R4KR w HBhb - 0 1",
    "r3k1r1/8/8/8/8/8/8/R3K1R1 b GAga - 0 1",
    "nrkbbqrn/pppppppp/8/8/8/8/PPPPPPPP/NRKBBQRN w GBgb - 0 1",
};

// Every position of both tables set up in turn.
template <typename F>
void for_each_position(F f) {
  for (const char* fen : POSITIONS) {
    ASSERT_TRUE(set_position_from_fen(fen)) << fen;
    f(fen);
  }
  ensure_keys_drawn();
  for (const char* fen : CHESS960_POSITIONS) {
    ASSERT_TRUE(read_fen(fen, true).ok()) << fen;
    f(fen);
  }
}

// Each legal move's update equals the refresh of the position it makes, on
// every kernel, and every kernel gives the same accumulator and score.
TEST(NetworkAccumulator, MoveUpdatesEqualRefreshOnEveryKernel) {
  const nnue::Network net = random_net(64, 5);
  std::vector<int> scores_by_kernel[2];
  for (nnue::Kernel k : kernels()) {
    KernelGuard guard;
    nnue::use_kernel(k);
    for_each_position([&](const char* fen) {
      nnue::Accumulator parent, child, fresh;
      nnue::refresh(net, parent);
      MoveList list;
      generate_moves(list.moves, list.count);
      for (int i = 0; i < list.count; ++i) {
        if (!try_move(list.moves, i)) continue;
        nnue::update_for_move(net, parent, child, list.moves[i]);
        const Undo undo = make_move(list.moves, i);
        nnue::refresh(net, fresh);
        EXPECT_TRUE(same_values(child, fresh, net.hidden)) << fen << " move " << i;
        scores_by_kernel[static_cast<int>(k)].push_back(nnue::evaluate(net, child, pos.to_move));
        unmake_move(list.moves, i, undo);
      }
    });
  }
  if (kernels().size() == 2) {
    EXPECT_EQ(scores_by_kernel[0], scores_by_kernel[1]);
  }
}

// A long line of moves kept by updates alone, and the add and remove of one
// piece, stay equal to the refresh.
TEST(NetworkAccumulator, LongLineOfUpdatesStaysEqualToRefresh) {
  const nnue::Network net = random_net(96, 6);
  ASSERT_TRUE(set_position_from_fen(POSITIONS[1]));
  std::mt19937 random(7);
  nnue::Accumulator acc, next, fresh;
  nnue::refresh(net, acc);
  std::vector<Move> line(80);
  std::vector<Undo> undos;
  for (int ply = 0; ply < 80; ++ply) {
    MoveList list;
    generate_moves(list.moves, list.count);
    std::vector<int> legal;
    for (int i = 0; i < list.count; ++i)
      if (try_move(list.moves, i)) legal.push_back(i);
    if (legal.empty()) break;
    line[ply] = list.moves[legal[random() % legal.size()]];
    nnue::update_for_move(net, acc, next, line[ply]);
    acc = next;
    undos.push_back(make_move(&line[ply], 0));
  }
  nnue::refresh(net, fresh);
  EXPECT_TRUE(same_values(acc, fresh, net.hidden));
  nnue::add_piece(net, acc, W_QUEEN, 27);
  nnue::remove_piece(net, acc, W_QUEEN, 27);
  EXPECT_TRUE(same_values(acc, fresh, net.hidden));
  for (int ply = static_cast<int>(undos.size()) - 1; ply >= 0; --ply)
    unmake_move(&line[ply], 0, undos[ply]);
}

// A search's walk: at each node of a tree three plies deep the moves (and a
// pass) are made and taken back, and some positions are evaluated while
// others are not; every score equals the refresh's.
int walk(const nnue::Network& net, nnue::LineAccumulators& line, int ply, int depth,
         std::mt19937& random) {
  int checked = 0;
  if (random() % 3 != 0) {
    nnue::Accumulator fresh;
    nnue::refresh(net, fresh);
    EXPECT_EQ(line.evaluate(net, ply, pos.to_move), nnue::evaluate(net, fresh, pos.to_move));
    ++checked;
  }
  if (depth == 0) return checked;
  MoveList list;
  generate_moves(list.moves, list.count);
  for (int i = 0; i < list.count; i += 1 + static_cast<int>(random() % 6)) {
    if (!try_move(list.moves, i)) continue;
    line.before_move(ply + 1, list.moves[i]);
    const Undo undo = make_move(list.moves, i);
    checked += walk(net, line, ply + 1, depth - 1, random);
    unmake_move(list.moves, i, undo);
  }
  if (!mover_in_check()) {
    line.before_null_move(ply + 1);
    const int32_t ep = make_null_move();
    checked += walk(net, line, ply + 1, depth - 1, random);
    unmake_null_move(ep);
  }
  return checked;
}

TEST(NetworkAccumulator, LineOfASearchEvaluatesAsRefresh) {
  const nnue::Network net = random_net(64, 9);
  nnue::LineAccumulators line(8);
  std::mt19937 random(10);
  for_each_position([&](const char* fen) {
    line.start(net, 1);
    EXPECT_GT(walk(net, line, 1, 3, random), 50) << fen;
  });
  // A line never started evaluates its position afresh.
  nnue::LineAccumulators unstarted(4);
  nnue::Accumulator fresh;
  nnue::refresh(net, fresh);
  EXPECT_EQ(unstarted.evaluate(net, 2, pos.to_move), nnue::evaluate(net, fresh, pos.to_move));
}

// Each side sees the board from its own first rank, so a position and its
// colour-exchanged mirror score the same for the side to move.
TEST(NetworkAccumulator, MirroredPositionsScoreTheSame) {
  const nnue::Network net = random_net(64, 8);
  for (const char* fen : POSITIONS) {
    ASSERT_TRUE(set_position_from_fen(fen)) << fen;
    nnue::Accumulator acc;
    nnue::refresh(net, acc);
    const int score = nnue::evaluate(net, acc, pos.to_move);
    const std::string mirrored = mirror_fen(fen);
    ASSERT_TRUE(set_position_from_fen(mirrored.c_str())) << mirrored;
    nnue::refresh(net, acc);
    EXPECT_EQ(nnue::evaluate(net, acc, pos.to_move), score) << fen;
  }
}

}  // namespace
