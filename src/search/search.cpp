// Placeholder until the search lands.
#include "search/search.h"

SearchState search;

Move choose_move() { return NULL_MOVE; }
