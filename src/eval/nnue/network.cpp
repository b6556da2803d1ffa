// The net file's reader and writer, the accumulator's upkeep and the output,
// each in a portable form and an AVX2 one.
#include "eval/nnue/network.h"

#include <immintrin.h>

#include <cstdio>
#include <cstring>

#include "board/cellsets.h"
#include "board/position.h"

namespace nnue {

// Turns a net file into a Network and a position into a centipawn score. Feature rows are summed
// into a per-perspective accumulator, and an output kernel clips those sums and weighs them. A
// search goes through LineAccumulators, which records each ply's piece changes before the move is
// made and applies them only when a score is asked for. The arithmetic runs through one shared
// pair of function pointers, kernels, and both implementations give the same integers. Piece
// lookups read the global pos, so callers must keep it in step with the ply they name.
const Network* active_net = nullptr;

namespace {

constexpr char NET_MAGIC[8] = {'G', 'R', 'E', 'L', 'M', 'N', 'E', 'T'};

// Each byte is widened before its shift, so the top byte of a 4-byte field cannot run into a sign
// bit. Bytes 2C 01 give 300. The result is unsigned, so callers cast it to the field's signed
// type.
uint64_t get_le(const uint8_t* in, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= uint64_t{in[i]} << (8 * i);
  return value;
}
void put_le(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The multiplication wraps modulo 2^32, as FNV-1a requires; the xor has to come before it.
uint32_t fnv1a(const uint8_t* data, size_t size) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < size; ++i) {
    h ^= data[i];
    h *= 16777619u;
  }
  return h;
}

// The exact length of a file with this hidden size: header, 16-bit weights, output bias and
// checksum. For hidden = 32 that is 32 + 2 * (24576 + 32 + 64) + 8 = 49384 bytes.
size_t file_bytes(int hidden) {
  const size_t h = static_cast<size_t>(hidden);
  return HEADER_BYTES + 2 * (INPUTS * h + h + 2 * h) + 4 + 4;
}

// ---------------------------------------------------------------------------
// Kernels. rows are the feature rows to add and to take away; out = in + adds - subs.

void apply_portable(const int16_t* in, int16_t* out, const int16_t* const* adds, int add_count,
                    const int16_t* const* subs, int sub_count, int n) {
  // Row by row, so that the compiler can use the vector registers it may.
  if (out != in) std::memcpy(out, in, sizeof(int16_t) * n);
  // Sums may leave int16 for a moment and wrap, yet the end result is exact. With a sum of 32670,
  // adding 990 wraps to -31876, and taking 990 away wraps back to 32670.
  for (int k = 0; k < add_count; ++k)
    for (int i = 0; i < n; ++i) out[i] = static_cast<int16_t>(out[i] + adds[k][i]);
  for (int k = 0; k < sub_count; ++k)
    for (int i = 0; i < n; ++i) out[i] = static_cast<int16_t>(out[i] - subs[k][i]);
}

// Clipping each unit to 0..QA is the net's only non-linearity. With the weight bounds that
// read_network enforces, the sum stays below 2 * 1024 * 255 * 3900 = 2036736000, which fits int32.
int32_t output_portable(const int16_t* us, const int16_t* them, const int16_t* weights, int n) {
  int32_t sum = 0;
  for (int i = 0; i < n; ++i) {
    const int32_t a = us[i] < 0 ? 0 : us[i] > QA ? QA : us[i];
    const int32_t b = them[i] < 0 ? 0 : them[i] > QA ? QA : them[i];
    sum += a * weights[i] + b * weights[n + i];
  }
  return sum;
}

__attribute__((target("avx2"))) void apply_avx2(const int16_t* in, int16_t* out,
                                                const int16_t* const* adds, int add_count,
                                                const int16_t* const* subs, int sub_count, int n) {
  // Sixteen values a step with no loop for a remainder: n must be a multiple of 16, which the
  // file's rule of a multiple of 32 ensures. A block is fully loaded before it is stored, so in
  // and out may be the same array.
  for (int i = 0; i < n; i += 16) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    // The add and subtract wrap rather than saturate. Saturation would lose the excess of a
    // passing overflow and break agreement with the portable form.
    for (int k = 0; k < add_count; ++k)
      v = _mm256_add_epi16(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(adds[k] + i)));
    for (int k = 0; k < sub_count; ++k)
      v = _mm256_sub_epi16(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(subs[k] + i)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), v);
  }
}

