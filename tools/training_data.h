// The training positions' file: the generator writes it, the trainer reads
// it. Little-endian, byte by byte:
//
//   header, 16 bytes: "GRELMDAT", version (uint32, 1), record size (uint32, 32)
//   records, 32 bytes each:
//     0  occupancy   uint64, bit s for square s (a1 = 0, b1 = 1, ..., h8 = 63)
//     8  pieces      16 bytes, one nibble a piece in the order of the
//                    occupancy's set bits, low nibble first: 0..5 White's
//                    pawn, knight, bishop, rook, queen, king, 6..11 Black's
//     24 side        uint8, 0 White to move, 1 Black
//     25 result      int8, the game's end from White's view: 1, 0 or -1
//     26 score       int16, the search's score in centipawns, side to move's view
//     28 ply         uint16, plies since the game's start
//     30 reserved    uint16, 0
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace training {

constexpr char DATA_MAGIC[8] = {'G', 'R', 'E', 'L', 'M', 'D', 'A', 'T'};
constexpr uint32_t DATA_VERSION = 1;
constexpr int HEADER_BYTES = 16;
constexpr int RECORD_BYTES = 32;

// Piece kinds of the record's nibbles, one colour's six.
enum RecordKind : int { R_PAWN, R_KNIGHT, R_BISHOP, R_ROOK, R_QUEEN, R_KING };

struct Sample {
  uint64_t occupancy = 0;
  uint8_t piece[32] = {};  // 0..11 for each set bit of occupancy, in order
  uint8_t side = 0;        // 0 White, 1 Black to move
  int8_t result = 0;       // White's view
  int16_t score = 0;       // side to move's view
  uint16_t ply = 0;
};

inline void put_le(uint8_t* out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}
inline uint64_t get_le(const uint8_t* in, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= uint64_t{in[i]} << (8 * i);
  return value;
}

inline void write_header(uint8_t out[HEADER_BYTES]) {
  std::memcpy(out, DATA_MAGIC, 8);
  put_le(out + 8, DATA_VERSION, 4);
  put_le(out + 12, RECORD_BYTES, 4);
}

inline bool header_ok(const uint8_t in[HEADER_BYTES]) {
  return std::memcmp(in, DATA_MAGIC, 8) == 0 && get_le(in + 8, 4) == DATA_VERSION &&
         get_le(in + 12, 4) == RECORD_BYTES;
}

inline void encode(const Sample& s, uint8_t out[RECORD_BYTES]) {
  std::memset(out, 0, RECORD_BYTES);
  put_le(out, s.occupancy, 8);
  const int count = __builtin_popcountll(s.occupancy);
  for (int k = 0; k < count && k < 32; ++k)
    out[8 + k / 2] |= static_cast<uint8_t>((s.piece[k] & 15) << (4 * (k & 1)));
  out[24] = s.side;
  out[25] = static_cast<uint8_t>(s.result);
  put_le(out + 26, static_cast<uint16_t>(s.score), 2);
  put_le(out + 28, s.ply, 2);
}

// False for a record no generator writes: more than 32 pieces, a nibble
// beyond 11, a side or result out of range.
inline bool decode(const uint8_t in[RECORD_BYTES], Sample& s) {
  s.occupancy = get_le(in, 8);
  const int count = __builtin_popcountll(s.occupancy);
  if (count > 32) return false;
  for (int k = 0; k < count; ++k) {
    s.piece[k] = static_cast<uint8_t>((in[8 + k / 2] >> (4 * (k & 1))) & 15);
    if (s.piece[k] > 11) return false;
  }
  s.side = in[24];
  s.result = static_cast<int8_t>(in[25]);
  s.score = static_cast<int16_t>(get_le(in + 26, 2));
  s.ply = static_cast<uint16_t>(get_le(in + 28, 2));
  return s.side <= 1 && s.result >= -1 && s.result <= 1;
}

}  // namespace training
