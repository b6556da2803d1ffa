// The FEN reader: what it accepts, what it refuses and why, and how it fills
// touches.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board/movegen.h"
#include "board/position.h"
#include "fen.h"
#include "hash/zobrist.h"

namespace {

constexpr const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Reading the start FEN must give what setup_new_game gives, down to the slot numbers in slot_of,
// so the reader has to hand out slots in the same order.
TEST(Fen, StartMatchesANewGame) {
  // Keys come first, so that both pos_key values compared below rest on the same draw.
  ensure_keys_drawn();
  setup_new_game();
  // The reader overwrites the global pos, so the new game is kept as a copy to compare against.
  const Position fresh = pos;
  // These three get non-zero values first, so the zeros expected below show that the reader resets
  // them and not merely that setup_new_game did.
  pos.cur_ply = 5;
  pos.game_result = 3;
  pos.castled_white = 1;
  ASSERT_TRUE(set_position_from_fen(START));
  EXPECT_EQ(std::memcmp(pos.cells, fresh.cells, sizeof pos.cells), 0);
  EXPECT_EQ(std::memcmp(pos.touches, fresh.touches, sizeof pos.touches), 0);
  EXPECT_EQ(std::memcmp(pos.slot_of, fresh.slot_of, sizeof pos.slot_of), 0);
  EXPECT_EQ(pos.occupant_count, 32);
  // Seven a side: queen, two rooks, two bishops and two knights. Kings and pawns are left out.
  EXPECT_EQ(pos.phase_pieces, 14);
  // Ranks lie 12 cells apart and a1 is cell 26, so e1 is 26 + 4 = 30 and e8 is 30 + 7 * 12 = 114.
  EXPECT_EQ(pos.white_king, 30);
  EXPECT_EQ(pos.black_king, 114);
  EXPECT_EQ(pos.pos_key, fresh.pos_key);
  // The current key is already stored at the index key_history_len, but the length stays 0 until a
  // move is made.
  EXPECT_EQ(pos.key_history[0], fresh.pos_key);
  EXPECT_EQ(pos.key_history_len, 0);
  EXPECT_EQ(pos.cur_ply, 0);
  EXPECT_EQ(pos.game_result, 0);
  EXPECT_EQ(pos.castled_white, 0);
}

// Castling rights show up here only through touches: a right is held while its king cell and its
// rook cell both have 0. A right absent from the FEN must therefore leave a mark on its rook cell.
TEST(Fen, FieldsAndTouches) {
  struct Case {
    const char* fen;
    // An ep_target of 0 means none, which is unambiguous because cell 0 lies on the frame.
    int to_move, ep_target, quiet_plies, phase_pieces;
    // Expected touches in the order king, king-side rook, queen-side rook, White before Black.
    int t_e1, t_h1, t_a1, t_e8, t_h8, t_a8;
  };
  // In the second row "Qk" names a1 and h8, so those stay 0 while h1 and a8 become 1; both king
  // cells stay 0 because each side keeps one right.
  const Case cases[] = {
      // All rights: the home cells hold their initial pieces, so nothing is touched.
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", WHITE, 0, 0, 4, 0, 0, 0, 0, 0, 0},
      // Rights not named mark their rook cells even though the rooks stand there.
      {"r3k2r/8/8/8/8/8/8/R3K2R b Qk - 7 30", BLACK, 0, 7, 4, 0, 1, 0, 0, 0, 1},
      {"r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", WHITE, 0, 0, 4, 0, 1, 1, 0, 1, 1},
      // Cells whose content differs from the initial position are touched.
      {"4k3/8/8/8/8/8/8/R5K1 w - - 0 1", WHITE, 0, 0, 1, 1, 1, 1, 0, 1, 1},
      // En passant, and the half-move and full-move fields left out.
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", WHITE, cell_of(3, 5), 0, 0, 0, 1, 1, 0, 1, 1},
      {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3 12 40", BLACK, cell_of(3, 2), 12, 0, 0, 1, 1, 0, 1, 1},
  };
  for (const Case& k : cases) {
    // A refused FEN leaves the previous position in place, so going on would check the wrong
    // board.
    ASSERT_TRUE(set_position_from_fen(k.fen)) << k.fen;
    EXPECT_EQ(pos.to_move, k.to_move) << k.fen;
    EXPECT_EQ(pos.ep_target, k.ep_target) << k.fen;
    EXPECT_EQ(pos.quiet_plies, k.quiet_plies) << k.fen;
    EXPECT_EQ(pos.phase_pieces, k.phase_pieces) << k.fen;
    EXPECT_EQ(pos.touches[30], k.t_e1) << k.fen;
    EXPECT_EQ(pos.touches[33], k.t_h1) << k.fen;
    EXPECT_EQ(pos.touches[26], k.t_a1) << k.fen;
    EXPECT_EQ(pos.touches[114], k.t_e8) << k.fen;
    EXPECT_EQ(pos.touches[117], k.t_h8) << k.fen;
    EXPECT_EQ(pos.touches[110], k.t_a8) << k.fen;
    // No moves have been played, so the key the reader stores must equal the one computed from
    // scratch.
    EXPECT_EQ(pos.pos_key, full_key()) << k.fen;
    // An empty corner counts as touched, but the frame around the board must stay OFFBOARD with no
    // touches.
    for (int c = 0; c < BOARD_CELLS; ++c) {
      if (is_playing_cell(c)) continue;
      EXPECT_EQ(pos.cells[c], OFFBOARD) << c;
      EXPECT_EQ(pos.touches[c], 0) << c;
    }
  }
}

// Each refusal must give its own reason and leave pos unchanged byte for byte, so nothing may be
// written to it before the whole text has passed.
TEST(Fen, RefusesMalformedTextAndLeavesThePosition) {
  struct Case {
    const char* fen;
    const char* error;
  };
  // Rows that spoil a king or a corner drop that side's castling rights, so the fault named is the
  // one left to find. Seventeen pieces come from 8 + 8 knights and the king.
  const Case bad[] = {
      {"", "bad board field"},
      {"   ", "bad board field"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", "bad side to move"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w", "bad castling field"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq", "bad en-passant field"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq - 0 1", "bad board field"},  // seven ranks
      {"rnbqkbnr/pppppppp/8/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "bad board field"},
      {"rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "bad board field"},
      {"rnbqkbnr/ppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "bad board field"},
      {"rnbqkbnr/ppppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "bad board field"},
      {"rnbqkbnr/pppppppp/45/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "bad board field"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNX w KQkq - 0 1", "bad board field"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/ w KQkq - 0 1", "bad board field"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1", "bad side to move"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR W KQkq - 0 1", "bad side to move"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkqK - 0 1", "bad castling field"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KX - 0 1", "bad castling field"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e9 0 1", "bad en-passant field"},
      // Wrong rank for White, and no pawn beyond e6.
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e3 0 1", "bad en-passant field"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e6 0 1", "bad en-passant field"},
      {"rnbqkbnr/pppp1ppp/8/4p3/8/8/PPPPPPPP/RNBQKBNR w KQkq e66 0 1", "bad en-passant field"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - -1 1", "bad half-move count"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - x 1", "bad half-move count"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 99999999999999999999 1",
       "field too long"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 0", "bad full-move number"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 junk", "too many fields"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQ1BNR w kq - 0 1", "not exactly one king a side"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBKKBNR w kq - 0 1", "not exactly one king a side"},
      {"rnbq1bnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQ - 0 1", "not exactly one king a side"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNP w kq - 0 1", "pawn on rank 1 or 8"},
      {"rnbqkbnp/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQ - 0 1", "pawn on rank 1 or 8"},
      {"4k3/8/8/8/8/NNNNNNNN/NNNNNNNN/4K3 w - - 0 1", "more than sixteen pieces a side"},
      {"4k3/8/8/8/8/8/4R3/4K3 w - - 0 1", "side not to move is in check"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 1", "too many fields"},
      {nullptr, "no FEN"},
  };
  // Black to move, one right and a count of 3 differ from most rows below, so a partly stored
  // field would show up.
  ASSERT_TRUE(set_position_from_fen("4k3/8/8/8/8/8/8/R3K3 b Q - 3 9"));
  const Position before = pos;
  for (const Case& k : bad) {
    // Streaming a null char pointer is undefined, so the null row needs printable text for its
    // failure messages.
    const char* shown = k.fen != nullptr ? k.fen : "(null)";
    const FenResult result = read_fen(k.fen);
    ASSERT_FALSE(result.ok()) << shown;
    EXPECT_STREQ(result.error, k.error) << shown;
    EXPECT_EQ(std::memcmp(&pos, &before, sizeof pos), 0) << shown;
  }
  // A board field far longer than any FEN.
  std::string huge(5000, '8');
  // This goes through the yes-or-no entry point instead of read_fen, and it must leave pos alone
  // too.
  EXPECT_FALSE(set_position_from_fen(huge.c_str()));
  EXPECT_EQ(std::memcmp(&pos, &before, sizeof pos), 0);
}

// The near side of limits tested above: 7 + 8 knights and the king make sixteen, and the checking
// rook is now Black's with White to move. The last row allows runs of blanks, a tab and trailing
// spaces between and after fields.
TEST(Fen, AcceptsTheLimits) {
  const char* good[] = {
      "4k3/8/8/8/8/NNNNNNN1/NNNNNNNN/4K3 w - - 0 1",  // sixteen pieces
      "4k3/8/8/8/8/8/4r3/4K3 w - - 0 1",              // the side to move may be in check
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -  \t 0   1  ",
  };
  for (const char* fen : good) EXPECT_TRUE(set_position_from_fen(fen)) << fen;
}

}  // namespace