__attribute__((target("avx2"))) int32_t output_avx2(const int16_t* us, const int16_t* them,
                                                    const int16_t* weights, int n) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i top = _mm256_set1_epi16(static_cast<int16_t>(QA));
  __m256i sum = _mm256_setzero_si256();
  for (int i = 0; i < n; i += 16) {
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(us + i));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(them + i));
    a = _mm256_min_epi16(_mm256_max_epi16(a, zero), top);
    b = _mm256_min_epi16(_mm256_max_epi16(b, zero), top);
    const __m256i wa = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + i));
    const __m256i wb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + n + i));
    // madd multiplies 16-bit lanes and adds neighbouring products into 32 bits. A pair is at most
    // 2 * 255 * 3900 = 1989000, so nothing overflows here.
    sum = _mm256_add_epi32(sum, _mm256_madd_epi16(a, wa));
    sum = _mm256_add_epi32(sum, _mm256_madd_epi16(b, wb));
  }
  // Folds the eight 32-bit lanes to one: upper half onto lower, then the 64-bit halves swapped and
  // added, then the neighbouring lanes.
  const __m128i half = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
  const __m128i quarter = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0x4E));
  const __m128i last = _mm_add_epi32(quarter, _mm_shuffle_epi32(quarter, 0xB1));
  return _mm_cvtsi128_si32(last);
}

using ApplyKernel = void (*)(const int16_t*, int16_t*, const int16_t* const*, int,
                             const int16_t* const*, int, int);
using OutputKernel = int32_t (*)(const int16_t*, const int16_t*, const int16_t*, int);

bool avx2_present() {
  // Fills in the processor data that __builtin_cpu_supports reads. This function runs during
  // static initialisation, through chosen_at_start, so the call is made explicitly.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

// The three fields belong together: kind must name the pair of functions beside it, so they are
// replaced as a whole.
struct Kernels {
  Kernel kind;
  ApplyKernel apply;
  OutputKernel output;
};

Kernels chosen_at_start() {
  if (avx2_present()) return {Kernel::AVX2, apply_avx2, output_avx2};
  return {Kernel::PORTABLE, apply_portable, output_portable};
}

// The kernels in use; chosen once at start, changed by use_kernel.
Kernels kernels = chosen_at_start();

// A feature's weights lie side by side, so one piece costs one contiguous run of hidden values.
// The pointer is good only while the net's vector is left alone.
const int16_t* row(const Network& net, int feature) {
  return net.feature_weights.data() + static_cast<size_t>(feature) * net.hidden;
}

}  // namespace

const char* net_status_text(NetStatus status) {
  switch (status) {
    case NetStatus::OK:
      return "loaded";
    case NetStatus::MISSING:
      return "cannot be read";
    case NetStatus::SHORT:
      return "is cut short";
    case NetStatus::BAD_MAGIC:
      return "is not a Grelm net file";
    case NetStatus::BAD_VERSION:
      return "has a version this program does not read";
    case NetStatus::BAD_SIZES:
      return "has layer sizes or scales this program does not use";
    case NetStatus::BAD_WEIGHTS:
      return "has weights out of range";
    case NetStatus::BAD_CHECKSUM:
      return "is damaged (checksum mismatch)";
    case NetStatus::LONG:
      return "has bytes after its end";
  }
  // Reached only by a value that is none of the enumerators. The switch has no default, so a
  // compiler can warn when a new status lacks its text.
  return "is unreadable";
}

