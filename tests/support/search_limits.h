// Search limits the tests use again and again.
#pragma once

#include "search/search.h"

// A search without the clock or the book, to a depth.
inline SearchLimits depth_limits(int depth) {
  SearchLimits limits;
  limits.depth = depth;
  limits.use_clock = false;
  limits.use_book = false;
  return limits;
}
