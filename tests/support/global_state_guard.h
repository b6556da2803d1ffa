// Keeps the process-wide game state of a test from leaking into the next
// test of the same process: taken when built, put back when destroyed.
#pragma once

#include <cstdint>

#include "board/movegen.h"
#include "board/perft.h"
#include "board/position.h"
#include "console/console.h"
#include "console/play.h"
#include "search/clock.h"
#include "search/search.h"

class GlobalStateGuard {
 public:
  GlobalStateGuard()
      : pos_(pos),
        play_(play),
        clocks_(clocks),
        search_(search),
        diagram_on_(console.diagram_on),
        perft_depth_(perft_depth),
        perft_nodes_(perft_nodes) {}
  ~GlobalStateGuard() {
    pos = pos_;
    play = play_;
    clocks = clocks_;
    search = search_;
    console.diagram_on = diagram_on_;
    perft_depth = perft_depth_;
    perft_nodes = perft_nodes_;
  }
  GlobalStateGuard(const GlobalStateGuard&) = delete;
  GlobalStateGuard& operator=(const GlobalStateGuard&) = delete;

 private:
  Position pos_;
  PlayState play_;
  ClockState clocks_;
  SearchState search_;
  bool diagram_on_;
  int32_t perft_depth_;
  int64_t perft_nodes_;
};