NetStatus read_network(const uint8_t* data, size_t size, Network& out) {
  // With at least 8 bytes the magic can still be judged, so a small foreign file is reported as
  // not a net rather than as cut short.
  if (size < HEADER_BYTES)
    return size >= 8 && std::memcmp(data, NET_MAGIC, 8) != 0 ? NetStatus::BAD_MAGIC
                                                             : NetStatus::SHORT;
  if (std::memcmp(data, NET_MAGIC, 8) != 0) return NetStatus::BAD_MAGIC;
  if (get_le(data + 8, 4) != NET_VERSION) return NetStatus::BAD_VERSION;
  const uint64_t inputs = get_le(data + 12, 4);
  const uint64_t hidden = get_le(data + 16, 4);
  // The hidden size must be bounded before it is used, because it decides the expected length, the
  // place of the checksum and the allocations below.
  if (inputs != INPUTS || hidden < 32 || hidden > MAX_HIDDEN || hidden % 32 != 0 ||
      get_le(data + 20, 4) != QA || get_le(data + 24, 4) != QB || get_le(data + 28, 4) != SCALE)
    return NetStatus::BAD_SIZES;
  const int h = static_cast<int>(hidden);
  const size_t need = file_bytes(h);
  if (size < need) return NetStatus::SHORT;
  if (size > need) return NetStatus::LONG;
  // The checksum covers everything but its own 4 bytes. It can be located only now that the length
  // is known to match.
  if (fnv1a(data, need - 4) != get_le(data + need - 4, 4)) return NetStatus::BAD_CHECKSUM;

  // Filled apart from out and moved over at the end, so a refused file leaves the caller's net as
  // it was.
  Network net;
  net.hidden = h;
  const uint8_t* p = data + HEADER_BYTES;
  // Reads count values and moves p past them even when one is out of bounds, so the next section
  // starts at the right byte.
  auto read16 = [&p](std::vector<int16_t>& into, size_t count, int32_t bound) {
    into.resize(count);
    bool ok = true;
    for (size_t i = 0; i < count; ++i, p += 2) {
      into[i] = static_cast<int16_t>(get_le(p, 2));
      ok = ok && into[i] >= -bound && into[i] <= bound;
    }
    return ok;
  };
  bool ok = read16(net.feature_weights, static_cast<size_t>(INPUTS) * h, MAX_FEATURE_WEIGHT);
  // The read stands left of && so that it runs even after an earlier failure.
  ok = read16(net.feature_biases, h, MAX_FEATURE_WEIGHT) && ok;
  ok = read16(net.output_weights, 2 * static_cast<size_t>(h), MAX_OUTPUT_WEIGHT) && ok;
  net.output_bias = static_cast<int32_t>(get_le(p, 4));
  ok = ok && net.output_bias >= -MAX_OUTPUT_BIAS && net.output_bias <= MAX_OUTPUT_BIAS;
  if (!ok) return NetStatus::BAD_WEIGHTS;
  out = std::move(net);
  return NetStatus::OK;
}

NetStatus load_network_file(const char* path, Network& out) {
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return NetStatus::MISSING;
  std::vector<uint8_t> bytes;
  uint8_t buffer[1 << 16];
  size_t got;
  // No net is larger than the largest hidden layer's: a longer file is
  // refused without reading it all.
  const size_t most = file_bytes(MAX_HIDDEN) + 1;
  // Stops once more bytes are held than any accepted size needs. The buffer read last is then
  // dropped, which does no harm, as read_network refuses that length anyway.
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0 && bytes.size() < most)
    bytes.insert(bytes.end(), buffer, buffer + got);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  // An error halfway through counts as unreadable, so that a partial read is not reported as a
  // short file.
  if (failed) return NetStatus::MISSING;
  return read_network(bytes.data(), bytes.size(), out);
}

std::vector<uint8_t> write_network(const Network& net) {
  std::vector<uint8_t> out(NET_MAGIC, NET_MAGIC + 8);
  put_le(out, NET_VERSION, 4);
  put_le(out, INPUTS, 4);
  put_le(out, static_cast<uint32_t>(net.hidden), 4);
  put_le(out, QA, 4);
  put_le(out, QB, 4);
  put_le(out, SCALE, 4);
  for (int16_t w : net.feature_weights) put_le(out, static_cast<uint16_t>(w), 2);
  for (int16_t w : net.feature_biases) put_le(out, static_cast<uint16_t>(w), 2);
  for (int16_t w : net.output_weights) put_le(out, static_cast<uint16_t>(w), 2);
  put_le(out, static_cast<uint32_t>(net.output_bias), 4);
  // The hash is computed before put_le appends anything, so it covers exactly the bytes ahead of
  // it.
  put_le(out, fnv1a(out.data(), out.size()), 4);
  return out;
}

