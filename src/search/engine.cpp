// The engine interface over the two styles. The hash size is one budget:
// the classic table exists only while the classic style is in use, and the
// strong style sizes its own table from the same setting at its next search.
#include "search/engine.h"

#include "hash/tt.h"
#include "search/strong/strong.h"

void engine_new_game() {
  tt_clear();
  strong_reset();
}

void engine_clear() { engine_new_game(); }

bool engine_resize(int32_t megabytes) {
  const int32_t before = tt.tt_megabytes;
  tt.tt_megabytes = megabytes;
  if (search_style != SearchStyle::CLASSIC) return true;
  if (tt_allocate()) return true;
  tt.tt_megabytes = before;
  return false;
}

void engine_set_style(SearchStyle style) {
  search_style = style;
  if (style != SearchStyle::CLASSIC) {
    tt_release();
  } else if (tt.tt_mask == 0) {
    // Back from the strong style: the budget goes to the classic table.
    tt_allocate();
  }
}

Move engine_choose_move(SearchReport& report, const SearchLimits& limits) {
  return choose_move(report, limits);
}
