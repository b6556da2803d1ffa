// Perft: the cumulative count of legal moves at every ply up to a depth.
#pragma once

#include <cstdint>

extern int32_t perft_depth;  // depth of the last perft command (4 at start-up)
extern int64_t perft_nodes;  // nodes counted by the last perft command; saved as 32 bits

// Adds to perft_nodes the legal moves at every ply 1..depth below the position.
void perft(int depth);
