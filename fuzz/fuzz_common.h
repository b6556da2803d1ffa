// What the libFuzzer targets share: the engine set up once, the position
// compared field by field, a FEN writer of the fuzzers' own (the engine has
// none) and input bytes as a file.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/fen.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/position.h"
#include "hash/zobrist.h"

// Stops the run the way a sanitizer would, so that libFuzzer keeps the input.
#define FUZZ_CHECK(cond, ...)                                 \
  do {                                                        \
    if (!(cond)) {                                            \
      std::fprintf(stderr, "fuzz check failed: %s: ", #cond); \
      std::fprintf(stderr, __VA_ARGS__);                      \
      std::fprintf(stderr, "\n");                             \
      std::abort();                                           \
    }                                                         \
  } while (0)

// The key tables drawn and the initial position set, once a process.
inline void fuzz_engine_ready() {
  static bool ready = false;
  if (!ready) {
    seed_zobrist();
    ready = true;
  }
  setup_new_game();
}

// The first field of the position in which a and b differ, or nullptr.
// The stale entries that making and taking back a move leaves (the history
// tables beyond their use, slot 0 of the piece list) are not compared.
inline const char* position_difference(const Position& a, const Position& b) {
  auto same = [](const auto& x, const auto& y) { return std::memcmp(&x, &y, sizeof x) == 0; };
  if (!same(a.cells, b.cells)) return "cells";
  if (!same(a.touches, b.touches)) return "touches";
  if (std::memcmp(a.occupants + 1, b.occupants + 1, sizeof a.occupants - sizeof a.occupants[0]))
    return "occupants";
  if (!same(a.slot_of, b.slot_of)) return "slot_of";
  if (!same(a.piece_sets, b.piece_sets)) return "piece_sets";
  if (a.occupied != b.occupied) return "occupied";
  if (a.occupant_count != b.occupant_count) return "occupant_count";
  if (a.to_move != b.to_move) return "to_move";
  if (a.ep_target != b.ep_target) return "ep_target";
  if (a.white_king != b.white_king || a.black_king != b.black_king) return "king cells";
  if (a.castled_white != b.castled_white || a.castled_black != b.castled_black) return "castled";
  if (a.quiet_plies != b.quiet_plies) return "quiet_plies";
  if (a.phase_pieces != b.phase_pieces) return "phase_pieces";
  if (a.cur_ply != b.cur_ply) return "cur_ply";
  if (a.key_history_len != b.key_history_len) return "key_history_len";
  if (a.game_result != b.game_result) return "game_result";
  if (a.pos_key.low != b.pos_key.low || a.pos_key.high != b.pos_key.high) return "pos_key";
  for (int i = 0; i < a.key_history_len && i < HISTORY_CAPACITY; ++i)
    if (a.key_history[i].low != b.key_history[i].low ||
        a.key_history[i].high != b.key_history[i].high)
      return "key_history";
  return nullptr;
}

// The FEN of the current position: the castling rights a FEN reader set
// (king and rook untouched on their home cells), the en-passant cell, the
// half-move count; the full-move number is not kept by the position.
inline std::string fuzz_fen() {
  std::string fen;
  for (int rank = 7; rank >= 0; --rank) {
    int empty = 0;
    for (int file = 0; file < 8; ++file) {
      const char c = fen_letter(pos.cells[cell_of(file, rank)]);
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
  std::string rights;
  for (int kind = 1; kind <= 4; ++kind) {
    const Castling& r = CASTLINGS[kind];
    if (pos.cells[r.king_from] == r.king && pos.cells[r.rook_from] == r.rook &&
        pos.touches[r.king_from] == 0 && pos.touches[r.rook_from] == 0)
      rights += r.letter;
  }
  fen += rights.empty() ? "-" : rights;
  if (pos.ep_target != 0) {
    fen += ' ';
    fen += static_cast<char>('a' + file_of(pos.ep_target));
    fen += static_cast<char>('1' + rank_of(pos.ep_target));
  } else {
    fen += " -";
  }
  fen += " " + std::to_string(pos.quiet_plies) + " 1";
  return fen;
}

// The legal moves of the current position.
inline int fuzz_legal_moves(Move* legal) {
  Move list[MOVE_LIST_CAPACITY];
  int32_t count = 0;
  generate_moves(list, count);
  int n = 0;
  for (int i = 0; i < count; ++i)
    if (try_move(list, i)) legal[n++] = list[i];
  return n;
}

// The input as a file that the readers open by name; one name a process.
inline const char* fuzz_file(const uint8_t* data, size_t size, const char* suffix) {
  static std::string path;
  if (path.empty()) {
    const char* dir = std::getenv("TMPDIR");
    path = std::string(dir ? dir : "/tmp") + "/grelm-fuzz-" + std::to_string(getpid()) + suffix;
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  return path.c_str();
}
