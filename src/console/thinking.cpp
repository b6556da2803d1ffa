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

// Mate scores move outside the ordinary range with their sign kept: mate in 3 gives 100003, and
// being mated in 3 (moves = -3) gives -100003, since moves is already negative when added. A zero
// from mate_in_moves leaves the score as it is.
long xboard_score(int score) {
  const int moves = mate_in_moves(score);
  if (moves > 0) return XBOARD_MATE_SCORE + moves;
  if (moves < 0) return -XBOARD_MATE_SCORE + moves;
  return score;
}

// The thinking line last shown under protocol 2, to leave out its repeats;
// variations are compared over their first moves.
constexpr int SHOWN_PV_CAPACITY = 128;
struct ShownLine {
  bool any = false;
  int depth = 0;
  int score = 0;
  int pv_count = 0;
  Move pv[SHOWN_PV_CAPACITY] = {};
};
ShownLine shown;

}  // namespace

// Not a pure test: a line that differs is stored as the new one to compare with, so call it only
// for a line about to be printed. Lengths are capped before comparing, so variations of 130 and
// 140 moves with the same first 128 count as equal.
bool repeats_shown_line(const ThinkingLine& line) {
  const int count = line.pv_count < SHOWN_PV_CAPACITY ? line.pv_count : SHOWN_PV_CAPACITY;
  bool same = shown.any && shown.depth == line.depth && shown.score == line.score &&
              shown.pv_count == count;
  for (int i = 0; same && i < count; ++i) same = same_move(shown.pv[i], line.pv[i]);
  if (same) return true;
  shown.any = true;
  shown.depth = line.depth;
  shown.score = line.score;
  shown.pv_count = count;
  for (int i = 0; i < count; ++i) shown.pv[i] = line.pv[i];
  return false;
}

// Clearing the flag is enough, as the stale fields are not compared while it is false.
void forget_shown_line() { shown.any = false; }

// The buffer must hold at least 8 bytes. A null from castle_san falls back to coordinates.
void front_end_move_text(const Move& move, char* text) {
  const char* castling = play.xboard_on && pos.chess960 ? castle_san(move) : nullptr;
  if (castling != nullptr)
    std::snprintf(text, 8, "%s", castling);
  else
    coord_text(move, text);
}

void write_thinking(FILE* out, const ThinkingLine& line, ThinkingForm form) {
  if (form == ThinkingForm::CONSOLE) {
    // The minus sign takes the place of the second space, keeping columns aligned.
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
  // Tested last, so lines dropped above never replace the remembered one.
  if (form == ThinkingForm::XBOARD_MATES && repeats_shown_line(line)) return;
  write_thinking(stdout, line, form);
}

void PlayReport::book_move(const Move& move) {
  (void)move;
  // Four zeros stand where depth, score, time and nodes go.
  if (clocks.show_thinking) std::printf("0 0 0 0 (Book move)\n");
}

bool PlayReport::stop_requested() { return play.xboard_on && input_pending(stdin); }
