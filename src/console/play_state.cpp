#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "board/makemove.h"
#include "console/play.h"

PlayState play;
GameStart game_start;

void mark_game_start() {
  game_start.position = pos;
  game_start.record_start = play.played_count;
  game_start.known = true;
}

bool take_back(int plies) {
  const int32_t end = play.played_count;
  if (!game_start.known || plies < 1 || end - game_start.record_start < plies) return false;
  // Only a complete record can be replayed: once the record is full, moves
  // go unrecorded and the key history says more moves were made.
  if (end > GAME_RECORD_CAPACITY ||
      pos.key_history_len != game_start.position.key_history_len + (end - game_start.record_start))
    return false;
  pos = game_start.position;
  for (int32_t i = game_start.record_start; i < end - plies; ++i) {
    play_move(&play.played_moves[i], 0);
    rebuild_occupants();
  }
  play.played_count = end - plies;
  play.too_long_noted = false;
  return true;
}

namespace {

// A move counter as a number in [low, high]: digits beyond the range are
// clamped, anything else gives fallback.
std::string counter_in_range(const std::string& field, long low, long high, long fallback) {
  if (field.empty() || field.find_first_not_of("0123456789") != std::string::npos)
    return std::to_string(fallback);
  if (field.size() > 9) return std::to_string(high);
  long n = std::stol(field);
  if (n < low) n = low;
  if (n > high) n = high;
  return std::to_string(n);
}

// The castling letters K, Q, k, q once each; any other letter is dropped,
// except a file letter, which only a Chess960 game reads (every rook file,
// A to H and a to h, names a castling of its own there): a standard game
// keeps it, for the reader to refuse.
std::string castling_letters(const std::string& field, bool chess960) {
  std::string rights;
  for (char c : field) {
    if (chess960) {
      const bool file = (c >= 'A' && c <= 'H') || (c >= 'a' && c <= 'h');
      if ((file || std::strchr("KQkq", c) != nullptr) && rights.find(c) == std::string::npos)
        rights += c;
      continue;
    }
    if ((c >= 'A' && c <= 'H') || (c >= 'a' && c <= 'h')) return field;
    if (std::strchr("KQkq", c) != nullptr && rights.find(c) == std::string::npos) rights += c;
  }
  return rights.empty() ? "-" : rights;
}

constexpr long FEN_MAX_QUIET = 9999;  // the largest half-move count read_fen takes
constexpr long FEN_MAX_MOVE = 99999;  // and full-move number

}  // namespace

FenResult read_playable_fen(const char* fen, bool chess960) {
  std::istringstream in(fen == nullptr ? "" : fen);
  std::vector<std::string> fields;
  std::string field;
  while (in >> field) fields.push_back(field);
  // The board and the side to move are the position; the rest may be fixed.
  if (fields.size() < 2 || fields.size() > 6) return read_fen(fen, chess960);
  const std::string castling = fields.size() > 2 ? castling_letters(fields[2], chess960) : "-";
  const std::string quiet =
      fields.size() > 4 ? counter_in_range(fields[4], 0, FEN_MAX_QUIET, 0) : "0";
  const std::string moves =
      fields.size() > 5 ? counter_in_range(fields[5], 1, FEN_MAX_MOVE, 1) : "1";
  const std::string head = fields[0] + " " + fields[1] + " " + castling + " ";
  const std::string tail = " " + quiet + " " + moves;
  const std::string ep = fields.size() > 3 ? fields[3] : "-";
  const FenResult r = read_fen((head + ep + tail).c_str(), chess960);
  if (r.ok() || std::strcmp(r.error, "bad en-passant field") != 0) return r;
  return read_fen((head + "-" + tail).c_str(), chess960);
}