// A white pawn on square 12 is input 12 for White. For Black it is an enemy piece on the turned
// board, 12 ^ 56 = 52, so input 384 + 52 = 436. The largest index is 384 + 5 * 64 + 63 = 767.
int feature_index(int perspective, int32_t code, int square) {
  // Kinds in the order pawn, knight, bishop, rook, queen, king.
  static constexpr int ORDER[7] = {0, 0, 1, 5, 3, 4, 2};
  const int own = (is_white_piece(code) ? WHITE : BLACK) == perspective ? 0 : 1;
  const int seen = perspective == WHITE ? square : square ^ 56;
  return own * 384 + ORDER[kind_of(code)] * 64 + seen;
}

bool kernel_available(Kernel kernel) { return kernel == Kernel::PORTABLE || avx2_present(); }

// When the kernel is not available the one in use stays.
bool use_kernel(Kernel kernel) {
  if (!kernel_available(kernel)) return false;
  if (kernel == Kernel::AVX2)
    kernels = {Kernel::AVX2, apply_avx2, output_avx2};
  else
    kernels = {Kernel::PORTABLE, apply_portable, output_portable};
  return true;
}

Kernel current_kernel() { return kernels.kind; }

void refresh(const Network& net, Accumulator& acc) {
  for (int view = 0; view < 2; ++view) {
    const int perspective = view == 0 ? WHITE : BLACK;
    const int16_t* rows[32];
    int count = 0;
    const int16_t* in = net.feature_biases.data();
    // A row a piece, in batches, the first from the biases.
    for (CellSet cells = pos.occupied; cells != 0; cells &= cells - 1) {
      const int square = std::countr_zero(cells);
      rows[count++] =
          row(net, feature_index(perspective, pos.cells[cell_of_square(square)], square));
      // A full batch is applied and later batches add to the result in place, no longer to the
      // biases.
      if (count == 8) {
        kernels.apply(in, acc.values[view], rows, count, nullptr, 0, net.hidden);
        in = acc.values[view];
        count = 0;
      }
    }
    // Takes the remaining rows. It must run even with none left: on an empty board it is the call
    // that copies the biases in.
    kernels.apply(in, acc.values[view], rows, count, nullptr, 0, net.hidden);
  }
}

void add_piece(const Network& net, Accumulator& acc, int32_t code, int square) {
  for (int view = 0; view < 2; ++view) {
    const int16_t* r = row(net, feature_index(view == 0 ? WHITE : BLACK, code, square));
    kernels.apply(acc.values[view], acc.values[view], &r, 1, nullptr, 0, net.hidden);
  }
}

void remove_piece(const Network& net, Accumulator& acc, int32_t code, int square) {
  for (int view = 0; view < 2; ++view) {
    const int16_t* r = row(net, feature_index(view == 0 ? WHITE : BLACK, code, square));
    kernels.apply(acc.values[view], acc.values[view], nullptr, 0, &r, 1, net.hidden);
  }
}

// Reads the board as it stands before the move; once the move is made, m.from no longer holds the
// moving piece.
PieceChange change_of(const Move& m) {
  PieceChange c;
  if (m.castle_kind != NO_CASTLE) {
    // By the game's table: in Chess960 the move names the rook's cell, and
    // either piece may land where it stands.
    const Castling& castling = pos.castlings[m.castle_kind];
    // Both pieces are listed as gone and come even if one stays put or lands on the other's old
    // square. Equal rows cancel in the sums, so no special case is needed.
    c.gone = c.come = 2;
    c.gone_code[0] = c.come_code[0] = castling.king;
    c.gone_code[1] = c.come_code[1] = castling.rook;
    c.gone_square[0] = square_of(castling.king_from);
    c.gone_square[1] = square_of(castling.rook_from);
    c.come_square[0] = square_of(castling.king_to);
    c.come_square[1] = square_of(castling.rook_to);
    return c;
  }
  const int32_t piece = pos.cells[m.from];
  c.gone_code[c.gone] = piece;
  c.gone_square[c.gone++] = square_of(m.from);
  // On a promotion the pawn goes and the new piece comes.
  c.come_code[c.come] = m.promoted != 0 ? m.promoted : piece;
  c.come_square[c.come++] = square_of(m.to);
  // The target cell is empty in an en passant capture, so the taken pawn is found one row of 12
  // cells behind it, as seen by the moving side.
  if (m.ep_capture != 0) {
    c.gone_code[c.gone] = m.captured;
    c.gone_square[c.gone++] = square_of(piece == W_PAWN ? m.to - 12 : m.to + 12);
  } else if (is_piece(pos.cells[m.to])) {
    c.gone_code[c.gone] = pos.cells[m.to];
    c.gone_square[c.gone++] = square_of(m.to);
  }
  return c;
}

