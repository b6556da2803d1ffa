// Saved games: one writer and one reader of the save file, side by side.
//
// Both walk the same list of fields (transfer_fields), so the order can never
// differ between them. The reader decodes into a staged copy of the state,
// checks every value that indexes a table or must keep a position invariant,
// and only then copies the stage over the live state.
#include "console/savefile.h"

#include <bit>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "board/attacks.h"
#include "board/movegen.h"
#include "board/perft.h"
#include "board/position.h"
#include "console/play.h"
#include "hash/tt.h"
#include "hash/zobrist.h"
#include "search/clock.h"
#include "search/search.h"
#include "util/safe_file.h"

char save_path[PATH_CAPACITY] = "";

namespace {

constexpr char SAVE_MAGIC[] = "grelmsave 1";
constexpr int MAGIC_SIZE = 11;
// phase_pieces of a new game, and after the 14 pieces and 16 promoted pawns
// have all been taken.
constexpr int START_PHASE_PIECES = 14;
constexpr int MIN_PHASE_PIECES = START_PHASE_PIECES - 30;
static_assert(sizeof(SAVE_MAGIC) == MAGIC_SIZE + 1);

// Every variable a save file holds. The structs are copied whole: a field
// that the file does not hold keeps the value it had when the stage was
// gathered, so copying the stage back leaves it as it was.
struct SavedState {
  Position position;
  ZobristKeys keys;
  SearchState search;
  ClockState clocks;
  PlayState play;
  uint32_t tt_mask;
  int32_t tt_megabytes;
  bool captures_only;  // a byte of the format, always 0
  bool diagram_on;
  int32_t perft_depth;
  int64_t perft_nodes;
};

void gather_state(SavedState& s) {
  s.position = pos;
  s.keys = zobrist;
  s.search = search;
  s.clocks = clocks;
  s.play = play;
  s.tt_mask = tt.tt_mask;
  s.tt_megabytes = tt.tt_megabytes;
  s.captures_only = false;  // kept by the format; between moves every move is generated
  s.diagram_on = console.diagram_on;
  s.perft_depth = perft_depth;
  s.perft_nodes = perft_nodes;
}

// The transposition table keeps the size it was allocated with: the saved
// mask and size are read (and written back by the next save) only as they
// stand in the running process, so the mask always describes the real array.
void apply_state(const SavedState& s) {
  pos = s.position;
  rebuild_piece_sets();  // the file keeps the piece list, not the sets
  zobrist = s.keys;
  search = s.search;
  clocks = s.clocks;
  play = s.play;
  console.diagram_on = s.diagram_on;
  perft_depth = s.perft_depth;
  perft_nodes = s.perft_nodes;
}

// Appends fields to the file image in little-endian order.
class ImageWriter {
 public:
  explicit ImageWriter(uint8_t* bytes) : bytes_(bytes) {}
  int size() const { return at_; }

  void raw(const char* text, int n) {
    for (int i = 0; i < n; i++) bytes_[at_++] = static_cast<uint8_t>(text[i]);
  }
  void u8(uint8_t v) { bytes_[at_++] = v; }
  void u16(uint16_t v) {
    u8(static_cast<uint8_t>(v));
    u8(static_cast<uint8_t>(v >> 8));
  }
  void u32(uint32_t& v) {
    for (int shift = 0; shift < 32; shift += 8) u8(static_cast<uint8_t>(v >> shift));
  }
  void i32(int32_t& v) {
    uint32_t bits = static_cast<uint32_t>(v);
    u32(bits);
  }
  // Only the low 32 bits of a 64-bit counter are kept, as a signed value.
  void low_i32(int64_t& v) {
    int32_t low = static_cast<int32_t>(static_cast<uint32_t>(v));
    i32(low);
  }
  void flag(bool& v) { u8(v ? 1 : 0); }
  void f64(double& v) {
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    for (int shift = 0; shift < 64; shift += 8) u8(static_cast<uint8_t>(bits >> shift));
  }
  void key(HashKey& k) {
    u32(k.low);
    u32(k.high);
  }
  void move(Move& m) {
    u8(m.ep_capture);
    u8(m.from);
    u8(m.to);
    u8(m.captured);
    u8(m.promoted);
    u8(m.castle_kind);
    u8(m.captured_slot);
  }
  // Seconds, milliseconds, then time-zone minutes and daylight flag (always
  // 0) and two bytes of padding.
  void time(TimeRecord& t) {
    i32(t.seconds);
    u16(t.millis);
    u16(0);
    u16(0);
    u16(0);
  }

