// The bench command: fixed searches of fixed positions in both styles, whose
// node counts are the engine's signature and whose node rates measure its
// speed.
#pragma once

// Runs `grelm bench [DEPTH]` (args are the words after "bench") and returns
// the exit status: 0, or 1 for a bad argument. Reads and writes no file.
int run_bench(int argc, char** argv);