// A quiet move costs one added and one removed row per view, where refresh adds a row for each
// piece. With an empty change this is a plain copy of the parent.
void apply_change(const Network& net, const Accumulator& parent, Accumulator& child,
                  const PieceChange& c) {
  for (int view = 0; view < 2; ++view) {
    const int perspective = view == 0 ? WHITE : BLACK;
    const int16_t* adds[2];
    const int16_t* subs[2];
    for (int k = 0; k < c.come; ++k)
      adds[k] = row(net, feature_index(perspective, c.come_code[k], c.come_square[k]));
    for (int k = 0; k < c.gone; ++k)
      subs[k] = row(net, feature_index(perspective, c.gone_code[k], c.gone_square[k]));
    kernels.apply(parent.values[view], child.values[view], adds, c.come, subs, c.gone, net.hidden);
  }
}

void update_for_move(const Network& net, const Accumulator& parent, Accumulator& child,
                     const Move& m) {
  apply_change(net, parent, child, change_of(m));
}

LineAccumulators::LineAccumulators(int plies) : plies_(static_cast<size_t>(plies)) {}

void LineAccumulators::start(const Network& net, int ply) {
  // Entries left from an earlier line would otherwise be taken as ancestors by evaluate.
  for (Ply& p : plies_) p.ready = false;
  refresh(net, plies_[ply].acc);
  plies_[ply].ready = true;
}

// Only notes the change; the sums wait for evaluate. Each ply entered after start needs this call
// or before_null_move, or evaluate would use sums from a sibling line.
void LineAccumulators::before_move(int ply, const Move& m) {
  plies_[ply].change = change_of(m);
  plies_[ply].ready = false;
}

void LineAccumulators::before_null_move(int ply) {
  // A pass moves no piece, and the side to move is not part of the accumulator, so the empty
  // change is enough.
  plies_[ply].change = PieceChange{};
  plies_[ply].ready = false;
}

int LineAccumulators::evaluate(const Network& net, int ply, int side) {
  // Walks back to the nearest ply with finished sums. If ply 3 is ready and ply 6 is asked for,
  // the loop below applies changes 4, 5 and 6.
  int from = ply;
  while (from >= 0 && !plies_[from].ready) --from;
  if (from < 0) {  // a line never started: the position itself
    refresh(net, plies_[ply].acc);
    plies_[ply].ready = true;
    from = ply;
  }
  for (int p = from + 1; p <= ply; ++p) {
    apply_change(net, plies_[p - 1].acc, plies_[p].acc, plies_[p].change);
    // Plies on the way are marked ready too, so siblings further down start from them.
    plies_[p].ready = true;
  }
  // The qualifier is needed because the member function hides the free one of the same name.
  return nnue::evaluate(net, plies_[ply].acc, side);
}

// The side to move's sums go first, to match the first half of the output weights. The arithmetic
// is 64-bit because the sum times SCALE can exceed int32. A sum of 65280, which is QA * QB, gives
// 400, and the division truncates towards zero.
int evaluate(const Network& net, const Accumulator& acc, int side) {
  const int us = side == WHITE ? 0 : 1;
  const int64_t sum =
      kernels.output(acc.values[us], acc.values[1 - us], net.output_weights.data(), net.hidden) +
      int64_t{net.output_bias};
  return static_cast<int>(sum * SCALE / (QA * QB));
}

}  // namespace nnue