 private:
  uint8_t* bytes_;
  int at_ = 0;
};

// Reads fields back from a file image of at least SAVE_FILE_SIZE bytes. A
// flag byte other than 0 or 1 is remembered as the first fault found.
class ImageReader {
 public:
  explicit ImageReader(const uint8_t* bytes) : bytes_(bytes) {}
  int size() const { return at_; }
  const char* fault() const { return fault_[0] ? fault_ : nullptr; }

  void skip(int n) { at_ += n; }
  uint8_t u8() { return bytes_[at_++]; }
  uint16_t u16() {
    uint16_t v = u8();
    return static_cast<uint16_t>(v | (u8() << 8));
  }
  void u32(uint32_t& v) {
    v = 0;
    for (int shift = 0; shift < 32; shift += 8) v |= static_cast<uint32_t>(u8()) << shift;
  }
  void i32(int32_t& v) {
    uint32_t bits;
    u32(bits);
    v = static_cast<int32_t>(bits);
  }
  void low_i32(int64_t& v) {
    int32_t low;
    i32(low);
    v = low;
  }
  void flag(bool& v) {
    const int offset = at_;
    const uint8_t b = u8();
    if (b > 1 && !fault_[0])
      std::snprintf(fault_, sizeof fault_, "the flag at offset %d holds %d", offset, b);
    v = b != 0;
  }
  void f64(double& v) {
    uint64_t bits = 0;
    for (int shift = 0; shift < 64; shift += 8) bits |= static_cast<uint64_t>(u8()) << shift;
    v = std::bit_cast<double>(bits);
  }
  void key(HashKey& k) {
    u32(k.low);
    u32(k.high);
  }
  void move(Move& m) {
    m.ep_capture = u8();
    m.from = u8();
    m.to = u8();
    m.captured = u8();
    m.promoted = u8();
    m.castle_kind = u8();
    m.captured_slot = u8();
  }
  // The time zone and daylight flag are not kept: the record always holds 0.
  void time(TimeRecord& t) {
    i32(t.seconds);
    t.millis = u16();
    t.tz_minutes = 0;
    t.dst_flag = 0;
    skip(6);
  }

