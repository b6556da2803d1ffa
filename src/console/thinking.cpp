// The thinking lines of the console and of xboard, and the report that
// prints them during the engine's turn.
#include <cstdio>

#include "board/notation.h"
#include "console/input.h"
#include "console/play.h"
#include "search/clock.h"
#include "search/search.h"

namespace {

constexpr int XBOARD_MATE_SCORE = 100000;  // xboard reads 100000 + N as mate in N
constexpr int FIRST_SHOWN_ITERATION = 3;   // the shallow iterations are not shown

long xboard_score(int score) {
  const int moves = mate_in_moves(score);
  if (moves > 0) return XBOARD_MATE_SCORE + moves;
  if (moves < 0) return -XBOARD_MATE_SCORE + moves;
  return score;
}

}  // namespace

void front_end_move_text(const Move& move, char* text) {
  const char* castling = play.xboard_on && pos.chess960 ? castle_san(move) : nullptr;
  if (castling != nullptr)
    std::snprintf(text, 8, "%s", castling);
  else
    coord_text(move, text);
}

void write_thinking(FILE* out, const ThinkingLine& line, ThinkingForm form) {
  if (form == ThinkingForm::CONSOLE) {
    if (line.score >= 0)
      std::fprintf(out, "%d  %1.2f  ", line.depth, line.score / 100.0);
    else
      std::fprintf(out, "%d %1.2f  ", line.depth, line.score / 100.0);
  } else {
    const long score = form == ThinkingForm::XBOARD_MATES ? xboard_score(line.score) : line.score;
    std::fprintf(out, "%d %ld %ld %ld ", line.depth, score, static_cast<long>(line.centis),
                 static_cast<long>(line.nodes));
  }
  char text[16];
  for (int i = 0; i < line.pv_count; ++i) {
    front_end_move_text(line.pv[i], text);
    std::fprintf(out, "%s ", text);
  }
  std::fputc('\n', out);
}

void PlayReport::thinking(const ThinkingLine& line) {
  if (!clocks.show_thinking || line.depth < FIRST_SHOWN_ITERATION) return;
  ThinkingForm form = ThinkingForm::CONSOLE;
  if (play.xboard_on) form = play.protocol >= 2 ? ThinkingForm::XBOARD_MATES : ThinkingForm::XBOARD;
  write_thinking(stdout, line, form);
}

void PlayReport::book_move(const Move& move) {
  (void)move;
  if (clocks.show_thinking) std::printf("0 0 0 0 (Book move)\n");
}

bool PlayReport::stop_requested() { return play.xboard_on && input_pending(stdin); }
