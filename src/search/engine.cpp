// The engine interface over the two styles. The hash size is one budget:
// only the table of the style in use holds memory.
#include "search/engine.h"

#include "hash/tt.h"
#include "search/strong/strong.h"

void engine_new_game() {
  tt_clear();
  strong_reset();
  strong_limited_reset();
}

void engine_clear() { engine_new_game(); }

bool engine_resize(int32_t megabytes) {
  const int32_t before = tt.tt_megabytes;
  tt.tt_megabytes = megabytes;
  if (search_style != SearchStyle::CLASSIC) {
    if (strong_resize(megabytes)) return true;
    tt.tt_megabytes = before;
    return false;
  }
  if (tt_allocate()) return true;
  tt.tt_megabytes = before;
  return false;
}

void engine_set_style(SearchStyle style) {
  search_style = style;
  if (style != SearchStyle::CLASSIC) {
    tt_release();
    return;
  }
  strong_release();
  // Back from the strong style: the budget goes to the classic table.
  if (tt.tt_mask == 0) tt_allocate();
}

int engine_hashfull() {
  return search_style == SearchStyle::CLASSIC ? tt_hashfull() : strong_hashfull();
}

void engine_set_threads(int threads) { strong_set_threads(threads); }

int engine_threads() { return strong_threads(); }

Move engine_choose_move(SearchReport& report, const SearchLimits& limits) {
  return choose_move(report, limits);
}

void engine_ponderhit(const SearchLimits& limits) { ponderhit(limits); }