 private:
  const uint8_t* bytes_;
  int at_ = 0;
  char fault_[64] = "";
};

// The fields of the file after the magic, in file order.
template <typename Io>
void transfer_fields(Io& io, SavedState& s) {
  Position& p = s.position;
  for (int32_t& v : p.cells) io.i32(v);
  for (int32_t& v : p.touches) io.i32(v);
  io.i32(p.ep_target);
  io.i32(p.to_move);
  io.i32(p.white_king);
  io.i32(p.black_king);
  io.i32(p.castled_white);
  io.i32(p.castled_black);
  io.i32(p.game_result);
  io.i32(p.cur_ply);
  for (int32_t& v : p.occupants) io.i32(v);
  for (int32_t& v : p.slot_of) io.i32(v);
  io.i32(p.occupant_count);
  io.i32(s.search.iteration);
  io.i32(p.quiet_plies);
  for (int32_t& v : p.quiet_plies_at) io.i32(v);
  io.i32(p.key_history_len);
  io.i32(s.search.nodes_searched);
  io.low_i32(s.perft_nodes);
  io.i32(s.search.qnodes_searched);
  io.i32(p.phase_pieces);
  io.i32(s.clocks.tc_moves);
  io.i32(s.clocks.tc_minutes);
  io.i32(s.clocks.tc_increment);
  io.i32(s.clocks.engine_clock);
  io.i32(s.clocks.opponent_clock);
  io.i32(s.clocks.time_reserve);
  io.i32(s.clocks.move_budget);
  io.i32(s.search.root_score);
  io.i32(s.search.phase_at_root);
  io.i32(s.search.prev_iteration_score);
  io.flag(s.play.xboard_on);
  io.flag(s.captures_only);
  io.flag(s.search.on_pv_path);
  io.flag(s.clocks.show_thinking);
  io.flag(s.search.out_of_time);
  io.flag(s.search.aborted_first_move);
  io.flag(s.clocks.may_extend);
  io.flag(s.clocks.root_score_drop);
  io.flag(s.play.book_enabled);
  io.time(s.clocks.search_start);
  for (auto& row : s.keys.zkey_piece)
    for (HashKey& k : row) io.key(k);
  for (HashKey& k : s.keys.zkey_ep) io.key(k);
  for (HashKey& k : s.keys.zkey_wk) io.key(k);
  for (HashKey& k : s.keys.zkey_wq) io.key(k);
  for (HashKey& k : s.keys.zkey_bk) io.key(k);
  for (HashKey& k : s.keys.zkey_bq) io.key(k);
  for (HashKey& k : s.keys.zkey_side) io.key(k);
  io.key(p.pos_key);
  for (HashKey& k : p.key_history) io.key(k);
  io.u32(s.tt_mask);
  io.i32(s.tt_megabytes);
  for (Move& m : s.play.played_moves) io.move(m);
  io.i32(s.play.played_count);
  io.i32(s.perft_depth);
  io.i32(s.play.engine_side);
  io.flag(s.play.manual_mode);
  io.flag(s.diagram_on);
  io.f64(s.play.last_nps);
  io.f64(s.play.last_elapsed);
  io.i32(s.play.cpu_start);
  io.i32(s.play.cpu_end);
}

// Formats the reason a staged state is refused.
bool refuse(char* why, size_t capacity, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(why, capacity, format, args);
  va_end(args);
  return false;
}

bool is_valid_move(const Move& m) {
  return is_playing_cell(m.from) && is_playing_cell(m.to) && m.ep_capture <= 1 &&
         m.captured <= EMPTY && (m.promoted == 0 || is_piece(m.promoted)) && m.castle_kind <= 4 &&
         m.captured_slot <= 32;
}

// Checks every value of a decoded file that indexes a table or that the
// board code relies on as an invariant; false with the reason otherwise.
bool check_state(const SavedState& s, char* why, size_t capacity) {
  const Position& p = s.position;
  int pieces[2] = {0, 0};
  int kings[2] = {0, 0};
  for (int c = 0; c < BOARD_CELLS; c++) {
    const int32_t code = p.cells[c];
    if (!is_playing_cell(c)) {
      if (code != OFFBOARD)
        return refuse(why, capacity, "frame cell %d holds piece code %d", c, code);
      if (p.slot_of[c] != 0)
        return refuse(why, capacity, "frame cell %d has slot %d", c, p.slot_of[c]);
      continue;
    }
    if (code < W_PAWN || code > EMPTY)
      return refuse(why, capacity, "cell %d holds piece code %d", c, code);
    if (code == EMPTY) {
      if (p.slot_of[c] != 0)
        return refuse(why, capacity, "empty cell %d has slot %d", c, p.slot_of[c]);
      continue;
    }
    pieces[code & 1]++;
    if (code == W_KING || code == B_KING) kings[code & 1]++;
    const int32_t slot = p.slot_of[c];
    if (slot < 1 || slot > p.occupant_count || slot > 32)
      return refuse(why, capacity, "the piece on cell %d has slot %d out of range", c, slot);
    if (p.occupants[slot] != c)
      return refuse(why, capacity, "slot %d of the piece on cell %d holds cell %d", slot, c,
                    p.occupants[slot]);
  }
  if (pieces[WHITE] > 16 || pieces[BLACK] > 16)
    return refuse(why, capacity, "%d white and %d black pieces", pieces[WHITE], pieces[BLACK]);
  if (kings[WHITE] != 1 || kings[BLACK] != 1)
    return refuse(why, capacity, "%d white and %d black kings", kings[WHITE], kings[BLACK]);
  if (p.occupant_count < 0 || p.occupant_count > 32)
    return refuse(why, capacity, "occupant_count %d is out of range", p.occupant_count);
  for (int slot = 1; slot <= p.occupant_count; slot++) {
    const int32_t c = p.occupants[slot];
    if (c != 0 && (c < 0 || c >= BOARD_CELLS || p.slot_of[c] != slot))
      return refuse(why, capacity, "slot %d holds cell %d", slot, c);
  }
  if (!is_playing_cell(p.white_king) || p.cells[p.white_king] != W_KING)
    return refuse(why, capacity, "white_king %d is not the white king's cell", p.white_king);
  if (!is_playing_cell(p.black_king) || p.cells[p.black_king] != B_KING)
    return refuse(why, capacity, "black_king %d is not the black king's cell", p.black_king);
  if (p.to_move != WHITE && p.to_move != BLACK)
    return refuse(why, capacity, "to_move %d is no colour", p.to_move);
  // The side to move must not be able to take the other king: the game would
  // go on without it. The attack test reads the live board, so the staged one
  // stands in for it for that moment.
  static Position live;
  live = pos;
  pos = p;
  const bool exposed = attacked_by(p.to_move == WHITE ? p.black_king : p.white_king, p.to_move);
  pos = live;
  if (exposed)
    return refuse(why, capacity, "%s is in check with %s to move",
                  p.to_move == WHITE ? "Black" : "White", p.to_move == WHITE ? "White" : "Black");
  // An en-passant capture removes the pawn beyond the target without looking,
  // so the target must be the empty cell a pawn has just passed over.
  if (p.ep_target != 0) {
    const int32_t e = p.ep_target;
    const bool passed_white = e >= 50 && e <= 57 && p.cells[e + 12] == W_PAWN;
    const bool passed_black = e >= 86 && e <= 93 && p.cells[e - 12] == B_PAWN;
    if (!is_playing_cell(e) || p.cells[e] != EMPTY || !(passed_white || passed_black))
      return refuse(why, capacity, "ep_target %d is not a cell a pawn has passed over", e);
  }
  if (p.castled_white < 0 || p.castled_white > 2)
    return refuse(why, capacity, "castled_white %d is out of range", p.castled_white);
  if (p.castled_black != 0 && p.castled_black != 3 && p.castled_black != 4)
    return refuse(why, capacity, "castled_black %d is out of range", p.castled_black);
  if (p.game_result < 0 || p.game_result > 5)
    return refuse(why, capacity, "game_result %d is out of range", p.game_result);
  // Counters that moves step by one: each move of a game touches a cell at
  // most once and adds at most one quiet ply, and only captures lower the
  // phase. Values beyond these ranges would overflow within a search.
  for (int c = 0; c < BOARD_CELLS; c++)
    if (p.touches[c] < 0 || p.touches[c] > HISTORY_CAPACITY)
      return refuse(why, capacity, "cell %d has been touched %d times", c, p.touches[c]);
  if (p.quiet_plies < 0 || p.quiet_plies > HISTORY_CAPACITY)
    return refuse(why, capacity, "quiet_plies %d is out of range", p.quiet_plies);
  if (p.phase_pieces < MIN_PHASE_PIECES || p.phase_pieces > START_PHASE_PIECES)
    return refuse(why, capacity, "phase_pieces %d is out of range", p.phase_pieces);
  // A history may be full to its last entry: a game saved at or past the
  // length this program lets a game reach takes no more moves, and every
  // reader of the history leaves room for the moves it tries. cur_ply stays
  // below the look-ahead reserve, so the entries it indexes stay in range.
  if (p.key_history_len < 0 || p.key_history_len > HISTORY_CAPACITY)
    return refuse(why, capacity, "key_history_len %d is out of range 0..%d", p.key_history_len,
                  HISTORY_CAPACITY);
  if (p.cur_ply < 0 || p.cur_ply > GAME_MOVE_LIMIT)
    return refuse(why, capacity, "cur_ply %d is out of range", p.cur_ply);
  if (s.play.engine_side != WHITE && s.play.engine_side != BLACK)
    return refuse(why, capacity, "engine_side %d is no colour", s.play.engine_side);
  if (s.play.played_count < 0 || s.play.played_count > GAME_RECORD_CAPACITY)
    return refuse(why, capacity, "played_count %d is out of range 0..%d", s.play.played_count,
                  GAME_RECORD_CAPACITY);
  for (int i = 0; i < s.play.played_count; i++)
    if (!is_valid_move(s.play.played_moves[i]))
      return refuse(why, capacity, "recorded move %d is no move", i + 1);
  return true;
}

}  // namespace

