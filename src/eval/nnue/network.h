// The learnt evaluation: a network of 768 piece-square inputs seen from each
// side, one hidden layer kept as an accumulator per side, clipped ReLU, and
// one output, in integer arithmetic.
//
// The net file, little-endian, byte by byte:
//   header, 32 bytes: "GRELMNET", version (uint32, 1), inputs (uint32, 768),
//     hidden (uint32, 32..MAX_HIDDEN, a multiple of 32), QA, QB and SCALE
//     (uint32 each, as below)
//   feature weights  int16 [768][hidden], a feature's row together
//   feature biases   int16 [hidden]
//   output weights   int16 [2 * hidden]: the side to move's half, then the other's
//   output bias      int32
//   checksum         uint32, FNV-1a of every byte before it
//
// A hidden unit is its accumulator clipped to 0..QA (QA stands for 1.0); an
// output weight of QB stands for 1.0; the score in centipawns is
// (sum of unit x weight + bias) x SCALE / (QA x QB).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "board/types.h"

namespace nnue {

constexpr int INPUTS = 768;
constexpr int MAX_HIDDEN = 1024;
constexpr int32_t QA = 255;
constexpr int32_t QB = 256;
constexpr int32_t SCALE = 400;
constexpr uint32_t NET_VERSION = 1;
constexpr int HEADER_BYTES = 32;

// Bounds that keep every sum in range whatever the file holds: 32 rows of
// features and a bias stay within int16, and 2 x MAX_HIDDEN products of a
// unit and an output weight, with the bias, within int32.
constexpr int32_t MAX_FEATURE_WEIGHT = 990;
constexpr int32_t MAX_OUTPUT_WEIGHT = 3900;
constexpr int32_t MAX_OUTPUT_BIAS = 1 << 26;

enum class NetStatus : int {
  OK,
  MISSING,       // no such file, or it cannot be read
  SHORT,         // fewer bytes than the header or its sizes need
  BAD_MAGIC,     // not a net file
  BAD_VERSION,   // another version of the format
  BAD_SIZES,     // inputs, hidden or the scales are not this program's
  BAD_WEIGHTS,   // a weight beyond the bounds above
  BAD_CHECKSUM,  // the bytes were damaged
  LONG,          // bytes after the checksum
};

// A short English description, for the front ends' messages.
const char* net_status_text(NetStatus status);

struct Network {
  int hidden = 0;
  std::vector<int16_t> feature_weights;  // [INPUTS][hidden]
  std::vector<int16_t> feature_biases;   // [hidden]
  std::vector<int16_t> output_weights;   // [2 * hidden]
  int32_t output_bias = 0;
};

// Reads a net from bytes; out changes only when the status is OK.
NetStatus read_network(const uint8_t* data, size_t size, Network& out);
NetStatus load_network_file(const char* path, Network& out);
// The file's bytes of a net whose weights are within the bounds.
std::vector<uint8_t> write_network(const Network& net);

// The input of a piece (code W_PAWN..B_BISHOP) on a square (0..63) as seen
// by perspective (WHITE or BLACK): the perspective's own pieces first, and
// Black's board turned so that its first rank is rank 1.
int feature_index(int perspective, int32_t code, int square);

// The hidden layer's sums for each perspective: [0] White's, [1] Black's.
struct Accumulator {
  alignas(64) int16_t values[2][MAX_HIDDEN];
};

// The arithmetic's implementations; the fastest the processor has is chosen
// at start, and the tests run every one that it can.
enum class Kernel : int { PORTABLE, AVX2 };
bool kernel_available(Kernel kernel);
// Chooses kernel if available; returns whether it did.
bool use_kernel(Kernel kernel);
Kernel current_kernel();

// The accumulator of the current position from its pieces.
void refresh(const Network& net, Accumulator& acc);
// One piece put on or taken off a square (0..63), in both perspectives.
void add_piece(const Network& net, Accumulator& acc, int32_t code, int square);
void remove_piece(const Network& net, Accumulator& acc, int32_t code, int square);
// The pieces a move takes off and puts on: at most two each (a capture, a
// castling's rook).
struct PieceChange {
  int gone = 0, come = 0;
  int32_t gone_code[2], come_code[2];
  int gone_square[2], come_square[2];
};
// The change of m, a move of the current position not yet made.
PieceChange change_of(const Move& m);
// child = parent with the change.
void apply_change(const Network& net, const Accumulator& parent, Accumulator& child,
                  const PieceChange& change);
// child = parent with move m, a move of the current position not yet made.
void update_for_move(const Network& net, const Accumulator& parent, Accumulator& child,
                     const Move& m);

// The accumulators of a search's line, by ply, each brought up to date from
// the nearest one before it only when its position is evaluated: most
// positions a search enters are cut off before they are.
class LineAccumulators {
 public:
  explicit LineAccumulators(int plies);
  // The line starts at ply from the current position.
  void start(const Network& net, int ply);
  // The move (or a pass, for the null move) about to be made at ply - 1,
  // leading to ply; called before the move is made.
  void before_move(int ply, const Move& m);
  void before_null_move(int ply);
  // The score of the position at ply, the current one, for side to move.
  int evaluate(const Network& net, int ply, int side);

 private:
  struct Ply {
    Accumulator acc;
    PieceChange change;
    bool ready = false;
  };
  std::vector<Ply> plies_;
};
// The score in centipawns from side's view (WHITE or BLACK to move).
int evaluate(const Network& net, const Accumulator& acc, int side);

// The net the strong style evaluates with: null for none. Set by the front
// ends' EvalFile and at start from the embedded net.
extern const Network* active_net;

}  // namespace nnue