// The stage and the image are some 35 KB each, so they are kept out of the
// stack.
bool write_save_file(const char* path) {
  // The file's layout has no room for a Chess960 game's castlings.
  if (pos.chess960) {
    std::fprintf(stderr, "A Chess960 game cannot be saved; %s not written.\n", path);
    return false;
  }
  static SavedState stage;
  static uint8_t bytes[SAVE_FILE_SIZE];
  gather_state(stage);
  ImageWriter writer(bytes);
  writer.raw(SAVE_MAGIC, MAGIC_SIZE);
  transfer_fields(writer, stage);
  if (writer.size() != SAVE_FILE_SIZE ||
      replace_file(path, bytes, SAVE_FILE_SIZE).status != WriteStatus::WRITTEN) {
    std::fprintf(stderr, "Unable to open or write to save file %s.\n", path);
    return false;
  }
  return true;
}

bool read_save_file(const char* path) {
  static SavedState stage;
  static uint8_t bytes[SAVE_FILE_SIZE];
  FILE* f = std::fopen(path, "rb");
  if (!f) {
    std::fprintf(stderr, "Unable to open or read from save file %s.\n", path);
    return false;
  }
  // Bytes after the image are accepted and left unread.
  const size_t got = std::fread(bytes, 1, SAVE_FILE_SIZE, f);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) {
    std::fprintf(stderr, "Unable to open or read from save file %s.\n", path);
    return false;
  }
  if (got < static_cast<size_t>(MAGIC_SIZE) || std::memcmp(bytes, SAVE_MAGIC, MAGIC_SIZE) != 0) {
    char shown[MAGIC_SIZE + 1] = {};
    std::memcpy(shown, bytes, got < MAGIC_SIZE ? got : MAGIC_SIZE);
    std::fprintf(stderr, "%s not a GRELM save file, or incorrect save version.\n", shown);
    return false;
  }
  if (got < static_cast<size_t>(SAVE_FILE_SIZE)) {
    std::fprintf(stderr, "Save file %s is cut short (%zu of %d bytes); nothing restored.\n", path,
                 got, SAVE_FILE_SIZE);
    return false;
  }
  gather_state(stage);
  ImageReader reader(bytes);
  reader.skip(MAGIC_SIZE);
  transfer_fields(reader, stage);
  // A save file holds a standard game.
  for (int kind = 0; kind < 5; ++kind) stage.position.castlings[kind] = CASTLINGS[kind];
  stage.position.chess960 = 0;
  char why[128];
  bool sound = reader.fault() == nullptr;
  if (sound)
    sound = check_state(stage, why, sizeof why);
  else
    std::snprintf(why, sizeof why, "%s", reader.fault());
  if (!sound) {
    std::fprintf(stderr, "Save file %s is damaged (%s); nothing restored.\n", path, why);
    return false;
  }
  apply_state(stage);
  // A damaged reserve would make the next move think for hours.
  clamp_reserve_to_period();
  return true;
}

void save_game() {
  std::printf("Enter save file name: ");
  char name[PATH_CAPACITY];
  if (!read_file_name(name, "Save file")) return;
  std::memcpy(save_path, name, PATH_CAPACITY);
  write_save_file(save_path);
}

void restore_game(const char* name) {
  if (name) {
    if (name != save_path) std::snprintf(save_path, PATH_CAPACITY, "%s", name);
  } else {
    std::printf("Enter restore file name: ");
    char asked[PATH_CAPACITY];
    if (!read_file_name(asked, "Save file")) return;
    std::memcpy(save_path, asked, PATH_CAPACITY);
  }
  read_save_file(save_path);
}
